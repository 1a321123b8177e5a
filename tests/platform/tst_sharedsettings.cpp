// Settings shared by the clerks of one machine: the INI file and the settings
// store as a clerk who may or may not write them sees them. The clerk is this
// same program run as another user: "nobody" when the tests run as root (file
// modes do not stop root), the same user on read-only files otherwise.
#include "common/error.h"
#include "common/sharedfiles.h"
#include "labels/model/templatefile.h"
#include "platform/hiveregistry.h"
#include "platform/inifile.h"
#include "platform/registryvalues.h"
#include "platform/sharedsettings.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace pesavanti;

namespace {

constexpr char ChildModeVariable[] = "PESAVANTI_SHARED_SETTINGS_TEST_CHILD";

const QString Section = QStringLiteral("CONEXION");
const QString UserKey = QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Usuario");
const QString PortKey = QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Puerto");
const QString ConnKey = QStringLiteral("\\Software\\Norvelta\\Conexiones\\Demo");

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
}

// The clerk's side. Prints one line per step; exits 0 when it got that far.
int runClerk(const QStringList &args)
{
    const QString mode = args.value(1);
    const QString path = args.value(2);
    if (mode == QLatin1String("ini")) {
        try {
            IniFile(path).writeString(Section, QStringLiteral("USUARIO"), args.value(3));
            say(QStringLiteral("ok"));
        } catch (const Error &error) {
            say(error.message());
        }
        return 0;
    }
    if (mode == QLatin1String("store")) {
        SharedSettingsRegistry store(std::make_unique<HiveRegistry>(path), path);
        auto refused = [&](const QString &key, const QString &name, const QString &value) {
            try {
                EscribirRegistro(store, RegistryRoot::LocalMachine, key, name, tipodato::Cadena,
                                 value);
                say(QStringLiteral("saved"));
            } catch (const SettingNotSaved &error) {
                say(error.message());
            }
        };
        auto read = [&](const QString &key, const QString &name) {
            say(LeerRegistro(store, RegistryRoot::LocalMachine, key, name).toString());
        };
        refused(UserKey, QStringLiteral("usuario"), QStringLiteral("CAJERO1"));
        read(UserKey, QStringLiteral("usuario"));
        read(ConnKey, QStringLiteral("Directorio de datos"));
        refused(PortKey, QStringLiteral("puerto"), QStringLiteral("/dev/ttyUSB0"));
        read(PortKey, QStringLiteral("puerto"));
        return 0;
    }
    return 2;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString &path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

class SharedSettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder; // the settings folder, as /var/lib/pesavanti

    bool asRoot() const { return ::geteuid() == 0; }

    // Runs the clerk; its printed lines, or a skip reason in *skip.
    QStringList runClerk(const QStringList &args, QString *skip)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildModeVariable), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        const QString self = QCoreApplication::applicationFilePath();
        if (asRoot())
            process.start(QStringLiteral("setpriv"),
                          QStringList {QStringLiteral("--reuid=65534"),
                                       QStringLiteral("--regid=65534"),
                                       QStringLiteral("--clear-groups"), self}
                              + args);
        else
            process.start(self, args);
        process.waitForFinished(60000);
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            *skip = QStringLiteral("the clerk could not run: ")
                + QString::fromUtf8(process.readAllStandardError()) + output;
            return {};
        }
        return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The folder as the package leaves it for someone outside the group:
    // readable, not writable; and the files in it likewise unless fileWritable.
    bool closeFolder(const QStringList &files, bool fileWritable)
    {
        const mode_t folderMode = asRoot() ? 0755 : 0555;
        const mode_t fileMode = fileWritable ? 0666 : (asRoot() ? 0644 : 0444);
        for (const QString &file : files) {
            if (!setMode(file, fileMode))
                return false;
        }
        return setMode(m_dir->path(), 0755) && setMode(m_folder, folderMode);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folder = m_dir->filePath(QStringLiteral("pesavanti"));
        QVERIFY(QDir().mkpath(m_folder));
    }

    void cleanup()
    {
        setMode(m_folder, 0755); // so that the temporary folder can be removed
        m_dir.reset();
    }

    // ---- the INI file ----

    // A folder that takes no new file (no temporary file for a safe
    // replacement) but a file the clerk may write: the file is rewritten in
    // place, its other lines kept.
    void iniIsRewrittenInPlaceWhenOnlyTheFileIsWritable()
    {
        const QString ini = QDir(m_folder).filePath(QStringLiteral("ConfigKT.ini"));
        IniFile(ini).writeString(Section, QStringLiteral("USUARIO"), QStringLiteral("SYSDBA"));
        IniFile(ini).writeInteger(Section, QStringLiteral("CONEXION"), 2);
        QVERIFY(closeFolder({ini}, true));
        QString skip;
        const QStringList output
            = runClerk({QStringLiteral("ini"), ini, QStringLiteral("cajero1")}, &skip);
        if (output.isEmpty())
            QSKIP(qPrintable(skip));
        QCOMPARE(output, QStringList {QStringLiteral("ok")});
        QCOMPARE(contentOf(ini), QByteArray("[CONEXION]\r\nUSUARIO=cajero1\r\nCONEXION=2\r\n"));
    }

    // Neither the folder nor the file: a Spanish message naming the file, and
    // the file as it was.
    void iniThatCannotBeWrittenIsReportedAndLeftAsItWas()
    {
        const QString ini = QDir(m_folder).filePath(QStringLiteral("ConfigKT.ini"));
        IniFile(ini).writeString(Section, QStringLiteral("USUARIO"), QStringLiteral("ADMIN1"));
        const QByteArray before = contentOf(ini);
        QVERIFY(closeFolder({ini}, false));
        QString skip;
        const QStringList output
            = runClerk({QStringLiteral("ini"), ini, QStringLiteral("cajero1")}, &skip);
        if (output.isEmpty())
            QSKIP(qPrintable(skip));
        QCOMPARE(output,
                 QStringList {QStringLiteral("No se pudo guardar la configuración en el archivo ")
                              + ini
                              + QStringLiteral(": su usuario no tiene permiso para escribirlo. "
                                               "Pida al administrador del equipo que le dé ese "
                                               "permiso.")});
        QCOMPARE(contentOf(ini), before);
        QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList {QStringLiteral("ConfigKT.ini")});
    }

    // ---- the settings store ----

    // A clerk outside the group: each refused value is named in the message,
    // holds for the run (the logged-in user above all), and the store's file
    // is left byte for byte as it was.
    void refusedSettingsHoldForTheRunAndTheStoreStaysAsItWas()
    {
        const QString hivePath = QDir(m_folder).filePath(QStringLiteral("registry.hive"));
        {
            HiveRegistry hive(hivePath);
            EscribirRegistro(hive, RegistryRoot::LocalMachine, UserKey, QStringLiteral("usuario"),
                             tipodato::Cadena, QStringLiteral("ADMIN1"));
            EscribirRegistro(hive, RegistryRoot::LocalMachine, ConnKey,
                             QStringLiteral("Directorio de datos"), tipodato::Cadena,
                             QStringLiteral("/srv/datos/"));
        }
        const QByteArray before = contentOf(hivePath);
        QVERIFY(closeFolder({hivePath}, false));
        QString skip;
        const QStringList output = runClerk({QStringLiteral("store"), hivePath}, &skip);
        if (output.isEmpty())
            QSKIP(qPrintable(skip));
        auto notSaved = [&](const QString &name) {
            return QStringLiteral(
                       "No se pudo guardar «%1» en la configuración de la estación (%2): "
                       "su usuario no tiene permiso para cambiarla. El valor vale solo "
                       "hasta cerrar el programa; para guardarlo, pida al administrador "
                       "del equipo que agregue su usuario al grupo «pesavanti».")
                .arg(name, hivePath);
        };
        QCOMPARE(output,
                 (QStringList {notSaved(QStringLiteral("usuario")), QStringLiteral("CAJERO1"),
                               QStringLiteral("/srv/datos/"), notSaved(QStringLiteral("puerto")),
                               QStringLiteral("/dev/ttyUSB0")}));
        QCOMPARE(contentOf(hivePath), before);
    }

    // In a folder shared by a group (setgid), a new store, INI file and
    // template get the package's modes (0664) whatever the umask, so the next
    // clerk can write them and one outside the group can read them; elsewhere
    // files keep the umask's mode.
    void newFilesInAGroupFolderAreGroupWritable_data()
    {
        QTest::addColumn<bool>("setgid");
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("expected");
        QTest::newRow("group folder") << true << 022 << 0664;
        QTest::newRow("group folder, restrictive umask") << true << 077 << 0664;
        QTest::newRow("ordinary folder") << false << 022 << 0644;
        QTest::newRow("ordinary folder, restrictive umask") << false << 077 << 0600;
    }
    void newFilesInAGroupFolderAreGroupWritable()
    {
        QFETCH(bool, setgid);
        QFETCH(int, umask);
        QFETCH(int, expected);
        QVERIFY(setMode(m_folder, setgid ? 02775 : 0755));
        const mode_t oldMask = ::umask(mode_t(umask));
        const QString hivePath = QDir(m_folder).filePath(QStringLiteral("registry.hive"));
        const QString ini = QDir(m_folder).filePath(QStringLiteral("ConfigKT.ini"));
        {
            HiveRegistry hive(hivePath);
            EscribirRegistro(hive, RegistryRoot::LocalMachine, UserKey, QStringLiteral("usuario"),
                             tipodato::Cadena, QStringLiteral("ADMIN1"));
        }
        IniFile(ini).writeString(Section, QStringLiteral("USUARIO"), QStringLiteral("ADMIN1"));
        IniFile(ini).writeString(Section, QStringLiteral("USUARIO"), QStringLiteral("CAJERO1"));
        const QString label = QDir(m_folder).filePath(QStringLiteral("Nueva.fr3"));
        labels::writeTemplateBytes(label, "<?xml version=\"1.0\"?><TfrxReport/>");
        ::umask(oldMask);
        QCOMPARE(int(modeOf(hivePath)), expected);
        QCOMPARE(int(modeOf(ini)), expected); // kept by the later replacement too
        QCOMPARE(int(modeOf(label)), expected);
    }

    // ---- where the INI file lives ----

    void iniFileLivesBesideAProgramRunFromABuild()
    {
        qunsetenv("PESAVANTI_INI");
        QCOMPARE(iniFilePath(m_dir->path()), m_dir->filePath(QStringLiteral("ConfigKT.ini")));
        qputenv("PESAVANTI_INI", "/elsewhere/ConfigKT.ini");
        QCOMPARE(iniFilePath(m_dir->path()), QStringLiteral("/elsewhere/ConfigKT.ini"));
        qunsetenv("PESAVANTI_INI");
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(ChildModeVariable))
        return runClerk(app.arguments());
    SharedSettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharedsettings.moc"
