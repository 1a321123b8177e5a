#include "demoerp.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QTemporaryDir>

namespace pesavanti::test {

namespace {

constexpr int toolTimeoutMs = 10 * 60 * 1000;

QString uniqueConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("pesavanti-test-erp-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

ToolRun runDemoErpTool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(PESAVANTI_DEMO_ERP_EXE), arguments);
    ToolRun run;
    if (!process.waitForStarted() || !process.waitForFinished(toolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.errors = process.errorString();
        return run;
    }
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

DemoErp::DemoErp(const QString &dataDir, const QString &serverHost)
    : m_dataDir(QDir(dataDir).absolutePath()), m_serverHost(serverHost)
{
}

bool DemoErp::create(const QStringList &extraArguments, QString *error)
{
    const ToolRun run
        = runDemoErpTool(QStringList {QStringLiteral("--data-dir"), m_dataDir} + extraArguments);
    if (run.exitCode == 0)
        return true;
    if (error) {
        *error = QStringLiteral("pesavanti-demo-erp terminó con %1: %2%3")
                     .arg(run.exitCode)
                     .arg(run.output, run.errors);
    }
    return false;
}

QString DemoErp::systemDatabasePath() const
{
    return QDir(m_dataDir).filePath(QStringLiteral("System/Config.fdb"));
}

QString DemoErp::companyDatabasePath(const QString &shortName) const
{
    return QDir(m_dataDir).filePath(shortName + QStringLiteral(".fdb"));
}

QString DemoErp::connectionString(const QString &path) const
{
    return m_serverHost.isEmpty() ? path : m_serverHost + QLatin1Char(':') + path;
}

ErpConnection::ErpConnection(const QString &connectionString, const QString &user,
                             const QString &password, const QString &role)
    : m_name(uniqueConnectionName())
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_name);
    db.setDatabaseName(connectionString);
    db.setUserName(user);
    db.setPassword(password);
    if (!role.isEmpty())
        db.setConnectOptions(QStringLiteral("ISC_DPB_SQL_ROLE_NAME=") + role);
    db.open();
}

ErpConnection::~ErpConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool ErpConnection::isOpen() const
{
    return QSqlDatabase::database(m_name, false).isOpen();
}

QString ErpConnection::errorText() const
{
    return QSqlDatabase::database(m_name, false).lastError().text();
}

QSqlDatabase ErpConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

QString testServerHost()
{
    return qEnvironmentVariable("PESAVANTI_TEST_FBSERVER");
}

std::unique_ptr<QTemporaryDir> serverReachableFolder()
{
    // Under /tmp rather than the user's TMPDIR, which the server may not reach.
    auto folder = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/pesavanti-fbserver-XXXXXX"));
    if (!folder->isValid())
        return nullptr;
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
        | QFile::ExeOther;
    if (!QFile::setPermissions(folder->path(), everyone))
        return nullptr;
    return folder;
}

} // namespace pesavanti::test
