/*
 * Paints prepared pages onto a QPainter in device dots. paintPage() installs the font mapping and
 * hands each prepared object, in page order, to a PagePainter, which converts the object's
 * millimetre geometry to a box in dots and dispatches on its kind to text, barcode, line, shape,
 * picture, check box, gradient or rich-text painting, followed by its frame where the kind has
 * one. Each object is painted between save() and restore(), so pens, brushes, hints and transforms
 * do not carry over to the next. paintPageOnScreen() paints at LayoutDotsPerInch and scales the
 * painter to the screen's resolution.
 */
#include "labels/paint/renderer.h"

#include "labels/paint/checkbox.h"
#include "labels/paint/gradient.h"
#include "labels/paint/richtext.h"
#include "labels/paint/textbox.h"
#include "labels/paint/fontmapping.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace pesavanti::labels {

namespace {

// Text height of an error shown in a barcode's place (px at 96 dpi).
constexpr double ErrorTextHeightPx = 9;

// Holds the painter and the page's resolution in three forms: dots per inch for barcodes, dots per
// millimetre for geometry, and dots per 96-dpi pixel for pen widths, fonts and shadows; at 300 dpi
// these are 300, about 11.81 and 3.125.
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
        // A 50 mm wide object at 300 dpi gives a box about 590.6 dots wide.
        const QRectF box(object.geometry.left() * m_dotsPerMm, object.geometry.top() * m_dotsPerMm,
                         object.geometry.width() * m_dotsPerMm,
                         object.geometry.height() * m_dotsPerMm);
        m_painter.save();
        // A failed object other than text or barcode becomes the red placeholder; a text shows its
        // error in red as its own text, and a barcode draws its error inside its own box.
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
            paintPicture(object, prepared.image, box);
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
    // The width is the frame's pixels in dots, at least one dot, so a 1 px frame at 300 dpi is
    // 3.125 dots wide; square caps and mitre joins close the corners where edges meet.
    QPen framePen(const FrameSpec &frame) const
    {
        QPen pen(frame.color.isValid() ? frame.color : QColor(Qt::black));
        pen.setWidthF(std::max(1.0, frame.widthPx * m_dotsPerPx));
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
        // Dashes in the line's widths, as Windows pens draw them.
        static const QList<std::pair<QLatin1String, QList<qreal>>> dashes {
            {QLatin1String("fsDash"), {3, 1}},
            {QLatin1String("fsDot"), {1, 1}},
            {QLatin1String("fsDashDot"), {3, 1, 1, 1}},
            {QLatin1String("fsDashDotDot"), {3, 1, 1, 1, 1, 1}},
            {QLatin1String("fsAltDot"), {1, 1}},
            {QLatin1String("fsSquare"), {1, 1}}};
        // Dash lengths are in units of the pen's width, so a 3-dot fsDash draws 9-dot dashes with
        // 3-dot gaps; flat caps keep the caps out of the gaps, and a style not listed stays solid.
        for (const auto &[name, pattern] : dashes) {
            if (frame.style == name) {
                pen.setCapStyle(Qt::FlatCap);
                pen.setDashPattern(pattern);
            }
        }
        return pen;
    }

    static bool isDouble(const FrameSpec &frame)
    {
        return frame.style == QLatin1String("fsDouble");
    }

    // A frame's or a line's stroke from `from` to `to`: a double line is two
    // lines of the frame's width, one width apart, about where the single
    // one runs.
    void strokeLine(const FrameSpec &frame, QPointF from, QPointF to)
    {
        if (!isDouble(frame)) {
            m_painter.drawLine(from, to);
            return;
        }
        // Each half is offset one pen width along the normal, so a 3-dot pen gives lines centred 3
        // dots either side, with a 3-dot gap between them.
        const QLineF line(from, to);
        const double width = m_painter.pen().widthF();
        QLineF normal = line.normalVector();
        // A zero-length line has no normal, so a double line of no length draws nothing.
        if (normal.length() <= 0)
            return;
        normal.setLength(width);
        const QPointF offset = normal.p2() - normal.p1();
        m_painter.drawLine(line.translated(offset));
        m_painter.drawLine(line.translated(-offset));
    }

    // Turns the painter about the box's centre by `rotation` degrees counter-clockwise
    // and gives the box in the turned coordinates.
    QRectF rotated(const QRectF &box, int rotation)
    {
        // Normalising to 0 to 359 lets negative angles work: -90 becomes 270.
        const int quarter = ((rotation % 360) + 360) % 360;
        if (quarter == 0)
            return box;
        m_painter.translate(box.center());
        // Qt's positive rotation turns clockwise on screen, so the angle is negated to turn
        // counter-clockwise.
        m_painter.rotate(-quarter);
        const bool sideways = quarter == 90 || quarter == 270;
        // At 90 or 270 degrees width and height swap, so a 40 by 10 box comes back as 10 by 40
        // centred on the origin.
        const QSizeF size = sideways ? box.size().transposed() : box.size();
        return QRectF(QPointF(-size.width() / 2, -size.height() / 2), size);
    }

    void paintFrame(const FrameSpec &frame, const QRectF &box)
    {
        // lines is a bit mask: 1 left, 2 right, 4 top, 8 bottom, so 15 draws all four sides.
        if (frame.lines == 0)
            return;
        m_painter.setPen(framePen(frame));
        // Frames are drawn without antialiasing, so their edges get no blended pixels; the hint
        // lasts until paint() restores the painter.
        m_painter.setRenderHint(QPainter::Antialiasing, false);
        if (frame.lines & 1)
            strokeLine(frame, box.topLeft(), box.bottomLeft());
        if (frame.lines & 2)
            strokeLine(frame, box.topRight(), box.bottomRight());
        if (frame.lines & 4)
            strokeLine(frame, box.topLeft(), box.topRight());
        if (frame.lines & 8)
            strokeLine(frame, box.bottomLeft(), box.bottomRight());
    }

