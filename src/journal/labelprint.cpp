#include "journal/labelprint.h"

#include "common/error.h"
#include "labels/expr/textconstant.h"
#include "labels/report.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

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
    for (const auto &[variable, value] : variables) {
        if (variable.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QString trimmed = value.trimmed();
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
    return {};
}

// Hands the job to the queue; its outcome is written to the entry when it
// comes back, and told to request.finished.
void queueJob(Journal &journal, std::shared_ptr<labels::PrinterJob> job, const QString &title,
              const PrintRequest &request)
{
    const QString printer = job->printerName();
    request.queue->post(
        [job, printer, title] {
            job->run();
            return PrintQueue::Outcome {QString(), jobOf(printer, title)};
        },
        [&journal, entry = request.entry,
         finished = request.finished](const PrintQueue::Outcome &outcome) mutable {
            QString failure = outcome.error;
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

bool printRecorded(Journal &journal, labels::Report &report, PrintRequest &request)
{
    JournalEntry &entry = request.entry;
    if (!report.isPrepared() || !report.errors().isEmpty())
        report.prepare(); // a label that cannot be built throws here, before anything
    entry.templateName = QFileInfo(report.fileName()).fileName();
    // The bytes the printed template was read from: the file may have
    // changed on disk since.
    entry.templateBytes = report.sourceBytes();
    QFile file(report.fileName());
    if (entry.templateBytes.isEmpty() && file.open(QIODevice::ReadOnly))
        entry.templateBytes = file.readAll();
    entry.templateSha256.clear();
    entry.variables = variablesOf(report);
    entry.copies = std::max(1, report.reportTemplate().copies());
    try {
        entry.printer = report.resolvePrinterName();
    } catch (const Error &) {
        entry.printer.clear(); // print() says why
    }
    if (entry.computer.isEmpty())
        entry.computer = computerName();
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

    const auto markFailed = [&](const Error &error) {
        try {
            journal.finish(entry, Status::Failed, QString(), error.message());
        } catch (const Error &) {
            // the print's own error is the one to tell; the entry stays unconfirmed
        }
    };
    if (request.queue && !request.print) {
        std::shared_ptr<labels::PrinterJob> job;
        try {
            job = report.printerJob(); // refusals (no such printer) are told now
        } catch (const Error &error) {
            markFailed(error);
            throw;
        }
        if (job) {
            queueJob(journal, std::move(job), report.documentTitle(), request);
            return true;
        }
    }

    bool printed = false;
    try {
        printed = request.print ? request.print() : report.print();
    } catch (const Error &error) {
        markFailed(error);
        throw;
    }
    try {
        if (printed)
            journal.finish(entry, Status::Printed, jobOf(entry.printer, report.documentTitle()),
                           QString());
        else
            journal.finish(entry, Status::Failed, QString(),
                           QStringLiteral("Impresión cancelada por el usuario."));
    } catch (const Error &error) {
        throw Error(outcomeNotWritten(journal, entry, error));
    }
    return printed;
}

} // namespace pesavanti::journal
