#pragma once

#include <QWidget>

#include <optional>

namespace pesavanti::designer {

// A ruler in millimetres along one side of the page view, its zero at the
// sheet's edge: a tick every millimetre (every 5 or 10 when they would
// crowd), longer ones every 5 and 10, numbers every 10 mm (20, 50, 100 when
// they would overlap), the selection's extent shaded and the pointer marked.
class Ruler : public QWidget {
    Q_OBJECT

public:
    explicit Ruler(Qt::Orientation orientation, QWidget *parent = nullptr);

    static constexpr int Thickness = 20; // px

    // `zeroPx`: where the sheet's edge lies along the ruler; `lengthMm`: the sheet's side.
    void setScale(double zeroPx, double dotsPerMm, double lengthMm);
    double zeroPx() const { return m_zeroPx; }
    // The selection's extent along the ruler (mm from the sheet's edge);
    // an empty range shows none.
    void setHighlight(double fromMm, double toMm);
    // The pointer's place along the ruler (mm), marked by a line; nothing
    // hides the mark.
    void setPointer(std::optional<double> mm);
    double dotsPerMm() const { return m_dotsPerMm; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation m_orientation;
    double m_zeroPx = 0;
    double m_dotsPerMm = 96 / 25.4;
    double m_lengthMm = 0;
    double m_highlightFrom = 0;
    double m_highlightTo = 0;
    std::optional<double> m_pointerMm;
};

} // namespace pesavanti::designer
