/*
 * Tests the label report engine from template XML to output. They cover exported PDF page size and
 * rotation, printing through a CUPS label queue, font substitution and embedding, and how texts
 * wrap, grow and shrink. They also cover where aligned objects and bands land, and how hidden
 * pages and subreports are handled. Most tests build a small fr3 template with pageXml and band,
 * then either run prepareReport and read the placed geometry, or export a PDF and inspect it with
 * the test helpers and poppler tools. Every written file goes into the one temporary directory
 * m_dir.
 */
#include "common/error.h"
#include "labelreadback.h"
#include "labels/layout/preparer.h"
#include "labels/paint/fontmapping.h"
#include "labels/paint/renderer.h"
#include "labels/paint/textbox.h"
#include "labels/report.h"
#include "paintedlabel.h"
#include "testregistry.h"

#include <QDateTime>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::labels;

namespace {

using pesavanti::test::inkBounds;
using pesavanti::test::paintToImage;

// Folder of shipped report templates, taken from a build definition; only the CUPS test reads from
// it, copying "Etiqueta 60x40.fr3".
const QString Reportes = QStringLiteral(PESAVANTI_REPORTES_DIR);

// A report page of `paper` attributes with `contents` (fr3 XML).
QByteArray pageXml(const QString &paper, const QString &contents)
{
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sign inside `paper` is
    // never substituted again by `contents`.
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3" ScriptLanguage="PascalScript">
  <TfrxReportPage Name="Page1" %1>
%2
  </TfrxReportPage>
</TfrxReport>
)")
        .arg(paper, contents)
        .toUtf8();
}

// The page as a viewer shows it, in whole millimetres: the media box turned by
// the page's rotation.
QSize viewedPageMm(const QString &pdf)
{
    // The value is read as "W x H ...": field 0 is the width and field 2 the height in points. For
    // a 60 x 40 mm page, 170.08 pt * 25.4 / 72 rounds to 60 and 113.39 pt to 40.
    const QStringList size
        = test::pdfInfo(pdf, QStringLiteral("Page size")).split(QLatin1Char(' '));
    // An empty QSize matches no expected size, so a PDF that pdfInfo cannot read fails the
    // comparison.
    if (size.size() < 3)
        return {};
    const int rotation = test::pdfInfo(pdf, QStringLiteral("Page rot")).toInt();
    QSize mm(qRound(size[0].toDouble() * 25.4 / 72), qRound(size[2].toDouble() * 25.4 / 72));
    // Only 90 and 270 swap the sides; a 180 rotation leaves width and height as they are.
    return rotation % 180 == 90 ? mm.transposed() : mm;
}

void setStationVariables(Report &report)
{
    // Values for the variables that the shipped label template reads; the CUPS test checks its
    // barcode and its product name against them.
    const QList<std::pair<const char *, const char *>> values {
        {"PREFIJO_PRE", "20"},          {"PREFIJO_PE", "21"},      {"CLAVE_ART", "1001"},
        {"NOMBRE_ART", "Queso Oaxaca"}, {"PRECIO_ART", "35.50"},   {"PRECIO_ART_COD", "003550"},
        {"PESO_ART", "1.234"},          {"PESO_ART_COD", "01234"}, {"TOTAL_ART", "43.81"}};
    // Each value is set as a text constant, so the report prints it as it stands rather than
    // evaluating it.
    for (const auto &[name, value] : values)
        report.setVariable(QLatin1String(name), Report::textConstant(QString::fromUtf8(value)));
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data supplies the rows its namesake
// fetches with QFETCH.
class TestPages : public QObject {
    Q_OBJECT

private slots:
    void labelExportsAsItsOwnPage_data();
    void labelExportsAsItsOwnPage();
    void labelPrintsUprightOnALabelSizedQueue();
    void windowsFontsHaveMetricTwins_data();
    void windowsFontsHaveMetricTwins();
    void descendersFitABoxSizedForArial();
    void objectsTakeThePlaceTheirAlignGives();
    void textsGrowAndShrinkToShowTheirWholeText();
    void screenShowsTextsAsThePdfLaysThemOut();
    void bandsAndPagesLaidOut_data();
    void bandsAndPagesLaidOut();
    void hiddenPagesAreNotPrinted();
    void subreportPrintsItsPageInPlace();

private:
    // Shared by all tests and data rows, so a fixed file name such as pagina.pdf is overwritten by
    // each row; it is deleted along with the test object.
    QTemporaryDir m_dir;
};

// Each row pairs the page attributes with the size, in whole mm, that a viewer should show.
void TestPages::labelExportsAsItsOwnPage_data()
{
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QSize>("pageMm");
    QTest::newRow("60 x 40")
        << R"(PaperWidth="60" PaperHeight="40" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0")"
        << QSize(60, 40);
    // The designer stores the page's width and height as laid out; the
    // orientation flag turns nothing more.
    QTest::newRow("60 x 40 marked landscape")
        << R"(Orientation="poLandscape" PaperWidth="60" PaperHeight="40" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0")"
        << QSize(60, 40);
    // Even with margins and the landscape flag, the page keeps its stored 75 x 120 mm.
    QTest::newRow("75 x 120 marked landscape")
        << R"(Orientation="poLandscape" PaperWidth="75" PaperHeight="120" PaperSize="256" LeftMargin="7" RightMargin="5" TopMargin="5" BottomMargin="5")"
        << QSize(75, 120);
    // A portrait page stays portrait, so the export does not force the wider side across.
    QTest::newRow("40 x 60")
        << R"(PaperWidth="40" PaperHeight="60" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0")"
        << QSize(40, 60);
}

