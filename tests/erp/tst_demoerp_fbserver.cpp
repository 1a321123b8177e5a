// The demo ERP's databases through the real Firebird server ("host:path"),
// with the server's own users and passwords. Skipped when no server is
// running for the tests (PESAVANTI_TEST_FBSERVER unset).

#include "demoerp.h"
#include "demofixtures.h"
#include "erpquery.h"
#include "isql.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace pesavanti::demoerp;
using namespace pesavanti::test;

namespace {

// Decodes the fixtures' char texts as UTF-8, so that accented names and the role compare equal to
// the QStrings the server returns.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// A one-statement list for runQuery, whose :CLAVE_ARTICULO is bound by name from the map passed
// with it; the first column of the first row is the article's id.
const QStringList articleByKey {QStringLiteral(
    "SELECT ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = :CLAVE_ARTICULO")};
// The procedure gets the article and its list price as bound values; the three letter flags are
// passed as literals, and the price with tax comes back in the first column of the first row.
const QStringList priceWithTax {
    QStringLiteral("EXECUTE PROCEDURE PRECIO_CON_IMPTO(:ARTICULO_ID, :PRECIO_ART, 'N', 'P', 'S')")};

} // namespace

class TestDemoErpServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void usersReadThroughTheServer_data();
    void usersReadThroughTheServer();
    void roleRefusesWritesThroughTheServer();
    void wrongPasswordIsRefused();
    void isqlQueriesThroughTheServer();

private:
    // Created only once a server is known, and held for the whole test case so the ERP's files
    // outlive every test.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Built in initTestCase and used by every test; a QSKIP in initTestCase skips the whole test
    // case, so no test runs while this is still null.
    std::unique_ptr<DemoErp> m_erp;
};

void TestDemoErpServer::initTestCase()
{
    const QString host = testServerHost();
    if (host.isEmpty())
        QSKIP("No Firebird server for tests: PESAVANTI_TEST_FBSERVER is not set.");
    // A demo ERP of its own: the server locks the files it opens.
    m_folder = serverReachableFolder();
    // A null folder fails initialisation instead of building the ERP in an unusable place.
    QVERIFY(m_folder);
    // The server host is passed along so the ERP's connection strings name the server rather than
    // a local file.
    m_erp = std::make_unique<DemoErp>(m_folder->filePath(QStringLiteral("erp")), host);
    QString error;
    // No extra creation arguments; on failure the creator's error text is shown.
    QVERIFY2(m_erp->create({}, &error), qPrintable(error));
}

void TestDemoErpServer::usersReadThroughTheServer_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("role");

    // An empty role connects without one; the two ERP users below connect with the ERP's role.
    QTest::newRow("SYSDBA") << "SYSDBA"
                            << "masterkey" << QString();
    QTest::newRow("ERP user with the role") << "CAJERO1"
                                            << "cajero1" << utf8(erpRole);
    QTest::newRow("ERP admin with the role") << "ADMIN1"
                                             << "admin1" << utf8(erpRole);
}

void TestDemoErpServer::usersReadThroughTheServer()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, role);

    {
        // Closed at the end of this block, before the company database is opened.
        ErpConnection system(m_erp->connectionString(m_erp->systemDatabasePath()), user, password,
                             role);
        QVERIFY2(system.isOpen(), qPrintable(system.errorText()));
        const QueryResult companies
            = runQuery(system.database(),
                       {QStringLiteral("SELECT NOMBRE_CORTO FROM EMPRESAS ORDER BY NOMBRE_CORTO")});
        QVERIFY2(companies.ok, qPrintable(companies.error));
        // One row per demo company, whatever the user, so every user must be able to read the
        // whole table.
        QCOMPARE(companies.rows.size(), int(std::size(demoCompanies)));
    }

    const QString company = m_erp->companyDatabasePath(utf8(laGranja.shortName));
    ErpConnection db(m_erp->connectionString(company), user, password, role);
    QVERIFY2(db.isOpen(), qPrintable(db.errorText()));
    const QueryResult id = runQuery(db.database(), articleByKey,
                                    {{QStringLiteral("CLAVE_ARTICULO"), utf8(manchego.ean)}});
    QVERIFY2(id.ok, qPrintable(id.error));
    // QList::value gives a default value when there is no row, so a missing article fails this
    // comparison rather than reading out of range.
    QCOMPARE(id.rows.value(0).value(0).toInt(), manchego.id);
    const QueryResult price = runQuery(db.database(), priceWithTax,
                                       {{QStringLiteral("ARTICULO_ID"), manchego.id},
                                        {QStringLiteral("PRECIO_ART"), manchego.listPrice}});
    QVERIFY2(price.ok, qPrintable(price.error));
    QCOMPARE(price.rows.value(0).value(0).toDouble(), manchego.priceWithTax);
    // The id is written into the statement text here instead of being bound as a parameter.
    const QueryResult name
        = runQuery(db.database(),
                   {QStringLiteral("SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = %1")
                        .arg(mangoAtaulfo.id)});
    QCOMPARE(name.rows.value(0).value(0).toString(), utf8(mangoAtaulfo.name));
}

void TestDemoErpServer::roleRefusesWritesThroughTheServer()
{
    const QString company = m_erp->companyDatabasePath(utf8(delicias.shortName));
    ErpConnection db(m_erp->connectionString(company), QStringLiteral("CAJERO1"),
                     QStringLiteral("cajero1"), utf8(erpRole));
    QVERIFY2(db.isOpen(), qPrintable(db.errorText()));
    const QueryResult update
        = runQuery(db.database(),
                   {QStringLiteral("UPDATE ARTICULOS SET NOMBRE = NOMBRE WHERE ARTICULO_ID = 1")});
    QVERIFY(!update.ok);
    QVERIFY2(update.error.contains(QStringLiteral("no permission")), qPrintable(update.error));
}

// The login recognises this text of the server's to tell a wrong password.
void TestDemoErpServer::wrongPasswordIsRefused()
{
    ErpConnection db(m_erp->connectionString(m_erp->systemDatabasePath()),
                     QStringLiteral("CAJERO1"), QStringLiteral("equivocada"), utf8(erpRole));
    QVERIFY(!db.isOpen());
    QVERIFY2(db.errorText().contains(QStringLiteral("Your user name and password are not defined")),
             qPrintable(db.errorText()));
}

void TestDemoErpServer::isqlQueriesThroughTheServer()
{
    if (isqlProgram().isEmpty())
        QSKIP("isql-fb is not installed");
    const QString company = m_erp->companyDatabasePath(utf8(delicias.shortName));
    const IsqlRun run = runIsql(
        {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-password"),
         QStringLiteral("masterkey"), QStringLiteral("-q"), m_erp->connectionString(company)},
        QStringLiteral("SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = %1;").arg(panDOro.id));
    // Both must hold: isql can exit with 0 while still writing errors.
    QVERIFY2(run.exitCode == 0 && run.errors.isEmpty(), qPrintable(run.errors));
    // The article's name must appear somewhere in isql's plain-text output.
    QVERIFY2(run.output.contains(utf8(panDOro.name)), qPrintable(run.output));
}

QTEST_GUILESS_MAIN(TestDemoErpServer)
#include "tst_demoerp_fbserver.moc"
