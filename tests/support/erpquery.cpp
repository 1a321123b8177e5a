#include "erpquery.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace pesavanti::test {

QueryResult runQuery(const QSqlDatabase &db, const QStringList &lines,
                     const QVariantMap &parameters)
{
    QueryResult result;
    QSqlDatabase connection = db;
    if (!connection.transaction()) {
        result.error = connection.lastError().text();
        return result;
    }
    {
        // Not forward-only: QIBASE then hands the output row of an EXECUTE
        // PROCEDURE to every next(), without end.
        QSqlQuery query(connection);
        if (!query.prepare(lines.join(QLatin1Char('\n')))) {
            result.error = query.lastError().text();
        } else {
            for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
                query.bindValue(QLatin1Char(':') + it.key(), it.value());
            if (!query.exec()) {
                result.error = query.lastError().text();
            } else {
                result.ok = true;
                while (query.next()) {
                    QVariantList row;
                    for (int i = 0; i < query.record().count(); ++i)
                        row << query.value(i);
                    result.rows << row;
                }
            }
        }
    }
    if (result.ok)
        connection.commit();
    else
        connection.rollback();
    return result;
}

} // namespace pesavanti::test