// A one-text template is enough: only the PDF's page box and rotation are checked.
void TestPages::labelExportsAsItsOwnPage()
{
    QFETCH(QString, paper);
    QFETCH(QSize, pageMm);
    Report report;
    report.reportTemplate() = Template::fromXml(
        pageXml(
            paper,
            QStringLiteral(
                R"(<TfrxMemoView Name="Texto" Left="0" Top="0" Width="100" Height="20" Text="Arriba"/>)")),
        QStringLiteral("pagina.fr3"));
    const QString pdf = m_dir.filePath(QStringLiteral("pagina.pdf"));
    report.exportPdf(pdf);
    // Requiring no rotation means the viewed size comes from the media box alone, so the stored
    // width and height must already be laid out.
    QCOMPARE(test::pdfInfo(pdf, QStringLiteral("Page rot")), QStringLiteral("0"));
    QCOMPARE(viewedPageMm(pdf), pageMm);
}

// Through CUPS to a printer whose media is the 60 x 40 mm label: the page comes
// out 60 mm wide and 40 mm tall with the label upright on it (its barcode's
// bars stand up: zbar reads it with its column scan lines turned off).
void TestPages::labelPrintsUprightOnALabelSizedQueue()
{
    // The test needs a running CUPS server with the cups-pdf queues; without the variable it is
    // skipped rather than failed.
    if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
        QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the cups-pdf printers "
              "(scripts/cups.sh start)");
    // A name made unique by the millisecond clock becomes the template's file name, and
    // waitForPrintedPdf is given it to find this job's PDF.
    const QString token = QStringLiteral("rotulo%1").arg(QDateTime::currentMSecsSinceEpoch());
    const QString label = m_dir.filePath(token + QStringLiteral(".fr3"));
    // Copying the shipped label under the unique name keeps the template unchanged while tying the
    // print job to this run.
    QVERIFY(QFile::copy(Reportes + QStringLiteral("/Etiqueta 60x40.fr3"), label));

    Report report;
    report.loadFromFile(label);
    // Variables are set before printing so the barcode and texts carry the known values checked
    // below.
    setStationVariables(report);
    // With no dialog, print() goes straight to the named queue.
    report.setShowDialog(false);
    report.setPrinterName(QStringLiteral("Etiqueta60x40"));
    report.print();

    // An empty path means nothing arrived, which the next check reports.
    const QString pdf = test::waitForPrintedPdf(token);
    QVERIFY2(!pdf.isEmpty(), "no PDF came out of the label printer");
    QCOMPARE(viewedPageMm(pdf), QSize(60, 40));
    const QString prefix = m_dir.filePath(token);
    // Renders the one page at 300 dpi to prefix.png, the file the image and barcode checks read.
    test::runTool(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                   QStringLiteral("-singlefile"), pdf, prefix});
    const QImage image(prefix + QStringLiteral(".png"));
    // Wider than tall confirms the 60 x 40 mm page came out in landscape.
    QVERIFY(image.width() > image.height());
    // Exactly one barcode with the expected digits must decode; any other decoding or an extra
    // code fails the comparison.
    QCOMPARE(
        test::decodeBarcodes(prefix + QStringLiteral(".png"), {QStringLiteral("-Sx-density=0")}),
        QStringList {QStringLiteral("2010010035501")});
    const QString text = test::pdfText(pdf);
    QVERIFY2(text.contains(QLatin1String("Queso Oaxaca")), qPrintable(text));
    // The printed PDF is removed so it is not left in the printer's output folder.
    QFile::remove(pdf);
}

// Columns: the family as written in the template, and the family the renderer is expected to draw
// with. The last row checks that a lower-case name maps the same way.
void TestPages::windowsFontsHaveMetricTwins_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("drawnWith");
    QTest::newRow("Arial") << "Arial"
                           << "Liberation Sans";
    QTest::newRow("Times New Roman") << "Times New Roman"
                                     << "Liberation Serif";
    QTest::newRow("Courier New") << "Courier New"
                                 << "Liberation Mono";
    QTest::newRow("letter case as typed") << "arial"
                                          << "Liberation Sans";
}

