// Labels printed from data: a data band prints one label per row of its
// dataset's source, with copies, a start on a partly used sheet, user
// datasets read by bare column names, and real label sheets read back.
#include "common/error.h"
#include "labelreadback.h"
#include "labels/data/csvsource.h"
#include "labels/layout/preparer.h"
#include "labels/report.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::labels;

namespace {

// The corpus of real templates is found by a build-time path. The slots that use it skip when it
// is absent.
const QString Corpus = QStringLiteral(PESAVANTI_FR3_CORPUS_DIR);

// Unlike the CSV test's helper, this one writes to the exact path it is given, so a second write
// to that path replaces the first. Whether the open succeeds is not checked.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// A 60×40 mm label whose data band is bound to the dataset "Articulos" (or a
// user dataset), with `memo` as its text.
QByteArray labelXml(const QString &memo, const QString &extra = {})
{
    // The memo text is HTML-escaped because it goes into an XML attribute, so the quotes in
    // [Articulos."NOMBRE"] survive loading. The extra argument is inserted unescaped after the
    // variables. The declared variable model lets a test check that a data column of the same name
    // wins over it.
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3" ScriptLanguage="PascalScript">
  <Datasets><item DataSetName="Articulos"/></Datasets>
  <Variables><item Name="model" Value="'del diseño'"/></Variables>
  %2
  <TfrxReportPage Name="Page1" PaperWidth="60" PaperHeight="40" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
    <TfrxMasterData Name="MasterData1" Left="0" Top="0" Width="226" Height="151" DataSetName="Articulos" RowCount="0">
      <TfrxMemoView Name="Memo1" Left="4" Top="4" Width="200" Height="20" Text="%1"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)")
        .arg(memo.toHtmlEscaped(), extra)
        .toUtf8();
}

// One label a sheet, with the page number in the page footer.
const QByteArray FooterLabel = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3">
  <TfrxReportPage Name="Page1" PaperWidth="60" PaperHeight="40" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
    <TfrxMasterData Name="MasterData1" Top="0" Height="100" Width="200" DataSetName="Articulos" RowCount="0">
      <TfrxMemoView Name="Memo1" Width="200" Height="20" Text="[N]"/>
    </TfrxMasterData>
    <TfrxPageFooter Name="PageFooter1" Top="120" Height="30" Width="200">
      <TfrxMemoView Name="Memo2" Width="200" Height="20" Text="[Page#]"/>
    </TfrxPageFooter>
  </TfrxReportPage>
</TfrxReport>)";

// Five rows of prices over two sheets: the page footer totals its sheet,
// the data band's footer and the summary the whole batch.
const QByteArray TotalsLabel = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3">
  <TfrxReportPage Name="Page1" PaperWidth="60" PaperHeight="40" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
    <TfrxMasterData Name="MasterData1" Top="0" Height="30" Width="200" DataSetName="Articulos" RowCount="0">
      <TfrxMemoView Name="Nombre" Width="200" Height="20" Text="[N]"/>
    </TfrxMasterData>
    <TfrxFooter Name="Footer1" Top="40" Height="10" Width="200">
      <TfrxMemoView Name="Total" Width="200" Height="10" Text="[SUM(&#60;Articulos.&#34;PRECIO&#34;&#62;, MasterData1)] [COUNT(MasterData1)]"/>
    </TfrxFooter>
    <TfrxReportSummary Name="Summary1" Top="60" Height="10" Width="200">
      <TfrxMemoView Name="Cifras" Width="200" Height="10" Text="[AVG(&#60;Articulos.&#34;PRECIO&#34;&#62;,MasterData1)] [MIN(&#60;Articulos.&#34;PRECIO&#34;&#62;, MasterData1)] [MAX(&#60;Articulos.&#34;PRECIO&#34;&#62;, MasterData1)]"/>
    </TfrxReportSummary>
    <TfrxPageFooter Name="PageFooter1" Top="120" Height="30" Width="200">
      <TfrxMemoView Name="DeLaHoja" Width="200" Height="20" Text="[SUM(&#60;Articulos.&#34;PRECIO&#34;&#62;, MasterData1)]"/>
    </TfrxPageFooter>
  </TfrxReportPage>
