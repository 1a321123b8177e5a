#include "labels/paint/renderer.h"

#include "labels/paint/checkbox.h"
#include "labels/paint/fontmapping.h"
#include "labels/paint/gradient.h"
#include "labels/paint/richtext.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextOption>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace pesavanti::labels {

namespace {

// Text height of an error shown in a barcode's place (px at 96 dpi).
constexpr double ErrorTextHeightPx = 9;

class PagePainter {
public:
    PagePainter(QPainter &painter, double dotsPerInch)
        : m_painter(painter), m_dpi(dotsPerInch), m_dotsPerMm(dotsPerInch / 25.4),
          m_dotsPerPx(dotsPerInch / 96)
    {
    }

    void paint(const PreparedObject &prepared)
    {
        const ReportObject &object = prepared.object;
        const QRectF box(object.geometry.left() * m_dotsPerMm, object.geometry.top() * m_dotsPerMm,
                         object.geometry.width() * m_dotsPerMm,
                         object.geometry.height() * m_dotsPerMm);
        m_painter.save();
        if (!prepared.error.isEmpty() && object.kind != ObjectKind::Text
            && object.kind != ObjectKind::Barcode) {
            paintPlaceholder(prepared, box);
            m_painter.restore();
            return;
        }
        switch (object.kind) {
        case ObjectKind::Text:
            paintText(object, box, prepared.error.isEmpty() ? object.text : prepared.error,
                      !prepared.error.isEmpty());
            break;
        case ObjectKind::Barcode:
            paintBarcode(prepared, box);
            break;
        case ObjectKind::Line:
            paintLine(object, box);
            break;
        case ObjectKind::Shape:
            paintShape(object, box);
            break;
        case ObjectKind::Picture:
            paintPicture(object, box);
            break;
        case ObjectKind::CheckBox:
            checkbox::paint(m_painter, object, object.checked, box, m_dotsPerPx);
            paintFrame(object.frame, box);
            break;
        case ObjectKind::Gradient:
            gradient::paint(m_painter, object, box);
            paintFrame(object.frame, box);
            break;
        case ObjectKind::RichText:
            richtext::paint(m_painter, object, object.text, box, m_dotsPerPx);
            paintFrame(object.frame, box);
            break;
        case ObjectKind::Table: // prepared as its cells
        case ObjectKind::Other:
            break;
        }
        m_painter.restore();
    }

private:
    QFont fontOf(const FontSpec &spec, double heightPx) const
    {
        QFont font = labelFont(spec.name, static_cast<int>(std::lround(heightPx * m_dotsPerPx)));
        font.setBold(spec.bold);
        font.setItalic(spec.italic);
        font.setUnderline(spec.underline);
        font.setStrikeOut(spec.strikeOut);
        return font;
    }

    QPen framePen(const FrameSpec &frame) const
    {
        QPen pen(frame.color.isValid() ? frame.color : QColor(Qt::black));
        pen.setWidthF(std::max(1.0, frame.widthPx * m_dotsPerPx));
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
        return pen;
    }

    // Turns the painter about the box's centre by `rotation` degrees counter-clockwise
    // and gives the box in the turned coordinates.
    QRectF rotated(const QRectF &box, int rotation)
    {
        const int quarter = ((rotation % 360) + 360) % 360;
        if (quarter == 0)
            return box;
        m_painter.translate(box.center());
        m_painter.rotate(-quarter);
        const bool sideways = quarter == 90 || quarter == 270;
        const QSizeF size = sideways ? box.size().transposed() : box.size();
        return QRectF(QPointF(-size.width() / 2, -size.height() / 2), size);
    }

    void paintFrame(const FrameSpec &frame, const QRectF &box)
    {
        if (frame.lines == 0)
            return;
        m_painter.setPen(framePen(frame));
        m_painter.setRenderHint(QPainter::Antialiasing, false);
        if (frame.lines & 1)
            m_painter.drawLine(box.topLeft(), box.bottomLeft());
        if (frame.lines & 2)
            m_painter.drawLine(box.topRight(), box.bottomRight());
        if (frame.lines & 4)
            m_painter.drawLine(box.topLeft(), box.topRight());
        if (frame.lines & 8)
            m_painter.drawLine(box.bottomLeft(), box.bottomRight());
    }

