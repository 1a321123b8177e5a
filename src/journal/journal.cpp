/*
 * Keeps a hash-chained journal of printed labels in a Firebird database, either a local file or
 * one on a server. Journal::open creates a missing local file, connects, and brings the schema up
 * to currentSchemaVersion one step at a time. Writes go through writeInLine. beginAll locks the
 * single JOURNAL_HEAD row, numbers and hashes entries onto the chain, and stores template contents
 * once by hash. finishAll later records each entry's outcome with its own hash. Conflicts with
 * other writers are retried for up to 30 seconds. Reads each run in a short transaction of their
 * own, and verify walks every entry in order to recompute the chain.
 */
#include "journal/journal.h"

#include "common/error.h"
#include "common/sharedfiles.h"
#include "erp/fbsession.h"
#include "journal/journalchain.h"
#include "journal/journalschema.h"
#include "platform/registry.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace pesavanti::journal {

namespace {

using Binds = std::vector<std::pair<QString, QVariant>>;

QString connectionName()
{
    static QAtomicInt next;
    // Each Journal gets a process-wide unique name from an atomic counter, so constructions on
    // different threads still get distinct numbers: journal-0, journal-1, and so on.
    return QStringLiteral("journal-%1").arg(next.fetchAndAddRelaxed(1));
}

QString errorText(const QSqlError &error)
{
    // Prefers the server's own message, which holds the Firebird wording that isConflict and
    // isHeldElsewhere search for; the driver's text is used only when that message is empty.
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// Another counter changed the chain's head since this transaction began (or
// was changing it): the write is done again in a new transaction.
bool isConflict(const QString &message)
{
    // Matched by text, letter case aside. A primary-key violation counts too, since two writers
    // that read the same LAST_ID would insert the same entry ID.
    return message.contains(QLatin1String("update conflicts"), Qt::CaseInsensitive)
        || message.contains(QLatin1String("deadlock"), Qt::CaseInsensitive)
        || message.contains(QLatin1String("lock conflict"), Qt::CaseInsensitive)
        || message.contains(QLatin1String("violation of PRIMARY"), Qt::CaseInsensitive);
}

// Firebird can answer a locking read of the chain's head with no row when a
// concurrent writer changed the head while this read waited for it. The head
// is there; the write is done again like any other conflict.
class HeadMovedMeanwhile : public Error {
public:
    // Carries the same text as the final missing-head error so the user sees one message; only its
    // type, tested in writeInLine, makes it retryable.
    HeadMovedMeanwhile() : Error(QStringLiteral("El diario de etiquetas no tiene cabecera.")) {}
};

// An embedded file that another process's engine holds for itself (an engine
// of the default server mode, or one of another mode than this process's).
bool isHeldElsewhere(const QString &message)
{
    // Used only for local paths in open, to replace the engine's wording with advice to close the
    // other program.
    return message.contains(QLatin1String("already opened with engine instance"),
                            Qt::CaseInsensitive)
        || message.contains(QLatin1String("during \"lock\" operation"), Qt::CaseInsensitive);
}

} // namespace

// Wraps a forward-only prepared QSqlQuery so that any failure of prepare, exec or fetch becomes an
// Error carrying the database text. bind and run return *this, so binds and the run chain in one
// expression.
class Query {
public:
    Query(const QSqlDatabase &db, const QString &text) : m_query(db)
    {
        // Rows are read once, in order, so Qt need not keep earlier rows for scrolling back.
        m_query.setForwardOnly(true);
        if (!m_query.prepare(text))
            throw Error(errorText(m_query.lastError()));
    }
    Query &bind(const QString &name, const QVariant &value)
    {
        // Names are given without the colon: bind("ID", …) fills :ID in the statement.
        m_query.bindValue(QLatin1Char(':') + name, value);
        return *this;
    }
    // May be run again with new values: the rows of the last run are dropped.
    Query &run()
    {
        // finish() releases the previous result set before executing again, which lets one
        // prepared statement serve every entry of a loop, as in beginAll and finishAll.
        if (m_query.isActive())
            m_query.finish();
        if (!m_query.exec())
            throw Error(errorText(m_query.lastError()));
        return *this;
    }
    // A fetch that fails (a row locked by another counter) throws.
    bool next()
    {
        if (m_query.next())
            return true;
        // QSqlQuery::next answers false both at the end of the rows and on a failed fetch; only
        // the last error tells the two apart.
        if (m_query.lastError().isValid())
            throw Error(errorText(m_query.lastError()));
        return false;
    }
    QVariant value(const QString &name) const { return m_query.value(name); }
    QVariant value(int index) const { return m_query.value(index); }

private:
    QSqlQuery m_query;
};

namespace {

QString cut(const QString &text, int length)
{
    // Keeps the first `length` characters; a shorter or equal text is returned as is.
    return text.size() > length ? text.left(length) : text;
}

QDateTime toMilliseconds(const QDateTime &time)
{
    // Rebuilds the time from its count of milliseconds since the epoch, in the same time spec, so
    // the entry's time carries no more than millisecond precision.
    return QDateTime::fromMSecsSinceEpoch(time.toMSecsSinceEpoch(), time.timeSpec());
}

// The stored texts of a timestamp have no zone: read back as written.
QDateTime storedTime(const QVariant &value, Qt::TimeSpec spec)
{
    // Only the date and clock time of the driver's value are kept, relabelled with the given spec:
    // PRINTED_LOCAL comes back as local time and the UTC columns as UTC. A NULL or unreadable
    // value gives an invalid QDateTime, as for an entry with no outcome yet.
    const QDateTime time = value.toDateTime();
    if (!time.isValid())
        return {};
    return QDateTime(time.date(), time.time(), spec);
}

QVariant nullable(const QString &text)
{
    // An empty text is bound as a typed NULL string. entryOf reads NULL back as an empty string,
    // so the round trip returns the text that was hashed.
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

// The column order here is the order in which entryOf reads by index and in which beginAll lists
// its VALUES; a new column must take the same position in all three.
const QString EntryColumns = QStringLiteral(
    "ID, SOURCE, REPRINT_OF, PRINTED_UTC, PRINTED_LOCAL, COMPUTER, STATION_USER, COMPANY, "
    "ARTICLE_ID, ARTICLE_KEY, ARTICLE_NAME, UNIT_PRICE, ADJUSTMENT, PRICE, WEIGHT_SHOWN, "
    "WEIGHT_KG, SCALE_REPLY, SCALE_PROTOCOL, SCALE_STABLE, TOTAL, CODE_FIELDS, BARCODES, "
    "READ_BACK, TEMPLATE_NAME, TEMPLATE_SHA256, VARIABLES, PRINTER, COPIES, PREV_HASH, HASH, "
    "STATUS, JOB, ERROR_TEXT, OUTCOME_UTC, OUTCOME_HASH, TEMPLATE_PARENTS, DATA_SET, DATA_ORIGIN, "
    "COPIES_SENT");

JournalEntry entryOf(const Query &q)
{
    JournalEntry e;
    e.id = q.value(0).toLongLong();
    // Appending 'E' ensures at(0) always exists: it takes the stored letter, or 'E' when the
    // column gave nothing.
    e.source = Source(q.value(1).toString().toLatin1().append('E').at(0));
    e.reprintOf = q.value(2).toLongLong();
    e.printedUtc = storedTime(q.value(3), Qt::UTC);
    e.printedLocal = storedTime(q.value(4), Qt::LocalTime);
    e.computer = q.value(5).toString();
    e.user = q.value(6).toString();
    e.company = q.value(7).toString();
    e.articleId = q.value(8).toInt();
    e.articleKey = q.value(9).toString();
    e.articleName = q.value(10).toString();
    e.unitPrice = q.value(11).toDouble();
    e.adjustment = q.value(12).toDouble();
    e.price = q.value(13).toDouble();
    e.weightShown = q.value(14).toString();
    e.weightKg = q.value(15).toDouble();
    e.scaleReply = q.value(16).toString();
    e.scaleProtocol = q.value(17).toString();
    // A NULL SCALE_STABLE leaves scaleStable empty, so an unknown reading stays distinct from
    // false.
    if (!q.value(18).isNull())
        e.scaleStable = q.value(18).toInt() != 0;
    e.total = q.value(19).toDouble();
    e.codeFields = q.value(20).toString();
    const QString barcodes = q.value(21).toString();
    // Barcodes are stored joined by newlines; an empty column gives no list, rather than a list
    // holding one empty code.
    if (!barcodes.isEmpty())
        e.barcodes = barcodes.split(QLatin1Char('\n'));
    e.readBack = q.value(22).toString();
    e.templateName = q.value(23).toString();
    // Hash texts are trimmed before use, so trailing blanks the column may return do not spoil the
    // comparisons in verify.
    e.templateSha256 = q.value(24).toString().trimmed();
    e.variables = variablesFromText(q.value(25).toString());
    e.printer = q.value(26).toString();
    e.copies = q.value(27).toInt();
    e.previousHash = q.value(28).toString().trimmed();
    e.hash = q.value(29).toString().trimmed();
    // As for the source, an empty status column falls back to 'P' rather than leaving at(0)
    // without a character.
    e.status = Status(q.value(30).toString().toLatin1().append('P').at(0));
    e.job = q.value(31).toString();
    e.error = q.value(32).toString();
    e.outcomeUtc = storedTime(q.value(33), Qt::UTC);
    e.outcomeHash = q.value(34).toString().trimmed();
    e.parents = parentsFromText(q.value(35).toString());
    e.dataSet = q.value(36).toString();
    e.dataOrigin = q.value(37).toString();
    // A NULL COPIES_SENT reads as -1, the value beginAll writes and finishAll keeps for any status
    // but Printed.
    e.copiesSent = q.value(38).isNull() ? -1 : q.value(38).toInt();
    return e;
}

// Cuts every text to its column, so that what is hashed is what is stored.
void fitColumns(JournalEntry &e)
{
    using namespace lengths;
    e.computer = cut(e.computer, Name);
    e.user = cut(e.user, Short);
    e.company = cut(e.company, Name);
    e.articleKey = cut(e.articleKey, Short);
    e.articleName = cut(e.articleName, Name);
    e.weightShown = cut(e.weightShown, Short);
    e.scaleReply = cut(e.scaleReply, Name);
    e.scaleProtocol = cut(e.scaleProtocol, Short);
    e.codeFields = cut(e.codeFields, Text);
    // The barcodes are cut on their joined text, so whole codes past the limit are lost and the
    // last one kept may be partial; splitting again leaves the list equal to what BARCODES will
    // store.
    if (e.barcodes.join(QLatin1Char('\n')).size() > Text)
        e.barcodes = cut(e.barcodes.join(QLatin1Char('\n')), Text).split(QLatin1Char('\n'));
    e.readBack = cut(e.readBack, Text);
    e.templateName = cut(e.templateName, Name);
    e.printer = cut(e.printer, Name);
    e.dataSet = cut(e.dataSet, Short);
    e.dataOrigin = cut(e.dataOrigin, Name);
    // Templates inherit at most eight times: their hashes fit their column.
    if (e.parents.size() > 9)
        e.parents.resize(9);
    // Whole variables are dropped from the end until their text fits, rather than one value being
    // cut in the middle.
    while (!e.variables.empty() && variablesText(e.variables).size() > lengths::Variables)
        e.variables.pop_back();
}

// Every open failure goes through here so the message always names the location; marked noreturn
// so callers need no return after it.
[[noreturn]] void failOpen(const Location &location, const QString &why)
{
    throw Error(QStringLiteral("No se pudo abrir %1: %2").arg(location.describe(), why));
}

} // namespace

QString Location::databaseName() const
{
    // A server location yields Firebird's server:path form; a local one is the bare file path.
    return isServer() ? server + QLatin1Char(':') + path : path;
}

QString Location::describe() const
{
    return isServer()
        ? QStringLiteral("el diario de etiquetas %1 del servidor %2").arg(path, server)
        : QStringLiteral("el diario de etiquetas %1").arg(path);
}

QString defaultJournalPath()
{
    // A non-empty PESAVANTI_JOURNAL wins; otherwise the journal is diario.fdb in the folder of the
    // hive file.
    const QString fromEnvironment = qEnvironmentVariable("PESAVANTI_JOURNAL");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QFileInfo(defaultHivePath()).absoluteDir().filePath(QStringLiteral("diario.fdb"));
}

Journal::Journal() : m_database(connectionName()) { }

Journal::~Journal() = default;

void Journal::create(const Location &location, const Credentials &credentials)
{
    if (location.path.isEmpty())
        throw Error(QStringLiteral("Indique la ruta del diario de etiquetas."));
    // An existing file is refused only for a local path, so create never overwrites a local
    // journal.
    if (!location.isServer() && QFileInfo::exists(location.path))
        throw Error(
            QStringLiteral("No se creó %1: el archivo ya existe.").arg(location.describe()));
    erp::NewDatabaseOptions options;
    options.defaultCharacterSet = "UTF8";
    options.credentials = {credentials.user.toUtf8(), credentials.password.toUtf8()};
    try {
        // Only the database is made here, with UTF8 as its default character set; its schema is
        // laid down when it is opened below.
        erp::FbDatabase::create(location.databaseName(), options).detach();
    } catch (const Error &error) {
        throw Error(
            QStringLiteral("No se pudo crear %1:\n%2").arg(location.describe(), error.message()));
    }
    if (!location.isServer())
        shareWithFolderGroup(location.path);
    try {
        // A throwaway Journal with its own connection, so the caller's journal is untouched.
        // Opening it once applies every schema step, so a journal that leaves create is complete.
        Journal journal;
        journal.open(location, credentials);
    } catch (const Error &) {
        if (!location.isServer())
            QFile::remove(location.path); // a half-made journal would not open again
        throw;
    }
}

void Journal::open(const Location &location, const Credentials &credentials)
{
    // Closing first means a reopen on another location never keeps the previous connection.
    close();
    // Stored before any check, so later messages, including the lost-connection error in
    // writeInLine, name this location.
    m_location = location;
    if (location.path.isEmpty())
        failOpen(location, QStringLiteral("no se indicó su ruta."));
    if (!location.isServer() && !QFileInfo::exists(location.path)) {
        // The folder is made first so that a journal in a new folder can be created.
        QDir().mkpath(QFileInfo(location.path).absolutePath());
        // create opens the new file once itself; as the file then exists, that inner open does not
        // call create again.
        create(location, credentials);
    }
    try {
        m_database.open({location.databaseName(), credentials.user, credentials.password, {}});
        applySchema();
    } catch (const Error &error) {
        // A failed schema step leaves the journal closed, so isOpen() is false and writes refuse
        // to run.
        m_database.close();
        if (!location.isServer() && isHeldElsewhere(error.message()))
            failOpen(location,
                     QStringLiteral("lo tiene abierto otro programa de este equipo que no lo "
                                    "comparte (una estación de etiquetas de una versión "
                                    "anterior, u otro programa de Firebird). Cierre la estación "
                                    "(o ese programa) y vuelva a intentarlo."));
        failOpen(location, error.message());
    }
}

void Journal::close()
{
    m_database.close();
}

bool Journal::isOpen() const
{
    return m_database.isOpen();
}

int Journal::schemaVersion()
{
    QSqlDatabase db = m_database.handle();
    Query exists(db,
                 QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS "
                                "WHERE RDB$RELATION_NAME = 'JOURNAL_SCHEMA'"));
    // Version 0 means there is no JOURNAL_SCHEMA table yet, as in a database just created.
    if (!exists.run().next() || exists.value(0).toInt() == 0)
        return 0;
    Query version(db, QStringLiteral("SELECT MAX(VERSION) FROM JOURNAL_SCHEMA"));
    // An empty table gives a NULL maximum, which reads as 0.
    return version.run().next() ? version.value(0).toInt() : 0;
}

void Journal::applySchema()
{
    const int have = schemaVersion();
    // A journal newer than this program is refused rather than opened with unknown tables.
    if (have > currentSchemaVersion())
        throw Error(QStringLiteral("el diario es de una versión más nueva del programa (esquema "
                                   "%1; este programa conoce hasta el %2).")
                        .arg(have)
                        .arg(currentSchemaVersion()));
    try {
        upgradeSchema(have);
    } catch (const Error &error) {
        // The wrapped message keeps both versions and the database's own error, and says how to
        // bring the schema up to date.
        throw Error(QStringLiteral("no se pudo poner al día su esquema (de la versión %1 a la "
                                   "%2): %3\nÁbralo una vez como su dueño (por ejemplo con "
                                   "«pesavanti-journal verify») para ponerlo al día.")
                        .arg(have)
                        .arg(currentSchemaVersion())
                        .arg(error.message()));
    }
}

void Journal::upgradeSchema(int have)
{
    QSqlDatabase db = m_database.handle();
    // schemaSteps()[v - 1] holds the statements that take the schema from version v - 1 to v. For
    // example, from 2 with current 4, steps 3 and then 4 run, each followed by its JOURNAL_SCHEMA
    // row.
    for (int version = have + 1; version <= currentSchemaVersion(); ++version) {
        for (const QString &statement : schemaSteps()[version - 1]) {
            // Each statement commits on its own transaction; a failing one is rolled back and ends
            // the upgrade.
            m_database.startTransaction();
            try {
                Query(db, statement).run();
                m_database.commit();
            } catch (const Error &) {
                m_database.rollback();
                throw;
            }
        }
        // The version row is written only after all of its statements, so the recorded version is
        // always the last step completed in full.
        m_database.startTransaction();
        Query(db,
              QStringLiteral("INSERT INTO JOURNAL_SCHEMA (VERSION, APPLIED_UTC) "
                             "VALUES (:V, :T)"))
            .bind(QStringLiteral("V"), version)
            .bind(QStringLiteral("T"), QDateTime::currentDateTimeUtc())
            .run();
        m_database.commit();
    }
}

// Runs a write that must keep its place in the chain: in a transaction of its
// own, done again when another counter's write came first.
template<typename Action> void Journal::writeInLine(Action &&action)
{
    // Writes refuse a closed journal before touching the connection.
    if (!isOpen())
        throw Error(QStringLiteral("El diario de etiquetas no está abierto."));
    // Reconnects before the first try, when the connection was lost.
    m_database.reconnectIfLost();
    // One 30-second deadline covers every attempt of this write, not each one.
    const QDeadlineTimer deadline(30000);
    for (int attempt = 0;; ++attempt) {
        try {
            m_database.startTransaction();
            // The action may run several times, so everything it derives must come from what it
            // reads inside the transaction.
            action();
            m_database.commit();
            return;
        } catch (const Error &error) {
            // Rollback runs only while a transaction is still open.
            if (m_database.inTransaction()) {
                try {
                    m_database.rollback();
                } catch (const Error &) {
                    // the write's own error is the one to report
                }
            }
            // A lost connection is reported as such and never retried.
            if (m_database.checkConnectionLost())
                throw Error(
                    QStringLiteral("Se perdió la conexión con %1.").arg(m_location.describe()));
            // A conflict is either the retryable missing-head case or a conflict found in the
            // message text; anything else propagates at once, as do conflicts once the deadline
            // has passed.
            const bool conflict = dynamic_cast<const HeadMovedMeanwhile *>(&error)
                || isConflict(error.message());
            if (!conflict || deadline.hasExpired())
                throw;
            // Let the writer ahead finish; counters that met it spread their
            // next tries (randomly, over a window that grows up to 25 ms).
            const quint32 window = 400u << std::min(attempt, 6);
            // usleep takes microseconds. Attempt 0 waits 100 to 499 µs, attempt 3 waits up to
            // 3,299 µs, and from attempt 6 on the window stays at 25,600 µs, at most 25,699 µs.
            QThread::usleep(100 + QRandomGenerator::global()->bounded(window));
        }
    }
}

void Journal::begin(JournalEntry &entry)
{
    // A single entry is written as a batch of one, so both paths share numbering and hashing.
    beginAll(std::span<JournalEntry>(&entry, 1));
}

void Journal::beginAll(std::span<JournalEntry> entries)
{
    // An empty batch returns without opening a transaction.
    if (entries.empty())
        return;
    for (JournalEntry &entry : entries) {
        // Texts are cut before hashing, so the hash covers what the columns will hold.
        fitColumns(entry);
        // A template's hash is recomputed whenever its bytes are at hand, and also when no hash
        // was given (then from empty bytes); an entry that has only a hash keeps it.
        if (!entry.templateBytes.isEmpty() || entry.templateSha256.isEmpty())
            entry.templateSha256 = sha256Hex(entry.templateBytes);
        for (TemplateVersion &parent : entry.parents)
            if (!parent.bytes.isEmpty() || parent.sha256.isEmpty())
                parent.sha256 = sha256Hex(parent.bytes);
    }
    QSqlDatabase db = m_database.handle();
    // Inside this lambda each entry's id, previous hash, times and hash are set again from the
    // head read in that attempt, so a retry renumbers the whole batch after the writer that came
    // first.
    writeInLine([&] {
        // Taking the head first puts concurrent writers in line.
        Query head(db,
                   QStringLiteral("SELECT LAST_ID, LAST_HASH FROM JOURNAL_HEAD "
                                  "WHERE ID = 1 WITH LOCK"));
        // No row came back under the lock. If a plain count still sees the head, a concurrent
        // writer moved it and the batch is retried; if not, the journal has no head and the error
        // is final.
        if (!head.run().next()) {
            Query present(db, QStringLiteral("SELECT COUNT(*) FROM JOURNAL_HEAD WHERE ID = 1"));
            if (present.run().next() && present.value(0).toInt() > 0)
                throw HeadMovedMeanwhile();
            throw Error(QStringLiteral("El diario de etiquetas no tiene cabecera."));
        }
        qint64 lastId = head.value(0).toLongLong();
        QString lastHash = head.value(1).toString().trimmed();
        // One timestamp, cut to milliseconds, is shared by the whole batch.
        const QDateTime now = toMilliseconds(QDateTime::currentDateTimeUtc());

        Query kept(db, QStringLiteral("SELECT COUNT(*) FROM JOURNAL_TEMPLATES WHERE SHA256 = :H"));
        Query keep(db,
                   QStringLiteral("INSERT INTO JOURNAL_TEMPLATES (SHA256, FILE_NAME, CONTENT, "
                                  "STORED_UTC) VALUES (:H, :N, :C, :T)"));
        // Hashes handled in this attempt, so a template shared by many entries is checked and
        // stored once.
        QSet<QString> stored;
        // Each distinct version of a template once, by its hash.
        const auto store = [&](const QString &sha256, const QString &name,
                               const QByteArray &bytes) {
            // Without bytes nothing is stored; the entry keeps only the hash.
            if (bytes.isEmpty() || stored.contains(sha256))
                return;
            stored.insert(sha256);
            // The content is inserted only when the table does not hold that hash yet, for example
            // from an earlier batch.
            if (kept.bind(QStringLiteral("H"), sha256).run().next() && kept.value(0).toInt() == 0)
                keep.bind(QStringLiteral("H"), sha256)
                    .bind(QStringLiteral("N"), name)
                    .bind(QStringLiteral("C"), bytes)
                    .bind(QStringLiteral("T"), now)
                    .run();
        };

        // JOB, ERROR_TEXT, OUTCOME_UTC, OUTCOME_HASH and COPIES_SENT start as NULL; finishAll
        // fills them later.
        Query insert(db,
                     QStringLiteral("INSERT INTO JOURNAL_ENTRIES (%1) VALUES (:ID, :SOURCE, "
                                    ":REPRINT_OF, :PRINTED_UTC, :PRINTED_LOCAL, :COMPUTER, "
                                    ":STATION_USER, :COMPANY, :ARTICLE_ID, :ARTICLE_KEY, "
                                    ":ARTICLE_NAME, :UNIT_PRICE, :ADJUSTMENT, :PRICE, "
                                    ":WEIGHT_SHOWN, :WEIGHT_KG, :SCALE_REPLY, :SCALE_PROTOCOL, "
                                    ":SCALE_STABLE, :TOTAL, :CODE_FIELDS, :BARCODES, "
                                    ":READ_BACK, :TEMPLATE_NAME, :TEMPLATE_SHA256, :VARIABLES, "
                                    ":PRINTER, :COPIES, :PREV_HASH, :HASH, :STATUS, NULL, "
                                    "NULL, NULL, NULL, :TEMPLATE_PARENTS, :DATA_SET, "
                                    ":DATA_ORIGIN, NULL)")
                         .arg(EntryColumns));
        for (JournalEntry &entry : entries) {
            // IDs continue from the head without gaps: with LAST_ID 41 and three entries, they
            // take 42, 43 and 44, and the head becomes 44.
            entry.id = ++lastId;
            // The first entry links to the head's LAST_HASH, and each later one to the entry
            // before it in the batch.
            entry.previousHash = lastHash;
            entry.printedUtc = now;
            entry.printedLocal = entry.printedUtc.toLocalTime();
            // The outcome fields are reset so the hash and the row describe an unconfirmed entry,
            // even when the caller passed an entry that had been used before.
            entry.status = Status::Unconfirmed;
            entry.job.clear();
            entry.error.clear();
            entry.outcomeUtc = {};
            entry.outcomeHash.clear();
            entry.copiesSent = -1;
            // The hash covers the content and the previous hash; lastHash carries it forward to
            // the next entry and then to the head.
            entry.hash = contentHash(entry, entry.previousHash);
            lastHash = entry.hash;

            // Template contents are stored before the entry row that names them, in the same
            // transaction.
            store(entry.templateSha256, entry.templateName, entry.templateBytes);
            for (const TemplateVersion &parent : entry.parents)
                store(parent.sha256, parent.fileName, parent.bytes);

            const JournalEntry &e = entry;
            // PRINTED_LOCAL carries the local date and clock reading relabelled as UTC.
            // whereClause uses the same form for its day bounds, and storedTime relabels the value
            // as local on reading. REPRINT_OF is NULL when 0, and SCALE_STABLE is NULL when
            // unknown.
            insert.bind(QStringLiteral("ID"), e.id)
                .bind(QStringLiteral("SOURCE"), QString(QChar::fromLatin1(char(e.source))))
                .bind(QStringLiteral("REPRINT_OF"),
                      e.reprintOf ? QVariant(e.reprintOf)
                                  : QVariant(QMetaType(QMetaType::LongLong)))
                .bind(QStringLiteral("PRINTED_UTC"), e.printedUtc)
                .bind(QStringLiteral("PRINTED_LOCAL"),
                      QDateTime(e.printedLocal.date(), e.printedLocal.time(), Qt::UTC))
                .bind(QStringLiteral("COMPUTER"), nullable(e.computer))
                .bind(QStringLiteral("STATION_USER"), nullable(e.user))
                .bind(QStringLiteral("COMPANY"), nullable(e.company))
                .bind(QStringLiteral("ARTICLE_ID"), e.articleId)
                .bind(QStringLiteral("ARTICLE_KEY"), nullable(e.articleKey))
                .bind(QStringLiteral("ARTICLE_NAME"), nullable(e.articleName))
                .bind(QStringLiteral("UNIT_PRICE"), e.unitPrice)
                .bind(QStringLiteral("ADJUSTMENT"), e.adjustment)
                .bind(QStringLiteral("PRICE"), e.price)
                .bind(QStringLiteral("WEIGHT_SHOWN"), nullable(e.weightShown))
                .bind(QStringLiteral("WEIGHT_KG"), e.weightKg)
                .bind(QStringLiteral("SCALE_REPLY"), nullable(e.scaleReply))
                .bind(QStringLiteral("SCALE_PROTOCOL"), nullable(e.scaleProtocol))
                .bind(QStringLiteral("SCALE_STABLE"),
                      e.scaleStable ? QVariant(int(*e.scaleStable))
                                    : QVariant(QMetaType(QMetaType::Int)))
                .bind(QStringLiteral("TOTAL"), e.total)
                .bind(QStringLiteral("CODE_FIELDS"), nullable(e.codeFields))
                .bind(QStringLiteral("BARCODES"), nullable(e.barcodes.join(QLatin1Char('\n'))))
                .bind(QStringLiteral("READ_BACK"), nullable(e.readBack))
                .bind(QStringLiteral("TEMPLATE_NAME"), nullable(e.templateName))
                .bind(QStringLiteral("TEMPLATE_SHA256"), e.templateSha256)
                .bind(QStringLiteral("VARIABLES"), variablesText(e.variables))
                .bind(QStringLiteral("PRINTER"), nullable(e.printer))
                .bind(QStringLiteral("COPIES"), e.copies)
                .bind(QStringLiteral("PREV_HASH"), e.previousHash)
                .bind(QStringLiteral("HASH"), e.hash)
                .bind(QStringLiteral("STATUS"), QString(QChar::fromLatin1(char(e.status))))
                .bind(QStringLiteral("TEMPLATE_PARENTS"), nullable(parentsText(e.parents)))
                .bind(QStringLiteral("DATA_SET"), nullable(e.dataSet))
                .bind(QStringLiteral("DATA_ORIGIN"), nullable(e.dataOrigin))
                .run();
        }
        // The head moves last, in the same transaction as the entries, so either the entries and
        // the new head commit together or none of them do.
        Query(db,
              QStringLiteral("UPDATE JOURNAL_HEAD SET LAST_ID = :I, LAST_HASH = :H WHERE ID = 1"))
            .bind(QStringLiteral("I"), lastId)
            .bind(QStringLiteral("H"), lastHash)
            .run();
    });
}

void Journal::finish(JournalEntry &entry, Status status, const QString &job, const QString &error)
{
    finishAll(std::span<JournalEntry>(&entry, 1), status, job, error);
}

void Journal::finishAll(std::span<JournalEntry> entries, Status status, const QString &job,
                        const QString &error)
{
    // An empty batch returns without opening a transaction.
    if (entries.empty())
        return;
    // One outcome time, cut to milliseconds, serves every entry of the batch.
    const QDateTime now = toMilliseconds(QDateTime::currentDateTimeUtc());
    for (JournalEntry &entry : entries) {
        entry.status = status;
        entry.job = cut(job, lengths::Name);
        entry.error = cut(error, lengths::Text);
        entry.outcomeUtc = now;
        // Only a printed entry records copies sent. A count the caller already set is kept;
        // otherwise all copies count as sent. For example, COPIES 3 with copiesSent -1 becomes 3,
        // while any other status stores NULL.
        if (status != Status::Printed)
            entry.copiesSent = -1;
        else if (entry.copiesSent < 0)
            entry.copiesSent = entry.copies;
        // The outcome hash is computed before the write, outside the retried lambda, so a retry
        // writes the same values again.
        entry.outcomeHash = outcomeHash(entry);
    }
    QSqlDatabase db = m_database.handle();
    writeInLine([&] {
        Query update(db,
                     QStringLiteral("UPDATE JOURNAL_ENTRIES SET STATUS = :S, JOB = :J, "
                                    "ERROR_TEXT = :E, OUTCOME_UTC = :T, OUTCOME_HASH = :H, "
                                    "COPIES_SENT = :C WHERE ID = :I"));
        // One prepared update is bound again for each entry; the status comes from the argument,
        // the same for all entries.
        for (const JournalEntry &entry : entries)
            update.bind(QStringLiteral("S"), QString(QChar::fromLatin1(char(status))))
                .bind(QStringLiteral("J"), nullable(entry.job))
                .bind(QStringLiteral("E"), nullable(entry.error))
                .bind(QStringLiteral("T"), entry.outcomeUtc)
                .bind(QStringLiteral("H"), entry.outcomeHash)
                .bind(QStringLiteral("C"),
                      entry.copiesSent >= 0 ? QVariant(entry.copiesSent)
                                            : QVariant(QMetaType(QMetaType::Int)))
                .bind(QStringLiteral("I"), entry.id)
                .run();
    });
}

// Reads run in a short transaction of their own, as the station's lookups do.
template<typename Read> static auto readTransaction(erp::FirebirdDatabase &database, Read &&read)
{
    // Reads refuse a closed journal in the same way writes do.
    if (!database.isOpen())
        throw Error(QStringLiteral("El diario de etiquetas no está abierto."));
    database.reconnectIfLost();
    database.startTransaction();
    try {
        // The result is returned only after the commit; an Error rolls the transaction back first,
        // when one is still open.
        auto result = read(database.handle());
        database.commit();
        return result;
    } catch (const Error &) {
        if (database.inTransaction())
            database.rollback();
        throw;
    }
}

JournalEntry Journal::entry(qint64 id)
{
    return readTransaction(m_database, [&](const QSqlDatabase &db) {
        Query q(db,
                QStringLiteral("SELECT %1 FROM JOURNAL_ENTRIES WHERE ID = :I").arg(EntryColumns));
        // An unknown id is an error, not an empty entry.
        if (!q.bind(QStringLiteral("I"), id).run().next())
            throw Error(QStringLiteral("No existe la entrada %1 del diario de etiquetas.").arg(id));
        return entryOf(q);
    });
}

QString Journal::whereClause(const Filter &filter, Binds &binds, QString &plan)
{
    // An empty filter gives an empty string, so the statement reads the whole table; otherwise all
    // conditions are joined by AND.
    QStringList conditions;
    if (filter.from.isValid()) {
        // Day bounds are stored-local midnights labelled UTC, matching how PRINTED_LOCAL is
        // written. The lower bound is inclusive, and the upper one is midnight after `to`,
        // exclusive, so from and to on the same day cover that whole day.
        conditions << QStringLiteral("PRINTED_LOCAL >= :FROM_TIME");
        binds.emplace_back(QStringLiteral("FROM_TIME"),
                           QDateTime(filter.from, QTime(0, 0), Qt::UTC));
    }
    if (filter.to.isValid()) {
        conditions << QStringLiteral("PRINTED_LOCAL < :TO_TIME");
        binds.emplace_back(QStringLiteral("TO_TIME"),
                           QDateTime(filter.to.addDays(1), QTime(0, 0), Qt::UTC));
    }
    const QString article = filter.article.trimmed();
    if (!article.isEmpty()) {
        // When the text is a key that some entry has, entries are filtered by key and read along
        // the key index. Otherwise the text is matched as part of the article name with
        // CONTAINING, which ignores letter case.
        Query key(m_database.handle(),
                  QStringLiteral("SELECT FIRST 1 1 FROM JOURNAL_ENTRIES WHERE ARTICLE_KEY = :K"));
        if (key.bind(QStringLiteral("K"), cut(article, lengths::Short)).run().next()) {
            conditions << QStringLiteral("ARTICLE_KEY = :ARTICLE");
            binds.emplace_back(QStringLiteral("ARTICLE"), cut(article, lengths::Short));
            // A journal grows from empty, and Firebird keeps the selectivity
            // its indexes had when they were made: with those figures it
            // takes the date index and reads a whole month of every article.
            // An article's entries are read along their own index, by key
            // and then by date.
            plan = QStringLiteral(" PLAN (JOURNAL_ENTRIES INDEX (JOURNAL_ENTRIES_ARTICLE))");
        } else {
            conditions << QStringLiteral("ARTICLE_NAME CONTAINING :ARTICLE");
            binds.emplace_back(QStringLiteral("ARTICLE"), cut(article, lengths::Name));
        }
    }
    if (!filter.user.trimmed().isEmpty()) {
        // The user is compared with letter case aside, but as a whole name, not a part.
        conditions << QStringLiteral("UPPER(STATION_USER) = UPPER(:USER_NAME)");
        binds.emplace_back(QStringLiteral("USER_NAME"), cut(filter.user.trimmed(), lengths::Short));
    }
    if (!filter.company.trimmed().isEmpty()) {
        conditions << QStringLiteral("COMPANY CONTAINING :COMPANY");
        binds.emplace_back(QStringLiteral("COMPANY"), cut(filter.company.trimmed(), lengths::Name));
    }
    return conditions.isEmpty()
        ? QString()
        : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// The statement with the filter's conditions in place of its first
// placeholder and the plan they need (or nothing) in place of its second, run.
Query Journal::selection(const QSqlDatabase &db, const QString &statement, const Filter &filter)
{
    Binds binds;
    QString plan;
    const QString where = whereClause(filter, binds, plan);
    // The filter's WHERE text replaces the lowest remaining placeholder and the plan, often empty,
    // the next one.
    Query q(db, statement.arg(where, plan));
    for (const auto &[name, value] : binds)
        q.bind(name, value);
    q.run();
    return q;
}

std::vector<JournalEntry> Journal::list(const Filter &filter)
{
    return readTransaction(m_database, [&](const QSqlDatabase &db) {
        // A positive limit keeps the newest entries, since rows come by descending ID.
        const QString first
            = filter.limit > 0 ? QStringLiteral("FIRST %1 ").arg(filter.limit) : QString();
        // First and the columns fill %1 and %2, so %3 and %4 are the lowest placeholders left for
        // selection's WHERE text and plan.
        Query q = selection(db,
                            QStringLiteral("SELECT %1%2 FROM JOURNAL_ENTRIES%3%4 ORDER BY ID DESC")
                                .arg(first, EntryColumns),
                            filter);
        std::vector<JournalEntry> entries;
        while (q.next())
            entries.push_back(entryOf(q));
        return entries;
    });
}

Totals Journal::totals(const Filter &filter)
{
    return readTransaction(m_database, [&](const QSqlDatabase &db) {
        Query q = selection(db,
                            QStringLiteral("SELECT COUNT(*), "
                                           "SUM(WEIGHT_KG * COALESCE(COPIES_SENT, COPIES)), "
                                           "SUM(TOTAL * COALESCE(COPIES_SENT, COPIES)) "
                                           "FROM JOURNAL_ENTRIES%1%2"),
                            filter);
        Totals totals;
        // An aggregate returns one row even over no entries; its NULL sums read as 0.
        if (q.next())
            totals = {q.value(0).toLongLong(), q.value(1).toDouble(), q.value(2).toDouble()};
        return totals;
    });
}

std::vector<DayArticle> Journal::stats(const Filter &filter)
{
    return readTransaction(m_database, [&](const QSqlDatabase &db) {
        // Groups by stored local day and key; MAX picks one name per key when an article was
        // renamed within a day.
        Query q = selection(db,
                            QStringLiteral("SELECT CAST(PRINTED_LOCAL AS DATE), ARTICLE_KEY, "
                                           "MAX(ARTICLE_NAME), COUNT(*), "
                                           "SUM(WEIGHT_KG * COALESCE(COPIES_SENT, COPIES)), "
                                           "SUM(TOTAL * COALESCE(COPIES_SENT, COPIES)) "
                                           "FROM JOURNAL_ENTRIES%1 "
                                           "GROUP BY 1, 2%2 ORDER BY 1, 2"),
                            filter);
        std::vector<DayArticle> rows;
        while (q.next())
            rows.push_back(
                {q.value(0).toDate(),
                 q.value(1).toString(),
                 q.value(2).toString(),
                 {q.value(3).toLongLong(), q.value(4).toDouble(), q.value(5).toDouble()}});
        return rows;
    });
}

QByteArray Journal::templateBytes(const QString &sha256)
{
    return readTransaction(m_database, [&](const QSqlDatabase &db) {
        Query q(db, QStringLiteral("SELECT CONTENT FROM JOURNAL_TEMPLATES WHERE SHA256 = :H"));
        // An unknown hash gives empty bytes rather than an error.
        return q.bind(QStringLiteral("H"), sha256).run().next() ? q.value(0).toByteArray()
                                                                : QByteArray();
    });
}

Verification Journal::verify()
{
    return readTransaction(m_database, [&](const QSqlDatabase &db) {
        Verification result;
        // Records the first break found and returns the result, so verify stops at the first fault
        // in the chain.
        const auto broken = [&](qint64 id, const QString &message) {
            result.ok = false;
            result.brokenEntry = id;
            result.message = message;
            return result;
        };
        Query q(db, QStringLiteral("SELECT %1 FROM JOURNAL_ENTRIES ORDER BY ID").arg(EntryColumns));
        q.run();
        qint64 expected = 1;
        // The first entry must link to chainStart(), and IDs must begin at 1.
        QString previous = chainStart();
        while (q.next()) {
            const JournalEntry e = entryOf(q);
            // A gap and a disorder are told apart by the ID found: IDs 1, 2, 4 report entry 3 as
            // deleted, while an ID lower than expected is out of order.
            if (e.id != expected)
                return broken(expected,
                              e.id > expected
                                  ? QStringLiteral("Falta la entrada %1 del diario: fue borrada.")
                                        .arg(expected)
                                  : QStringLiteral("La entrada %1 está fuera de orden.").arg(e.id));
            if (e.previousHash != previous)
                return broken(e.id,
                              QStringLiteral("La entrada %1 no sigue a la anterior: la "
                                             "cadena está rota.")
                                  .arg(e.id));
            // Recomputing the hash over the stored content and the previous hash detects any
            // changed column it covers.
            if (contentHash(e, previous) != e.hash)
                return broken(e.id,
                              QStringLiteral("La entrada %1 fue modificada después de "
                                             "registrarse.")
                                  .arg(e.id));
            if (e.status != Status::Unconfirmed && outcomeHash(e) != e.outcomeHash)
                return broken(e.id,
                              QStringLiteral("El resultado de la entrada %1 fue modificado "
                                             "después de registrarse.")
                                  .arg(e.id));
            // An unconfirmed entry with an outcome hash had an outcome that was later removed.
            if (e.status == Status::Unconfirmed && !e.outcomeHash.isEmpty())
                return broken(
                    e.id, QStringLiteral("El resultado de la entrada %1 fue borrado.").arg(e.id));
            previous = e.hash;
            ++expected;
            ++result.checked;
        }
        Query head(db, QStringLiteral("SELECT LAST_ID, LAST_HASH FROM JOURNAL_HEAD WHERE ID = 1"));
        // The head row must exist even when the journal holds no entries.
        if (!head.run().next())
            return broken(0, QStringLiteral("Falta la cabecera del diario."));
        // The head must name the last entry checked and its hash. When it does not, the break is
        // reported at the next ID: with entries 1 to 10 and a head at 12, entry 11 is reported as
        // deleted.
        if (head.value(0).toLongLong() != expected - 1
            || head.value(1).toString().trimmed() != previous)
            return broken(
                expected,
                QStringLiteral("Falta la entrada %1 del diario: fue borrada.").arg(expected));
        return result;
    });
}

} // namespace pesavanti::journal
