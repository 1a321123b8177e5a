/*
 * Tests a registry-like store of keys and typed values kept in a SQLite-backed hive file, used
 * through the LeerRegistro/EscribirRegistro helpers and directly through HiveRegistry keys. init
 * gives each test function a new hive path, so tests share no values. Errors are checked as the
 * text errorOf returns for a call, empty when the call succeeded. The same executable also acts as
 * a child process: main sees an environment variable and runs runChild instead of the tests, which
 * lets the crash and concurrency tests start writers on the same hive. Some tests also run an
 * external registry tool and compare its exit code and output.
 */
#include "errorof.h"
#include "common/error.h"
#include "platform/hiveregistry.h"
#include "platform/registryvalues.h"
#include "platform/sqlite.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace pesavanti;

namespace {

// Messages raised by the store, compared word for word by the tests below.
const QString NotFound = QStringLiteral("The system cannot find the file specified.");
const QString AccessDenied = QStringLiteral("Access is denied.");
const QString CantRead = QStringLiteral("The configuration registry key could not be read.");
const QString CantWrite = QStringLiteral("The configuration registry key could not be written.");

// Key used by most tests; the case test shows that other letter case and a trailing backslash
// reach this same key.
const QString ConnKey = QStringLiteral("\\Software\\Norvelta\\Conexiones\\Demo");

using pesavanti::test::errorOf;

// Child processes for the crash and concurrency tests run this same program.
constexpr char ChildModeVariable[] = "PESAVANTI_REGISTRY_TEST_CHILD";
// Size of the crash test's blob; after each kill the blob read back must still have exactly this
// many bytes.
constexpr qsizetype BlobSize = 256 * 1024;

// Child body chosen by its mode argument. "rewrite" never returns. Any other mode writes 100
// integers spread over ten subkeys: for tag "a" and i = 23 the value "a23" = 23 goes to
// \Shared\a3. Errors thrown here are caught in main.
int runChild(const QString &mode, const QString &hivePath, const QString &tag)
{
    HiveRegistry hive(hivePath);
    // Every byte of one blob holds the same counter byte, and the counter starts at 1, so each
    // write differs from the all-zero start. A blob whose bytes are not all equal can only come
    // from a mixed write.
    if (mode == QLatin1String("rewrite")) {
        // Rewrites one large value forever, every byte the same counter, until killed.
        for (int counter = 1;; ++counter)
            EscribirRegistro(hive, RegistryRoot::LocalMachine, QStringLiteral("\\Crash"),
                             QStringLiteral("blob"), tipodato::Binario,
                             QByteArray(BlobSize, char(counter % 251)));
    }
    for (int i = 0; i < 100; ++i) {
        EscribirRegistro(hive, RegistryRoot::LocalMachine,
                         QStringLiteral("\\Shared\\%1%2").arg(tag).arg(i % 10),
                         tag + QString::number(i), tipodato::Entero, i);
    }
    return 0;
}

} // namespace

class RegistryTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_hivePath;
    // Recreated by init for every test function at a random file name in m_dir.
    std::unique_ptr<HiveRegistry> m_hive;

    QVariant read(const QString &key, const QString &name)
    {
        return LeerRegistro(*m_hive, RegistryRoot::LocalMachine, key, name);
    }
    void write(const QString &key, const QString &name, quint8 type, const QVariant &value)
    {
        EscribirRegistro(*m_hive, RegistryRoot::LocalMachine, key, name, type, value);
    }
    // Runs this same executable with the child variable set, so main sends it to runChild. The
    // process is parented to the test object and started without waiting, so callers must wait for
    // it themselves.
    QProcess *startChild(const QStringList &args)
    {
        auto *child = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildModeVariable), QStringLiteral("1"));
        child->setProcessEnvironment(env);
        child->start(QCoreApplication::applicationFilePath(), args);
        return child;
    }

