// A counter that writes to a journal from a process of its own: the tests
// run several at once against one server journal, and kill one between
// committing an entry and printing it.
//
//   tst_journal_writer PATH [--server HOST --user U --password P]
//                      [--count N] [--counter NAME] [--hang] [--exclusive]
//
// Writes N entries, each begun and finished as a print would; with --hang it
// begins one entry, says "registrada ID" and waits to be killed. An embedded
// journal is opened as the station opens it (shared with the other programs
// of the computer), or with --exclusive as stations before that did.
#include "common/error.h"
#include "erp/sharedengine.h"
#include "journal/journal.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <QThread>

using namespace pesavanti;

int main(int argc, char **argv)
{
    bool exclusive = false;
    for (int i = 1; i < argc; ++i)
        exclusive = exclusive || qstrcmp(argv[i], "--exclusive") == 0;
    if (!exclusive)
        erp::shareEmbeddedDatabases();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const auto option = [&](const QString &name, const QString &fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    journal::Location location {option(QStringLiteral("--server"), {}), args.value(0)};
    journal::Credentials credentials {option(QStringLiteral("--user"), QStringLiteral("SYSDBA")),
                                      option(QStringLiteral("--password"), {})};
    const int count = option(QStringLiteral("--count"), QStringLiteral("1")).toInt();
    const QString counter = option(QStringLiteral("--counter"), QStringLiteral("MOSTRADOR"));
    QTextStream out(stdout);
    try {
        journal::Journal journal;
        journal.open(location, credentials);
        for (int i = 0; i < count; ++i) {
            journal::JournalEntry entry;
            entry.computer = counter;
            entry.user = QStringLiteral("CAJERO1");
            entry.company = QStringLiteral("DELICIAS");
            entry.articleId = 1001;
            entry.articleKey = QStringLiteral("1001");
            entry.articleName = QStringLiteral("Jamón serrano");
            entry.unitPrice = entry.price = 116;
            entry.weightShown = QStringLiteral("1.234");
            entry.weightKg = 1.234;
            entry.total = 143.14;
            entry.templateName = QStringLiteral("Etiqueta 60x40.fr3");
            entry.templateBytes = QByteArrayLiteral("<?xml version=\"1.0\"?><TfrxReport/>");
            entry.barcodes = QStringList {QStringLiteral("2010010143140")};
            journal.begin(entry);
            if (args.contains(QStringLiteral("--hang"))) {
                out << "registrada " << entry.id << Qt::endl;
                for (;;)
                    QThread::sleep(60);
            }
            journal.finish(entry, journal::Status::Printed, QStringLiteral("PDF-%1").arg(i), {});
        }
    } catch (const Error &error) {
        QTextStream(stderr) << error.message() << Qt::endl;
        return 1;
    }
    return 0;
}
