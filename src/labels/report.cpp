/*
 * Takes a label template from its file to output. It loads and reloads the template XML, records
 * variable overrides, lays pages out through prepareReport, and sends them to a printer, to a
 * folder of PDF files or to an export format. Without data sources, the pages are prepared once
 * into m_preparedReport and reused by print, printerJob and the exports until a setter clears
 * m_prepared. With data sources, each page goes to a callback and is painted at once, and
 * finishStream keeps only the errors, notices and counts. PrinterJob holds its own copy of the
 * pages, so run() can paint them without the Report. Every failure is thrown as Error with a
 * message for the user.
 */
#include "labels/report.h"

#include "common/error.h"
#include "labels/exports/htmlexport.h"
#include "labels/exports/imageexport.h"
#include "labels/exports/pagesink.h"
#include "labels/exports/pdftextlayer.h"
#include "labels/exports/pdfviewerpreferences.h"
#include "labels/exports/rawprint.h"
#include "labels/exports/spreadsheetexport.h"
#include "labels/layout/preparer.h"
#include "labels/model/templatefile.h"
#include "labels/paint/renderer.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

namespace pesavanti::labels {

namespace {

// Vector output has no dots of its own; this fine grid places barcode modules
// within a 1/1200 inch of their nominal width.
constexpr int PdfDotsPerInch = int(LayoutDotsPerInch);

// The page size uses the page's millimetres with ExactMatch, so a custom label size is kept rather
// than rounded to a standard paper. With zero margins, painting at the origin matches the label.
QPageLayout layoutOf(const PreparedPage &page)
{
    return QPageLayout(
        QPageSize(page.paperMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
}

// Document metadata of exported PDF files (XMP): who made the file and what
// it holds, beside the title and creator of the document information.
QByteArray pdfMetadata(const QString &title, const QString &subject)
{
    // Title and subject are HTML-escaped, so a name containing < or & cannot break the XML. The
    // creation date is the current UTC time in ISO form.
    return QStringLiteral(
               "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
               "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
               "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
               "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
               "xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
               "xmlns:pdf='http://ns.adobe.com/pdf/1.3/'>\n"
               "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>\n"
               "<dc:creator><rdf:Seq><rdf:li>Pesavanti</rdf:li></rdf:Seq></dc:creator>\n"
               "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>%2</rdf:li></rdf:Alt>"
               "</dc:description>\n"
               "<xmp:CreatorTool>Pesavanti</xmp:CreatorTool>\n"
               "<xmp:CreateDate>%3</xmp:CreateDate>\n"
               "<pdf:Producer>Pesavanti</pdf:Producer>\n"
               "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>")
        .arg(title.toHtmlEscaped(), subject.toHtmlEscaped(),
             QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
        .toUtf8();
}

Error notInstalled(const QString &printer)
{
    return Error(QStringLiteral("La impresora %1 no está instalada.").arg(printer));
}

// Names a template stores for "the system's default printer".
bool isDefaultPrinterName(const QString &name)
{
    // Surrounding spaces are ignored, and a blank name also counts as the default.
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() || trimmed.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0
        || trimmed.compare(QLatin1String("Predeterminado"), Qt::CaseInsensitive) == 0
        || trimmed.compare(QLatin1String("Predeterminada"), Qt::CaseInsensitive) == 0;
}

} // namespace

Report::Report() = default;
Report::~Report() = default;

void Report::clear()
{
    // Data sources, data options, batch control, print wrapper and m_refuseEmptyBarcodes are not
    // touched here.
    m_template = Template();
    m_fileName.clear();
    resetPrintState();
    m_sourceBytes.clear();
    m_sourceModified = QDateTime();
    m_setVariables.clear();
}

void Report::loadFromFile(const QString &path)
{
    clear();
    // Set even when the file is missing, so that ensureNotEmpty() can name it in its message.
    m_fileName = path;
    const QFileInfo info(path);
    if (!info.isFile()) {
        m_fileMissing = true;
        return;
    }
    // The time is taken before the bytes: a file changed in between looks
    // changed at the next reload, never the other way round.
    const QDateTime modified = info.lastModified();
    // If reading or parsing throws, m_sourceBytes stays empty, and the next reloadFromFile()
    // cannot take its fast path.
    QByteArray bytes = readTemplateBytes(path);
    m_template = Template::fromXml(bytes, path);
    m_sourceBytes = std::move(bytes);
    m_sourceModified = modified;
}

void Report::reloadFromFile(const QString &path)
{
    bool unchanged = false;
    const QFileInfo info(path);
    // The cheap checks (path, size, time) come first; the whole file is read again only when all
    // of them match. Empty source bytes mean the template was not read from a file.
    if (path == m_fileName && !m_sourceBytes.isEmpty() && !m_template.inheritsParent()
        && info.isFile() && info.size() == m_sourceBytes.size()
        && info.lastModified() == m_sourceModified) {
        try {
            unchanged = readTemplateBytes(path) == m_sourceBytes;
        } catch (const Error &) {
            unchanged = false; // loadFromFile() says why
        }
    }
    if (!unchanged) {
        loadFromFile(path);
        return;
    }
    // Each overridden name gets back the value the file gave it, or is removed when the file did
    // not declare it. The template then equals a fresh parse without parsing again.
    for (auto it = m_setVariables.crbegin(); it != m_setVariables.crend(); ++it) {
        if (it->second)
            m_template.setVariable(it->first, *it->second);
        else
            m_template.removeVariable(it->first);
    }
    m_setVariables.clear();
    // Unlike loadFromFile(), this keeps m_fileName, the source bytes and the modification time.
    resetPrintState();
}

void Report::resetPrintState()
{
    m_fileMissing = false;
    m_showDialog = true;
    m_printerName.clear();
    m_prepared = false;
    m_preparedReport = {};
}

bool Report::isEmpty() const
{
    return m_template.pages().empty();
}

void Report::setVariable(const QString &name, const QString &value)
{
    // The name is compared case-insensitively, so only the first override records the file's
    // value. For example, setting "Peso" and then "PESO" keeps the value "Peso" had before either
    // call.
    const bool setBefore
        = std::any_of(m_setVariables.cbegin(), m_setVariables.cend(), [&](const auto &set) {
              return set.first.compare(name, Qt::CaseInsensitive) == 0;
          });
    const std::optional<QString> fromFile
        = setBefore ? std::nullopt : m_template.variableValue(name);
    m_template.setVariable(name, value);
    if (!setBefore)
        m_setVariables.append({name, fromFile});
    // The next print or export lays the pages out again with the new value.
    m_prepared = false;
}

QString Report::textConstant(const QString &text)
{
    QString doubled = text;
    // Each quote is doubled: It's becomes 'It''s'.
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

void Report::setDataSources(data::DataSources sources)
{
    m_sources = std::move(sources);
    m_prepared = false;
}

void Report::setDataPrintOptions(const data::DataPrintOptions &options)
{
    m_dataOptions = options;
    m_prepared = false;
}

PrepareOptions Report::prepareOptions(int copies) const
{
    PrepareOptions options;
    options.refuseEmptyBarcodes = m_refuseEmptyBarcodes;
    // A pointer into this Report: the options must not outlive it or a change of its sources.
    options.sources = &m_sources;
    options.data = m_dataOptions;
    options.data.reportCopies = copies;
    options.cancelled = m_batch.cancelled;
    options.progress = m_batch.progress;
    return options;
}

void Report::prepare()
{
    // Pages are stored and m_prepared is set before the throw, so a faulty label can still be
    // previewed.
    m_preparedReport = prepareReport(m_template, variablesOf(m_template), prepareOptions());
    m_prepared = true;
    if (!m_preparedReport.errors.isEmpty())
        throw Error(QStringLiteral("No se puede imprimir la etiqueta:\n%1")
                        .arg(m_preparedReport.errors.join(QLatin1Char('\n'))));
}

void Report::ensurePrintable(const QString &action)
{
    ensureNotEmpty(action);
    // A preparation with errors is repeated, so this call throws again instead of printing faulty
    // pages. A partial one is laid out again instead of being printed.
    if (!m_prepared || !m_preparedReport.errors.isEmpty() || m_preparedReport.partial)
        prepare(); // throws while the label has faults
}

void Report::ensureNotEmpty(const QString &action) const
{
    if (isEmpty()) {
        // m_fileMissing is set only by loadFromFile() when the path is not a file.
        if (m_fileMissing && !m_fileName.isEmpty())
            throw Error(QStringLiteral("No se puede %1: el informe está vacío (no existe el "
                                       "archivo de etiqueta «%2»).")
                            .arg(action, m_fileName));
        throw Error(QStringLiteral("No se puede %1: el informe está vacío.").arg(action));
    }
}

QString Report::resolvePrinterName() const
{
    // A printer set on the report wins; a template naming "Default" falls through to the system
    // default.
    if (!m_printerName.trimmed().isEmpty())
        return m_printerName;
    if (!isDefaultPrinterName(m_template.printerName()))
        return m_template.printerName();
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    if (defaultName.isEmpty())
        throw Error(
            QStringLiteral("No hay ninguna impresora predeterminada: elija una impresora."));
    return defaultName;
}

bool Report::print()
{
    // The wrapper receives printNow() as a callable, and its result becomes print()'s result.
    if (m_printWrapper)
        return m_printWrapper(*this, [this] { return printNow(); });
    return printNow();
}

void Report::checkCopies() const
{
    // Each copy is painted: a count no counter prints would hang the station.
    if (m_template.copies() > MaxCopies)
        throw Error(QStringLiteral("La plantilla pide %1 copias; el máximo es %2.")
                        .arg(m_template.copies())
                        .arg(MaxCopies));
}

bool Report::printNow()
{
    m_copiesSent = 0;
    // With data sources, only emptiness is checked here; the layout runs while the pages are
    // printed.
    const bool streams = !m_sources.isEmpty();
    if (streams)
        ensureNotEmpty(QStringLiteral("imprimir"));
    else
        ensurePrintable(QStringLiteral("imprimir"));
    checkCopies();
    const QString name = resolvePrinterName();
    if (name.startsWith(FilePrinterPrefix, Qt::CaseInsensitive)) {
        // For example, "pdf:etiquetas" writes into the folder "etiquetas". One file is counted as
        // one copy sent.
        printToFolder(name.mid(FilePrinterPrefix.size()));
        m_copiesSent = 1;
        return true;
    }
    if (streams) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        if (info.isNull())
            throw notInstalled(name);
        // Each row's labels are the template's copies times its own.
        QPrinter printer(info, QPrinter::HighResolution);
        // The print dialog, when shown, may change the template's copies on this printer.
        const std::optional<int> copies = chooseCopies(printer);
        if (!copies)
            return false;
        streamToPrinter(printer, *copies);
        m_copiesSent = *copies;
        return true;
    }
    // The job's printer says when the printer is not installed.
    std::unique_ptr<PrinterJob> job = makePrinterJob(name);
    const std::optional<int> copies = chooseCopies(job->printer());
    if (!copies)
        return false;
    // The copies chosen in the dialog replace the template's count that the job was built with.
    job->m_copies = *copies;
    // A print dialog puts its own page and margins on the printer: the first
    // page would print shifted and cut. Each page keeps the label's.
    job->printer().setFullPage(true);
    job->printer().setPageLayout(layoutOf(m_preparedReport.pages.front()));
    job->run();
    m_copiesSent = job->m_copies;
    return true;
}

std::unique_ptr<PrinterJob> Report::printerJob()
{
    // Null here and for folder printers: the caller then uses print(), which handles both cases at
    // once.
    if (!m_sources.isEmpty())
        return nullptr;
    ensurePrintable(QStringLiteral("imprimir"));
    checkCopies();
    const QString name = resolvePrinterName();
    if (name.startsWith(FilePrinterPrefix, Qt::CaseInsensitive))
        return nullptr;
    // The list of printers only: the printer's own description (its PPD) is
    // read by the job, off the caller's thread.
    if (!QPrinterInfo::availablePrinterNames().contains(name))
        throw notInstalled(name);
    return makePrinterJob(name);
}

std::unique_ptr<PrinterJob> Report::makePrinterJob(const QString &name)
{
    // The title is the template file's base name, or "Etiqueta" when there is none; at least one
    // copy.
    std::unique_ptr<PrinterJob> job(
        new PrinterJob(name, m_preparedReport.pages,
                       m_fileName.isEmpty() ? QStringLiteral("Etiqueta")
                                            : QFileInfo(m_fileName).completeBaseName(),
                       std::max(1, m_template.copies())));
    return job;
}

PrinterJob::PrinterJob(const QString &printerName, std::vector<PreparedPage> pages,
                       const QString &title, int copies)
    : m_printerName(printerName), m_pages(std::move(pages)), m_title(title), m_copies(copies)
{
}

PrinterJob::~PrinterJob() = default;

QPrinter &PrinterJob::printer()
{
    // Made once and kept, so settings chosen in the dialog on this printer carry over into run().
    if (m_printer)
        return *m_printer;
    const QPrinterInfo info = QPrinterInfo::printerInfo(m_printerName);
    if (info.isNull())
        throw notInstalled(m_printerName);
    m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    m_printer->setFullPage(true);
    m_printer->setDocName(m_title);
    // Only the first page's layout is set here; run() sets each later page's layout before
    // newPage().
    m_printer->setPageLayout(layoutOf(m_pages.front()));
    m_printer->setCopyCount(m_copies);
    return *m_printer;
}

void PrinterJob::run()
{
    QPrinter &printer = this->printer();
    // Copies are painted here, collated, so every driver prints them alike.
    printer.setCopyCount(1);
    QPainter painter;
    if (!painter.begin(&printer))
        throw Error(QStringLiteral("No se pudo empezar a imprimir en la impresora %1.")
                        .arg(m_printerName));
    const double dpi = deviceDotsPerInch(printer);
    bool first = true;
    for (int copy = 0; copy < m_copies; ++copy) {
        for (const PreparedPage &page : m_pages) {
            // The first page uses the layout already on the printer; each later page sets its
            // layout before newPage(), so the new sheet takes that size.
            if (!first) {
                printer.setPageLayout(layoutOf(page));
                printer.newPage();
            }
            first = false;
            paintPage(painter, page, dpi);
        }
    }
    painter.end();
    // A failure the print system reports while the job is spooled shows up in printerState() only
    // after end().
    if (printer.printerState() == QPrinter::Error)
        throw Error(QStringLiteral("No se pudo imprimir en la impresora %1.").arg(m_printerName));
}

std::optional<int> Report::chooseCopies(QPrinter &printer) const
{
    int copies = std::max(1, m_template.copies());
    printer.setCopyCount(copies);
    // The dialog is shown only in a widgets application; in a QCoreApplication or QGuiApplication
    // process, qobject_cast gives null and the template's count is used.
    if (m_showDialog && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QPrintDialog dialog(&printer);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // A dialog count of 0 becomes 1, and one of 5000 becomes MaxCopies (999).
        copies = std::clamp(printer.copyCount(), 1, MaxCopies);
    }
    return copies;
}

// A "printer" that is a folder: each print is one PDF file there, named after
// the template and the time of the print.
void Report::printToFolder(const QString &folder)
{
    // mkpath() also succeeds when the folder already exists; an empty folder name is refused.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw Error(
            QStringLiteral("No se puede crear la carpeta «%1» para las etiquetas.").arg(folder));
    const QString base = m_fileName.isEmpty() ? QStringLiteral("Etiqueta")
                                              : QFileInfo(m_fileName).completeBaseName();
    const QString stamp
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    const QString path
        = QDir(folder).filePath(base + QLatin1Char('-') + stamp + QStringLiteral(".pdf"));
    if (m_sources.isEmpty())
        exportPdf(path);
    else
        streamPdf(path, std::max(1, m_template.copies()));
}

void Report::exportPdf(const QString &path)
{
    exportTo(exports::Format::Pdf, path);
}

void Report::writePdf(const QString &path, const exports::Options &options)
{
    // The path is checked before any painting, so a bad path costs no layout or rendering.
    exports::checkOutputPath(path);
    const std::vector<PreparedPage> &pages = m_preparedReport.pages;
    // Made in memory, then written whole: the output path is never read back,
    // and a file that could not be written completely never replaces one.
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // The fine grid places barcode modules close to their nominal width, since a PDF has no
        // device dots.
        writer.setResolution(PdfDotsPerInch);
        writer.setCreator(QStringLiteral("Pesavanti"));
        writer.setTitle(documentTitle());
        writer.setDocumentXmpMetadata(pdfMetadata(documentTitle(), documentSubject()));
        writer.setPageLayout(layoutOf(pages.front()));

        QPainter painter;
        if (!painter.begin(&writer))
            throw Error(QStringLiteral("No se pudo crear el archivo «%1».").arg(path));
        int done = 0;
        for (const PreparedPage &page : pages) {
            if (done > 0) {
                writer.setPageLayout(layoutOf(page));
                writer.newPage();
            }
            paintPage(painter, page, PdfDotsPerInch);
            // Progress is reported per page, e.g. 3 of 10 after the third page.
            exports::report(options, ++done, int(pages.size()));
        }
        // end() gives false when the writer failed, so no incomplete file is written.
        if (!painter.end())
            throw Error(QStringLiteral("No se pudo escribir el archivo «%1».").arg(path));
    }
    // Shaped Arabic text is searched and copied as its letters
    // (pdftextlayer.h); viewers open the label without print scaling:
    // appended to what Qt wrote, as an update of its catalogue.
    pdf = exports::withLogicalText(pdf);
    pdf += exports::viewerPreferencesUpdate(pdf);
    exports::writeWholeFile(path, pdf);
}

void Report::finishStream(const PreparedReport &report, qint64 pages)
{
    // The pages are not kept: the errors, notices, page count, data labels and cancel flag are.
    m_preparedReport = PreparedReport {{},
                                       report.errors,
                                       report.notices,
                                       report.pageCount,
                                       report.dataLabels,
                                       report.cancelled};
    m_prepared = false; // the pages were not kept
    // A cancel is reported first, then layout errors, then an empty batch; each throws.
    if (report.cancelled)
        throw Error(QStringLiteral("Se canceló la impresión; no se imprimió ninguna etiqueta."));
    if (!report.errors.isEmpty())
        throw Error(QStringLiteral("No se puede imprimir la etiqueta:\n%1")
                        .arg(report.errors.join(QLatin1Char('\n'))));
    if (pages == 0)
        throw Error(QStringLiteral("No hay etiquetas que imprimir: los orígenes de datos no "
                                   "tienen filas."));
}

PreparedReport Report::layOutStreamed(int copies,
                                      const std::function<void(PreparedPage &&page)> &pageDone,
                                      std::vector<DataLabel> &labels) const
{
    PrepareOptions options = prepareOptions(copies);
    // The journal hears of each label only once the whole batch is out:
    // collected here, told at the end (tellLabels()).
    if (m_batch.labelPrinted)
        options.labelPrinted = [&labels](const DataLabel &label) { labels.push_back(label); };
    options.pageDone = pageDone;
    return prepareReport(m_template, variablesOf(m_template), options);
}

void Report::tellLabels(const std::vector<DataLabel> &labels) const
{
    for (const DataLabel &label : labels)
        m_batch.labelPrinted(label);
}

void Report::streamPdf(const QString &path, int copies)
{
    // Written beside the file and renamed over it once complete.
    const QString partial = path + QStringLiteral(".part");
    // A leftover .part file from an earlier failed run is removed first.
    QFile::remove(partial);
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    qint64 pages = 0;
    std::vector<DataLabel> labels;
    const auto pageDone = [&](PreparedPage &&page) {
        // The writer is made on the first page, so a batch with no pages creates no file, and the
        // first page sets the initial size.
        if (!writer) {
            writer = std::make_unique<QPdfWriter>(partial);
            writer->setResolution(PdfDotsPerInch);
            writer->setCreator(QStringLiteral("Pesavanti"));
            writer->setTitle(documentTitle());
            writer->setDocumentXmpMetadata(pdfMetadata(documentTitle(), documentSubject()));
            writer->setPageLayout(layoutOf(page));
            if (!painter.begin(writer.get()))
                throw Error(QStringLiteral("No se pudo crear el archivo «%1».").arg(path));
        } else {
            writer->setPageLayout(layoutOf(page));
            writer->newPage();
        }
        paintPage(painter, page, PdfDotsPerInch);
        ++pages;
    };
    const PreparedReport report = layOutStreamed(copies, pageDone, labels);
    // True when painting never began (no pages); finishStream() then throws because pages is 0.
    const bool written = !painter.isActive() || painter.end();
    // Destroying the writer closes the .part file before it is reopened to append to it.
    writer.reset();
    try {
        finishStream(report, pages);
        if (!written)
            throw Error(QStringLiteral("No se pudo escribir el archivo «%1».").arg(path));
        QFile file(partial);
        if (!file.open(QIODevice::ReadWrite))
            throw Error(QStringLiteral("No se pudo escribir el archivo «%1».").arg(path));
        // Mapped, not read: a batch's file may be large.
        const uchar *bytes = file.map(0, file.size());
        const QByteArray update = bytes ? exports::viewerPreferencesUpdate(QByteArray::fromRawData(
                                              reinterpret_cast<const char *>(bytes), file.size()))
                                        : QByteArray();
        if (bytes)
            file.unmap(const_cast<uchar *>(bytes));
        if (!update.isEmpty() && (!file.seek(file.size()) || file.write(update) != update.size()))
            throw Error(QStringLiteral("No se pudo escribir el archivo «%1».").arg(path));
        file.close();
        // QFile::rename() does not overwrite an existing file, so the old file is removed first.
        QFile::remove(path);
        if (!QFile::rename(partial, path))
            throw Error(QStringLiteral("No se pudo escribir el archivo «%1».").arg(path));
    } catch (...) {
        // On any failure the .part file is removed and the error passed on; no labels are told.
        QFile::remove(partial);
        throw;
    }
    // The journal hears of the labels only once the file is in place.
    tellLabels(labels);
}

void Report::streamTo(exports::PageSink &sink)
{
    std::vector<DataLabel> labels; // an export is not a print: nothing to tell
    qint64 pages = 0;
    const PreparedReport report = layOutStreamed(1, [&](PreparedPage &&page) {
        sink.add(page);
        ++pages;
    }, labels);
    finishStream(report, pages);
    // finish() runs only after finishStream() accepts the batch, so a failed batch never completes
    // the sink.
    sink.finish();
}

void Report::streamToPrinter(QPrinter &printer, int copies)
{
    const QString name = printer.printerName();
    printer.setFullPage(true);
    printer.setDocName(documentTitle());
    // The copies are painted by the layout (reportCopies), so the printer itself is asked for one.
    printer.setCopyCount(1);
    QPainter painter;
    qint64 pages = 0;
    double dpi = 0;
    std::vector<DataLabel> labels;
    const auto pageDone = [&](PreparedPage &&page) {
        // Each page's layout is set before begin() for the first page and before newPage() for the
        // later ones.
        printer.setPageLayout(layoutOf(page));
        if (pages == 0) {
            if (!painter.begin(&printer))
                throw Error(
                    QStringLiteral("No se pudo empezar a imprimir en la impresora %1.").arg(name));
            dpi = deviceDotsPerInch(printer);
        } else {
            printer.newPage();
        }
        paintPage(painter, page, dpi);
        ++pages;
    };
    const PreparedReport report = layOutStreamed(copies, pageDone, labels);
    if (!report.errors.isEmpty() || report.cancelled || pages == 0) {
        // Nothing of a failed or cancelled batch reaches the printer, where
        // the print system lets the job be taken back; where it does not
        // (CUPS takes the pages as they are painted), the user is told how
        // many went.
        if (painter.isActive() && !printer.abort()) {
            painter.end();
            const QString sent = QStringLiteral("ya se habían enviado %1 páginas a la impresora "
                                                "%2, que no permite retirarlas.")
                                     .arg(pages)
                                     .arg(name);
            if (report.cancelled)
                throw Error(QStringLiteral("Se canceló la impresión, pero ") + sent);
            try {
                finishStream(report, pages);
            } catch (const Error &error) {
                throw Error(error.message() + QStringLiteral("\nAdemás, ") + sent);
            }
        }
        // It throws in every case that reaches here: cancelled, with errors, or with no pages.
        finishStream(report, pages);
    }
    painter.end();
    if (printer.printerState() == QPrinter::Error)
        throw Error(QStringLiteral("No se pudo imprimir en la impresora %1.").arg(name));
    // Here it only stores the batch's counts and notices; the failure cases were handled above.
    finishStream(report, pages);
    // Labels are told only after the printer has taken the whole job.
    tellLabels(labels);
}

void Report::exportPng(const QString &path, int dotsPerInch)
{
    exports::Options options;
    options.dotsPerInch = dotsPerInch;
    exportTo(exports::Format::Png, path, options);
}

QString Report::documentTitle() const
{
    // completeBaseName() keeps inner dots: "a.b.lbl" gives "a.b".
    const QString name = QFileInfo(m_fileName).completeBaseName();
    return name.isEmpty() ? QStringLiteral("Etiqueta") : name;
}

QString Report::documentSubject() const
{
    // simplified() collapses line breaks and runs of spaces into single spaces.
    const QString description = m_template.description().simplified();
    return description.isEmpty() ? QStringLiteral("Etiqueta generada por Pesavanti") : description;
}

void Report::exportTo(exports::Format format, const QString &path, const exports::Options &options)
{
    using exports::Format;
    // A resolution out of range is told before anything else.
    if (exports::isImage(format))
        exports::checkResolution(options.dotsPerInch);
    if (!m_sources.isEmpty()) {
        // From data, pages go to the file as they are laid out; the
        // spreadsheets lay their columns out over every page, so they take
        // the pages all at once.
        ensureNotEmpty(QStringLiteral("exportar"));
        if (format == Format::Pdf) {
            // An export holds one copy of each row's labels.
            streamPdf(path, 1);
            return;
        }
        // pageSink() gives null for formats that need every page at once; those fall through to
        // the prepared pages below.
        if (const std::unique_ptr<exports::PageSink> sink
            = exports::pageSink(format, path, documentTitle(), options)) {
            streamTo(*sink);
            return;
        }
    }
    // Reached without data sources, or for a format with no page sink.
    ensurePrintable(QStringLiteral("exportar"));
    exports::checkOutputPath(path);
    const std::vector<PreparedPage> &pages = m_preparedReport.pages;
    switch (format) {
    case Format::Pdf:
        writePdf(path, options);
        break;
    case Format::Png:
    case Format::Jpeg:
    case Format::Bmp:
    case Format::Tiff:
        exports::exportImages(pages, path, format, options);
        break;
    case Format::Csv:
        exports::exportCsv(pages, path, options);
        break;
    case Format::Text:
        exports::exportText(pages, path, options);
        break;
    case Format::Html:
        exports::exportHtml(pages, path, documentTitle(), options);
        break;
    case Format::XmlSpreadsheet:
        exports::exportXmlSpreadsheet(pages, path, documentTitle(), options);
        break;
    case Format::Xlsx:
        exports::exportXlsx(pages, path, documentTitle(), options);
        break;
    }
}

int Report::printAsText(const QString &printer, exports::TextPrinter kind,
                        const exports::Options &options)
{
    m_copiesSent = 0;
    // Prepares first, so faults refuse the print before the printer name is checked.
    ensurePrintable(QStringLiteral("imprimir"));
    if (printer.trimmed().isEmpty())
        throw Error(QStringLiteral("Elija una impresora para imprimir como texto."));
    const int job = exports::printRaw(
        printer, exports::printerTextOf(m_preparedReport.pages, kind, options), documentTitle());
    // Counted as one copy sent, and the print system's job number is returned.
    m_copiesSent = 1;
    return job;
}

} // namespace pesavanti::labels
