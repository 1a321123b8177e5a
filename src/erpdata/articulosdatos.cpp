/*
 * Turns the text a clerk types into an article selection, then builds from the company database
 * the text rows and warnings for those articles. seleccionDeTexto() chooses between a list of
 * keys, a range of keys and part of a name. The constructor first collects article ids for a
 * range, a name or the default selection through Qt's driver. It then resolves any keys through
 * the lookups and reads each article's key, name, status and prices. fields() names the row
 * columns in order, and rows() hands the rows out as a cursor.
 */
#include "erpdata/articulosdatos.h"
#include "erpdata/filasdearticulos.h"

#include "common/error.h"
#include "common/numberformat.h"
#include "erp/articulos.h"
#include "erp/shorttransaction.h"
#include "erp/statement.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace pesavanti::erpdata {

namespace {

// The articles of a selection other than a list of keys, by id.
const QStringList IdsPorRango {
    QStringLiteral("SELECT DISTINCT C.ARTICULO_ID FROM CLAVES_ARTICULOS C"),
    QStringLiteral("WHERE C.CLAVE_ARTICULO BETWEEN :DESDE AND :HASTA")};
// CONTAINING matches the text anywhere in the name, ignoring case.
const QStringList IdsPorNombre {QStringLiteral("SELECT A.ARTICULO_ID FROM ARTICULOS A"),
                                QStringLiteral("WHERE A.NOMBRE CONTAINING :NOMBRE"),
                                QStringLiteral("ORDER BY A.NOMBRE")};
// Keeps articles whose status is not 'B' (a NULL status counts as active) and whose joined price
// is nonzero, sorted by name.
const QStringList IdsActivosConPrecio {
    QStringLiteral("SELECT A.ARTICULO_ID FROM ARTICULOS A"),
    QStringLiteral("JOIN PRECIOS_ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID AND "
                   "PRECIO_EMPRESA_ID = 42)"),
    QStringLiteral("WHERE COALESCE(A.ESTATUS, '') <> 'B' AND B.PRECIO <> 0"),
    QStringLiteral("ORDER BY A.NOMBRE")};

QList<int> ids(erp::FirebirdDatabase &empresa, const QStringList &lineas,
               const erp::Parameters &parametros)
{
    // Each id comes from the query's first column, in the order the query returns.
    QSqlQuery query = erp::runQuery(empresa.handle(), lineas, parametros);
    QList<int> encontrados;
    while (query.next())
        encontrados << query.value(0).toInt();
    return encontrados;
}

} // namespace

SeleccionArticulos seleccionDeTexto(const QString &texto)
{
    using Tipo = SeleccionArticulos::Tipo;
    SeleccionArticulos seleccion;
    const QString limpio = texto.trimmed();
    static const QRegularExpression rango(QStringLiteral(R"(^(\d\S*)\s*-\s*(\d\S*)$)"));
    static const QRegularExpression clave(QStringLiteral(R"(^\d+$)"));
    // An empty or blank text leaves the selection as it was default-constructed.
    if (limpio.isEmpty())
        return seleccion;
    // Any comma, or digits alone, means keys: "12, 34,,56" gives 12, 34 and 56, and "123" gives
    // one key. Keys between commas need not be numeric.
    if (limpio.contains(QLatin1Char(',')) || clave.match(limpio).hasMatch()) {
        seleccion.tipo = Tipo::Claves;
        for (const QString &parte : limpio.split(QLatin1Char(','), Qt::SkipEmptyParts))
            seleccion.claves << parte.trimmed();
    } else if (const QRegularExpressionMatch partes = rango.match(limpio); partes.hasMatch()) {
        // Both ends of a range must start with a digit: "100 - 200" gives desde 100 and hasta 200.
        seleccion.tipo = Tipo::Rango;
        seleccion.desde = partes.captured(1);
        seleccion.hasta = partes.captured(2);
    } else {
        // Anything else, for example "5 tornillos", is searched as part of a name.
        seleccion.tipo = Tipo::Nombre;
        seleccion.nombre = limpio;
    }
    return seleccion;
}

