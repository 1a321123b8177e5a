#include "common/error.h"
#include "labelreadback.h"
#include "labels/layout/preparer.h"
#include "labels/paint/fontmapping.h"
#include "labels/paint/renderer.h"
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

const QString Reportes = QStringLiteral(PESAVANTI_REPORTES_DIR);

// A report page of `paper` attributes with `contents` (fr3 XML).
QByteArray pageXml(const QString &paper, const QString &contents)
{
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
    const QStringList size
        = test::pdfInfo(pdf, QStringLiteral("Page size")).split(QLatin1Char(' '));
    if (size.size() < 3)
        return {};
    const int rotation = test::pdfInfo(pdf, QStringLiteral("Page rot")).toInt();
    QSize mm(qRound(size[0].toDouble() * 25.4 / 72), qRound(size[2].toDouble() * 25.4 / 72));
    return rotation % 180 == 90 ? mm.transposed() : mm;
}

void setStationVariables(Report &report)
{
    const QList<std::pair<const char *, const char *>> values {
        {"PREFIJO_PRE", "20"},          {"PREFIJO_PE", "21"},      {"CLAVE_ART", "1001"},
        {"NOMBRE_ART", "Queso Oaxaca"}, {"PRECIO_ART", "35.50"},   {"PRECIO_ART_COD", "003550"},
        {"PESO_ART", "1.234"},          {"PESO_ART_COD", "01234"}, {"TOTAL_ART", "43.81"}};
    for (const auto &[name, value] : values)
        report.setVariable(QLatin1String(name), Report::textConstant(QString::fromUtf8(value)));
}

} // namespace

class TestPages : public QObject {
    Q_OBJECT

private slots:
    void labelExportsAsItsOwnPage_data();
    void labelExportsAsItsOwnPage();
    void labelPrintsUprightOnALabelSizedQueue();
    void windowsFontsHaveMetricTwins_data();
    void windowsFontsHaveMetricTwins();
    void descendersFitABoxSizedForArial();
    void bandsAndPagesLaidOut_data();
    void bandsAndPagesLaidOut();
    void hiddenPagesAreNotPrinted();
    void subreportPrintsItsPageInPlace();

private:
    QTemporaryDir m_dir;
};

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
    QTest::newRow("75 x 120 marked landscape")
        << R"(Orientation="poLandscape" PaperWidth="75" PaperHeight="120" PaperSize="256" LeftMargin="7" RightMargin="5" TopMargin="5" BottomMargin="5")"
        << QSize(75, 120);
    QTest::newRow("40 x 60")
        << R"(PaperWidth="40" PaperHeight="60" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0")"
        << QSize(40, 60);
}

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
    QCOMPARE(test::pdfInfo(pdf, QStringLiteral("Page rot")), QStringLiteral("0"));
    QCOMPARE(viewedPageMm(pdf), pageMm);
}

// Through CUPS to a printer whose media is the 60 x 40 mm label: the page comes
// out 60 mm wide and 40 mm tall with the label upright on it (its barcode's
// bars stand up: zbar reads it with its column scan lines turned off).
void TestPages::labelPrintsUprightOnALabelSizedQueue()
{
    if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
        QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the cups-pdf printers "
              "(scripts/cups.sh start)");
    const QString token = QStringLiteral("rotulo%1").arg(QDateTime::currentMSecsSinceEpoch());
    const QString label = m_dir.filePath(token + QStringLiteral(".fr3"));
    QVERIFY(QFile::copy(Reportes + QStringLiteral("/Etiqueta 60x40.fr3"), label));

    Report report;
    report.loadFromFile(label);
    setStationVariables(report);
    report.setShowDialog(false);
    report.setPrinterName(QStringLiteral("Etiqueta60x40"));
    report.print();

    const QString pdf = test::waitForPrintedPdf(token);
    QVERIFY2(!pdf.isEmpty(), "no PDF came out of the label printer");
    QCOMPARE(viewedPageMm(pdf), QSize(60, 40));
    const QString prefix = m_dir.filePath(token);
    test::runTool(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                   QStringLiteral("-singlefile"), pdf, prefix});
    const QImage image(prefix + QStringLiteral(".png"));
    QVERIFY(image.width() > image.height());
    QCOMPARE(
        test::decodeBarcodes(prefix + QStringLiteral(".png"), {QStringLiteral("-Sx-density=0")}),
        QStringList {QStringLiteral("2010010035501")});
    const QString text = test::pdfText(pdf);
    QVERIFY2(text.contains(QLatin1String("Queso Oaxaca")), qPrintable(text));
    QFile::remove(pdf);
}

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
    const QString fonts = test::runTool(QStringLiteral("pdffonts"), {pdf}).out;
    QString embedded = drawnWith;
    embedded.remove(QLatin1Char(' '));
    QVERIFY2(fonts.contains(embedded), qPrintable(fonts));
}