</TfrxReport>)";

// The fixture owns the scratch folder and the report. A test calls load, then data, then texts or
// an export, and the files written into dir live as long as the fixture.
struct Fixture {
    QTemporaryDir dir;
    Report report;

    void load(const QByteArray &xml)
    {
        // Every load writes to etiqueta.fr3, replacing the template loaded before it.
        report.loadFromFile(writeFile(dir.filePath(QStringLiteral("etiqueta.fr3")), xml));
    }
    void data(const QString &dataset, const QByteArray &csv)
    {
        // A new set holding only this dataset replaces whatever sources were set before. The
        // aggregates slot relies on this when it loads a second CSV.
        data::DataSources sources;
        sources.set(dataset, std::make_shared<data::CsvSource>(writeFile(
                                 dir.filePath(dataset + QStringLiteral(".csv")), csv)));
        report.setDataSources(std::move(sources));
    }
    // The texts of the prepared pages, one list per page.
    QList<QStringList> texts()
    {
        // Each call prepares the report again, so options set since the last call take effect. The
        // texts of each page are collected in the order of its objects.
        report.prepare();
        QList<QStringList> pages;
        for (const PreparedPage &page : report.preparedPages()) {
            QStringList texts;
            for (const PreparedObject &object : page.objects)
                texts << object.object.text;
            pages << texts;
        }
        return pages;
    }
};

} // namespace

