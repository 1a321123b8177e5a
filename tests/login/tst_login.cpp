/*
 * Drives the login windows end to end through Qt Test, and calls some erp functions directly to
 * check error messages, data paths, role parameters and upper-casing. Each test builds its own
 * LoginFixture, which gives it a private settings store and INI path and records every prompt
 * without showing one. The test registers connections, calls create(), and then clicks through the
 * windows. Any window that opens modally gets its handler scheduled with whenModal before the call
 * that opens it, because that call returns only once the window has closed. All tests read the
 * demo ERP built in initTestCase. The test that needs a missing company database works on a copy
 * of it instead.
 */
#include "demofixtures.h"
#include "erp/acceso.h"
#include "erp/conexiones.h"
#include "login/tfmconexion.h"
#include "login/tfmconfigconexion.h"
#include "login/tfmempresas.h"
#include "loginfixture.h"
#include "platform/hiveregistry.h"
#include "platform/inifile.h"
#include "platform/prompts.h"
#include "platform/registryvalues.h"
#include "station/tform1.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::test;
namespace demo = pesavanti::demoerp;

// Qt Test runs each private slot as a test, in declaration order. A slot ending in _data supplies
// a table of rows, and the slot of the same name runs once for each row.
class LoginTest : public QObject {
    Q_OBJECT

private slots:
    // Builds the shared demo ERP before any test needs it. If it cannot be created, qFatal ends
    // the whole process before the first test runs.
    void initTestCase() { demoDataDir(); }

