#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

// Real ERP databases for tests: a demo ERP made by the pesavanti-demo-erp
// tool, opened through Qt SQL's QIBASE driver, either embedded (a plain file
// path) or through the Firebird server ("host:path").
//
// Server conventions: PESAVANTI_TEST_FBSERVER holds the server's address
// ("127.0.0.1/3051", host/port) when one is running for the tests (a private
// instance that scripts/fbserver.sh starts); its SYSDBA password is
// "masterkey" and it knows the users ADMIN1 ("admin1") and CAJERO1
// ("cajero1"). The server locks the files it opens: never open one file both
// embedded and through the server; give server tests a demo ERP of their own,
// in a folder from serverReachableFolder().
namespace pesavanti::test {

struct ToolRun {
    int exitCode = -1; // -1: the tool did not start or did not finish
    QString output; // standard output
    QString errors; // standard error
};

// Runs pesavanti-demo-erp with these arguments and waits for it.
ToolRun runDemoErpTool(const QStringList &arguments);

class DemoErp {
public:
    // A demo ERP in dataDir, reached through the server at serverHost, or
    // embedded when serverHost is empty.
    explicit DemoErp(const QString &dataDir, const QString &serverHost = QString());

    // Runs the tool to create the databases; extraArguments such as
    // {"--articles", "3000"}. Returns false and fills *error when it fails.
    bool create(const QStringList &extraArguments = QStringList(), QString *error = nullptr);

    QString dataDir() const { return m_dataDir; }
    QString systemDatabasePath() const; // <dataDir>/System/Config.fdb
    QString companyDatabasePath(const QString &shortName) const; // <dataDir>/<shortName>.fdb

    // What Firebird is given to open the file: the path itself, or "host:path".
    QString connectionString(const QString &path) const;

private:
    QString m_dataDir;
    QString m_serverHost;
};

// An open QIBASE connection, closed and removed when destroyed. Queries on it
// must be gone by then (declare them after the connection).
class ErpConnection {
public:
    // role: the SQL role to pass (ISC_DPB_SQL_ROLE_NAME), none when empty.
    ErpConnection(const QString &connectionString, const QString &user, const QString &password,
                  const QString &role = QString());
    ErpConnection(const ErpConnection &) = delete;
    ErpConnection &operator=(const ErpConnection &) = delete;
    ~ErpConnection();

    bool isOpen() const;
    QString errorText() const; // the driver's text when opening failed
    QSqlDatabase database() const;

private:
    QString m_name;
};

// The address of the Firebird server for tests, empty when none is running.
QString testServerHost();

// A fresh folder that the server can enter and write even when it runs as
// another user (0777),
// removed with its content when the returned object is destroyed; null on failure.
std::unique_ptr<QTemporaryDir> serverReachableFolder();

} // namespace pesavanti::test
