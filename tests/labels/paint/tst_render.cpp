/*
 * Checks label rendering from end to end. Templates are loaded, filled with station variables,
 * prepared and exported to PDF and PNG, and then their text, page size and decoded barcode are
 * compared with expected values. Single text, line and frame objects are also built by hand into a
 * PreparedPage, painted with paintToImage and measured by their dark dots for alignment, rotation,
 * wrapping and dash patterns. Further cases cover band placement over several sheets, refusal of
 * labels whose objects fail, display formats, and the command-line renderer's outputs and exit
 * codes. Every file written goes into one temporary folder kept for the whole test object, named
 * after the data row.
 */
#include "common/error.h"
#include "labelreadback.h"
#include "labels/expr/displayformat.h"
#include "labels/paint/renderer.h"
#include "labels/report.h"
#include "paintedlabel.h"
#include "testregistry.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace pesavanti;
using namespace pesavanti::labels;

namespace {

using pesavanti::test::inkBounds;
using pesavanti::test::paintToImage;

// Both folders come from build definitions: Reportes holds the label templates the render and
// command-line tests load, and Fixtures holds the templates for the error and band cases.
const QString Reportes = QStringLiteral(PESAVANTI_REPORTES_DIR);
const QString Fixtures = QStringLiteral(PESAVANTI_LABELS_FIXTURES);

// What the station hands a label: every value a text constant.
struct Article {
    // Every field is text, so each value reaches the template as written: "0.750" keeps its
    // trailing zero and "003550" its leading ones, as the expected PDF texts show.
    QString key, name, price, priceCode, weight, weightCode, total;
};

// Sets the nine variables a station would send. The two prefixes are fixed at "20" and "21", and
// the rest come from the article. Each value goes through Report::textConstant, so the apostrophe
// in "Pan D'Oro" is expected to show as part of the name rather than be read as expression syntax.
void setStationVariables(Report &report, const Article &article)
{
    const QList<std::pair<const char *, QString>> values {{"PREFIJO_PRE", QStringLiteral("20")},
                                                          {"PREFIJO_PE", QStringLiteral("21")},
                                                          {"CLAVE_ART", article.key},
                                                          {"NOMBRE_ART", article.name},
                                                          {"PRECIO_ART", article.price},
                                                          {"PRECIO_ART_COD", article.priceCode},
                                                          {"PESO_ART", article.weight},
                                                          {"PESO_ART_COD", article.weightCode},
                                                          {"TOTAL_ART", article.total}};
    // The names are plain ASCII literals, which is why QLatin1String is enough to turn them into
    // variable names.
    for (const auto &[name, value] : values)
        report.setVariable(QLatin1String(name), Report::textConstant(value));
}

// The worked example of the station: 35.50 a kilo, 1.234 kg, 43.81 to pay.
} // namespace

// Q_DECLARE_METATYPE must be used outside any namespace, so the anonymous namespace is closed for
// these three lines and reopened below. This lets Article, HAlign and DisplayKind serve as QTest
// columns and QFETCH targets.
Q_DECLARE_METATYPE(Article)
Q_DECLARE_METATYPE(pesavanti::labels::HAlign)
Q_DECLARE_METATYPE(pesavanti::labels::DisplayKind)

