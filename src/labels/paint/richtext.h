#pragma once

#include "labels/model/template.h"

#include <QString>

class QPainter;

namespace pesavanti::labels::richtext {

// Paints `html` (from toHtml) in `box`, inside the object's gaps. The
// painter's units are dots; `dotsPerPx` dots make one 96-dpi pixel.
void paint(QPainter &painter, const ReportObject &object, const QString &html, const QRectF &box,
           double dotsPerPx);

} // namespace pesavanti::labels::richtext
