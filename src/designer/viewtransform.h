#pragma once

#include <QPointF>
#include <QRectF>

namespace pesavanti::designer {

// Where a page view draws the sheet: the sheet's top-left corner on the
// widget, and the drawing resolution (the screen's, times the zoom). The one
// place where millimetres become widget pixels.
struct ViewTransform {
    QPointF originPx;
    double dotsPerInch = 96;

    double dotsPerMm() const { return dotsPerInch / 25.4; }
    QPointF toPx(QPointF mm) const { return originPx + mm * dotsPerMm(); }
    QRectF toPx(const QRectF &mm) const
    {
        return QRectF(toPx(mm.topLeft()), mm.size() * dotsPerMm());
    }
    QPointF toMm(QPointF px) const { return (px - originPx) / dotsPerMm(); }
    QRectF toMm(const QRectF &px) const { return QRectF(toMm(px.topLeft()), toMm(px.bottomRight())); }
};

} // namespace pesavanti::designer
