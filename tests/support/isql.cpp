#include "isql.h"

#include <QProcess>
#include <QStandardPaths>

namespace pesavanti::test {

QString isqlProgram()
{
#ifdef Q_OS_WIN
    return QStandardPaths::findExecutable(QStringLiteral("isql"));
#else
    // Plain "isql" on Linux is usually unixODBC's, not Firebird's.
    return QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
#endif
}

IsqlRun runIsql(const QStringList &arguments, const QString &script)
{
    IsqlRun run;
    const QString program = isqlProgram();
    if (program.isEmpty()) {
        run.errors = QStringLiteral("isql is not installed");
        return run;
    }
    QProcess process;
    process.start(program, QStringList {QStringLiteral("-ch"), QStringLiteral("UTF8")} + arguments);
    if (!process.waitForStarted()) {
        run.errors = process.errorString();
        return run;
    }
    process.write(script.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(60 * 1000)) {
        process.kill();
        process.waitForFinished();
        run.errors = QStringLiteral("isql did not finish within a minute");
        return run;
    }
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

} // namespace pesavanti::test
