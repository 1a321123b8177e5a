/*
 * Runs the label renderer: parses the arguments, loads the template, sets its variables and data
 * sources, and writes the label to a file or sends it to a printer. Argument errors exit with 2
 * before any rendering. Any Error raised while loading, reading data, exporting or printing is
 * printed and exits with 1. Whether any data source exists decides whether the label is prepared
 * up front and whether printing goes through the journal.
 */
#include "commandline.h"
#include "common/error.h"
#include "erp/sharedengine.h"
#include "erparticles.h"
#include "labels/data/csvsource.h"
#include "labels/report.h"
#include "recordedprint.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

// Exit codes: 0 done, 1 the label could not be rendered or printed, 2 bad arguments.
int main(int argc, char *argv[])
{
    // Labels from data are recorded in the journal the station holds open.
    pesavanti::erp::shareEmbeddedDatabases();
    // Rendering needs no screen: batch use on a machine without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Constructed only after QT_QPA_PLATFORM may have been set above, because the platform is
    // chosen during construction.
    QGuiApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList arguments = QGuiApplication::arguments();
    // arguments() includes the program name, and parseCommandLine expects it removed.
    arguments.removeFirst();

    using namespace pesavanti;
    labelrender::CommandLine commandLine;
    try {
        commandLine = labelrender::parseCommandLine(arguments);
    } catch (const Error &error) {
        err << "Error: " << error.message() << "\n"
            << "Use --help para ver las opciones.\n";
        return 2;
    }
    if (commandLine.showHelp) {
        out << labelrender::helpText();
        return 0;
    }

    try {
        // Checked before loading so that a missing path, or one that is not a regular file, is
        // reported by name.
        if (!QFileInfo(commandLine.templatePath).isFile())
            throw Error(QStringLiteral("No existe el archivo de etiqueta «%1».")
                            .arg(commandLine.templatePath));
        labels::Report report;
        report.loadFromFile(commandLine.templatePath);
        // Variables are applied in command-line order.
        for (const labelrender::VariableSetting &variable : commandLine.variables)
            report.setVariable(variable.name, variable.expression);
        report.setShowDialog(false);
        labels::data::DataSources sources;
        for (const labelrender::DataSetting &data : commandLine.data)
            sources.set(data.dataset, std::make_shared<labels::data::CsvSource>(data.file));
        if (commandLine.useErp) {
            QStringList warnings;
            sources.set(commandLine.erp.dataset,
                        labelrender::openErpArticles(commandLine.erp, warnings));
            for (const QString &warning : warnings)
                err << "Aviso: " << warning << "\n";
        }
        // Decided before the sources are moved into the report, which leaves sources unusable
        // afterwards.
        const bool fromData = !sources.isEmpty();
        report.setDataSources(std::move(sources));
        // The copies column and start label are passed even when there is no data.
        report.setDataPrintOptions({commandLine.copiesColumn, commandLine.startAt});
        // From data, pages are made while they are written; otherwise the
        // label is prepared first and its faults told before any output.
        if (!fromData)
            report.prepare();
        switch (commandLine.output) {
        case labelrender::Output::File: {
            labels::exports::Options options;
            options.dotsPerInch = commandLine.dotsPerInch;
            report.exportTo(commandLine.format, commandLine.target, options);
            break;
        }
        case labelrender::Output::Printer:
            report.setPrinterName(commandLine.target);
            // Only printing from data goes through the journal; a file export from data and a
            // plain print are not recorded.
            if (fromData)
                labelrender::printFromDataRecorded(report, commandLine);
            else
                report.print();
            break;
        case labelrender::Output::None:
            break;
        }
        // Notices gathered during export or printing go to standard error after the output, and
        // the exit code stays 0.
        for (const QString &notice : report.notices())
            err << "Aviso: " << notice << "\n";
    } catch (const Error &error) {
        err << "Error: " << error.message() << "\n";
        return 1;
    }
    return 0;
}
