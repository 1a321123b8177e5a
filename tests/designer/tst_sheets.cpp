// Sheets of several labels from the label makers' catalogue, printed from
// data; and the panel's line style, Align, growing and shrinking texts.
#include "designertesthelpers.h"
#include "labelreadback.h"
#include "testregistry.h"

#include "designer/labeldocument.h"
#include "designer/labelstocks.h"
#include "designer/pagesetup.h"
#include "designer/propertypanel.h"
#include "designer/samplesheet.h"
#include "designer/samplevariables.h"
#include "labels/data/csvsource.h"
#include "labels/layout/preparer.h"
#include "labels/report.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::designer;
using labels::ObjectKind;

namespace {

// The product of that maker and part in the installed catalogue.
std::optional<LabelStock> installedStock(const QString &brand, const QString &part)
{
    for (const LabelStock &stock : readLabelStocks()) {
        if (stock.brand == brand && stock.part == part)
            return stock;
    }
    return std::nullopt;
}

using test::makeLabel;

bool near(double a, double b)
{
    return std::abs(a - b) < 0.01;
}

} // namespace

class SheetsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // A sheet product makes the sheet the page and the label a band in
    // columns, with the product's margins and gaps; the label designed fills
    // the sheet row by row when printed from data, and one undo step puts
    // the page back.
    void catalogueSheetsPrintFromData_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QSizeF>("labelMm");
        QTest::addColumn<QSizeF>("gapMm");
        QTest::addColumn<QPointF>("firstMm");

        QTest::newRow("Herma 4614: 3 x 8, edge to edge")
            << "Herma" << "4614" << 3 << 8 << QSizeF(66, 33.8) << QSizeF(0, 0)
            << QPointF(5.7, 13);
        QTest::newRow("Avery L4785: 2 x 5, gaps across and down")
            << "Avery" << "L4785" << 2 << 5 << QSizeF(80, 50) << QSizeF(15, 5)
            << QPointF(18, 13);
    }

    void catalogueSheetsPrintFromData()
    {
        QFETCH(QString, brand);
        QFETCH(QString, part);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QSizeF, labelMm);
        QFETCH(QSizeF, gapMm);
        QFETCH(QPointF, firstMm);
        if (!QDir(LabelStockFolder).exists())
            QSKIP("glabels-data is not installed");
        const std::optional<LabelStock> stock = installedStock(brand, part);
        QVERIFY(stock);

        LabelDocument document;
        document.startNew();
        const ObjectRef name
            = document.addObject(ObjectKind::Text, {0, -1}, QRectF(2, 2, 40, 8), true);
        labels::ReportObject text = document.object(name);
        text.text = QStringLiteral("[NOMBRE_ART]");
        document.changeObject(name, text, QStringLiteral("Texto"));
        // Drawn past where the label will end: it is kept on the label.
        document.addObject(ObjectKind::Shape, {0, -1}, QRectF(60, 30, 50, 40), true);
        const int steps = document.undoStack().count();

        const PageSetup setup = withLabelStock(pageSetupOf(document.page(0)), *stock);
        document.setPageSetup(0, setup);
        QCOMPARE(document.undoStack().count(), steps + 1);
        const labels::Page &page = document.page(0);
        QCOMPARE(page.paperMm, QSizeF(210, 297));
        QCOMPARE(page.paperSize, 9); // A4 by name
        QVERIFY(near(page.leftMarginMm, firstMm.x()) && near(page.topMarginMm, firstMm.y()));
        QVERIFY(page.objects.empty());
        const labels::Band &band = page.bands.front();
        QCOMPARE(band.kind, labels::BandKind::MasterData);
        QCOMPARE(band.dataSetName, SheetDataset);
        QCOMPARE(band.columns, columns);
        QVERIFY(near(band.columnWidthMm, labelMm.width()) && near(band.heightMm, labelMm.height()));
        QVERIFY(near(band.columnGapMm, gapMm.width()));
        QCOMPARE(band.objects.size(), std::size_t(2));
        const QRectF cell(QPointF(), labelMm);
        for (const labels::ReportObject &object : band.objects)
            QVERIFY2(cell.contains(object.geometry), qPrintable(object.name));
        QCOMPARE(pageSetupOf(page).grid, setup.grid);
        QCOMPARE(pageSetupOf(page).grid.rows, rows);
        QCOMPARE(document.placeArea({0, 0}),
                 QRectF(QPointF(page.leftMarginMm, page.topMarginMm), stock->labelMm));

        // Before it is saved, the preview shows one sheet of sample labels.
        const labels::data::DataSources samples = sampleSheetRows(document.reportTemplate());
        labels::PrepareOptions sampled;
        sampled.sources = &samples;
        const labels::PreparedReport sheet = labels::prepareReport(
            document.reportTemplate(), sampleLookup(document.reportTemplate()), sampled);
        QCOMPARE(sheet.pages.size(), std::size_t(1));
        QCOMPARE(int(sheet.pages.front().objects.size()), 2 * columns * rows);

        const QString path = m_dir.filePath(part + QStringLiteral(".fr3"));
        document.saveAs(path);

        // One sheet and one label more, from a CSV of names.
        const int perSheet = columns * rows;
        QByteArray csv = "NOMBRE_ART\n";
        for (int row = 1; row <= perSheet + 1; ++row)
            csv += QStringLiteral("Articulo %1\n").arg(row).toUtf8();
        const QString csvPath = m_dir.filePath(part + QStringLiteral(".csv"));
        QFile file(csvPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(csv);
        file.close();
        labels::data::DataSources sources;
        sources.set(SheetDataset, std::make_shared<labels::data::CsvSource>(csvPath));

        const labels::Template saved = labels::Template::load(path);
        labels::PrepareOptions options;
        options.sources = &sources;
        const labels::PreparedReport prepared
            = labels::prepareReport(saved, labels::variablesOf(saved), options);
        QVERIFY2(prepared.errors.isEmpty(), qPrintable(prepared.errors.join('\n')));
        QCOMPARE(prepared.pages.size(), std::size_t(2));
        const auto names = [](const labels::PreparedPage &sheet) {
            std::vector<QRectF> boxes;
            for (const labels::PreparedObject &object : sheet.objects) {
                if (object.object.kind == ObjectKind::Text)
                    boxes.push_back(object.object.geometry);
            }
            return boxes;
        };
        const std::vector<QRectF> first = names(prepared.pages[0]);
        QCOMPARE(int(first.size()), perSheet);
        // The last label of the sheet: last column, last row.
        const QPointF last(firstMm.x() + (columns - 1) * (labelMm.width() + gapMm.width()) + 2,
                           firstMm.y() + (rows - 1) * (labelMm.height() + gapMm.height()) + 2);
        QVERIFY2(near(first.back().left(), last.x()) && near(first.back().top(), last.y()),
                 qPrintable(QStringLiteral("%1, %2").arg(first.back().left()).arg(first.back().top())));
        QVERIFY(first.back().bottom() <= 297);
        const std::vector<QRectF> second = names(prepared.pages[1]);
        QCOMPARE(int(second.size()), 1);
        QVERIFY(near(second.front().left(), firstMm.x() + 2));

        labels::Report report;
        report.loadFromFile(path);
        report.setDataSources(sources);
        const QString pdf = m_dir.filePath(part + QStringLiteral(".pdf"));
        report.exportPdf(pdf);
        QCOMPARE(test::pdfInfo(pdf, QStringLiteral("Pages")), QString::number(2));
        const QString printed = test::pdfText(pdf);
        for (int row = 1; row <= perSheet + 1; ++row)
            QVERIFY2(printed.contains(QStringLiteral("Articulo %1").arg(row)), qPrintable(printed));

        // Back as it was: the objects on the page of A4, no band.
        document.undoStack().undo();
        QVERIFY(document.page(0).bands.empty());
        QCOMPARE(document.page(0).objects.size(), std::size_t(2));
        QCOMPARE(document.page(0).objects.back().geometry, QRectF(60, 30, 50, 40));
        // A roll again: the label band gives its objects back to the page.
        document.undoStack().redo();
        document.setPageSetup(0, withLabelSize(pageSetupOf(document.page(0)), QSizeF(60, 40)));
        QVERIFY(document.page(0).bands.empty());
        QCOMPARE(document.page(0).objects.size(), std::size_t(2));
    }

    // On a sheet, a new object goes into the one label to design, even when
    // clicked in a greyed copy beside it.
    void objectsStayInTheLabelToDesign()
    {
        test::PromptRecorder prompts;
        DesignerWindow window;
        window.document().startNew();
        LabelStock stock;
        stock.brand = QStringLiteral("Prueba");
        stock.part = QStringLiteral("3x8");
        stock.paperMm = QSizeF(210, 297);
        stock.labelMm = QSizeF(66, 33.8);
        stock.columns = 3;
        stock.rows = 8;
        stock.firstMm = QPointF(5.7, 13);
        stock.stepMm = QSizeF(66, 33.8);
        window.document().setPageSetup(0, withLabelStock(pageSetupOf(window.document().page(0)), stock));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const ObjectRef made = test::insertByClick(window, ObjectKind::Text, QPointF(120, 20));
        QVERIFY(made.isValid());
        QCOMPARE(made.container.band, 0);
        const QRectF cell(5.7, 13, 66, 33.8);
        QVERIFY2(cell.contains(window.document().paperRect(made)),
                 qPrintable(QStringLiteral("%1 %2").arg(window.document().paperRect(made).left())
                                .arg(window.document().paperRect(made).top())));
    }

    // The panel sets a line's style, an object's Align and a text's growing
    // and shrinking, each one undo step; a style the panel does not offer is
    // shown by its name and kept.
    void panelEditsStyleAlignAndTextFit()
    {
        test::PromptRecorder prompts;
        DesignerWindow window;
        makeLabel(window.document());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        LabelDocument &document = window.document();
        const ObjectRef line = document.addObject(ObjectKind::Line, {0, -1}, QRectF(2, 20, 40, 0));
        const ObjectRef text = document.addObject(ObjectKind::Text, {0, -1}, QRectF(2, 2, 20, 6));
        PropertyPanel &panel = *window.properties();
        const int steps = document.undoStack().count();

        document.select(line);
        QComboBox *style = panel.frameStyleBox();
        QVERIFY(style->isVisibleTo(&panel));
        style->setCurrentIndex(style->findData(QStringLiteral("fsDashDot")));
        QCOMPARE(document.object(line).frame.style, QStringLiteral("fsDashDot"));

        document.select(text);
        QComboBox *align = panel.alignBox();
        align->setCurrentIndex(align->findData(int(labels::ObjectAlign::Width)));
        QCOMPARE(document.object(text).align, labels::ObjectAlign::Width);
        QCOMPARE(document.paperRect(text).width(), 60.0); // the label's whole width
        QVERIFY(panel.stretchBox()->isVisibleTo(&panel));
        panel.stretchBox()->setCurrentIndex(int(labels::StretchMode::ActualHeight));
        QCOMPARE(document.object(text).stretchMode, labels::StretchMode::ActualHeight);
        panel.shrinkBox()->click();
        QCOMPARE(document.object(text).autoShrink, QStringLiteral("FontSize"));
        QCOMPARE(document.undoStack().count(), steps + 4);

        // A style of another engine: listed by its name, selected, kept.
        labels::ReportObject odd = document.object(line);
        odd.frame.style = QStringLiteral("fsWavy");
        document.changeObject(line, odd, QStringLiteral("Estilo"));
        document.select(line);
        QCOMPARE(style->currentText(), QStringLiteral("fsWavy"));
        document.select(text);
        document.select(line);
        QCOMPARE(style->count(), 7);

        for (int i = 0; i < 5; ++i)
            document.undoStack().undo();
        QCOMPARE(document.object(line).frame.style, QStringLiteral("fsSolid"));
        QCOMPARE(document.object(text).align, labels::ObjectAlign::None);
        QCOMPARE(document.object(text).stretchMode, labels::StretchMode::DontStretch);
        QCOMPARE(document.object(text).autoShrink, QStringLiteral("None"));
    }
};

PESAVANTI_REGISTER_TEST(SheetsTest)
#include "tst_sheets.moc"
