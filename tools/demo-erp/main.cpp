/*
 * Command-line entry of the demo ERP builder: it drops the program name, parses the remaining
 * arguments, and prints either the help text or a parse error. Otherwise it passes the request to
 * buildDemoErp, whose progress lines reach standard output through the callback.
 */
#include "commandline.h"
#include "common/error.h"
#include "demoerpbuilder.h"

#include <QCoreApplication>
#include <QTextStream>

// Exit codes: 0 done, 1 the demo ERP could not be created, 2 bad arguments.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    pesavanti::demoerp::CommandLine commandLine;
    try {
        commandLine = pesavanti::demoerp::parseCommandLine(arguments);
    } catch (const pesavanti::Error &error) {
        err << "Error: " << error.message() << "\n"
            << "Use --help para ver las opciones.\n";
        return 2;
    }
    if (commandLine.showHelp) {
        out << pesavanti::demoerp::helpText();
        return 0;
    }

    try {
        pesavanti::demoerp::buildDemoErp(commandLine.request, [&out](const QString &line) {
            out << line << "\n";
            // Flushing after each line shows progress while a long build is still running, not
            // only when the stream is destroyed.
            out.flush();
        });
    } catch (const pesavanti::Error &error) {
        err << "Error: " << error.message() << "\n";
        return 1;
    }
    return 0;
}