void TestPages::windowsFontsHaveMetricTwins()
{
    QFETCH(QString, family);
    QFETCH(QString, drawnWith);
    // QFontInfo reports the font actually matched, so this checks what labelFont resolves to, not
    // just the name it was asked for.
    QCOMPARE(QFontInfo(labelFont(family, 16)).family(), drawnWith);

    // A PDF of a text in that font embeds the twin.
    Report report;
    report.reportTemplate() = Template::fromXml(
        pageXml(
            QStringLiteral(R"(PaperWidth="60" PaperHeight="40" PaperSize="256")"),
            QStringLiteral(
                R"(<TfrxMemoView Name="Texto" Left="0" Top="0" Width="150" Height="20" ParentFont="False" Font.Name="%1" Font.Height="-16" Text="Precio"/>)")
                .arg(family)),
        QStringLiteral("fuente.fr3"));
    const QString pdf = m_dir.filePath(QStringLiteral("fuente.pdf"));
    report.exportPdf(pdf);
    // pdffonts lists the embedded font names.
    const QString fonts = test::runTool(QStringLiteral("pdffonts"), {pdf}).out;
    QString embedded = drawnWith;
    // Embedded names carry no spaces, so "Liberation Sans" is looked up as "LiberationSans".
    embedded.remove(QLatin1Char(' '));
    QVERIFY2(fonts.contains(embedded), qPrintable(fonts));
}

