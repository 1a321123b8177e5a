#include "erp/articulos.h"

namespace pesavanti::erp {

namespace {

// Statement texts; blanks at line ends belong to the text.
QString lines(std::initializer_list<const char *> texts)
{
    QStringList joined;
    for (const char *text : texts)
        joined << QString::fromUtf8(text);
    return joined.join(QLatin1Char('\n'));
}

} // namespace

ConsultasArticulos::ConsultasArticulos(FirebirdDatabase &database)
    : clavePorClave(database,
                    lines({"SELECT ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = ?"}))
    , clavePrincipal(database, lines({"SELECT CLAVE_ARTICULO FROM GET_CLAVE_ART(?)"}))
    , articuloPorId(database,
                    lines({"SELECT B.PRECIO, A.ARTICULO_ID, A.NOMBRE", "FROM ARTICULOS A",
                           "LEFT JOIN PRECIOS_ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID AND "
                           "PRECIO_EMPRESA_ID = 42)",
                           "WHERE A.ARTICULO_ID = ? "}))
    , articuloPorNombre(database,
                        lines({"SELECT B.PRECIO, A.ARTICULO_ID ", "FROM ARTICULOS A",
                               "LEFT JOIN PRECIOS_ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID "
                               "AND PRECIO_EMPRESA_ID = 42) ",
                               "WHERE A.NOMBRE = ? "}))
    , estatus(database, lines({"SELECT ESTATUS FROM ARTICULOS WHERE ARTICULO_ID = ? "}))
    , calcPrecio(database,
                 lines({"EXECUTE PROCEDURE PRECIO_CON_IMPTO(?, ?, 'N', 'P', 'S')"}))
{
}

namespace {

QString clavePrincipalDe(ConsultasArticulos &consultas, int articuloId)
{
    return consultas.clavePrincipal.firstRow({articuloId}).text(QStringLiteral("CLAVE_ARTICULO"));
}

} // namespace

int IdPorClave(ConsultasArticulos &consultas, const QString &clave)
{
    return consultas.clavePorClave.firstRow({clave}).integer(QStringLiteral("ARTICULO_ID"));
}

ArticuloEncontrado BuscarPorClave(ConsultasArticulos &consultas, const QString &clave)
{
    return BuscarPorId(consultas, IdPorClave(consultas, clave));
}

ArticuloEncontrado BuscarPorId(ConsultasArticulos &consultas, int articuloId)
{
    ArticuloEncontrado articulo;
    articulo.id = articuloId;
    articulo.clavePrincipal = clavePrincipalDe(consultas, articulo.id);
    const FirstRow row = consultas.articuloPorId.firstRow({articulo.id});
    articulo.precioLista = row.number(QStringLiteral("PRECIO"));
    articulo.nombre = row.text(QStringLiteral("NOMBRE"));
    return articulo;
}

ArticuloEncontrado BuscarPorNombre(ConsultasArticulos &consultas, const QString &nombre)
{
    ArticuloEncontrado articulo;
    const FirstRow row = consultas.articuloPorNombre.firstRow({nombre});
    articulo.precioLista = row.number(QStringLiteral("PRECIO"));
    articulo.id = row.integer(QStringLiteral("ARTICULO_ID"));
    articulo.clavePrincipal = clavePrincipalDe(consultas, articulo.id);
    return articulo;
}

QString EstatusArticulo(ConsultasArticulos &consultas, int articuloId)
{
    return consultas.estatus.firstRow({articuloId}).text(QStringLiteral("ESTATUS"));
}

double PrecioConImpuesto(ConsultasArticulos &consultas, int articuloId, double precioLista)
{
    return consultas.calcPrecio.firstRow({articuloId, precioLista}).number(QStringLiteral("PRECIO"));
}

} // namespace pesavanti::erp
