// What the journal costs and how it holds up:
//   1. the cost an entry adds to a print (written before, outcome after),
//      embedded and, with --server, on a Firebird server;
//   2. the read-back of the shipped 60 x 40 label's codes at 300 dpi;
//   3. with --server: --counters counters (threads, each with its own
//      connection) printing for --seconds against one server journal:
//      entries per second, entries lost, the chain walked afterwards;
//   4. a recall (one article, 30 days) on a journal of --recall-entries
//      entries, through the journal and as plain SQL through the bare client.
//
//   bench_journal [--entries 300] [--server HOST/PORT --password masterkey]
//                 [--counters 20] [--seconds 60] [--recall-entries 1000000]
//                 [--recall-db PATH]   (an embedded journal to reuse between runs)
#include "common/error.h"
#include "erp/fbsession.h"
#include "journal/journal.h"
#include "journal/journalchain.h"
#include "journal/labelprint.h"
#include "labels/report.h"
#include "readback/readback.h"

#include <ibase.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using namespace pesavanti;

namespace {

// Defaults for each flag; main overwrites a field only when its flag appears with a following
// value.
struct Options {
    int entries = 300;
    QString server;
    QString password = QStringLiteral("masterkey");
    int counters = 20;
    double seconds = 60;
    int recallEntries = 1000000;
    QString recallDb;
};

struct Stats {
    double median = 0, p95 = 0;
};

// Takes the samples by value so sorting leaves the caller's vector alone. The median is the upper
// middle element: 300 samples give index 150. The p95 index is size*95/100, which is 285 for 300
// samples; the min keeps it on the last element.
Stats statsOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    // An empty run yields zeros instead of indexing an empty vector.
    if (samples.empty())
        return {};
    return {samples[samples.size() / 2],
            samples[std::min(samples.size() - 1, samples.size() * 95 / 100)]};
}

// One fixed entry in which only the article varies; the total is price times weight rounded to
// cents (35.5 × 1.234 = 43.807, giving 43.81), and the template bytes are a 3000-byte filler.
journal::JournalEntry sample(int article)
{
    journal::JournalEntry e;
    e.computer = QStringLiteral("MOSTRADOR");
    e.user = QStringLiteral("CAJERO1");
    e.company = QStringLiteral("DELICIAS");
    e.articleId = article;
    e.articleKey = QString::number(article);
    e.articleName = QStringLiteral("Artículo %1").arg(article);
    e.unitPrice = e.price = 35.5;
    e.weightShown = QStringLiteral("1.234");
    e.weightKg = 1.234;
    e.total = 43.81;
    e.codeFields = QStringLiteral("PRECIO_ART_COD=003550;PESO_ART_COD=01234");
    e.barcodes = QStringList {QStringLiteral("2010020035508")};
    e.readBack = QStringLiteral("CodigoPrecio=2010020035508");
    e.templateName = QStringLiteral("Etiqueta 60x40.fr3");
    e.templateBytes = QByteArray(3000, 'x');
    e.variables = {{QStringLiteral("CLAVE_ART"), QStringLiteral("'%1'").arg(article)}};
    e.printer = QStringLiteral("Etiqueta60x40");
    return e;
}

// Milliseconds of begin() + finish() per entry.
Stats entryCost(const journal::Location &location, const journal::Credentials &credentials,
                int count)
{
    // Opened before the loop, so the cost of opening the journal is kept out of every sample.
    journal::Journal journal;
    journal.open(location, credentials);
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        // Articles cycle through 1000..1049 with i % 50.
        journal::JournalEntry e = sample(1000 + i % 50);
        QElapsedTimer timer;
        timer.start();
        journal.begin(e);
        journal.finish(e, journal::Status::Printed, QStringLiteral("Etiqueta60x40-1"), {});
        // Each sample spans exactly one begin() and one finish(), converted from nanoseconds to
        // milliseconds.
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return statsOf(samples);
}

