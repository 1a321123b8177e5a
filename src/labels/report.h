#pragma once

// The Report facade on top of the engine (labels/): load a template, set its
// variables, prepare, preview, print and export. The only part of the engine
// that uses every layer below it.

#include "labels/data/datasource.h"
#include "labels/exports/exportformat.h"
#include "labels/exports/textexports.h"
#include "labels/model/template.h"
#include "labels/layout/preparer.h"
#include "labels/paint/preparedpage.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QPrinter;


namespace pesavanti::labels {

namespace exports {
class PageSink;
}


// A batch printed from data: asked before each row whether to stop, told of
// each row done, and of each label printed (the journal's hook).
struct BatchControl {
    std::function<bool()> cancelled;
    std::function<void(qint64 rowsDone)> progress;
    std::function<void(const DataLabel &label)> labelPrinted;
};

// A print of prepared pages on a printer of the print system: run() sets
// the printer up (unless the print dialog did), paints the pages and hands
// them to the printer. run() may be called on any thread (a QPainter may
// paint on a QPrinter off the GUI thread), so that the caller need not wait
// for the print system; the job keeps its own copy of the pages.
class PrinterJob {
public:
    ~PrinterJob();
    PrinterJob(const PrinterJob &) = delete;
    PrinterJob &operator=(const PrinterJob &) = delete;

    // Throws pesavanti::Error when the printer is gone or the print system
    // does not take the job.
    void run();
    QString printerName() const { return m_printerName; }
    int copies() const { return m_copies; }

private:
    friend class Report;
    PrinterJob(const QString &printerName, std::vector<PreparedPage> pages, const QString &title,
               int copies);
    // The printer, set up for the pages; for the dialog, made before run().
    QPrinter &printer();

    QString m_printerName;
    std::vector<PreparedPage> m_pages;
    QString m_title;
    std::unique_ptr<QPrinter> m_printer;
    int m_copies = 1;
};

// The report object the station drives: load a template, set variables, set
// the print options, prepare, print; plus PDF and PNG export. Every failure
// throws pesavanti::Error with a Spanish message.
class Report {
public:
    Report();
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    // Empties the report (pages, variables, print options), then loads the
    // template if the file exists. A missing file leaves the report empty and
    // raises nothing; a file that exists but cannot be read throws, and the
    // report stays empty.
    void loadFromFile(const QString &path);
    // Loads like loadFromFile(), but keeps the template already parsed when
    // the file is still the one it was read from: the same path, size, time
    // of change and bytes (a file changed on disk is always read anew). The
    // variables set since are put back as the file has them, and the print
    // options and prepared pages are dropped, as loadFromFile() does. An
    // inheriting template is always read anew (its parent may have changed).
    void reloadFromFile(const QString &path);
    // The bytes the template was read from; empty when it was not read from
    // a file.
    const QByteArray &sourceBytes() const { return m_sourceBytes; }
    void clear();
    // No pages: nothing to prepare or print.
    bool isEmpty() const;
    QString fileName() const { return m_fileName; }

    Template &reportTemplate() { return m_template; }
    const Template &reportTemplate() const { return m_template; }

    // Sets a variable, adding it when the template does not declare it. The
    // value is an expression: a text goes in as textConstant(text).
    void setVariable(const QString &name, const QString &value);
    // A text as an expression's text constant: 'Pan D''Oro' for Pan D'Oro.
    static QString textConstant(const QString &text);

    // Where the template's datasets take their rows from, and how (copies
    // column, first label on the sheet). Kept by loadFromFile() and clear().
    void setDataSources(data::DataSources sources);
    const data::DataSources &dataSources() const { return m_sources; }
    void setDataPrintOptions(const data::DataPrintOptions &options);
    const data::DataPrintOptions &dataPrintOptions() const { return m_dataOptions; }
    void setBatchControl(BatchControl control) { m_batch = std::move(control); }
    const BatchControl &batchControl() const { return m_batch; }
    // What the last preparation wants the user to know without refusing to
    // print (preparedpage.h): an empty barcode drawn as nothing, why the
    // pages are blank, "«MasterData1» no tiene datos: elija un origen de
    // datos".
    QStringList notices() const { return m_preparedReport.notices; }
    // The last preparation laid out only the first rows of the data
    // (DataPrintOptions::maxRows): fit to look at, not to print.
    bool isPartial() const { return m_preparedReport.partial; }

    // Print options; the printer name wins over the one the template stores.
    void setShowDialog(bool show) { m_showDialog = show; }
    bool showDialog() const { return m_showDialog; }
    void setPrinterName(const QString &name) { m_printerName = name; }
    QString printerName() const { return m_printerName; }

    // Builds the pages from the template and the variables, dropping pages
    // built before. When a text's expression or a barcode's data cannot be
    // made, the pages are still built (each such object shows its error, for
    // preview) and prepare() throws a message that names every fault.
    void prepare();
    bool isPrepared() const { return m_prepared; }
    const std::vector<PreparedPage> &preparedPages() const { return m_preparedReport.pages; }
    QStringList errors() const { return m_preparedReport.errors; }
    // A barcode with no data refuses the label instead (the station's weigh
    // label must carry its code).
    void setRefuseEmptyBarcodes(bool refuse) { m_refuseEmptyBarcodes = refuse; }
    bool refuseEmptyBarcodes() const { return m_refuseEmptyBarcodes; }

