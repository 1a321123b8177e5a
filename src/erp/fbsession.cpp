#include "erp/fbsession.h"

#include "common/error.h"

#include <QFile>

namespace pesavanti::erp {

namespace {

constexpr unsigned short sqlDialect = 3;
constexpr const char *clientCharacterSet = "UTF8";

// Firebird's own text for a failed call: one line per status entry.
QString statusText(const ISC_STATUS *status)
{
    QString text;
    char line[1024];
    const ISC_STATUS *cursor = status;
    while (fb_interpret(line, sizeof line, &cursor) > 0) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromUtf8(line);
    }
    return text;
}

[[noreturn]] void throwFirebirdError(const ISC_STATUS *status, const QString &what)
{
    throw Error(QStringLiteral("%1\n%2").arg(what, statusText(status)));
}

// A database parameter buffer: a version byte, then tag, length, value items.
class Dpb {
public:
    Dpb() { m_bytes.append(char(isc_dpb_version1)); }

    void addString(char tag, const QByteArray &value)
    {
        m_bytes.append(tag);
        m_bytes.append(char(value.size()));
        m_bytes.append(value);
    }

    // Integer items travel as 4 bytes, least significant first.
    void addInt(char tag, int value)
    {
        m_bytes.append(tag);
        m_bytes.append(char(4));
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.append(char((unsigned(value) >> shift) & 0xff));
    }

    short size() const { return short(m_bytes.size()); }
    const char *data() const { return m_bytes.constData(); }

private:
    QByteArray m_bytes;
};

Dpb connectionDpb(const FbCredentials &credentials = {})
{
    Dpb dpb;
    dpb.addString(isc_dpb_user_name, credentials.user);
    if (!credentials.password.isEmpty())
        dpb.addString(isc_dpb_password, credentials.password);
    dpb.addString(isc_dpb_lc_ctype, clientCharacterSet);
    return dpb;
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

FbDatabase FbDatabase::create(const QString &path, const NewDatabaseOptions &options)
{
    FbDatabase database(path);
    Dpb dpb = connectionDpb(options.credentials);
    dpb.addInt(isc_dpb_page_size, options.pageSize);
    dpb.addInt(isc_dpb_sql_dialect, sqlDialect);
    dpb.addString(isc_dpb_set_db_charset, options.defaultCharacterSet);
    dpb.addInt(isc_dpb_force_write, 0);

    ISC_STATUS_ARRAY status;
    const QByteArray file = nativePath(path);
    if (isc_create_database(status, 0, file.constData(), &database.m_handle, dpb.size(), dpb.data(),
                            0)) {
        throwFirebirdError(status,
                           QStringLiteral("No se pudo crear la base de datos %1:").arg(path));
    }
    return database;
}

FbDatabase FbDatabase::attach(const QString &path, const FbCredentials &credentials)
{
    FbDatabase database(path);
    const Dpb dpb = connectionDpb(credentials);
    ISC_STATUS_ARRAY status;
    const QByteArray file = nativePath(path);
    if (isc_attach_database(status, 0, file.constData(), &database.m_handle, dpb.size(),
                            dpb.data())) {
        throwFirebirdError(status,
                           QStringLiteral("No se pudo abrir la base de datos %1:").arg(path));
    }
    return database;
}

FbDatabase::~FbDatabase()
{
    if (m_handle) {
        ISC_STATUS_ARRAY status;
        isc_detach_database(status, &m_handle);
    }
}

void FbDatabase::executeCommitted(const QString &sql)
{
    FbTransaction transaction(*this);
    transaction.execute(sql);
    transaction.commit();
}

void FbDatabase::detach()
{
    if (!m_handle)
        return;
    ISC_STATUS_ARRAY status;
    if (isc_detach_database(status, &m_handle)) {
        throwFirebirdError(status,
                           QStringLiteral("No se pudo cerrar la base de datos %1:").arg(m_path));
    }
    m_handle = 0;
}

void FbDatabase::setForcedWrites(const QString &path, bool on)
{
    FbDatabase database(path);
    Dpb dpb = connectionDpb();
    dpb.addInt(isc_dpb_force_write, on ? 1 : 0);
    ISC_STATUS_ARRAY status;
    const QByteArray file = nativePath(path);
    if (isc_attach_database(status, 0, file.constData(), &database.m_handle, dpb.size(),
                            dpb.data())) {
        throwFirebirdError(status,
                           QStringLiteral("No se pudo abrir la base de datos %1:").arg(path));
    }
    database.detach();
}

FbTransaction::FbTransaction(FbDatabase &database) : m_database(database)
{
    ISC_STATUS_ARRAY status;
    // No parameter buffer: a read-write, concurrency (snapshot), waiting transaction.
    if (isc_start_transaction(status, &m_handle, 1, database.handle(), 0, nullptr)) {
        throwFirebirdError(
            status,
            QStringLiteral("No se pudo iniciar una transacción en %1:").arg(database.path()));
    }
}

FbTransaction::~FbTransaction()
{
    if (m_handle) {
        ISC_STATUS_ARRAY status;
        isc_rollback_transaction(status, &m_handle);
    }
}

void FbTransaction::execute(const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    ISC_STATUS_ARRAY status;
    // Length 0: the statement is read up to its terminating zero, so it is not
    // bound by the 64 KiB that the length argument could express.
    if (isc_dsql_execute_immediate(status, m_database.handle(), &m_handle, 0, text.constData(),
                                   sqlDialect, nullptr)) {
        throwFirebirdError(
            status,
            QStringLiteral("Falló una sentencia en %1:\n%2\nError:").arg(m_database.path(), sql));
    }
}

void FbTransaction::commit()
{
    ISC_STATUS_ARRAY status;
    if (isc_commit_transaction(status, &m_handle)) {
        throwFirebirdError(
            status,
            QStringLiteral("No se pudo confirmar la transacción en %1:").arg(m_database.path()));
    }
    m_handle = 0;
}

} // namespace pesavanti::erp