// The template is loaded, given its article and prepared once; the loop times only the read-back
// of the same prepared pages, and each sample is the time the read-back itself reports.
Stats readBackCost(int count)
{
    labels::Report report;
    report.loadFromFile(QStringLiteral(PESAVANTI_REPORTES_DIR "/Etiqueta 60x40.fr3"));
    report.setVariable(QStringLiteral("CLAVE_ART"), QStringLiteral("'1002'"));
    report.prepare();
    const auto embedded = journal::embeddedCodesOf(journal::variablesOf(report));
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        const readback::Result result = readback::readBack(report.preparedPages(), embedded);
        // A failed read-back throws, which ends the whole benchmark through the catch in main.
        if (!result.ok)
            throw Error(result.message);
        samples.push_back(result.milliseconds);
    }
    return statsOf(samples);
}

void counters(const journal::Location &location, const journal::Credentials &credentials,
              const Options &options)
{
    // Entries already in the chain before the counters start, so that the later count can be
    // compared against only what the threads wrote.
    qint64 before = 0;
    {
        journal::Journal journal;
        journal.open(location, credentials);
        before = journal.verify().checked;
    }
    std::atomic<bool> stop = false;
    std::atomic<long> written = 0, failed = 0;
    std::vector<std::thread> threads;
    for (int c = 0; c < options.counters; ++c)
        threads.emplace_back([&, c] {
            try {
                // Each counter opens its own Journal, and so its own connection, and keeps it for
                // the whole run.
                journal::Journal journal;
                journal.open(location, credentials);
                while (!stop) {
                    journal::JournalEntry e = sample(1000 + c);
                    // A distinct computer name per counter keeps the threads' entries apart in the
                    // journal.
                    e.computer = QStringLiteral("MOSTRADOR-%1").arg(c);
                    journal.begin(e);
                    journal.finish(e, journal::Status::Printed, QStringLiteral("job"), {});
                    ++written;
                }
            } catch (const Error &error) {
                ++failed;
                std::fprintf(stderr, "counter %d: %s\n", c, qPrintable(error.message()));
            }
        });
    QElapsedTimer timer;
    timer.start();
    // The main thread only sleeps while the counters write; --seconds 60 becomes 60000 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(qint64(options.seconds * 1000)));
    stop = true;
    for (std::thread &thread : threads)
        thread.join();
    // Measured after the joins, so the rate divides by the sleep plus the time the threads take to
    // finish their last entry.
    const double seconds = double(timer.elapsed()) / 1000;
    journal::Journal journal;
    journal.open(location, credentials);
    // A fresh Journal, opened after every thread has stopped, walks the whole chain.
    const journal::Verification check = journal.verify();
    // Lost is written minus the growth of the chain. For example, with 300 entries before the run,
    // 12000 written and 12300 checked afterwards, lost is 0.
    std::printf("| %d counters, %.0f s, server | %ld entries, %.0f per second | lost: %ld | "
                "counters failed: %ld | chain: %s (%lld entries) |\n",
                options.counters, seconds, long(written), double(written) / seconds,
                long(written) - long(check.checked - before), long(failed),
                check.ok ? "intact" : qPrintable(check.message), check.checked);
}

