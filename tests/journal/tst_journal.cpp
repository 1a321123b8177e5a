// The journal of printed labels over a real embedded Firebird database: the
// entry written before the print and its outcome after, the chain and what
// breaks it, schema versions, queries, and a counter killed mid-print.
#include "isql.h"
#include "labelreadback.h"
#include "shelflabel.h"
#include "testregistry.h"

#include "common/error.h"
#include "journal/journal.h"
#include "journal/journalchain.h"
#include "journal/journalschema.h"
#include "journal/journaltable.h"
#include "journal/labelprint.h"
#include "journal/printqueue.h"
#include "labels/report.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::journal;

namespace {

// Builds one fully filled entry. With the default kg of 1.234 the total is 110 × 1.234 = 135.74.
// Price, adjustment, barcode and template are fixed, so two calls with the same key differ only in
// what begin and finish add, which the template and totals checks rely on.
JournalEntry sampleEntry(const QString &key = QStringLiteral("1001"),
                         const QString &name = QStringLiteral("Jamón serrano"), double kg = 1.234)
{
    JournalEntry e;
    e.computer = QStringLiteral("MOSTRADOR-1");
    e.user = QStringLiteral("ADMIN1");
    e.company = QStringLiteral("DELICIAS");
    e.articleId = key.toInt();
    e.articleKey = key;
    e.articleName = name;
    e.unitPrice = 116;
    e.adjustment = -6;
    e.price = 110;
    e.weightShown = weightText(kg);
    e.weightKg = kg;
    e.scaleReply = QStringLiteral("   1.234 kg\r\n");
    e.scaleProtocol = QStringLiteral("estándar");
    e.scaleStable = true;
    e.total = 110 * kg;
    e.codeFields = QStringLiteral("PRECIO_ART_COD=01100;PESO_ART_COD=01234");
    e.barcodes = QStringList {QStringLiteral("2010010110000")};
    e.readBack = QStringLiteral("Barcode1=2010010110000");
    e.templateName = QStringLiteral("Etiqueta 60x40.fr3");
    e.templateBytes = QByteArrayLiteral("<TfrxReport Version=\"6\"/>");
    // The second value holds a doubled quote inside quotes, so comparing the variables after a
    // read shows that this quoting survives storage unchanged.
    e.variables = {{QStringLiteral("CLAVE_ART"), QStringLiteral("'1001'")},
                   {QStringLiteral("NOMBRE_ART"), QStringLiteral("'Pan D''Oro'")}};
    e.printer = QStringLiteral("PDF");
    e.copies = 1;
    return e;
}

} // namespace

// Each test opens journals under one temporary folder that lives as long as the test object. A
// Journal is closed, or left in an inner scope, before isql, the tool or the writer touch the same
// file.
class JournalTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts the journals handed out, so each call of freshLocation names a new file:
    // diario-1.fdb, diario-2.fdb and so on.
    int m_next = 0;

    // The empty server string makes the location a plain file path, as the writer has it when no
    // --server is given.
    Location freshLocation()
    {
        return {QString(), m_dir.filePath(QStringLiteral("diario-%1.fdb").arg(++m_next))};
    }

    // Runs SQL on the journal file with isql, a client of its own (the
    // journal must be closed: the embedded engine locks the file).
    void runSql(const Location &location, const QString &sql)
    {
        // The sql must come without a final semicolon, since one is appended. Several statements
        // are joined with ";\n", as the upgrade test does. AUTODDL and the closing COMMIT make
        // table changes and row changes last after isql exits.
        const test::IsqlRun run
            = test::runIsql({QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                             QStringLiteral("-q"), location.path},
                            QStringLiteral("SET AUTODDL ON;\n%1;\nCOMMIT;\n").arg(sql));
        // A statement can fail while isql still exits with 0, so the error text is also searched
        // for the failure line.
        QVERIFY2(run.exitCode == 0 && !run.errors.contains(QLatin1String("Statement failed")),
                 qPrintable(run.errors + run.output));
    }

    // Three entries, the second printed twice as a reprint of the first.
    void writeThree(Journal &journal)
    {
        // a becomes entry 1, printed; b, entry 2, is a failed reprint of 1; c, entry 3, is begun
        // and never finished, so it stays unconfirmed. The query, tool and tamper tests count on
        // these ids and states.
        JournalEntry a = sampleEntry();
        journal.begin(a);
        journal.finish(a, Status::Printed, QStringLiteral("PDF-7"), {});
        JournalEntry b = sampleEntry();
        b.source = Source::Reprint;
        // a.id is set only by begin, so this must come after journal.begin(a).
        b.reprintOf = a.id;
        journal.begin(b);
        journal.finish(b, Status::Failed, {},
                       QStringLiteral("La impresora PDF no está instalada."));
        // c differs from a and b in key, name, weight (2.5), user and company, so each filter can
        // single it out.
        JournalEntry c = sampleEntry(QStringLiteral("1002"), QStringLiteral("Frijol negro"), 2.5);
        c.user = QStringLiteral("CAJERO1");
        c.company = QStringLiteral("LA GRANJA");
        c.dataSet = QStringLiteral("ARTICULOS");
        c.dataOrigin = QStringLiteral("línea 2");
        // The parent's third field is left empty. The batch test reads back the hash of the
        // parent's bytes there, so begin or storage fills it.
        c.parents = {{QStringLiteral("Base.fr3"), QByteArrayLiteral("<TfrxReport/>"), {}}};
        journal.begin(c);
    }