// On screen, at any zoom, a text wraps where the PDF wraps it: a text that
// just fits its box on one line in the PDF's layout is one line at the
// preview's "Página completa" as well (the same ink height, in mm).
void TestPages::screenShowsTextsAsThePdfLaysThemOut()
{
    // Builds a page holding one Arial text in a box `widthMm` wide, converted to template pixels.
    // The 120 px height leaves room for several lines, so wrapping, not clipping, sets the ink
    // height.
    const auto pageOfWidth = [](double widthMm) {
        const Template t = Template::fromXml(
            pageXml(QStringLiteral(R"(PaperWidth="60" PaperHeight="40" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0")"),
                    QStringLiteral(R"(<TfrxMemoView Name="Nombre" Left="0" Top="7.5" Width="%1" Height="120" ParentFont="False" Font.Name="Arial" Font.Height="-16" Text="Queso Oaxaca de rancho fresco"/>)")
                        .arg(widthMm * PixelsPerMillimetre)),
            QStringLiteral("ajuste.fr3"));
        return prepareReport(t, variablesOf(t)).pages.at(0);
    };
    // Paints the page into a 60 x 40 mm white image at `dpi`, through either the screen or the PDF
    // painter, and returns the height of its ink in mm. At 96 dpi the image is qCeil(226.77) = 227
    // by qCeil(151.18) = 152 pixels.
    const auto inkHeightMm = [](const PreparedPage &page, double dpi, bool onScreen) {
        QImage image(qCeil(60 / 25.4 * dpi), qCeil(40 / 25.4 * dpi), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        if (onScreen)
            paintPageOnScreen(painter, page, dpi);
        else
            paintPage(painter, page, dpi);
        // The painter is ended before the image is read, so all drawing is in it.
        painter.end();
        return inkBounds(image, 160).height() / dpi * 25.4;
    };
    // The narrowest box that holds the text on one line in the PDF's layout.
    const double twoLines = inkHeightMm(pageOfWidth(20), LayoutDotsPerInch / 2, false);
    double width = 20;
    // Widens the box in 0.25 mm steps until the ink is under 70% of the wrapped height, that is,
    // until the text drops a line. The 60 mm bound stops the loop on a page-wide box.
    while (width < 60 && inkHeightMm(pageOfWidth(width), LayoutDotsPerInch / 2, false) > twoLines * 0.7)
        width += 0.25;
    // Reaching 60 mm means no width made the text fit on one line, and the test fails there.
    QVERIFY(width < 60);
    // One step past the threshold width, the text fits the PDF layout on one line by only a
    // little. Any screen font that measures wider would wrap it.
    const PreparedPage page = pageOfWidth(width + 0.25);
    const double pdf = inkHeightMm(page, LayoutDotsPerInch / 2, false);
    // The zooms include low, odd resolutions where screen font metrics differ most from the
    // layout's.
    for (double zoomDpi : {40.0, 47.0, 55.0, 72.0, 96.0, 150.0}) {
        const double screen = inkHeightMm(page, zoomDpi, true);
        // An extra wrapped line would add at least one line of ink, more than the allowed third of
        // the one-line height.
        QVERIFY2(qAbs(screen - pdf) < pdf / 3,
                 qPrintable(QStringLiteral("%1 dpi: %2 mm against %3 mm").arg(zoomDpi).arg(screen).arg(pdf)));
    }
}

// Align places an object in its band or on the page whatever its stored box:
// docked to a side, across the free width, centred, or filling what is left.
void TestPages::objectsTakeThePlaceTheirAlignGives()
{
    // Converts mm to the template's pixel units as text for the XML.
    const auto mm = [](double value) { return QString::number(value * PixelsPerMillimetre); };
    // Left and Top share %1, so box.arg(mm(7), mm(10), mm(5)) gives a box at (7, 7) mm, 10 mm wide
    // and 5 mm tall.
    const QString box = QStringLiteral(R"(Left="%1" Top="%1" Width="%2" Height="%3")");
    // arg() with several values fills only %1 to %9, so %10 survives the first call and is filled
    // by the chained arg() that follows.
    const Template t = Template::fromXml(
        pageXml(QStringLiteral(R"(PaperWidth="60" PaperHeight="40" PaperSize="256" LeftMargin="2" RightMargin="2" TopMargin="2" BottomMargin="2")"),
                QStringLiteral(R"(
<TfrxMemoView Name="Arriba" Align="baTop" %1 Text="a"/>
<TfrxMemoView Name="Abajo" Align="baBottom" %2 Text="b"/>
<TfrxMemoView Name="Izquierda" Align="baLeft" %3 Text="c"/>
<TfrxMemoView Name="Ancho" Align="baWidth" %4 Text="d"/>
<TfrxMemoView Name="Centro" Align="baCenter" %5 Text="e"/>
<TfrxShapeView Name="Marco" Align="baClient" %6/>
<TfrxMemoView Name="Libre" %7 Text="f"/>
<TfrxMemoView Name="Alto" Align="baHeight" Left="188.9765" Top="11.33859" Width="11.33859" Height="3.77953" Text="h"/>
<TfrxMasterData Name="Datos" Top="%8" Height="%9" RowCount="1">
  <TfrxMemoView Name="Derecha" Align="baRight" %10 Text="g"/>
</TfrxMasterData>)")
                    .arg(box.arg(mm(7), mm(10), mm(5)), box.arg(mm(1), mm(10), mm(6)),
                         box.arg(mm(30), mm(8), mm(3)), box.arg(mm(3), mm(4), mm(4)),
                         box.arg(mm(0), mm(20), mm(3)), box.arg(mm(1), mm(1), mm(1)),
                         box.arg(mm(3), mm(5), mm(5)), mm(30), mm(8))
                    .arg(box.arg(mm(0), mm(12), mm(8)))),
        QStringLiteral("alineados.fr3"));
    // Only placement is checked, so the template is prepared without exporting.
    const PreparedReport prepared = prepareReport(t, variablesOf(t));
    // Any preparation error fails the test and is printed.
    QVERIFY2(prepared.errors.isEmpty(), qPrintable(prepared.errors.join(QLatin1Char('\n'))));
    QMap<QString, QRectF> placed;
    for (const PreparedObject &object : prepared.pages.at(0).objects) {
        // Stored in template pixels: rounded to 0.01 mm for comparing.
        const QRectF g = object.object.geometry;
        // Rounds to two decimals so that floating-point noise does not break the exact
        // comparisons; 9.004 becomes 9.
        const auto r = [](double v) { return std::round(v * 100) / 100; };
        placed.insert(object.object.name, QRectF(r(g.left()), r(g.top()), r(g.width()), r(g.height())));
    }
    // The printable area is 56 x 36 mm from (2, 2); docked objects take
    // their strips in file order, baWidth, baHeight and baCenter follow,
    // baClient fills what is left.
    QCOMPARE(placed.value("Arriba"), QRectF(9, 2, 10, 5));
    // Abajo is 6 mm tall, so it docks at 38 - 6 = 32, with x 1 + 2 = 3.
    QCOMPARE(placed.value("Abajo"), QRectF(3, 32, 10, 6));
    // Izquierda takes the left strip from x 2, 8 mm wide, leaving the free area from 10 to 58 mm
    // across and from 7 to 32 mm down.
    QCOMPARE(placed.value("Izquierda"), QRectF(2, 32, 8, 3));
    // Ancho keeps its own top, 3 + 2 = 5, and spans the free width: 58 - 10 = 48.
    QCOMPARE(placed.value("Ancho"), QRectF(10, 5, 48, 4));
    // Centro is centred on the whole printable width, not on the free area: 2 + (56 - 20) / 2 =
    // 20.
    QCOMPARE(placed.value("Centro"), QRectF(20, 2, 20, 3));
    // Marco fills the free area left by the docked strips: 48 by 32 - 7 = 25.
    QCOMPARE(placed.value("Marco"), QRectF(10, 7, 48, 25));
    // Libre has no Align and is only moved by the margin: (3, 3) becomes (5, 5).
    QCOMPARE(placed.value("Libre"), QRectF(5, 5, 5, 5));
    // Alto keeps its left and width and takes the free area's full height, 25 mm from y 7.
    QCOMPARE(placed.value("Alto"), QRectF(52, 7, 3, 25));
    // Derecha docks to its band's right edge, 58 - 12 = 46; its band starts at the top margin, y
    // 2.
    QCOMPARE(placed.value("Derecha"), QRectF(46, 2, 12, 8));
}

// A text that grows with its text takes the height of its lines and moves
// what lies below it down by as much, but never off the label; a text that
// shrinks keeps its box and gets a smaller letter. The PDF shows both whole.
void TestPages::textsGrowAndShrinkToShowTheirWholeText()
{
    // Converts mm to the template's pixel units as text for the XML.
    const auto mm = [](double value) { return QString::number(value * PixelsPerMillimetre); };
    const QString name = QStringLiteral("Queso Oaxaca de rancho fresco con chile y epazote");
    const QString shrunk = QStringLiteral("Pan D'Oro de la casa");
    const QString font = QStringLiteral(R"(ParentFont="False" Font.Name="Arial" Font.Height="-16")");
    // Left column: a growing name over its price. Right column: a growing
    // text over two objects, the last one 5 mm above the label's foot, and
    // the text to shrink.
    Report report;
    // The nine values fill %1 to %9 in one arg() call. Largo has no font attributes of its own,
    // and Corto sits at 30 mm, so its bottom is at 35 mm.
    report.reportTemplate() = Template::fromXml(
        pageXml(QStringLiteral(R"(PaperWidth="60" PaperHeight="40" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0")"),
                QStringLiteral(R"(
<TfrxMemoView Name="Nombre" Left="0" Top="0" Width="%1" Height="%2" %3 StretchMode="smActualHeight" Text="%4"/>
<TfrxMemoView Name="Precio" Left="0" Top="%2" Width="%1" Height="%2" %3 Text="Precio"/>
<TfrxMemoView Name="Largo" Left="%5" Top="0" Width="%6" Height="%2" StretchMode="smActualHeight" Text="%7"/>
<TfrxMemoView Name="Lado" Left="%5" Top="%2" Width="%6" Height="%2" Text="Lado"/>
<TfrxMemoView Name="Corto" Left="%5" Top="%8" Width="%6" Height="%2" %3 WordWrap="False" AutoShrink="FontSize" Text="%9"/>)")
                    .arg(mm(30), mm(5), font, name, mm(32), mm(20),
                         QStringLiteral("Texto largo ").repeated(3), mm(30), shrunk)),
        QStringLiteral("crece.fr3"));
    // The template is also prepared directly, so the geometry the PDF export lays out can be
    // inspected.
    const PreparedReport prepared = prepareReport(report.reportTemplate(), variablesOf(report.reportTemplate()));
    QVERIFY2(prepared.errors.isEmpty(), qPrintable(prepared.errors.join('\n')));
    QCOMPARE(prepared.pages.size(), std::size_t(1));
    QMap<QString, ReportObject> placed;
    for (const PreparedObject &object : prepared.pages.front().objects)
        placed.insert(object.object.name, object.object);
    const QRectF nombre = placed.value("Nombre").geometry;
    // More than 10 mm means the 5 mm name grew to at least two lines of height.
    QVERIFY2(nombre.height() > 10 && nombre.height() < 30, qPrintable(QString::number(nombre.height())));
    // Stored in template pixels: the same place within 0.01 mm.
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.01; };
    // Precio starts where the grown name ends.
    QVERIFY(near(placed.value("Precio").geometry.top(), nombre.bottom()));
    // The long text grows only as far as the objects below it stay on the label.
    QVERIFY(near(placed.value("Largo").geometry.height(), 10));
    // Lado moves down by the same 5 mm that Largo grew.
    QVERIFY(near(placed.value("Lado").geometry.top(), 10));
    QVERIFY(near(placed.value("Corto").geometry.bottom(), 40));
    // The shrunk text keeps its box; its letter is smaller and it fits.
    const ReportObject corto = placed.value("Corto");
    QVERIFY(near(corto.geometry.width(), 20) && near(corto.geometry.height(), 5));
    // The template asks for a 16 px font; a smaller height shows AutoShrink took effect.
    QVERIFY2(corto.font.heightPx < 16, qPrintable(QString::number(corto.font.heightPx)));
    // textbox::fits confirms the text fits its box at the shrunk size.
    QVERIFY(textbox::fits(corto, corto.text));

    const QString pdf = m_dir.filePath(QStringLiteral("crece.pdf"));
    report.exportPdf(pdf);
    // The text of a region of the page (mm), as a reader copies it.
    const auto textIn = [&pdf](double x, double y, double width, double height) {
        const auto pt = [](double mm) { return QString::number(qRound(mm * 72 / 25.4)); };
        return test::runTool(QStringLiteral("pdftotext"),
                             {QStringLiteral("-x"), pt(x), QStringLiteral("-y"), pt(y),
                              QStringLiteral("-W"), pt(width), QStringLiteral("-H"), pt(height),
                              pdf, QStringLiteral("-")})
            .out.simplified();
    };
    // The whole left column must hold the full name, however many lines it wrapped to.
    QVERIFY2(textIn(0, 0, 30, 40).contains(name), qPrintable(textIn(0, 0, 30, 40)));
    // The strip from 34 to 40 mm down the right column holds only Corto, which must come out whole
    // and alone.
    QCOMPARE(textIn(32, 34, 28, 6), shrunk);
    // Drawn whole: the name's lines and its price, one under the other, in
    // the left column of the printed page.
    const QString prefix = m_dir.filePath(QStringLiteral("crece"));
    test::runTool(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                   QStringLiteral("-singlefile"), pdf, prefix});
    const QImage printed(prefix + QStringLiteral(".png"));
    QVERIFY(!printed.isNull());
    // Keeps only the left 30 mm column: 30 * 300 / 25.4 = 354.3, so 354 pixels.
    const QImage left = printed.copy(0, 0, qRound(30 * 300 / 25.4), printed.height());
    int lines = 0;
    bool inked = false;
    for (int y = 0; y < left.height(); ++y) {
        bool row = false;
        for (int x = 0; x < left.width() && !row; ++x)
            row = qGray(left.pixel(x, y)) < 128;
        // A row with any pixel darker than mid-grey counts as ink, and a run of ink rows begins
        // where a blank row is followed by an inked one. Each text line adds one run.
        lines += row && !inked;
        inked = row;
    }
    // At least four runs means the name drew on several lines and Precio drew below them.
    QVERIFY2(lines >= 4, qPrintable(QString::number(lines)));
}

