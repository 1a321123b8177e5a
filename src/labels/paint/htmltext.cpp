/*
 * Lays out and paints text split into styled runs by building a fresh QTextDocument on every call.
 * build() turns the runs into formatted text, splitting each run at line breaks into blocks that
 * share the alignment; size() measures that document, and paint() positions it in the rectangle by
 * vertical alignment and, for unwrapped text, by horizontal alignment before drawing it through
 * its layout. Both lay out on the target device, so measured and painted sizes agree for the same
 * device.
 */
#include "labels/paint/htmltext.h"

#include "labels/paint/fontmapping.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace pesavanti::labels::htmltext {

namespace {

// The styled text as a document laid out on `device`, wrapped in `rect`'s
// width when `wrap`.
void build(QTextDocument &document, QPaintDevice *device, const QRectF &rect,
           const htmltags::Text &text, const QFont &font, const QColor &color,
           Qt::Alignment alignment, bool wrap, double dotsPerPt)
{
    // Laying out on the target device gives font metrics at its resolution, so size() and paint()
    // match when given the same device.
    document.documentLayout()->setPaintDevice(device);
    // A zero margin starts the text at the rectangle's edge.
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    // Only the horizontal bits go into the text option; vertical alignment is applied by paint()
    // as a translation.
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    QTextCursor cursor(&document);
    QTextBlockFormat block;
    block.setAlignment(alignment & Qt::AlignHorizontal_Mask);
    cursor.setBlockFormat(block);
    for (const htmltags::Run &run : text.runs) {
        QTextCharFormat format;
        QFont runFont = font;
        // A run's face goes through labelFont, so it is mapped like the object's font and keeps
        // the base pixel size unless the run sets its own size.
        if (!run.style.face.isEmpty())
            runFont = labelFont(run.style.face, font.pixelSize());
        if (run.style.sizePt > 0)
            runFont.setPixelSize(std::max(1, int(std::lround(run.style.sizePt * dotsPerPt))));
        runFont.setBold(run.style.bold);
        runFont.setItalic(run.style.italic);
        runFont.setUnderline(run.style.underline);
        runFont.setStrikeOut(run.style.strikeOut);
        format.setFont(runFont);
        format.setForeground(run.style.color.isValid() ? run.style.color : color);
        if (run.style.script != 0)
            format.setVerticalAlignment(run.style.script > 0 ? QTextCharFormat::AlignSuperScript
                                                             : QTextCharFormat::AlignSubScript);
        // Runs index the plain text by start and length; CRLF and a lone CR become LF first, so
        // each break, whatever its form, opens exactly one new block with the same alignment.
        QString piece = text.plain.mid(run.start, run.length);
        piece.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        piece.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QStringList lines = piece.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock(block);
            cursor.insertText(lines[i], format);
        }
    }
    // Without wrapping no text width is set, so lines keep their natural length.
    if (wrap)
        document.setTextWidth(std::max(1.0, rect.width()));
}

} // namespace

QSizeF size(const QRectF &rect, const htmltags::Text &text, const QFont &font,
            Qt::Alignment alignment, bool wrap, double dotsPerPt, QPaintDevice *device)
{
    QTextDocument document;
    build(document, device, rect, text, font, Qt::black, alignment, wrap, dotsPerPt);
    // Unwrapped, the width reported is idealWidth, the widest line, not the document's layout
    // width.
    return wrap ? document.size() : QSizeF(document.idealWidth(), document.size().height());
}

void paint(QPainter &painter, const QRectF &rect, const htmltags::Text &text, const QFont &font,
           const QColor &color, Qt::Alignment alignment, bool wrap, double dotsPerPt)
{
    QTextDocument document;
    build(document, painter.device(), rect, text, font, color, alignment, wrap, dotsPerPt);
    const QSizeF size = document.size();
    double top = rect.top();
    // Vertical alignment moves the document's top: 40 dots of text centred in a 100-dot rectangle
    // start 30 dots down; text taller than the rectangle then starts above its top.
    if (alignment & Qt::AlignBottom)
        top = rect.bottom() - size.height();
    else if (alignment & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - size.height()) / 2;
    double left = rect.left();
    if (!wrap) {
        // Unwrapped lines align within the rectangle as the plain text does.
        document.setTextWidth(std::max(rect.width(), document.idealWidth()));
        if (document.idealWidth() > rect.width()) {
            if (alignment & Qt::AlignRight)
                left = rect.right() - document.idealWidth();
            else if (alignment & Qt::AlignHCenter)
                left = rect.left() + (rect.width() - document.idealWidth()) / 2;
        }
    }
    painter.save();
    painter.translate(left, top);
    QAbstractTextDocumentLayout::PaintContext context;
    // The palette's text colour applies where a format sets no foreground of its own.
    context.palette.setColor(QPalette::Text, color);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace pesavanti::labels::htmltext
