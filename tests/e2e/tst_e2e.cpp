// The whole road of one label through the real program, started with no
// arguments on the offscreen platform: login, company, key, weight from the
// simulated scale, a discount as ADMIN1, and the print on the CUPS PDF
// printer. A clerk driver plugin inside the program works its windows.
#include "demoerp.h"
#include "labelreadback.h"
#include "scalesimulator.h"

#include "platform/hiveregistry.h"
#include "platform/registryvalues.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace pesavanti;

namespace {

QMap<QString, QString> readReport(const QString &path)
{
    QMap<QString, QString> values;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals > 0)
                values.insert(line.left(equals), line.mid(equals + 1));
        }
    }
    return values;
}

} // namespace

// A counter ready for the real program: a demo ERP, the simulated scale, a
// template under a name of its own (so that its printed job is found), and a
// settings store with the connection "Demo", the port, the template and the
// CUPS printer "PDF".
class Counter {
public:
    bool prepare(QString *error)
    {
        m_pdfFolder = qEnvironmentVariable("PESAVANTI_TEST_CUPS_PDF_DIR");
        if (m_pdfFolder.isEmpty()) {
            *error = QStringLiteral("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the "
                                    "cups-pdf printer");
            return false;
        }
        m_erp = std::make_unique<test::DemoErp>(m_dir.filePath(QStringLiteral("datos")));
        if (!m_erp->create({}, error))
            return false;
        if (!m_scale.start({QStringLiteral("--weight"), QStringLiteral("1.234"),
                            QStringLiteral("--chunking"), QStringLiteral("random")})) {
            *error = m_scale.error();
            return false;
        }
        token = QStringLiteral("e2e%1").arg(QDateTime::currentMSecsSinceEpoch());
        const QString programDir = QFileInfo(QStringLiteral(PESAVANTI_PROGRAM)).absolutePath();
        m_label = programDir + QStringLiteral("/Reportes/") + token + QStringLiteral(".fr3");
        if (!QFile::copy(QStringLiteral(PESAVANTI_REPORTES_DIR "/Etiqueta 60x40.fr3"), m_label)) {
            *error = QStringLiteral("cannot copy the template to ") + m_label;
            return false;
        }

        HiveRegistry hive(hivePath());
        const auto write
            = [&](const QString &key, const QString &name, quint8 type, const QVariant &value) {
                  EscribirRegistro(hive, RegistryRoot::LocalMachine, key, name, type, value);
              };
        const QString connection = QStringLiteral("\\SOFTWARE\\Norvelta\\Conexiones\\Demo");
        write(connection, QStringLiteral("Tipo de acceso"), tipodato::Entero, 1);
        write(connection, QStringLiteral("Protocolo"), tipodato::Entero, 0);
        write(connection, QStringLiteral("Directorio de datos"), tipodato::Cadena,
              m_erp->dataDir() + QLatin1Char('/'));
        write(connection, QStringLiteral("Nombre del servidor"), tipodato::Cadena, QString());
        write(QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Puerto"), QStringLiteral("puerto"),
              tipodato::Cadena, m_scale.devicePath());
        write(QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Etiqueta"),
              QStringLiteral("etiqueta"), tipodato::Cadena, token + QStringLiteral(".fr3"));
        write(QStringLiteral("\\Software\\Orbisdale"), QStringLiteral("Impresora"),
              tipodato::Cadena, QStringLiteral("PDF"));
        return true;
    }

    ~Counter()
    {
        if (!m_label.isEmpty())
            QFile::remove(m_label);
    }