// 12 pt Arial (16 px) in a 5 mm box, as templates size it: descenders and
// accents are all drawn; nothing is cut at the box's edges.
void TestPages::descendersFitABoxSizedForArial()
{
    // Builds a page holding one Arial text in a box `boxHeightPx` tall with the given vertical
    // alignment, prepares it, and returns the ink bounds of the page painted at 600 dpi. The text
    // mixes accented capitals with descenders so that both extremes are measured.
    auto inkOfBox = [](double boxHeightPx, const QString &vAlign) {
        const Template t = Template::fromXml(
            pageXml(
                QStringLiteral(
                    R"(PaperWidth="60" PaperHeight="40" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0")"),
                QStringLiteral(
                    R"(<TfrxMemoView Name="Texto" Left="0" Top="37.7953" Width="200" Height="%1" ParentFont="False" Font.Name="Arial" Font.Height="-16" VAlign="%2" Text="Ágil pqgjy ÑÉ"/>)")
                    .arg(boxHeightPx)
                    .arg(vAlign)),
            QStringLiteral("alto.fr3"));
        const PreparedReport prepared = prepareReport(t, variablesOf(t));
        return inkBounds(paintToImage(prepared.pages.front(), 600), 160);
    };
    // Five mm in template pixels: the box height the templates use for this font.
    const double fiveMm = 5 * PixelsPerMillimetre;
    for (const QString &vAlign :
         {QStringLiteral("vaTop"), QStringLiteral("vaCenter"), QStringLiteral("vaBottom")}) {
        const QRect inBox = inkOfBox(fiveMm, vAlign);
        // A 10 mm top-aligned box gives the same text room to spare, so its ink height is the
        // uncut reference.
        const QRect unclipped = inkOfBox(10 * PixelsPerMillimetre, QStringLiteral("vaTop"));
        QVERIFY(!inBox.isEmpty());
        // As tall as the same text drawn with room to spare: nothing cut.
        QVERIFY2(qAbs(inBox.height() - unclipped.height()) <= 1,
                 qPrintable(QStringLiteral("%1: %2 against %3")
                                .arg(vAlign)
                                .arg(inBox.height())
                                .arg(unclipped.height())));
        // And inside the 5 mm box (10 mm down the page).
        const double dotsPerMm = 600 / 25.4;
        QVERIFY(inBox.top() >= qFloor(10 * dotsPerMm));
        QVERIFY(inBox.bottom() <= qCeil(15 * dotsPerMm));
    }
}

