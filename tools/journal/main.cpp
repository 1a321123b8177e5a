// pesavanti-journal: the station's journal of printed labels from a shell.
//
//   pesavanti-journal [JOURNAL] create
//   pesavanti-journal [JOURNAL] list   [FILTERS] [--output FILE]   (CSV)
//   pesavanti-journal [JOURNAL] export [FILTERS] [--output FILE]   (CSV, every column)
//   pesavanti-journal [JOURNAL] stats  [FILTERS] [--output FILE]   (CSV per day and article)
//   pesavanti-journal [JOURNAL] verify
//
// JOURNAL: --path FILE (default: the station's embedded journal), --server
// HOST for a journal on the shop's Firebird server, --user NAME (SYSDBA); the
// password comes from PESAVANTI_JOURNAL_PASSWORD, or --password.
// FILTERS: --from YYYY-MM-DD, --to YYYY-MM-DD, --article KEY-OR-NAME,
// --clerk USER, --company NAME.
#include "common/error.h"
#include "erp/sharedengine.h"
#include "journal/journal.h"
#include "journal/journaltable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

using namespace pesavanti;

namespace {

// Returns a null QDate when the option is absent, which the filter receives as an open end. A
// value that is set but is not a valid ISO date, such as one with month 13, throws, and main turns
// that into exit code 2.
QDate dateOption(const QCommandLineParser &parser, const QString &name)
{
    if (!parser.isSet(name))
        return {};
    const QDate date = QDate::fromString(parser.value(name), Qt::ISODate);
    if (!date.isValid())
        throw Error(QStringLiteral("La fecha «%1» de --%2 no es válida: escríbala como "
                                   "AAAA-MM-DD.")
                        .arg(parser.value(name), name));
    return date;
}

// Without --output the bytes go to stdout through fwrite, unchanged. With it the file is truncated
// first, and a failed open, a short write or a failed flush throws.
void write(const QCommandLineParser &parser, const QByteArray &bytes)
{
    if (!parser.isSet(QStringLiteral("output"))) {
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
        return;
    }
    QFile file(parser.value(QStringLiteral("output")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        throw Error(QStringLiteral("No se pudo escribir el archivo «%1».").arg(file.fileName()));
}

// Exit codes from here: 0 on success and 1 when verify finds the journal damaged; main turns every
// Error thrown into 2.
int run(const QCommandLineParser &parser)
{
    const QStringList arguments = parser.positionalArguments();
    // Exactly one positional argument, the command; options are read separately through the
    // parser.
    if (arguments.size() != 1)
        throw Error(QStringLiteral("Indique una orden: create, list, export, stats o verify."));
    const QString command = arguments.first();

    journal::Location location;
    // An unset --server leaves server empty, and the path falls back to defaultJournalPath when
    // --path is absent.
    location.server = parser.value(QStringLiteral("server"));
    location.path = parser.isSet(QStringLiteral("path")) ? parser.value(QStringLiteral("path"))
                                                         : journal::defaultJournalPath();
    journal::Credentials credentials;
    if (parser.isSet(QStringLiteral("user")))
        credentials.user = parser.value(QStringLiteral("user"));
    // --password wins over PESAVANTI_JOURNAL_PASSWORD; without --user, credentials.user keeps the
    // Credentials default.
    credentials.password = parser.isSet(QStringLiteral("password"))
        ? parser.value(QStringLiteral("password"))
        : qEnvironmentVariable("PESAVANTI_JOURNAL_PASSWORD");

    // create comes before the existence check below, since it is the command that makes the
    // journal.
    if (command == QLatin1String("create")) {
        journal::Journal::create(location, credentials);
        QTextStream(stdout) << QStringLiteral("Se creó %1.\n").arg(location.describe());
        return 0;
    }
    // Only a local journal is checked on disk; a server journal goes straight to open.
    if (!location.isServer() && !QFile::exists(location.path))
        throw Error(QStringLiteral("No existe %1.").arg(location.describe()));

    journal::Journal journal;
    journal.open(location, credentials);
    journal::Filter filter;
    // The filters are read after the journal is open, so a malformed date is only reported once
    // opening has worked; unset text options come back as empty strings.
    filter.from = dateOption(parser, QStringLiteral("from"));
    filter.to = dateOption(parser, QStringLiteral("to"));
    filter.article = parser.value(QStringLiteral("article"));
    filter.user = parser.value(QStringLiteral("clerk"));
    filter.company = parser.value(QStringLiteral("company"));

    // list and export differ only in the flag passed to entriesTable; both produce CSV through
    // csvOf.
    if (command == QLatin1String("list") || command == QLatin1String("export")) {
        write(parser,
              journal::csvOf(
                  journal::entriesTable(journal.list(filter), command == QLatin1String("export"))));
        return 0;
    }
    if (command == QLatin1String("stats")) {
        write(parser, journal::csvOf(journal::statsTable(journal.stats(filter))));
        return 0;
    }
    if (command == QLatin1String("verify")) {
        const journal::Verification result = journal.verify();
        // A damaged journal prints its message on stderr and exits 1, apart from the exit code 2
        // of thrown errors.
        if (!result.ok) {
            QTextStream(stderr) << result.message << '\n';
            return 1;
        }
        QTextStream(stdout) << QStringLiteral("El diario está íntegro: %1 entradas verificadas.\n")
                                   .arg(result.checked);
        return 0;
    }
    // Reached only after the journal has been opened, so an unknown command on a missing local
    // file reports the missing file first.
    throw Error(QStringLiteral("Orden desconocida «%1»: use create, list, export, stats o verify.")
                    .arg(command));
}

} // namespace

int main(int argc, char **argv)
{
    // The embedded journal is read while the station has it open.
    erp::shareEmbeddedDatabases();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pesavanti-journal"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("El diario de etiquetas impresas de la estación Pesavanti."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("orden"),
                                 QStringLiteral("create, list, export, stats o verify"));
    parser.addOptions({
        {QStringLiteral("path"), QStringLiteral("Archivo del diario."), QStringLiteral("archivo")},
        {QStringLiteral("server"), QStringLiteral("Servidor Firebird del diario compartido."),
         QStringLiteral("servidor")},
        {QStringLiteral("user"), QStringLiteral("Usuario de Firebird."), QStringLiteral("usuario")},
        {QStringLiteral("password"),
         QStringLiteral("Contraseña (mejor en PESAVANTI_JOURNAL_PASSWORD)."),
         QStringLiteral("contraseña")},
        {QStringLiteral("from"), QStringLiteral("Desde la fecha (AAAA-MM-DD)."),
         QStringLiteral("fecha")},
        {QStringLiteral("to"), QStringLiteral("Hasta la fecha (AAAA-MM-DD), incluida."),
         QStringLiteral("fecha")},
        {QStringLiteral("article"), QStringLiteral("Clave o parte del nombre del artículo."),
         QStringLiteral("artículo")},
        {QStringLiteral("clerk"), QStringLiteral("Usuario de la estación."),
         QStringLiteral("usuario")},
        {QStringLiteral("company"), QStringLiteral("Empresa."), QStringLiteral("empresa")},
        {QStringLiteral("output"),
         QStringLiteral("Archivo de salida (por omisión, la salida "
                        "estándar)."),
         QStringLiteral("archivo")},
    });
    // process handles --help and unknown options itself and exits before run is reached.
    parser.process(app);
    try {
        return run(parser);
    } catch (const Error &error) {
        QTextStream(stderr) << error.message() << '\n';
        return 2;
    }
}
