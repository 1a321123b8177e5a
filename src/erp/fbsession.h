#pragma once

#include <QByteArray>
#include <QString>

#include <ibase.h>

// A thin RAII layer over the Firebird C API, for what Qt SQL cannot do:
// creating databases (the demo ERP tool, the station's journal) and filling
// them fast. An attachment is embedded for a plain local path and goes to a
// server for "host:path"; it uses the UTF8 client character set so that
// Spanish texts in statements arrive intact whatever the database's own
// character set. Failures throw pesavanti::Error carrying Firebird's full
// status text.
namespace pesavanti::erp {

// Who attaches: embedded attachments take any password.
struct FbCredentials {
    QByteArray user = "SYSDBA";
    QByteArray password;
};

struct NewDatabaseOptions {
    int pageSize = 8192; // bytes
    QByteArray defaultCharacterSet = "ISO8859_1";
    FbCredentials credentials;
};

class FbDatabase {
public:
    // Creates the file (SQL dialect 3) and stays attached to it. Writes are not
    // forced while it is filled; call setForcedWrites() once it is complete.
    static FbDatabase create(const QString &path, const NewDatabaseOptions &options);
    static FbDatabase attach(const QString &path, const FbCredentials &credentials = {});

    FbDatabase(FbDatabase &&other) noexcept : m_path(other.m_path), m_handle(other.m_handle)
    {
        other.m_handle = 0;
    }
    FbDatabase(const FbDatabase &) = delete;
    FbDatabase &operator=(const FbDatabase &) = delete;
    FbDatabase &operator=(FbDatabase &&) = delete;
    ~FbDatabase();

    const QString &path() const { return m_path; }
    isc_db_handle *handle() { return &m_handle; }

    // Runs one statement in a transaction of its own and commits it (what
    // DDL needs before later statements can use the new object).
    void executeCommitted(const QString &sql);

    // Detaches, reporting a failure (the destructor can only ignore it).
    void detach();

    // Turns forced (synchronous) writes on or off in the database header. The
    // database must be detached first; this attaches briefly on its own.
    static void setForcedWrites(const QString &path, bool on);

private:
    explicit FbDatabase(const QString &path) : m_path(path) { }

    QString m_path;
    isc_db_handle m_handle = 0;
};

class FbTransaction {
public:
    explicit FbTransaction(FbDatabase &database);
    FbTransaction(const FbTransaction &) = delete;
    FbTransaction &operator=(const FbTransaction &) = delete;
    ~FbTransaction(); // rolls back what was not committed

    // Runs a statement that returns no rows (dialect 3).
    void execute(const QString &sql);
    void commit();

private:
    FbDatabase &m_database;
    isc_tr_handle m_handle = 0;
};

} // namespace pesavanti::erp
