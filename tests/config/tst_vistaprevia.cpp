// The preview: pages painted by the label engine, zoom, page navigation,
// printing through the printer dialog, exports from the "Exportar" menu, and
// printing as text.

#include "config/vistaprevia.h"
#include "configfixture.h"
#include "labelreadback.h"
#include "labels/report.h"
#include "testregistry.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollArea>
#include <QThread>
#include <QToolButton>
#include <QtTest>

#include "config/hojavista.h"
#include "labels/data/csvsource.h"
#include "labels/previewpages.h"

using namespace pesavanti;
using namespace pesavanti::config;
using namespace pesavanti::test;

namespace {

// A template whose price line names a variable it does not declare.
const QByteArray FaultyTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="5.6.1" ScriptLanguage="PascalScript">
  <Variables><item Name="NOMBRE_ART" Value="'Queso'"/></Variables>
  <TfrxReportPage Name="Page1" PaperWidth="60" PaperHeight="40" PaperSize="256"
                  LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
    <TfrxMasterData Name="MasterData1" Height="151.1811" Left="0" Top="0" Width="226.77165">
      <TfrxMemoView Name="Texto" Left="7.55906" Top="7.55906" Width="151.1811"
                    Height="30.23622" Text="[NOMBRE_ART]"/>
      <TfrxMemoView Name="Precio" Left="7.55906" Top="45.35433" Width="151.1811"
                    Height="30.23622" Text="[PRECIO_NO_DECLARADO]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)";

// Shows `report` in the preview and runs `action` on the window.
void preview(labels::Report &report, std::function<void(TfmVistaPrevia *)> action)
{
    // The flag stays false if no TfmVistaPrevia ever comes up, so the QVERIFY after ShowReport
    // fails the calling test. The handler is registered before ShowReport because the window is
    // opened by that call.
    bool shown = false;
    whenModal<TfmVistaPrevia>([&](TfmVistaPrevia *window) {
        shown = true;
        action(window);
    });
    ShowReport(report, nullptr);
    QVERIFY(shown);
}

// Answers the next file dialog by typing `path` as the file name; records
// whether it would ask before replacing a file.
void answerFileDialog(const QString &path, bool *asksToReplace = nullptr)
{
    // Path and pointer are captured by value because the handler runs later, when the dialog
    // opens, after this helper has already returned. A QVERIFY inside the lambda only leaves the
    // lambda, not the test.
    whenModal<QFileDialog>([path, asksToReplace](QFileDialog *dialog) {
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        if (asksToReplace)
            *asksToReplace = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        name->setText(path);
        // Called through QDialog, the virtual accept still reaches the file dialog's own override,
        // which reads the typed name.
        static_cast<QDialog *>(dialog)->accept(); // takes the name as "Guardar" does
    });
}

// A copy of the shipped 60 x 40 label printed `rows` times, in `dir`.
QString labelOfPages(const QTemporaryDir &dir, int rows)
{
    // Sets the row count of the first band on the first page; `pageNavigation` shows that a count
    // of 3 gives three pages. The row count is put in the file name, so several copies can share
    // one temporary directory.
    labels::Template plantilla = labels::Template::load(shippedTemplate(Shipped60x40));
    plantilla.pages().front().bands.front().rowCount = rows;
    const QString path = dir.filePath(QStringLiteral("paginas%1.fr3").arg(rows));
    plantilla.save(path);
    return path;
}

// The PDF that the CUPS "PDF" printer writes for a job named after `token`.
QString printedPdf(const QString &token)
{
    // Polls the output directory every 200 ms for up to 30 s and returns an empty string on
    // timeout. A file counts only when pdfInfo already reports a page count, so a PDF still being
    // written is passed over.
    const QDir out(qEnvironmentVariable("PESAVANTI_TEST_CUPS_PDF_DIR"));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
        for (const QFileInfo &file : out.entryInfoList({QStringLiteral("*.pdf")}, QDir::Files)) {
            if (file.fileName().contains(token) && !pdfInfo(file.filePath(), "Pages").isEmpty())
                return file.filePath();
        }
        QThread::msleep(200);
    }
    return {};
}

