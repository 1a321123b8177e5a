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

struct DataSetting {
    QString dataset;
    QString file; // a CSV file
};

// The ERP's articles as a dataset: the connection, company and user (the
// password is read from standard input), and which articles.
struct ErpSetting {
    QString dataset = QStringLiteral("ARTICULOS");
    QString connection;
    QString company;
    QString user;
    QStringList keys; // --claves 1001,1002
    QString keyFrom, keyTo; // --desde / --hasta
    QString nameContains; // --nombre
    // Shelf labels after a price change: the file of the labels on the
    // shelves (CLAVE;PRECIO[;FECHA]) and the date of rows without one.
    QString shelfLabels; // --cambios-de-precio
    QString shelfDate; // --fecha dd/mm/aaaa
};

struct CommandLine {
    bool showHelp = false;
    QString templatePath;
    QList<VariableSetting> variables; // in the order given
    Output output = Output::None;
    labels::exports::Format format = labels::exports::Format::Pdf; // of a file output
    QString target; // the file, or the printer's name
    int dotsPerInch = 300;
    QList<DataSetting> data; // --data DATASET=FILE.csv
    QString copiesColumn; // --copies-column NAME
    int startAt = 1; // --start-at N
    bool useErp = false; // --conexion given
    ErpSetting erp;
};

// Reads the arguments (without the program name): TEMPLATE, NAME=VALUE pairs
// (the value is a text, passed as a text constant), --expr NAME=EXPRESSION
// (passed as written), and one output: a file export (--pdf FILE, --png
// FILE [--dpi N], --jpeg, --bmp, --tiff, --csv, --text, --html,
// --xml-spreadsheet, --xlsx) or --printer NAME; data for datasets:
// --data DATASET=FILE.csv (repeatable), --copies-column NAME, --start-at N,
// and the ERP's articles with --conexion, --empresa, --usuario (and
// --articulos DATASET, --claves K1,K2, --desde K, --hasta K, --nombre TEXT).
// Options may be written "--name value" or
// "--name=value". Throws pesavanti::Error with a Spanish message on a missing, unknown or malformed
// argument.
CommandLine parseCommandLine(const QStringList &arguments);

QString helpText();

} // namespace pesavanti::labelrender
