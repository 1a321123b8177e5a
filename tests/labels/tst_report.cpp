/*
 * Exercises the station's Report end to end: loading a template file, setting variables as
 * expression text, preparing pages, and printing or exporting them. Each test builds its own
 * Report, loads the shared 60x40 label or a fixture, and sets variables, the printer name and the
 * dialog flag. It then calls prepare or print and checks either the prepared object texts or the
 * message that errorOf captures. A load that fails must leave the report empty and drop the
 * variables and printer name set before it. The CUPS tests run only when a cups-pdf output
 * directory is configured, and they find their job through a time-stamped token in a copied
 * template's file name.
 */
#include "common/error.h"
#include "errorof.h"
#include "labelreadback.h"
#include "labels/expr/expression.h"
#include "labels/report.h"
#include "testregistry.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::labels;

namespace {

// Label template shared by most tests; its folder comes from a build-time define.
const QString Label60 = QStringLiteral(PESAVANTI_REPORTES_DIR "/Etiqueta 60x40.fr3");
// Folder of small templates made for single tests, such as render-errors.fr3 and
// report-copies.fr3.
const QString Fixtures = QStringLiteral(PESAVANTI_LABELS_FIXTURES);

using pesavanti::test::errorOf;

// Searches pages in order and returns the text of the first prepared object with this name. If no
// page has it, the result is an empty QString, which compares unequal to any non-empty expected
// text.
QString textOf(const Report &report, const QString &objectName)
{
    for (const PreparedPage &page : report.preparedPages()) {
        for (const PreparedObject &object : page.objects) {
            if (object.object.name == objectName)
                return object.object.text;
        }
    }
    return QString();
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT

private slots:
    void missingFileLeavesAnEmptyReport();
    void loadingEmptiesThePreviousReport();
    void unreadableFileThrowsAndLeavesItEmpty();
    void reloadKeepsTheParseUntilTheFileChanges_data();
    void reloadKeepsTheParseUntilTheFileChanges();
    void textConstantsReadBack_data();
    void textConstantsReadBack();
    void variablesAreSetByName();
    void expressionErrorRefusesToPrint();
    void printerNotInstalled();
    void folderPrinterWritesOnePdfPerPrint();
    void printsOnCupsPdfPrinter();
    void copiesComeFromTheTemplate();

private:
    // A copy of `source` named after `token`, so the printed job can be found.
    QString uniqueCopy(const QString &source, const QString &token);

    // One temporary folder for the whole test object; tests keep apart by file name (empty.pdf,
    // recarga-<change>.fr3, token-named copies).
    QTemporaryDir m_dir;
};

// Three paths that cannot load as a template: a file that does not exist, a folder, and an empty
// path. loadFromFile must not throw on any of them. Afterwards print must fail because the report
// is empty, and exportPdf must refuse without creating its file.
void TestReport::missingFileLeavesAnEmptyReport()
{
    for (const QString &path :
         {QStringLiteral("/no/such/folder/Etiqueta.fr3"), m_dir.path(), QString()}) {
        Report report;
        report.loadFromFile(path); // raises nothing
        QVERIFY(report.isEmpty());
        report.setVariable(QStringLiteral("NOMBRE_ART"), QStringLiteral("'Queso'"));
        report.setShowDialog(false);
        report.setPrinterName(QStringLiteral("PDF"));

        const QString printError = errorOf([&] { report.print(); });
        QVERIFY2(printError.contains(QStringLiteral("el informe está vacío")),
                 qPrintable(printError));
        // The empty path has nothing to find in the message, so only the other two paths are
        // checked for it.
        if (!path.isEmpty())
            QVERIFY2(printError.contains(path), qPrintable(printError));
        QVERIFY(errorOf([&] {
                    report.exportPdf(m_dir.filePath("empty.pdf"));
                }).contains(QStringLiteral("vacío")));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("empty.pdf")));
    }
}

// A failed load replaces everything: the template, the extra variable and the printer name all go.
// A later good load starts again from the file's own declared variables.
void TestReport::loadingEmptiesThePreviousReport()
{
    Report report;
    report.loadFromFile(Label60);
    QVERIFY(!report.isEmpty());
    report.setVariable(QStringLiteral("EXTRA"), QStringLiteral("'x'"));
    report.setPrinterName(QStringLiteral("PDF"));
    report.loadFromFile(QStringLiteral("/no/such/Etiqueta.fr3"));
    QVERIFY(report.isEmpty());
    QVERIFY(report.reportTemplate().variables().isEmpty());
    QVERIFY(report.printerName().isEmpty());

    // Back to the file: its own variables, not the ones set before.
    report.loadFromFile(Label60);
    report.prepare();
    // The article name comes from the template's own variable value, since nothing here sets
    // NOMBRE_ART.
    QCOMPARE(textOf(report, QStringLiteral("NombreArticulo")), QStringLiteral("Queso Oaxaca"));
    for (const Variable &variable : report.reportTemplate().variables())
        QVERIFY(variable.name != QLatin1String("EXTRA"));
}