// A band of `heightMm` named `name` holding one text object of that name, 10
// mm wide and 2 mm tall at its top left (plus `attributes`).
QString band(const QString &kind, const QString &name, double topMm, double heightMm,
             const QString &attributes = {}, double widthMm = 60)
{
    // Every position is given in mm and converted to template pixels here.
    const double px = PixelsPerMillimetre;
    // The band and its text share `name`, so a prepared object's name identifies which band it
    // came from. The chained arg() calls fill the lowest remaining marker each time, %3 through %8
    // in order.
    return QStringLiteral(
               R"(<%1 Name="%2" Left="0" Top="%3" Width="%4" Height="%5" %6><TfrxMemoView Name="%2" Left="0" Top="0" Width="%7" Height="%8" Text="%2"/></%1>)")
        .arg(kind, name)
        .arg(topMm * px)
        .arg(widthMm * px)
        .arg(heightMm * px)
        .arg(attributes)
        .arg(10 * px)
        .arg(2 * px);
}

void TestPages::bandsAndPagesLaidOut_data()
{
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QString>("bands");
    // Each entry reads as sheet:name@left,top; rows with several objects on a sheet also fix their
    // order.
    QTest::addColumn<QStringList>("placed"); // sheet:name@left,top in whole mm

    // 60 x 40 mm, no margins.
    const QString label = QStringLiteral(
        R"(PaperWidth="60" PaperHeight="40" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0")");
    // Page 1 gets no header and holds one row: even with no footer printed there, a second 20 mm
    // row (20 to 40) does not fit above the footer's 35 mm. Page 2 gets both header and footer.
    // Page 3, the last, gets no footer.
    QTest::newRow("page header and footer skip the first and the last sheet")
        << label
        << band("TfrxPageHeader", "Cab", 0, 5, R"(PrintOnFirstPage="False")")
            + band("TfrxPageFooter", "Pie", 35, 5,
                   R"(PrintOnFirstPage="False" PrintOnLastPage="False")")
            + band("TfrxMasterData", "Dato", 10, 20, R"(RowCount="3")")
        << QStringList {"1:Dato@0,0", "2:Pie@0,35", "2:Cab@0,0",
                        "2:Dato@0,5", "3:Cab@0,0",  "3:Dato@0,5"};
    // Each of the three rows starts its own sheet, always at the top.
    QTest::newRow("start new page")
        << label << band("TfrxMasterData", "Dato", 10, 5, R"(RowCount="3" StartNewPage="True")")
        << QStringList {"1:Dato@0,0", "2:Dato@0,0", "3:Dato@0,0"};
    // Vertical bands 20 mm wide are laid out left to right at 0, 20 and 40 on one sheet.
    QTest::newRow("vertical bands go across, on one sheet")
        << label << band("TfrxMasterData", "Col", 0, 40, R"(Vertical="True" RowCount="3")", 20)
        << QStringList {"1:Col@0,0", "1:Col@20,0", "1:Col@40,0"};
    // A 19 mm column plus a 1 mm gap gives a 20 mm pitch, so labels sit at 0, 20 and 40 mm. The
    // fourth wraps to the next row, 15 mm down.
    QTest::newRow("band columns: three labels across, then the next row")
        << label
        << band("TfrxMasterData", "Et", 0, 15,
                QStringLiteral(R"(RowCount="4" Columns="3" ColumnWidth="%1" ColumnGap="%2")")
                    .arg(19 * PixelsPerMillimetre)
                    .arg(1 * PixelsPerMillimetre))
        << QStringList {"1:Et@0,0", "1:Et@20,0", "1:Et@40,0", "1:Et@0,15"};
    // ColumnPositions lists 0, 20 and 40 separated by encoded line breaks. Data rows of 15 mm fill
    // each column from below the 10 mm title, two per column (10 to 25, 25 to 40). Five rows use
    // all three columns, and the summary lands on sheet 2.
    QTest::newRow("page columns: down the first column, then the next") << QStringLiteral(
        R"(PaperWidth="60" PaperHeight="40" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0" Columns="3" ColumnWidth="20" ColumnPositions.Text="0&#13;&#10;20&#13;&#10;40")")
                                                                        << band("TfrxReportTitle",
                                                                                "Tit", 0, 10)
            + band("TfrxMasterData", "Et", 10, 15, R"(RowCount="5")")
            + band("TfrxReportSummary", "Fin", 30, 5)
                                                                        << QStringList {
                                                                               "1:Tit@0,0",
                                                                               "1:Et@0,10",
                                                                               "1:Et@0,25",
                                                                               "1:Et@20,10",
                                                                               "1:Et@20,25",
                                                                               "1:Et@40,10",
                                                                               "2:Fin@0,0"};
    // The group header and group footer print nothing. The rows stack in 5, 3, 3 mm steps: Dato at
    // 5, its details at 10 and 13, the next Dato at 16, its details at 21 and 24, and the footer
    // at 27.
    QTest::newRow("header and footer around the data, groups over no data print nothing")
        << label
        << band("TfrxHeader", "Enc", 0, 5) + band("TfrxGroupHeader", "Grupo", 5, 5)
            + band("TfrxMasterData", "Dato", 10, 5, R"(RowCount="2")")
            + band("TfrxDetailData", "Det", 15, 3, R"(RowCount="2")")
            + band("TfrxGroupFooter", "FinGrupo", 20, 5) + band("TfrxFooter", "Tot", 25, 5)
        << QStringList {"1:Enc@0,0",   "1:Dato@0,5", "1:Det@0,10", "1:Det@0,13",
                        "1:Dato@0,16", "1:Det@0,21", "1:Det@0,24", "1:Tot@0,27"};
    // Each 30 mm row fills a sheet, giving two sheets, and the overlay prints at its own 30 mm on
    // both.
    QTest::newRow("overlay on every sheet")
        << label
        << band("TfrxOverlay", "Marca", 30, 10)
            + band("TfrxMasterData", "Dato", 0, 30, R"(RowCount="2")")
        << QStringList {"1:Dato@0,0", "1:Marca@0,30", "2:Dato@0,0", "2:Marca@0,30"};
}

