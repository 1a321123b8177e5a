// The station against the real Firebird server on 127.0.0.1 when the server
// stops in the middle of the day and comes back: the clerk is told in
// Spanish, nothing typed is lost, and the next lookup works without a new
// login.
#include "stationfixture.h"

#include "demofixtures.h"
#include "erp/shorttransaction.h"
#include "erp/statement.h"
#include "platform/prompts.h"
#include "search/conexionbusquedas.h"
#include "search/modelobusqueda.h"
#include "search/tfmbuscart.h"
#include "station/searchedit.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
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

// Runs `action` on the next modal window of type T once it is shown (a modal
// window waits in its own loop until it is answered); false when none was
// shown by the time `trigger` returned.
template<class T> bool onModal(const std::function<void()> &trigger,
                               const std::function<void(T *)> &action)
{
    bool shown = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *modal = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        poll.stop();
        shown = true;
        action(modal);
        if (modal->isVisible())
            modal->reject();
    });
    poll.start();
    trigger();
    return shown;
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
        QCOMPARE(down.first().second,
                 QStringLiteral("No fue posible restablecer la conexión con la base de datos. "
                                "Se reintentará en la siguiente acción."));

        QVERIFY(controlServer(QStringLiteral("start")));
        restart.dismiss();
        typeAndTab(s.clave, QString());
        QCOMPARE(f.takePrompts(), {});
        QCOMPARE(s.articulo->text(), QString::fromUtf8(demo::frijolNegro.name));
        QCOMPARE(s.precio->text(), QStringLiteral("35.50"));
    }

    // The search dialogs while the server is away: F4 and "Buscar" tell the
    // clerk that the connection is lost, in Spanish alone (the client's own
    // text goes to the box's details section), and search again once the
    // server is back.
    void theSearchDialogsLoseTheServerAndFindItAgain()
    {
        StationFixture f(QStringLiteral("CAJERO1"));
        QVERIFY(f.show(m_company));
        station::TForm1 &s = f.station();
        search::TfmBuscArtClave porClave(&s);
        search::TfmBuscArtNom porNombre(&s);
        search::conectarBusquedas(s, porClave, porNombre);
        auto restart = qScopeGuard([] { controlServer(QStringLiteral("start")); });
        const QList<std::pair<int, QString>> lost {
            {int(Prompts::Kind::Error), erp::lostConnectionMessage()}};
        s.clave->setFocus();
        s.clave->setText(QStringLiteral("1"));
        auto f4 = [&] { QTest::keyClick(s.clave, Qt::Key_F4); };

        // Found, then the server goes and "Buscar" is pressed in the open dialog.
        int found = 0;
        int afterwards = -1;
        QVERIFY(onModal<search::TfmBuscArt>(f4, [&](search::TfmBuscArt *dialog) {
            found = dialog->dsBusca()->rowCount();
            if (!controlServer(QStringLiteral("stop")))
                return;
            QTest::mouseClick(dialog->bttnBuscar, Qt::LeftButton);
            afterwards = dialog->dsBusca()->rowCount();
        }));
        QVERIFY(found > 0);
        QCOMPARE(afterwards, 0);
        QCOMPARE(f.takePrompts(), lost);

        // Still away: F4 says so and shows no dialog; the key stays.
        QVERIFY(!onModal<search::TfmBuscArt>(f4, [](search::TfmBuscArt *) {}));
        QCOMPARE(f.takePrompts(), lost);
        QCOMPARE(s.clave->text(), QStringLiteral("1"));

        // The box itself: the message alone, the client's text in its details.
        Prompts::setResponder({});
        QString text;
        QString details;
        QVERIFY(onModal<QMessageBox>(f4, [&](QMessageBox *box) {
            text = box->text();
            details = box->detailedText();
        }));
        QCOMPARE(text, erp::lostConnectionMessage());
        QVERIFY2(details.contains(QLatin1String("Unable to complete network request")),
                 qPrintable(details));

        QVERIFY(controlServer(QStringLiteral("start")));
        restart.dismiss();
        found = 0;
        QVERIFY(onModal<search::TfmBuscArt>(
            f4, [&](search::TfmBuscArt *dialog) { found = dialog->dsBusca()->rowCount(); }));
        QVERIFY(found > 0);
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
