#include "platform/hiveregistry.h"

#include "common/error.h"
#include "common/sharedfiles.h"
#include "platform/sqlite.h"
#include "platform/systemerror.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace pesavanti {

namespace {

using sqlite::Database;
using sqlite::Statement;
using sqlite::Transaction;

constexpr qint64 RootKeyId = 1; // HKEY_LOCAL_MACHINE

// Names are compared the way the registry compares them: each character
// upper-cased on its own (no multi-character mappings).
QString folded(const QString &name)
{
    QString result = name;
    for (QChar &c : result)
        c = c.toUpper();
    return result;
}

void prepareConnection(Database &db)
{
    db.exec("PRAGMA foreign_keys = ON");
    db.exec("PRAGMA synchronous = FULL");
}

// The file holds something other than a store (another program's database,
// anything else) or a store whose contents are damaged. Nothing is written to
// it: SQLite refuses a file that is no database, and a foreign database is
// never given the store's tables.
[[noreturn]] void throwDamaged(const QString &filePath)
{
    throw Error(QStringLiteral("La configuración de la estación (%1) está dañada: el archivo no "
                               "es un almacén de configuración válido. No se cambió nada en él. "
                               "Pida al administrador del equipo que lo restaure de una copia de "
                               "seguridad, o que lo retire para que la estación empiece uno "
                               "nuevo.")
                    .arg(QDir::toNativeSeparators(filePath)));
}

// Runs one operation on the store, turning SQLite's report of a damaged file
// into the store's message.
template<typename Action> decltype(auto) onTheStore(const QString &filePath, Action &&action)
{
    try {
        return action();
    } catch (const sqlite::Damaged &) {
        throwDamaged(filePath);
    }
}

// True when the file holds the store's tables; false when it holds no table
// at all (a new or empty file). Anything else is not a store.
bool hasSchema(Database &db, const QString &filePath)
{
    Statement query = db.prepare("SELECT SUM(name = 'hive_keys'), COUNT(*) FROM sqlite_master"
                                 " WHERE type = 'table'");
    query.step();
    if (query.int64(0) > 0)
        return true;
    if (query.int64(1) > 0)
        throwDamaged(filePath);
    return false;
}

void createSchema(Database &db)
{
    db.exec("CREATE TABLE IF NOT EXISTS hive_keys ("
            " id INTEGER PRIMARY KEY,"
            " parent INTEGER REFERENCES hive_keys(id) ON DELETE CASCADE,"
            " name TEXT NOT NULL,"
            " folded TEXT NOT NULL,"
            " UNIQUE (parent, folded))");
    db.exec("CREATE TABLE IF NOT EXISTS hive_values ("
            " key INTEGER NOT NULL REFERENCES hive_keys(id) ON DELETE CASCADE,"
            " name TEXT NOT NULL,"
            " folded TEXT NOT NULL,"
            " type INTEGER NOT NULL,"
            " data BLOB NOT NULL,"
            " PRIMARY KEY (key, folded))");
    db.exec("INSERT OR IGNORE INTO hive_keys (id, parent, name, folded)"
            " VALUES (1, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE')");
}

std::optional<qint64> findChild(Database &db, qint64 parent, const QString &name)
{
    Statement query = db.prepare("SELECT id FROM hive_keys WHERE parent = ?1 AND folded = ?2");
    query.bind(1, parent).bind(2, folded(name));
    if (!query.step())
        return std::nullopt;
    return query.int64(0);
}

std::optional<qint64> findKey(Database &db, const QStringList &names)
{
    qint64 id = RootKeyId;
    for (const QString &name : names) {
        const std::optional<qint64> child = findChild(db, id, name);
        if (!child)
            return std::nullopt;
        id = *child;
    }
    return id;
}

qint64 findOrCreateKey(Database &db, const QStringList &names)
{
    qint64 id = RootKeyId;
    for (const QString &name : names) {
        if (const std::optional<qint64> child = findChild(db, id, name)) {
            id = *child;
            continue;
        }
        Statement insert
            = db.prepare("INSERT INTO hive_keys (parent, name, folded) VALUES (?1, ?2, ?3)");
        insert.bind(1, id).bind(2, name).bind(3, folded(name));
        insert.step();
        id = db.lastInsertRowId();
    }
    return id;
}

bool keyExists(Database &db, qint64 id)
{
    Statement query = db.prepare("SELECT 1 FROM hive_keys WHERE id = ?1");
    query.bind(1, id);
    return query.step();
}

// Opens the hive for reading without ever creating it. A writable file is
// opened read-write so that a journal left by a crashed writer can be rolled
// back; nothing is written otherwise.
std::shared_ptr<Database> openForReading(const QString &filePath)
{
    if (!QFileInfo::exists(filePath))
        throwSystemError(syserr::FileNotFound);
    const QFileInfo info(filePath);
    if (!info.isReadable())
        throwSystemError(syserr::AccessDenied);
    std::shared_ptr<Database> db;
    try {
        db = std::make_shared<Database>(filePath,
                                        info.isWritable() ? Database::Mode::ReadWriteExisting
                                                          : Database::Mode::ReadOnly);
    } catch (const Error &) {
        throwSystemError(syserr::AccessDenied);
    }
    prepareConnection(*db);
    return db;
}

std::shared_ptr<Database> openForWriting(const QString &filePath)
{
    const QFileInfo info(filePath);
    if (!QDir().mkpath(info.absolutePath()))
        throwSystemError(syserr::AccessDenied);
    const bool isNew = !info.exists();
    std::shared_ptr<Database> db;
    try {
        db = std::make_shared<Database>(filePath, Database::Mode::ReadWriteCreate);
    } catch (const Error &) {
        throwSystemError(syserr::AccessDenied);
    }
    if (db->isReadOnly())
        throwSystemError(syserr::AccessDenied);
    // Before the first journal: SQLite gives journals the hive's own mode.
    if (isNew)
        shareWithFolderGroup(filePath);
    prepareConnection(*db);
    return db;
}

class HiveKey final : public RegistryKey {
public:
    HiveKey(std::shared_ptr<Database> db, QString filePath, qint64 id, KeyAccess access)
        : m_db(std::move(db)), m_filePath(std::move(filePath)), m_id(id), m_access(access)
    {
    }

