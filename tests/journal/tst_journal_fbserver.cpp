// A journal on the shop's Firebird server, shared by several counters: each
// counter is a process of its own writing as a clerk of the ERP, all at
// once; the chain stays one, whole, without gaps.
#include "demoerp.h"
#include "isql.h"
#include "testregistry.h"

#include "common/error.h"
#include "journal/journal.h"
#include "journal/journalschema.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::journal;

// Each slot runs against the one journal that initTestCase creates at m_location, so initTestCase
// must run first and the counters' entries are still in that journal when wrongPasswordIsTold
// opens it later. Only olderJournalAsksForItsOwner works on a file of its own.
class JournalServerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_folder;
    // The server host plus a file path inside m_folder. It is set once in initTestCase and read by
    // every later slot.
    Location m_location;

private slots:
    void initTestCase()
    {
        // With no server host configured, the whole case is skipped rather than failed, so the
        // other registered tests still run.
        if (test::testServerHost().isEmpty())
            QSKIP("PESAVANTI_TEST_FBSERVER is unset: no Firebird server for the tests");
        // The path travels to the server inside the Location, so the folder must be one the server
        // can open. A null result fails the case here, before any journal is created.
        m_folder = test::serverReachableFolder();
        QVERIFY(m_folder);
        m_location = {test::testServerHost(), m_folder->filePath(QStringLiteral("diario.fdb"))};
        // The owner creates it once; clerks write to it with their own login.
        Journal::create(m_location, {QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    }

    // Four writer processes run at the same time, all with the same clerk login but each with its
    // own counter name. An admin login then checks the whole chain, the share of each counter, and
    // the last entry.
    void countersWriteOneUnbrokenChain()
    {
        constexpr int Counters = 4;
        // Together they give 4 × 60 = 240 entries, which is the count that verify and the last id
        // are held to below.
        constexpr int EntriesEach = 60;
        std::vector<std::unique_ptr<QProcess>> counters;
        for (int i = 0; i < Counters; ++i) {
            auto process = std::make_unique<QProcess>();
            // Each child's error output goes straight to the test's own, so a failing writer's
            // message shows in the log. Its standard output stays with the QProcess.
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Every process is started before any is waited on, so their writes to the journal
            // overlap.
            process->start(QStringLiteral(PESAVANTI_JOURNAL_WRITER),
                           {m_location.path, QStringLiteral("--server"), m_location.server,
                            QStringLiteral("--user"), QStringLiteral("CAJERO1"),
                            QStringLiteral("--password"), QStringLiteral("cajero1"),
                            QStringLiteral("--count"), QString::number(EntriesEach),
                            QStringLiteral("--counter"), QStringLiteral("MOSTRADOR-%1").arg(i)});
            counters.push_back(std::move(process));
        }
        for (const auto &process : counters) {
            // Each process gets 300000 ms, that is five minutes. Waiting on them in order costs
            // nothing, because all of them are already running.
            QVERIFY(process->waitForFinished(300000));
            // A writer that failed any of its entries is expected to exit with a nonzero code.
            QCOMPARE(process->exitCode(), 0);
        }

        Journal journal;
        // The chain is read back with a third login, neither the owner's nor a clerk's.
        journal.open(m_location, {QStringLiteral("ADMIN1"), QStringLiteral("admin1")});
        const Verification result = journal.verify();
        QVERIFY2(result.ok, qPrintable(result.message));
        // The count of checked entries must be exactly 240, so any entry that was lost or written
        // twice shows up here, even when the chain itself verifies.
        QCOMPARE(result.checked, Counters * EntriesEach);
        // Each counter's name must tag exactly 60 entries, so no writer's entries were counted
        // under another name. The full list is fetched once for each counter.
        for (int i = 0; i < Counters; ++i) {
            int mine = 0;
            for (const JournalEntry &e : journal.list({}))
                mine += e.computer == QStringLiteral("MOSTRADOR-%1").arg(i) ? 1 : 0;
            QCOMPARE(mine, EntriesEach);
        }
        // Ids start at 1, as the older-journal slot shows, so the entry with id 240 is the last
        // one. It must also carry the Printed status.
        QCOMPARE(journal.entry(Counters * EntriesEach).status, Status::Printed);
    }

    // A clerk cannot change the schema of a shared journal: one of an older
    // version asks for its owner, who brings it up to date by opening it.
    void olderJournalAsksForItsOwner()
    {
        // A file of its own, so the rollback below leaves the shared journal untouched.
        const Location location {m_location.server,
                                 m_folder->filePath(QStringLiteral("antiguo.fdb"))};
        Journal::create(location, {QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        // As the owner, isql deletes every schema row above version 1, drops four columns and adds
        // an index. The file then carries the marks of version 1, which is what the clerk open
        // below runs into.
        const test::IsqlRun run = test::runIsql(
            {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-password"),
             QStringLiteral("masterkey"), QStringLiteral("-q"), location.databaseName()},
            QStringLiteral("SET AUTODDL ON;\nDELETE FROM JOURNAL_SCHEMA WHERE VERSION > 1;\n"
                           "ALTER TABLE JOURNAL_ENTRIES DROP TEMPLATE_PARENTS, DROP DATA_SET, "
                           "DROP DATA_ORIGIN, DROP COPIES_SENT;\n"
                           "CREATE DESCENDING INDEX JOURNAL_ENTRIES_NEWEST ON JOURNAL_ENTRIES (ID);"
                           "\nCOMMIT;\n"));
        // If isql fails, its error output becomes the failure message.
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        const Credentials clerk {QStringLiteral("CAJERO1"), QStringLiteral("cajero1")};
        Journal journal;
        try {
            journal.open(location, clerk);
            // Reaching this line means the clerk's open went through, which the test counts as a
            // schema change made by a clerk.
            QFAIL("a clerk changed the schema of a shared journal");
        } catch (const Error &error) {
            // Only the closing sentence of the message is checked, the one telling the user to
            // open the journal once as its owner.
            QVERIFY2(error.message().contains(
                         QStringLiteral("Ábralo una vez como su dueño (por ejemplo con "
                                        "«pesavanti-journal verify») para ponerlo al día.")),
                     qPrintable(error.message()));
        }
        // The owner's open brings the schema up to the current version.
        journal.open(location, {QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        QCOMPARE(journal.schemaVersion(), currentSchemaVersion());
        // After the upgrade the same clerk login opens the file without an error.
        journal.open(location, clerk);
        JournalEntry entry;
        entry.articleKey = QStringLiteral("1001");
        journal.begin(entry);
        // Neither create nor the rollback script wrote any entries, so the first entry begun gets
        // id 1.
        QCOMPARE(entry.id, 1);
    }

    // A wrong password is told, naming the journal; nothing is created.
    void wrongPasswordIsTold()
    {
        Journal journal;
        try {
            journal.open(m_location, {QStringLiteral("CAJERO1"), QStringLiteral("otra")});
            QFAIL("the journal opened with a wrong password");
        } catch (const Error &error) {
            // Only the start of the message is fixed: it must name the journal's path. The rest,
            // the server and the cause, is left free.
            QVERIFY2(error.message().startsWith(
                         QStringLiteral("No se pudo abrir el diario de etiquetas %1 del servidor ")
                             .arg(m_location.path)),
                     qPrintable(error.message()));
        }
        // A server journal is never created by opening it.
        const Location missing {m_location.server,
                                m_folder->filePath(QStringLiteral("no-existe.fdb"))};
        // Opening a path that does not exist must throw, even with the owner's login.
        QVERIFY_THROWS_EXCEPTION(
            Error, journal.open(missing, {QStringLiteral("SYSDBA"), QStringLiteral("masterkey")}));
        // The check is made on the local file system, with the same path the server was given.
        QVERIFY(!QFile::exists(missing.path));
    }
};

// The class is declared in this .cpp with Q_OBJECT, so the moc file included after this line is
// needed for it to build.
PESAVANTI_REGISTER_TEST(JournalServerTest)
#include "tst_journal_fbserver.moc"