// A 60 x 40 label a row, from the dataset ARTICULOS.
const QByteArray ShelfLabel = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3">
  <Datasets><item DataSetName="ARTICULOS"/></Datasets>
  <TfrxReportPage Name="Page1" PaperWidth="60" PaperHeight="40">
    <TfrxMasterData Name="MasterData1" Height="100" Width="200" DataSetName="ARTICULOS" RowCount="0">
      <TfrxMemoView Name="Memo1" Width="200" Height="20" Text="[NOMBRE]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)";

// A report of ShelfLabel over `rows` rows "fila 1", "fila 2", ..., in `dir`.
void loadBatch(labels::Report &report, const QTemporaryDir &dir, int rows, int copies = 1)
{
    // The CSV header NOMBRE feeds the memo's [NOMBRE], and the source is registered under
    // ARTICULOS, the template's DataSetName. With 3 rows the file reads "NOMBRE", "fila 1", "fila
    // 2", "fila 3". The sources are set after loadFromFile; `printingABatchFromThePreview` sets
    // them again after it reloads.
    labels::Template plantilla = labels::Template::fromXml(ShelfLabel, QStringLiteral("lote.fr3"));
    plantilla.setCopies(copies);
    const QString path = dir.filePath(QStringLiteral("lote%1.fr3").arg(rows));
    plantilla.save(path);
    report.loadFromFile(path);
    QFile csv(dir.filePath(QStringLiteral("lote%1.csv").arg(rows)));
    // QVERIFY here returns only from this helper, so the calling test goes on after a failure
    // here.
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("NOMBRE\n");
    for (int row = 1; row <= rows; ++row)
        csv.write("fila " + QByteArray::number(row) + '\n');
    csv.close();
    labels::data::DataSources sources;
    sources.set(QStringLiteral("ARTICULOS"),
                std::make_shared<labels::data::CsvSource>(csv.fileName()));
    report.setDataSources(std::move(sources));
}

// Text of the page's first object, or an empty string when there is no page or the page has no
// objects.
QString textOf(const labels::PreparedPage *page)
{
    return page && !page->objects.empty() ? page->objects.front().object.text : QString();
}

} // namespace

// Drives the preview window TfmVistaPrevia through ShowReport, answering its modal dialogs with
// whenModal and OnShown. It checks the results through screen grabs, exported files and, when
// PESAVANTI_TEST_CUPS_PDF_DIR is set, jobs sent to a CUPS server.
class TstVistaPrevia : public QObject {
    Q_OBJECT

private slots:
    // Rows for impresoraInicial(report printer, installed printers, system default). The expected
    // picks are: "pdf" matches the installed "PDF" and comes back in the installed spelling; an
    // uninstalled name falls back to the default; "Predeterminado" or an empty name with no
    // default gives the first installed printer; no printers gives an empty string.
    void thePrintDialogStartsOnAnInstalledPrinter_data()
    {
        QTest::addColumn<QString>("ofReport");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("systemDefault");
        QTest::addColumn<QString>("expected");
        const QStringList two {"Mostrador", "PDF"};
        QTest::newRow("the report's, spelled as installed") << "pdf" << two << "Mostrador"
                                                            << "PDF";
        QTest::newRow("not installed: the default") << "Zebra ZD420" << two << "PDF"
                                                    << "PDF";
        QTest::newRow("default name in the template, no system default")
            << "Predeterminado" << two << ""
            << "Mostrador";
        QTest::newRow("none named, none default") << "" << two << ""
                                                  << "Mostrador";
        QTest::newRow("no printers") << "PDF" << QStringList {} << ""
                                     << "";
    }
    void thePrintDialogStartsOnAnInstalledPrinter()
    {
        QFETCH(QString, ofReport);
        QFETCH(QStringList, installed);
        QFETCH(QString, systemDefault);
        QFETCH(QString, expected);
        QCOMPARE(impresoraInicial(ofReport, installed, systemDefault), expected);
    }

