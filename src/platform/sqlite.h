#pragma once

#include "common/error.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace pesavanti::sqlite {

// A small RAII layer over the SQLite C API. Every failure throws
// pesavanti::Error with SQLite's own text; a file that is no SQLite database,
// or one whose contents are damaged, throws Damaged.

class Statement;

class Damaged : public Error {
public:
    using Error::Error;
};

class Database {
public:
    enum class Mode { ReadOnly, ReadWriteExisting, ReadWriteCreate };

    // Opens the file; waits up to busyTimeoutMs for other writers.
    Database(const QString &path, Mode mode, int busyTimeoutMs = 10000);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool isReadOnly() const;
    void exec(const char *sql);
    Statement prepare(const char *sql);
    qint64 lastInsertRowId() const;
    [[noreturn]] void fail(int rc) const;

private:
    sqlite3 *m_db = nullptr;
    QString m_path;
};

class Statement {
public:
    Statement(Database &db, sqlite3_stmt *stmt) : m_db(&db), m_stmt(stmt) { }
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement &operator=(Statement &&) = delete;

    Statement &bind(int index, qint64 value);
    Statement &bind(int index, const QString &text);
    Statement &bindBlob(int index, const QByteArray &blob);
    Statement &bindNull(int index);
    // Runs to the next row: true while a row is there.
    bool step();
    void reset();

    qint64 int64(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;

private:
    Database *m_db;
    sqlite3_stmt *m_stmt;
};

// BEGIN IMMEDIATE on construction, ROLLBACK on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Database &m_db;
    bool m_done = false;
};

} // namespace pesavanti::sqlite