// Fills an embedded journal with `count` entries over a year, 1000 articles,
// chained, in large transactions (the fill is not what is measured).
void fill(const QString &path, int count)
{
    // An empty host makes the journal embedded. Forced writes stay off for the bulk load and are
    // switched back on at the end.
    journal::Journal::create({QString(), path}, {});
    erp::FbDatabase::setForcedWrites(path, false);
    // A separate named connection, so the fill's transactions are independent of any Journal
    // object.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("fill"));
    db.setDatabaseName(path);
    db.setUserName(QStringLiteral("SYSDBA"));
    if (!db.open())
        throw Error(QStringLiteral("fill: cannot open"));
    {
        QSqlQuery insert(db);
        // SOURCE, ADJUSTMENT, COPIES and STATUS are literals. The 23 placeholders are bound by
        // position from the values list below, so both must keep the same order.
        const QString statement(QStringLiteral(
            "INSERT INTO JOURNAL_ENTRIES (ID, SOURCE, PRINTED_UTC, PRINTED_LOCAL, COMPUTER, "
            "STATION_USER, COMPANY, ARTICLE_ID, ARTICLE_KEY, ARTICLE_NAME, UNIT_PRICE, ADJUSTMENT, "
            "PRICE, WEIGHT_SHOWN, WEIGHT_KG, TOTAL, CODE_FIELDS, BARCODES, READ_BACK, "
            "TEMPLATE_NAME, TEMPLATE_SHA256, VARIABLES, PRINTER, COPIES, PREV_HASH, HASH, STATUS) "
            "VALUES (?, 'E', ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, "
            "?, 'P')"));
        insert.prepare(statement);
        // The chain is rebuilt by hand: each hash covers the entry's content and the hash before
        // it, starting from the chain's start value.
        QString previous = journal::chainStart();
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-365);
        db.transaction();
        for (int i = 1; i <= count; ++i) {
            // 7919 and 1000 share no factor, so every 1000 consecutive ids visit each of the 1000
            // articles once. For example, i = 1 gives 1919 and i = 2 gives 1838.
            journal::JournalEntry e = sample(1000 + (i * 7919) % 1000);
            e.id = i;
            // Entries are spaced evenly over the year by integer division; for 1,000,000 entries
            // the step is 31,536,000,000 / 1,000,000 = 31536 ms.
            e.printedUtc = start.addMSecs(qint64(i) * (365LL * 86400000 / count));
            e.printedLocal = e.printedUtc.toLocalTime();
            e.templateSha256 = journal::sha256Hex(e.templateBytes);
            e.hash = journal::contentHash(e, previous);
            // PRINTED_LOCAL is rebuilt from the local date and time but tagged UTC, so the stored
            // fields are the local clock reading rather than a converted instant.
            const QVariantList values {
                e.id,
                e.printedUtc,
                QDateTime(e.printedLocal.date(), e.printedLocal.time(), Qt::UTC),
                e.computer,
                e.user,
                e.company,
                e.articleId,
                e.articleKey,
                e.articleName,
                e.unitPrice,
                e.price,
                e.weightShown,
                e.weightKg,
                e.total,
                e.codeFields,
                e.barcodes.join('\n'),
                e.readBack,
                e.templateName,
                e.templateSha256,
                journal::variablesText(e.variables),
                e.printer,
                previous,
                e.hash};
            for (int v = 0; v < values.size(); ++v)
                insert.bindValue(v, values[v]);
            if (!insert.exec())
                throw Error(QStringLiteral("fill: insert failed: ") + insert.lastError().text());
            previous = e.hash;
            // Every 20000 rows the transaction is committed and a new one begun, with a
            // carriage-return progress line on stderr.
            if (i % 20000 == 0) {
                db.commit();
                db.transaction();
                insert.prepare(statement); // a statement lives in its transaction
                std::fprintf(stderr, "\rfilled %d", i);
            }
        }
        // The head row is pointed at the last id and hash written, so it agrees with the filled
        // rows; the hash is placed directly into the statement text.
        QSqlQuery head(db);
        head.exec(QStringLiteral("UPDATE JOURNAL_HEAD SET LAST_ID = %1, LAST_HASH = '%2'")
                      .arg(count)
                      .arg(previous));
        db.commit();
        std::fprintf(stderr, "\n");
    }
    db.close();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    // Forced writes are restored only after the fill connection is closed and removed.
    erp::FbDatabase::setForcedWrites(path, true);
}