namespace {

// weightCode and priceCode are the digit forms of weight and price, zero-padded to five and six
// digits: "1.234" becomes "01234" and "35.50" becomes "003550".
const Article WorkedExample {"1001", "Queso Oaxaca", "35.50", "003550", "1.234", "01234", "43.81"};
const Article OtherArticle {"42", "Pan D'Oro", "129.90", "012990", "0.750", "00750", "97.43"};

// The number of bands of rows with dark dots in them: lines of text.
int inkLines(const QImage &image)
{
    // Counts rows where ink starts after a blank row. For example, with rows 0–9 blank, 10–30
    // inked, 31–40 blank and 41–60 inked, the result is 2. The grey threshold of 128 matches the
    // default of inkBounds.
    int lines = 0;
    bool previousHasInk = false;
    for (int y = 0; y < image.height(); ++y) {
        bool hasInk = false;
        // The scan of a row stops at its first dark dot, because one is enough to mark the row as
        // inked.
        for (int x = 0; x < image.width() && !hasInk; ++x)
            hasInk = qGray(image.pixel(x, y)) < 128;
        if (hasInk && !previousHasInk)
            ++lines;
        previousHasInk = hasInk;
    }
    return lines;
}

// Builds a one-object page of 60 x 50 mm holding a text object named Texto, with font height 20
// px, centred vertically, and geometry in millimetres. Callers vary only the text, the box, the
// horizontal alignment, the rotation in degrees and the wrapping.
PreparedPage textPage(const QString &text, const QRectF &geometryMm, HAlign hAlign, int rotation,
                      bool wordWrap)
{
    PreparedObject prepared;
    prepared.object.kind = ObjectKind::Text;
    prepared.object.name = QStringLiteral("Texto");
    prepared.object.geometry = geometryMm;
    prepared.object.text = text;
    prepared.object.font.heightPx = 20;
    prepared.object.hAlign = hAlign;
    prepared.object.vAlign = VAlign::Center;
    prepared.object.rotation = rotation;
    prepared.object.wordWrap = wordWrap;
    PreparedPage page;
    page.paperMm = QSizeF(60, 50);
    page.objects.push_back(prepared);
    return page;
}

// Returns the first object with that name, or nullptr when none has it. The pointer stays valid
// only while the page's object list is left unchanged.
const PreparedObject *findObject(const PreparedPage &page, const QString &name)
{
    for (const PreparedObject &object : page.objects) {
        if (object.object.name == name)
            return &object;
    }
    return nullptr;
}

} // namespace

class TestRender : public QObject {
    Q_OBJECT

private slots:
    void shippedTemplatesRender_data();
    void shippedTemplatesRender();
    void faultyObjectShowsItsError_data();
    void faultyObjectShowsItsError();
    void bandsStackDownThePage();
    void textAlignment_data();
    void textAlignment();
    void textRotation();
    void wordWrap_data();
    void wordWrap();
    void lineStyles_data();
    void lineStyles();
    void displayFormats_data();
    void displayFormats();
    void commandLineRenders();
    void commandLineRefuses_data();
    void commandLineRefuses();

private:
    // Shared by every test function and row. Each file name carries the data tag so rows do not
    // overwrite one another, and the folder is removed together with the test object.
    QTemporaryDir m_dir;
};

// Each row names a template, whether station variables are set, the article, the expected paper
// size in mm, the texts that must appear in the PDF, and the one barcode the PNG must decode to.
void TestRender::shippedTemplatesRender_data()
{
    QTest::addColumn<QString>("templatePath");
    QTest::addColumn<bool>("station");
    QTest::addColumn<Article>("article");
    QTest::addColumn<QSizeF>("paperMm");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("barcode");

    const QString label60 = Reportes + QStringLiteral("/Etiqueta 60x40.fr3");
    const QString label50 = Reportes + QStringLiteral("/Etiqueta 50x30 peso.fr3");
    QTest::newRow("60x40, worked example")
        << label60 << true << WorkedExample << QSizeF(60, 40)
        << QStringList {"Queso Oaxaca", "Clave: 1001", "Precio/kg: $35.50", "Peso: 1.234 kg",
                        "$43.81"}
        << "2010010035501";
    QTest::newRow("60x40, short key padded, apostrophe in the name")
        << label60 << true << OtherArticle << QSizeF(60, 40)
        << QStringList {"Pan D'Oro", "Clave: 42", "Precio/kg: $129.90", "Peso: 0.750 kg", "$97.43"}
        << "2000420129907";
    QTest::newRow("50x30 weight, worked example")
        << label50 << true << WorkedExample << QSizeF(50, 30)
        << QStringList {"Queso Oaxaca", "Peso: 1.234 kg", "Total: $43.81", "$35.50/kg",
                        "Clave: 1001"}
        << "2101001012349";
    QTest::newRow("50x30 weight, other article")
        << label50 << true << OtherArticle << QSizeF(50, 30)
        << QStringList {"Pan D'Oro", "Peso: 0.750 kg", "Total: $97.43", "Clave: 42"}
        << "2100042007505";
    // With station false no variables are set, so this row's texts and code come from the template
    // alone, and its prices have no dollar sign.
    QTest::newRow("benchmark label, as the glabels one")
        << QStringLiteral(PESAVANTI_BENCH_LABELS_DIR "/weigh-label-60x40.fr3") << false
        << Article {} << QSizeF(60, 40)
        << QStringList {"Queso Oaxaca", "Clave: 1001", "Precio/kg: 35.50", "Peso: 1.234 kg",
                        "Total: 43.81"}
        << "2001000355013";
}

