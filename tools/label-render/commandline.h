#pragma once

#include "labels/exports/exportformat.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace pesavanti::labelrender {

struct VariableSetting {
    QString name;
    QString expression; // as the template's engine reads it: a text arrives quoted
};

enum class Output { None, File, Printer };

struct CommandLine {
    bool showHelp = false;
    QString templatePath;
    QList<VariableSetting> variables; // in the order given
    Output output = Output::None;
    labels::exports::Format format = labels::exports::Format::Pdf; // of a file output
    QString target; // the file, or the printer's name
    int dotsPerInch = 300;
};

// Reads the arguments (without the program name): TEMPLATE, NAME=VALUE pairs
// (the value is a text, passed as a text constant), --expr NAME=EXPRESSION
// (passed as written), and one output: a file export (--pdf FILE, --png
// FILE [--dpi N], --jpeg, --bmp, --tiff, --csv, --text, --html,
// --xml-spreadsheet, --xlsx) or --printer NAME. Options may be written "--name value" or
// "--name=value". Throws pesavanti::Error with a Spanish message on a missing, unknown or malformed
// argument.
CommandLine parseCommandLine(const QStringList &arguments);

QString helpText();

} // namespace pesavanti::labelrender