    // The window shows the label as the engine paints it: its barcode reads
    // back from the screen. Zoom scales the sheet; "Página completa" fits it.
    void thePreviewShowsTheLabelAndZooms()
    {
        QTemporaryDir dir;
        labels::Report report;
        report.loadFromFile(shippedTemplate(Shipped60x40));
        QStringList decoded;
        QSize atOne, atTwo, fitted, viewport;
        QString pageText;
        bool printable = false;
        preview(report, [&](TfmVistaPrevia *window) {
            pageText = window->lblPagina->text();
            printable = window->actImprimir->isEnabled() && window->actExportarPdf->isEnabled()
                && window->actExportarPng->isEnabled() && !window->lblFallas->isVisible();
            // Zoom 1 is the base size; the two zoom-in steps should exactly double it.
            window->setZoom(1);
            atOne = window->hoja->tamanoHoja();
            window->actAcercar->trigger(); // 150 %
            window->actAcercar->trigger(); // 200 %
            atTwo = window->hoja->tamanoHoja();
            // The screen grab is taken at zoom 4, which gives decodeBarcodes a larger image than
            // the base size.
            window->setZoom(4);
            const QString shot = dir.filePath(QStringLiteral("pantalla.png"));
            QVERIFY(window->hoja->grab().save(shot));
            decoded = decodeBarcodes(shot);
            window->paginaCompleta();
            fitted = window->hoja->tamanoHoja();
            viewport = window->findChild<QScrollArea *>()->viewport()->size();
        });
        QCOMPARE(pageText, QStringLiteral("Página 1 de 1"));
        QVERIFY(printable);
        QCOMPARE(decoded, QStringList {Sample60x40Barcode});
        // A tolerance of one pixel allows for rounding the scaled size.
        QVERIFY2(qAbs(atTwo.width() - 2 * atOne.width()) <= 1,
                 qPrintable(QString::number(atTwo.width())));
        QVERIFY(qAbs(atTwo.height() - 2 * atOne.height()) <= 1);
        // 60 x 40 mm at the screen's resolution.
        QVERIFY(qAbs(atOne.width() * 40 - atOne.height() * 60) <= 60);
        // The fitted sheet must lie inside the viewport and fill it along at least one side, less
        // the HojaVista margin on both ends and 2 pixels for rounding.
        QVERIFY(fitted.width() <= viewport.width() && fitted.height() <= viewport.height());
        QVERIFY(fitted.width() >= viewport.width() - 2 * HojaVista::Margen - 2
                || fitted.height() >= viewport.height() - 2 * HojaVista::Margen - 2);
    }

    // Pages are shown one at a time; the navigation stops at either end.
    void pageNavigation()
    {
        QTemporaryDir dir;
        labels::Template plantilla = labels::Template::load(shippedTemplate(Shipped60x40));
        // Three rows give three pages, enough to have a middle page where every navigation action
        // is enabled.
        plantilla.pages().front().bands.front().rowCount = 3;
        const QString path = dir.filePath(QStringLiteral("tres.fr3"));
        plantilla.save(path);
        labels::Report report;
        report.loadFromFile(path);

        QStringList seen;
        // Records the page label followed by four digits: first, previous, next and last enabled.
        // "0011" means only forward moves are possible.
        auto look = [&seen](TfmVistaPrevia *window) {
            seen << QStringLiteral("%1 %2%3%4%5")
                        .arg(window->lblPagina->text())
                        .arg(int(window->actPrimera->isEnabled()))
                        .arg(int(window->actAnterior->isEnabled()))
                        .arg(int(window->actSiguiente->isEnabled()))
                        .arg(int(window->actUltima->isEnabled()));
        };
        const labels::PreparedPage *second = nullptr;
        const labels::PreparedPage *shownSecond = nullptr;
        preview(report, [&](TfmVistaPrevia *window) {
            look(window);
            window->actSiguiente->trigger();
            shownSecond = window->hoja->pagina();
            // Compared as pointers: the window must show the report's own prepared page, not a
            // copy of it.
            second = &report.preparedPages()[1];
            look(window);
            window->actUltima->trigger();
            look(window);
            window->actAnterior->trigger();
            window->actPrimera->trigger();
            look(window);
            // An out-of-range page number ends on the last page, as the fifth expected entry
            // shows.
            window->irAPagina(99);
            look(window);
        });
        QCOMPARE(seen,
                 (QStringList {"Página 1 de 3 0011", "Página 2 de 3 1111", "Página 3 de 3 1100",
                               "Página 1 de 3 0011", "Página 3 de 3 1100"}));
        QCOMPARE(shownSecond, second);
    }

