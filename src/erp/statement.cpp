#include "erp/statement.h"

#include "common/error.h"

#include <QSqlError>

namespace pesavanti::erp {

namespace {

[[noreturn]] void fail(const QSqlError &error)
{
    throw Error(error.databaseText().isEmpty() ? error.text() : error.databaseText());
}

QVariant field(const QSqlRecord &record, const QString &name)
{
    const int index = record.indexOf(name);
    return index < 0 ? QVariant() : record.value(index);
}

} // namespace

int FirstRow::integer(const QString &name) const
{
    return field(m_record, name).toInt();
}

double FirstRow::number(const QString &name) const
{
    return field(m_record, name).toDouble();
}

QString FirstRow::text(const QString &name) const
{
    return field(m_record, name).toString();
}

QSqlQuery runQuery(const QSqlDatabase &database, const QStringList &lines,
                   const Parameters &parameters, bool forwardOnly)
{
    QSqlQuery query(database);
    query.setForwardOnly(forwardOnly);
    if (!query.prepare(lines.join(QLatin1Char('\n'))))
        throw Error(query.lastError().text());
    for (const auto &[name, value] : parameters)
        query.bindValue(QLatin1Char(':') + name, value);
    if (!query.exec())
        throw Error(query.lastError().text());
    return query;
}

FirstRow Statement::open(const QStringList &lines, const Parameters &parameters)
{
    // A new query object each time: the connection may have been closed and
    // opened again since the last use. Only the first row is ever read, so
    // the query keeps no row cache.
    m_query = QSqlQuery(QSqlDatabase::database(m_connectionName, false));
    m_query.setForwardOnly(true);
    m_text = lines.join(QLatin1Char('\n'));
    if (!m_query.prepare(m_text))
        fail(m_query.lastError());
    for (const auto &[name, value] : parameters)
        m_query.bindValue(QLatin1Char(':') + name, value);
    if (!m_query.exec())
        fail(m_query.lastError());
    if (!m_query.next())
        return FirstRow();
    return FirstRow(m_query.record());
}

} // namespace pesavanti::erp
