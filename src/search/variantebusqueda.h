#pragma once

#include "search/armarbusqueda.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

namespace pesavanti::search {

// A grid column: the result field it shows, its title and its width in
// characters of the grid's font.
struct ColumnaBusqueda {
    QString campo;
    QString titulo;
    int anchoCaracteres;
};

// Everything in which the two article search dialogs differ. Positions are
// in pixels from the top left of the client area.
struct VarianteBusqueda {
    QString nombreVentana; // object name, as the class names it
    QString titulo;
    QSize areaCliente;
    QString etiquetaBusqueda;
    QPoint posicionEtiqueta;
    QRect campoBusqueda;
    QRect botonBuscar;
    QRect rejilla;
    QRect botonAceptar;
    QRect botonCancelar;
    std::vector<ColumnaBusqueda> columnas; // left to right
    const SqlBusqueda *sql;
    QString campoResultado; // the field of the accepted row handed back
};

const VarianteBusqueda &variantePorClave();
const VarianteBusqueda &variantePorNombre();

} // namespace pesavanti::search