// Unlike a missing file, a file that exists but breaks off mid-element makes loadFromFile throw.
// The message names the file, and the label loaded before is cleared rather than kept.
void TestReport::unreadableFileThrowsAndLeavesItEmpty()
{
    const QString path = m_dir.filePath(QStringLiteral("cortada.fr3"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The page element is never closed, so the XML ends early.
    file.write("<?xml version=\"1.0\"?>\n<TfrxReport>\n  <TfrxReportPage Name=\"Page1\"");
    file.close();

    Report report;
    report.loadFromFile(Label60);
    const QString error = errorOf([&] { report.loadFromFile(path); });
    QVERIFY2(error.contains(QStringLiteral("cortada.fr3")), qPrintable(error));
    QVERIFY(report.isEmpty());
    QVERIFY(errorOf([&] { report.print(); }).contains(QStringLiteral("vacío")));
}

// Each row says how the file is changed between two reloads and which key text must print
// afterwards. An empty keyText means the file is gone and the report must end up empty.
void TestReport::reloadKeepsTheParseUntilTheFileChanges_data()
{
    QTest::addColumn<QString>("change"); // what is done to the file between the two loads
    QTest::addColumn<QString>("keyText"); // the key's text printed after the reload

    QTest::newRow("unchanged") << "none"
                               << "Clave: 1001";
    // Only the bytes tell this one: same size and time of change.
    QTest::newRow("same size and time") << "same size"
                                        << "Llave: 1001";
    // The longer replacement changes the file size, so size alone shows the file changed.
    QTest::newRow("longer") << "longer"
                            << "Clave del artículo: 1001";
    QTest::newRow("removed") << "removed" << QString();
}

// Loads a copy, then marks both the report's settings and the parsed template itself. It changes
// the file as the row says and reloads. Only identical bytes may keep the parsed template with its
// description mark. In every case the variables and printer name set before are dropped, and
// sourceBytes must equal the file now on disk.
void TestReport::reloadKeepsTheParseUntilTheFileChanges()
{
    QFETCH(QString, change);
    QFETCH(QString, keyText);
    const QString path = m_dir.filePath(QStringLiteral("recarga-%1.fr3").arg(change));
    // QFile::copy does not overwrite, so a copy left by an earlier run is removed first.
    QFile::remove(path);
    QVERIFY(QFile::copy(Label60, path));
    // Makes the copy writable by its owner, whatever permissions QFile::copy carried over, so the
    // rewrite below can open it.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));

    Report report;
    report.reloadFromFile(path);
    QVERIFY(!report.isEmpty());
    // What a print leaves behind, and a mark on the parsed template itself.
    report.setVariable(QStringLiteral("NOMBRE_ART"), Report::textConstant(QStringLiteral("Brie")));
    // Sets the same name again in lower case, on top of the upper-case one above.
    report.setVariable(QStringLiteral("nombre_art"), Report::textConstant(QStringLiteral("Edam")));
    report.setVariable(QStringLiteral("EXTRA"), QStringLiteral("'x'"));
    report.setPrinterName(QStringLiteral("PDF"));
    report.reportTemplate().setDescription(QStringLiteral("marca"));
    report.prepare();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Taken before any rewrite so the "same size" case can put the old time back.
    const QDateTime modified = QFileInfo(path).lastModified();
    const auto rewrite = [&](const QByteArray &bytes) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
    };
    if (change == QLatin1String("same size")) {
        // "Clave: " and "Llave: " have the same length, so the size stays the same. Once the old
        // modification time is restored, only a comparison of the bytes can tell the file changed.
        rewrite(QByteArray(before).replace("Clave: ", "Llave: "));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(QFileInfo(path).lastModified(), modified);
    } else if (change == QLatin1String("longer")) {
        rewrite(QByteArray(before).replace("Clave: ", "Clave del artículo: "));
    } else if (change == QLatin1String("removed")) {
        QVERIFY(QFile::remove(path));
    }

    // The same call as the first load; whether it reparses depends only on the file.
    report.reloadFromFile(path);
    if (keyText.isEmpty()) {
        QVERIFY(report.isEmpty());
        QVERIFY(report.sourceBytes().isEmpty());
        return;
    }
    // The parse is kept only for the very same file.
    QCOMPARE(report.reportTemplate().description() == QLatin1String("marca"), change == "none");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(report.sourceBytes(), file.readAll());
    // Either way the template prints as the file has it now.
    QVERIFY(report.printerName().isEmpty());
    for (const Variable &variable : report.reportTemplate().variables())
        QVERIFY(variable.name != QLatin1String("EXTRA"));
    report.prepare();
    // The article name falls back to the template's value, so neither Brie nor Edam survives the
    // reload.
    QCOMPARE(textOf(report, QStringLiteral("NombreArticulo")), QStringLiteral("Queso Oaxaca"));
    QCOMPARE(textOf(report, QStringLiteral("ClaveArticulo")), keyText);
}

// Each row pairs a text with the constant textConstant must produce: the text between apostrophes,
// with each apostrophe inside doubled. For Pan D'Oro, the one inner apostrophe becomes two, giving
// 'Pan D''Oro'. Brackets and angle signs are left as they are.
void TestReport::textConstantsReadBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("constant");

    QTest::newRow("plain") << "Queso Oaxaca"
                           << "'Queso Oaxaca'";
    QTest::newRow("apostrophe doubled") << "Pan D'Oro"
                                        << "'Pan D''Oro'";
    // Two apostrophes become four, and the two enclosing ones make six.
    QTest::newRow("only apostrophes") << "''"
                                      << "''''''";
    QTest::newRow("empty") << ""
                           << "''";
    QTest::newRow("brackets and signs stay text") << "[1 + 2] <X>"
                                                  << "'[1 + 2] <X>'";
}