    // The object's fill: a solid colour or a hatch pattern, with its drop
    // shadow first.
    void paintFill(const ReportObject &object, const QRectF &box)
    {
        if (object.shadow && object.shadowWidthPx > 0) {
            const double w = object.shadowWidthPx * m_dotsPerPx;
            m_painter.fillRect(QRectF(box.right(), box.top() + w, w, box.height()),
                               object.shadowColor);
            m_painter.fillRect(QRectF(box.left() + w, box.bottom(), box.width() - w, w),
                               object.shadowColor);
        }
        static const QList<std::pair<QLatin1String, Qt::BrushStyle>> hatches {
            {QLatin1String("bsHorizontal"), Qt::HorPattern},
            {QLatin1String("bsVertical"), Qt::VerPattern},
            {QLatin1String("bsFDiagonal"), Qt::FDiagPattern},
            {QLatin1String("bsBDiagonal"), Qt::BDiagPattern},
            {QLatin1String("bsCross"), Qt::CrossPattern},
            {QLatin1String("bsDiagCross"), Qt::DiagCrossPattern}};
        for (const auto &[name, pattern] : hatches) {
            if (object.brushStyle == name) {
                QBrush brush(object.fill.isValid() ? object.fill : QColor(Qt::black), pattern);
                // Hatch lines about 8 px apart, whatever the device's resolution.
                brush.setTransform(QTransform::fromScale(m_dotsPerPx, m_dotsPerPx));
                m_painter.fillRect(box, brush);
                return;
            }
        }
        if (object.brushStyle != QLatin1String("bsClear") && object.fill.isValid()
            && object.fill.alpha() > 0)
            m_painter.fillRect(box, object.fill);
    }

    void paintText(const ReportObject &object, const QRectF &box, QString text, bool isError)
    {
        paintFill(object, box);

        m_painter.save();
        const QRectF turned = rotated(box, object.rotation);
        m_painter.setClipRect(turned, Qt::IntersectClip);
        m_painter.setRenderHint(QPainter::TextAntialiasing, true);
        m_painter.setFont(fontOf(object.font, object.font.heightPx));
        m_painter.setPen(isError ? QColor(Qt::red) : object.font.color);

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
        QTextOption option(alignment);
        option.setWrapMode(object.wordWrap || isError ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                      : QTextOption::NoWrap);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const double gapX = object.gapXPx * m_dotsPerPx;
        // Text is laid out inside the gaps but clipped only by the box: the
        // gap on the far side of the alignment may hold descenders (12 pt
        // text in a 5 mm box). Centred text centres alike in either rect.
        const double gapY = object.gapYPx * m_dotsPerPx;
        const double top = object.vAlign == VAlign::Top ? gapY : 0;
        const double bottom = object.vAlign == VAlign::Bottom ? gapY : 0;
        m_painter.drawText(turned.adjusted(gapX, top, -gapX, -bottom), text, option);
        m_painter.restore();

        paintFrame(object.frame, box);
    }

    // An object that could not be made: a red frame crossed corner to corner,
    // with its error, so that the preview shows what is missing and where.
    void paintPlaceholder(const PreparedObject &prepared, const QRectF &box)
    {
        QPen pen(Qt::red);
        pen.setWidthF(std::max(1.0, m_dotsPerPx));
        m_painter.setPen(pen);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        m_painter.drawRect(box);
        m_painter.drawLine(box.topLeft(), box.bottomRight());
        m_painter.drawLine(box.topRight(), box.bottomLeft());
        ReportObject errorText = prepared.object;
        errorText.font.heightPx = ErrorTextHeightPx;
        errorText.rotation = 0;
        errorText.fill = QColor(255, 255, 255, 220);
        errorText.frame.lines = 0;
        errorText.hAlign = HAlign::Center;
        errorText.vAlign = VAlign::Center;
        paintText(errorText, box, prepared.error, true);
    }