private slots:
    void init()
    {
        m_hivePath = m_dir.filePath(
            QStringLiteral("hive-%1.sqlite").arg(QRandomGenerator::global()->generate()));
        m_hive = std::make_unique<HiveRegistry>(m_hivePath);
    }

    // Each row: the type code used to write, the value written, the value and variant type
    // expected back, and the type code the stored value must report. Rows cover conversions both
    // ways, for example 42 written as Cadena reads back as the string "42", and "12" written as
    // Entero reads back as the integer 12.
    void valuesRoundTripWithTheirTypes_data()
    {
        QTest::addColumn<quint8>("type");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<quint8>("storedCode");
        QTest::newRow("string with accents")
            << tipodato::Cadena << QVariant(QStringLiteral("C:\\Norvelta datos\\Año"))
            << QVariant(QStringLiteral("C:\\Norvelta datos\\Año")) << tipodato::Cadena;
        QTest::newRow("empty string")
            << tipodato::Cadena << QVariant(QString()) << QVariant(QString()) << tipodato::Cadena;
        QTest::newRow("integer written as string")
            << tipodato::Cadena << QVariant(42) << QVariant(QStringLiteral("42"))
            << tipodato::Cadena;
        QTest::newRow("expandable string stays unexpanded")
            << tipodato::CadenaExpandible << QVariant(QStringLiteral("%HOME%\\x"))
            << QVariant(QStringLiteral("%HOME%\\x")) << tipodato::CadenaExpandible;
        QTest::newRow("negative integer")
            << tipodato::Entero << QVariant(-7) << QVariant(-7) << tipodato::Entero;
        QTest::newRow("integer from a numeric string")
            << tipodato::Entero << QVariant(QStringLiteral("12")) << QVariant(12)
            << tipodato::Entero;
        QTest::newRow("binary with NUL bytes")
            << tipodato::Binario << QVariant(QByteArray("a\0b\xff", 4))
            << QVariant(QByteArray("a\0b\xff", 4)) << tipodato::Binario;
        QTest::newRow("empty binary") << tipodato::Binario << QVariant(QByteArray())
                                      << QVariant(QByteArray("")) << tipodato::Binario;
    }
    void valuesRoundTripWithTheirTypes()
    {
        QFETCH(quint8, type);
        QFETCH(QVariant, written);
        QFETCH(QVariant, expected);
        QFETCH(quint8, storedCode);
        write(ConnKey, QStringLiteral("valor"), type, written);
        const QVariant value = read(ConnKey, QStringLiteral("valor"));
        // The type is compared on its own, so a row fails on a wrong variant type and not only on
        // a wrong value.
        QCOMPARE(value.typeId(), expected.typeId());
        QCOMPARE(value, expected);
        // Reads the raw stored value to show its kind. For example, an expandable string keeps its
        // own code instead of being stored as a plain string.
        QCOMPARE(
            codigoDeTipo(m_hive->openKey(ConnKey, KeyAccess::Read)->value(QStringLiteral("valor"))),
            storedCode);
    }

    // Stores seven UTF-16 units with a NUL in the middle straight through the key, bypassing the
    // helper. The read then stops at the NUL and gives "abc".
    void stringsReadUpToTheFirstNul()
    {
        m_hive->openKey(ConnKey, KeyAccess::Write)
            ->setValue(QStringLiteral("s"),
                       RegValue::fromString(QString::fromUtf16(u"abc\0def", 7)));
        QCOMPARE(read(ConnKey, QStringLiteral("s")), QVariant(QStringLiteral("abc")));
    }

    void missingValueOrUnknownTypeCannotBeRead_data()
    {
        QTest::addColumn<quint32>("storedType"); // regtype::None here means "no value at all"
        QTest::newRow("missing value") << regtype::None;
        QTest::newRow("REG_MULTI_SZ") << regtype::MultiSz;
        QTest::newRow("REG_QWORD") << regtype::Qword;
    }
    void missingValueOrUnknownTypeCannotBeRead()
    {
        QFETCH(quint32, storedType);
        auto key = m_hive->openKey(ConnKey, KeyAccess::Write);
        // For regtype::None nothing is stored, so a missing value and a stored type the reader has
        // no mapping for both raise the same CantRead.
        if (storedType != regtype::None)
            key->setValue(QStringLiteral("v"), RegValue {storedType, QByteArray(8, 'x')});
        QCOMPARE(errorOf([&] { read(ConnKey, QStringLiteral("v")); }), CantRead);
    }

    // Reading a missing key raises NotFound and must not create the hive file. Once another key
    // has created the file, the missing key still fails, and the failed read leaves no branch
    // behind: \Software lists only Otra.
    void readingAMissingKeyRaisesNotFoundAndCreatesNothing()
    {
        QCOMPARE(errorOf([&] { read(ConnKey, QStringLiteral("x")); }), NotFound);
        QVERIFY2(!QFile::exists(m_hivePath), "reading must not create the hive");

        write(QStringLiteral("\\Software\\Otra"), QStringLiteral("x"), tipodato::Cadena,
              QStringLiteral("1"));
        QCOMPARE(errorOf([&] { read(ConnKey, QStringLiteral("x")); }), NotFound);
        QCOMPARE(m_hive->openKey(QStringLiteral("\\Software"), KeyAccess::Read)->subkeyNames(),
                 QStringList {QStringLiteral("Otra")});
    }

    // Writing with SinDefinir converts to the type the value already has: the stored integer 1
    // followed by the string "0" reads back as the integer 0. A new value has no type to take, and
    // a stored MULTI_SZ has no conversion, so both raise CantWrite and store nothing.
    void writingWithCodeZeroTakesTheStoredType()
    {
        write(ConnKey, QStringLiteral("Tipo de acceso"), tipodato::Entero, 1);
        write(ConnKey, QStringLiteral("Tipo de acceso"), tipodato::SinDefinir, QStringLiteral("0"));
        QCOMPARE(read(ConnKey, QStringLiteral("Tipo de acceso")), QVariant(0));

        QCOMPARE(errorOf([&] { write(ConnKey, QStringLiteral("nuevo"), tipodato::SinDefinir, 5); }),
                 CantWrite);
        QVERIFY(!m_hive->openKey(ConnKey, KeyAccess::Read)->value(QStringLiteral("nuevo")));

        m_hive->openKey(ConnKey, KeyAccess::Write)
            ->setValue(QStringLiteral("multi"), RegValue {regtype::MultiSz, QByteArray(4, '\0')});
        QCOMPARE(errorOf([&] { write(ConnKey, QStringLiteral("multi"), tipodato::SinDefinir, 5); }),
                 CantWrite);
    }

    // An explicit type code replaces the stored type instead of converting to it.
    void writingAStringReplacesAnInteger()
    {
        write(ConnKey, QStringLiteral("Protocolo"), tipodato::Entero, 2);
        write(ConnKey, QStringLiteral("Protocolo"), tipodato::Cadena, QStringLiteral("SPX"));
        QCOMPARE(read(ConnKey, QStringLiteral("Protocolo")), QVariant(QStringLiteral("SPX")));
    }

    // "abc" is not a number and 1 << 40 does not fit in 32 bits. Both writes fail, and no value
    // "n" is left behind.
    void anIntegerThatDoesNotFitIsRefused()
    {
        QVERIFY(!errorOf([&] {
                     write(ConnKey, QStringLiteral("n"), tipodato::Entero, QStringLiteral("abc"));
                 }).isEmpty());
        QVERIFY(!errorOf([&] {
                     write(ConnKey, QStringLiteral("n"), tipodato::Entero, qint64(1) << 40);
                 }).isEmpty());
        QVERIFY(!m_hive->openKey(ConnKey, KeyAccess::Read)->value(QStringLiteral("n")));
    }

    // Key and value names match regardless of letter case, and a trailing backslash is ignored.
    // The first spelling is kept: Demo stays Demo after writes in upper case. Case folding also
    // covers non-ASCII letters, since ñANDÚ reaches Ñandú. Opening with Write creates a missing
    // key, which is why the Ñandú key exists with no subkeys.
    void namesIgnoreLetterCaseAndKeepTheirFirstSpelling()
    {
        write(QStringLiteral("\\Software\\Norvelta\\Conexiones\\Demo\\"),
              QStringLiteral("Tipo de acceso"), tipodato::Entero, 1);
        write(QStringLiteral("\\SOFTWARE\\NORVELTA\\CONEXIONES\\DEMO"),
              QStringLiteral("TIPO DE ACCESO"), tipodato::Entero, 0);
        QCOMPARE(read(QStringLiteral("\\SOFTWARE\\Norvelta\\Conexiones\\demo\\"),
                      QStringLiteral("Tipo de Acceso")),
                 QVariant(0));
        QCOMPARE(
            m_hive->openKey(QStringLiteral("\\software\\norvelta\\conexiones"), KeyAccess::Read)
                ->subkeyNames(),
            QStringList {QStringLiteral("Demo")});
        QCOMPARE(m_hive
                     ->openKey(QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Ñandú"),
                               KeyAccess::Write)
                     ->subkeyNames(),
                 QStringList());
        QCOMPARE(read(QStringLiteral("\\Software\\Norvelta\\Conexiones\\Demo"),
                      QStringLiteral("tipo de acceso")),
                 QVariant(0));
        write(QStringLiteral("\\SOFTWARE\\ORBISDALE\\PESAVANTI\\ñANDÚ"), QStringLiteral("x"),
              tipodato::Cadena, QStringLiteral("y"));
        QCOMPARE(
            m_hive->openKey(QStringLiteral("\\Software\\Orbisdale\\Pesavanti"), KeyAccess::Read)
                ->subkeyNames(),
            QStringList {QStringLiteral("Ñandú")});
    }

    // Subkeys are listed in case-insensitive order, Demo, Local, remota, Zeta; plain code-point
    // order would put Zeta before remota. Deleting LOCAL also removes Hija and Nieta. Deleting it
    // again raises NotFound, deleting the root is denied, and sibling keys keep their values.
    void subkeysAreListedInAStableOrderAndDeletedWithTheirChildren()
    {
        const QString list = QStringLiteral("\\SOFTWARE\\Norvelta\\Conexiones");
        for (const char *name : {"remota", "Demo", "Local", "Zeta"})
            write(list + QLatin1Char('\\') + QLatin1String(name), QStringLiteral("Protocolo"),
                  tipodato::Entero, 0);
        write(list + QStringLiteral("\\Local\\Hija\\Nieta"), QStringLiteral("x"), tipodato::Entero,
              1);

        const QStringList expected {QStringLiteral("Demo"), QStringLiteral("Local"),
                                    QStringLiteral("remota"), QStringLiteral("Zeta")};
        QCOMPARE(m_hive->openKey(list, KeyAccess::Read)->subkeyNames(), expected);

        m_hive->deleteKeyTree(list + QStringLiteral("\\LOCAL"));
        QCOMPARE(m_hive->openKey(list, KeyAccess::Read)->subkeyNames(),
                 (QStringList {QStringLiteral("Demo"), QStringLiteral("remota"),
                               QStringLiteral("Zeta")}));
        QCOMPARE(errorOf([&] {
                     m_hive->openKey(list + QStringLiteral("\\Local\\Hija"), KeyAccess::Read);
                 }),
                 NotFound);
        QCOMPARE(errorOf([&] { m_hive->deleteKeyTree(list + QStringLiteral("\\Local")); }),
                 NotFound);
        QCOMPARE(errorOf([&] { m_hive->deleteKeyTree(QStringLiteral("\\")); }), AccessDenied);
        QCOMPARE(read(list + QStringLiteral("\\Demo"), QStringLiteral("Protocolo")), QVariant(0));
    }

    // A file that is no store: a damaged one, another program's database, a
    // store cut short. Every operation says so in Spanish, names the file,
    // and the file stays byte for byte as it was (the tool's too).
    void aDamagedStoreIsReportedAndNeverWritten_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("not a database") << "text";
        QTest::newRow("another program's database") << "foreign";
        QTest::newRow("a store cut short") << "truncated";
    }
    // Builds the damaged file, snapshots its bytes, then checks that read, list, write, delete and
    // the external tool each report the same Spanish message naming the path. At the end the file
    // must be unchanged and no rollback journal may be left beside it.
    void aDamagedStoreIsReportedAndNeverWritten()
    {
        QFETCH(QString, damage);
        // Drops the current store before its file is removed and replaced.
        m_hive.reset();
        QFile::remove(m_hivePath);
        if (damage == QLatin1String("text")) {
            QFile file(m_hivePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("[Conexiones]\nDemo=C:\\datos\n").repeated(400));
        } else if (damage == QLatin1String("foreign")) {
            sqlite::Database other(m_hivePath, sqlite::Database::Mode::ReadWriteCreate);
            other.exec("CREATE TABLE pedidos (id INTEGER PRIMARY KEY, cliente TEXT)");
            other.exec("INSERT INTO pedidos (cliente) VALUES ('Delicias')");
        } else {
            HiveRegistry store(m_hivePath);
            for (int i = 0; i < 200; ++i)
                EscribirRegistro(store, RegistryRoot::LocalMachine,
                                 ConnKey + QString::number(i), QStringLiteral("Directorio de datos"),
                                 tipodato::Cadena, QStringLiteral("C:\\datos\\%1\\").arg(i));
            // The 200 values make the file grow past 4096 bytes, so cutting it there keeps a valid
            // start but loses the rest.
            QVERIFY(QFile::resize(m_hivePath, 4096));
        }
        m_hive = std::make_unique<HiveRegistry>(m_hivePath);
        QFile file(m_hivePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        const QString damaged = QStringLiteral(
            "La configuración de la estación (%1) está dañada: el archivo no es un almacén de "
            "configuración válido. No se cambió nada en él. Pida al administrador del equipo que "
            "lo restaure de una copia de seguridad, o que lo retire para que la estación empiece "
            "uno nuevo.")
                                    .arg(m_hivePath);
        QCOMPARE(errorOf([&] { read(ConnKey + QStringLiteral("7"), QStringLiteral("x")); }),
                 damaged);
        QCOMPARE(errorOf([&] {
                     m_hive->openKey(QStringLiteral("\\SOFTWARE\\Norvelta\\Conexiones"),
                                     KeyAccess::Read)
                         ->subkeyNames();
                 }),
                 damaged);
        QCOMPARE(errorOf([&] {
                     write(QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Usuario"),
                           QStringLiteral("usuario"), tipodato::Cadena, QStringLiteral("ADMIN1"));
                 }),
                 damaged);
        QCOMPARE(errorOf([&] { m_hive->deleteKeyTree(ConnKey + QStringLiteral("7")); }), damaged);

        // The tool takes its hive path from the environment variable below. On damage it must exit
        // with 1 and print the same message on standard error.
        const QString tool = QStringLiteral(PESAVANTI_REGISTRY_TOOL);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PESAVANTI_REGISTRY"), m_hivePath);
        process.setProcessEnvironment(env);
        process.start(tool, {QStringLiteral("set"), ConnKey, QStringLiteral("x"),
                             QStringLiteral("sz"), QStringLiteral("y")});
        QVERIFY(process.waitForFinished());
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()).trimmed(), damaged);

        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QVERIFY(!QFileInfo::exists(m_hivePath + QStringLiteral("-journal")));
    }

    // A key handle can outlive the deletion of its key. Writing through it must fail rather than
    // bring the key back, and the key stays absent.
    void aWriteToAKeyDeletedMeanwhileFails()
    {
        auto key = m_hive->openKey(ConnKey, KeyAccess::Write);
        m_hive->deleteKeyTree(ConnKey);
        QVERIFY(!errorOf([&] {
                     key->setValue(QStringLiteral("x"), RegValue::fromDword(1));
                 }).isEmpty());
        QCOMPARE(errorOf([&] { m_hive->openKey(ConnKey, KeyAccess::Read); }), NotFound);
    }

    // A key opened for Read refuses setValue with AccessDenied, and the stored 1 stays as it was.
    void aKeyOpenedForReadingCannotWrite()
    {
        write(ConnKey, QStringLiteral("x"), tipodato::Entero, 1);
        auto key = m_hive->openKey(ConnKey, KeyAccess::Read);
        QCOMPARE(errorOf([&] { key->setValue(QStringLiteral("x"), RegValue::fromDword(2)); }),
                 AccessDenied);
        QCOMPARE(read(ConnKey, QStringLiteral("x")), QVariant(1));
    }

    // A store the process cannot write to: writes fail with "Access is denied.",
    // reads still work and the file is left as it was. As root, file modes do not
    // stop writes, so the writer then runs as the unprivileged user "nobody".
    void aStoreThatCannotBeWrittenRefusesWritesAndKeepsItsValues()
    {
        write(ConnKey, QStringLiteral("Directorio de datos"), tipodato::Cadena,
              QStringLiteral("C:\\datos\\"));
        QFile file(m_hivePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        // Without root, removing the file's write bits is enough. Writes to an existing key and to
        // a new key are both denied, while reads still return the stored path.
        if (geteuid() != 0) {
            QVERIFY(QFile::setPermissions(m_hivePath,
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            QCOMPARE(errorOf([&] {
                         write(ConnKey, QStringLiteral("Directorio de datos"), tipodato::Cadena,
                               QStringLiteral("otro"));
                     }),
                     AccessDenied);
            QCOMPARE(errorOf([&] {
                         write(QStringLiteral("\\Nueva"), QStringLiteral("x"), tipodato::Cadena,
                               QStringLiteral("y"));
                     }),
                     AccessDenied);
            QCOMPARE(read(ConnKey, QStringLiteral("Directorio de datos")),
                     QVariant(QStringLiteral("C:\\datos\\")));
        } else {
            const QString tool = QStringLiteral(PESAVANTI_REGISTRY_TOOL);
            // As root, others get read and search rights on the directory so uid 65534 can reach
            // the file, and the file is made writable only by its owner.
            QVERIFY(QFile::setPermissions(m_dir.path(),
                                          QFile::permissions(m_dir.path()) | QFile::ExeOther
                                              | QFile::ReadOther));
            QVERIFY(QFile::setPermissions(m_hivePath,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                              | QFile::ReadOther));
            // Runs the tool through setpriv as uid and gid 65534 with no supplementary groups.
            // Standard output and error are joined into *output, and the tool's exit code is
            // returned.
            auto runAsNobody = [&](const QStringList &args, QByteArray *output) {
                QProcess process;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("PESAVANTI_REGISTRY"), m_hivePath);
                process.setProcessEnvironment(env);
                process.start(QStringLiteral("setpriv"),
                              QStringList {QStringLiteral("--reuid=65534"),
                                           QStringLiteral("--regid=65534"),
                                           QStringLiteral("--clear-groups"), tool}
                                  + args);
                process.waitForFinished();
                *output = process.readAllStandardOutput() + process.readAllStandardError();
                return process.exitCode();
            };
            QByteArray output;
            // If the tool is missing or cannot even read as that user, the environment cannot run
            // this check, so the test is skipped and the tool's output is shown.
            if (!QFileInfo(tool).isExecutable()
                || runAsNobody(
                       {QStringLiteral("get"), ConnKey, QStringLiteral("Directorio de datos")},
                       &output)
                    != 0)
                QSKIP(qPrintable(QStringLiteral("cannot run the tool as nobody: ")
                                 + QString::fromUtf8(output)));
            QCOMPARE(output.trimmed(), QByteArray("C:\\datos\\"));
            QCOMPARE(
                runAsNobody({QStringLiteral("set"), ConnKey, QStringLiteral("Directorio de datos"),
                             QStringLiteral("sz"), QStringLiteral("otro")},
                            &output),
                1);
            // The tool says what is wrong and what to do, in Spanish.
            const QString refused
                = QStringLiteral("No se pudo cambiar la configuración de la estación (%1): su "
                                 "usuario no tiene permiso para cambiarla. Pida al administrador "
                                 "del equipo que agregue su usuario al grupo «pesavanti».")
                      .arg(m_hivePath);
            QCOMPARE(QString::fromUtf8(output.trimmed()), refused);
            QCOMPARE(runAsNobody({QStringLiteral("delete"), ConnKey}, &output), 1);
            QCOMPARE(QString::fromUtf8(output.trimmed()), refused);
        }
        // Both branches end here: refused writes must not have changed a single byte of the file.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // Five rounds: start a child that rewrites the blob forever, wait 150 to 399 ms (bounded(250)
    // returns 0 to 249), then kill it with SIGKILL. The blob read back must be full length with
    // every byte equal to its first, meaning one complete write and never a torn one.
    void aWriterKilledMidWriteLeavesTheOldOrTheNewValue()
    {
        write(QStringLiteral("\\Crash"), QStringLiteral("blob"), tipodato::Binario,
              QByteArray(BlobSize, char(0)));
        for (int round = 0; round < 5; ++round) {
            QProcess *writer = startChild({QStringLiteral("rewrite"), m_hivePath, QString()});
            QVERIFY(writer->waitForStarted());
            QTest::qWait(150 + QRandomGenerator::global()->bounded(250));
            ::kill(pid_t(writer->processId()), SIGKILL);
            QVERIFY(writer->waitForFinished());
            const QByteArray blob
                = read(QStringLiteral("\\Crash"), QStringLiteral("blob")).toByteArray();
            QCOMPARE(blob.size(), BlobSize);
            QCOMPARE(blob.count(blob.at(0)), BlobSize);
        }
    }

    // Two children fill the hive at the same time with tags a and b. Each must exit with 0, all
    // 200 values must read back, and \Shared must hold exactly 20 subkeys, a0 to a9 and b0 to b9.
    void twoProcessesWritingAtOnceLoseNothing()
    {
        QProcess *first = startChild({QStringLiteral("fill"), m_hivePath, QStringLiteral("a")});
        QProcess *second = startChild({QStringLiteral("fill"), m_hivePath, QStringLiteral("b")});
        for (QProcess *child : {first, second}) {
            QVERIFY(child->waitForFinished(60000));
            QCOMPARE(child->exitCode(), 0);
        }
        for (const QString &tag : {QStringLiteral("a"), QStringLiteral("b")}) {
            for (int i = 0; i < 100; ++i)
                QCOMPARE(read(QStringLiteral("\\Shared\\%1%2").arg(tag).arg(i % 10),
                              tag + QString::number(i)),
                         QVariant(i));
        }
        QCOMPARE(m_hive->openKey(QStringLiteral("\\Shared"), KeyAccess::Read)->subkeyNames().size(),
                 20);
    }
};

// In child mode the arguments are the mode, the hive path and the tag. A store Error is printed to
// standard error and gives exit code 1, which the concurrency test sees as a failure. Without the
// variable, the test class runs normally.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(ChildModeVariable)) {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments();
        try {
            return runChild(args.value(1), args.value(2), args.value(3));
        } catch (const Error &error) {
            fprintf(stderr, "%s\n", qPrintable(error.message()));
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    RegistryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registry.moc"