// 12 pt Arial (16 px) in a 5 mm box, as templates size it: descenders and
// accents are all drawn; nothing is cut at the box's edges.
void TestPages::descendersFitABoxSizedForArial()
{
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
    const double fiveMm = 5 * PixelsPerMillimetre;
    for (const QString &vAlign :
         {QStringLiteral("vaTop"), QStringLiteral("vaCenter"), QStringLiteral("vaBottom")}) {
        const QRect inBox = inkOfBox(fiveMm, vAlign);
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
    const double px = PixelsPerMillimetre;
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
    QTest::addColumn<QStringList>("placed"); // sheet:name@left,top in whole mm

    // 60 x 40 mm, no margins.
    const QString label = QStringLiteral(
        R"(PaperWidth="60" PaperHeight="40" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0")");
    QTest::newRow("page header and footer skip the first and the last sheet")
        << label
        << band("TfrxPageHeader", "Cab", 0, 5, R"(PrintOnFirstPage="False")")
            + band("TfrxPageFooter", "Pie", 35, 5,
                   R"(PrintOnFirstPage="False" PrintOnLastPage="False")")
            + band("TfrxMasterData", "Dato", 10, 20, R"(RowCount="3")")
        << QStringList {"1:Dato@0,0", "2:Pie@0,35", "2:Cab@0,0",
                        "2:Dato@0,5", "3:Cab@0,0",  "3:Dato@0,5"};
    QTest::newRow("start new page")
        << label << band("TfrxMasterData", "Dato", 10, 5, R"(RowCount="3" StartNewPage="True")")
        << QStringList {"1:Dato@0,0", "2:Dato@0,0", "3:Dato@0,0"};
    QTest::newRow("vertical bands go across, on one sheet")
        << label << band("TfrxMasterData", "Col", 0, 40, R"(Vertical="True" RowCount="3")", 20)
        << QStringList {"1:Col@0,0", "1:Col@20,0", "1:Col@40,0"};
    QTest::newRow("band columns: three labels across, then the next row")
        << label
        << band("TfrxMasterData", "Et", 0, 15,
                QStringLiteral(R"(RowCount="4" Columns="3" ColumnWidth="%1" ColumnGap="%2")")
                    .arg(19 * PixelsPerMillimetre)
                    .arg(1 * PixelsPerMillimetre))
        << QStringList {"1:Et@0,0", "1:Et@20,0", "1:Et@40,0", "1:Et@0,15"};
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
    QTest::newRow("header and footer around the data, groups over no data print nothing")
        << label
        << band("TfrxHeader", "Enc", 0, 5) + band("TfrxGroupHeader", "Grupo", 5, 5)
            + band("TfrxMasterData", "Dato", 10, 5, R"(RowCount="2")")
            + band("TfrxDetailData", "Det", 15, 3, R"(RowCount="2")")
            + band("TfrxGroupFooter", "FinGrupo", 20, 5) + band("TfrxFooter", "Tot", 25, 5)
        << QStringList {"1:Enc@0,0",   "1:Dato@0,5", "1:Det@0,10", "1:Det@0,13",
                        "1:Dato@0,16", "1:Det@0,21", "1:Det@0,24", "1:Tot@0,27"};
    QTest::newRow("overlay on every sheet")
        << label
        << band("TfrxOverlay", "Marca", 30, 10)
            + band("TfrxMasterData", "Dato", 0, 30, R"(RowCount="2")")
        << QStringList {"1:Dato@0,0", "1:Marca@0,30", "2:Dato@0,0", "2:Marca@0,30"};
}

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
    const Template t = Template::fromXml(QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3">
  <TfrxReportPage Name="Oculta" Visible="False" PaperWidth="60" PaperHeight="40"><TfrxMemoView Name="No" Left="0" Top="0" Width="10" Height="10" Text="No"/></TfrxReportPage>
  <TfrxReportPage Name="Vista" PaperWidth="60" PaperHeight="40"><TfrxMemoView Name="Si" Left="0" Top="0" Width="10" Height="10" Text="Si"/></TfrxReportPage>
</TfrxReport>)"),
                                         QStringLiteral("oculta.fr3"));
    const PreparedReport prepared = prepareReport(t, variablesOf(t));
    QCOMPARE(prepared.pages.size(), std::size_t(1));
    QCOMPARE(prepared.pages.front().objects.front().object.name, QStringLiteral("Si"));
}

// A subreport prints its page's bands in its own place; that page is not
// printed on its own.
void TestPages::subreportPrintsItsPageInPlace()
{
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
    QCOMPARE(prepared.pages.size(), std::size_t(1));
    QCOMPARE(prepared.pages.front().objects.size(), std::size_t(2));
    QCOMPARE(prepared.pages.front().objects[1].object.geometry.topLeft().toPoint(), QPoint(10, 15));
}

PESAVANTI_REGISTER_TEST(TestPages)
#include "tst_pages.moc"
