#include "journal/labelprint.h"

#include "common/error.h"
#include "journal/datarows.h"
#include "journal/templateversions.h"
#include "labels/expr/textconstant.h"
#include "labels/report.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <span>

#ifdef PESAVANTI_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace pesavanti::journal {

namespace {

// The print system's number for the job just sent under `title` by this user.
QString jobOf(const QString &printer, const QString &title)
{
    if (printer.startsWith(labels::Report::FilePrinterPrefix, Qt::CaseInsensitive))
        return printer;
#ifdef PESAVANTI_HAVE_CUPS
    cups_job_t *jobs = nullptr;
    const QByteArray name = printer.toUtf8();
    const int count
        = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 1, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    for (int i = 0; i < count; ++i)
        if (QString::fromUtf8(jobs[i].title) == title && jobs[i].id > newest)
            newest = jobs[i].id;
    cupsFreeJobs(count, jobs);
    if (newest > 0)
        return QStringLiteral("%1-%2").arg(printer).arg(newest);
#else
    Q_UNUSED(title);
#endif
    return {};
}

// Entries are written in transactions of this many at most.
constexpr std::size_t EntriesPerTransaction = 500;

std::vector<std::span<JournalEntry>> chunksOf(std::span<JournalEntry> entries)
{
    std::vector<std::span<JournalEntry>> chunks;
    for (std::size_t at = 0; at < entries.size(); at += EntriesPerTransaction)
        chunks.push_back(entries.subspan(at, std::min(EntriesPerTransaction, entries.size() - at)));
    return chunks;
}

// Marks `entries` failed with `message`, the print's own error: one the
// journal meets meanwhile is not told over it, and the entries it could not
// mark stay unconfirmed.
void markFailed(Journal &journal, std::span<JournalEntry> entries, const QString &message)
{
    try {
        for (std::span<JournalEntry> chunk : chunksOf(entries))
            journal.finishAll(chunk, Status::Failed, QString(), message);
    } catch (const Error &) {
    }
}

QString outcomeNotWritten(const Journal &journal, const JournalEntry &entry, const Error &error)
{
    return QStringLiteral("La etiqueta se envió a la impresora, pero no se pudo anotar el "
                          "resultado en %1 (la entrada %2 queda «sin confirmar»): %3")
        .arg(journal.location().describe())
        .arg(entry.id)
        .arg(error.message());
}

// The text of a variable that holds a text constant; empty otherwise.
QString constantText(const Variables &variables, const QString &name)
{
    for (const auto &[variable, value] : variables)
        if (variable.compare(name, Qt::CaseInsensitive) == 0)
            return constantValue(value);
    return {};
}

// Hands the job to the queue; its outcome is written to the entry when it
// comes back, and told to request.finished.
void queueJob(Journal &journal, std::shared_ptr<labels::PrinterJob> job, const QString &title,
              const PrintRequest &request)
{
    const QString printer = job->printerName();
    const int copies = job->copies();
    request.queue->post(
        [job, printer, title] {
            job->run();
            return PrintQueue::Outcome {QString(), jobOf(printer, title)};
        },
        [&journal, entry = request.entry, copies,
         finished = request.finished](const PrintQueue::Outcome &outcome) mutable {
            QString failure = outcome.error;
            entry.copiesSent = outcome.error.isEmpty() ? copies : -1;
            try {
                if (outcome.error.isEmpty())
                    journal.finish(entry, Status::Printed, outcome.job, QString());
                else
                    journal.finish(entry, Status::Failed, QString(), outcome.error);
            } catch (const Error &error) {
                if (failure.isEmpty())
                    failure = outcomeNotWritten(journal, entry, error);
                // else the print's own error is the one to tell
            }
            if (finished)
                finished(failure);
        });
}

} // namespace

QString constantValue(const QString &expression)
{
    const QString trimmed = expression.trimmed();
    if (!trimmed.startsWith(QLatin1Char('\'')))
        return {};
    try {
        qsizetype pos = 0;
        const QString text = labels::readTextConstant(trimmed, pos, false);
        return pos == trimmed.size() ? text : QString();
    } catch (const labels::TextConstantError &) {
        return {};
    }
}

