#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace pesavanti::test {

struct QueryResult {
    bool ok = false;
    QString error; // the driver's text when !ok
    QList<QVariantList> rows; // every row, columns in select order; empty for no result set
};

// Runs a statement given as lines (joined with line breaks, blanks at the
// ends of lines kept) with named parameters ("NOMBRE" binds ":NOMBRE"), in
// its own transaction, which is committed on success and rolled back on failure.
QueryResult runQuery(const QSqlDatabase &db, const QStringList &lines,
                     const QVariantMap &parameters = QVariantMap());

} // namespace pesavanti::test
