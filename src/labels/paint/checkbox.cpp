/*
 * Paints a check box object in the painter's units: a solid fill over the whole box when its
 * colour is visible, then the mark named by the style of its current state, drawn with a
 * round-capped, antialiased pen. The renderer draws the object's frame itself after this call.
 * Styles not named here, such as usEmpty, draw only the fill.
 */
#include "labels/paint/checkbox.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pesavanti::labels::checkbox {

void paint(QPainter &painter, const ReportObject &object, bool checked, const QRectF &box,
           double dotsPerPx)
{
    // A fill with zero alpha is skipped, so a fully transparent colour leaves whatever lies under
    // the box.
    if (object.fill.isValid() && object.fill.alpha() > 0)
        painter.fillRect(box, object.fill);
    const QString style = checked ? object.checkStyle : object.uncheckStyle;
    // The mark is drawn in a square centred in the box, inset by a fifth.
    const double side = std::min(box.width(), box.height());
    QRectF mark(0, 0, side, side);
    mark.moveCenter(box.center());
    // Example: a 40 by 30 box gives side 30, a 30 by 30 square centred in the box, then inset by 6
    // on each side to an 18 by 18 mark.
    mark.adjust(side / 5, side / 5, -side / 5, -side / 5);

    // Checked marks use the object's check colour and unchecked marks are always black; the stroke
    // is an eighth of the side, at least one dot, so side 30 gives 3.75.
    QPen pen(checked ? object.checkColor : QColor(Qt::black));
    pen.setWidthF(std::max(1.0, side / 8));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // save() and restore() keep the pen and the antialiasing hint from reaching the objects
    // painted after this one.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(pen);
    if (style == QLatin1String("csCross") || style == QLatin1String("usCross")) {
        painter.drawLine(mark.topLeft(), mark.bottomRight());
        painter.drawLine(mark.topRight(), mark.bottomLeft());
    } else if (style == QLatin1String("csCheck")) {
        QPainterPath path;
        // The tick starts on the left edge just below half height, goes down to 40% across the
        // bottom, then up to the top-right corner.
        path.moveTo(mark.left(), mark.top() + mark.height() * 0.55);
        path.lineTo(mark.left() + mark.width() * 0.4, mark.bottom());
        path.lineTo(mark.right(), mark.top());
        painter.drawPath(path);
    } else if (style == QLatin1String("csLineCross") || style == QLatin1String("usLineCross")) {
        // The line cross runs corner to corner of the whole box rather than the inset mark, with a
        // thin pen of one 96-dpi pixel in dots, at least one dot.
        pen.setWidthF(std::max(1.0, dotsPerPx));
        painter.setPen(pen);
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
    } else if (style == QLatin1String("csPlus")) {
        painter.drawLine(QPointF(mark.center().x(), mark.top()),
                         QPointF(mark.center().x(), mark.bottom()));
        painter.drawLine(QPointF(mark.left(), mark.center().y()),
                         QPointF(mark.right(), mark.center().y()));
    } else if (style == QLatin1String("usMinus")) {
        painter.drawLine(QPointF(mark.left(), mark.center().y()),
                         QPointF(mark.right(), mark.center().y()));
    }
    // usEmpty: nothing.
    painter.restore();
}

} // namespace pesavanti::labels::checkbox