std::vector<readback::EmbeddedCode> embeddedCodesOf(const Variables &variables)
{
    std::vector<readback::EmbeddedCode> codes;
    const QString key = constantText(variables, QStringLiteral("CLAVE_ART"));
    const auto add = [&](const QString &what, const char *prefix, const char *field) {
        readback::EmbeddedCode code {what, constantText(variables, QLatin1String(prefix)), key,
                                     constantText(variables, QLatin1String(field))};
        if (!code.prefix.isEmpty() && !code.field.isEmpty())
            codes.push_back(code);
    };
    add(QStringLiteral("el precio"), "PREFIJO_PRE", "PRECIO_ART_COD");
    add(QStringLiteral("el peso"), "PREFIJO_PE", "PESO_ART_COD");
    return codes;
}

QString computerName()
{
    return QSysInfo::machineHostName();
}

Variables variablesOf(const labels::Report &report)
{
    Variables variables;
    for (const labels::Variable &variable : report.reportTemplate().variables())
        if (!variable.isCategory())
            variables.emplace_back(variable.name, variable.value);
    return variables;
}

namespace {

// What every entry of a print takes from the report: the template (name,
// bytes, the templates it inherits from), the printer, the computer.
void describePrint(JournalEntry &entry, const labels::Report &report)
{
    entry.templateName = QFileInfo(report.fileName()).fileName();
    // The bytes the printed template was read from: the file may have
    // changed on disk since.
    entry.templateBytes = report.sourceBytes();
    QFile file(report.fileName());
    if (entry.templateBytes.isEmpty() && file.open(QIODevice::ReadOnly))
        entry.templateBytes = file.readAll();
    entry.templateSha256.clear();
    // Read only for a template that inherits: not on every label's path.
    entry.parents = report.reportTemplate().inheritsParent()
        ? inheritedTemplates(report.fileName())
        : std::vector<TemplateVersion>();
    entry.copies = std::max(1, report.reportTemplate().copies());
    try {
        entry.printer = report.resolvePrinterName();
    } catch (const Error &) {
        entry.printer.clear(); // print() says why
    }
    if (entry.computer.isEmpty())
        entry.computer = computerName();
}

// Runs the print and gives whether it went out; a print that throws is
// marked failed on `entries` first (their error is the print's own).
bool sendRecorded(Journal &journal, labels::Report &report, PrintRequest &request,
                  std::span<JournalEntry> entries)
{
    try {
        return request.print ? request.print() : report.print();
    } catch (const Error &error) {
        markFailed(journal, entries, error.message());
        throw;
    }
}

// Writes the outcome of a print that returned.
void recordOutcome(Journal &journal, labels::Report &report, std::span<JournalEntry> entries,
                   bool printed)
{
    const QString job
        = printed ? jobOf(entries.front().printer, report.documentTitle()) : QString();
    for (JournalEntry &entry : entries)
        entry.copiesSent = printed ? std::max(1, report.copiesSent()) : -1;
    for (std::span<JournalEntry> chunk : chunksOf(entries)) {
        try {
            if (printed)
                journal.finishAll(chunk, Status::Printed, job, QString());
            else
                journal.finishAll(chunk, Status::Failed, QString(),
                                  QStringLiteral("Impresión cancelada por el usuario."));
        } catch (const Error &error) {
            throw Error(outcomeNotWritten(journal, chunk.front(), error));
        }
    }
}

// The column of a row, by name (compared without regard to letter case).
QString columnOf(const labels::DataLabel &label, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        for (qsizetype i = 0; i < label.fields.size(); ++i)
            if (label.fields[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return label.values.value(i);
    return {};
}

// One entry per label printed from data, with its row: the labels are laid
// out once beforehand (nothing painted) from a copy of the sources, which the
// print then uses too, so the labels recorded are the labels printed. Their
// entries are committed before anything is sent.
bool printDataRecorded(Journal &journal, labels::Report &report, PrintRequest &request)
{
    JournalEntry base = request.entry;
    if (base.source != Source::Reprint)
        base.source = Source::Data;
    describePrint(base, report);
    base.barcodes.clear();
    base.readBack.clear();

    const labels::data::DataSources original = report.dataSources();
    labels::data::DataSources copies;
    for (const QString &dataset : original.datasets())
        copies.set(dataset, DataRows::copyOf(*original.find(dataset)));
    report.setDataSources(copies);
    struct Restore {
        labels::Report &report;
        const labels::data::DataSources &sources;
        ~Restore() { report.setDataSources(sources); }
    } restore {report, original};

    std::vector<JournalEntry> entries;
    labels::PrepareOptions layout;
    layout.sources = &copies;
    layout.data = report.dataPrintOptions();
    layout.cancelled = report.batchControl().cancelled;
    layout.progress = report.batchControl().progress;
    layout.pageDone = [](labels::PreparedPage &&) {};
    layout.labelPrinted = [&](const labels::DataLabel &label) {
        JournalEntry &entry = entries.emplace_back(base);
        entry.variables.clear();
        for (qsizetype i = 0; i < label.fields.size(); ++i)
            if (label.fields[i] != request.ownColumn)
                entry.variables.emplace_back(label.fields[i],
                                             labels::Report::textConstant(label.values.value(i)));
        entry.dataSet = label.dataset;
        entry.dataOrigin = label.origin;
        entry.articleKey = columnOf(label, {"CLAVE", "CLAVE_ART"});
        entry.articleName = columnOf(label, {"NOMBRE", "NOMBRE_ART"});
        entry.articleId = columnOf(label, {"ARTICULO_ID"}).toInt();
        entry.barcodes = label.barcodes;
        entry.copies = 1;
    };
    const labels::PreparedReport laidOut = labels::prepareReport(
        report.reportTemplate(), labels::variablesOf(report.reportTemplate()), layout);
    if (laidOut.cancelled)
        throw Error(QStringLiteral("Se canceló la impresión; no se imprimió ninguna etiqueta."));
    if (!laidOut.errors.isEmpty())
        throw Error(QStringLiteral("No se puede imprimir la etiqueta:\n%1")
                        .arg(laidOut.errors.join(QLatin1Char('\n'))));
    if (entries.empty())
        throw Error(QStringLiteral("No hay etiquetas que imprimir: los orígenes de datos no "
                                   "tienen filas."));

    qsizetype begun = 0;
    try {
        for (std::span<JournalEntry> chunk : chunksOf(entries)) {
            journal.beginAll(chunk);
            begun += qsizetype(chunk.size());
        }
    } catch (const Error &error) {
        const QString message
            = QStringLiteral("No se imprimió ninguna etiqueta: no se pudieron registrar en %1.\n%2")
                  .arg(journal.location().describe(), error.message());
        // Nothing was sent: those begun are marked failed.
        markFailed(journal, std::span<JournalEntry>(entries).first(std::size_t(begun)), message);
        throw Error(message);
    }
    // The template's bytes are kept now; only the outcome is written from here.
    for (JournalEntry &entry : entries) {
        entry.templateBytes.clear();
        entry.variables.clear();
        for (TemplateVersion &parent : entry.parents)
            parent.bytes.clear();
    }

    const bool printed = sendRecorded(journal, report, request, entries);
    recordOutcome(journal, report, entries, printed);
    request.entry = entries.back();
    return printed;
}

} // namespace

bool printRecorded(Journal &journal, labels::Report &report, PrintRequest &request)
{
    if (!report.dataSources().isEmpty())
        return printDataRecorded(journal, report, request);
    JournalEntry &entry = request.entry;
    if (!report.isPrepared() || !report.errors().isEmpty())
        report.prepare(); // a label that cannot be built throws here, before anything
    describePrint(entry, report);
    entry.variables = variablesOf(report);
    entry.barcodes.clear();
    for (const labels::PreparedPage &page : report.preparedPages())
        for (const labels::PreparedObject &object : page.objects)
            if (object.barcode)
                entry.barcodes << object.barcode->encodedData();

    const readback::Result read
        = readback::readBack(report.preparedPages(), embeddedCodesOf(entry.variables));
    entry.readBack = read.read.join(QLatin1Char('\n'));

    try {
        journal.begin(entry);
    } catch (const Error &error) {
        throw Error(QStringLiteral("No se imprimió la etiqueta: no se pudo registrar en %1.\n%2")
                        .arg(journal.location().describe(), error.message()));
    }
    if (!read.ok) {
        journal.finish(entry, Status::Failed, QString(), read.message);
        throw Error(read.message);
    }
    if (request.queue && !request.print) {
        std::shared_ptr<labels::PrinterJob> job;
        try {
            job = report.printerJob(); // refusals (no such printer) are told now
        } catch (const Error &error) {
            markFailed(journal, std::span<JournalEntry>(&entry, 1), error.message());
            throw;
        }
        if (job) {
            queueJob(journal, std::move(job), report.documentTitle(), request);
            return true;
        }
    }
    const std::span<JournalEntry> one(&entry, 1);
    const bool printed = sendRecorded(journal, report, request, one);
    recordOutcome(journal, report, one, printed);
    return printed;
}

} // namespace pesavanti::journal
