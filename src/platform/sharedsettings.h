#pragma once

#include "common/error.h"
#include "platform/registry.h"

#include <QHash>

#include <memory>

namespace pesavanti {

// A setting the user may not save in the settings store. Its message, in
// Spanish, names the setting and the store.
class SettingNotSaved : public Error {
public:
    using Error::Error;
};

// The settings store as the clerks of one machine share it. When the store
// refuses a write because this user may not change it (the hive belongs to a
// group the user is not in), the value is kept for this run of the program
// only, SettingNotSaved is raised, and later reads see the kept value: the
// station then works with what the clerk chose (the logged-in user, above
// all, on which the discount privilege depends) without a stale value from an
// earlier clerk. Nothing is written to the store. Every other failure passes
// unchanged.
class SharedSettingsRegistry final : public Registry {
public:
    // storeName: the store as messages name it (the hive's path).
    SharedSettingsRegistry(std::unique_ptr<Registry> store, QString storeName);

    std::unique_ptr<RegistryKey> openKey(const QString &path, KeyAccess access) override;
    void deleteKeyTree(const QString &path) override;
    QString location() const override { return m_store->location(); }

    // Kept values: key path (folded) -> value name (folded) -> value.
    using Kept = QHash<QString, QHash<QString, RegValue>>;

private:
    std::unique_ptr<Registry> m_store;
    QString m_storeName;
    Kept m_kept;
};

// The station's settings store: the machine's (openMachineRegistry), shared
// among the clerks as above where it is a hive file.
std::unique_ptr<Registry> openStationRegistry();

} // namespace pesavanti
