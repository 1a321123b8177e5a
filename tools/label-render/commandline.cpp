/*
 * Turns the tool's argument list into a CommandLine, throwing Error with a Spanish message at the
 * first argument it cannot accept, and supplies the help text. parseCommandLine walks the
 * arguments once from left to right. A "--" argument is looked up first in the FileOptions table
 * and then in a chain of fixed option names. The first bare argument without "=" becomes the
 * template path, and later bare arguments become quoted variables through readAssignment. Option
 * values come after "=" or from the next argument, which the loop then skips; checks that involve
 * several options run only after the whole list is read.
 */
#include "commandline.h"

#include "common/error.h"
#include "labels/report.h"

#include <algorithm>
#include <iterator>

namespace pesavanti::labelrender {

namespace {

using labels::exports::Format;

// Pairs an option spelling with the export format it selects; FileOptions is searched by exact
// string match, so a new file format on the command line is one more row in the table.
struct FileOption {
    const char *name;
    Format format;
};

// Every row makes the output a file in that format, and all rows count as the single output, so
// "--pdf a.pdf --png b.png" is rejected by setOutput.
constexpr FileOption FileOptions[] {
    {"--pdf", Format::Pdf},
    {"--png", Format::Png},
    {"--jpeg", Format::Jpeg},
    {"--bmp", Format::Bmp},
    {"--tiff", Format::Tiff},
    {"--csv", Format::Csv},
    {"--text", Format::Text},
    {"--html", Format::Html},
    {"--xml-spreadsheet", Format::XmlSpreadsheet},
    {"--xlsx", Format::Xlsx},
};

// Splits at the first '=', so "A=b=c" gives name "A" and value "b=c". The name is trimmed and must
// not be empty, so both "x" and "=x" throw. The value is kept as written, including spaces; with
// quoteValue it is passed through Report::textConstant as a text constant rather than an
// expression.
VariableSetting readAssignment(const QString &text, bool quoteValue)
{
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    const QString name = equals < 0 ? QString() : text.left(equals).trimmed();
    if (name.isEmpty())
        throw Error(QStringLiteral("«%1» no es una asignación NOMBRE=VALOR.").arg(text));
    // When '=' is the last character, mid returns an empty string, so "A=" sets A to empty text.
    const QString value = text.mid(equals + 1);
    return {name, quoteValue ? labels::Report::textConstant(value) : value};
}

} // namespace

// Returns at once on -h or --help, skipping every later argument and every final check; a
// malformed argument before it still throws first.
CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine commandLine;
    // Needed because dotsPerInch already defaults to 300, so its value alone cannot tell the final
    // check whether --dpi was written.
    bool dotsPerInchGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            commandLine.showHelp = true;
            return commandLine;
        }
        if (argument.startsWith(QLatin1String("--"))) {
            const qsizetype equals = argument.indexOf(QLatin1Char('='));
            // For "--pdf=out.pdf" the option is "--pdf"; for a plain "--pdf" it is the whole
            // argument, and the value lambda takes the next argument.
            const QString option = equals < 0 ? argument : argument.left(equals);
            // Each option calls this at most once, because without '=' it advances i past the
            // argument it consumes. The next argument is taken as it is, even when it starts with
            // "--". At the end of the list it throws, naming the option.
            auto value = [&]() -> QString {
                if (equals >= 0)
                    return argument.mid(equals + 1);
                if (i + 1 >= arguments.size())
                    throw Error(QStringLiteral("Falta el valor de %1.").arg(option));
                return arguments.at(++i);
            };
            // The check for an existing output runs before the value is read, so a second output
            // option reports the duplicate rather than a missing value. An empty target, as in
            // "--pdf=", throws.
            auto setOutput = [&](Output output) {
                if (commandLine.output != Output::None)
                    throw Error(QStringLiteral("Indique una sola salida: un archivo (--pdf, "
                                               "--png, ...) o --printer."));
                commandLine.output = output;
                commandLine.target = value();
                if (commandLine.target.isEmpty())
                    throw Error(QStringLiteral("El valor de %1 está vacío.").arg(option));
            };
            // Linear search of the ten-entry table; a match here wins before any of the named
            // options below.
            const auto fileOption = std::find_if(
                std::begin(FileOptions), std::end(FileOptions),
                [&](const FileOption &known) { return option == QLatin1String(known.name); });
            if (fileOption != std::end(FileOptions)) {
                setOutput(Output::File);
                // The format is set only after setOutput succeeds; without a file option it keeps
                // the Pdf default, which then goes unused.
                commandLine.format = fileOption->format;
            } else if (option == QLatin1String("--printer")) {
                setOutput(Output::Printer);
            } else if (option == QLatin1String("--dpi")) {
                // toInt clears ok for non-numbers and out-of-range text, and the value must then
                // lie from 1 to MaxDotsPerInch. For "--dpi 0", ok is true, but 0 < 1 throws.
                const QString text = value();
                dotsPerInchGiven = true;
                bool ok = false;
                commandLine.dotsPerInch = text.toInt(&ok);
                if (!ok || commandLine.dotsPerInch < 1
                    || commandLine.dotsPerInch > labels::exports::MaxDotsPerInch)
                    throw Error(QStringLiteral("La resolución «%1» no es válida: debe ser un "
                                               "número entero entre 1 y %2.")
                                    .arg(text)
                                    .arg(labels::exports::MaxDotsPerInch));
            } else if (option == QLatin1String("--expr")) {
                // --expr values go in unquoted, so the engine reads them as expressions. A
                // repeated name is appended again rather than replaced, and both entries keep
                // command-line order.
                commandLine.variables << readAssignment(value(), false);
            } else if (option == QLatin1String("--data")) {
                const QString text = value();
                const qsizetype at = text.indexOf(QLatin1Char('='));
                // at must be at least 1 and leave at least one character after '=': "=f.csv",
                // "SET=" and text without '=' all throw.
                if (at <= 0 || at + 1 >= text.size())
                    throw Error(QStringLiteral("«%1» no es CONJUNTO=ARCHIVO.csv.").arg(text));
                commandLine.data << DataSetting {text.left(at).trimmed(), text.mid(at + 1)};
            } else if (option == QLatin1String("--copies-column")) {
                // Trimmed before the empty check, so a value of only spaces is rejected.
                commandLine.copiesColumn = value().trimmed();
                if (commandLine.copiesColumn.isEmpty())
                    throw Error(QStringLiteral("El valor de %1 está vacío.").arg(option));
            } else if (option == QLatin1String("--start-at")) {
                const QString text = value();
                bool ok = false;
                // Same pattern as --dpi: the value must parse as an integer from 1 to 10000.
                commandLine.startAt = text.toInt(&ok);
                if (!ok || commandLine.startAt < 1 || commandLine.startAt > 10000)
                    throw Error(QStringLiteral("«%1» no es un número de etiqueta válido para "
                                               "--start-at (de 1 en adelante).")
                                    .arg(text));
            } else if (option == QLatin1String("--conexion")) {
                // Only --conexion sets useErp; --empresa, --usuario and the other ERP options only
                // fill erp fields, and the final company and user check applies only when useErp
                // is set.
                commandLine.useErp = true;
                commandLine.erp.connection = value();
            } else if (option == QLatin1String("--empresa")) {
                commandLine.erp.company = value();
            } else if (option == QLatin1String("--usuario")) {
                commandLine.erp.user = value();
            } else if (option == QLatin1String("--articulos")) {
                commandLine.erp.dataset = value().trimmed();
            } else if (option == QLatin1String("--claves")) {
                // Keys accumulate across repeated --claves options; "1001,,1002" yields two keys,
                // because empty pieces are dropped before trimming.
                for (const QString &key : value().split(QLatin1Char(','), Qt::SkipEmptyParts))
                    commandLine.erp.keys << key.trimmed();
            } else if (option == QLatin1String("--desde")) {
                commandLine.erp.keyFrom = value();
            } else if (option == QLatin1String("--hasta")) {
                commandLine.erp.keyTo = value();
            } else if (option == QLatin1String("--nombre")) {
                commandLine.erp.nameContains = value();
            } else if (option == QLatin1String("--cambios-de-precio")) {
                commandLine.erp.shelfLabels = value();
            } else if (option == QLatin1String("--fecha")) {
                commandLine.erp.shelfDate = value();
            } else if (option == QLatin1String("--password")) {
                // --password is recognised only to refuse it, which keeps the password out of the
                // argument list.
                throw Error(QStringLiteral("La contraseña no se da en la línea de órdenes: se lee "
                                           "de la entrada estándar."));
            } else {
                throw Error(QStringLiteral("Opción desconocida: %1").arg(option));
            }
        } else if (commandLine.templatePath.isEmpty() && !argument.contains(QLatin1Char('='))) {
            commandLine.templatePath = argument;
        } else if (commandLine.templatePath.isEmpty()) {
            throw Error(
                QStringLiteral("Falta la plantilla de etiqueta antes de «%1».").arg(argument));
        } else {
            // Plain assignments are quoted as text constants, unlike --expr.
            commandLine.variables << readAssignment(argument, true);
        }
    }
    // These checks run after the loop so that options may appear in any order relative to the
    // template and the output.
    if (commandLine.templatePath.isEmpty())
        throw Error(QStringLiteral("Falta la plantilla de etiqueta."));
    if (commandLine.output == Output::None)
        throw Error(QStringLiteral("Falta la salida: --pdf ARCHIVO, --png ARCHIVO, otra "
                                   "exportación o --printer IMPRESORA."));
    if (commandLine.useErp
        && (commandLine.erp.company.isEmpty() || commandLine.erp.user.isEmpty()))
        throw Error(QStringLiteral("Con --conexion hacen falta --empresa y --usuario."));
    // Checked here because --dpi may precede the output option; it is accepted only with a file
    // output whose format isImage reports as an image.
    if (dotsPerInchGiven
        && !(commandLine.output == Output::File && labels::exports::isImage(commandLine.format)))
        throw Error(QStringLiteral("--dpi solo vale con --png, --jpeg, --bmp o --tiff."));
    return commandLine;
}