void TestRender::shippedTemplatesRender()
{
    QFETCH(QString, templatePath);
    QFETCH(bool, station);
    QFETCH(Article, article);
    QFETCH(QSizeF, paperMm);
    QFETCH(QStringList, texts);
    QFETCH(QString, barcode);

    // Loading is checked through isEmpty and a non-empty description. Variables must be set before
    // prepare, which builds the pages that both exports use.
    Report report;
    report.loadFromFile(templatePath);
    QVERIFY(!report.isEmpty());
    QVERIFY(!report.reportTemplate().description().isEmpty());
    if (station)
        setStationVariables(report, article);
    report.prepare();

    // The PDF's extracted text is searched for each expected string; when one is missing, the
    // whole text is printed with it.
    const QString pdf = m_dir.filePath(QTest::currentDataTag() + QStringLiteral(".pdf"));
    report.exportPdf(pdf);
    const QString text = test::pdfText(pdf);
    for (const QString &expected : texts)
        QVERIFY2(text.contains(expected),
                 qPrintable(expected + QStringLiteral(" not in:\n") + text));
    // The page size is split on spaces, as in "170.08 x 113.39 pts", so the width is word 0 and
    // the height word 2. Points become millimetres through 25.4 / 72: 170.08 pt is 60.0 mm after
    // rounding.
    const QStringList size
        = test::pdfInfo(pdf, QStringLiteral("Page size")).split(QLatin1Char(' '));
    QVERIFY(size.size() >= 3);
    QCOMPARE(qRound(size.at(0).toDouble() * 25.4 / 72), qRound(paperMm.width()));
    QCOMPARE(qRound(size.at(2).toDouble() * 25.4 / 72), qRound(paperMm.height()));

    // At 300 dpi a 60 mm page is qCeil(60 * 300 / 25.4) = qCeil(708.66) = 709 dots wide. The image
    // must hold exactly the one expected barcode.
    const QString png = m_dir.filePath(QTest::currentDataTag() + QStringLiteral(".png"));
    report.exportPng(png, 300);
    QCOMPARE(QImage(png).width(), qCeil(paperMm.width() * 300 / 25.4));
    QCOMPARE(test::decodeBarcodes(png), QStringList {barcode});
}

// Both values are set as expressions, not text constants, so a broken one fails during prepare. An
// empty codeValue leaves CODIGO unset.
void TestRender::faultyObjectShowsItsError_data()
{
    QTest::addColumn<QString>("textValue"); // NOMBRE_ART, an expression
    QTest::addColumn<QString>("codeValue"); // CODIGO, an expression
    QTest::addColumn<QString>("faultyObject");
    QTest::addColumn<QString>("reason"); // part of the message
    QTest::addColumn<bool>("barcodeReadable");

    QTest::newRow("text expression that cannot be read") << "Copy('Queso', 1"
                                                         << "'201001003550'"
                                                         << "Texto"
                                                         << "«Texto»" << true;
    // The code is valid text but not valid EAN-13 data, so no barcode is painted and none decodes
    // from the preview.
    QTest::newRow("letters in an EAN-13") << "'Queso'"
                                          << "'20A3550'"
                                          << "Codigo"
                                          << "Invalid character in data" << false;
    QTest::newRow("variable the template does not declare") << "'Queso'"
                                                            << ""
                                                            << "Codigo"
                                                            << "«Codigo»" << false;
}