// Collects each sheet's objects in their prepared order with left and top rounded to whole mm. It
// compares the whole list, order included, and prints what came out when the comparison fails.
void TestPages::bandsAndPagesLaidOut()
{
    QFETCH(QString, paper);
    QFETCH(QString, bands);
    QFETCH(QStringList, placed);
    const Template t = Template::fromXml(pageXml(paper, bands), QStringLiteral("bandas.fr3"));
    const PreparedReport prepared = prepareReport(t, variablesOf(t));
    QVERIFY2(prepared.errors.isEmpty(), qPrintable(prepared.errors.join('\n')));
    QStringList got;
    for (std::size_t sheet = 0; sheet < prepared.pages.size(); ++sheet) {
        for (const PreparedObject &object : prepared.pages[sheet].objects)
            got << QStringLiteral("%1:%2@%3,%4")
                       .arg(sheet + 1)
                       .arg(object.object.name)
                       .arg(qRound(object.object.geometry.left()))
                       .arg(qRound(object.object.geometry.top()));
    }
    QVERIFY2(got == placed, qPrintable(got.join(" ")));
}

// A hidden page prints nothing; the report goes on with the next page.
void TestPages::hiddenPagesAreNotPrinted()
{
    // Two pages: the first is marked Visible="False", and each holds one text.
    const Template t = Template::fromXml(QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3">
  <TfrxReportPage Name="Oculta" Visible="False" PaperWidth="60" PaperHeight="40"><TfrxMemoView Name="No" Left="0" Top="0" Width="10" Height="10" Text="No"/></TfrxReportPage>
  <TfrxReportPage Name="Vista" PaperWidth="60" PaperHeight="40"><TfrxMemoView Name="Si" Left="0" Top="0" Width="10" Height="10" Text="Si"/></TfrxReportPage>
</TfrxReport>)"),
                                         QStringLiteral("oculta.fr3"));
    const PreparedReport prepared = prepareReport(t, variablesOf(t));
    QCOMPARE(prepared.pages.size(), std::size_t(1));
    // The one page left is Vista's, whose first object is Si.
    QCOMPARE(prepared.pages.front().objects.front().object.name, QStringLiteral("Si"));
}

