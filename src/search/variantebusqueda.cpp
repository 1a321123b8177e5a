#include "search/variantebusqueda.h"

namespace pesavanti::search {

namespace {

const QString Clave = QStringLiteral("CLAVE_ARTICULO");
const QString Nombre = QStringLiteral("NOMBRE");
const QString Linea = QStringLiteral("LINEA");

ColumnaBusqueda columnaClave()
{
    return {Clave, QStringLiteral("Clave artículo"), 20};
}

ColumnaBusqueda columnaNombre()
{
    return {Nombre, QStringLiteral("Nombre"), 37};
}

ColumnaBusqueda columnaLinea()
{
    return {Linea, QStringLiteral("LINEA"), 20};
}

} // namespace

const VarianteBusqueda &variantePorClave()
{
    static const VarianteBusqueda variante {
        QStringLiteral("TfmBuscArtClave"),
        QStringLiteral("Buscar artículo por clave"),
        {533, 432},
        QStringLiteral("Cla&ve:"),
        {10, 20},
        {47, 14, 172, 21},
        {238, 13, 75, 25},
        {7, 112, 516, 282},
        {367, 400, 75, 25},
        {448, 400, 75, 25},
        {columnaClave(), columnaNombre(), columnaLinea()},
        &sqlPorClave(),
        Clave,
    };
    return variante;
}

const VarianteBusqueda &variantePorNombre()
{
    static const VarianteBusqueda variante {
        QStringLiteral("TfmBuscArtNom"),
        QStringLiteral("Buscar artículo por nombre"),
        {534, 432},
        QStringLiteral("&Nombre:"),
        {10, 20},
        {57, 17, 304, 21},
        {398, 15, 75, 25},
        {10, 109, 511, 279},
        {366, 394, 75, 25},
        {446, 394, 75, 25},
        {columnaNombre(), columnaClave(), columnaLinea()},
        &sqlPorNombre(),
        Nombre,
    };
    return variante;
}

} // namespace pesavanti::search
