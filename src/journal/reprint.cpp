#include "journal/reprint.h"

#include "common/error.h"
#include "journal/datarows.h"
#include "journal/labelprint.h"
#include "journal/templateversions.h"
#include "labels/report.h"

#include <QTemporaryDir>

namespace pesavanti::journal {

namespace {

// A reprint of a label printed from data prints its row once, whatever its
// copies column said: the copies are read from a column of the reprint's own.
const QString OneCopy = QStringLiteral("PESAVANTI_COPIAS_REIMPRESION");

// The row an entry recorded, as the dataset it was printed from.
void setRecordedRow(labels::Report &report, const JournalEntry &original)
{
    QStringList fields;
    DataRows::Row row {original.dataOrigin, {}};
    for (const auto &[field, value] : original.variables) {
        fields << field;
        row.values << constantValue(value);
    }
    fields << OneCopy;
    row.values << QStringLiteral("1");
    auto rows = std::make_shared<DataRows>(
        fields, QStringLiteral("la entrada %1 del diario").arg(original.id));
    rows->append(std::move(row));
    labels::data::DataSources sources;
    sources.set(original.dataSet, std::move(rows));
    report.setDataSources(std::move(sources));
    report.setDataPrintOptions({OneCopy, 1});
}

} // namespace

JournalEntry reprint(Journal &journal, const ReprintRequest &request)
{
    const JournalEntry original = journal.entry(request.id);
    const auto refuse = [&](const QString &why) {
        return Error(
            QStringLiteral("No se puede reimprimir la entrada %1: %2").arg(request.id).arg(why));
    };
    const QByteArray bytes = journal.templateBytes(original.templateSha256);
    if (bytes.isEmpty())
        throw refuse(QStringLiteral("el diario no conserva su plantilla."));
    std::vector<TemplateVersion> parents = original.parents;
    for (TemplateVersion &parent : parents) {
        parent.bytes = journal.templateBytes(parent.sha256);
        if (parent.bytes.isEmpty())
            throw refuse(QStringLiteral("el diario no conserva la plantilla de la que hereda."));
    }
    // The template under its own name, so that the print job is named alike,
    // and the templates it inherits from where it names them.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw refuse(QStringLiteral("no se pudo escribir su plantilla en una carpeta temporal."));
    QString path;
    try {
        path
            = writeTemplateVersions(folder.path(),
                                    original.templateName.isEmpty() ? QStringLiteral("Etiqueta.fr3")
                                                                    : original.templateName,
                                    bytes, parents);
    } catch (const Error &error) {
        throw refuse(error.message());
    }

    labels::Report report;
    report.loadFromFile(path);
    if (original.dataSet.isEmpty()) {
        for (const auto &[variable, value] : original.variables)
            report.setVariable(variable, value);
    } else {
        setRecordedRow(report, original);
    }
    report.setVariable(QStringLiteral("DUPLICADO"),
                       labels::Report::textConstant(QStringLiteral("DUPLICADO")));
    report.setShowDialog(false);
    report.setPrinterName(request.printer.isEmpty() ? original.printer : request.printer);

    PrintRequest print;
    JournalEntry &entry = print.entry;
    entry = original;
    entry.source = Source::Reprint;
    entry.reprintOf = original.id;
    entry.user = request.user;
    entry.computer = request.computer.isEmpty() ? computerName() : request.computer;
    entry.templateBytes.clear();
    print.ownColumn = OneCopy;
    printRecorded(journal, report, print);
    return entry;
}

} // namespace pesavanti::journal
