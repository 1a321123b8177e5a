/*
 * Runs the plain reads behind the search dialogs. SondearDepartamento checks, through an
 * erp::Statement, whether a department has articles and lines assigned. LeerLineas lists the line
 * names with a QSqlQuery on a given database. Both turn a database failure into a pesavanti::Error
 * through fallar, which prefers the database's own message.
 */
#include "search/consultasbusqueda.h"

#include "common/error.h"
#include "erp/statement.h"

#include <QSqlError>
#include <QSqlQuery>

namespace pesavanti::search {

namespace {

// Each probe reads only the first row's id; whether more rows exist makes no difference to the
// result.
const QStringList SondeoArticulos {QStringLiteral(
    "SELECT ARTICULO_ID FROM KTRQ_DEPTOS_ARTICULOS WHERE DEPARTAMENTO_ID = :DEPTO_ID")};
const QStringList SondeoLineas {QStringLiteral(
    "SELECT LINEA_ARTICULO_ID FROM KTRQ_DEPTOS_LINEAS WHERE DEPARTAMENTO_ID = :DEPTO_ID")};

// Two columns are selected but only the name, column 0, is read.
const QStringList ListaLineas {QStringLiteral("SELECT A.NOMBRE,  A.LINEA_ARTICULO_ID "),
                               QStringLiteral("FROM LINEAS_ARTICULOS A"),
                               QStringLiteral("ORDER BY A.NOMBRE")};

[[noreturn]] void fallar(const QSqlError &error)
{
    // The driver's database text is preferred; Qt's general error text is used only when the
    // driver gave none.
    throw Error(error.databaseText().isEmpty() ? error.text() : error.databaseText());
}

} // namespace

FiltroDepartamento SondearDepartamento(const QString &conexion, int deptoId)
{
    FiltroDepartamento filtro;
    filtro.deptoId = deptoId;
    if (deptoId <= 0)
        return filtro;
    // Destroyed on return, which ends the statement's transaction.
    erp::Statement IBQuery1(conexion);
    const erp::Parameters parametros {{QStringLiteral("DEPTO_ID"), deptoId}};
    // The same statement is reopened for the second probe with the same DEPTO_ID binding.
    filtro.articulos
        = IBQuery1.open(SondeoArticulos, parametros).integer(QStringLiteral("ARTICULO_ID")) > 0;
    filtro.lineas
        = IBQuery1.open(SondeoLineas, parametros).integer(QStringLiteral("LINEA_ARTICULO_ID")) > 0;
    return filtro;
}

QStringList LeerLineas(const QSqlDatabase &db)
{
    QSqlQuery consulta(db);
    // Forward-only: rows are read once, in order, and earlier rows are not kept by the query.
    consulta.setForwardOnly(true);
    if (!consulta.exec(ListaLineas.join(QLatin1Char('\n'))))
        fallar(consulta.lastError());
    QStringList nombres;
    while (consulta.next())
        nombres << consulta.value(0).toString();
    // next() also returns false on a fetch error, so the error is checked after the loop rather
    // than returning a partial list as if it were complete.
    if (consulta.lastError().isValid())
        fallar(consulta.lastError());
    return nombres;
}

} // namespace pesavanti::search