private slots:
    // Unless set from outside, the lock folder goes inside the test's temporary folder. The writer
    // and tool started later inherit the variable, since QProcess passes the environment on, so
    // all of them use the same folder.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
            qputenv("FIREBIRD_LOCK", m_dir.filePath(QStringLiteral("lock")).toUtf8());
    }

    // Created on first use with its schema; every field comes back as written;
    // the outcome is sealed, the chain links the entries.
    void entriesComeBackAsWritten()
    {
        const Location location = freshLocation();
        Journal journal;
        journal.open(location, {});
        QCOMPARE(journal.schemaVersion(), currentSchemaVersion());
        JournalEntry written = sampleEntry();
        journal.begin(written);
        // The first entry gets id 1 and links to chainStart instead of a previous hash.
        QCOMPARE(written.id, 1);
        QCOMPARE(written.previousHash, chainStart());
        QCOMPARE(written.templateSha256, sha256Hex(written.templateBytes));
        // Between begin and finish the stored entry is unconfirmed: it is committed before any
        // print would leave.
        QCOMPARE(journal.entry(1).status, Status::Unconfirmed);
        journal.finish(written, Status::Printed, QStringLiteral("PDF-12"), {});

        const JournalEntry read = journal.entry(1);
        // The local time is compared as ISO text with milliseconds, so the stored value has to
        // keep its milliseconds.
        QCOMPARE(read.printedUtc, written.printedUtc);
        QCOMPARE(read.printedLocal.toString(Qt::ISODateWithMs),
                 written.printedLocal.toString(Qt::ISODateWithMs));
        QCOMPARE(read.articleName, QStringLiteral("Jamón serrano"));
        QCOMPARE(read.weightKg, 1.234);
        QCOMPARE(read.total, written.total);
        QCOMPARE(read.scaleReply, written.scaleReply);
        QCOMPARE(read.scaleStable, std::optional<bool>(true));
        QCOMPARE(read.variables, written.variables);
        QCOMPARE(read.barcodes, written.barcodes);
        QCOMPARE(read.status, Status::Printed);
        QCOMPARE(read.job, QStringLiteral("PDF-12"));
        // The content hash recomputed from the row as read equals the stored one. The outcome is
        // sealed by a hash of its own, so finishing does not change the content hash the chain
        // links by.
        QCOMPARE(read.hash, contentHash(read, chainStart()));
        QCOMPARE(read.outcomeHash, outcomeHash(read));
        // Template bytes are looked up by their SHA-256, not kept on the entry row.
        QCOMPARE(journal.templateBytes(read.templateSha256), written.templateBytes);

        JournalEntry second = sampleEntry();
        journal.begin(second);
        QCOMPARE(second.id, 2);
        // The second entry links to the hash of the first, so the chain runs 1 → 2. verify reports
        // how many entries it walked.
        QCOMPARE(second.previousHash, written.hash);
        QVERIFY(journal.verify().ok);
        QCOMPARE(journal.verify().checked, 2);

        // Opening again applies nothing twice.
        journal.close();
        // Reopening an up-to-date journal keeps the version and both rows, so no schema step is
        // applied again.
        journal.open(location, {});
        QCOMPARE(journal.schemaVersion(), currentSchemaVersion());
        QCOMPARE(journal.list({}).size(), std::size_t(2));
    }

    // Three entries share two template contents, so the template table must end with two rows.
    void templateBytesAreKeptOncePerHash()
    {
        const Location location = freshLocation();
        {
            // The journal lives in this inner scope so it is closed before isql opens the file.
            Journal journal;
            journal.open(location, {});
            for (int i = 0; i < 3; ++i) {
                JournalEntry e = sampleEntry();
                // Entries 0 and 1 get identical bytes (an empty append). Entry 2 gets "changed"
                // added, which gives a second hash.
                e.templateBytes += QByteArray(i == 2 ? "changed" : "");
                journal.begin(e);
            }
        }
        // isql prints the count after the 'N=' marker, so two distinct hashes give N=2.
        const test::IsqlRun run
            = test::runIsql({QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                             QStringLiteral("-q"), location.path},
                            QStringLiteral("SELECT 'N=' || COUNT(*) FROM JOURNAL_TEMPLATES;\n"));
        QVERIFY2(run.output.contains(QLatin1String("N=2")), qPrintable(run.output + run.errors));
    }

    // The labels of a batch are numbered one after another in one
    // transaction; the templates a template inherits from are kept once per
    // hash like its own; the copies sent are part of the sealed outcome and
    // of the totals.
    void batchesKeepRowsTemplatesAndCopies()
    {
        // Three rows of one data set, each naming the same parent template.
        const Location location = freshLocation();
        Journal journal;
        journal.open(location, {});
        const QByteArray parentBytes = QByteArrayLiteral("<TfrxReport Name=\"Base\"/>");
        std::vector<JournalEntry> batch;
        for (int row = 1; row <= 3; ++row) {
            JournalEntry e = sampleEntry(QString::number(1000 + row));
            e.source = Source::Data;
            e.dataSet = QStringLiteral("ARTICULOS");
            e.dataOrigin = QStringLiteral("línea %1").arg(row + 1);
            e.parents = {{QStringLiteral("Base.fr3"), parentBytes, {}}};
            batch.push_back(e);
        }
        // beginAll numbers the batch 1, 2, 3 and links each entry to the one before it, so
        // batch[1].previousHash is batch[0].hash.
        journal.beginAll(batch);
        QCOMPARE(batch[2].id, 3);
        QCOMPARE(batch[1].previousHash, batch[0].hash);
        // copiesSent is set after begin and before finish, because it belongs to the sealed
        // outcome and not to the content.
        for (JournalEntry &e : batch)
            e.copiesSent = 2;
        journal.finishAll(batch, Status::Printed, QStringLiteral("PDF-3"), {});

        const JournalEntry read = journal.entry(2);
        QCOMPARE(read.source, Source::Data);
        QCOMPARE(sourceText(read.source), QStringLiteral("datos"));
        QCOMPARE(read.dataOrigin, QStringLiteral("línea 3"));
        QCOMPARE(read.copiesSent, 2);
        QCOMPARE(read.parents.size(), std::size_t(1));
        QCOMPARE(read.parents[0].sha256, sha256Hex(parentBytes));
        QCOMPARE(journal.templateBytes(read.parents[0].sha256), parentBytes);
        // Totals weigh the copies sent: 3 labels × 2 copies × 1.234 kg = 7.404 kg.
        QCOMPARE(journal.totals({}).kilograms, 3 * 2 * 1.234);
        QVERIFY(journal.verify().ok);
        journal.close();
        const test::IsqlRun run
            = test::runIsql({QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                             QStringLiteral("-q"), location.path},
                            QStringLiteral("SELECT 'N=' || COUNT(*) FROM JOURNAL_TEMPLATES;\n"));
        // The label template and the one parent make two rows, though three entries name each of
        // them.
        QVERIFY2(run.output.contains(QLatin1String("N=2")), qPrintable(run.output + run.errors));
    }

    // Uses the three entries of writeThree, all written today.
    void queriesSelectAndSum()
    {
        const Location location = freshLocation();
        Journal journal;
        journal.open(location, {});
        writeThree(journal);
        const QDate today = QDate::currentDate();

        // Lists come newest first, so entry 3 is at the front.
        QCOMPARE(journal.list({}).front().id, 3); // newest first
        Filter byKey;
        byKey.article = QStringLiteral("1001");
        // Key 1001 matches entries 1 and 2; key 1002 does not.
        QCOMPARE(journal.list(byKey).size(), std::size_t(2));
        Filter byName;
        // "frijol" matches "Frijol negro" in lower case. The user filter below likewise matches
        // "CAJERO1" from "cajero1", and the company filter matches "LA GRANJA" from "GRANJA".
        byName.article = QStringLiteral("frijol"); // no such key: part of the name
        QCOMPARE(journal.list(byName).size(), std::size_t(1));
        Filter byUser;
        byUser.user = QStringLiteral("cajero1");
        QCOMPARE(journal.list(byUser).size(), std::size_t(1));
        Filter byCompany;
        byCompany.company = QStringLiteral("GRANJA");
        QCOMPARE(journal.list(byCompany).size(), std::size_t(1));
        Filter yesterday;
        // Every entry is dated today, so a range of only yesterday finds none.
        yesterday.from = yesterday.to = today.addDays(-1);
        QCOMPARE(journal.list(yesterday).size(), std::size_t(0));
        Filter thisDay;
        thisDay.from = thisDay.to = today;
        // Failed and unconfirmed entries count too: 3 labels, 1.234 + 1.234 + 2.5 = 4.968 kg,
        // amount 110 × 4.968 = 546.48. The amount is compared within a tolerance because it is a
        // floating-point sum.
        const Totals totals = journal.totals(thisDay);
        QCOMPARE(totals.labels, 3);
        QCOMPARE(totals.kilograms, 1.234 + 1.234 + 2.5);
        QVERIFY(qAbs(totals.amount - 110 * (1.234 + 1.234 + 2.5)) < 1e-9);

        // Stats group by day and article: 1001 (entries 1 and 2) and 1002 (entry 3) make two
        // groups, and 1001 comes first.
        const std::vector<DayArticle> stats = journal.stats({});
        QCOMPARE(stats.size(), std::size_t(2));
        QCOMPARE(stats[0].articleKey, QStringLiteral("1001"));
        QCOMPARE(stats[0].totals.labels, 2);
        QCOMPARE(stats[0].day, today);

        // Rows follow list order: row 0 is entry 3 (unconfirmed), row 1 is entry 2 (failed, a
        // reprint of entry 1 in column 4), row 2 is entry 1 (printed).
        const Table table = entriesTable(journal.list({}));
        QCOMPARE(table.rows.size(), std::size_t(3));
        QCOMPARE(table.rows[0][2], QStringLiteral("sin confirmar"));
        QCOMPARE(table.rows[1][2], QStringLiteral("fallida"));
        QCOMPARE(table.rows[1][3], QStringLiteral("reimpresión"));
        QCOMPARE(table.rows[1][4], QStringLiteral("1"));
        QCOMPARE(table.rows[2][2], QStringLiteral("impresa"));
        // The CSV starts with the UTF-8 byte order mark, then a header separated by semicolons.
        const QByteArray csv = csvOf(table);
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"
                               "Entrada;Fecha y hora;Estado"));
        QVERIFY(csv.contains("1;"));
        // An article name a spreadsheet would run as a formula is written as
        // text; an amount stays a number.
        const QByteArray hostile = csvOf(
            Table {{QStringLiteral("Artículo"), QStringLiteral("Ajuste")},
                   {{QStringLiteral("=HYPERLINK(\"http://x\")"), QStringLiteral("-6.00")}}});
        // A cell that starts with '=' gets an apostrophe in front, is quoted, and has its inner
        // quotes doubled. "-6.00" also starts with a sign but stays bare because it reads as a
        // number.
        QVERIFY2(hostile.contains("\"'=HYPERLINK(\"\"http://x\"\")\";-6.00"), hostile.constData());
        // In the XML spreadsheet the article name is written as a String cell.
        QVERIFY(xmlSpreadsheetOf(table, QStringLiteral("Etiquetas"))
                    .contains("<Data ss:Type=\"String\">Frijol negro</Data>"));
    }

    // A journal grows from empty, and Firebird keeps the figures its indexes
    // had then: the recall of an article must still read that article's
    // entries only, not the whole date range of every article.
    void recallReadsOnlyTheArticlesEntries()
    {
        // The journal is created with its schema, then closed, so isql can fill it.
        const Location location = freshLocation();
        {
            Journal journal;
            journal.open(location, {});
        }
        runSql(location,
               QStringLiteral(
                   "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
                   "  WHILE (I <= 3000) DO BEGIN\n"
                   "    INSERT INTO JOURNAL_ENTRIES (ID, SOURCE, PRINTED_UTC, PRINTED_LOCAL,\n"
                   "      ARTICLE_KEY, PREV_HASH, HASH, STATUS) VALUES (:I, 'E',\n"
                   "      DATEADD(:I MINUTE TO TIMESTAMP '2026-01-01 00:00'),\n"
                   "      DATEADD(:I MINUTE TO TIMESTAMP '2026-01-01 00:00'), MOD(:I, 100), '', '', 'P');\n"
                   "    I = I + 1;\n  END\nEND^\nSET TERM ;^\n"));
        Journal journal;
        journal.open(location, {});
        QSqlDatabase monitor
            = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("monitor"));
        monitor.setDatabaseName(location.path);
        monitor.setUserName(QStringLiteral("SYSDBA"));
        QVERIFY2(monitor.open(), qPrintable(monitor.lastError().text()));
        // Reads the database's indexed-read counter. If the monitoring row is missing the result
        // is -1, which the final check rejects.
        const auto indexedReads = [&monitor] {
            monitor.transaction(); // a snapshot of the counters per transaction
            QSqlQuery q(monitor);
            q.exec(QStringLiteral("SELECT R.MON$RECORD_IDX_READS FROM MON$DATABASE D "
                                  "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = D.MON$STAT_ID"));
            const qlonglong reads = q.next() ? q.value(0).toLongLong() : -1;
            q.finish();
            monitor.commit();
            return reads;
        };
        Filter recall;
        recall.article = QStringLiteral("7");
        recall.from = QDate(2026, 1, 1);
        recall.to = QDate(2026, 1, 3);
        const qlonglong before = indexedReads();
        // Exactly 30 rows come back, so keys such as 17 or 70 are not counted: the article filter
        // matches key 7 whole. The three recall days give three stats groups.
        QCOMPARE(journal.list(recall).size(), std::size_t(30));
        QCOMPARE(journal.totals(recall).labels, 30);
        QCOMPARE(journal.stats(recall).size(), std::size_t(3));
        const qlonglong read = indexedReads() - before;
        // The three queries return 30, 1 sum and 3 groups. Fewer than 300 index reads in all means
        // the search went by article; walking the date range would read thousands of the 3000
        // rows.
        QVERIFY2(before >= 0 && read < 300, qPrintable(QString::number(read)));
        monitor.close();
        // The handle is emptied before removeDatabase, which otherwise warns that the connection
        // is still in use.
        monitor = {};
        QSqlDatabase::removeDatabase(QStringLiteral("monitor"));
    }

    // A row changed, deleted or given another outcome with a plain SQL client
    // is found by the walk of the chain, which names it; the command-line
    // tool says so and ends with a failure.
    void tamperingIsNamed_data()
    {
        // Each row's SQL is run by isql on a fresh writeThree journal; the message is what verify
        // and the tool must then report.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::newRow("total changed") << "UPDATE JOURNAL_ENTRIES SET TOTAL = 1 WHERE ID = 2"
                                       << "La entrada 2 fue modificada después de registrarse.";
        QTest::newRow("weight changed on the first")
            << "UPDATE JOURNAL_ENTRIES SET WEIGHT_KG = 0.5 WHERE ID = 1"
            << "La entrada 1 fue modificada después de registrarse.";
        QTest::newRow("entry deleted") << "DELETE FROM JOURNAL_ENTRIES WHERE ID = 2"
                                       << "Falta la entrada 2 del diario: fue borrada.";
        // The last entry has no later entry linking to it, yet its deletion is still named.
        QTest::newRow("last entry deleted") << "DELETE FROM JOURNAL_ENTRIES WHERE ID = 3"
                                            << "Falta la entrada 3 del diario: fue borrada.";
        QTest::newRow("failed print made printed")
            << "UPDATE JOURNAL_ENTRIES SET STATUS = 'I', ERROR_TEXT = NULL WHERE ID = 2"
            << "El resultado de la entrada 2 fue modificado después de registrarse.";
        // Going by the row names, 'I' is printed. Setting entry 1 to 'P' with its outcome hash
        // left in place is reported as an outcome wiped, not changed.
        QTest::newRow("outcome of a printed one wiped")
            << "UPDATE JOURNAL_ENTRIES SET STATUS = 'P', OUTCOME_HASH = OUTCOME_HASH WHERE ID = 1"
            << "El resultado de la entrada 1 fue borrado.";
        // Copies sent are sealed in the outcome, so the message speaks of the result, not the
        // entry.
        QTest::newRow("copies sent changed")
            << "UPDATE JOURNAL_ENTRIES SET COPIES_SENT = 5 WHERE ID = 1"
            << "El resultado de la entrada 1 fue modificado después de registrarse.";
        QTest::newRow("data row changed")
            << "UPDATE JOURNAL_ENTRIES SET DATA_ORIGIN = 'linea 9' WHERE ID = 3"
            << "La entrada 3 fue modificada después de registrarse.";
        // Inherited templates are part of the content, so the swap shows as entry 3 modified.
        QTest::newRow("parent template swapped")
            << "UPDATE JOURNAL_ENTRIES SET TEMPLATE_PARENTS = TEMPLATE_SHA256 WHERE ID = 3"
            << "La entrada 3 fue modificada después de registrarse.";
        // Giving entry 2 the previous entry's hash is named as entry 2 modified, not as entry 3
        // losing its link.
        QTest::newRow("rehashed alone")
            << "UPDATE JOURNAL_ENTRIES SET HASH = PREV_HASH WHERE ID = 2"
            << "La entrada 2 fue modificada después de registrarse.";
    }
    // The journal is written and verified whole in an inner scope and closed before isql changes
    // it. It is then reopened and verified, and closed again before the tool checks the same file.
    void tamperingIsNamed()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        const Location location = freshLocation();
        {
            Journal journal;
            journal.open(location, {});
            writeThree(journal);
            QVERIFY(journal.verify().ok);
        }
        runSql(location, sql);
        Journal journal;
        journal.open(location, {});
        const Verification result = journal.verify();
        QVERIFY(!result.ok);
        QCOMPARE(result.message, message);
        journal.close();

        QProcess tool;
        tool.start(QStringLiteral(PESAVANTI_JOURNAL_TOOL),
                   {QStringLiteral("--path"), location.path, QStringLiteral("verify")});
        QVERIFY(tool.waitForFinished(60000));
        // The tool fails a broken chain with exit code 1 and prints the same message as verify on
        // the error output.
        QCOMPARE(tool.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardError()).trimmed(), message);
    }

    // The tool lists, exports and summarises as CSV, with filters.
    void commandLineTool()
    {
        // The journal is closed when its scope ends, before any tool run.
        const Location location = freshLocation();
        {
            Journal journal;
            journal.open(location, {});
            writeThree(journal);
        }
        // Each run merges the tool's standard output and error, so a check finds a message
        // wherever it was printed.
        const auto run = [&](const QStringList &arguments) {
            QProcess tool;
            tool.start(QStringLiteral(PESAVANTI_JOURNAL_TOOL),
                       QStringList {QStringLiteral("--path"), location.path} + arguments);
            tool.waitForFinished(60000);
            return std::pair(
                tool.exitCode(),
                QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError()));
        };
        auto [code, out]
            = run({QStringLiteral("list"), QStringLiteral("--article"), QStringLiteral("1002")});
        QCOMPARE(code, 0);
        // Lines end in CRLF: the header plus the one entry with key 1002 make two.
        QCOMPARE(out.count(QLatin1String("\r\n")), 2); // header and one entry
        QVERIFY(out.contains(QLatin1String("Frijol negro")));
        std::tie(code, out) = run({QStringLiteral("export")});
        QCOMPARE(code, 0);
        QVERIFY(out.contains(QLatin1String("Hash del resultado")));
        // Variables are exported as a JSON array inside one CSV field, with its quotes doubled.
        QVERIFY(out.contains(QLatin1String("[[\"\"CLAVE_ART\"\",\"\"'1001'\"\"]")));
        std::tie(code, out) = run({QStringLiteral("stats")});
        QCOMPARE(code, 0);
        // Entries 1 and 2 are today's 1001 labels: 2 labels, 2 × 1.234 = 2.468 kg, and 110 × 2.468
        // = 271.48.
        QVERIFY2(
            out.contains(QStringLiteral("%1;1001;Jamón serrano;2;2.468;271.48")
                             .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")))),
            qPrintable(out));
        std::tie(code, out) = run({QStringLiteral("verify")});
        QCOMPARE(code, 0);
        QVERIFY(out.contains(QLatin1String("3 entradas verificadas")));
        std::tie(code, out)
            = run({QStringLiteral("list"), QStringLiteral("--from"), QStringLiteral("13/12/2026")});
        QCOMPARE(code, 2);
        QVERIFY(out.contains(QStringLiteral("escríbala como AAAA-MM-DD")));
        // create on a path that already holds a journal is refused with exit code 2.
        std::tie(code, out) = run({QStringLiteral("create")});
        QCOMPARE(code, 2);
        QVERIFY(out.contains(QLatin1String("ya existe")));
    }

    // A journal of an older version is brought up to date when opened: here
    // one still at version 1, with the index version 2 drops.
    void olderSchemaIsUpgradedOnOpen()
    {
        // The journal is written at the current version, then isql turns it back into a version-1
        // journal.
        const Location location = freshLocation();
        // The rows as that version wrote them: no row, no inherited
        // templates, and outcomes sealed without the copies sent.
        QStringList oldRows;
        {
            Journal journal;
            journal.open(location, {});
            JournalEntry a = sampleEntry();
            journal.begin(a);
            journal.finish(a, Status::Printed, QStringLiteral("PDF-7"), {});
            JournalEntry b = sampleEntry(QStringLiteral("1002"), QStringLiteral("Frijol negro"));
            journal.begin(b);
            // With copiesSent at -1, outcomeHash is computed as version 1 sealed it, without
            // copies, and that hash replaces entry 1's stored one.
            a.copiesSent = -1;
            oldRows << QStringLiteral("UPDATE JOURNAL_ENTRIES SET OUTCOME_HASH = '%1' WHERE ID = 1")
                           .arg(outcomeHash(a));
        }
        // The hash update is committed first. Then the later columns are dropped, the version rows
        // above 1 are deleted, and the index that version 2 removes is made again.
        runSql(location,
               oldRows.join(QStringLiteral(";\n"))
                   + QStringLiteral(";\nCOMMIT;\nALTER TABLE JOURNAL_ENTRIES DROP TEMPLATE_PARENTS, "
                                    "DROP DATA_SET, DROP DATA_ORIGIN, DROP COPIES_SENT;\n"
                                    "DELETE FROM JOURNAL_SCHEMA WHERE VERSION > 1;\n"
                                    "CREATE DESCENDING INDEX JOURNAL_ENTRIES_NEWEST ON "
                                    "JOURNAL_ENTRIES (ID)"));
        Journal journal;
        journal.open(location, {});
        QCOMPARE(journal.schemaVersion(), currentSchemaVersion());
        // The version must be at least 3, so this upgrade runs more than one step.
        QVERIFY(currentSchemaVersion() >= 3);
        const Verification upgraded = journal.verify();
        QVERIFY2(upgraded.ok, qPrintable(upgraded.message));
        // The old outcome still verifies, and its copies read back as -1.
        QCOMPARE(journal.entry(1).copiesSent, -1);
        JournalEntry next = sampleEntry();
        journal.begin(next);
        journal.finish(next, Status::Printed, QStringLiteral("PDF-8"), {});
        // An entry finished after the upgrade reads back 1 copy sent, not the -1 of the old rows.
        QCOMPARE(journal.entry(3).copiesSent, 1);
        QVERIFY(journal.verify().ok);
        journal.close();
        const test::IsqlRun run
            = test::runIsql({QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                             QStringLiteral("-q"), location.path},
                            QStringLiteral("SELECT 'N=' || COUNT(*) FROM RDB$INDICES "
                                           "WHERE RDB$INDEX_NAME = 'JOURNAL_ENTRIES_NEWEST';\n"));
        // After the upgrade the old index no longer exists.
        QVERIFY2(run.output.contains(QLatin1String("N=0")), qPrintable(run.output + run.errors));
    }

    void newerSchemaIsRefused()
    {
        const Location location = freshLocation();
        {
            Journal journal;
            journal.open(location, {});
        }
        // A version row of 99 makes the journal look written by a newer program.
        runSql(location,
               QStringLiteral("INSERT INTO JOURNAL_SCHEMA VALUES (99, CURRENT_TIMESTAMP)"));
        Journal journal;
        try {
            journal.open(location, {});
            QFAIL("a journal of a newer program was opened");
        } catch (const Error &error) {
            QVERIFY2(error.message().contains(QStringLiteral("versión más nueva")),
                     qPrintable(error.message()));
        }
        // A failed open leaves the journal closed, and begin on it throws instead of writing.
        QVERIFY(!journal.isOpen());
        try {
            JournalEntry e = sampleEntry();
            journal.begin(e);
            QFAIL("an entry was written to a closed journal");
        } catch (const Error &error) {
            QCOMPARE(error.message(), QStringLiteral("El diario de etiquetas no está abierto."));
        }
    }

    // pesavanti-label-render prints labels from data to a printer only with
    // their entries in the station's journal: one per label, its row as
    // variables; with no journal to write, nothing is printed.
    void labelRendererRecordsEachLabelFromData()
    {
        // Writes a file into the temporary folder and returns its full path.
        QTemporaryDir dir;
        const auto write = [&dir](const QString &name, const QByteArray &bytes) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            return file.fileName();
        };
        // The shelf label with the row's key as a barcode.
        const QString shelf = write(
            QStringLiteral("anaquel.fr3"),
            QByteArray(ShelfLabelTemplate)
                .replace("</TfrxMasterData>",
                         "<TfrxBarCodeView Name=\"Codigo\" Top=\"40\" Width=\"150\" "
                         "Height=\"50\" BarType=\"bcCode128\" "
                         "Expression=\"&lt;ARTICULOS.&quot;CLAVE&quot;&gt;\"/>"
                         "</TfrxMasterData>"));
        // COPIAS of 2 and 1 give three labels in all.
        const QString csv = write(QStringLiteral("precios.csv"),
                                  "CLAVE;NOMBRE;PRECIO;COPIAS\n1001;Queso Oaxaca;35.50;2\n"
                                  "1002;Frijol negro;18.00;1\n");
        // The registry and journal locations both come from the environment, all under the
        // temporary folder. The offscreen platform lets the renderer run without a display, and
        // pdf:folder sends output to files there.
        const auto render = [&](const QString &journalPath, const QString &folder) {
            QProcess tool;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("PESAVANTI_REGISTRY"), dir.filePath("hive"));
            environment.insert(QStringLiteral("PESAVANTI_JOURNAL"), journalPath);
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            tool.setProcessEnvironment(environment);
            tool.start(QStringLiteral(PESAVANTI_LABEL_RENDER),
                       {shelf, QStringLiteral("--data"), QStringLiteral("ARTICULOS=") + csv,
                        QStringLiteral("--printer"), QStringLiteral("pdf:") + folder});
            tool.waitForFinished(120000);
            return std::pair(tool.exitCode(), QString::fromUtf8(tool.readAllStandardError()));
        };

        const QString printed = dir.filePath(QStringLiteral("impresas"));
        const QString journalPath = dir.filePath(QStringLiteral("diario.fdb"));
        auto [code, err] = render(journalPath, printed);
        QVERIFY2(code == 0, qPrintable(err));
        // The whole run, all three labels, comes out as one PDF.
        QCOMPARE(QDir(printed).entryList({QStringLiteral("*.pdf")}).size(), 1);
        Journal journal;
        journal.open({QString(), journalPath}, {});
        const std::vector<JournalEntry> entries = journal.list({});
        QCOMPARE(entries.size(), std::size_t(3)); // two copies of the first row, one of the second
        // Lists are newest first, so back() is the first copy of row 1, entries[1] is its second
        // copy, and front() is row 2.
        const JournalEntry &first = entries.back();
        QCOMPARE(first.source, Source::Data);
        QCOMPARE(first.status, Status::Printed);
        QCOMPARE(first.job, QStringLiteral("pdf:") + printed);
        QCOMPARE(first.dataSet, QStringLiteral("ARTICULOS"));
        QCOMPARE(first.dataOrigin, entries[1].dataOrigin); // its two copies
        QCOMPARE(first.articleKey, QStringLiteral("1001"));
        QCOMPARE(first.articleName, QStringLiteral("Queso Oaxaca"));
        QCOMPARE(first.templateName, QStringLiteral("anaquel.fr3"));
        // Each CSV column becomes a variable holding quoted text, numbers included.
        QCOMPARE(first.variables,
                 (Variables {{QStringLiteral("CLAVE"), QStringLiteral("'1001'")},
                             {QStringLiteral("NOMBRE"), QStringLiteral("'Queso Oaxaca'")},
                             {QStringLiteral("PRECIO"), QStringLiteral("'35.50'")},
                             {QStringLiteral("COPIAS"), QStringLiteral("'2'")}}));
        QCOMPARE(entries.front().articleName, QStringLiteral("Frijol negro"));
        // Each label's own barcode, not the batch's.
        QCOMPARE(first.barcodes, QStringList {QStringLiteral("1001")});
        QCOMPARE(entries.front().barcodes, QStringList {QStringLiteral("1002")});
        QVERIFY(journal.verify().ok);
        journal.close();

        // A journal that cannot be made: no label leaves.
        QFile blocker(dir.filePath(QStringLiteral("no-es-carpeta")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString refused = dir.filePath(QStringLiteral("rechazadas"));
        // With no journal to write, the renderer exits with 1, says no label was printed, and
        // leaves no PDF.
        std::tie(code, err) = render(blocker.fileName() + QStringLiteral("/diario.fdb"), refused);
        QCOMPARE(code, 1);
        QVERIFY2(err.contains(QStringLiteral("No se imprimió ninguna etiqueta")), qPrintable(err));
        QVERIFY(QDir(refused).entryList({QStringLiteral("*.pdf")}).isEmpty());
    }

    // The tool reads an embedded journal that a counter holds open, as the
    // station holds it while it runs; one held for itself alone (by a
    // station of an older version) is told, with what to do.
    void toolReadsAJournalACounterHolds_data()
    {
        QTest::addColumn<bool>("exclusive");
        QTest::newRow("held as the station holds it") << false;
        QTest::newRow("held for itself alone") << true;
    }
    // The writer with --hang commits entry 1 and keeps the journal open. The tool then lists and
    // verifies while that process still holds the file.
    void toolReadsAJournalACounterHolds()
    {
        QFETCH(bool, exclusive);
        const Location location = freshLocation();
        QProcess counter;
        QStringList arguments {location.path, QStringLiteral("--hang")};
        if (exclusive)
            arguments << QStringLiteral("--exclusive");
        counter.start(QStringLiteral(PESAVANTI_JOURNAL_WRITER), arguments);
        QVERIFY(counter.waitForStarted());
        // The writer prints its line only after begin has committed. Waiting for it means the
        // entry exists before the tool runs.
        QTRY_VERIFY_WITH_TIMEOUT(counter.canReadLine() || counter.waitForReadyRead(100), 60000);
        QCOMPARE(counter.readLine().trimmed(), QByteArray("registrada 1"));

        const auto run = [&](const QString &command) {
            QProcess tool;
            tool.start(QStringLiteral(PESAVANTI_JOURNAL_TOOL),
                       {QStringLiteral("--path"), location.path, command});
            tool.waitForFinished(60000);
            return std::pair(
                tool.exitCode(),
                QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError()));
        };
        const auto [listed, list] = run(QStringLiteral("list"));
        const auto [verified, verification] = run(QStringLiteral("verify"));
        // The writer is killed only after both tool runs, so both ran while the file was held.
        counter.kill();
        QVERIFY(counter.waitForFinished());
        // A journal held for one process alone makes list exit with 2, naming the other program
        // and telling the user to close the station. verify is not checked in that case.
        if (exclusive) {
            QCOMPARE(listed, 2);
            QVERIFY2(list.contains(QStringLiteral("lo tiene abierto otro programa de este equipo")),
                     qPrintable(list));
            QVERIFY2(list.contains(QStringLiteral("Cierre la estación")), qPrintable(list));
            return;
        }
        // Held as the station holds it, the journal can be read: the unconfirmed entry is listed,
        // and the chain of one entry verifies.
        QVERIFY2(listed == 0, qPrintable(list));
        QVERIFY2(list.contains(QStringLiteral("Jamón serrano")), qPrintable(list));
        QVERIFY2(list.contains(QStringLiteral("sin confirmar")), qPrintable(list));
        QVERIFY2(verified == 0, qPrintable(verification));
        QVERIFY(verification.contains(QLatin1String("1 entradas verificadas")));
    }

    // A label handed to the print system in the background: its entry is
    // committed before the job leaves and stays "sin confirmar" until the
    // outcome is known; then it is printed with the job's name, or failed
    // with the reason, which is also told.
    void queuedPrintRecordsItsOutcome_data()
    {
        QTest::addColumn<bool>("spoolable");
        QTest::newRow("taken by the printer") << true;
        QTest::newRow("no room for the spool file") << false;
    }
    void queuedPrintRecordsItsOutcome()
    {
        QFETCH(bool, spoolable);
        // Skipped when no CUPS server with a cups-pdf printer is set up for the test.
        if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
            QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the cups-pdf printer");
        // The template is copied under a name unique to this run, and that name is passed on to
        // find the PDF it produces.
        const QString token = QStringLiteral("cola%1").arg(QDateTime::currentMSecsSinceEpoch());
        const QString label = m_dir.filePath(token + QStringLiteral(".fr3"));
        QVERIFY(QFile::copy(QStringLiteral(PESAVANTI_REPORTES_DIR "/Etiqueta 60x40.fr3"), label));
        Journal journal;
        journal.open(freshLocation(), {});
        labels::Report report;
        report.loadFromFile(label);
        report.setShowDialog(false);
        report.setPrinterName(QStringLiteral("PDF"));

        PrintQueue queue;
        QStringList told;
        PrintRequest request;
        request.entry = sampleEntry();
        request.queue = &queue;
        request.finished = [&told](const QString &failure) { told << failure; };
        // The print system's client spools into TMPDIR.
        const QByteArray tmp = qgetenv("TMPDIR");
        if (!spoolable)
            qputenv("TMPDIR", m_dir.filePath(QStringLiteral("no-such-folder")).toUtf8());
        // Right after the hand-off the entry is committed and still unconfirmed. The call reports
        // a hand-off even when the job later fails.
        const bool handedOff = printRecorded(journal, report, request);
        QCOMPARE(journal.entry(request.entry.id).status, Status::Unconfirmed);
        queue.waitForDone();
        if (tmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmp);
        QVERIFY(handedOff);
        QVERIFY(queue.isIdle());
        // finished is called once; an empty string means success.
        QCOMPARE(told.size(), 1);

        const JournalEntry e = journal.entry(request.entry.id);
        if (spoolable) {
            QVERIFY2(told.front().isEmpty(), qPrintable(told.front()));
            QCOMPARE(e.status, Status::Printed);
            QVERIFY2(QRegularExpression(QStringLiteral("^PDF-\\d+$")).match(e.job).hasMatch(),
                     qPrintable(e.job));
            const QString pdf = test::waitForPrintedPdf(token);
            QVERIFY2(!pdf.isEmpty(), "no PDF came out of the printer");
            QFile::remove(pdf);
        } else {
            QCOMPARE(e.status, Status::Failed);
            QVERIFY2(told.front().startsWith(QLatin1String("No se pudo")), qPrintable(told.front()));
            // The failure text told to the caller is also the error stored on the entry.
            QCOMPARE(e.error, told.front());
        }
        QVERIFY(journal.verify().ok);
    }

    // A counter killed (kill -9) after its entry is committed and before the
    // print leaves the entry "sin confirmar", and the chain whole.
    void killedCounterLeavesUnconfirmed()
    {
        // The journal is created and closed here, so the writer only opens it and adds its entry.
        const Location location = freshLocation();
        {
            Journal journal;
            journal.open(location, {});
        }
        QProcess counter;
        counter.start(QStringLiteral(PESAVANTI_JOURNAL_WRITER),
                      {location.path, QStringLiteral("--hang")});
        QVERIFY(counter.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(counter.canReadLine() || counter.waitForReadyRead(100), 60000);
        QCOMPARE(counter.readLine().trimmed(), QByteArray("registrada 1"));
        counter.kill(); // SIGKILL
        QVERIFY(counter.waitForFinished());

        Journal journal;
        journal.open(location, {});
        const JournalEntry entry = journal.entry(1);
        // The entry committed before the kill stays unconfirmed, and the chain through it still
        // verifies.
        QCOMPARE(entry.status, Status::Unconfirmed);
        QCOMPARE(statusText(entry.status), QStringLiteral("sin confirmar"));
        QVERIFY(journal.verify().ok);
    }
};

// Adds JournalTest to the registry that runAll runs.
PESAVANTI_REGISTER_TEST(JournalTest)

#include "tst_journal.moc"