class TestDataPrint : public QObject {
    Q_OBJECT

private slots:
    void dataBandPrintsOneLabelPerRow_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QList<QStringList>>("pages");
        // Each row prints on a page of its own, and a value read through [DS."FIELD"] keeps its
        // text, "116.00".
        QTest::newRow("[DS.\"FIELD\"]") << "[Articulos.\"NOMBRE\"] [Articulos.\"PRECIO\"]"
                                        << QList<QStringList> {{"Queso 116.00"}, {"Pan D'Oro 35.50"}};
        // Inside an expression the field is read as a number: 116.00 × 2 formats as 232.0, and
        // 35.50 × 2 as 71.0.
        QTest::newRow("<DS.\"FIELD\"> in an expression, as a number")
            << "[FormatFloat('0.0', <Articulos.\"PRECIO\"> * 2)]"
            << QList<QStringList> {{"232.0"}, {"71.0"}};
        // The CSV column is named MODEL in capitals, yet [model] reads it instead of the declared
        // variable 'del diseño'.
        QTest::newRow("bare column beats the declared variable")
            << "[model]/[NOMBRE]" << QList<QStringList> {{"A-1/Queso"}, {"B-2/Pan D'Oro"}};
        // Line numbers the printed rows starting from 1.
        QTest::newRow("Line is the row") << "[Line]" << QList<QStringList> {{"1"}, {"2"}};
    }
    void dataBandPrintsOneLabelPerRow()
    {
        QFETCH(QString, memo);
        QFETCH(QList<QStringList>, pages);
        Fixture fixture;
        fixture.load(labelXml(memo));
        // The second name is quoted because it contains a quote character.
        fixture.data(QStringLiteral("Articulos"),
                     "NOMBRE;PRECIO;MODEL\nQueso;116.00;A-1\n\"Pan D'Oro\";35.50;B-2\n");
        QCOMPARE(fixture.texts(), pages);
        // A run where every band has rows and every field resolves leaves no notices.
        QVERIFY(fixture.report.notices().isEmpty());
    }

    // A user dataset declared in the template takes the CSV by its dataset name. [power] reads the
    // CSV column and not the variable of the same name.
    void userDatasetTakesItsRowsByColumnName()
    {
        Fixture fixture;
        fixture.load(QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.15">
  <TfrxUserDataSet Name="Etiquetas" UserName="Etiquetas" Fields.Text="model&#13;&#10;power"/>
  <Variables><item Name="power" Value="'0 W'"/></Variables>
  <TfrxReportPage Name="Page1" PaperWidth="40" PaperHeight="30">
    <TfrxMasterData Name="MasterData1" Height="100" Width="150" DataSet="Etiquetas" DataSetName="Etiquetas" RowCount="0">
      <TfrxMemoView Name="Memo1" Width="140" Height="20" Text="[model] [power]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)").toUtf8());
        // This CSV uses commas, unlike the others, so the separator is detected per file.
        fixture.data(QStringLiteral("Etiquetas"), "model,power\nSD-01,2000 W\nSD-02,1500 W\n");
        QCOMPARE(fixture.texts(), (QList<QStringList> {{"SD-01 2000 W"}, {"SD-02 1500 W"}}));
    }

    // When no column name is given, COPIAS is read. 0 copies drops the row (b), an empty cell
    // prints it once (c), and a chosen column such as CANT replaces COPIAS completely.
    void copiesColumnRepeatsEachRow_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("error");
        QTest::newRow("COPIAS by default") << QString() << QByteArray("N;COPIAS\na;2\nb;0\nc;\nd;1\n")
                                           << QStringList {"a", "a", "c", "d"} << QString();
        QTest::newRow("a column chosen") << "CANT" << QByteArray("N;CANT;COPIAS\na;1;5\nb;3;5\n")
                                         << QStringList {"a", "b", "b", "b"} << QString();
        QTest::newRow("not a whole number")
            << QString() << QByteArray("N;COPIAS\na;1\nb;dos\n") << QStringList()
            << "Las copias de la línea 3 deben ser un número entero de 0 a 10000, no «dos».";
        QTest::newRow("chosen column missing")
            << "CANTIDAD" << QByteArray("N\na\n") << QStringList()
            << "El origen de datos de «Articulos» no tiene la columna de copias «CANTIDAD».";
    }
    void copiesColumnRepeatsEachRow()
    {
        QFETCH(QString, column);
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, labels);
        QFETCH(QString, error);
        Fixture fixture;
        fixture.load(labelXml(QStringLiteral("[Articulos.\"N\"]")));
        fixture.data(QStringLiteral("Articulos"), csv);
        // The second option is the place to start at on the sheet; 1 is the first place.
        fixture.report.setDataPrintOptions({column, 1});
        // Either the labels print and no error was expected, or the call throws and the expected
        // text must be in its message. A throw when no error was expected fails the QVERIFY2.
        try {
            QStringList printed;
            for (const QStringList &page : fixture.texts())
                printed << page;
            QVERIFY(error.isEmpty());
            QCOMPARE(printed, labels);
        } catch (const Error &fault) {
            QVERIFY2(!error.isEmpty() && fault.message().contains(error),
                     qPrintable(fault.message()));
        }
    }

    // Each sheet's footer shows its own page number, also when the sheets
    // are handed out one by one.
    void pageFootersCountTheSheets()
    {
        // One row fills one sheet, so three rows give three sheets.
        Fixture fixture;
        fixture.load(FooterLabel);
        fixture.data(QStringLiteral("Articulos"), "N\na\nb\nc\n");
        // The footer's page number comes first in each page's object list, ahead of the row's
        // text.
        QCOMPARE(fixture.texts(), (QList<QStringList> {{"1", "a"}, {"2", "b"}, {"3", "c"}}));
        const QString pdf = fixture.dir.filePath(QStringLiteral("pies.pdf"));
        // The PDF is written sheet by sheet, and each page must still carry its own number.
        fixture.report.exportPdf(pdf);
        for (const auto &[page, expected] : {std::pair {"1", "a 1"}, {"2", "b 2"}, {"3", "c 3"}}) {
            // pdftotext reads a single page, chosen by -f and -l, and writes it to standard output
            // ("-"). simplified() turns the text into "a 1" and so on.
            const QString text = test::runTool(QStringLiteral("pdftotext"),
                                               {QStringLiteral("-f"), QLatin1String(page),
                                                QStringLiteral("-l"), QLatin1String(page), pdf,
                                                QStringLiteral("-")})
                                     .out.simplified();
            QCOMPARE(text, QLatin1String(expected));
        }
    }

    // Aggregates over a band fed from a source count its rows as they print,
    // laid out at once or streamed to a file; a value that is not a number
    // is named.
    void aggregatesCountTheSourcedRows()
    {
        // Four rows fit on the first sheet. Its page footer sums 1.50+2+3+4 = 10.5. The second
        // sheet holds e, its own page sum 10.25, the band footer's sum 20.75 with count 5, and the
        // summary's average 20.75/5 = 4.15, minimum 1.5 and maximum 10.25.
        Fixture fixture;
        fixture.load(TotalsLabel);
        fixture.data(QStringLiteral("Articulos"), "N;PRECIO\na;1.50\nb;2\nc;3\nd;4\ne;10.25\n");
        QCOMPARE(fixture.texts(),
                 (QList<QStringList> {{"10.5", "a", "b", "c", "d"},
                                      {"10.25", "e", "20.75 5", "4.15 1.5 10.25"}}));
        const QString text = fixture.dir.filePath(QStringLiteral("totales.txt"));
        // The text export goes through the streamed path, and it must reach the same figures as
        // the layout done all at once.
        fixture.report.exportTo(exports::Format::Text, text);
        QFile file(text);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        QVERIFY2(written.contains(QStringLiteral("20.75 5")) && written.contains(QStringLiteral("10.5"))
                     && written.contains(QStringLiteral("4.15 1.5 10.25")),
                 qPrintable(written));

        // This replaces the first CSV. Because "dos" is not a number, SUM must throw and name the
        // value and its row.
        fixture.data(QStringLiteral("Articulos"), "N;PRECIO\na;1\nb;dos\n");
        try {
            fixture.report.prepare();
            QFAIL("a sum over a text printed");
        } catch (const Error &error) {
            QVERIFY2(error.message().contains(QStringLiteral("SUM solo suma números, no «dos» (fila 2)")),
                     qPrintable(error.message()));
        }
    }

    // A streamed print takes the template's own copy count times each row's.
    void streamedPrintHonoursTheTemplatesCopies()
    {
        // The rows ask for 2 and 1 copies and the template asks for 2, so the print is (2 + 1) × 2
        // = 6 sheets. Four of them are a, which is what the text count checks.
        Fixture fixture;
        fixture.load(labelXml(QStringLiteral("[Articulos.\"N\"]")));
        fixture.data(QStringLiteral("Articulos"), "N;COPIAS\na;2\nb;1\n");
        fixture.report.reportTemplate().setCopies(2);
        int told = 0;
        // Only the third callback is set. It is called once for each label the print hands out, so
        // it must be called 6 times.
        fixture.report.setBatchControl({{}, {}, [&told](const DataLabel &) { ++told; }});
        const QString folder = fixture.dir.filePath(QStringLiteral("impresas"));
        // With no dialog, print runs unattended, and the file printer prefix sends the job as a
        // PDF into the given folder.
        fixture.report.setShowDialog(false);
        fixture.report.setPrinterName(Report::FilePrinterPrefix + folder);
        QVERIFY(fixture.report.print());
        const QStringList printed = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        // The whole job goes into a single PDF, not one file per copy.
        QCOMPARE(printed.size(), 1);
        const QString pdf = QDir(folder).filePath(printed.front());
        QCOMPARE(test::pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("6"));
        QCOMPARE(test::pdfText(pdf).count(QLatin1Char('a')), 4);
        QCOMPARE(told, 6);
        // An export is not a print: one of each.
        const QString exported = fixture.dir.filePath(QStringLiteral("exportada.pdf"));
        fixture.report.exportPdf(exported);
        // The export applies only each row's copies, 2 + 1 = 3 pages, and not the template's copy
        // count.
        QCOMPARE(test::pdfInfo(exported, QStringLiteral("Pages")), QStringLiteral("3"));
    }

    // Exports other than PDF take a batch page by page too: each format
    // holds every row, and a cancelled export leaves nothing behind.
    void streamedExportsHoldEveryRow()
    {
        // Thirty rows, one per page, for each format in turn.
        Fixture fixture;
        fixture.load(labelXml(QStringLiteral("[Articulos.\"N\"]")));
        QByteArray csv("N\n");
        for (int row = 1; row <= 30; ++row)
            csv += "fila " + QByteArray::number(row) + '\n';
        fixture.data(QStringLiteral("Articulos"), csv);
        const auto read = [&](const QString &name) {
            QFile file(fixture.dir.filePath(name));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        fixture.report.exportTo(exports::Format::Text, fixture.dir.filePath(QStringLiteral("l.txt")));
        // Pages in the text export are separated by form feeds, so 30 pages give 29 of them.
        QCOMPARE(read(QStringLiteral("l.txt")).count(QLatin1Char('\f')), 29);
        fixture.report.exportTo(exports::Format::Csv, fixture.dir.filePath(QStringLiteral("l.csv")));
        QCOMPARE(read(QStringLiteral("l.csv")).count(QStringLiteral("fila ")), 30);
        fixture.report.exportTo(exports::Format::Html, fixture.dir.filePath(QStringLiteral("l.html")));
        QCOMPARE(read(QStringLiteral("l.html")).count(QStringLiteral("class=\"page\"")), 30);
        exports::Options lowResolution;
        lowResolution.dotsPerInch = 50;
        // The PNG export writes one file per page, with "-N" added to the name. Page 30 must exist
        // and page 31 must not.
        fixture.report.exportTo(exports::Format::Png, fixture.dir.filePath(QStringLiteral("l.png")),
                                lowResolution);
        QVERIFY(QFile::exists(fixture.dir.filePath(QStringLiteral("l-30.png"))));
        QVERIFY(!QFile::exists(fixture.dir.filePath(QStringLiteral("l-31.png"))));

        int asked = 0;
        // The cancel callback answers true from its eleventh call on. It is reset before each
        // format, so each export is stopped partway through.
        fixture.report.setBatchControl({[&asked] { return ++asked > 10; }, {}, {}});
        for (const QString &name : {QStringLiteral("c.png"), QStringLiteral("c.txt")}) {
            asked = 0;
            QVERIFY_THROWS_EXCEPTION(Error, fixture.report.exportTo(
                                                name.endsWith(QLatin1String("png"))
                                                    ? exports::Format::Png
                                                    : exports::Format::Text,
                                                fixture.dir.filePath(name), lowResolution));
        }
        // After both cancelled exports, no file starting with c is left in the folder, not even
        // the PNG pages already written.
        QCOMPARE(QDir(fixture.dir.path()).entryList({QStringLiteral("c*")}, QDir::Files),
                 QStringList());
    }

    // A band bound to a dataset without a source prints nothing, and the
    // preview says so and why the label is blank.
    void dataBandWithoutSourceSaysSo()
    {
        // No data source is set for Articulos.
        Fixture fixture;
        fixture.load(labelXml(QStringLiteral("[Articulos.\"N\"]")));
        fixture.report.prepare();
        // Two notices are expected: one naming the band with no data, and one explaining why the
        // label prints blank.
        QCOMPARE(fixture.report.notices(),
                 (QStringList {"«MasterData1» no tiene datos: elija un origen de datos",
                               "La etiqueta sale en blanco: su contenido está en bandas de datos "
                               "sin filas: MasterData1 (datos de Articulos)."}));
    }

    // "Empezar en la etiqueta N": on a sheet of three labels across, the
    // first row of the CSV goes to the fifth place (second row, second column).
    void startAtLeavesThePlacesBeforeBlank()
    {
        Fixture fixture;
        // An empty report after loading means the corpus file was not found.
        fixture.report.loadFromFile(Corpus + QStringLiteral("/label-sheet-a4-3col-ean13-zoom.fr3"));
        if (fixture.report.isEmpty())
            QSKIP("the shared corpus of real-world templates is not beside the project");
        // The template's dataset name is used as it stands. With the default start the two rows
        // take the first and second places.
        fixture.data(QStringLiteral("frx_capa_embalagem"),
                     "CODIGO_BARRA;COD_PRODUTO;NOM_PRODUTO\n7501234567893;1;Uno\n7501234567893;2;Dos\n");
        fixture.report.prepare();
        const auto firstOf = [&](const QString &text) {
            for (const PreparedObject &object : fixture.report.preparedPages().front().objects) {
                if (object.object.text == text)
                    return object.object.geometry.topLeft();
            }
            return QPointF(-1, -1);
        };
        const QPointF alone = firstOf(QStringLiteral("1 - Uno"));
        const QPointF second = firstOf(QStringLiteral("2 - Dos"));
        // The start place is 5. With three labels across, places 1–3 form the first row, so 5 is
        // the second column of the second row.
        fixture.report.setDataPrintOptions({QString(), 5});
        fixture.report.prepare();
        const QPointF moved = firstOf(QStringLiteral("1 - Uno"));
        // The second label's place is one column across; the fifth is one
        // row down from it.
        QCOMPARE(moved.x(), second.x());
        // The comparison is exact, so the moved label must sit precisely on the column of place 2
        // and one row pitch below place 1.
        QCOMPARE(moved.y(), alone.y() + 96 / PixelsPerMillimetre);
    }

    // Pages handed out one by one are those prepared at once, and a cancel
    // stops the batch and leaves no file.
    void streamedPagesAndCancel()
    {
        Fixture fixture;
        fixture.load(labelXml(QStringLiteral("[Articulos.\"N\"]")));
        QByteArray csv("N\n");
        for (int row = 1; row <= 50; ++row)
            csv += "fila " + QByteArray::number(row) + '\n';
        fixture.data(QStringLiteral("Articulos"), csv);
        const QString pdf = fixture.dir.filePath(QStringLiteral("lote.pdf"));
        // The batch of 50 rows is written as one PDF with 50 pages, and the last row's text must
        // be in it.
        fixture.report.exportPdf(pdf);
        QCOMPARE(test::pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("50"));
        QVERIFY(test::pdfText(pdf).contains(QStringLiteral("fila 50")));

        int asked = 0;
        // The cancel callback answers true from its eleventh call on, so the export stops partway
        // through.
        fixture.report.setBatchControl({[&asked] { return ++asked > 10; }, {}, {}});
        const QString cancelled = fixture.dir.filePath(QStringLiteral("cancelado.pdf"));
        try {
            fixture.report.exportPdf(cancelled);
            QFAIL("a cancelled batch was reported as done");
        } catch (const Error &error) {
            QVERIFY2(error.message().contains(QStringLiteral("cancel")), qPrintable(error.message()));
        }
        QVERIFY(!QFile::exists(cancelled));
        // Neither the target nor a .part file beside it may remain after the cancel.
        QVERIFY(!QFile::exists(cancelled + QStringLiteral(".part")));

        // Cancelled before its first row, a batch hands out no page at all:
        // a printer that cannot take a job back gets nothing.
        PrepareOptions options;
        // prepareReport is called directly. The options point at this local copy of the sources,
        // which has to outlive the call.
        const data::DataSources sources = fixture.report.dataSources();
        options.sources = &sources;
        qint64 handedOut = 0;
        // pageDone receives each finished page by move, and here it only counts them.
        options.pageDone = [&handedOut](PreparedPage &&) { ++handedOut; };
        options.cancelled = [] { return true; };
        const Template &plantilla = fixture.report.reportTemplate();
        // With cancelled always true, the result must report the cancel and pageDone must never
        // have been called.
        QVERIFY(prepareReport(plantilla, variablesOf(plantilla), options).cancelled);
        QCOMPARE(handedOut, qint64(0));
    }

    // A preview lays out the first rows only, says so, and is not printed as
    // the batch.
    void previewLaysOutTheFirstRows()
    {
        Fixture fixture;
        fixture.load(labelXml(QStringLiteral("[Articulos.\"N\"]")));
        QByteArray csv("N\n");
        for (int row = 1; row <= 50; ++row)
            csv += "fila " + QByteArray::number(row) + '\n';
        fixture.data(QStringLiteral("Articulos"), csv);
        // The third option caps the preview at 10 rows out of the 50.
        fixture.report.setDataPrintOptions({QString(), 1, 10});
        fixture.report.prepare();
        QCOMPARE(fixture.report.preparedPages().size(), std::size_t(10));
        // isPartial marks the prepared pages as a preview, so they are not the batch that gets
        // printed.
        QVERIFY(fixture.report.isPartial());
        QCOMPARE(fixture.report.notices(),
                 QStringList {"Vista previa de las primeras 10 filas de 50; al imprimir salen todas."});
    }

    // Each label printed from data is told with its source row: the journal's
    // hook.
    void everyLabelIsToldWithItsRow()
    {
        Fixture fixture;
        fixture.load(labelXml(QStringLiteral("[Articulos.\"N\"]")));
        fixture.data(QStringLiteral("Articulos"), "N;COPIAS\na;2\nb;1\n");
        QStringList told;
        fixture.report.setBatchControl({{}, {}, [&told](const DataLabel &label) {
                                            told << label.origin + QLatin1Char(':')
                                                    + label.values.join(QLatin1Char(','));
                                        }});
        fixture.report.exportPdf(fixture.dir.filePath(QStringLiteral("lote.pdf")));
        QCOMPARE(told, (QStringList {"línea 2:a,2", "línea 2:a,2", "línea 3:b,1"}));
    }

    // Real label sheets from the corpus filled from a CSV through the command
    // line: every row's text and barcode are on the sheet.
    void corpusSheetsFilledFromCsv_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QByteArray>("header");
        // In the row pattern %1 is the code and %2 the row number; in the text pattern %1 is the
        // row number.
        QTest::addColumn<QString>("rowPattern"); // %1 code, %2 number
        QTest::addColumn<QString>("textPattern"); // %1 number
        QTest::newRow("3 across, EAN-13 from a field")
            << "label-sheet-a4-3col-ean13-zoom.fr3" << "frx_capa_embalagem"
            << QByteArray("CODIGO_BARRA;COD_PRODUTO;NOM_PRODUTO") << "%1;%2;Producto %2"
            << "%1 - Producto %1";
        // Here %1 appears twice in the row pattern, so GTIN and CODBARRAS both get the same code.
        QTest::newRow("6 across, script hides the barcode without a code")
            << "label-sheet-a4-6col-ean13-script.fr3" << "frxTable"
            << QByteArray("GTIN;CODBARRAS;DESCRICAO;VALOR") << "%1;%1;Art %2;1.5"
            << "Art %1";
    }
    void corpusSheetsFilledFromCsv()
    {
        QFETCH(QString, file);
        QFETCH(QString, dataset);
        QFETCH(QByteArray, header);
        QFETCH(QString, rowPattern);
        QFETCH(QString, textPattern);
        // The corpus is optional, and a missing template skips the row instead of failing it.
        if (!QFile::exists(Corpus + QLatin1Char('/') + file))
            QSKIP("the shared corpus of real-world templates is not beside the project");
        QTemporaryDir dir;
        QByteArray csv = header + '\n';
        QStringList codes;
        for (int row = 1; row <= 14; ++row) {
            // The twelve digits are "7501000" followed by the row number padded to five digits, so
            // row 3 gives 750100000003.
            const QString code
                = test::ean13(QStringLiteral("7501000%1").arg(row, 5, 10, QLatin1Char('0')));
            codes << code;
            csv += rowPattern.arg(code).arg(row).toUtf8() + '\n';
        }
        const QString csvPath = writeFile(dir.filePath(QStringLiteral("datos.csv")), csv);
        const QString pdf = dir.filePath(QStringLiteral("hoja.pdf"));
        // The render tool is run as a separate process: the template, then --data with
        // dataset=csv, then the PDF to write. The test does not build a Report for this.
        const test::ProcessResult run = test::runTool(
            QStringLiteral(PESAVANTI_LABEL_RENDER),
            {Corpus + QLatin1Char('/') + file, QStringLiteral("--data"),
             dataset + QLatin1Char('=') + csvPath, QStringLiteral("--pdf"), pdf});
        // A failing run reports the tool's error output.
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QString text = test::pdfText(pdf);
        for (int row = 1; row <= 14; ++row)
            QVERIFY2(text.contains(textPattern.arg(row)), qPrintable(text));
        QStringList scanned = test::decodePdfBarcodes(pdf, dir.path());
        // Only scanned is sorted, because the order in which codes are found on the sheet need not
        // follow the rows. codes is compared as built row by row, so the check also needs exactly
        // 14 codes, with no code missing or extra.
        scanned.sort();
        QCOMPARE(scanned, codes);
    }
};

// The class is declared in this .cpp with Q_OBJECT, so the moc file included after this line is
// needed for it to build.
PESAVANTI_REGISTER_TEST(TestDataPrint)
#include "tst_dataprint.moc"