    void paintBarcode(const PreparedObject &prepared, const QRectF &box)
    {
        const ReportObject &object = prepared.object;
        if (!prepared.barcode) {
            ReportObject errorText = object;
            errorText.font.heightPx = ErrorTextHeightPx;
            errorText.rotation = 0;
            errorText.frame.lines = 15;
            errorText.frame.color = Qt::red;
            paintText(errorText, box, prepared.error, true);
            return;
        }
        if (object.fill.isValid() && object.fill.alpha() > 0)
            m_painter.fillRect(box, object.fill);
        m_painter.save();
        QRectF turned = rotated(box, object.rotation);
        const double spare
            = turned.width() - prepared.barcode->symbolWidthDots(m_dpi, turned.size());
        if (spare > 0 && object.hAlign == HAlign::Center)
            turned.translate(spare / 2, 0);
        else if (spare > 0 && object.hAlign == HAlign::Right)
            turned.translate(spare, 0);
        prepared.barcode->paint(m_painter, turned, m_dpi);
        m_painter.restore();
        paintFrame(object.frame, box);
    }

    void paintLine(const ReportObject &object, const QRectF &box)
    {
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        QPen pen = framePen(object.frame);
        pen.setCapStyle(Qt::FlatCap);
        m_painter.setPen(pen);
        m_painter.drawLine(box.topLeft(), box.bottomRight());
    }

    void paintShape(const ReportObject &object, const QRectF &box)
    {
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        m_painter.setPen(framePen(object.frame));
        m_painter.setBrush(object.fill.isValid() ? QBrush(object.fill) : QBrush(Qt::NoBrush));
        switch (object.shape) {
        case 1: { // rounded rectangle
            const double radius = std::min(box.width(), box.height()) / 4;
            m_painter.drawRoundedRect(box, radius, radius);
            break;
        }
        case 2:
            m_painter.drawEllipse(box);
            break;
        case 3: // triangle, apex up
            m_painter.drawPolygon(
                QPolygonF {{box.center().x(), box.top()}, box.bottomRight(), box.bottomLeft()});
            break;
        case 4: // diamond
            m_painter.drawPolygon(QPolygonF {{box.center().x(), box.top()},
                                             {box.right(), box.center().y()},
                                             {box.center().x(), box.bottom()},
                                             {box.left(), box.center().y()}});
            break;
        case 5: // diagonal from bottom left to top right
            m_painter.drawLine(box.bottomLeft(), box.topRight());
            break;
        case 6: // diagonal from top left to bottom right
            m_painter.drawLine(box.topLeft(), box.bottomRight());
            break;
        default:
            m_painter.drawRect(box);
            break;
        }
    }

    void paintPicture(const ReportObject &object, const QRectF &box)
    {
        QImage image;
        if (!image.loadFromData(object.picture))
            return; // no picture, or one Qt cannot read: nothing to draw
        // Unstretched, a picture keeps its own size (its pixels at 96 dpi).
        QSizeF size = object.stretched ? box.size() : QSizeF(image.size()) * m_dotsPerPx;
        if (object.stretched && object.keepAspectRatio)
            size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        QRectF target(box.topLeft(), size);
        if (object.center)
            target.moveCenter(box.center());
        m_painter.save();
        m_painter.setClipRect(box, Qt::IntersectClip);
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        m_painter.drawImage(target, image);
        m_painter.restore();
        paintFrame(object.frame, box);
    }

    QPainter &m_painter;
    double m_dpi;
    double m_dotsPerMm;
    double m_dotsPerPx;
};

} // namespace

void paintPage(QPainter &painter, const PreparedPage &page, double dotsPerInch)
{
    installFontMapping();
    PagePainter pagePainter(painter, dotsPerInch);
    for (const PreparedObject &object : page.objects)
        pagePainter.paint(object);
}

double deviceDotsPerInch(const QPaintDevice &device)
{
    return device.logicalDpiX();
}

} // namespace pesavanti::labels
