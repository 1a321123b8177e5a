#pragma once

#include "labels/model/htmltags.h"

#include <QFont>
#include <QRectF>
#include <QTextOption>

class QPainter;
class QPaintDevice;

namespace pesavanti::labels::htmltext {

// Paints a text with HTML tags (htmltags.h) in `rect`, in the painter's
// units (dots): `font` is the object's font at its size in dots, `color` its
// colour, `option` its alignment (vertical included) and wrapping.
// `dotsPerPt` turns a <font size=...> in points into dots.
void paint(QPainter &painter, const QRectF &rect, const htmltags::Text &text, const QFont &font,
           const QColor &color, Qt::Alignment alignment, bool wrap, double dotsPerPt);

// The room the text takes laid out so on `device` (dots): wrapped in
// `rect`'s width, or its widest line unwrapped.
QSizeF size(const QRectF &rect, const htmltags::Text &text, const QFont &font,
            Qt::Alignment alignment, bool wrap, double dotsPerPt, QPaintDevice *device);

} // namespace pesavanti::labels::htmltext
