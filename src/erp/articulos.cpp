#include "erp/articulos.h"

namespace pesavanti::erp {

namespace {

// Statement texts, line by line; blanks at line ends belong to the text.
const QStringList ClavePorClave {QStringLiteral(
    "SELECT ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = :CLAVE_ARTICULO")};
const QStringList ClavePrincipal {
    QStringLiteral("SELECT CLAVE_ARTICULO FROM GET_CLAVE_ART(:ARTICULO_ID)")};
const QStringList ArticuloPorId {
    QStringLiteral("SELECT B.PRECIO, A.ARTICULO_ID, A.NOMBRE"), QStringLiteral("FROM ARTICULOS A"),
    QStringLiteral("LEFT JOIN PRECIOS_ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID AND "
                   "PRECIO_EMPRESA_ID = 42)"),
    QStringLiteral("WHERE A.ARTICULO_ID = :ARTICULO_ID ")};
const QStringList ArticuloPorNombre {
    QStringLiteral("SELECT B.PRECIO, A.ARTICULO_ID "), QStringLiteral("FROM ARTICULOS A"),
    QStringLiteral("LEFT JOIN PRECIOS_ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID AND "
                   "PRECIO_EMPRESA_ID = 42) "),
    QStringLiteral("WHERE A.NOMBRE = :NOMBRE ")};
const QStringList Estatus {
    QStringLiteral("SELECT ESTATUS FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID ")};
const QStringList CalcPrecio {
    QStringLiteral("EXECUTE PROCEDURE PRECIO_CON_IMPTO(:ARTICULO_ID, :PRECIO_ART, 'N', 'P', 'S')")};

QString clavePrincipal(Statement &query, int articuloId)
{
    return query.open(ClavePrincipal, {{QStringLiteral("ARTICULO_ID"), articuloId}})
        .text(QStringLiteral("CLAVE_ARTICULO"));
}

} // namespace

ArticuloEncontrado BuscarPorClave(Statement &query, const QString &clave)
{
    return BuscarPorId(query, query.open(ClavePorClave, {{QStringLiteral("CLAVE_ARTICULO"), clave}})
                                  .integer(QStringLiteral("ARTICULO_ID")));
}

ArticuloEncontrado BuscarPorId(Statement &query, int articuloId)
{
    ArticuloEncontrado articulo;
    articulo.id = articuloId;
    articulo.clavePrincipal = clavePrincipal(query, articulo.id);
    const FirstRow row = query.open(ArticuloPorId, {{QStringLiteral("ARTICULO_ID"), articulo.id}});
    articulo.precioLista = row.number(QStringLiteral("PRECIO"));
    articulo.nombre = row.text(QStringLiteral("NOMBRE"));
    return articulo;
}

ArticuloEncontrado BuscarPorNombre(Statement &query, const QString &nombre)
{
    ArticuloEncontrado articulo;
    const FirstRow row = query.open(ArticuloPorNombre, {{QStringLiteral("NOMBRE"), nombre}});
    articulo.precioLista = row.number(QStringLiteral("PRECIO"));
    articulo.id = row.integer(QStringLiteral("ARTICULO_ID"));
    articulo.clavePrincipal = clavePrincipal(query, articulo.id);
    return articulo;
}

QString EstatusArticulo(Statement &query, int articuloId)
{
    return query.open(Estatus, {{QStringLiteral("ARTICULO_ID"), articuloId}})
        .text(QStringLiteral("ESTATUS"));
}

double PrecioConImpuesto(Statement &procedureCall, int articuloId, double precioLista)
{
    return procedureCall
        .open(CalcPrecio,
              {{QStringLiteral("ARTICULO_ID"), articuloId},
               {QStringLiteral("PRECIO_ART"), precioLista}})
        .number(QStringLiteral("PRECIO"));
}

} // namespace pesavanti::erp
