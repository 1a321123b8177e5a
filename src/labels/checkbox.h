#pragma once

#include "labels/template.h"

class QPainter;

namespace pesavanti::labels {

class XmlElement;

namespace checkbox {

// Reads a check box's state, styles and colour into `object`.
void read(const XmlElement &e, ReportObject &object);

// Paints the box's mark for `checked` (the style of its state) inside `box`,
// frame and fill included. `dotsPerPx`: dots of one 96-dpi pixel.
void paint(QPainter &painter, const ReportObject &object, bool checked, const QRectF &box,
           double dotsPerPx);

} // namespace checkbox
} // namespace pesavanti::labels
