/*
 * Holds the fixed parts of the two article searches and assembles a complete statement from them.
 * The order is: base SELECT and joins, then the WHERE line for letter case, then an optional AND
 * on the line name, then an optional AND on the department, then ORDER BY. Parameters are
 * collected by name beside the text, the pattern first, then LINEA and DEPTO_ID only when their
 * conditions were added. The two SqlBusqueda values are built once, on their first call.
 */
#include "search/armarbusqueda.h"

namespace pesavanti::search {

namespace {

// Relies on the alias L that both bases give LINEAS_ARTICULOS. Because that join is a LEFT JOIN,
// an article with no line has a NULL L.NOMBRE and never matches this filter.
const QString LineaFiltro = QStringLiteral("AND L.NOMBRE = :LINEA");

// This part opens the OR of the combined department filter, and DeptoAmbos2 closes it. An article
// passes if it is assigned to the department itself or if its line is.
const QString DeptoAmbos1
    = QStringLiteral("AND ((A.ARTICULO_ID IN (SELECT ARTICULO_ID FROM KTRQ_DEPTOS_ARTICULOS "
                     "WHERE DEPARTAMENTO_ID = :DEPTO_ID)) ");
const QString DeptoAmbos2
    = QStringLiteral("OR (L.LINEA_ARTICULO_ID IN (SELECT LINEA_ARTICULO_ID FROM KTRQ_DEPTOS_LINEAS "
                     "WHERE DEPARTAMENTO_ID = :DEPTO_ID))) ");
const QString DeptoArticulos
    = QStringLiteral("AND (A.ARTICULO_ID IN (SELECT ARTICULO_ID FROM KTRQ_DEPTOS_ARTICULOS "
                     "WHERE DEPARTAMENTO_ID = :DEPTO_ID)) ");
const QString DeptoLineas = QStringLiteral(
    "AND (L.LINEA_ARTICULO_ID IN (SELECT LINEA_ARTICULO_ID FROM KTRQ_DEPTOS_LINEAS "
    "WHERE DEPARTAMENTO_ID = :DEPTO_ID)) ");

} // namespace

const SqlBusqueda &sqlPorClave()
{
    // Searching by key starts from CLAVES_ARTICULOS, so an article with several keys gives one row
    // per matching key.
    static const SqlBusqueda sql {
        {QStringLiteral("SELECT A.ARTICULO_ID, A.CLAVE_ARTICULO, B.NOMBRE, L.NOMBRE LINEA "),
         QStringLiteral("FROM CLAVES_ARTICULOS A "),
         QStringLiteral("INNER JOIN ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID) "),
         QStringLiteral(
             "LEFT JOIN LINEAS_ARTICULOS L ON (B.LINEA_ARTICULO_ID = L.LINEA_ARTICULO_ID)  ")},
        QStringLiteral("WHERE (CLAVE_ARTICULO) LIKE (:CLAVE_ARTICULO) "),
        QStringLiteral("WHERE UPPER(CLAVE_ARTICULO) LIKE UPPER(:CLAVE_ARTICULO)"),
        QStringLiteral("ORDER BY A.CLAVE_ARTICULO"),
        QStringLiteral("CLAVE_ARTICULO"),
    };
    return sql;
}

const SqlBusqueda &sqlPorNombre()
{
    // Searching by name LEFT JOINs GET_CLAVE_ART, so an article stays listed even when that join
    // yields no key row for it.
    static const SqlBusqueda sql {
        {QStringLiteral("SELECT A.ARTICULO_ID, A.NOMBRE, B.CLAVE_ARTICULO, L.NOMBRE LINEA FROM "
                        "ARTICULOS A"),
         QStringLiteral("LEFT JOIN GET_CLAVE_ART(A.ARTICULO_ID) B ON (A.ARTICULO_ID = "
                        "B.ARTICULO_ID)"),
         QStringLiteral(
             "LEFT JOIN LINEAS_ARTICULOS L ON (A.LINEA_ARTICULO_ID = L.LINEA_ARTICULO_ID)")},
        QStringLiteral("WHERE (A.NOMBRE) LIKE (:NOMBRE)"),
        QStringLiteral("WHERE UPPER(A.NOMBRE) LIKE UPPER(:NOMBRE)"),
        QStringLiteral("ORDER BY A.NOMBRE"),
        QStringLiteral("NOMBRE"),
    };
    return sql;
}

SentenciaBusqueda ArmarBusqueda(const SqlBusqueda &sql, const OpcionesBusqueda &opciones,
                                const QString &textoBuscado, const QString &linea,
                                const FiltroDepartamento &departamento)
{
    // A department restricts the search only if it has an id above 0 and at least one kind of
    // assignment. A department with neither articles nor lines assigned leaves the search
    // unrestricted.
    const bool filtraDepto
        = departamento.deptoId > 0 && (departamento.articulos || departamento.lineas);

    SentenciaBusqueda sentencia;
    sentencia.lineas = sql.base;
    sentencia.lineas << (opciones.coincidirMayusculas ? sql.coincidirMayusculas
                                                      : sql.ignorarMayusculas);
    if (opciones.lineas)
        sentencia.lineas << LineaFiltro;
    // With both kinds assigned, the OR of DeptoAmbos1 and DeptoAmbos2 is used; with one kind, only
    // that kind's condition is used. DEPTO_ID may appear twice in the text but is bound once, by
    // name.
    if (filtraDepto) {
        if (departamento.articulos && departamento.lineas)
            sentencia.lineas << DeptoAmbos1 << DeptoAmbos2;
        else if (departamento.articulos)
            sentencia.lineas << DeptoArticulos;
        else
            sentencia.lineas << DeptoLineas;
    }
    sentencia.lineas << sql.orden;

    // A NULL pattern matches nothing: an empty search lists no article.
    const QVariant patron = textoBuscado.isEmpty()
        ? QVariant(QMetaType::fromType<QString>())
        : QVariant(opciones.cualquierPosicion ? QLatin1Char('%') + textoBuscado + QLatin1Char('%')
                                              : textoBuscado + QLatin1Char('%'));
    // Each parameter is added only together with the line that names it, so every name in the text
    // has one binding.
    sentencia.parametros.emplace_back(sql.parametroPatron, patron);
    if (opciones.lineas)
        sentencia.parametros.emplace_back(QStringLiteral("LINEA"), linea);
    if (filtraDepto)
        sentencia.parametros.emplace_back(QStringLiteral("DEPTO_ID"), departamento.deptoId);
    return sentencia;
}

} // namespace pesavanti::search