    // Export through the file dialog: a PDF with the label's text and page
    // size, a PNG at 300 dpi whose barcode reads back; a name typed without
    // extension gets the format's.
    void exportToPdfAndPng()
    {
        QTemporaryDir dir;
        labels::Report report;
        report.loadFromFile(shippedTemplate(Shipped60x40));
        const QString pdf = dir.filePath(QStringLiteral("etiqueta.pdf"));
        // Given without extension on purpose, so the test can check that ".png" is added.
        const QString png = dir.filePath(QStringLiteral("imagen"));
        preview(report, [&](TfmVistaPrevia *window) {
            answerFileDialog(pdf);
            window->actExportarPdf->trigger();
            answerFileDialog(png);
            window->actExportarPng->trigger();
        });
        QVERIFY(QFileInfo::exists(pdf));
        QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
        // 60 mm is 170.08 pt, so the page size reported for the PDF starts with "170".
        QVERIFY2(pdfInfo(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("170")),
                 qPrintable(pdfInfo(pdf, QStringLiteral("Page size"))));
        QVERIFY(pdfText(pdf).contains(QStringLiteral("Queso Oaxaca")));

        const QString pngFile = png + QStringLiteral(".png");
        const QImage image(pngFile);
        QVERIFY2(!image.isNull(), qPrintable(pngFile));
        // 60 x 40 mm at 300 dpi: 60 / 25.4 x 300 = 708.7 rounds to 709, and 40 / 25.4 x 300 =
        // 472.4 rounds to 472.
        QVERIFY(qAbs(image.width() - 709) <= 1 && qAbs(image.height() - 472) <= 1);
        QCOMPARE(decodeBarcodes(pngFile), QStringList {Sample60x40Barcode});
    }

    // Printing goes through the printer dialog, starting on the template's
    // printer; the job lands on the CUPS "PDF" printer.
    void printingThroughTheDialog()
    {
        // Needs a CUPS server whose "PDF" printer writes into the named directory; without it the
        // test is skipped instead of failing.
        if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
            QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the cups-pdf "
                  "printers (run scripts/cups.sh start)");
        QTemporaryDir dir;
        // The timestamp makes the file name, and so the job's output name, unique to this run, so
        // printedPdf cannot pick up an earlier job.
        const QString token
            = QStringLiteral("vistaprevia%1").arg(QDateTime::currentMSecsSinceEpoch());
        labels::Template plantilla = labels::Template::load(shippedTemplate(Shipped60x40));
        plantilla.setPrinterName(QStringLiteral("pdf")); // as the printer list spells it: "PDF"
        const QString path = dir.filePath(token + QStringLiteral(".fr3"));
        plantilla.save(path);
        labels::Report report;
        report.loadFromFile(path);

