#include "journal/reprint.h"

#include "common/error.h"
#include "journal/labelprint.h"
#include "labels/report.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace pesavanti::journal {

JournalEntry reprint(Journal &journal, const ReprintRequest &request)
{
    const JournalEntry original = journal.entry(request.id);
    const QByteArray bytes = journal.templateBytes(original.templateSha256);
    if (bytes.isEmpty())
        throw Error(QStringLiteral("No se puede reimprimir la entrada %1: el diario no conserva "
                                   "su plantilla.")
                        .arg(request.id));
    // The template under its own name, so that the print job is named alike.
    QTemporaryDir folder;
    const QString name
        = original.templateName.isEmpty() ? QStringLiteral("Etiqueta.fr3") : original.templateName;
    const QString path = QDir(folder.path()).filePath(name);
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw Error(QStringLiteral("No se puede reimprimir la entrada %1: no se pudo escribir su "
                                   "plantilla en una carpeta temporal.")
                        .arg(request.id));
    file.close();

    labels::Report report;
    report.loadFromFile(path);
    for (const auto &[variable, value] : original.variables)
        report.setVariable(variable, value);
    report.setVariable(QStringLiteral("DUPLICADO"),
                       labels::Report::textConstant(QStringLiteral("DUPLICADO")));
    report.setShowDialog(false);
    report.setPrinterName(request.printer.isEmpty() ? original.printer : request.printer);
    report.prepare();

    PrintRequest print;
    JournalEntry &entry = print.entry;
    entry = original;
    entry.source = Source::Reprint;
    entry.reprintOf = original.id;
    entry.user = request.user;
    entry.computer = request.computer.isEmpty() ? computerName() : request.computer;
    entry.templateBytes.clear();
    printRecorded(journal, report, print);
    return entry;
}

} // namespace pesavanti::journal
