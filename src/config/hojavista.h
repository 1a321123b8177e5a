#pragma once

#include <QWidget>

namespace pesavanti::labels {
struct PreparedPage;
}

namespace pesavanti::config {

// One prepared page on screen: the sheet on a grey surround, painted through
// the label engine's painting path at the chosen scale.
class HojaVista : public QWidget {
    Q_OBJECT

public:
    // Grey border around the sheet (px).
    static constexpr int Margen = 12;

    explicit HojaVista(QWidget *parent = nullptr);

    // The page shown (nullptr: none); it must outlive its showing.
    void setPagina(const labels::PreparedPage *pagina);
    const labels::PreparedPage *pagina() const { return m_pagina; }
    // Pixels on screen per inch of paper: the screen's resolution at 100 %.
    void setPuntosPorPulgada(double puntos);
    double puntosPorPulgada() const { return m_puntosPorPulgada; }

    // Size of the sheet on screen (px), without the grey border.
    QSize tamanoHoja() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const labels::PreparedPage *m_pagina = nullptr;
    double m_puntosPorPulgada = 96;
};

} // namespace pesavanti::config
