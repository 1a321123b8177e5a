#include "search/transaccionlectura.h"

#include "common/error.h"
#include "erp/firebirdattach.h"
#include "erp/firebirddatabase.h"

#include <QSqlError>
#include <QSqlQuery>

namespace pesavanti::search {

namespace {

QString textoError(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

bool mismaBase(const QSqlDatabase &a, const QSqlDatabase &b)
{
    return a.databaseName() == b.databaseName() && a.hostName() == b.hostName()
        && a.port() == b.port() && a.userName() == b.userName() && a.password() == b.password()
        && a.connectOptions() == b.connectOptions();
}

} // namespace

TransaccionLectura::TransaccionLectura(QString nombreConexion)
    : m_nombreConexion(std::move(nombreConexion))
{
}

TransaccionLectura::~TransaccionLectura()
{
    cerrar();
}

void TransaccionLectura::iniciar(const QString &conexionOrigen)
{
    const QSqlDatabase origen = QSqlDatabase::database(conexionOrigen, false);
    if (!origen.isValid())
        throw Error(QStringLiteral("No hay conexión con la base de datos de la empresa."));
    if (activa() && mismaBase(origen, database()))
        return;
    cerrar();
    QSqlDatabase copia = QSqlDatabase::cloneDatabase(origen, m_nombreConexion);
    if (!erp::openAttachment(copia)) {
        const QString mensaje = textoError(copia.lastError());
        copia = QSqlDatabase();
        cerrar();
        // A server that cannot be reached is a lost connection to the clerk,
        // as at the station; the next search tries again.
        if (erp::isConnectionFailure(mensaje))
            throw Error(erp::lostConnectionMessage(), mensaje);
        throw Error(mensaje);
    }
}

bool TransaccionLectura::activa() const
{
    return QSqlDatabase::contains(m_nombreConexion) && database().isOpen();
}

bool TransaccionLectura::comprobarPerdida()
{
    if (!activa())
        return false;
    {
        QSqlQuery sonda(database());
        if (sonda.exec(QStringLiteral("SELECT 1 FROM RDB$DATABASE")) && sonda.next())
            return false;
    }
    cerrar();
    return true;
}

QSqlDatabase TransaccionLectura::database() const
{
    return QSqlDatabase::database(m_nombreConexion, false);
}

void TransaccionLectura::cerrar()
{
    if (!QSqlDatabase::contains(m_nombreConexion))
        return;
    {
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_nombreConexion);
}

} // namespace pesavanti::search