// An object that cannot be made keeps its error text in its place (in red) for
// the preview, the label is refused, and no barcode is painted in its place.
void TestRender::faultyObjectShowsItsError()
{
    QFETCH(QString, textValue);
    QFETCH(QString, codeValue);
    QFETCH(QString, faultyObject);
    QFETCH(QString, reason);
    QFETCH(bool, barcodeReadable);

    Report report;
    report.loadFromFile(Fixtures + QStringLiteral("/render-errors.fr3"));
    report.setVariable(QStringLiteral("NOMBRE_ART"), textValue);
    // The row with an empty codeValue tests a barcode whose variable was never set.
    if (!codeValue.isEmpty())
        report.setVariable(QStringLiteral("CODIGO"), codeValue);
    // prepare must throw; reaching QFAIL means the label was accepted. The message must begin with
    // the fixed refusal phrase and contain the row's reason.
    try {
        report.prepare();
        QFAIL("the label was prepared");
    } catch (const Error &error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("No se puede imprimir la etiqueta")),
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    }
    // Even after throwing, prepare has left one page. On that page the faulty object carries its
    // own error, and the report lists exactly one error.
    QCOMPARE(report.preparedPages().size(), std::size_t(1));
    const PreparedPage &page = report.preparedPages().front();
    const PreparedObject *faulty = findObject(page, faultyObject);
    QVERIFY(faulty);
    QVERIFY(!faulty->error.isEmpty());
    QCOMPARE(report.errors().size(), 1);

    // The preview still paints, and more than 50 red dots show the error text. When only the text
    // object fails, the barcode is still painted and decodes once; when the barcode fails, nothing
    // decodes.
    const QImage image = paintToImage(page, 300);
    QVERIFY(test::redPixels(image) > 50);
    const QString png = m_dir.filePath(QTest::currentDataTag() + QStringLiteral("-preview.png"));
    QVERIFY(image.save(png));
    QCOMPARE(test::decodeBarcodes(png).size(), barcodeReadable ? 1 : 0);

    // Export refuses a page with errors, and no partial PDF may be left behind.
    const QString pdf = m_dir.filePath(QTest::currentDataTag() + QStringLiteral(".pdf"));
    QVERIFY_THROWS_EXCEPTION(Error, report.exportPdf(pdf));
    QVERIFY(!QFileInfo::exists(pdf));
}

void TestRender::bandsStackDownThePage()
{
    Report report;
    report.loadFromFile(Fixtures + QStringLiteral("/render-bands.fr3"));
    report.prepare();

    // Margins: 5 mm left, 4 mm top and bottom of an 80 x 60 mm sheet. Title
    // (10 mm), page header (6 mm), then the master data band (12 mm) twice,
    // each time with its child (5 mm), whatever their order in the file; the
    // second one no longer fits above the 8 mm footer and goes to a second
    // sheet, under the page header. The band that needs data prints nowhere.
    using Placed = QList<std::pair<QString, QPointF>>;
    // Each page's objects are compared as an ordered list, so the order in which prepare emits
    // them matters as well as their positions in mm.
    const QList<Placed> expected {{{"Suelto", {45, 34}},
                                   {"Pie", {5, 49}},
                                   {"Titulo", {5, 4}},
                                   {"Cabecera", {5, 14}},
                                   {"Datos", {7, 23}},
                                   {"Hijo", {6, 32}}},
                                  {{"Suelto", {45, 34}},
                                   {"Pie", {5, 49}},
                                   {"Cabecera", {5, 4}},
                                   {"Datos", {7, 13}},
                                   {"Hijo", {6, 22}}}};
    QCOMPARE(report.preparedPages().size(), std::size_t(expected.size()));
    for (qsizetype index = 0; index < expected.size(); ++index) {
        const PreparedPage &page = report.preparedPages().at(index);
        QCOMPARE(page.paperMm, QSizeF(80, 60));
        Placed placed;
        for (const PreparedObject &object : page.objects) {
            // Each fixture object's text is its own name, which ties every text to the place where
            // it was put.
            QCOMPARE(object.object.text, object.object.name);
            // Rounding to hundredths of a millimetre removes floating error from summed band
            // heights before the exact QPointF comparison.
            placed << std::pair(object.object.name,
                                QPointF(std::round(object.object.geometry.left() * 100) / 100,
                                        std::round(object.object.geometry.top() * 100) / 100));
        }
        QCOMPARE(placed, expected.at(index));
    }
}

void TestRender::textAlignment_data()
{
    QTest::addColumn<HAlign>("hAlign");
    QTest::addColumn<double>("expectedCentre"); // of the ink, as a share of the box's width

    // Left alignment is expected to put the ink centre near 10 % of the box width, and right
    // alignment near 90 %.
    QTest::newRow("left") << HAlign::Left << 0.1;
    QTest::newRow("centre") << HAlign::Center << 0.5;
    QTest::newRow("right") << HAlign::Right << 0.9;
}