    // Starts the real program with no arguments, the clerk driver in it.
    void start(QProcess &program, const QString &mode)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(PESAVANTI_DRIVER_PLUGIN_PATH));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("pesavanti-e2e"));
        env.insert(QStringLiteral("PESAVANTI_REGISTRY"), hivePath());
        env.insert(QStringLiteral("PESAVANTI_E2E_REPORT"), reportPath());
        env.insert(QStringLiteral("PESAVANTI_E2E_USER"), QStringLiteral("admin1"));
        env.insert(QStringLiteral("PESAVANTI_E2E_MODE"), mode);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(PESAVANTI_PROGRAM), QStringList());
    }

    QMap<QString, QString> report() const { return readReport(reportPath()); }
    QString tempPath() const { return m_dir.path(); }

    // The printed label: its texts and its barcode, as the worked example
    // with a discount of -6 gives them.
    void checkPrintedLabel()
    {
        const QString pdf = test::waitForPrintedPdf(token);
        QVERIFY2(!pdf.isEmpty(), "no PDF came out of the printer");
        auto removePdf = qScopeGuard([&] { QFile::remove(pdf); });
        const QString text = test::pdfText(pdf);
        for (const QString &expected :
             {QStringLiteral("1001"), QStringLiteral("Queso manchego curado"),
              QStringLiteral("110.00"), QStringLiteral("1.234"), QStringLiteral("135.74")})
            QVERIFY2(text.contains(expected), qPrintable(text));
        // Prefix 20, the key's last four digits, the price code field (110.00
        // with 4 integer and 2 decimal digits), and a correct check digit.
        const QStringList codes = test::decodePdfBarcodes(pdf, m_dir.path());
        QCOMPARE(codes, QStringList {test::ean13(QStringLiteral("201001011000"))});
    }

    QString token;

private:
    QString hivePath() const { return m_dir.filePath(QStringLiteral("registry.hive")); }
    QString reportPath() const { return m_dir.filePath(QStringLiteral("report.txt")); }

    QTemporaryDir m_dir;
    QString m_pdfFolder;
    std::unique_ptr<test::DemoErp> m_erp;
    ScaleSimulator m_scale;
    QString m_label;
};

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void aLabelFromLoginToPrinter()
    {
        Counter counter;
        QString error;
        if (!counter.prepare(&error))
            QSKIP(qPrintable(error));
        QProcess program;
        counter.start(program, QStringLiteral("mouse"));
        QVERIFY(program.waitForStarted());
        QVERIFY2(program.waitForFinished(120000), "the program did not end");

        const QMap<QString, QString> seen = counter.report();
        QVERIFY2(!seen.contains(QStringLiteral("failure")),
                 qPrintable(seen.value(QStringLiteral("failure"))));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(seen.value(QStringLiteral("status")), QStringLiteral("login hidden"));
        QCOMPARE(seen.value(QStringLiteral("before_discount.precio")), QStringLiteral("116.00"));
        QCOMPARE(seen.value(QStringLiteral("before_discount.total")), QStringLiteral("143.14"));
        QCOMPARE(seen.value(QStringLiteral("PreDescInc")), QStringLiteral("110.00"));
        QCOMPARE(seen.value(QStringLiteral("peso")), QStringLiteral("1.234"));
        QCOMPARE(seen.value(QStringLiteral("total")), QStringLiteral("135.74"));
        QCOMPARE(seen.value(QStringLiteral("question")),
                 QStringLiteral("¿Esta seguro que desea salir de la aplicación?"));
        counter.checkPrintedLabel();
    }

    // The whole round by keyboard alone, then the desktop ends the program
    // (SIGTERM, as at a logout) with the company database open: it ends
    // cleanly, with no question and no crash.
    void keyboardAloneThenTheDesktopEndsTheProgram()
    {
        Counter counter;
        QString error;
        if (!counter.prepare(&error))
            QSKIP(qPrintable(error));
        QProcess program;
        counter.start(program, QStringLiteral("keyboard"));
        QVERIFY(program.waitForStarted());
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto seen = counter.report();
                return seen.contains(QStringLiteral("failure"))
                    || seen.value(QStringLiteral("step")) == QLatin1String("printed")
                    || program.state() == QProcess::NotRunning;
            },
            120000));
        const QMap<QString, QString> seen = counter.report();
        QVERIFY2(!seen.contains(QStringLiteral("failure")),
                 qPrintable(seen.value(QStringLiteral("failure")) + QStringLiteral(" (focus on ")
                            + seen.value(QStringLiteral("focus")) + QLatin1Char(')')));
        QCOMPARE(seen.value(QStringLiteral("step")), QStringLiteral("printed"));
        QCOMPARE(seen.value(QStringLiteral("title")),
                 QStringLiteral("Módulo impresión de etiquetas   V1.01.00 a 2017"));
        QCOMPARE(seen.value(QStringLiteral("PreDescInc")), QStringLiteral("110.00"));
        QCOMPARE(seen.value(QStringLiteral("total")), QStringLiteral("135.74"));
        counter.checkPrintedLabel();

        program.terminate(); // SIGTERM
        QVERIFY2(program.waitForFinished(20000), "the program did not end on SIGTERM");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_e2e.moc"