    // The object's fill: a solid colour or a hatch pattern, with its drop
    // shadow first.
    void paintFill(const ReportObject &object, const QRectF &box)
    {
        // The shadow is two strips, each as wide as the shadow, outside the right and bottom edges
        // and shifted down and right by that width; 4 px at 300 dpi is 12.5 dots.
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
        // Without a hatch, bsClear or an invalid or fully transparent colour leaves the box
        // unfilled.
        if (object.brushStyle != QLatin1String("bsClear") && object.fill.isValid()
            && object.fill.alpha() > 0)
            m_painter.fillRect(box, object.fill);
    }

    void paintText(const ReportObject &object, const QRectF &box, const QString &text,
                   bool isError)
    {
        paintFill(object, box);

        m_painter.save();
        // Fill and frame use the unturned box; only the text is drawn in the turned coordinates
        // and clipped to the box, so text that overflows is cut at its edges.
        const QRectF turned = rotated(box, object.rotation);
        m_painter.setClipRect(turned, Qt::IntersectClip);
        m_painter.setRenderHint(QPainter::TextAntialiasing, true);
        m_painter.setFont(textbox::font(object.font, m_dotsPerPx));
        m_painter.setPen(isError ? QColor(Qt::red) : object.font.color);
        textbox::draw(m_painter, object, textbox::layout(object, text, turned, m_dotsPerPx, isError),
                      m_dotsPerPx, isError);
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
        // A copy with small, unrotated, centred text on a nearly opaque white fill and no frame,
        // so the message reads over the red cross.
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
        // No barcode and no error means the data was empty. With an error, the message is drawn in
        // red inside a red frame on all four sides.
        if (!prepared.barcode && prepared.error.isEmpty())
            return; // no data: nothing is drawn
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
        // Spare is the width the symbol leaves in the turned box: a 450-dot symbol in a 600-dot
        // box leaves 150, shifted 75 when centred or 150 when right-aligned; a symbol wider than
        // the box is not shifted and starts at its left edge.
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
        // Flat caps end the line exactly at the box's corners.
        pen.setCapStyle(Qt::FlatCap);
        m_painter.setPen(pen);
        // A line object is the diagonal of its box from top-left to bottom-right; a box of zero
        // height gives a horizontal line.
        strokeLine(object.frame, box.topLeft(), box.bottomRight());
    }

    void paintShape(const ReportObject &object, const QRectF &box)
    {
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        m_painter.setPen(framePen(object.frame));
        // An invalid fill colour leaves the shape as an outline only.
        m_painter.setBrush(object.fill.isValid() ? QBrush(object.fill) : QBrush(Qt::NoBrush));
        drawShape(object.shape, box);
        if (isDouble(object.frame)) {
            // The second outline inside the first, one line apart.
            const double inset = 2 * m_painter.pen().widthF();
            m_painter.setBrush(Qt::NoBrush);
            if (box.width() > 2 * inset && box.height() > 2 * inset)
                drawShape(object.shape, box.adjusted(inset, inset, -inset, -inset));
        }
    }

    void drawShape(int shape, const QRectF &box)
    {
        // Shape 0 and any number not listed draw a plain rectangle.
        switch (shape) {
        case 1: { // rounded rectangle
            // The corner radius is a quarter of the shorter side: a 40 by 20 box gives radius 5.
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

    // The image comes by value, so loadFromData() fills a local image and the prepared object is
    // left as it was.
    void paintPicture(const ReportObject &object, QImage image, const QRectF &box)
    {
        // Decoded once when the report was prepared; objects made otherwise
        // are decoded here.
        if (image.isNull() && !image.loadFromData(object.picture))
            return; // no picture: nothing to draw (a picture that cannot be read is a fault)
        // Unstretched, a picture keeps its own size (its pixels at 96 dpi).
        QSizeF size = object.stretched ? box.size() : QSizeF(image.size()) * m_dotsPerPx;
        // Unstretched, a 96 by 48 picture at 300 dpi draws 300 by 150 dots. With keepAspectRatio,
        // a 200 by 100 picture in a 300 by 300 box is scaled to 300 by 150.
        if (object.stretched && object.keepAspectRatio)
            size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        QRectF target(box.topLeft(), size);
        // Centred pictures sit on the box's centre; the others are anchored at its top-left
        // corner.
        if (object.center)
            target.moveCenter(box.center());
        m_painter.save();
        // The clip cuts a picture larger than its box at the box's edges.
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
    // The substitutions are installed before any text or barcode text is laid out.
    installFontMapping();
    PagePainter pagePainter(painter, dotsPerInch);
    for (const PreparedObject &object : page.objects)
        pagePainter.paint(object);
}

void paintPageOnScreen(QPainter &painter, const PreparedPage &page, double dotsPerInch)
{
    painter.save();
    // Painting at LayoutDotsPerInch and scaling to the screen keeps every dot-rounded size, such
    // as barcode modules and pen widths, as the layout resolution gives it; a screen at twice that
    // resolution draws everything at double scale.
    painter.scale(dotsPerInch / LayoutDotsPerInch, dotsPerInch / LayoutDotsPerInch);
    paintPage(painter, page, LayoutDotsPerInch);
    painter.restore();
}

double deviceDotsPerInch(const QPaintDevice &device)
{
    // Only the horizontal logical resolution is read, and it serves for both axes.
    return device.logicalDpiX();
}

} // namespace pesavanti::labels
