/*
 * Paints a millimetre ruler along one side of the page view. setScale, setHighlight and setPointer
 * store the mapping and the marks, then request a repaint. paintEvent maps each millimetre to the
 * pixel zeroPx + mm × dotsPerMm. setHighlight and setPointer skip the repaint when nothing
 * changed, so they can be called on every mouse move.
 */
#include "designer/ruler.h"

#include <QPainter>

#include <cmath>

namespace pesavanti::designer {

namespace {

// Ticks closer than this would blur into a grey band (px).
constexpr double MinTickSpacingPx = 3;
// Numbers closer than this would run into each other (px).
constexpr double MinNumberSpacingPx = 28;

} // namespace

Ruler::Ruler(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent), m_orientation(orientation)
{
    if (orientation == Qt::Horizontal)
        setFixedHeight(Thickness);
    else
        setFixedWidth(Thickness);
}

void Ruler::setScale(double zeroPx, double dotsPerMm, double lengthMm)
{
    m_zeroPx = zeroPx;
    m_dotsPerMm = dotsPerMm;
    m_lengthMm = lengthMm;
    update();
}

void Ruler::setHighlight(double fromMm, double toMm)
{
    if (fromMm == m_highlightFrom && toMm == m_highlightTo)
        return;
    m_highlightFrom = fromMm;
    m_highlightTo = toMm;
    update();
}

void Ruler::setPointer(std::optional<double> mm)
{
    if (mm == m_pointerMm)
        return;
    m_pointerMm = mm;
    update();
}

void Ruler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const bool horizontal = m_orientation == Qt::Horizontal;
    const double along = horizontal ? width() : height();
    if (m_highlightTo > m_highlightFrom) {
        const double from = m_zeroPx + m_highlightFrom * m_dotsPerMm;
        const double to = m_zeroPx + m_highlightTo * m_dotsPerMm;
        const QColor shade = palette().highlight().color().lighter(150);
        painter.fillRect(horizontal ? QRectF(from, 0, to - from, Thickness)
                                    : QRectF(0, from, Thickness, to - from),
                         shade);
    }
    // The tick step is the first of 1 or 5 mm whose spacing reaches 3 px, else 10. At about 3.78
    // px/mm (96 dpi) ticks fall every millimetre; at 0.5 px/mm, 5 mm is only 2.5 px, so the step
    // is 10.
    int step = 10;
    for (const int candidate : {1, 5}) {
        if (candidate * m_dotsPerMm >= MinTickSpacingPx) {
            step = candidate;
            break;
        }
    }
    // The same rule applies with 28 px for numbers. At 3.78 px/mm, 10 mm is 37.8 px, so a number
    // appears every 10 mm.
    int numberStep = 100;
    for (const int candidate : {10, 20, 50}) {
        if (candidate * m_dotsPerMm >= MinNumberSpacingPx) {
            numberStep = candidate;
            break;
        }
    }
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(palette().windowText().color());

    // first is the first millimetre inside the widget when the sheet's edge is scrolled off, for
    // example zeroPx −50 at 5 px/mm gives 10. last is the smaller of the sheet's side, rounded up,
    // and the widget's end.
    const int first = std::max(0, int(std::floor(-m_zeroPx / m_dotsPerMm)));
    const int last = std::min(int(std::ceil(m_lengthMm)), int((along - m_zeroPx) / m_dotsPerMm));
    // Rounds the start down to a multiple of step. Because every numberStep is a multiple of 10,
    // each number lands on a tick.
    for (int mm = first - first % step; mm <= last; mm += step) {
        const double at = m_zeroPx + mm * m_dotsPerMm;
        const double tick = mm % 10 == 0 ? Thickness * 0.6
            : mm % 5 == 0                ? Thickness * 0.4
                                         : Thickness * 0.2;
        if (horizontal)
            painter.drawLine(QPointF(at, Thickness - tick), QPointF(at, Thickness));
        else
            painter.drawLine(QPointF(Thickness - tick, at), QPointF(Thickness, at));
        if (mm % numberStep == 0) {
            const QString label = QString::number(mm);
            if (horizontal) {
                painter.drawText(QPointF(at + 2, 9), label);
            } else {
                // Vertical labels are turned 90° so they read along the ruler.
                painter.save();
                painter.translate(2, at + 2);
                painter.rotate(90);
                painter.drawText(QPointF(0, 0), label);
                painter.restore();
            }
        }
    }
    if (m_pointerMm) {
        const double at = m_zeroPx + *m_pointerMm * m_dotsPerMm;
        painter.setPen(QPen(palette().highlight().color(), 1));
        if (horizontal)
            painter.drawLine(QPointF(at, 0), QPointF(at, Thickness));
        else
            painter.drawLine(QPointF(0, at), QPointF(Thickness, at));
    }
}

} // namespace pesavanti::designer
