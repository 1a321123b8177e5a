#include "platform/sharedsettings.h"

#include "platform/hiveregistry.h"
#include "platform/systemerror.h"

#include <QDir>

namespace pesavanti {

namespace {

// Key and value names compared as the store compares them: each character
// upper-cased on its own.
QString folded(const QString &name)
{
    QString result = name;
    for (QChar &c : result)
        c = c.toUpper();
    return result;
}

QString foldedPath(const QString &path)
{
    return folded(splitKeyPath(path).join(QLatin1Char('\\')));
}

bool isAccessDenied(const Error &error)
{
    return error.message() == systemErrorText(syserr::AccessDenied);
}

QString notSavedMessage(const QString &valueName, const QString &storeName)
{
    return QStringLiteral("No se pudo guardar «%1» en la configuración de la estación (%2): su "
                          "usuario no tiene permiso para cambiarla. El valor vale solo hasta "
                          "cerrar el programa; para guardarlo, pida al administrador del equipo "
                          "que agregue su usuario al grupo «pesavanti».")
        .arg(valueName, QDir::toNativeSeparators(storeName));
}

// A key of the store, or of the kept values alone when the store has none or
// refused it.
class SharedKey final : public RegistryKey {
public:
    SharedKey(std::unique_ptr<RegistryKey> stored, SharedSettingsRegistry::Kept &kept, QString path,
              QString storeName, KeyAccess access)
        : m_stored(std::move(stored)), m_kept(kept), m_path(std::move(path)),
          m_storeName(std::move(storeName)), m_access(access)
    {
    }

    std::optional<RegValue> value(const QString &name) const override
    {
        const auto key = m_kept.constFind(m_path);
        if (key != m_kept.constEnd()) {
            const auto kept = key->constFind(folded(name));
            if (kept != key->constEnd())
                return *kept;
        }
        return m_stored ? m_stored->value(name) : std::nullopt;
    }

    void setValue(const QString &name, const RegValue &value) override
    {
        if (m_access == KeyAccess::Write && m_stored) {
            try {
                m_stored->setValue(name, value);
                if (m_kept.contains(m_path))
                    m_kept[m_path].remove(folded(name));
                return;
            } catch (const Error &error) {
                if (!isAccessDenied(error))
                    throw;
            }
        }
        if (m_access != KeyAccess::Write) // a key opened for reading never writes
            throwSystemError(syserr::AccessDenied);
        m_kept[m_path].insert(folded(name), value);
        throw SettingNotSaved(notSavedMessage(name, m_storeName));
    }

    QStringList subkeyNames() const override
    {
        return m_stored ? m_stored->subkeyNames() : QStringList();
    }

private:
    std::unique_ptr<RegistryKey> m_stored; // null: the store refused or lacks the key
    SharedSettingsRegistry::Kept &m_kept;
    QString m_path;
    QString m_storeName;
    KeyAccess m_access;
};

} // namespace

SharedSettingsRegistry::SharedSettingsRegistry(std::unique_ptr<Registry> store, QString storeName)
    : m_store(std::move(store)), m_storeName(std::move(storeName))
{
}

std::unique_ptr<RegistryKey> SharedSettingsRegistry::openKey(const QString &path, KeyAccess access)
{
    const QString folded = foldedPath(path);
    try {
        return std::make_unique<SharedKey>(m_store->openKey(path, access), m_kept, folded,
                                           m_storeName, access);
    } catch (const Error &error) {
        if (access == KeyAccess::Write) {
            if (!isAccessDenied(error))
                throw;
            // Refused for writing: what the store already holds is still read,
            // and what is set is kept.
            std::unique_ptr<RegistryKey> stored;
            try {
                stored = m_store->openKey(path, KeyAccess::Read);
            } catch (const Error &) {
            }
            return std::make_unique<SharedKey>(std::move(stored), m_kept, folded, m_storeName,
                                               access);
        }
        if (!m_kept.contains(folded)) // a key that exists only among the kept values
            throw;
        return std::make_unique<SharedKey>(nullptr, m_kept, folded, m_storeName, access);
    }
}

void SharedSettingsRegistry::deleteKeyTree(const QString &path)
{
    try {
        m_store->deleteKeyTree(path);
    } catch (const Error &error) {
        if (!isAccessDenied(error) || splitKeyPath(path).isEmpty())
            throw;
        throw SettingNotSaved(notSavedMessage(splitKeyPath(path).constLast(), m_storeName));
    }
    const QString folded = foldedPath(path);
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (it.key() == folded || it.key().startsWith(folded + QLatin1Char('\\')))
            it = m_kept.erase(it);
        else
            ++it;
    }
}

std::unique_ptr<Registry> openStationRegistry()
{
#ifdef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("PESAVANTI_REGISTRY"))
        return openMachineRegistry();
#endif
    return std::make_unique<SharedSettingsRegistry>(openMachineRegistry(), defaultHivePath());
}

} // namespace pesavanti