void TestReport::textConstantsReadBack()
{
    QFETCH(QString, text);
    QFETCH(QString, constant);

    QCOMPARE(Report::textConstant(text), constant);
    // Evaluates the constant with a resolver that knows no variables. Getting back the original
    // text shows the quoting survives the expression parser.
    const QVariant value = evaluate(constant, [](const QString &) { return std::nullopt; });
    QCOMPARE(value.toString(), text);
}

// Names are matched to the template's declared variables regardless of letter case, names it does
// not declare are added, and setting a name again replaces its value. Values are expressions, so
// '20' + '1001' + '003550' joins into 201001003550.
void TestReport::variablesAreSetByName()
{
    Report report;
    report.loadFromFile(Fixtures + QStringLiteral("/render-errors.fr3"));
    // Declared by the template, named in another letter case.
    report.setVariable(QStringLiteral("nombre_art"),
                       Report::textConstant(QStringLiteral("Pan D'Oro")));
    // Not declared: added.
    report.setVariable(QStringLiteral("CODIGO"), QStringLiteral("'20' + '1001' + '003550'"));
    report.prepare();
    QCOMPARE(textOf(report, QStringLiteral("Texto")), QStringLiteral("Pan D'Oro"));
    QCOMPARE(textOf(report, QStringLiteral("Codigo")), QStringLiteral("201001003550"));
    // The template's own value, through the object's display format "%2.2f".
    QCOMPARE(textOf(report, QStringLiteral("Precio")), QStringLiteral("$35.50"));

    // Setting it again replaces the value.
    report.setVariable(QStringLiteral("CODIGO"), QStringLiteral("'2001000355013'"));
    report.prepare();
    QCOMPARE(textOf(report, QStringLiteral("Codigo")), QStringLiteral("2001000355013"));
}

// A trailing "+" leaves the expression incomplete. prepare must throw a message that names the
// object using the variable, and print must throw exactly that message even though the printer
// name is unknown.
void TestReport::expressionErrorRefusesToPrint()
{
    Report report;
    report.loadFromFile(Label60);
    report.setVariable(QStringLiteral("NOMBRE_ART"), QStringLiteral("'Queso' + "));
    report.setShowDialog(false);
    // A printer that is not installed: the label's own fault is reported first.
    report.setPrinterName(QStringLiteral("NoSuchPrinter"));

    const QString prepareError = errorOf([&] { report.prepare(); });
    QVERIFY2(prepareError.startsWith(QStringLiteral("No se puede imprimir la etiqueta")),
             qPrintable(prepareError));
    QVERIFY2(prepareError.contains(QStringLiteral("«NombreArticulo»")), qPrintable(prepareError));
    QCOMPARE(errorOf([&] { report.print(); }), prepareError);
}

// With a sound label and an unknown printer, prepare succeeds. Only print fails, and it quotes the
// printer name as given.
void TestReport::printerNotInstalled()
{
    Report report;
    report.loadFromFile(Label60);
    report.setShowDialog(false);
    report.setPrinterName(QStringLiteral("Zebra Mostrador 2"));
    report.prepare();
    QCOMPARE(errorOf([&] { report.print(); }),
             QStringLiteral("La impresora Zebra Mostrador 2 no está instalada."));
}