void TestRender::textAlignment()
{
    QFETCH(HAlign, hAlign);
    QFETCH(double, expectedCentre);

    const double dpi = 300;
    const QRectF box(5, 5, 50, 10);
    // "MM" in a 50 x 10 mm box at (5, 5) mm, painted at 300 dpi, which is about 11.81 dots per mm.
    const QRect ink = inkBounds(paintToImage(textPage("MM", box, hAlign, 0, false), dpi));
    QVERIFY(!ink.isEmpty());
    const double dotsPerMm = dpi / 25.4;
    // Turns the ink centre from dots into mm, shifts it to the box's left edge and divides by the
    // box width. For example, dot 354 is 29.97 mm, and (29.97 - 5) / 50 ≈ 0.5. The 0.06 tolerance
    // allows 3 mm either way.
    const double centre = (ink.center().x() / dotsPerMm - box.left()) / box.width();
    QVERIFY2(std::abs(centre - expectedCentre) < 0.06, qPrintable(QString::number(centre)));
    // Vertically centred in the box.
    QVERIFY(std::abs(ink.center().y() / dotsPerMm - box.center().y()) < 1);
}

void TestRender::textRotation()
{
    const double dpi = 300;
    // A tall, narrow 10 x 40 mm box holds five Ms. Upright they are clipped at its width; turned
    // by 90 degrees they run along its height.
    const QRectF box(20, 5, 10, 40);
    const QRect upright
        = inkBounds(paintToImage(textPage("MMMMM", box, HAlign::Center, 0, false), dpi));
    const QRect turned
        = inkBounds(paintToImage(textPage("MMMMM", box, HAlign::Center, 90, false), dpi));
    // Upright, the line is cut at the box's 10 mm; turned, it runs up the box.
    QVERIFY(upright.width() > upright.height());
    // Turned, the ink must be more than three times as tall as it is wide; the failure message
    // prints the measured size.
    QVERIFY2(turned.height() > 3 * turned.width(),
             qPrintable(QStringLiteral("%1 x %2").arg(turned.width()).arg(turned.height())));
    const double dotsPerMm = dpi / 25.4;
    // The turned text must stay between the box's edges at 20 mm and 30 mm, which are about dots
    // 236 and 354.
    QVERIFY(turned.left() >= box.left() * dotsPerMm && turned.right() <= box.right() * dotsPerMm);
}

void TestRender::wordWrap_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<int>("lines");

    // Three four-letter words in a 22 mm box: wrapped, each goes on its own line; unwrapped, they
    // stay on one line.
    QTest::newRow("word wrap") << true << 3;
    QTest::newRow("no word wrap") << false << 1;
}

void TestRender::wordWrap()
{
    QFETCH(bool, wrap);
    QFETCH(int, lines);

    const QImage image = paintToImage(
        textPage("MMMM MMMM MMMM", QRectF(5, 5, 22, 30), HAlign::Left, 0, wrap), 300);
    // Bands of inked rows give the line count. The box's right edge at 27 mm is qCeil(8100 / 25.4)
    // = 319 dots, and the ink may not pass it in either row.
    QCOMPARE(inkLines(image), lines);
    // Without wrapping the line is cut at the box's edge.
    QVERIFY(inkBounds(image).right() <= qCeil(27 * 300 / 25.4));
}

void TestRender::lineStyles_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("leastDashes"); // along the line
    QTest::addColumn<int>("mostDashes");
    QTest::addColumn<int>("strokes"); // across it

    // leastDashes and mostDashes bound the dark runs counted along the line, and strokes counts
    // those across it. The ranges leave room for how each pattern is spaced.
    QTest::newRow("solid") << "fsSolid" << 1 << 1 << 1;
    QTest::newRow("dashes") << "fsDash" << 10 << 30 << 1;
    QTest::newRow("dots") << "fsDot" << 31 << 60 << 1;
    QTest::newRow("dash and dot") << "fsDashDot" << 15 << 40 << 1;
    QTest::newRow("dash and two dots") << "fsDashDotDot" << 20 << 50 << 1;
    QTest::newRow("double") << "fsDouble" << 1 << 1 << 2;
    QTest::newRow("unknown: drawn solid") << "fsWavy" << 1 << 1 << 1;
}

