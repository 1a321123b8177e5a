// Every print path leaves its entry in the journal: the station (with the
// scale's protocol and stability), a reprint, the report centre (the print
// dialog's copies, raw text prints) and labels printed from data (one entry
// per label); a failed print is marked failed; a code that does not read
// back, or a journal that cannot be written, stops the print; a reprint is
// the original label plus the DUPLICADO mark, with the templates of then
// (an inherited template's parent too); the window "Etiquetas impresas"
// lists, sums, exports and prints the list.
#include "configfixture.h"
#include "demofixtures.h"
#include "labelreadback.h"
#include "stationfixture.h"
#include "shelflabel.h"
#include "testregistry.h"

#include "common/error.h"
#include "config/tfmimprimircondatos.h"
#include "config/vistaprevia.h"
#include "journal/journal.h"
#include "journal/journalchain.h"
#include "journal/journalsettings.h"
#include "journal/reprint.h"
#include "platform/prompts.h"
#include "platform/registryvalues.h"
#include "scale/scalesettingsstore.h"
#include "station/etiquetasimpresas.h"
#include "station/searchedit.h"

#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

#include <algorithm>

using namespace pesavanti;
using namespace pesavanti::station;
namespace demo = pesavanti::demoerp;

namespace {

const QString EtiquetaKey = QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Etiqueta");
const QString ImpresoraKey = QStringLiteral("\\Software\\Orbisdale");
const QString Label60 = QStringLiteral(PESAVANTI_REPORTES_DIR "/Etiqueta 60x40.fr3");

QStringList pdfsIn(const QString &folder)
{
    QStringList paths;
    for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files,
                                                            QDir::Time | QDir::Reversed))
        paths << file.filePath();
    return paths;
}

