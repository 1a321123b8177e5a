// Login against the real Firebird server on 127.0.0.1: remote connections,
// passwords and the ERP role.
#include "loginfixture.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace pesavanti;
using namespace pesavanti::test;

class LoginServerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_folder;
    // Directory inside the server-reachable folder where initTestCase creates the demo ERP; each
    // test's connection points at it with a trailing slash added.
    QString m_dataDir;

    void addServerConnection(LoginFixture &f, const QString &server)
    {
        f.addConnection(QStringLiteral("Remota"), m_dataDir + QLatin1Char('/'), server);
    }

private slots:
    // Runs once before all tests: with no server host configured it skips the whole class,
    // otherwise it creates the demo ERP on that server so the logins below have users, roles and
    // data to check.
    void initTestCase()
    {
        if (testServerHost().isEmpty())
            QSKIP("PESAVANTI_TEST_FBSERVER is not set: no Firebird server for these tests");
        m_folder = serverReachableFolder();
        QVERIFY(m_folder);
        m_dataDir = m_folder->filePath(QStringLiteral("erp"));
        DemoErp erp(m_dataDir, testServerHost());
        QString error;
        QVERIFY2(erp.create({}, &error), qPrintable(error));
    }

    // A bad password must give exactly one error box with the credentials message, and the login
    // window stays visible so the user can try again.
    void wrongPasswordIsRefusedByTheServer()
    {
        LoginFixture f;
        addServerConnection(f, testServerHost());
        f.create();
        f.login(QStringLiteral("ADMIN1"), QStringLiteral("equivocada"));
        QCOMPARE(f.prompts,
                 (PromptList {
                     {ErrorBox, QStringLiteral("El usuario o la contraseña no son válidos.")}}));
        QVERIFY(f.loginWindow->isVisible());
    }

    void userWithTheRoleConnectsAndOnlyReads()
    {
        LoginFixture f;
        addServerConnection(f, testServerHost());
        f.create();
        QStringList shown;
        // The company chooser is modal, so this handler must be registered before login; it
        // records every company in the grid's first column and accepts, which lets login go on to
        // the station window.
        whenModal([&](QWidget *modal) {
            auto *window = qobject_cast<login::TfmEmpresas *>(modal);
            for (int row = 0; row < window->wwDBGrid1->model()->rowCount(); ++row)
                shown << window->wwDBGrid1->model()->index(row, 0).data().toString();
            QTest::mouseClick(window->btnAceptar, Qt::LeftButton);
        });
        f.login(QStringLiteral("cajero1"), QStringLiteral("cajero1"));
        QVERIFY2(f.prompts.isEmpty(), qPrintable(f.prompts.value(0).second));
        QCOMPARE(shown, (QStringList {QStringLiteral("DELICIAS"), QStringLiteral("LA GRANJA")}));
        QVERIFY(f.stationWindow->isVisible());
        // Queries through the station's own connection, so the checks see what the server granted
        // this session: the user and role names, a read that returns rows, and an update refused
        // for lack of permission.
        QSqlQuery query(f.stationWindow->IBDatabase1.handle());
        QVERIFY(query.exec(QStringLiteral("SELECT CURRENT_USER, CURRENT_ROLE FROM RDB$DATABASE"))
                && query.next());
        QCOMPARE(query.value(0).toString().trimmed(), QStringLiteral("CAJERO1"));
        QCOMPARE(query.value(1).toString().trimmed(), QStringLiteral("USUARIO_NORVELTA"));
        QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM ARTICULOS")) && query.next());
        QVERIFY(query.value(0).toInt() > 0);
        QVERIFY(
            !query.exec(QStringLiteral("UPDATE ARTICULOS SET NOMBRE = 'x' WHERE ARTICULO_ID = 1")));
        QVERIFY2(
            query.lastError().text().contains(QLatin1String("no permission"), Qt::CaseInsensitive),
            qPrintable(query.lastError().text()));
    }

    void serverThatDoesNotAnswerIsReported()
    {
        LoginFixture f;
        // The expected prompt is the contact error, not the credentials error, which shows an
        // unreachable server is told apart from a bad login.
        addServerConnection(f, QStringLiteral("127.0.0.1/3059")); // nothing listens there
        f.create();
        f.login(QStringLiteral("ADMIN1"), QStringLiteral("admin1"));
        QCOMPARE(f.prompts,
                 (PromptList {
                     {ErrorBox, QStringLiteral("No se puede hacer contacto con el servidor.")}}));
    }
};

QTEST_MAIN(LoginServerTest)
#include "tst_login_fbserver.moc"