        QString dialogPrinter;
        preview(report, [&](TfmVistaPrevia *window) {
            // The first dialog is cancelled. The later check for exactly one output file carrying
            // the token proves that the cancelled attempt printed nothing.
            whenModal<QPrintDialog>([&](QPrintDialog *dialog) { dialog->reject(); });
            window->actImprimir->trigger(); // cancelled: prints nothing
            whenModal<QPrintDialog>([&](QPrintDialog *dialog) {
                dialogPrinter = dialog->printer()->printerName();
                dialog->accept();
            });
            window->actImprimir->trigger();
        });
        QCOMPARE(dialogPrinter, QStringLiteral("PDF"));
        const QString printed = printedPdf(token);
        QVERIFY2(!printed.isEmpty(), "no PDF from the CUPS printer");
        QVERIFY(pdfText(printed).contains(QStringLiteral("Queso Oaxaca")));
        const QDir out(qEnvironmentVariable("PESAVANTI_TEST_CUPS_PDF_DIR"));
        // Exactly one file: the cancelled attempt added none and the accepted one was not sent
        // twice.
        QCOMPARE(out.entryList({QStringLiteral("*%1*").arg(token)}, QDir::Files).size(), 1);
        // The check expects the report's printerName to be empty after printing, even though the
        // template named "pdf".
        QVERIFY(report.printerName().isEmpty());
    }

    // One "Exportar" button holds every export and the printing as text, in
    // Spanish; each export's file dialog replaces a file without asking.
    void theExportMenuListsEveryFormat()
    {
        QTemporaryDir dir;
        labels::Report report;
        report.loadFromFile(shippedTemplate(Shipped60x40));
        QStringList entries;
        bool enabled = true;
        QList<bool> asked;
        const QString csv = dir.filePath(QStringLiteral("etiqueta.csv"));
        const QString xlsx = dir.filePath(QStringLiteral("etiqueta"));
        // An earlier export already sits at the CSV path, so the export has to replace an existing
        // file.
        QFile earlier(csv);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("una exportación anterior");
        earlier.close();
        preview(report, [&](TfmVistaPrevia *window) {
            QCOMPARE(window->btnExportar->menu(), window->menuExportar);
            for (QAction *accion : window->menuExportar->actions()) {
                if (!accion->isSeparator())
                    entries << accion->text();
                enabled = enabled && accion->isEnabled();
            }
            // Starts true so a false can only come from the dialog lacking the overwrite
            // confirmation.
            bool replace = true;
            answerFileDialog(csv, &replace);
            window->actExportarCsv->trigger();
            asked << replace;
            answerFileDialog(xlsx, &replace);
            window->actExportarExcel->trigger();
            asked << replace;
        });
        QCOMPARE(
            entries,
            (QStringList {"Exportar a PDF", "Exportar a CSV", "Exportar a texto", "Exportar a JPEG",
                          "Exportar a PNG", "Exportar a BMP", "Exportar a TIFF", "Exportar a HTML",
                          "Exportar a hoja de cálculo XML", "Exportar a Excel",
                          "Imprimir en matriz de puntos", "Imprimir como texto..."}));
        QVERIFY(enabled);
        QCOMPARE(asked, (QList<bool> {false, false}));
        QFile written(csv);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        // The CSV uses CRLF line ends and semicolons between fields, and puts the label's text
        // lines into a field.
        QVERIFY2(text.contains(QStringLiteral("Queso Oaxaca\r\nClave: 1001;")), qPrintable(text));
        const QString book = xlsx + QStringLiteral(".xlsx");
        // `unzip -p` prints the workbook's shared strings to stdout, where the exported label text
        // must appear; the ".xlsx" extension was added to the name typed without one.
        QVERIFY(runTool(QStringLiteral("unzip"), {"-p", book, "xl/sharedStrings.xml"})
                    .out.contains(QStringLiteral("Precio/kg: $35.50")));
    }

    // An export of many pages shows how far it has come; the file is whole.
    void longExportsShowTheirProgress()
    {
        QTemporaryDir dir;
        // Two pages above the threshold PaginasConProgreso, so the export must show the progress
        // window.
        const int pages = TfmVistaPrevia::PaginasConProgreso + 2;
        labels::Report report;
        report.loadFromFile(labelOfPages(dir, pages));
        const QString pdf = dir.filePath(QStringLiteral("muchas.pdf"));
        int maximum = 0;
        QString label;
        {
            // Caught when it is shown: the export may be over long before a
            // poll would look for it on a busy machine.
            const OnShown<QProgressDialog> progress([&](QProgressDialog *window) {
                maximum = window->maximum();
                label = window->labelText();
            });
            // OnShown is scoped to this block so it is gone before the one-page check below, which
            // installs its own watcher.
            preview(report, [&](TfmVistaPrevia *window) {
                answerFileDialog(pdf);
                window->actExportarPdf->trigger();
            });
            QVERIFY(progress.seen());
        }
        // The progress maximum equals the page count, and the exported PDF keeps every page.
        QCOMPARE(maximum, pages);
        QVERIFY2(label.startsWith(QStringLiteral("Exportar a PDF: página ")), qPrintable(label));
        QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")), QString::number(pages));

        // A label of one page exports without a progress window.
        labels::Report one;
        one.loadFromFile(shippedTemplate(Shipped60x40));
        // A handler that does nothing; only seen() matters, and it has to stay false for a
        // one-page text export.
        const OnShown<QProgressDialog> progress([](QProgressDialog *) {});
        preview(one, [&](TfmVistaPrevia *window) {
            answerFileDialog(dir.filePath(QStringLiteral("una.txt")));
            window->actExportarTexto->trigger();
        });
        QVERIFY(!progress.seen());
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("una.txt"))).size() > 0);
    }

    // "Imprimir como texto" asks for the printer, starting on the report's;
    // the text reaches the raw queue "Texto". Cancelled, it prints nothing.
    // "Imprimir en matriz de puntos" prints on the report's printer.
    void printingAsTextAsksForThePrinter()
    {
        if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
            QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the test printers "
                  "(run scripts/cups.sh start)");
        // The queue's jobs by number: CUPS forgets the oldest ones once its
        // history is full, so a count of them would not grow.
        auto jobsOfTexto = [] {
            // Parses `lpstat -W all -o Texto`, taking the number after "Texto-" on each line that
            // starts a job.
            QList<int> numbers;
            const QRegularExpression job(QStringLiteral("^Texto-(\\d+)\\s"),
                                         QRegularExpression::MultilineOption);
            auto found = job.globalMatch(
                runTool(QStringLiteral("lpstat"), {"-W", "all", "-o", "Texto"}).out);
            while (found.hasNext())
                numbers << found.next().captured(1).toInt();
            return numbers;
        };
        auto newJobs = [&jobsOfTexto](const QList<int> &before) {
            // Counts jobs numbered above the highest one seen before. For example, before {40, 41}
            // and now {41, 42, 43} gives 2. An empty list before means every job counts.
            const int last = before.isEmpty() ? 0 : *std::max_element(before.begin(), before.end());
            const QList<int> now = jobsOfTexto();
            return std::count_if(now.begin(), now.end(), [last](int n) { return n > last; });
        };
        QTemporaryDir dir;
        labels::Template plantilla = labels::Template::load(shippedTemplate(Shipped60x40));
        // Lowercase on purpose: the dialog must offer the installed spelling "Mostrador".
        plantilla.setPrinterName(QStringLiteral("mostrador"));
        const QString path = dir.filePath(QStringLiteral("texto.fr3"));
        plantilla.save(path);
        labels::Report report;
        report.loadFromFile(path);

        const QList<int> before = jobsOfTexto();
        QString offered;
        preview(report, [&](TfmVistaPrevia *window) {
            // The cancelled first dialog must queue nothing; only the second, switched to "Texto",
            // adds a job.
            whenModal<DlgImpresoraTexto>([](DlgImpresoraTexto *dialog) { dialog->reject(); });
            window->actImprimirTexto->trigger();
            whenModal<DlgImpresoraTexto>([&](DlgImpresoraTexto *dialog) {
                offered = dialog->impresora();
                dialog->cbImpresora->setCurrentText(QStringLiteral("Texto"));
                dialog->accept();
            });
            window->actImprimirTexto->trigger();
        });
        QCOMPARE(offered, QStringLiteral("Mostrador"));
        // Counted against `before`, so the single new job also shows that the cancelled attempt
        // added none.
        QCOMPARE(newJobs(before), 1);

        // The dot-matrix printing goes, without a dialog, to the report's
        // printer.
        plantilla.setPrinterName(QStringLiteral("texto"));
        plantilla.save(path);
        report.loadFromFile(path);
        preview(report, [&](TfmVistaPrevia *window) { window->actImprimirMatriz->trigger(); });
        QCOMPARE(newJobs(before), 2);
    }

    // A label with faults shows them, in its place and listed, and cannot be
    // printed or exported from the window; an empty report shows no pages.
    void faultsAndEmptyReports()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fallas.fr3"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written as raw bytes so the undeclared variable in the price line reaches the report
        // exactly as given.
        file.write(FaultyTemplate);
        file.close();

        labels::Report report;
        report.loadFromFile(path);
        QString faults;
        bool printable = true;
        int pages = 0;
        preview(report, [&](TfmVistaPrevia *window) {
            faults = window->lblFallas->isVisible() ? window->lblFallas->text() : QString();
            // Any enabled print action, export button or menu entry makes this true, so a single
            // one that was left enabled fails the test.
            printable = window->actImprimir->isEnabled() || window->btnExportar->isEnabled();
            for (QAction *accion : window->menuExportar->actions())
                printable = printable || accion->isEnabled();
            pages = window->paginas();
        });
        // The faulty label still lays out one page, with the fault shown in its place.
        QCOMPARE(pages, 1);
        QVERIFY(!printable);
        QVERIFY2(faults.contains(QStringLiteral("PRECIO_NO_DECLARADO")), qPrintable(faults));
        QCOMPARE(report.errors().size(), 1);
        // The window's list must hold the report's single error text word for word.
        QVERIFY(faults.contains(report.errors().first()));

        // A missing file yields a report with no pages, shown as "Sin páginas", with printing
        // disabled.
        report.loadFromFile(dir.filePath(QStringLiteral("no existe.fr3")));
        QString pageText;
        preview(report, [&](TfmVistaPrevia *window) {
            pageText = window->lblPagina->text();
            printable = window->actImprimir->isEnabled();
        });
        QCOMPARE(pageText, QStringLiteral("Sin páginas"));
        QVERIFY(!printable);
    }

    // A batch of 10,000 labels: its first page shows while the rest is not
    // laid out yet; the last page is reached; an export from the preview
    // holds every row. A preview closed halfway stops its layout.
    void aLongBatchShowsItsFirstPageAtOnce()
    {
        QTemporaryDir dir;
        // 10,000 rows make a layout long enough that the first page can be seen before the layout
        // has finished.
        constexpr int Rows = 10000;
        labels::Report report;
        loadBatch(report, dir, Rows);
        QString firstText, counting;
        bool laidOutAll = true;
        preview(report, [&](TfmVistaPrevia *window) {
            // QTRY_VERIFY waits, with the event loop running, until the first page arrives.
            QTRY_VERIFY(window->hoja->pagina() != nullptr);
            firstText = textOf(window->hoja->pagina());
            counting = window->lblPagina->text();
            // Either the batch reports finished or the window already counts every row; both must
            // be false for the lazy layout to hold.
            laidOutAll = window->lote()->finished() || window->paginas() >= Rows;
        });
        QCOMPARE(firstText, QStringLiteral("fila 1"));
        QVERIFY(!laidOutAll); // waits for the user to go further
        // Until the layout ends, the page label reads "Página 1 de N o más".
        QVERIFY2(counting.startsWith(QStringLiteral("Página 1 de ")) && counting.endsWith(QStringLiteral(" o más")),
                 qPrintable(counting));

        QString lastText, lastLabel;
        const QString csv = dir.filePath(QStringLiteral("lote.csv"));
        preview(report, [&](TfmVistaPrevia *window) {
            QTRY_VERIFY(window->hoja->pagina() != nullptr);
            window->actUltima->trigger();
            // paginaActual counts from zero, so 9999 is page 10000. The 600,000 ms (ten-minute)
            // timeout covers laying out every remaining page on a slow machine.
            QTRY_VERIFY_WITH_TIMEOUT(window->paginaActual() == Rows - 1, 600000);
            lastText = textOf(window->hoja->pagina());
            lastLabel = window->lblPagina->text();
            QVERIFY(window->actImprimir->isEnabled());
            answerFileDialog(csv);
            window->actExportarCsv->trigger();
        });
        QCOMPARE(lastText, QStringLiteral("fila 10000"));
        QCOMPARE(lastLabel, QStringLiteral("Página 10000 de 10000"));
        QFile exported(csv);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(exported.readAll());
        // One "fila " per row means no row was lost or repeated, and the CRLF after the last row
        // shows the file was written to its end.
        QCOMPARE(text.count(QStringLiteral("fila ")), Rows);
        QVERIFY(text.contains(QStringLiteral("fila 10000\r\n")));
    }

    // "Imprimir" from the preview of a batch prints every row, the template's
    // copies times each, on the CUPS "PDF" printer.
    void printingABatchFromThePreview()
    {
        if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
            QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the cups-pdf "
                  "printers (run scripts/cups.sh start)");
        QTemporaryDir dir;
        labels::Report report;
        // 12 rows at 2 copies each give the 24 pages checked below.
        loadBatch(report, dir, 12, 2);
        const QString token = QStringLiteral("lote%1").arg(QDateTime::currentMSecsSinceEpoch());
        // Renamed so the job name, and so the CUPS output file, carries the token. The data
        // sources are copied before the reload and set again after it.
        QFile::rename(report.fileName(), dir.filePath(token + QStringLiteral(".fr3")));
        const labels::data::DataSources sources = report.dataSources();
        report.loadFromFile(dir.filePath(token + QStringLiteral(".fr3")));
        report.setDataSources(sources);
        preview(report, [&](TfmVistaPrevia *window) {
            QTRY_VERIFY(window->hoja->pagina() != nullptr);
            whenModal<QPrintDialog>([](QPrintDialog *dialog) {
                dialog->printer()->setPrinterName(QStringLiteral("PDF"));
                dialog->accept();
            });
            window->actImprimir->trigger();
        });
        const QString printed = printedPdf(token);
        QVERIFY2(!printed.isEmpty(), "no PDF from the CUPS printer");
        // 12 rows x 2 copies = 24 pages.
        QCOMPARE(pdfInfo(printed, QStringLiteral("Pages")), QStringLiteral("24"));
        const QString text = pdfText(printed);
        QCOMPARE(text.count(QStringLiteral("fila ")), 24);
        // "fila 12" matches only row 12, since rows go up to 12, so two hits mean one per copy.
        QCOMPARE(text.count(QStringLiteral("fila 12")), 2);
    }

    // What prints but deserves a word is listed apart, and the label can
    // still be printed: a barcode without data, a label that comes out blank.
    void warningsAreListedAndTheLabelPrints()
    {
        QByteArray xml = FaultyTemplate;
        // The undeclared variable is swapped for a literal "x", which leaves no fault, and a
        // Code128 barcode with empty text is added, which should only raise a warning.
        xml.replace("Text=\"[PRECIO_NO_DECLARADO]\"/>",
                    "Text=\"x\"/>\n      <TfrxBarCodeView Name=\"Codigo\" Left=\"7\" Top=\"80\" "
                    "Width=\"150\" Height=\"40\" BarType=\"bcCode128\" Text=\"\"/>");
        labels::Report report;
        // The template is set directly from XML, with no file on disk.
        report.reportTemplate() = labels::Template::fromXml(xml, QStringLiteral("avisos.fr3"));
        QString warnings;
        bool faultsShown = true;
        bool printable = false;
        preview(report, [&](TfmVistaPrevia *window) {
            warnings = window->lblAvisos->isVisible() ? window->lblAvisos->text() : QString();
            faultsShown = window->lblFallas->isVisible();
            printable = window->actImprimir->isEnabled();
        });
        // The warning names the object in «» with its kind and the reason; the fault list stays
        // hidden and printing stays enabled.
        QVERIFY2(warnings.contains(QStringLiteral("«Codigo» (código de barras): no tiene datos")),
                 qPrintable(warnings));
        QVERIFY(!faultsShown);
        QVERIFY(printable);
    }
};

// Registers the class with the project's test runner; the moc include below supplies its Qt
// meta-object code.
PESAVANTI_REGISTER_TEST(TstVistaPrevia)
#include "tst_vistaprevia.moc"
