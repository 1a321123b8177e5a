#include "commandline.h"
#include "common/error.h"
#include "labels/report.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

// Exit codes: 0 done, 1 the label could not be rendered or printed, 2 bad arguments.
int main(int argc, char *argv[])
{
    // Rendering needs no screen: batch use on a machine without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList arguments = QGuiApplication::arguments();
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
        if (!QFileInfo(commandLine.templatePath).isFile())
            throw Error(QStringLiteral("No existe el archivo de etiqueta «%1».")
                            .arg(commandLine.templatePath));
        labels::Report report;
        report.loadFromFile(commandLine.templatePath);
        for (const labelrender::VariableSetting &variable : commandLine.variables)
            report.setVariable(variable.name, variable.expression);
        report.setShowDialog(false);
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
            report.print();
            break;
        case labelrender::Output::None:
            break;
        }
    } catch (const Error &error) {
        err << "Error: " << error.message() << "\n";
        return 1;
    }
    return 0;
}