// A 40 mm line 2 px wide, painted at 300 dpi, in each style: its dashes
// along it and its strokes across, as a frame's top line too.
void TestRender::lineStyles()
{
    QFETCH(QString, style);
    QFETCH(int, leastDashes);
    QFETCH(int, mostDashes);
    QFETCH(int, strokes);
    // Counts runs of dark dots along one row, or down one column when along is false. For example,
    // a row reading light, dark, dark, light, dark gives 2.
    const auto runs = [](const QImage &image, bool along, int at) {
        int count = 0;
        bool inked = false;
        const int length = along ? image.width() : image.height();
        for (int i = 0; i < length; ++i) {
            const bool dark = qGray(along ? image.pixel(i, at) : image.pixel(at, i)) < 128;
            count += dark && !inked;
            inked = dark;
        }
        return count;
    };
    // Each style is checked twice: on a Line object with zero height, and on the top frame line of
    // a Text object.
    for (const ObjectKind kind : {ObjectKind::Line, ObjectKind::Text}) {
        PreparedObject prepared;
        prepared.object.kind = kind;
        prepared.object.geometry = kind == ObjectKind::Line ? QRectF(5, 10, 40, 0) : QRectF(5, 10, 40, 8);
        prepared.object.frame.lines = 4; // the text's top line
        prepared.object.frame.widthPx = 2;
        prepared.object.frame.style = style;
        PreparedPage page;
        page.paperMm = QSizeF(50, 20);
        page.objects.push_back(prepared);
        const QImage image = paintToImage(page, 300);
        const QRect ink = inkBounds(image);
        QVERIFY(!ink.isEmpty());
        // Across, where the first dash is; along, in the first stroke.
        const int x = ink.left() + 1;
        QCOMPARE(runs(image, false, x), strokes);
        int y = ink.top();
        while (y < ink.bottom() && qGray(image.pixel(x, y + 1)) < 128)
            ++y;
        // Counting along the middle row of the first stroke keeps away from the stroke's edges.
        const int along = runs(image, true, (ink.top() + y) / 2);
        QVERIFY2(along >= leastDashes && along <= mostDashes, qPrintable(QString::number(along)));
    }
}

void TestRender::displayFormats_data()
{
    QTest::addColumn<DisplayKind>("kind");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");

    const DisplayKind numeric = DisplayKind::Numeric;
    // Text that reads as a number is formatted like that number. Text that does not is returned
    // unchanged, as a later row checks.
    QTest::newRow("%2.2f, number") << numeric << "%2.2f" << QVariant(35.5) << "35.50";
    QTest::newRow("%2.2f, text that reads as a number")
        << numeric << "%2.2f" << QVariant("35.5") << "35.50";
    // 2.675 is held in binary just below 2.675, so plain printf rounding gives 2.67. The expected
    // 2.68 requires rounding half away from zero on the decimal value.
    QTest::newRow("%2.2f rounds half away from zero")
        << numeric << "%2.2f" << QVariant(2.675) << "2.68";
    QTest::newRow("width pads on the left") << numeric << "%6.1f" << QVariant(3.14159) << "   3.1";
    QTest::newRow("%d") << numeric << "%d" << QVariant(7.0) << "7";
    QTest::newRow("%n groups thousands")
        << numeric << "%n" << QVariant(1234567.891) << "1,234,567.89";
    QTest::newRow("text around, percent sign")
        << numeric << "Precio: %2.2f %%" << QVariant(35.5) << "Precio: 35.50 %";
    QTest::newRow("FormatFloat pattern") << numeric << "#,##0.00" << QVariant(1234.5) << "1,234.50";
    QTest::newRow("not a number: shown as it is")
        << numeric << "%2.2f" << QVariant("Queso") << "Queso";
    QTest::newRow("text kind: no format")
        << DisplayKind::Text << "%2.2f" << QVariant("35.5") << "35.5";
    QTest::newRow("no format: general number") << numeric << "" << QVariant(35.5) << "35.5";
}

void TestRender::displayFormats()
{
    QFETCH(DisplayKind, kind);
    QFETCH(QString, format);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);

    // applyDisplayFormat is called directly with the kind, the format and the value, without any
    // template.
    QCOMPARE(applyDisplayFormat(kind, format, value), shown);
}

