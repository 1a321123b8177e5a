#pragma once

#include "erp/firebirddatabase.h"
#include "journal/journalentry.h"

#include <QDate>
#include <QString>

#include <span>
#include <vector>

class QSqlDatabase;

namespace pesavanti::journal {

class Query;

// Where the journal lives: an embedded file (no server) or a database on the
// shop's Firebird server, shared by every counter.
struct Location {
    QString server; // empty: embedded
    QString path; // the file, on the server's machine for a server journal

    bool isServer() const { return !server.isEmpty(); }
    // What the Firebird client opens: "path" or "server:path".
    QString databaseName() const;
    // For messages: "el diario /var/lib/pesavanti/diario.fdb".
    QString describe() const;
};

// The user the journal is opened as. Embedded journals take any password; on
// a server, the station opens it with the login's credentials, which are kept
// in memory only.
struct Credentials {
    QString user = QStringLiteral("SYSDBA");
    QString password;
};

// A selection of entries. Dates are the station's local dates, both included;
// `article` is a key (exactly) or, when no entry has that key, a part of the
// name; empty texts select everything.
struct Filter {
    QDate from;
    QDate to;
    QString article;
    QString user;
    QString company;
    int limit = 0; // 0: all
};

struct Totals {
    qint64 labels = 0;
    double kilograms = 0;
    double amount = 0;
};

struct DayArticle {
    QDate day;
    QString articleKey;
    QString articleName;
    Totals totals;
};

// The walk of the chain: ok, or the first entry found wrong.
struct Verification {
    bool ok = true;
    qint64 checked = 0;
    qint64 brokenEntry = 0;
    QString message; // Spanish, names the entry
};

// The station's journal of printed labels, over a Firebird connection of its
// own. Every write is a short transaction committed before the call returns.
// Failures throw pesavanti::Error with a Spanish message.
class Journal {
public:
    Journal();
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    // Creates the database with its schema; refuses one that exists.
    static void create(const Location &location, const Credentials &credentials);

    // Opens the journal and brings its schema up to date. An embedded journal
    // that does not exist yet is created; a server journal must exist.
    void open(const Location &location, const Credentials &credentials);
    void close();
    bool isOpen() const;
    const Location &location() const { return m_location; }
    int schemaVersion();

    // Writes the entry as "sin confirmar", with the next number, the time and
    // the chain's hashes, and stores its template's bytes (and those of the
    // templates it inherits from) once per hash; fills those fields of
    // `entry`.
    void begin(JournalEntry &entry);
    // Writes the outcome of an entry begun before.
    void finish(JournalEntry &entry, Status status, const QString &job, const QString &error);
    // The same for many entries (the labels of a batch), numbered one after
    // another, in one transaction each.
    void beginAll(std::span<JournalEntry> entries);
    void finishAll(std::span<JournalEntry> entries, Status status, const QString &job,
                   const QString &error);

    JournalEntry entry(qint64 id);
    std::vector<JournalEntry> list(const Filter &filter);
    Totals totals(const Filter &filter);
    std::vector<DayArticle> stats(const Filter &filter);
    // A template's bytes as they were printed (empty when not kept): the
    // template's own or one it inherits from.
    QByteArray templateBytes(const QString &sha256);

    Verification verify();

private:
    void applySchema();
    void upgradeSchema(int have);
    template<typename Action> void writeInLine(Action &&action);
    QString whereClause(const Filter &filter, std::vector<std::pair<QString, QVariant>> &binds,
                        QString &plan);
    Query selection(const QSqlDatabase &db, const QString &statement, const Filter &filter);

    erp::FirebirdDatabase m_database;
    Location m_location;
};

// The embedded journal's file: PESAVANTI_JOURNAL, else "diario.fdb" beside
// the settings store.
QString defaultJournalPath();

} // namespace pesavanti::journal
