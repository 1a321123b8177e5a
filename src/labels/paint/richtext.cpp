#include "labels/paint/richtext.h"

#include "labels/paint/fontmapping.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace pesavanti::labels::richtext {

void paint(QPainter &painter, const ReportObject &object, const QString &html, const QRectF &box,
           double dotsPerPx)
{
    if (object.fill.isValid() && object.fill.alpha() > 0)
        painter.fillRect(box, object.fill);
    QTextDocument document;
    document.setDocumentMargin(0);
    const QFont base = labelFont(object.font.name, int(std::lround(object.font.heightPx)));
    document.setDefaultFont(base);
    document.setHtml(html);
    const double widthPx = box.width() / dotsPerPx - 2 * object.gapXPx;
    document.setTextWidth(std::max(1.0, widthPx));

    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.translate(box.left() + object.gapXPx * dotsPerPx,
                      box.top() + object.gapYPx * dotsPerPx);
    painter.scale(dotsPerPx, dotsPerPx);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace pesavanti::labels::richtext