// The recall as plain SQL through the bare Firebird client: prepare, execute
// and fetch every row.
double bareRecall(const QString &path, const QByteArray &sql, int &rows)
{
    // Attaching and detaching fall outside the timed span. The timer covers the transaction,
    // prepare, execute, fetching every row, freeing the statement and the commit. Only the attach
    // and prepare results are checked.
    ISC_STATUS_ARRAY status {};
    isc_db_handle db = 0;
    // The parameter block gives the user name as a length byte of 6 followed by its six
    // characters, and no password.
    const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
    const QByteArray file = QFile::encodeName(path);
    if (isc_attach_database(status, 0, file.constData(), &db, short(sizeof dpb), dpb))
        throw Error(QStringLiteral("bare client: attach"));
    QElapsedTimer timer;
    timer.start();
    isc_tr_handle tr = 0;
    isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
    isc_stmt_handle stmt = 0;
    isc_dsql_allocate_statement(status, &db, &stmt);
    // Room for 40 output columns; the recall selects 35.
    std::vector<char> memory(XSQLDA_LENGTH(40));
    auto *out = reinterpret_cast<XSQLDA *>(memory.data());
    out->version = SQLDA_VERSION1;
    out->sqln = 40;
    if (isc_dsql_prepare(status, &tr, &stmt, 0, sql.constData(), SQL_DIALECT_V6, out))
        throw Error(QStringLiteral("bare client: prepare"));
    std::vector<std::vector<char>> data(out->sqld);
    std::vector<short> nulls(out->sqld);
    for (int i = 0; i < out->sqld; ++i) {
        // Two bytes beyond the column length leave room for the length prefix of a VARCHAR column.
        data[i].resize(out->sqlvar[i].sqllen + 2);
        out->sqlvar[i].sqldata = data[i].data();
        out->sqlvar[i].sqlind = &nulls[i];
    }
    isc_dsql_execute(status, &tr, &stmt, SQL_DIALECT_V6, nullptr);
    rows = 0;
    // Fetch returns 0 for each row and a nonzero code at the end of the cursor; only the count is
    // kept.
    while (isc_dsql_fetch(status, &stmt, SQL_DIALECT_V6, out) == 0)
        ++rows;
    isc_dsql_free_statement(status, &stmt, DSQL_drop);
    isc_commit_transaction(status, &tr);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    isc_detach_database(status, &db);
    return ms;
}

void recall(const Options &options)
{
    // The temporary folder is used only without --recall-db. An existing database file is reused
    // without filling it again.
    QTemporaryDir folder;
    const QString path = options.recallDb.isEmpty() ? folder.filePath(QStringLiteral("recall.fdb"))
                                                    : options.recallDb;
    if (!QFile::exists(path)) {
        QElapsedTimer timer;
        timer.start();
        fill(path, options.recallEntries);
        std::fprintf(stderr, "filled %d entries in %.0f s\n", options.recallEntries,
                     double(timer.elapsed()) / 1000);
    }
    journal::Filter filter;
    filter.article = QStringLiteral("1234");
    // The window ends 100 days ago and spans 30 days. It lies inside the filled year, which starts
    // 365 days back; with a million entries, article 1234 gets one entry per 1000 ids, about 82 in
    // those 30 days.
    filter.to = QDate::currentDate().addDays(-100);
    filter.from = filter.to.addDays(-29);
    std::vector<double> journalMs, bareMs;
    std::size_t found = 0;
    int bareRows = 0;
    // The plain SQL forces the article index with PLAN. Its date bounds are half-open, [from, to +
    // 1 day), which covers the same 30 days as the filter.
    const QByteArray sql
        = QStringLiteral(
              "SELECT ID, SOURCE, REPRINT_OF, PRINTED_UTC, PRINTED_LOCAL, COMPUTER, STATION_USER, "
              "COMPANY, ARTICLE_ID, ARTICLE_KEY, ARTICLE_NAME, UNIT_PRICE, ADJUSTMENT, PRICE, "
              "WEIGHT_SHOWN, WEIGHT_KG, SCALE_REPLY, SCALE_PROTOCOL, SCALE_STABLE, TOTAL, "
              "CODE_FIELDS, "
              "BARCODES, READ_BACK, TEMPLATE_NAME, TEMPLATE_SHA256, VARIABLES, PRINTER, COPIES, "
              "PREV_HASH, HASH, STATUS, JOB, ERROR_TEXT, OUTCOME_UTC, OUTCOME_HASH FROM "
              "JOURNAL_ENTRIES "
              "WHERE ARTICLE_KEY = '1234' AND PRINTED_LOCAL >= '%1' AND PRINTED_LOCAL < '%2' "
              "PLAN (JOURNAL_ENTRIES INDEX (JOURNAL_ENTRIES_ARTICLE)) ORDER BY ID DESC")
              .arg(filter.from.toString(Qt::ISODate), filter.to.addDays(1).toString(Qt::ISODate))
              .toUtf8();
    // Eleven alternating runs, so the median at index 5 is the true middle. Each journal run opens
    // a fresh Journal outside its timer.
    for (int run = 0; run < 11; ++run) {
        {
            journal::Journal journal;
            journal.open({QString(), path}, {});
            QElapsedTimer timer;
            timer.start();
            found = journal.list(filter).size();
            journalMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        bareMs.push_back(bareRecall(path, sql, bareRows));
    }
    const Stats j = statsOf(journalMs), b = statsOf(bareMs);
    // The ratio is the journal's median over the bare client's.
    std::printf("| recall, 1 article x 30 days, %d entries | journal: %.2f ms (%zu rows) | "
                "bare client: %.2f ms (%d rows) | ratio %.2f |\n",
                options.recallEntries, j.median, found, b.median, bareRows, j.median / b.median);
}

} // namespace

