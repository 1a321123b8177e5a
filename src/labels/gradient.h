#pragma once

#include "labels/template.h"

class QPainter;

namespace pesavanti::labels {

class XmlElement;

namespace gradient {

// Reads the begin colour (into `fill`), end colour and style into `object`.
void read(const XmlElement &e, ReportObject &object);

void paint(QPainter &painter, const ReportObject &object, const QRectF &box);

} // namespace gradient
} // namespace pesavanti::labels
