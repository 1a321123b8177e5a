#pragma once

#include <QString>
#include <QStringList>

// Firebird's interactive SQL tool, run as a process with a script on its
// standard input: a second, independent client of the ERP databases.
namespace pesavanti::test {

struct IsqlRun {
    int exitCode = -1; // -1: isql did not start or did not finish
    QString output;
    QString errors;
};

// The isql program ("isql-fb" on Debian); empty when it is not installed.
QString isqlProgram();

// Runs isql with the arguments (e.g. {"-user", "SYSDBA", "-q", path}) and
// the script on its standard input. The client character set is UTF8.
IsqlRun runIsql(const QStringList &arguments, const QString &script);

} // namespace pesavanti::test
