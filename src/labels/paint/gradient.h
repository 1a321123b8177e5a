#pragma once

#include "labels/model/template.h"

class QPainter;

namespace pesavanti::labels::gradient {

// Fills `box` from the object's begin colour to its end colour in its style.
void paint(QPainter &painter, const ReportObject &object, const QRectF &box);

} // namespace pesavanti::labels::gradient
