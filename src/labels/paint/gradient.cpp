/*
 * Fills a gradient object's box with a Qt gradient brush chosen by its style name, using white for
 * an invalid begin colour and black for an invalid end colour.
 */
#include "labels/paint/gradient.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace pesavanti::labels::gradient {

void paint(QPainter &painter, const ReportObject &object, const QRectF &box)
{
    const QColor begin = object.fill.isValid() ? object.fill : QColor(Qt::white);
    const QColor end = object.endColor.isValid() ? object.endColor : QColor(Qt::black);
    const QString &style = object.gradientStyle;
    QBrush brush;
    // gsVertical runs top to bottom; any style not named below falls to the left-to-right
    // horizontal case at the end.
    if (style == QLatin1String("gsVertical")) {
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        g.setColorAt(0, begin);
        g.setColorAt(1, end);
        brush = QBrush(g);
    } else if (style == QLatin1String("gsElliptic") || style == QLatin1String("gsRectangle")) {
        // From the end colour at the centre to the begin colour at the edges.
        QRadialGradient g(box.center(), std::hypot(box.width(), box.height()) / 2);
        // The radius is half the box's diagonal, so stop 1 lies on the corners: a 30 by 40 box
        // gives radius 25. gsRectangle gets the same radial brush as gsElliptic.
        g.setColorAt(0, end);
        g.setColorAt(1, begin);
        brush = QBrush(g);
    } else if (style == QLatin1String("gsVertCenter")) {
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        g.setColorAt(0, begin);
        // Three stops give the begin colour at both edges and the end colour along the middle.
        g.setColorAt(0.5, end);
        g.setColorAt(1, begin);
        brush = QBrush(g);
    } else if (style == QLatin1String("gsHorizCenter")) {
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, begin);
        g.setColorAt(0.5, end);
        g.setColorAt(1, begin);
        brush = QBrush(g);
    } else { // gsHorizontal
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, begin);
        g.setColorAt(1, end);
        brush = QBrush(g);
    }
    painter.fillRect(box, brush);
}

} // namespace pesavanti::labels::gradient