void TestRender::commandLineRenders()
{
    // Variables are passed as NAME=VALUE. After --expr, the next assignment is an expression:
    // '0129' + '90' gives "012990", the price code of OtherArticle, so the barcode matches that
    // article's template row.
    const QString tool = QStringLiteral(PESAVANTI_LABEL_RENDER);
    const QString label = Reportes + QStringLiteral("/Etiqueta 60x40.fr3");
    const QString png = m_dir.filePath(QStringLiteral("cli.png"));
    const QString pdf = m_dir.filePath(QStringLiteral("cli.pdf"));
    const QStringList variables {"NOMBRE_ART=Pan D'Oro", "CLAVE_ART=42", "--expr",
                                 "PRECIO_ART_COD='0129' + '90'"};

    test::ProcessResult result = test::runTool(
        tool, QStringList {label} + variables + QStringList {"--png", png, "--dpi", "300"});
    // A nonzero exit code prints the tool's standard error as the failure message.
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(test::decodeBarcodes(png), QStringList {"2000420129907"});

    // The --pdf=path form is accepted here, as well as the separate "--png path" form above.
    result = test::runTool(tool, QStringList {label} + variables + QStringList {"--pdf=" + pdf});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY(test::pdfText(pdf).contains(QStringLiteral("Pan D'Oro")));
}

// Exit code 2 is expected where the arguments themselves are wrong. Exit code 1 is expected where
// they parse but the template, an expression, the code or the output file fails.
void TestRender::commandLineRefuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QString label = Reportes + QStringLiteral("/Etiqueta 60x40.fr3");
    // Relative outputs such as a.pdf resolve inside the temporary folder, which commandLineRefuses
    // sets as the working directory.
    QTest::newRow("missing template") << QStringList {"/no/such/label.fr3", "--pdf", "x.pdf"} << 1
                                      << "No existe el archivo de etiqueta";
    QTest::newRow("no output") << QStringList {label, "NOMBRE_ART=Pan"} << 2 << "Falta la salida";
    QTest::newRow("two outputs") << QStringList {label, "--pdf", "a.pdf", "--png", "b.png"} << 2
                                 << "una sola salida";
    QTest::newRow("assignment without a name")
        << QStringList {label, "=Pan", "--pdf", "a.pdf"} << 2 << "NOMBRE=VALOR";
    QTest::newRow("resolution out of range")
        << QStringList {label, "--png", "a.png", "--dpi", "0"} << 2 << "resolución";
    QTest::newRow("expression error")
        << QStringList {label, "--expr", "CLAVE_ART=Copy(", "--pdf", "a.pdf"} << 1
        << "No se puede imprimir la etiqueta";
    QTest::newRow("two file outputs")
        << QStringList {label, "--csv", "a.csv", "--xlsx", "a.xlsx"} << 2 << "una sola salida";
    QTest::newRow("a file and a printer")
        << QStringList {label, "--html", "a.html", "--printer", "PDF"} << 2 << "una sola salida";
    QTest::newRow("resolution of a text export")
        << QStringList {label, "--csv", "a.csv", "--dpi", "200"} << 2 << "--dpi solo vale";
    QTest::newRow("empty file name") << QStringList {label, "--tiff="} << 2 << "está vacío";
    QTest::newRow("unknown format")
        << QStringList {label, "--docx", "a.docx"} << 2 << "Opción desconocida";
    QTest::newRow("folder that does not exist")
        << QStringList {label, "--pdf", "/no/such/folder/a.pdf"} << 1 << "No se pudo crear";
    QTest::newRow("letters in the code")
        << QStringList {label, "CLAVE_ART=AB12", "--pdf", "a.pdf"} << 1 << "EAN-13";
}

void TestRender::commandLineRefuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QProcess process;
    // Running in the temporary folder puts relative outputs there. The tool gets 30 s to finish,
    // and afterwards no a.pdf may exist, whatever the row asked for.
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral(PESAVANTI_LABEL_RENDER), arguments);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), exitCode);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("a.pdf"))));
}

PESAVANTI_REGISTER_TEST(TestRender)
#include "tst_render.moc"
