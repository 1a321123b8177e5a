#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

namespace pesavanti::erp {

using Parameters = std::vector<std::pair<QString, QVariant>>; // name without colon, value

// The fields of a statement's first row. On an empty result, or for a NULL
// field, an integer reads as 0, a double as 0 and a text as empty.
class FirstRow {
public:
    FirstRow() = default;
    explicit FirstRow(QSqlRecord record) : m_record(std::move(record)), m_found(true) { }

    bool found() const { return m_found; }
    int integer(const QString &field) const;
    double number(const QString &field) const;
    QString text(const QString &field) const;

private:
    QSqlRecord m_record;
    bool m_found = false;
};

// Runs the lines, joined by line breaks, with the named parameters on
// `database`; the query is before its first row. Errors throw
// pesavanti::Error with the driver's text.
QSqlQuery runQuery(const QSqlDatabase &database, const QStringList &lines,
                   const Parameters &parameters, bool forwardOnly = true);

// A reusable statement object on a connection, as the windows keep them: each
// use closes it, replaces its text with the given lines joined by line breaks
// (blanks at line ends are part of the text), binds the named parameters and
// opens it. Errors throw pesavanti::Error with the database's message.
class Statement {
public:
    explicit Statement(QString connectionName) : m_connectionName(std::move(connectionName)) { }

    FirstRow open(const QStringList &lines, const Parameters &parameters);
    void close() { m_query.finish(); }
    QString text() const { return m_text; }

private:
    QString m_connectionName;
    QSqlQuery m_query;
    QString m_text;
};

} // namespace pesavanti::erp
