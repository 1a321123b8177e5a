#pragma once

#include <QWidget>

namespace pesavanti::designer {

// A ruler in millimetres along one side of the page view, its zero at the
// sheet's edge: a tick every millimetre (every 5 when they would crowd),
// longer ones every 5, numbers every 10.
class Ruler : public QWidget {
    Q_OBJECT

public:
    explicit Ruler(Qt::Orientation orientation, QWidget *parent = nullptr);

    static constexpr int Thickness = 20; // px

    // `zeroPx`: where the sheet's edge lies along the ruler; `lengthMm`: the sheet's side.
    void setScale(double zeroPx, double dotsPerMm, double lengthMm);
    double zeroPx() const { return m_zeroPx; }
    double dotsPerMm() const { return m_dotsPerMm; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation m_orientation;
    double m_zeroPx = 0;
    double m_dotsPerMm = 96 / 25.4;
    double m_lengthMm = 0;
};

} // namespace pesavanti::designer
