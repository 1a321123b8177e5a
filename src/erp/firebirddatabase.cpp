/*
 * Wraps one named Qt SQL connection on the QIBASE driver and keeps two flags beside it: whether
 * this object started a transaction, and whether the connection was found lost. open() configures
 * and attaches the connection, and close() rolls back a pending transaction before closing. After
 * a failed statement, checkConnectionLost() probes the server and, when the probe fails, drops the
 * connection and sets m_lost. reconnectIfLost() clears that flag by attaching again. Failures
 * throw Error with the client's text.
 */
#include "erp/firebirddatabase.h"

#include "common/error.h"
#include "erp/firebirdattach.h"
#include "platform/endonsignal.h"

#include <QSqlError>
#include <QSqlQuery>

namespace pesavanti::erp {

namespace {

const QString DriverName = QStringLiteral("QIBASE");

// Prefers the server's own message; Qt's generic text is used only when the driver gave none.
QString errorText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

} // namespace

FirebirdDatabase::FirebirdDatabase(QString connectionName)
    : m_connectionName(std::move(connectionName))
{
}

FirebirdDatabase::~FirebirdDatabase()
{
    // Closing first rolls back a pending transaction; the name is then removed from Qt's registry
    // so another object can use it.
    close();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

void FirebirdDatabase::open(const Parameters &parameters)
{
    // Opening again on the same object starts clean: a pending transaction is rolled back and both
    // flags are reset.
    close();
    if (!QSqlDatabase::isDriverAvailable(DriverName))
        throw Error(QStringLiteral("Unable to load library fbclient: the Firebird database "
                                   "driver (QIBASE) is not installed."));
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
        ? QSqlDatabase::database(m_connectionName, false)
        : QSqlDatabase::addDatabase(DriverName, m_connectionName);
    if (!db.isValid())
        throw Error(QStringLiteral("Unable to load library fbclient: ")
                    + errorText(db.lastError()));
    db.setDatabaseName(parameters.databaseName);
    db.setUserName(parameters.userName);
    db.setPassword(parameters.password);
    // An empty role gives empty options, which clears a role set by an earlier open(). Otherwise
    // the role goes as a connect option: role CAJA gives "ISC_DPB_SQL_ROLE_NAME=CAJA".
    db.setConnectOptions(parameters.roleName.isEmpty()
                             ? QString()
                             : QStringLiteral("ISC_DPB_SQL_ROLE_NAME=") + parameters.roleName);
    if (!openAttachment(db))
        throw Error(errorText(db.lastError()));
    reclaimEndOnSignals();
    m_lost = false;
}

void FirebirdDatabase::close()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen()) {
        if (m_inTransaction)
            db.rollback();
        db.close();
    }
    m_inTransaction = false;
    m_lost = false;
}

bool FirebirdDatabase::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName)
        && QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase FirebirdDatabase::handle() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

void FirebirdDatabase::startTransaction()
{
    QSqlDatabase db = handle();
    if (!db.transaction())
        throw Error(errorText(db.lastError()));
    m_inTransaction = true;
}

void FirebirdDatabase::rollback()
{
    QSqlDatabase db = handle();
    // The flag is cleared before the call, so a failed rollback or commit still records no
    // transaction and callers do not try to end it twice; commit() keeps the same order.
    m_inTransaction = false;
    if (!db.rollback())
        throw Error(errorText(db.lastError()));
}

void FirebirdDatabase::commit()
{
    QSqlDatabase db = handle();
    m_inTransaction = false;
    if (!db.commit())
        throw Error(errorText(db.lastError()));
}

bool FirebirdDatabase::checkConnectionLost()
{
    // Stays true until reconnectIfLost() succeeds, so later failures do not probe again. A
    // connection that is merely closed is not counted as lost.
    if (m_lost)
        return true;
    QSqlDatabase db = handle();
    if (!db.isOpen())
        return false;
    {
        // RDB$DATABASE holds a single row, so a live connection answers with one row; the block
        // destroys the probe query before the rollback and close below.
        QSqlQuery probe(db);
        if (probe.exec(QStringLiteral("SELECT 1 FROM RDB$DATABASE")) && probe.next())
            return false;
    }
    // The client library's handles are dead. Rolling back fails, but makes
    // Qt's driver forget the dead transaction (it would refuse to start one
    // on the next connection, with a stale error); closing releases the rest.
    db.rollback();
    m_inTransaction = false;
    db.close();
    m_lost = true;
    return true;
}

void FirebirdDatabase::reconnectIfLost()
{
    if (!m_lost)
        return;
    QSqlDatabase db = handle();
    // The name, user, password and role set by open() stay on the connection, so attaching again
    // needs no parameters. On failure m_lost stays true and the next action tries again.
    if (!openAttachment(db))
        throw Error(QStringLiteral("No fue posible restablecer la conexión con la base de datos. "
                                   "Se reintentará en la siguiente acción."),
                    errorText(db.lastError()));
    m_lost = false;
}

QString lostConnectionMessage()
{
    return QStringLiteral("Se perdió la conexión con la base de datos; se reintentará al buscar "
                          "el siguiente artículo.");
}

bool isConnectionFailure(const QString &clientText)
{
    // The client's texts for a server that cannot be reached or that dropped
    // the connection (isc_network_error, isc_net_read_err, isc_net_write_err,
    // isc_conn_lost, isc_att_shutdown, isc_shutdown).
    static const char *const texts[] = {
        "Unable to complete network request", "Error reading data from the connection",
        "Error writing data to the connection", "Connection lost to database", "shutdown",
    };
    for (const char *text : texts) {
        // A case-insensitive substring match: a longer client message that contains one of these
        // texts matches too, and so does any text containing "shutdown".
        if (clientText.contains(QLatin1String(text), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace pesavanti::erp