    // Each row pairs a raw driver error text with the Spanish message the clerk is shown for it.
    void connectionErrorsMapToTheirMessages_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("password")
            << "Your user name and password are not defined. Ask your database administrator"
            << "El usuario o la contraseña no son válidos.";
        QTest::newRow("network") << "Unable to complete network request to host \"x\"."
                                 << "No se puede hacer contacto con el servidor.";
        // Both the older and the newer I/O wordings are expected to map to the same
        // invalid-data-folder message.
        QTest::newRow("I/O, old wording")
            << "I/O error for file \"C:\\x.fdb\"" << BadFolder.toUtf8().constData();
        QTest::newRow("I/O, Firebird 3")
            << "I/O error during \"open\" operation for file \"/x.fdb\""
            << BadFolder.toUtf8().constData();
        QTest::newRow("client library")
            << "Unable to load library fbclient: no driver"
            << "No es posible cargar la librería fbclient.dll. \rIntente copiarla a la carpeta del "
               "programa e intente nuevamente.";
        // The text holds the network phrase before the password phrase, yet the password message
        // is expected. So the patterns are tried in their own fixed order, not in the order they
        // appear in the text.
        QTest::newRow("first row wins")
            << "Unable to complete network request; Your user name and password are not defined"
            << "El usuario o la contraseña no son válidos.";
        // The lower-case text matches no pattern. It falls back to the generic message, with the
        // raw error appended after "\rError: ".
        QTest::newRow("letter case counts")
            << "unable to complete network request"
            << "Ha ocurrido un error al intentarse conectar a la base de datos. \rError: unable to "
               "complete network request";
    }
    void connectionErrorsMapToTheirMessages()
    {
        QFETCH(QString, error);
        QFETCH(QString, message);
        QCOMPARE(erp::mensajeDeErrorDeConexion(error), message);
    }

    // Checks what is derived from a stored connection without opening any window or database.
    void databasePathsAndParameters()
    {
        LoginFixture f;
        // An empty server makes addConnection store access type 1, that is, local.
        f.addConnection(QStringLiteral("Local"), QStringLiteral("C:\\Norvelta datos\\"), QString());
        // A server name is written onto the local connection afterwards. The expected system path
        // below has no "srv:" prefix, so the server is ignored for local access.
        EscribirRegistro(
            f.registry, RegistryRoot::LocalMachine, erp::claveDeConexion(QStringLiteral("Local")),
            QStringLiteral("Nombre del servidor"), tipodato::Cadena, QStringLiteral("srv"));
        f.addConnection(QStringLiteral("Remota"), QStringLiteral("/datos/"),
                        QStringLiteral("servidor"));
        f.addConnection(QStringLiteral("Pegada"), QStringLiteral("/datos"), QString());
        // The connection is stored as "Local" but read as "local", so the test expects the lookup
        // by name to ignore letter case.
        const auto local = erp::leerRutaDeDatos(f.registry, QStringLiteral("local"));
        // The system path is the data folder followed directly by "System/Config.fdb":
        // "C:\\Norvelta datos\\" + "System/Config.fdb".
        QCOMPARE(local.baseDelSistema(), QStringLiteral("C:\\Norvelta datos\\System/Config.fdb"));
        // Remote access puts the server and a colon before the folder, then adds the company and
        // ".fdb": "servidor" + ":" + "/datos/" + "LA GRANJA" + ".fdb".
        QCOMPARE(erp::leerRutaDeDatos(f.registry, QStringLiteral("Remota"))
                     .baseDeEmpresa(QStringLiteral("LA GRANJA")),
                 QStringLiteral("servidor:/datos/LA GRANJA.fdb"));
        // No separator is inserted, so a folder without a trailing "/" yields
        // "/datosSystem/Config.fdb", a path that does not exist.
        QCOMPARE(erp::leerRutaDeDatos(f.registry, QStringLiteral("Pegada")).baseDelSistema(),
                 QStringLiteral("/datosSystem/Config.fdb"));
        // Only sysdba connects with no role; any other user, such as cajero1, gets the
        // USUARIO_NORVELTA role.
        QCOMPARE(erp::parametrosDeConexion(QStringLiteral("p"), QStringLiteral("sysdba"),
                                           QStringLiteral("x"))
                     .roleName,
                 QString());
        QCOMPARE(erp::parametrosDeConexion(QStringLiteral("p"), QStringLiteral("cajero1"),
                                           QStringLiteral("x"))
                     .roleName,
                 QStringLiteral("USUARIO_NORVELTA"));
        // Only ASCII letters are upper-cased: "ñandú admin2" becomes "ñANDú ADMIN2", with the
        // accented letters left as typed.
        QCOMPARE(erp::usuarioEnMayusculas(QStringLiteral("ñandú admin2")),
                 QStringLiteral("ñANDú ADMIN2"));
    }

    void sysdbaInLowerCaseReachesTheStation()
    {
        LoginFixture f;
        // The trailing "/" is needed; dataFolderWithoutTrailingSeparatorIsNotValid shows the
        // failure without it.
        f.addConnection(QStringLiteral("Demo"), demoDataDir() + QLatin1Char('/'));
        f.create();
        // A readable connection raises no prompt while the windows are being created.
        QVERIFY(f.prompts.isEmpty());
        QVERIFY(IniFile(f.iniPath).exists()); // created at start-up with its defaults
        QCOMPARE(IniFile(f.iniPath).readString(QStringLiteral("CONEXION"),
                                               QStringLiteral("USUARIO"), {}),
                 QStringLiteral("SYSDBA"));

        // Scheduled before the login click, because the click opens the company window modally;
        // the hook's timer finds it while that window is shown.
        QStringList listed;
        chooseCompany(QStringLiteral("LA GRANJA"), &listed);
        // The password is arbitrary for sysdba against the demo ERP; the user is typed in lower
        // case on purpose.
        f.login(QStringLiteral("sysdba"), QStringLiteral("cualquiera"));
        // On failure, the first prompt's text is printed; value(0) gives an empty pair when there
        // are none.
        QVERIFY2(f.prompts.isEmpty(), qPrintable(f.prompts.value(0).second));
        // The company window offered exactly these three companies, in this order.
        QCOMPARE(listed,
                 (QStringList {QStringLiteral("DELICIAS"), QStringLiteral("LA GRANJA"),
                               QStringLiteral("NORTE")}));
        // After a successful login the station is shown, the login window is hidden, and the
        // company database is open.
        QVERIFY(f.stationWindow->isVisible());
        QVERIFY(!f.loginWindow->isVisible());
        QVERIFY(f.stationWindow->IBDatabase1.isOpen());
        // Each action of the station reads in a transaction of its own.
        QVERIFY(!f.stationWindow->IBDatabase1.inTransaction());
        // The system database stays connected for the next login, without a
        // transaction left open all day: a second connection sees none.
        QVERIFY(f.loginWindow->IBDatabase2.isOpen());
        {
            // A second connection named "monitor" to the same system database, built from the
            // login window's own handle.
            QSqlDatabase monitor = QSqlDatabase::cloneDatabase(f.loginWindow->IBDatabase2.handle(),
                                                               QStringLiteral("monitor"));
            QVERIFY2(monitor.open(), qPrintable(monitor.lastError().text()));
            // The login window's own attachment (other tests of this program
            // may still be attached to the same database); asking for its
            // number takes a transaction that ends with the question.
            qint64 login = 0;
            {
                // Asked on the login window's own connection, so CURRENT_CONNECTION returns that
                // connection's attachment number.
                QSqlQuery own(f.loginWindow->IBDatabase2.handle());
                QVERIFY2(own.exec(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"))
                             && own.next(),
                         qPrintable(own.lastError().text()));
                login = own.value(0).toLongLong();
            }
            // A positive number shows that the query really returned an attachment.
            QVERIFY(login > 0);
            QSqlQuery open(monitor);
            // Counts the transactions that belong to the login window's attachment, seen from the
            // monitor connection; a count of 0 means none was left open.
            QVERIFY2(open.exec(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS "
                                              "WHERE MON$ATTACHMENT_ID = %1")
                                   .arg(login))
                         && open.next(),
                     qPrintable(open.lastError().text()));
            QCOMPARE(open.value(0).toInt(), 0);
        }
        // Called only after the block has ended, so no QSqlDatabase object still refers to
        // "monitor" when it is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("monitor"));
        // The settings store keeps the user upper-cased, while the INI file below keeps it exactly
        // as typed ("sysdba").
        QCOMPARE(f.registryUser(), QStringLiteral("SYSDBA"));
        IniFile ini(f.iniPath);
        QCOMPARE(ini.readString(QStringLiteral("CONEXION"), QStringLiteral("USUARIO"), {}),
                 QStringLiteral("sysdba"));
        // 0 is the position of "Demo", the only connection, in the connection list.
        QCOMPARE(ini.readInteger(QStringLiteral("CONEXION"), QStringLiteral("CONEXION"), -1), 0);
        // Gathers the texts of all labels in the status bar, whatever panel each one sits in.
        const QList<QLabel *> panels = f.stationWindow->statusBar()->findChildren<QLabel *>();
        QStringList texts;
        for (QLabel *panel : panels)
            texts << panel->text();
        QVERIFY(texts.contains(QStringLiteral("Conectado a << LA GRANJA >>")));
        QVERIFY(texts.contains(QStringLiteral("SYSDBA")));
        // The company database is the one chosen: an article of the demo set is there.
        QSqlQuery query(f.stationWindow->IBDatabase1.handle());
        // Expects the full demo article count, which shows that the open database is the chosen
        // company's and not the system database.
        QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM ARTICULOS")) && query.next());
        QCOMPARE(query.value(0).toInt(), demo::fullDemoArticleCount);
    }

    // Rows: user, the companies the window should list in order, and the expected information
    // message (empty when login should succeed).
    void usersSeeTheirCompanies_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("companies");
        QTest::addColumn<QString>("message");
        // admin1 is typed in lower case and still sees every company.
        QTest::newRow("full access")
            << "admin1" << QStringList {"DELICIAS", "LA GRANJA", "NORTE"} << QString();
        QTest::newRow("restricted")
            << "CAJERO1" << QStringList {"DELICIAS", "LA GRANJA"} << QString();
        QTest::newRow("no companies")
            << "CAJERO2" << QStringList {} << "No existen empresas declaradas.";
        // A user absent from the user table gets the same message as a user with no companies.
        QTest::newRow("not in the user table")
            << "ADMIN3" << QStringList {} << "No existen empresas declaradas.";
    }
    void usersSeeTheirCompanies()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, companies);
        QFETCH(QString, message);
        LoginFixture f;
        f.addConnection(QStringLiteral("Demo"), demoDataDir() + QLatin1Char('/'));
        f.create();
        QStringList shown;
        // The hook is scheduled only when a company window will open. Otherwise its timer would
        // stay pending with no modal window to meet.
        if (!companies.isEmpty()) {
            // Capturing by reference is sound here because the hook runs inside the modal loop
            // started by f.login, before this test returns.
            whenModal([&](QWidget *modal) {
                auto *window = qobject_cast<login::TfmEmpresas *>(modal);
                for (int row = 0; row < window->wwDBGrid1->model()->rowCount(); ++row)
                    shown << window->wwDBGrid1->model()->index(row, 0).data().toString();
                // The Enter key alone is expected to accept the row that is current, which is the
                // first one.
                QTest::keyClick(window->wwDBGrid1, Qt::Key_Return); // Enter accepts the first row
            });
        }
        f.login(user, QStringLiteral("x"));
        QCOMPARE(shown, companies);
        if (message.isEmpty()) {
            QVERIFY2(f.prompts.isEmpty(), qPrintable(f.prompts.value(0).second));
            QVERIFY(f.stationWindow->isVisible());
            // For users other than sysdba, the role is expected to reach the driver's connect
            // options.
            QCOMPARE(f.stationWindow->IBDatabase1.handle().connectOptions(),
                     QStringLiteral("ISC_DPB_SQL_ROLE_NAME=USUARIO_NORVELTA"));
        } else {
            // A user with no companies gets exactly one information prompt, and the company window
            // never opens.
            QCOMPARE(f.prompts, (PromptList {{Information, message}}));
            // After the refusal the system database is closed and the login window stays up.
            QVERIFY(!f.loginWindow->IBDatabase2.isOpen());
            QVERIFY(f.loginWindow->isVisible());
        }
        // The user is written to the store upper-cased in every row, including the refused ones.
        QCOMPARE(f.registryUser(), erp::usuarioEnMayusculas(user));
    }

    // An empty password is refused before anything is stored.
    void emptyUserOrPasswordWritesNothing()
    {
        LoginFixture f;
        f.addConnection(QStringLiteral("Demo"), demoDataDir() + QLatin1Char('/'));
        f.create();
        // The user is filled in and the password left empty.
        f.login(QStringLiteral("ADMIN1"), QString());
        QCOMPARE(f.prompts,
                 (PromptList {
                     {Information, QStringLiteral("Especifíque un usuario y una contraseña.")}}));
        bool unreadable = false;
        // Reading a missing value throws pesavanti::Error; the test relies on that to show that
        // nothing was stored.
        try {
            f.registryUser();
        } catch (const pesavanti::Error &) {
            unreadable = true; // nothing was written
        }
        QVERIFY(unreadable);
    }

    // Copies the demo data without NORTE.fdb, so the system database still lists NORTE but its
    // file is missing.
    void missingCompanyDatabaseKeepsTheLogin()
    {
        QTemporaryDir copy;
        // entryList with QDir::Files copies only the top-level files, so the System folder is made
        // and its Config.fdb copied separately below.
        for (const QString &name : QDir(demoDataDir()).entryList(QDir::Files))
            if (name != QLatin1String("NORTE.fdb"))
                QVERIFY(QFile::copy(demoDataDir() + QLatin1Char('/') + name, copy.filePath(name)));
        QVERIFY(QDir(copy.path()).mkpath(QStringLiteral("System")));
        QVERIFY(QFile::copy(demoDataDir() + QStringLiteral("/System/Config.fdb"),
                            copy.filePath(QStringLiteral("System/Config.fdb"))));
        LoginFixture f;
        f.addConnection(QStringLiteral("Demo"), copy.path() + QLatin1Char('/'));
        f.create();
        // NORTE is still offered because the list comes from the copied system database.
        chooseCompany(QStringLiteral("NORTE"));
        f.login(QStringLiteral("SYSDBA"), QStringLiteral("x"));
        // Failing to open the company database reports the invalid-folder message as an error box,
        // with no other prompt.
        QCOMPARE(f.prompts, (PromptList {{ErrorBox, BadFolder}}));
        // The login window stays visible and the company database is not left open.
        QVERIFY(!f.stationWindow->isVisible());
        QVERIFY(f.loginWindow->isVisible());
        QVERIFY(!f.stationWindow->IBDatabase1.isOpen());
    }

    void dataFolderWithoutTrailingSeparatorIsNotValid()
    {
        LoginFixture f;
        // Without the separator, the system path becomes "<folder>System/Config.fdb", which is
        // missing, and that maps to the invalid-folder message.
        f.addConnection(QStringLiteral("Demo"), demoDataDir()); // no trailing "/"
        f.create();
        f.login(QStringLiteral("SYSDBA"), QStringLiteral("x"));
        QCOMPARE(f.prompts, (PromptList {{ErrorBox, BadFolder}}));
        // After this error, focus returns to the user field.
        QCOMPARE(f.loginWindow->focusWidget(), f.loginWindow->EditUsuario);
    }

    void unreadableConnectionIsTheGeneralFailure()
    {
        LoginFixture f;
        f.addConnection(QStringLiteral("Demo"), demoDataDir() + QLatin1Char('/'));
        f.create();
        // The key is removed after the windows were created, so the list still shows "Demo" but
        // reading it fails.
        f.registry.deleteKeyTree(erp::claveDeConexion(QStringLiteral("Demo")));
        f.login(QStringLiteral("SYSDBA"), QStringLiteral("x"));
        // An unreadable connection is reported with the general user-or-password message, not with
        // the store's error.
        QCOMPARE(f.prompts, (PromptList {{ErrorBox, GeneralFailure}}));
    }

    void cancellingOrClosingTheCompanyWindowOpensNothing()
    {
        LoginFixture f;
        f.addConnection(QStringLiteral("Demo"), demoDataDir() + QLatin1Char('/'));
        f.create();
        whenModal([](QWidget *modal) {
            QTest::mouseClick(qobject_cast<login::TfmEmpresas *>(modal)->btnCancelar,
                              Qt::LeftButton);
        });
        f.login(QStringLiteral("SYSDBA"), QStringLiteral("x"));
        // Cancelling records "_NINGUNA_" as the chosen company.
        QCOMPARE(f.loginWindow->Empresa, QStringLiteral("_NINGUNA_"));
        // The login window is usable again, and its system connection stays open for another try.
        QVERIFY(f.loginWindow->isVisible() && f.loginWindow->isEnabled());
        QVERIFY(f.loginWindow->IBDatabase2.isOpen());
        QVERIFY(!f.stationWindow->IBDatabase1.isOpen());
        QVERIFY(f.prompts.isEmpty());

        // The close box keeps the earlier choice: here the cancelled one.
        whenModal([](QWidget *modal) { modal->close(); });
        // This time the company window is closed with its close box instead of a button.
        f.login(QStringLiteral("SYSDBA"), QStringLiteral("x"));
        // With "_NINGUNA_" still the choice, nothing is opened.
        QVERIFY(!f.stationWindow->isVisible());
        QVERIFY(!f.stationWindow->IBDatabase1.isOpen());
    }

    // Each key jumps to the first company whose name starts with that letter, and letter case is
    // ignored.
    void companyWindowSearchesByOneCharacter()
    {
        LoginFixture f;
        f.addConnection(QStringLiteral("Demo"), demoDataDir() + QLatin1Char('/'));
        f.create();
        QStringList visited;
        whenModal([&](QWidget *modal) {
            auto *window = qobject_cast<login::TfmEmpresas *>(modal);
            auto current = [window] { return window->wwDBGrid1->currentIndex().data().toString(); };
            // Lower-case "n" finds NORTE.
            QTest::keyClicks(window->wwDBGrid1, QStringLiteral("n"));
            visited << current();
            // "l" on its own finds LA GRANJA, so each key starts a new search instead of extending
            // "n" to "nl".
            QTest::keyClicks(window->wwDBGrid1, QStringLiteral("l"));
            visited << current();
            QTest::keyClicks(window->wwDBGrid1, QStringLiteral("d"));
            visited << current();
            QTest::mouseClick(window->btnAceptar, Qt::LeftButton);
        });
        f.login(QStringLiteral("SYSDBA"), QStringLiteral("x"));
        QCOMPARE(visited,
                 (QStringList {QStringLiteral("NORTE"), QStringLiteral("LA GRANJA"),
                               QStringLiteral("DELICIAS")}));
        // The company chosen is the one current when Accept was clicked.
        QCOMPARE(f.loginWindow->Empresa, QStringLiteral("DELICIAS"));
    }

    // Rows: the INI contents, then the user and connection expected in the login window after
    // start-up.
    void iniFileRestoresUserAndConnection_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("connection");
        // With three connections, index 2 selects the third, Tercera.
        QTest::newRow("valid index") << "[CONEXION]\r\nUSUARIO=cajero1\r\nCONEXION=2\r\n"
                                     << "cajero1"
                                     << "Tercera";
        // Index 3 is outside 0 to 2, so the first connection is selected.
        QTest::newRow("out of range") << "[CONEXION]\r\nUSUARIO=ADMIN1\r\nCONEXION=3\r\n"
                                      << "ADMIN1"
                                      << "Primera";
        // The section and key are matched regardless of letter case ("usuario=x" is read), and a
        // non-numeric index falls back to the first connection.
        QTest::newRow("not a number") << "[conexion]\r\nusuario=x\r\nCONEXION=abc\r\n"
                                      << "x"
                                      << "Primera";
        // When the keys are absent, the user defaults to SYSDBA.
        QTest::newRow("keys missing") << "[OTRA]\r\nA=1\r\n"
                                      << "SYSDBA"
                                      << "Primera";
    }
    void iniFileRestoresUserAndConnection()
    {
        QFETCH(QString, ini);
        QFETCH(QString, user);
        QFETCH(QString, connection);
        LoginFixture f;
        // Stored in this order, the list shows Primera, Segunda, Tercera at indexes 0, 1 and 2.
        for (const char *name : {"Primera", "Segunda", "Tercera"})
            f.addConnection(QLatin1String(name), QStringLiteral("/x/"));
        // The INI file must exist before create(), because it is read when the windows start.
        QFile file(f.iniPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini.toUtf8());
        file.close();
        f.create();
        QCOMPARE(f.loginWindow->EditUsuario->text(), user);
        QCOMPARE(f.loginWindow->ComBoxConexion->currentText(), connection);
    }

    // The INI file cannot be written: the error is shown at start-up, and
    // after a successful login the clerk is told that the user and connection
    // are not remembered and reaches the station all the same.
    void iniFileThatCannotBeWrittenIsReportedAndTheStationOpens()
    {
        LoginFixture f;
        // A plain file named "notafolder" sits where the INI's folder would have to be, so the INI
        // can neither be created nor written.
        QFile blocker(f.dir.filePath(QStringLiteral("notafolder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Must be set before create(), because the login window is given iniPath there.
        f.iniPath = f.dir.filePath(QStringLiteral("notafolder/ConfigKT.ini"));
        f.addConnection(QStringLiteral("Demo"), demoDataDir() + QLatin1Char('/'));
        f.create();
        // Start-up reports the failed write once; clearing the list lets the prompts of the login
        // be counted alone.
        QCOMPARE(f.prompts.size(), 1);
        QCOMPARE(f.prompts.first().first, ErrorBox);
        f.prompts.clear();
        chooseCompany(QStringLiteral("DELICIAS"));
        f.login(QStringLiteral("SYSDBA"), QStringLiteral("x"));
        QCOMPARE(f.prompts.size(), 1);
        QCOMPARE(f.prompts.first().first, ErrorBox);
        // The message begins with the INI path it could not write.
        QVERIFY(f.prompts.first().second.startsWith(
            QStringLiteral("No se pudo guardar la configuración en el archivo ") + f.iniPath));
        QVERIFY(!f.loginWindow->isVisible());
        QVERIFY(f.stationWindow->isVisible());
        QVERIFY(f.stationWindow->IBDatabase1.isOpen());
        // The station opened, but no INI file was ever created.
        QVERIFY(!QFileInfo::exists(f.iniPath));
    }

    // ---- the connection editor ----

    void noConnectionsShowsTheMessage()
    {
        LoginFixture f;
        f.create();
        // An empty store gives a plain prompt and an empty connection list.
        QCOMPARE(f.prompts, (PromptList {{Plain, QStringLiteral("No existen Conexiones!")}}));
        QCOMPARE(f.loginWindow->ComBoxConexion->count(), 0);
    }

    // A damaged store is no store without connections: the clerk is told
    // what is wrong, and neither the listing nor a login writes to it.
    void damagedStoreIsReportedNotTakenForAnEmptyOne()
    {
        LoginFixture f;
        // The settings store's own file on disk.
        const QString hive = f.registry.filePath();
        {
            QFile file(hive);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Fills the store file with 8192 copies of one byte, so it no longer reads as a store.
            file.write(QByteArray(8192, '\x5a'));
        }
        f.create();
        const QString damaged = QStringLiteral("La configuración de la estación (%1) está dañada: "
                                               "el archivo no es un almacén de "
                                               "configuración válido. No se cambió nada en él. "
                                               "Pida al administrador del equipo que "
                                               "lo restaure de una copia de seguridad, o que lo "
                                               "retire para que la estación empiece "
                                               "uno nuevo.")
                                    .arg(hive);
        // Start-up shows the damaged-store error once, with the file path in it.
        QCOMPARE(f.prompts, (PromptList {{ErrorBox, damaged}}));
        QCOMPARE(f.loginWindow->ComBoxConexion->count(), 0);
        f.prompts.clear();
        // A login attempt shows the same error again rather than a login failure.
        f.login(QStringLiteral("SYSDBA"), QStringLiteral("x"));
        QCOMPARE(f.prompts, (PromptList {{ErrorBox, damaged}}));
        // The file's bytes are unchanged, so neither the listing nor the login wrote to it.
        QFile file(hive);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(8192, '\x5a'));
    }

    void newRemoteConnectionIsStoredWithIntegerTypes()
    {
        LoginFixture f;
        f.addConnection(QStringLiteral("Demo"), QStringLiteral("/x/"));
        f.create();
        // The editor opened by "Nueva conexión" starts with the name "Local", a default folder,
        // and local access, so the server field is disabled.
        whenModal([](QWidget *modal) {
            auto *editor = qobject_cast<login::TfmConexion *>(modal);
            QCOMPARE(editor->windowTitle(), QStringLiteral("Nueva conexión"));
            QCOMPARE(editor->EditNombre->text(), QStringLiteral("Local"));
            QCOMPARE(editor->EditCarpetaDatos->text(), QStringLiteral("C:\\Norvelta datos\\"));
            QVERIFY(!editor->EditServidor->isEnabled());
            // The handler is called directly after the index is changed, and it is what enables
            // the server field.
            editor->cbTipoConexion->setCurrentIndex(1);
            editor->cbTipoConexionClick();
            QVERIFY(editor->EditServidor->isEnabled());
            editor->EditNombre->setText(QStringLiteral("Oficina"));
            editor->EditServidor->setText(QStringLiteral("servidor.local"));
            editor->cbProtocolo->setCurrentIndex(2);
            editor->EditCarpetaDatos->setText(QStringLiteral("D:\\Datos\\"));
            QTest::mouseClick(editor->btnAceptar, Qt::LeftButton);
        });
        // Opens the editor modally; the hook above fills it in and accepts it.
        f.loginWindow->Nuevaconexin1Click();
        const QString key = erp::claveDeConexion(QStringLiteral("Oficina"));
        auto stored = f.registry.openKey(key, KeyAccess::Read);
        // Access type and protocol are stored as DWORDs; access type 0 is remote.
        QCOMPARE(stored->value(QStringLiteral("Tipo de acceso"))->type, regtype::Dword);
        QCOMPARE(stored->value(QStringLiteral("Tipo de acceso"))->toDword(), 0);
        QCOMPARE(stored->value(QStringLiteral("Protocolo"))->type, regtype::Dword);
        QCOMPARE(stored->value(QStringLiteral("Protocolo"))->toDword(), 2);
        QCOMPARE(stored->value(QStringLiteral("Directorio de datos"))->toText(),
                 QStringLiteral("D:\\Datos\\"));
        QCOMPARE(stored->value(QStringLiteral("Nombre del servidor"))->toText(),
                 QStringLiteral("servidor.local"));
        QStringList listed;
        for (int i = 0; i < f.loginWindow->ComBoxConexion->count(); ++i)
            listed << f.loginWindow->ComBoxConexion->itemText(i);
        // The list is refreshed after saving, and now includes the new connection.
        QCOMPARE(listed, (QStringList {QStringLiteral("Demo"), QStringLiteral("Oficina")}));
    }

    void openingConnectionsLoadsWhatIsStored()
    {
        LoginFixture f;
        // A local connection that also has a server name stored; the editor is expected to show no
        // server for it.
        f.addConnection(QStringLiteral("Local"), QStringLiteral("/datos/"));
        EscribirRegistro(
            f.registry, RegistryRoot::LocalMachine, erp::claveDeConexion(QStringLiteral("Local")),
            QStringLiteral("Nombre del servidor"), tipodato::Cadena, QStringLiteral("olvidado"));
        // "Rara" gets an access type of 5, which is neither local (1) nor remote (0).
        f.addConnection(QStringLiteral("Rara"), QStringLiteral("/rara/"));
        EscribirRegistro(f.registry, RegistryRoot::LocalMachine,
                         erp::claveDeConexion(QStringLiteral("Rara")),
                         QStringLiteral("Tipo de acceso"), tipodato::Entero, 5);
        f.create();
        whenModal([](QWidget *modal) {
            auto *editor = qobject_cast<login::TfmConexion *>(modal);
            // Index 0 is Local, whose type shows as local (combo index 0) with its server field
            // empty and disabled.
            QCOMPARE(editor->cbTipoConexion->currentIndex(), 0);
            QCOMPARE(editor->EditServidor->text(), QString());
            QVERIFY(!editor->EditServidor->isEnabled());
            // An existing connection's name cannot be edited.
            QVERIFY(!editor->EditNombre->isEnabled());
            QCOMPARE(editor->EditCarpetaDatos->text(), QStringLiteral("/datos/"));
            // The folder is changed and then cancelled; the store is checked below to be
            // unchanged.
            editor->EditCarpetaDatos->setText(QStringLiteral("sin guardar"));
            QTest::mouseClick(editor->btnCancelar, Qt::LeftButton);
        });
        f.loginWindow->Abrirconexin1Click();
        QCOMPARE(LeerRegistro(f.registry, RegistryRoot::LocalMachine,
                              erp::claveDeConexion(QStringLiteral("Local")),
                              QStringLiteral("Directorio de datos")),
                 QVariant(QStringLiteral("/datos/")));

        // A connection that cannot be read (a stored type of 5; a missing
        // value) is said to be so at once, and the editor shows nothing of the
        // connection it showed before: only the name of the one opened.
        // Saving is refused; deleting it is what the clerk is told to do.
        EscribirRegistro(f.registry, RegistryRoot::LocalMachine,
                         erp::claveDeConexion(QStringLiteral("Incompleta")),
                         QStringLiteral("Tipo de acceso"), tipodato::Entero, 1);
        // Builds the full error text for a connection that cannot be read, given the name and the
        // reason.
        const auto unreadable = [](const QString &name, const QString &why) {
            return QStringLiteral("No se puede leer la conexión «%1»: %2 Para usarla, elimínela "
                                  "con «Eliminar...» y créela de nuevo con «Nueva conexión».")
                .arg(name, why);
        };
        // Selects Rara, second after Local.
        f.loginWindow->ComBoxConexion->setCurrentIndex(1);
        f.prompts.clear();
        PromptList whileShown;
        whenModal([&](QWidget *modal) {
            // A copy of the prompts taken when the editor appears proves that the error was shown
            // before the editor opened.
            whileShown = f.prompts;
            auto *editor = qobject_cast<login::TfmConexion *>(modal);
            QCOMPARE(editor->EditNombre->text(), QStringLiteral("Rara"));
            QCOMPARE(editor->EditCarpetaDatos->text(), QString());
            QCOMPARE(editor->EditServidor->text(), QString());
            // An unreadable type leaves no access type selected (-1).
            QCOMPARE(editor->cbTipoConexion->currentIndex(), -1);
            // Accept is refused and the editor stays open.
            QTest::mouseClick(editor->btnAceptar, Qt::LeftButton);
            QVERIFY(editor->isVisible());
            // Delete removes Rara and closes the editor.
            QTest::mouseClick(editor->btnEliminar, Qt::LeftButton);
            QVERIFY(!editor->isVisible());
        });
        f.loginWindow->Abrirconexin1Click();
        QCOMPARE(whileShown,
                 (PromptList {{ErrorBox,
                               unreadable(QStringLiteral("Rara"),
                                          QStringLiteral("su «Tipo de acceso» es 5, "
                                                         "que no es Local (1) ni "
                                                         "Remota (0)."))}}));
        // After the first error, only the refused save added a prompt; the delete added none.
        QCOMPARE(f.prompts.mid(1),
                 (PromptList {{Information,
                               QStringLiteral("No fue posible leer la conexión "
                                              "\"Rara\"; no se guardó nada.")}}));
        // With Rara gone, index 0 is Incompleta, which was written after start-up.
        f.loginWindow->ComBoxConexion->setCurrentIndex(0); // relisted: Incompleta, Local
        f.prompts.clear();
        whenModal([](QWidget *modal) {
            auto *editor = qobject_cast<login::TfmConexion *>(modal);
            QTest::mouseClick(editor->btnCancelar, Qt::LeftButton);
        });
        f.loginWindow->Abrirconexin1Click();
        // Incompleta lacks "Protocolo", so the reason names that value.
        QCOMPARE(f.prompts,
                 (PromptList {{ErrorBox,
                               unreadable(QStringLiteral("Incompleta"),
                                          QStringLiteral("le falta el valor "
                                                         "«Protocolo» o no es de un "
                                                         "tipo que se pueda leer."))}}));

        // Rara is gone from the store, and Local's folder still holds its stored value despite the
        // cancelled edit.
        QCOMPARE(erp::ListarConexiones(f.registry),
                 (QStringList {QStringLiteral("Incompleta"), QStringLiteral("Local")}));
        QCOMPARE(LeerRegistro(f.registry, RegistryRoot::LocalMachine,
                              erp::claveDeConexion(QStringLiteral("Local")),
                              QStringLiteral("Directorio de datos")),
                 QVariant(QStringLiteral("/datos/")));
    }

    void newConnectionUnderAnExistingNameKeepsOtherValues()
    {
        LoginFixture f;
        f.addConnection(QStringLiteral("Demo"), QStringLiteral("/viejo/"));
        EscribirRegistro(f.registry, RegistryRoot::LocalMachine,
                         erp::claveDeConexion(QStringLiteral("Demo")), QStringLiteral("Del ERP"),
                         tipodato::Cadena, QStringLiteral("intacto"));
        f.create();
        whenModal([](QWidget *modal) {
            auto *editor = qobject_cast<login::TfmConexion *>(modal);
            // "DEMO" differs from the stored "Demo" only in letter case, so the save goes to the
            // existing connection.
            editor->EditNombre->setText(QStringLiteral("DEMO"));
            editor->EditCarpetaDatos->setText(QStringLiteral("/nuevo/"));
            QTest::mouseClick(editor->btnAceptar, Qt::LeftButton);
        });
        f.loginWindow->Nuevaconexin1Click();
        const QString key = erp::claveDeConexion(QStringLiteral("Demo"));
        // The folder is overwritten, while the "Del ERP" value written by another program is kept.
        QCOMPARE(LeerRegistro(f.registry, RegistryRoot::LocalMachine, key,
                              QStringLiteral("Directorio de datos")),
                 QVariant(QStringLiteral("/nuevo/")));
        QCOMPARE(
            LeerRegistro(f.registry, RegistryRoot::LocalMachine, key, QStringLiteral("Del ERP")),
            QVariant(QStringLiteral("intacto")));
        // No second entry appears in the list.
        QCOMPARE(f.loginWindow->ComBoxConexion->count(), 1);
    }

    void deletingTheOnlyConnectionEmptiesTheList()
    {
        LoginFixture f;
        f.addConnection(QStringLiteral("Demo"), QStringLiteral("/x/"));
        f.create();
        whenModal([](QWidget *modal) {
            QTest::mouseClick(qobject_cast<login::TfmConexion *>(modal)->btnEliminar,
                              Qt::LeftButton);
        });
        f.loginWindow->Abrirconexin1Click();
        // Deleting the last connection relists an empty store and shows the plain no-connections
        // message.
        QCOMPARE(f.prompts, (PromptList {{Plain, QStringLiteral("No existen Conexiones!")}}));
        QCOMPARE(f.loginWindow->ComBoxConexion->count(), 0);
        QVERIFY(erp::ListarConexiones(f.registry).isEmpty());
    }

    // Saving or deleting with an empty name, or with a connection that is
    // gone, is refused and leaves the store alone.
    void editorRefusesNamesThatAddressNoConnection()
    {
        LoginFixture f;
        f.addConnection(QStringLiteral("Demo"), QStringLiteral("/x/"));
        f.addConnection(QStringLiteral("Otra"), QStringLiteral("/y/"));
        f.create();
        whenModal([&](QWidget *modal) {
            auto *editor = qobject_cast<login::TfmConexion *>(modal);
            // With the name cleared, both Accept and Delete are refused, one prompt each, and the
            // editor stays open until Cancel.
            editor->EditNombre->clear();
            QTest::mouseClick(editor->btnAceptar, Qt::LeftButton);
            QTest::mouseClick(editor->btnEliminar, Qt::LeftButton);
            QVERIFY(editor->isVisible());
            QTest::mouseClick(editor->btnCancelar, Qt::LeftButton);
        });
        f.loginWindow->Nuevaconexin1Click();
        // Two prompts: one from the refused save and one from the refused delete.
        QCOMPARE(f.prompts.size(), 2);

        f.prompts.clear();
        // The key is removed while the login window still lists the connection.
        f.registry.deleteKeyTree(erp::claveDeConexion(QStringLiteral("Demo"))); // gone meanwhile
        whenModal([&](QWidget *modal) {
            auto *editor = qobject_cast<login::TfmConexion *>(modal);
            QTest::mouseClick(editor->btnAceptar, Qt::LeftButton);
            QTest::mouseClick(editor->btnEliminar, Qt::LeftButton);
            QTest::mouseClick(editor->btnCancelar, Qt::LeftButton);
        });
        // Index 0 is Demo, listed before Otra.
        f.loginWindow->ComBoxConexion->setCurrentIndex(0); // still lists "Demo"
        f.loginWindow->Abrirconexin1Click();
        // The first refusal names the connection that no longer exists in the store.
        QCOMPARE(f.prompts.first().second,
                 QStringLiteral("La conexión «Demo» ya no existe en la configuración de la "
                                "estación."));
        // The other connection and its values are left untouched.
        QCOMPARE(erp::ListarConexiones(f.registry), QStringList {QStringLiteral("Otra")});
        QCOMPARE(LeerRegistro(f.registry, RegistryRoot::LocalMachine,
                              erp::claveDeConexion(QStringLiteral("Otra")),
                              QStringLiteral("Directorio de datos")),
                 QVariant(QStringLiteral("/y/")));
    }

    // The login window has a system menu and a minimise button, the company
    // window and the editor a system menu alone; none can be maximised (a
    // fixed size, so that no window manager offers it either).
    void windowsCannotBeMaximised_data()
    {
        // Index into the windows array built below.
        QTest::addColumn<int>("window"); // 0 login, 1 company, 2 editor
        QTest::addColumn<bool>("minimise");
        QTest::newRow("login") << 0 << true;
        QTest::newRow("company") << 1 << false;
        QTest::newRow("editor") << 2 << false;
    }
    void windowsCannotBeMaximised()
    {
        QFETCH(int, window);
        QFETCH(bool, minimise);
        LoginFixture f;
        f.addConnection(QStringLiteral("Demo"), QStringLiteral("/x/"));
        f.create();
        QWidget *const windows[] = {f.loginWindow.get(), f.companies.get(), f.editor.get()};
        QWidget *w = windows[window];
        // Waits until the window is exposed, so the flags and sizes checked below are those of a
        // shown window.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const Qt::WindowFlags flags = w->windowFlags();
        // CustomizeWindowHint means that only the buttons whose hints are set appear.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint)); // exactly these buttons
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(flags.testFlag(Qt::WindowMinimizeButtonHint), minimise);
        // Equal minimum and maximum sizes fix the window's size, and the window is shown at that
        // size.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->size(), w->minimumSize());
        w->hide();
    }

    void enterMovesTheFocus()
    {
        LoginFixture f;
        f.addConnection(QStringLiteral("Demo"), QStringLiteral("/x/"));
        f.create();
        // The window must be active for the key clicks below to move focus.
        QApplication::setActiveWindow(f.loginWindow.get());
        QVERIFY(QTest::qWaitForWindowActive(f.loginWindow.get()));
        f.loginWindow->EditUsuario->setFocus();
        // Enter moves focus from the user field to the connection list, then to the password
        // field, then to the Accept button.
        QTest::keyClick(f.loginWindow->EditUsuario, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.loginWindow->ComBoxConexion);
        QTest::keyClick(f.loginWindow->ComBoxConexion, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.loginWindow->EditContrasenia);
        QTest::keyClick(f.loginWindow->EditContrasenia, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.loginWindow->btnAceptar);
        QVERIFY(f.prompts.isEmpty()); // focused, not pressed
    }
};

// QTEST_MAIN creates the QApplication and runs every test in LoginTest. The .moc include is needed
// because a Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(LoginTest)
#include "tst_login.moc"