// The words of a PDF's text, in order, for comparing labels.
QStringList pdfWords(const QString &pdf)
{
    return test::pdfText(pdf).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace

class JournalPrintTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_next = 0;

    // A station with the worked example priced (1002, 35.50 a kg, 1.234 kg),
    // the template copied into a program folder of its own and the "printer"
    // a folder that takes each label as a PDF file.
    struct Counter {
        std::unique_ptr<StationFixture> fixture;
        QString programDir;
        QString printed; // the PDF folder
        TForm1 &station() { return fixture->station(); }
    };
    Counter counter(const QString &usuario = QStringLiteral("ADMIN1"),
                    const QString &templateText = QString(), const QString &protocol = QString())
    {
        Counter c;
        QStringList scale {QStringLiteral("--weight"), QStringLiteral("1.234")};
        if (!protocol.isEmpty())
            scale << QStringLiteral("--protocol") << protocol;
        // A stream starts once the station has opened the port.
        if (protocol == QLatin1String("continuo"))
            scale << QStringLiteral("--silent");
        c.fixture = std::make_unique<StationFixture>(usuario, scale);
        if (!protocol.isEmpty())
            store(*c.fixture, ScaleSettingsKey, QStringLiteral("protocolo"), protocol);
        c.programDir = m_dir.filePath(QStringLiteral("programa%1").arg(++m_next));
        c.printed = c.programDir + QStringLiteral("/impresas");
        QDir().mkpath(c.programDir + QStringLiteral("/Reportes"));
        QFile source(Label60);
        source.open(QIODevice::ReadOnly);
        QFile copy(c.programDir + QStringLiteral("/Reportes/Etiqueta 60x40.fr3"));
        copy.open(QIODevice::WriteOnly);
        copy.write(templateText.isEmpty() ? source.readAll() : templateText.toUtf8());
        copy.close();
        store(*c.fixture, EtiquetaKey, QStringLiteral("etiqueta"),
              QStringLiteral("Etiqueta 60x40.fr3"));
        store(*c.fixture, ImpresoraKey, QStringLiteral("Impresora"),
              QStringLiteral("pdf:") + c.printed);
        if (!c.fixture->show())
            qFatal("the station did not show");
        TForm1 &s = c.station();
        s.setStatusPanels(QStringLiteral("Conectado a << DELICIAS >>"), usuario);
        s.carpetaPrograma = c.programDir;
        s.clave->setText(QString::fromUtf8(demo::frijolNegro.key));
        s.ClaveExit();
        if (protocol == QLatin1String("continuo")
            && !c.fixture->scale().command(QStringLiteral("silent off")))
            qFatal("scale simulator: %s", qPrintable(c.fixture->scale().error()));
        if (!c.fixture->waitForWeight())
            qFatal("no weight");
        return c;
    }

    static void store(StationFixture &f, const QString &key, const QString &name,
                      const QString &value)
    {
        EscribirRegistro(f.registry(), RegistryRoot::LocalMachine, key, name, tipodato::Cadena,
                         value);
    }

    // The report's prints go to the station's journal, as the program sets
    // up the report centre's.
    static void recordThroughStation(labels::Report &report, TForm1 &s)
    {
        report.setPrintWrapper([&s](labels::Report &r, const std::function<bool()> &print) {
            return s.imprimirDesdeCentro(r, print);
        });
    }

    static QString label60Text()
    {
        QFile file(Label60);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

private slots:
    void initTestCase() { StationFixture::demoDataDir(); }

    // The station's print: the entry holds what the clerk saw and what was
    // built, committed before the print and marked printed after.
    void stationPrintIsRecorded()
    {
        Counter c = counter();
        TForm1 &s = c.station();
        s.imprimirClick();
        QVERIFY(c.fixture->takePrompts().isEmpty());
        QCOMPARE(pdfsIn(c.printed).size(), 1);

        journal::Journal &journal = s.diario();
        const std::vector<journal::JournalEntry> entries = journal.list({});
        QCOMPARE(entries.size(), std::size_t(1));
        const journal::JournalEntry &e = entries.front();
        QCOMPARE(e.source, journal::Source::Station);
        QCOMPARE(e.status, journal::Status::Printed);
        QCOMPARE(e.user, QStringLiteral("ADMIN1"));
        QCOMPARE(e.company, QStringLiteral("DELICIAS"));
        QCOMPARE(e.articleKey, QString::fromUtf8(demo::frijolNegro.key));
        QCOMPARE(e.articleName, s.articulo->text());
        QCOMPARE(e.price, 35.5);
        QCOMPARE(e.weightShown, QStringLiteral("1.234"));
        QCOMPARE(e.weightKg, 1.234);
        QCOMPARE(e.total, s.totalActual);
        QVERIFY2(e.scaleReply.contains(QLatin1String("1.234")), qPrintable(e.scaleReply));
        QCOMPARE(e.codeFields, QStringLiteral("PRECIO_ART_COD=003550;PESO_ART_COD=01234"));
        const QString ean = test::ean13(QStringLiteral("201002003550"));
        QCOMPARE(e.barcodes, QStringList {ean});
        QCOMPARE(e.readBack, QStringLiteral("CodigoPrecio=") + ean);
        QCOMPARE(e.templateName, QStringLiteral("Etiqueta 60x40.fr3"));
        QFile file(c.programDir + QStringLiteral("/Reportes/Etiqueta 60x40.fr3"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(e.templateSha256, journal::sha256Hex(file.readAll()));
        QCOMPARE(e.printer, QStringLiteral("pdf:") + c.printed);
        QCOMPARE(e.job, e.printer);
        QCOMPARE(e.copies, 1);
        QVERIFY(std::find(e.variables.begin(), e.variables.end(),
                          std::pair(QStringLiteral("TOTAL_ART"), QStringLiteral("'43.81'")))
                != e.variables.end());
        QVERIFY(journal.verify().ok);
    }

    // Through CUPS, the entry names the print job the printer took.
    void cupsPrintRecordsItsJob()
    {
        if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
            QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the cups-pdf printer");
        const QString token = QStringLiteral("diario%1").arg(QDateTime::currentMSecsSinceEpoch());
        Counter c = counter();
        QVERIFY(QFile::rename(c.programDir + QStringLiteral("/Reportes/Etiqueta 60x40.fr3"),
                              c.programDir + QStringLiteral("/Reportes/") + token
                                  + QStringLiteral(".fr3")));
        store(*c.fixture, EtiquetaKey, QStringLiteral("etiqueta"), token + QStringLiteral(".fr3"));
        store(*c.fixture, ImpresoraKey, QStringLiteral("Impresora"), QStringLiteral("PDF"));
        c.station().imprimirClick();
        // The clerk does not wait for the print system; the entry gets its
        // outcome once the job was taken.
        c.station().esperarImpresiones();
        QVERIFY(c.fixture->takePrompts().isEmpty());
        const journal::JournalEntry e = c.station().diario().entry(1);
        QCOMPARE(e.status, journal::Status::Printed);
        QVERIFY2(QRegularExpression(QStringLiteral("^PDF-\\d+$")).match(e.job).hasMatch(),
                 qPrintable(e.job));
        const QString pdf = test::waitForPrintedPdf(token);
        QVERIFY2(!pdf.isEmpty(), "no PDF came out of the printer");
        QCOMPARE(test::decodePdfBarcodes(pdf, m_dir.path()), e.barcodes);
        QFile::remove(pdf);
    }

    // A template changed on disk is the one printed and recorded: between two
    // labels, or after it was read while the scale answered. The change keeps
    // the file's size and time of change where only its bytes tell it.
    void changedTemplateIsTheOnePrinted_data()
    {
        QTest::addColumn<bool>("labelBefore"); // a label printed before the change
        QTest::addColumn<QByteArray>("replacement"); // for "Clave: "
        QTest::addColumn<QString>("word"); // of the changed text, in the PDF
        QTest::newRow("between two labels, same size and time")
            << true << QByteArray("Llave: ") << QStringLiteral("Llave:");
        QTest::newRow("between two labels, longer")
            << true << QByteArray("Clave del producto: ") << QStringLiteral("producto:");
        QTest::newRow("after the weight, same size and time")
            << false << QByteArray("Llave: ") << QStringLiteral("Llave:");
    }
    void changedTemplateIsTheOnePrinted()
    {
        QFETCH(bool, labelBefore);
        QFETCH(QByteArray, replacement);
        QFETCH(QString, word);
        Counter c = counter();
        TForm1 &s = c.station();
        const QString path = c.programDir + QStringLiteral("/Reportes/Etiqueta 60x40.fr3");
        if (labelBefore) {
            s.imprimirClick();
            QCOMPARE(pdfsIn(c.printed).size(), 1);
            QVERIFY(pdfWords(pdfsIn(c.printed).front()).contains(QStringLiteral("Clave:")));
        }
        const QStringList before = pdfsIn(c.printed);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray changed = file.readAll().replace("Clave: ", replacement);
        file.close();
        const QDateTime modified = QFileInfo(path).lastModified();
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        QCOMPARE(file.write(changed), changed.size());
        QVERIFY(file.flush());
        if (replacement.size() == 7)
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();

        s.imprimirClick();
        QVERIFY(c.fixture->takePrompts().isEmpty());
        QStringList after = pdfsIn(c.printed);
        for (const QString &pdf : before)
            after.removeOne(pdf);
        QCOMPARE(after.size(), 1);
        const QStringList words = pdfWords(after.front());
        QVERIFY2(words.contains(word), qPrintable(words.join(QLatin1Char(' '))));
        QVERIFY(!words.contains(QStringLiteral("Clave:")));

        journal::Journal &journal = s.diario();
        const std::vector<journal::JournalEntry> entries = journal.list({});
        QCOMPARE(entries.size(), std::size_t(labelBefore ? 2 : 1));
        const auto newest = std::max_element(
            entries.begin(), entries.end(),
            [](const journal::JournalEntry &a, const journal::JournalEntry &b) { return a.id < b.id; });
        QCOMPARE(newest->templateSha256, journal::sha256Hex(changed));
    }

    // A print that fails is marked failed, with the printer's message.
    void failedPrintIsMarkedFailed()
    {
        Counter c = counter();
        store(*c.fixture, ImpresoraKey, QStringLiteral("Impresora"),
              QStringLiteral("Impresora que no existe"));
        try {
            c.station().imprimirClick();
            QFAIL("a label was printed on a printer that does not exist");
        } catch (const Error &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("La impresora Impresora que no existe no está instalada."));
        }
        const journal::JournalEntry e = c.station().diario().entry(1);
        QCOMPARE(e.status, journal::Status::Failed);
        QCOMPARE(e.error,
                 QStringLiteral("La impresora Impresora que no existe no está instalada."));
        QCOMPARE(e.printer, QStringLiteral("Impresora que no existe"));
    }

    // A journal that cannot be opened stops the print with a clear message:
    // nothing leaves unrecorded.
    void journalThatCannotBeWrittenStopsThePrint()
    {
        Counter c = counter();
        QFile blocker(m_dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        store(*c.fixture, journal::JournalKey, QStringLiteral("ruta"),
              blocker.fileName() + QStringLiteral("/diario.fdb"));
        try {
            c.station().imprimirClick();
            QFAIL("a label was printed without its journal");
        } catch (const Error &error) {
            QVERIFY2(error.message().startsWith(QStringLiteral(
                         "No se imprimió la etiqueta: No se pudo crear el diario de etiquetas ")),
                     qPrintable(error.message()));
        }
        QVERIFY(pdfsIn(c.printed).isEmpty());
    }

    // A code that reads back otherwise than the station built it stops the
    // print, naming the object; the journal keeps the failed attempt and what
    // was read.
    void codeThatDoesNotReadBackStopsThePrint()
    {
        // The template puts the weight field where the price field belongs.
        QString text = label60Text();
        text.replace(QStringLiteral("&lt;PRECIO_ART_COD&gt;\""),
                     QStringLiteral("'0' + &lt;PESO_ART_COD&gt;\""));
        Counter c = counter(QStringLiteral("ADMIN1"), text);
        try {
            c.station().imprimirClick();
            QFAIL("a label whose code carries the wrong amount was printed");
        } catch (const Error &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("El código de barras «CodigoPrecio» se lee %1: lleva el "
                                    "precio 001234 en lugar de 003550. No se imprimió la etiqueta.")
                         .arg(test::ean13(QStringLiteral("201002001234"))));
        }
        QVERIFY(pdfsIn(c.printed).isEmpty());
        const journal::JournalEntry e = c.station().diario().entry(1);
        QCOMPARE(e.status, journal::Status::Failed);
        QCOMPARE(e.readBack,
                 QStringLiteral("CodigoPrecio=") + test::ean13(QStringLiteral("201002001234")));
    }

    // A reprint is the label as it was (the template's bytes then, the same
    // values) with the DUPLICADO mark, even after the template changed.
    void reprintIsTheOriginalWithTheMark()
    {
        Counter c = counter();
        TForm1 &s = c.station();
        s.imprimirClick();
        const QString original = pdfsIn(c.printed).value(0);
        QVERIFY(!original.isEmpty());

        // The template is edited after the print.
        QString changed = label60Text();
        changed.replace(QStringLiteral("Clave: [CLAVE_ART]"),
                        QStringLiteral("Código: [CLAVE_ART]"));
        QFile file(c.programDir + QStringLiteral("/Reportes/Etiqueta 60x40.fr3"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(changed.toUtf8());
        file.close();

        const journal::JournalEntry copy
            = journal::reprint(s.diario(), {1, QStringLiteral("ADMIN2"), {}, {}});
        QCOMPARE(copy.id, 2);
        const QStringList printed = pdfsIn(c.printed);
        QCOMPARE(printed.size(), 2);
        const QString reprinted = printed.last();

        QStringList words = pdfWords(reprinted);
        QVERIFY2(words.removeOne(QStringLiteral("DUPLICADO")), qPrintable(words.join(' ')));
        QCOMPARE(words, pdfWords(original));
        QVERIFY(!words.contains(QStringLiteral("Código:")));
        const QStringList codes = test::decodePdfBarcodes(original, m_dir.path());
        QCOMPARE(codes, QStringList {test::ean13(QStringLiteral("201002003550"))});
        QCOMPARE(test::decodePdfBarcodes(reprinted, m_dir.path()), codes);

        const journal::JournalEntry e = s.diario().entry(2);
        QCOMPARE(e.source, journal::Source::Reprint);
        QCOMPARE(e.reprintOf, 1);
        QCOMPARE(e.user, QStringLiteral("ADMIN2"));
        QCOMPARE(e.status, journal::Status::Printed);
        QCOMPARE(e.templateSha256, s.diario().entry(1).templateSha256);
        QCOMPARE(e.weightKg, 1.234);
        QVERIFY(s.diario().verify().ok);
    }

    // The report centre's prints are recorded with their template, printer
    // and variables.
    void reportCentrePrintIsRecorded()
    {
        Counter c = counter();
        TForm1 &s = c.station();
        labels::Report report;
        recordThroughStation(report, s);
        report.loadFromFile(Label60);
        report.setPrinterName(QStringLiteral("pdf:") + c.printed);
        report.setShowDialog(false);
        QVERIFY(report.print());
        QCOMPARE(pdfsIn(c.printed).size(), 1);
        const journal::JournalEntry e = s.diario().entry(1);
        QCOMPARE(e.source, journal::Source::ReportCentre);
        QCOMPARE(e.status, journal::Status::Printed);
        QCOMPARE(e.templateName, QStringLiteral("Etiqueta 60x40.fr3"));
        QCOMPARE(e.printer, QStringLiteral("pdf:") + c.printed);
        QCOMPARE(e.company, QStringLiteral("DELICIAS"));
        QVERIFY(std::find(e.variables.begin(), e.variables.end(),
                          std::pair(QStringLiteral("NOMBRE_ART"), QStringLiteral("'Queso Oaxaca'")))
                != e.variables.end());
        QCOMPARE(e.barcodes, QStringList {test::ean13(QStringLiteral("201001003550"))});
    }

    // The entry says which protocol gave the weight and whether the scale
    // called it stable (the station's own exchange has no status).
    void scaleProtocolAndStabilityAreRecorded_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<int>("stable"); // -1: not said
        QTest::newRow("own exchange") << "p" << -1;
        QTest::newRow("8217") << "8217" << 1;
        QTest::newRow("SICS") << "SICS" << 1;
        QTest::newRow("continuo") << "continuo" << 1;
    }
    void scaleProtocolAndStabilityAreRecorded()
    {
        QFETCH(QString, protocol);
        QFETCH(int, stable);
        Counter c = counter(QStringLiteral("ADMIN1"), QString(), protocol);
        c.station().imprimirClick();
        QVERIFY(c.fixture->takePrompts().isEmpty());
        const journal::JournalEntry e = c.station().diario().entry(1);
        QCOMPARE(e.status, journal::Status::Printed);
        QCOMPARE(e.weightKg, 1.234);
        QCOMPARE(e.scaleProtocol, protocol);
        QCOMPARE(e.scaleStable,
                 stable < 0 ? std::optional<bool>() : std::optional<bool>(stable == 1));
        QVERIFY(c.station().diario().verify().ok);
    }

    // A report centre print through the print dialog records the copies the
    // dialog sent.
    void copiesChosenInTheDialogAreRecorded()
    {
        if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
            QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the cups-pdf printer");
        Counter c = counter();
        TForm1 &s = c.station();
        const QString token = QStringLiteral("copias%1").arg(QDateTime::currentMSecsSinceEpoch());
        const QString path
            = c.programDir + QStringLiteral("/Reportes/") + token + QStringLiteral(".fr3");
        QVERIFY(QFile::copy(Label60, path));
        labels::Report report;
        recordThroughStation(report, s);
        report.loadFromFile(path);
        report.setPrinterName(QStringLiteral("PDF"));
        report.setShowDialog(true);
        test::whenModal<QPrintDialog>([](QPrintDialog *dialog) {
            auto *copies = dialog->findChild<QSpinBox *>(QStringLiteral("copies"));
            QVERIFY(copies);
            copies->setValue(3);
            dialog->accept();
        });
        QVERIFY(report.print());
        const journal::JournalEntry e = s.diario().entry(1);
        QCOMPARE(e.status, journal::Status::Printed);
        QCOMPARE(e.copies, 1); // what the template asks for
        QCOMPARE(e.copiesSent, 3);
        const QString pdf = test::waitForPrintedPdf(token);
        QVERIFY2(!pdf.isEmpty(), "no PDF came out of the printer");
        QCOMPARE(test::pdfText(pdf).count(QStringLiteral("Queso Oaxaca")), 3);
        QFile::remove(pdf);
        QVERIFY(s.diario().verify().ok);
    }

    // The preview's raw text prints are recorded like its other prints: the
    // text printer, the variables, the job; committed before the job leaves.
    void textPrintsFromThePreviewAreRecorded()
    {
        if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
            QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with its text queue");
        Counter c = counter();
        TForm1 &s = c.station();
        labels::Report report;
        recordThroughStation(report, s);
        report.loadFromFile(Label60);
        report.setPrinterName(QStringLiteral("Texto"));
        report.prepare();
        config::TfmVistaPrevia preview(report, {});
        preview.imprimirEnMatriz();
        const journal::JournalEntry e = s.diario().entry(1);
        QCOMPARE(e.source, journal::Source::ReportCentre);
        QCOMPARE(e.status, journal::Status::Printed);
        QCOMPARE(e.printer, QStringLiteral("Texto"));
        QVERIFY2(QRegularExpression(QStringLiteral("^Texto-\\d+$")).match(e.job).hasMatch(),
                 qPrintable(e.job));
        QCOMPARE(e.copiesSent, 1);
        QVERIFY(std::find(e.variables.begin(), e.variables.end(),
                          std::pair(QStringLiteral("NOMBRE_ART"), QStringLiteral("'Queso Oaxaca'")))
                != e.variables.end());
    }

    // "Imprimir con datos…" records one entry per label with its row; a
    // batch that fails is marked failed label by label; a label of the batch
    // reprints alone, from the row recorded.
    void labelsFromDataAreRecordedOneByOne()
    {
        Counter c = counter();
        TForm1 &s = c.station();
        const QString shelf = c.programDir + QStringLiteral("/Reportes/Anaquel.fr3");
        QFile file(shelf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ShelfLabelTemplate);
        file.close();
        QFile csv(c.programDir + QStringLiteral("/precios.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write(
            "CLAVE;NOMBRE;PRECIO;COPIAS\n1001;Queso Oaxaca;35.50;2\n1002;Frijol negro;18.00;1\n"
            "1003;Pan D'Oro;9.90;0\n");
        csv.close();
        const auto batch = [&](const QString &printer) {
            auto window = std::make_unique<config::TfmImprimirConDatos>(shelf);
            recordThroughStation(window->report(), s);
            window->edArchivo->setText(csv.fileName());
            window->leerOrigen();
            window->imprimir(printer);
            return window;
        };

        batch(QStringLiteral("pdf:") + c.printed);
        QCOMPARE(pdfsIn(c.printed).size(), 1);
        journal::Journal &journal = s.diario();
        std::vector<journal::JournalEntry> entries = journal.list({});
        QCOMPARE(entries.size(),
                 std::size_t(3)); // two copies of the first row, the second; not the third
        std::reverse(entries.begin(), entries.end());
        const QStringList origins {entries[0].dataOrigin, entries[1].dataOrigin,
                                   entries[2].dataOrigin};
        QCOMPARE(origins[0], origins[1]);
        QVERIFY(origins[1] != origins[2]);
        for (const journal::JournalEntry &e : entries) {
            QCOMPARE(e.source, journal::Source::Data);
            QCOMPARE(e.status, journal::Status::Printed);
            QCOMPARE(e.user, QStringLiteral("ADMIN1"));
            QCOMPARE(e.company, QStringLiteral("DELICIAS"));
            QCOMPARE(e.dataSet, QStringLiteral("ARTICULOS"));
            QCOMPARE(e.templateName, QStringLiteral("Anaquel.fr3"));
            QCOMPARE(e.copies, 1);
        }
        QCOMPARE(entries[2].articleKey, QStringLiteral("1002"));
        QCOMPARE(entries[2].variables.at(1),
                 std::pair(QStringLiteral("NOMBRE"), QStringLiteral("'Frijol negro'")));
        QVERIFY(journal.verify().ok);

        // The printer is not installed: nothing printed, every label failed.
        QVERIFY_THROWS_EXCEPTION(Error, batch(QStringLiteral("Impresora que no existe")));
        entries = journal.list({});
        QCOMPARE(entries.size(), std::size_t(6));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(entries[i].status, journal::Status::Failed);
            QCOMPARE(entries[i].error,
                     QStringLiteral("La impresora Impresora que no existe no está instalada."));
        }

        // The second row's label again, alone, from what was recorded.
        const journal::JournalEntry copy
            = journal::reprint(journal, {3, QStringLiteral("ADMIN2"), {}, {}});
        QCOMPARE(copy.id, 7);
        const journal::JournalEntry e = journal.entry(7);
        QCOMPARE(e.source, journal::Source::Reprint);
        QCOMPARE(e.reprintOf, 3);
        QCOMPARE(e.status, journal::Status::Printed);
        QCOMPARE(e.dataOrigin, origins[2]);
        QCOMPARE(e.variables, journal.entry(3).variables);
        const QStringList printed = pdfsIn(c.printed);
        QCOMPARE(printed.size(), 2);
        const QString text = test::pdfText(printed.last());
        QVERIFY2(text.contains(QStringLiteral("Frijol negro 18.00")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Queso")));
        QCOMPARE(test::pdfInfo(printed.last(), QStringLiteral("Pages")), QStringLiteral("1"));
        QVERIFY(journal.verify().ok);
    }

    // A template that inherits from another keeps its parent's bytes in the
    // journal: the reprint is the label as it was after the parent changed.
    void inheritedTemplateReprintsWithItsParentOfThen()
    {
        Counter c = counter();
        TForm1 &s = c.station();
        const QString reportes = c.programDir + QStringLiteral("/Reportes/");
        QVERIFY(QFile::rename(reportes + QStringLiteral("Etiqueta 60x40.fr3"),
                              reportes + QStringLiteral("Base 60x40.fr3")));
        QFile child(reportes + QStringLiteral("Hija.fr3"));
        QVERIFY(child.open(QIODevice::WriteOnly));
        child.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                    "<inherited ParentReport=\"Base 60x40.fr3\"/>\n");
        child.close();
        store(*c.fixture, EtiquetaKey, QStringLiteral("etiqueta"), QStringLiteral("Hija.fr3"));
        s.imprimirClick();
        QVERIFY(c.fixture->takePrompts().isEmpty());
        const QString original = pdfsIn(c.printed).value(0);
        QVERIFY(!original.isEmpty());
        const journal::JournalEntry printed = s.diario().entry(1);
        QCOMPARE(printed.parents.size(), std::size_t(1));
        QFile shipped(Label60);
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QCOMPARE(printed.parents[0].sha256, journal::sha256Hex(shipped.readAll()));

        // The parent is edited after the print.
        QString changed = label60Text();
        changed.replace(QStringLiteral("Clave: [CLAVE_ART]"),
                        QStringLiteral("Código: [CLAVE_ART]"));
        QFile parent(reportes + QStringLiteral("Base 60x40.fr3"));
        QVERIFY(parent.open(QIODevice::WriteOnly | QIODevice::Truncate));
        parent.write(changed.toUtf8());
        parent.close();

        journal::reprint(s.diario(), {1, QStringLiteral("ADMIN2"), {}, {}});
        const QString reprinted = pdfsIn(c.printed).value(1);
        QVERIFY(!reprinted.isEmpty());
        QStringList words = pdfWords(reprinted);
        QVERIFY2(words.removeOne(QStringLiteral("DUPLICADO")), qPrintable(words.join(' ')));
        QCOMPARE(words, pdfWords(original));
        const journal::JournalEntry again = s.diario().entry(2);
        QCOMPARE(again.templateSha256, printed.templateSha256);
        QCOMPARE(again.parents[0].sha256, printed.parents[0].sha256);
        QVERIFY(s.diario().verify().ok);
    }

    // The window: the day's labels, filters, totals, exports, the printed
    // list, and the reprint only for privileged users.
    void printedLabelsWindow()
    {
        Counter c = counter(QStringLiteral("CAJERO1"));
        TForm1 &s = c.station();
        s.imprimirClick();
        s.imprimirClick();
        QAction *menu = nullptr;
        for (QAction *action : s.menuBar()->findChildren<QAction *>())
            if (action->text() == QStringLiteral("Etiquetas impresas"))
                menu = action;
        QVERIFY(menu);

        EtiquetasImpresas window(s.diario(), QStringLiteral("CAJERO1"), false, &s);
        QCOMPARE(window.windowTitle(), QStringLiteral("Etiquetas impresas"));
        QCOMPARE(window.lista->model()->rowCount(), 2);
        QCOMPARE(window.totales->text(),
                 QStringLiteral("Etiquetas: 2   Kilogramos: 2.468   Importe: 87.61"));
        window.lista->selectRow(0);
        QVERIFY(!window.reimprimir->isEnabled()); // not a privileged user

        window.articulo->setText(QStringLiteral("no existe"));
        window.buscarClick();
        QCOMPARE(window.lista->model()->rowCount(), 0);
        QCOMPARE(window.totales->text(),
                 QStringLiteral("Etiquetas: 0   Kilogramos: 0.000   Importe: 0.00"));
        window.articulo->setText(QStringLiteral("frijol"));
        window.desde->setDate(QDate::currentDate().addDays(-3));
        window.buscarClick();
        QCOMPARE(window.lista->model()->rowCount(), 2);
        window.desde->setDate(QDate::currentDate().addDays(1));
        QVERIFY_THROWS_EXCEPTION(Error, window.buscarClick());

        window.desde->setDate(QDate::currentDate());
        window.buscarClick();
        const QString csv = m_dir.filePath(QStringLiteral("lista.csv"));
        window.exportarA(csv, false);
        QFile csvFile(csv);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        const QByteArray csvBytes = csvFile.readAll();
        QVERIFY(csvBytes.startsWith("\xEF\xBB\xBF"
                                    "Entrada;Fecha y hora;"));
        const QString csvText = QString::fromUtf8(csvBytes);
        QCOMPARE(csvText.count(QLatin1Char(';') + s.clave->text() + QLatin1Char(';')
                               + s.articulo->text() + QLatin1Char(';')),
                 2);
        QVERIFY(!s.prueba->text().isEmpty());
        QVERIFY(csvText.contains(s.prueba->text())); // the scale's raw reply
        const QString sheet = m_dir.filePath(QStringLiteral("lista.xml"));
        window.exportarA(sheet, true);
        QFile sheetFile(sheet);
        QVERIFY(sheetFile.open(QIODevice::ReadOnly));
        QVERIFY(sheetFile.readAll().contains("<Worksheet ss:Name=\"Etiquetas impresas\">"));

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString listPdf = m_dir.filePath(QStringLiteral("lista.pdf"));
        printer.setOutputFileName(listPdf);
        window.imprimirEn(printer);
        const QString listText = test::pdfText(listPdf);
        QVERIFY2(listText.contains(QLatin1String("Etiquetas impresas del")), qPrintable(listText));
        QVERIFY(listText.contains(QLatin1String("Importe: 87.61")));

        // A privileged user reprints the selected entry.
        EtiquetasImpresas privileged(s.diario(), QStringLiteral("ADMIN1"), true, &s);
        privileged.lista->selectRow(1); // the older one
        QVERIFY(privileged.reimprimir->isEnabled());
        privileged.reimprimirClick();
        QCOMPARE(c.fixture->takePrompts().value(0).second,
                 QStringLiteral("Se reimprimió la etiqueta de la entrada 1 (entrada 3, marcada "
                                "DUPLICADO)."));
        QCOMPARE(privileged.lista->model()->rowCount(), 3);
        QCOMPARE(privileged.entradas().front().reprintOf, 1);
    }
};

PESAVANTI_REGISTER_TEST(JournalPrintTest)
#include "tst_journalprint.moc"