    std::optional<RegValue> value(const QString &name) const override
    {
        return onTheStore(m_filePath, [&] { return read(name); });
    }

    void setValue(const QString &name, const RegValue &value) override
    {
        onTheStore(m_filePath, [&] { write(name, value); });
    }

    QStringList subkeyNames() const override
    {
        return onTheStore(m_filePath, [&] { return subkeys(); });
    }

private:
    std::optional<RegValue> read(const QString &name) const
    {
        Statement query
            = m_db->prepare("SELECT type, data FROM hive_values WHERE key = ?1 AND folded = ?2");
        query.bind(1, m_id).bind(2, folded(name));
        if (!query.step())
            return std::nullopt;
        return RegValue {quint32(query.int64(0)), query.blob(1)};
    }

    void write(const QString &name, const RegValue &value)
    {
        if (m_access != KeyAccess::Write)
            throwSystemError(syserr::AccessDenied);
        Transaction transaction(*m_db);
        if (!keyExists(*m_db, m_id)) // deleted by someone else since it was opened
            throwSystemError(syserr::KeyDeleted);
        Statement upsert = m_db->prepare(
            "INSERT INTO hive_values (key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
            " ON CONFLICT (key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
        upsert.bind(1, m_id).bind(2, name).bind(3, folded(name)).bind(4, qint64(value.type));
        upsert.bindBlob(5, value.data);
        upsert.step();
        transaction.commit();
    }

    QStringList subkeys() const
    {
        Statement query
            = m_db->prepare("SELECT name FROM hive_keys WHERE parent = ?1 ORDER BY folded, name");
        query.bind(1, m_id);
        QStringList names;
        while (query.step())
            names.append(query.text(0));
        return names;
    }

    std::shared_ptr<Database> m_db;
    QString m_filePath;
    qint64 m_id;
    KeyAccess m_access;
};

} // namespace

HiveRegistry::HiveRegistry(QString filePath) : m_filePath(std::move(filePath)) { }

std::unique_ptr<RegistryKey> HiveRegistry::openKey(const QString &path, KeyAccess access)
{
    const QStringList names = splitKeyPath(path);
    return onTheStore(m_filePath, [&]() -> std::unique_ptr<RegistryKey> {
        if (access == KeyAccess::Read) {
            std::shared_ptr<Database> db = openForReading(m_filePath);
            const std::optional<qint64> id
                = hasSchema(*db, m_filePath) ? findKey(*db, names) : std::nullopt;
            if (!id)
                throwSystemError(syserr::FileNotFound);
            return std::make_unique<HiveKey>(std::move(db), m_filePath, *id, access);
        }
        std::shared_ptr<Database> db = openForWriting(m_filePath);
        Transaction transaction(*db);
        hasSchema(*db, m_filePath); // refuses a file that is no store
        createSchema(*db);
        const qint64 id = findOrCreateKey(*db, names);
        transaction.commit();
        return std::make_unique<HiveKey>(std::move(db), m_filePath, id, access);
    });
}

void HiveRegistry::deleteKeyTree(const QString &path)
{
    const QStringList names = splitKeyPath(path);
    if (!QFileInfo::exists(m_filePath))
        throwSystemError(syserr::FileNotFound);
    if (names.isEmpty()) // the root itself cannot be deleted
        throwSystemError(syserr::AccessDenied);
    onTheStore(m_filePath, [&] {
        std::shared_ptr<Database> db = openForWriting(m_filePath);
        Transaction transaction(*db);
        const std::optional<qint64> id
            = hasSchema(*db, m_filePath) ? findKey(*db, names) : std::nullopt;
        if (!id)
            throwSystemError(syserr::FileNotFound);
        Statement remove = db->prepare("DELETE FROM hive_keys WHERE id = ?1");
        remove.bind(1, *id);
        remove.step();
        transaction.commit();
    });
}

QString HiveRegistry::location() const
{
    return QDir::toNativeSeparators(m_filePath);
}

} // namespace pesavanti