ArticulosDatos::ArticulosDatos(erp::FirebirdDatabase &empresa,
                               const SeleccionArticulos &seleccion)
{
    using Tipo = SeleccionArticulos::Tipo;
    // The articles of a range, a name or all active ones, by Qt's driver;
    // those of a list of keys, their rows and prices, through the lookups'
    // prepared statements, in a client transaction of their own.
    QList<int> articulos;
    // A list of keys needs no id query; its articles are found one by one below.
    if (seleccion.tipo != Tipo::Claves) {
        erp::inShortTransaction(empresa, [&] {
            switch (seleccion.tipo) {
            case Tipo::Rango:
                articulos = ids(empresa, IdsPorRango,
                                {{QStringLiteral("DESDE"), seleccion.desde},
                                 {QStringLiteral("HASTA"), seleccion.hasta}});
                break;
            case Tipo::Nombre:
                articulos
                    = ids(empresa, IdsPorNombre, {{QStringLiteral("NOMBRE"), seleccion.nombre}});
                break;
            // Any other type takes every active article with a price.
            default:
                articulos = ids(empresa, IdsActivosConPrecio, {});
                break;
            }
        });
    }
    erp::ConsultasArticulos consultas(empresa);
    erp::inShortTransaction(
        empresa,
        [&] {
            QHash<int, QString> dadas;
            QStringList faltan;
            for (const QString &clave : seleccion.claves) {
                const int id = erp::IdPorClave(consultas, clave);
                // A key with no article (id 0 or less) is collected, so all missing keys are
                // reported together.
                if (id <= 0)
                    faltan << clave;
                else if (!articulos.contains(id)) {
                    // Keys of an article already listed are skipped. dadas keeps the key as typed,
                    // so the row reports it instead of the article's main key.
                    articulos << id;
                    dadas.insert(id, clave);
                }
            }
            // A single missing key fails the whole selection before any row is built.
            if (!faltan.isEmpty())
                throw Error(QStringLiteral("No existe ningún artículo con la clave %1.")
                                .arg(faltan.join(QStringLiteral(", "))));
            // Rows follow the order of articulos: the query's order first, then the keys in the
            // order typed.
            for (const int id : articulos) {
                const erp::ArticuloEncontrado articulo = erp::BuscarPorId(consultas, id);
                const QString &clave = articulo.clavePrincipal;
                const QString &nombre = articulo.nombre;
                const double precio = articulo.precioLista;
                const QString estatus = erp::EstatusArticulo(consultas, id);
                // Articles with status erp::EstatusDeBaja, and those with price 0, become warnings
                // instead of rows.
                if (estatus == erp::EstatusDeBaja) {
                    m_avisos << QStringLiteral("«%1» (%2) está dado de baja: no se incluye.")
                                    .arg(nombre, clave);
                    continue;
                }
                if (precio == 0) {
                    m_avisos
                        << QStringLiteral("«%1» (%2) no tiene precio en Norvelta: no se incluye.")
                               .arg(nombre, clave);
                    continue;
                }
                const double conImpuesto = erp::PrecioConImpuesto(consultas, id, precio);
                // m_clavesDadas stays parallel to m_filas, with one key for each row kept.
                m_clavesDadas << dadas.value(id, clave);
                m_filas << QStringList {QString::number(id),   clave,
                                        nombre,                estatus,
                                        numbers::formatAmount(precio),
                                        numbers::formatAmount(conImpuesto)};
            }
        },
        erp::FirebirdDatabase::TransactionKind::Client);
}

// The column names, in the same order as the six texts of each row in m_filas.
QStringList ArticulosDatos::fields() const
{
    return {QStringLiteral("ARTICULO_ID"), QStringLiteral("CLAVE"),  QStringLiteral("NOMBRE"),
            QStringLiteral("ESTATUS"),     QStringLiteral("PRECIO"), QStringLiteral("PRECIO_CON_IMPTO")};
}

std::unique_ptr<labels::data::RowCursor> ArticulosDatos::rows() const
{
    return std::make_unique<FilasDeArticulos>(m_filas);
}

} // namespace pesavanti::erpdata
