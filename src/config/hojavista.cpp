/*
 * Shows one prepared label page at a fixed size. The sheet's pixel size comes from the page's
 * paper size in millimetres and the pixels-per-inch value. Both setters resize the widget to its
 * size hint and repaint it.
 */
#include "config/hojavista.h"

#include "labels/paint/preparedpage.h"
#include "labels/paint/renderer.h"

#include <QPainter>

#include <cmath>

namespace pesavanti::config {

HojaVista::HojaVista(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HojaVista::setPagina(const labels::PreparedPage *pagina)
{
    m_pagina = pagina;
    resize(sizeHint());
    update();
}

void HojaVista::setPuntosPorPulgada(double puntos)
{
    m_puntosPorPulgada = puntos;
    resize(sizeHint());
    update();
}

QSize HojaVista::tamanoHoja() const
{
    if (!m_pagina)
        return {};
    // Example: at 96 px per inch a 100 mm wide sheet is lround(100 × 96 / 25.4) = 378 px; each
    // side is kept at least 1 px.
    const double porMm = m_puntosPorPulgada / 25.4;
    return {std::max(1, int(std::lround(m_pagina->paperMm.width() * porMm))),
            std::max(1, int(std::lround(m_pagina->paperMm.height() * porMm)))};
}

QSize HojaVista::sizeHint() const
{
    return tamanoHoja() + QSize(2 * Margen, 2 * Margen);
}

void HojaVista::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    if (!m_pagina)
        return;
    const QRect hoja(QPoint(Margen, Margen), tamanoHoja());
    painter.fillRect(hoja.translated(3, 3), QColor(0, 0, 0, 80)); // shadow
    painter.fillRect(hoja, Qt::white);
    painter.setClipRect(hoja);
    // paintPage draws from the painter's origin, so the painter is clipped to the sheet and moved
    // to its corner first.
    painter.translate(hoja.topLeft());
    labels::paintPage(painter, *m_pagina, m_puntosPorPulgada);
}

} // namespace pesavanti::config