// Returned as one string; main writes it to standard output and exits with 0.
QString helpText()
{
    return QStringLiteral(
        "Uso: pesavanti-label-render PLANTILLA [NOMBRE=VALOR ...] [--expr NOMBRE=EXPRESION ...]\n"
        "                            [--data CONJUNTO=ARCHIVO.csv ...] [--start-at N]\n"
        "                            (--FORMATO ARCHIVO [--dpi N] | --printer IMPRESORA)\n"
        "\n"
        "Genera una etiqueta a partir de una plantilla .fr3 y sus variables, y la escribe en\n"
        "un archivo o la imprime. Un archivo que ya existe se reemplaza.\n"
        "\n"
        "  NOMBRE=VALOR          da a la variable NOMBRE el texto VALOR (como constante de\n"
        "                        texto: Pan D'Oro se imprime tal cual)\n"
        "  --expr NOMBRE=EXPR    da a la variable NOMBRE la expresión EXPR tal como se escribe\n"
        "  --pdf ARCHIVO         documento PDF\n"
        "  --png ARCHIVO         imagen PNG (una por página: ARCHIVO, NOMBRE-2.png, ...)\n"
        "  --jpeg ARCHIVO        imagen JPEG (una por página, como --png)\n"
        "  --bmp ARCHIVO         imagen BMP (una por página, como --png)\n"
        "  --tiff ARCHIVO        imagen TIFF (una por página, como --png)\n"
        "  --dpi N               resolución de las imágenes en puntos por pulgada (300)\n"
        "  --csv ARCHIVO         los textos en CSV separado por \";\", una fila por línea\n"
        "  --text ARCHIVO        la etiqueta como texto simple\n"
        "  --html ARCHIVO        página HTML; las imágenes y códigos de barras en PNG en la\n"
        "                        carpeta NOMBRE_files junto a ella\n"
        "  --xml-spreadsheet ARCHIVO  hoja de cálculo XML (Excel 2003)\n"
        "  --xlsx ARCHIVO        libro de Excel, con las imágenes y códigos de barras\n"
        "  --printer IMPRESORA   imprime la etiqueta en esa impresora, sin diálogo, con las\n"
        "                        copias que pide la plantilla; las etiquetas a partir de\n"
        "                        datos se anotan antes, una por una, en el diario de\n"
        "                        etiquetas impresas de la estación\n"
        "\n"
        "Etiquetas a partir de datos (una por fila):\n"
        "  --data CONJUNTO=ARCHIVO.csv  llena el conjunto de datos CONJUNTO de la plantilla\n"
        "                        con las filas del archivo (UTF-8 o Windows-1252; separador\n"
        "                        \";\", \",\" o tabulador; la primera fila nombra los campos)\n"
        "  --copies-column NOMBRE  la columna con las copias de cada fila (por omisión\n"
        "                        COPIAS, si existe)\n"
        "  --start-at N          empieza en la etiqueta N de una hoja ya usada\n"
        "  --conexion NOMBRE --empresa EMPRESA --usuario USUARIO\n"
        "                        los artículos del ERP (la contraseña se lee de la entrada\n"
        "                        estándar) como conjunto ARTICULOS (--articulos CONJUNTO):\n"
        "                        --claves C1,C2, --desde C --hasta C, --nombre TEXTO, o\n"
        "                        todos los activos con precio\n"
        "  --cambios-de-precio ARCHIVO.csv [--fecha dd/mm/aaaa]\n"
        "                        en vez de eso, los artículos cuyo precio con impuestos\n"
        "                        difiere del de su etiqueta en el anaquel (CLAVE;PRECIO\n"
        "                        y FECHA; las filas sin fecha toman la de --fecha)\n"
        "  -h, --help            muestra esta ayuda\n"
        "\n"
        "Códigos de salida: 0 hecho, 1 la etiqueta no se pudo generar o imprimir,\n"
        "2 argumentos incorrectos.\n");
}

} // namespace pesavanti::labelrender
