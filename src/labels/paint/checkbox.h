#pragma once

#include "labels/model/template.h"

class QPainter;

namespace pesavanti::labels::checkbox {

// Paints the box's mark for `checked` (the style of its state) inside `box`,
// frame and fill included. `dotsPerPx`: dots of one 96-dpi pixel.
void paint(QPainter &painter, const ReportObject &object, bool checked, const QRectF &box,
           double dotsPerPx);

} // namespace pesavanti::labels::checkbox