// A subreport prints its page's bands in its own place; that page is not
// printed on its own.
void TestPages::subreportPrintsItsPageInPlace()
{
    // Page1 holds only a 20 mm subreport at (10, 10) mm pointing at Page2. Page2 holds a data band
    // of two 5 mm rows.
    const double px = PixelsPerMillimetre;
    const Template t
        = Template::fromXml(QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3">
  <TfrxReportPage Name="Page1" PaperWidth="60" PaperHeight="40" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
    <TfrxSubreport Name="Sub" Left="%1" Top="%1" Width="%2" Height="%2" Page="Page2"/>
  </TfrxReportPage>
  <TfrxReportPage Name="Page2" PaperWidth="60" PaperHeight="40">
    %3
  </TfrxReportPage>
</TfrxReport>)")
                                .arg(10 * px)
                                .arg(20 * px)
                                .arg(band(QStringLiteral("TfrxMasterData"), QStringLiteral("Fila"),
                                          0, 5, QStringLiteral(R"(RowCount="2")")))
                                .toUtf8(),
                            QStringLiteral("sub.fr3"));
    const PreparedReport prepared = prepareReport(t, variablesOf(t));
    // Page2 is not printed on a sheet of its own, so there is one sheet.
    QCOMPARE(prepared.pages.size(), std::size_t(1));
    // Two objects, the two rows' texts: the subreport box adds no entry of its own.
    QCOMPARE(prepared.pages.front().objects.size(), std::size_t(2));
    // The second row lands 5 mm below the first, which starts at the subreport's own (10, 10).
    QCOMPARE(prepared.pages.front().objects[1].object.geometry.topLeft().toPoint(), QPoint(10, 15));
}

// Registers the test class with the suite's registry. The moc include is needed because TestPages,
// with Q_OBJECT, is declared in this .cpp file.
PESAVANTI_REGISTER_TEST(TestPages)
#include "tst_pages.moc"