    // Prints the prepared pages (preparing first when needed), as many copies
    // as the template asks for, on the printer set (else the template's, else
    // the system's default). Refuses an empty report, a report whose
    // preparation failed, more than MaxCopies copies and a printer that is
    // not installed. With the dialog
    // on, a cancelled dialog prints nothing and gives false.
    bool print();
    // The job that print() would run for a printer of the print system,
    // without the dialog, after the same checks (and refusals: a printer
    // that the print system does not list is not installed); null when the
    // printer is a folder ("pdf:FOLDER") or the report prints from data,
    // which print() does at once. The report's print wrapper is not
    // involved: the caller runs the job.
    std::unique_ptr<PrinterJob> printerJob();
    // Wraps every print() of this report: the program records prints in its
    // journal this way. The wrapper gets the function that prints, and gives
    // what it gives.
    using PrintWrapper = std::function<bool(Report &report, const std::function<bool()> &print)>;
    void setPrintWrapper(PrintWrapper wrapper) { m_printWrapper = std::move(wrapper); }
    const PrintWrapper &printWrapper() const { return m_printWrapper; }
    // The copies the last print() or printAsText() sent (those chosen in the
    // print dialog where it was shown); 0 when it sent nothing.
    int copiesSent() const { return m_copiesSent; }
    // The printer print() uses: the one set, else the template's, else the
    // system's default. Throws when there is none.
    QString resolvePrinterName() const;
    static constexpr int MaxCopies = 999;
    // A printer name "pdf:FOLDER" prints each label as a PDF file into FOLDER
    // (for machines without a print system, and for archiving).
    static inline const QString FilePrinterPrefix = QStringLiteral("pdf:");

    // Export the prepared pages (preparing first when needed); refused like
    // print(). exportPng() writes one image per page: the first to `path`,
    // the next ones to NAME-2.png, NAME-3.png, ...
    void exportPdf(const QString &path);
    void exportPng(const QString &path, int dotsPerInch = 300);
    // Any export, refused like print(); an existing file is replaced.
    void exportTo(exports::Format format, const QString &path,
                  const exports::Options &options = {});
    // Sends the pages as plain text, raw, to a text or dot-matrix printer;
    // refused like print(). Gives the print job's number.
    int printAsText(const QString &printer, exports::TextPrinter kind,
                    const exports::Options &options = {});
    // What exported documents record as their title (the template file's
    // name) and subject (the template's description).
    QString documentTitle() const;
    QString documentSubject() const;

private:
    void writePdf(const QString &path, const exports::Options &options);
    // With data sources: PDF pages and printed pages are made, painted and
    // dropped one by one, so a batch of any length takes the memory of one
    // page. Nothing is left behind when the batch fails or is cancelled.
    void streamPdf(const QString &path, int copies);
    void streamToPrinter(QPrinter &printer, int copies);
    void streamTo(exports::PageSink &sink);
    // A batch laid out with its pages handed to `pageDone`; `copies` times
    // each row's labels; the labels printed are gathered in `labels`.
    PreparedReport layOutStreamed(int copies,
                                  const std::function<void(PreparedPage &&page)> &pageDone,
                                  std::vector<DataLabel> &labels) const;
    void tellLabels(const std::vector<DataLabel> &labels) const;
    PrepareOptions prepareOptions(int copies = 1) const;
    // The copies to print: the template's, or those of the print dialog when
    // it is shown (on `printer`); nothing when the dialog was cancelled.
    std::optional<int> chooseCopies(QPrinter &printer) const;
    void finishStream(const PreparedReport &report, qint64 pages);
    void ensurePrintable(const QString &action);
    bool printNow();
    void ensureNotEmpty(const QString &action) const;
    void printToFolder(const QString &folder);
    void checkCopies() const;
    // The print options and prepared pages as a freshly loaded report has them.
    void resetPrintState();
    std::unique_ptr<PrinterJob> makePrinterJob(const QString &name);

    Template m_template;
    // What the template was read from, to tell whether the file changed.
    QByteArray m_sourceBytes;
    QDateTime m_sourceModified;
    // The variables set since the template was read, with the value the
    // file gave them (none: the file did not declare it).
    QList<std::pair<QString, std::optional<QString>>> m_setVariables;
    QString m_fileName;
    bool m_fileMissing = false;
    bool m_showDialog = true;
    QString m_printerName;
    bool m_prepared = false;
    bool m_refuseEmptyBarcodes = false;
    PreparedReport m_preparedReport;
    PrintWrapper m_printWrapper;
    data::DataSources m_sources;
    data::DataPrintOptions m_dataOptions;
    BatchControl m_batch;
    int m_copiesSent = 0;
};

} // namespace pesavanti::labels
