#include "designer/ruler.h"

#include <QPainter>

#include <cmath>

namespace pesavanti::designer {

namespace {

// Ticks closer than this would blur into a grey band (px).
constexpr double MinTickSpacingPx = 3;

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

void Ruler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const bool horizontal = m_orientation == Qt::Horizontal;
    const double along = horizontal ? width() : height();
    const int step = m_dotsPerMm >= MinTickSpacingPx ? 1 : 5;
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(palette().windowText().color());

    const int first = std::max(0, int(std::floor(-m_zeroPx / m_dotsPerMm)));
    const int last = std::min(int(std::ceil(m_lengthMm)), int((along - m_zeroPx) / m_dotsPerMm));
    for (int mm = first - first % step; mm <= last; mm += step) {
        const double at = m_zeroPx + mm * m_dotsPerMm;
        const double tick = mm % 10 == 0 ? Thickness * 0.6
            : mm % 5 == 0                ? Thickness * 0.4
                                         : Thickness * 0.2;
        if (horizontal)
            painter.drawLine(QPointF(at, Thickness - tick), QPointF(at, Thickness));
        else
            painter.drawLine(QPointF(Thickness - tick, at), QPointF(Thickness, at));
        if (mm % 10 == 0) {
            const QString label = QString::number(mm);
            if (horizontal) {
                painter.drawText(QPointF(at + 2, 9), label);
            } else {
                painter.save();
                painter.translate(2, at + 2);
                painter.rotate(90);
                painter.drawText(QPointF(0, 0), label);
                painter.restore();
            }
        }
    }
}

} // namespace pesavanti::designer