int main(int argc, char **argv)
{
    // The GUI application object exists before any report is loaded or prepared.
    QGuiApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments();
    // Arguments are read as name and value pairs. An unknown name is skipped together with its
    // value, a trailing name with no value is ignored, and a number that does not parse becomes 0;
    // for example, --recall-entries 0 skips the recall.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString name = args[i], value = args[i + 1];
        if (name == QLatin1String("--entries"))
            options.entries = value.toInt();
        else if (name == QLatin1String("--server"))
            options.server = value;
        else if (name == QLatin1String("--password"))
            options.password = value;
        else if (name == QLatin1String("--counters"))
            options.counters = value.toInt();
        else if (name == QLatin1String("--seconds"))
            options.seconds = value.toDouble();
        else if (name == QLatin1String("--recall-entries"))
            options.recallEntries = value.toInt();
        else if (name == QLatin1String("--recall-db"))
            options.recallDb = value;
    }
    try {
        // The embedded journal lives in a temporary folder that is deleted when the try block
        // ends.
        QTemporaryDir folder;
        const Stats embedded
            = entryCost({QString(), folder.filePath(QStringLiteral("j.fdb"))}, {}, options.entries);
        std::printf("| entry before and outcome after, embedded | median %.2f ms | p95 %.2f ms |\n",
                    embedded.median, embedded.p95);
        const Stats read = readBackCost(100);
        std::printf("| read-back of the 60 x 40 label, 300 dpi | median %.2f ms | p95 %.2f ms |\n",
                    read.median, read.p95);
        if (!options.server.isEmpty()) {
            // The journal path carries the process id, so concurrent runs against one server use
            // different files.
            const journal::Location location {options.server,
                                              QStringLiteral("/tmp/bench-journal-%1.fdb")
                                                  .arg(QCoreApplication::applicationPid())};
            const journal::Credentials credentials {QStringLiteral("SYSDBA"), options.password};
            // The same journal first gets the per-entry cost entries, then the counters run; the
            // counters' starting count includes those entries.
            journal::Journal::create(location, credentials);
            const Stats server = entryCost(location, credentials, options.entries);
            std::printf("| entry before and outcome after, server on 127.0.0.1 | median %.2f ms | "
                        "p95 %.2f ms |\n",
                        server.median, server.p95);
            counters(location, credentials, options);
            // Removes the file at that path on this machine.
            QFile::remove(location.path);
        }
        if (options.recallEntries > 0)
            recall(options);
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
