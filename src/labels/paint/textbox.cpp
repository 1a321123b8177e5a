#include "labels/paint/textbox.h"

#include "labels/paint/fontmapping.h"
#include "labels/paint/htmltext.h"
#include "labels/paint/renderer.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace pesavanti::labels::textbox {

namespace {

// What a measured text may spill past its box and still count as fitting
// (dots at LayoutDotsPerInch): rounding, not a line.
constexpr double SlackDots = 2;
// Texts are measured in this share of their room: a printer of fewer dots
// rounds a letter's size up by as much as 3 % (a 7 px letter at 203 dpi),
// and a line that just fitted would break or be cut there.
constexpr double PrinterShare = 0.96;

// The text laid out for measuring: its room narrowed by the printers' share.
Layout measuredLayout(const ReportObject &object, const QString &text)
{
    const double dotsPerMm = LayoutDotsPerInch / 25.4;
    QSizeF box = turnedSize(object, object.geometry.size()) * dotsPerMm;
    Layout laid = layout(object, text, QRectF(QPointF(), box), LayoutDotsPerInch / 96);
    laid.inside.setWidth(laid.inside.width() * PrinterShare);
    laid.inside.setHeight(laid.inside.height() * PrinterShare);
    return laid;
}

Qt::Alignment alignmentOf(const ReportObject &object)
{
    Qt::Alignment alignment;
    switch (object.hAlign) {
    case HAlign::Left:
        alignment = Qt::AlignLeft;
        break;
    case HAlign::Right:
        alignment = Qt::AlignRight;
        break;
    case HAlign::Center:
        alignment = Qt::AlignHCenter;
        break;
    case HAlign::Block:
        alignment = Qt::AlignJustify;
        break;
    }
    switch (object.vAlign) {
    case VAlign::Top:
        alignment |= Qt::AlignTop;
        break;
    case VAlign::Bottom:
        alignment |= Qt::AlignBottom;
        break;
    case VAlign::Center:
        alignment |= Qt::AlignVCenter;
        break;
    }
    return alignment;
}

// A device at the PDF's resolution to measure on, one a thread (layouts may
// run beside the window's thread).
QImage &measuringDevice()
{
    thread_local QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        const int dotsPerMetre = int(std::lround(LayoutDotsPerInch / 0.0254));
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        return image;
    }();
    return device;
}

} // namespace

QFont font(const FontSpec &spec, double dotsPerPx)
{
    QFont font = labelFont(spec.name, static_cast<int>(std::lround(spec.heightPx * dotsPerPx)));
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.strikeOut);
    return font;
}

Layout layout(const ReportObject &object, QString text, const QRectF &turned, double dotsPerPx,
              bool isError)
{
    Layout laid;
    laid.alignment = alignmentOf(object);
    laid.option = QTextOption(laid.alignment);
    laid.option.setWrapMode(object.wordWrap || isError ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                       : QTextOption::NoWrap);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    laid.text = text;
    const double gapX = object.gapXPx * dotsPerPx;
    // Text is laid out inside the gaps but clipped only by the box: the gap
    // on the far side of the alignment may hold descenders (12 pt text in a
    // 5 mm box). Centred text centres alike in either rect.
    const double gapY = object.gapYPx * dotsPerPx;
    const double top = object.vAlign == VAlign::Top ? gapY : 0;
    const double bottom = object.vAlign == VAlign::Bottom ? gapY : 0;
    laid.inside = turned.adjusted(gapX, top, -gapX, -bottom);
    return laid;
}

void draw(QPainter &painter, const ReportObject &object, const Layout &laid, double dotsPerPx,
          bool isError)
{
    if (object.allowHtml && !isError) {
        const htmltags::Style base {object.font.bold, object.font.italic, object.font.underline,
                                    object.font.strikeOut};
        htmltext::paint(painter, laid.inside, htmltags::read(laid.text, base), painter.font(),
                        object.font.color, laid.alignment, object.wordWrap,
                        dotsPerPx * 96.0 / 72.0);
    } else {
        painter.drawText(laid.inside, laid.text, laid.option);
    }
}

QSizeF extent(const ReportObject &object, const Layout &laid, double dotsPerInch)
{
    const double dotsPerPx = dotsPerInch / 96;
    const QFont textFont = font(object.font, dotsPerPx);
    if (object.allowHtml) {
        const htmltags::Style base {object.font.bold, object.font.italic, object.font.underline,
                                    object.font.strikeOut};
        return htmltext::size(laid.inside, htmltags::read(laid.text, base), textFont,
                              laid.alignment, object.wordWrap, dotsPerPx * 96.0 / 72.0,
                              &measuringDevice());
    }
    QPainter painter(&measuringDevice());
    painter.setFont(textFont);
    QTextOption option = laid.option;
    option.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Laid out in the box's width, as tall as the lines need.
    const QRectF open(0, 0, std::max(1.0, laid.inside.width()), 1e7);
    return painter.boundingRect(open, laid.text, option).size();
}

QSizeF turnedSize(const ReportObject &object, QSizeF size)
{
    const int quarter = ((object.rotation % 360) + 360) % 360;
    return quarter == 90 || quarter == 270 ? size.transposed() : size;
}

bool fits(const ReportObject &object, const QString &text)
{
    const Layout laid = measuredLayout(object, text);
    const QSizeF used = extent(object, laid, LayoutDotsPerInch);
    return used.width() <= laid.inside.width() + SlackDots
        && used.height() <= laid.inside.height() + SlackDots;
}

double neededHeightMm(const ReportObject &object, const QString &text)
{
    const double dotsPerMm = LayoutDotsPerInch / 25.4;
    const Layout laid = measuredLayout(object, text);
    const double gaps = 2 * object.gapYPx * LayoutDotsPerInch / 96;
    const double lines = extent(object, laid, LayoutDotsPerInch).height() / PrinterShare;
    return (lines + gaps + SlackDots) / dotsPerMm;
}

} // namespace pesavanti::labels::textbox
