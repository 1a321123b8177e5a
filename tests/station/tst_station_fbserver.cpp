// The station against the real Firebird server on 127.0.0.1 when the server
// stops in the middle of the day and comes back: the clerk is told in
// Spanish, nothing typed is lost, and the next lookup works without a new
// login.
#include "stationfixture.h"

#include "demofixtures.h"
#include "erp/shorttransaction.h"
#include "erp/statement.h"
#include "platform/prompts.h"
#include "station/searchedit.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace pesavanti;
namespace demo = pesavanti::demoerp;

namespace {

// Stops or starts the tests' Firebird server through the command the test
// run names; true when it succeeded.
bool controlServer(const QString &action)
{
    const QString command = qEnvironmentVariable("PESAVANTI_TEST_FBSERVER_CTL");
    return QProcess::execute(command, {action}) == 0;
}

} // namespace

class StationServerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_company;

private slots:
    void initTestCase()
    {
        if (test::testServerHost().isEmpty())
            QSKIP("PESAVANTI_TEST_FBSERVER is not set: no Firebird server for these tests");
        if (qEnvironmentVariable("PESAVANTI_TEST_FBSERVER_CTL").isEmpty())
            QSKIP("PESAVANTI_TEST_FBSERVER_CTL is not set: the tests cannot stop the server");
        m_folder = test::serverReachableFolder();
        QVERIFY(m_folder);
        test::DemoErp erp(m_folder->filePath(QStringLiteral("erp")), test::testServerHost());
        QString error;
        QVERIFY2(erp.create({QStringLiteral("--articles"), QStringLiteral("200")}, &error),
                 qPrintable(error));
        m_company = erp.connectionString(erp.companyDatabasePath(QStringLiteral("DELICIAS")));
    }

    void theServerGoesAwayAndComesBack()
    {
        StationFixture f(QStringLiteral("CAJERO1"));
        QVERIFY(f.show(m_company));
        station::TForm1 &s = f.station();
        const QString key = QString::fromUtf8(demo::frijolNegro.key);
        typeAndTab(s.clave, key);
        QCOMPARE(s.precio->text(), QStringLiteral("35.50"));
        QTest::mouseClick(s.limpiar, Qt::LeftButton);

        QVERIFY(controlServer(QStringLiteral("stop")));
        auto restart = qScopeGuard([] { controlServer(QStringLiteral("start")); });
        typeAndTab(s.clave, key);
        QCOMPARE(f.takePrompts(),
                 (QList<std::pair<int, QString>> {
                     {int(Prompts::Kind::Error), erp::lostConnectionMessage()}}));
        QCOMPARE(s.clave->text(), key); // nothing typed is lost
        QVERIFY(s.clave->isEnabled());

        // Still down: leaving the key again says it could not reconnect.
        typeAndTab(s.clave, QString());
        const auto down = f.takePrompts();
        QCOMPARE(down.size(), 1);
        QVERIFY2(down.first().second.startsWith(
                     QStringLiteral("No fue posible restablecer la conexión")),
                 qPrintable(down.first().second));

        QVERIFY(controlServer(QStringLiteral("start")));
        restart.dismiss();
        typeAndTab(s.clave, QString());
        QCOMPARE(f.takePrompts(), {});
        QCOMPARE(s.articulo->text(), QString::fromUtf8(demo::frijolNegro.name));
        QCOMPARE(s.precio->text(), QStringLiteral("35.50"));
    }

    // The server stops while an action's transaction is open: the next
    // action after its return starts a transaction on the new connection.
    void theServerGoesAwayDuringAnAction()
    {
        StationFixture f(QStringLiteral("CAJERO1"));
        QVERIFY(f.show(m_company));
        station::TForm1 &s = f.station();
        auto restart = qScopeGuard([] { controlServer(QStringLiteral("start")); });
        try {
            erp::inShortTransaction(s.IBDatabase1, [&] {
                erp::Statement query(s.IBDatabase1.connectionName());
                query.open({QStringLiteral("SELECT 1 FROM RDB$DATABASE")}, {});
                query.close();
                QVERIFY(controlServer(QStringLiteral("stop")));
                query.open({QStringLiteral("SELECT 2 FROM RDB$DATABASE")}, {});
            });
            QFAIL("the statement after the stop did not fail");
        } catch (const Error &error) {
            QCOMPARE(error.message(), erp::lostConnectionMessage());
        }
        QVERIFY(controlServer(QStringLiteral("start")));
        restart.dismiss();
        typeAndTab(s.clave, QString::fromUtf8(demo::frijolNegro.key));
        QCOMPARE(f.takePrompts(), {});
        QCOMPARE(s.precio->text(), QStringLiteral("35.50"));
    }
};

QTEST_MAIN(StationServerTest)
#include "tst_station_fbserver.moc"