// FilePrinterPrefix followed by a folder turns each print into a new PDF in that folder. Two
// prints must leave two files, and the first must carry the variable's text.
void TestReport::folderPrinterWritesOnePdfPerPrint()
{
    const QString folder = m_dir.filePath(QStringLiteral("impresas"));
    Report report;
    report.loadFromFile(Label60);
    report.setVariable(QStringLiteral("NOMBRE_ART"),
                       Report::textConstant(QStringLiteral("Queso fresco")));
    report.setShowDialog(false);
    report.setPrinterName(Report::FilePrinterPrefix + folder);
    report.print();
    QTest::qWait(2); // a new time stamp for the second file
    report.print();
    const QFileInfoList printed
        = QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
    // Only *.pdf files are counted, so anything else in the folder does not change the count.
    QCOMPARE(printed.size(), 2);
    QVERIFY(test::pdfText(printed.first().filePath()).contains(QStringLiteral("Queso fresco")));
}

// Removes any stale copy first, because QFile::copy will not overwrite. Returns an empty string
// when the copy fails, which callers check with QVERIFY.
QString TestReport::uniqueCopy(const QString &source, const QString &token)
{
    const QString copy = m_dir.filePath(token + QStringLiteral(".fr3"));
    QFile::remove(copy);
    return QFile::copy(source, copy) ? copy : QString();
}

// Runs only when the environment names a cups-pdf output folder. The millisecond time stamp makes
// the template's file name unique, and the same token is passed to waitForPrintedPdf to pick out
// this job's PDF.
void TestReport::printsOnCupsPdfPrinter()
{
    if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
        QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the cups-pdf printer "
              "\"PDF\" (scripts/cups.sh start)");
    const QString token = QStringLiteral("etiqueta%1").arg(QDateTime::currentMSecsSinceEpoch());
    const QString label = uniqueCopy(Label60, token);
    QVERIFY(!label.isEmpty());

    // As the station prints: load, variables as text constants, no dialog, printer, prepare, print.
    Report report;
    report.loadFromFile(label);
    // Every value becomes a quoted text constant, so prices and weights reach the template as
    // text, not as numbers.
    const QList<std::pair<const char *, const char *>> values {
        {"PREFIJO_PRE", "20"},           {"PREFIJO_PE", "21"},      {"CLAVE_ART", "77"},
        {"NOMBRE_ART", "Jamón D'Aosta"}, {"PRECIO_ART", "412.00"},  {"PRECIO_ART_COD", "041200"},
        {"PESO_ART", "0.315"},           {"PESO_ART_COD", "00315"}, {"TOTAL_ART", "129.78"}};
    for (const auto &[name, value] : values)
        report.setVariable(QLatin1String(name), Report::textConstant(QString::fromUtf8(value)));
    report.setShowDialog(false);
    report.setPrinterName(QStringLiteral("PDF"));
    report.prepare();
    report.print();

    const QString pdf = test::waitForPrintedPdf(token);
    QVERIFY2(!pdf.isEmpty(), "no PDF came out of the printer");
    const QString text = test::pdfText(pdf);
    for (const char *expected :
         {"Jamón D'Aosta", "Clave: 77", "Precio/kg: $412.00", "Peso: 0.315 kg", "$129.78"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(text));
    QCOMPARE(test::pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
    // "20" + "0077" + "041200" and its check digit.
    QCOMPARE(test::decodePdfBarcodes(pdf, m_dir.path()), QStringList {"2000770412001"});
    // Removes this run's PDF from the printer's output folder.
    QFile::remove(pdf);
}

// The fixture asks for two copies. print, called with no prepare before it, must prepare on its
// own and give one PDF of two pages, with the text and the barcode once on each page.
void TestReport::copiesComeFromTheTemplate()
{
    if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
        QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the cups-pdf printer "
              "\"PDF\" (scripts/cups.sh start)");
    const QString token = QStringLiteral("copias%1").arg(QDateTime::currentMSecsSinceEpoch());
    const QString label = uniqueCopy(Fixtures + QStringLiteral("/report-copies.fr3"), token);
    QVERIFY(!label.isEmpty());

    Report report;
    report.loadFromFile(label);
    QCOMPARE(report.reportTemplate().copies(), 2);
    report.setShowDialog(false);
    report.setPrinterName(QStringLiteral("PDF"));
    report.print(); // prepares on its own

    const QString pdf = test::waitForPrintedPdf(token);
    QVERIFY2(!pdf.isEmpty(), "no PDF came out of the printer");
    QCOMPARE(test::pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("2"));
    QCOMPARE(test::pdfText(pdf).count(QStringLiteral("Copia de prueba")), 2);
    QCOMPARE(test::decodePdfBarcodes(pdf, m_dir.path()),
             (QStringList {"2001000355013", "2001000355013"}));
    QFile::remove(pdf);
}

PESAVANTI_REGISTER_TEST(TestReport)
#include "tst_report.moc"
