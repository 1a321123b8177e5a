#pragma once

#include "platform/registry.h"

namespace pesavanti {

// The settings store on platforms without a Windows registry: one SQLite file
// (the hive) that keeps the registry's semantics. Every write is one
// transaction, so a crash leaves either the old or the new value; concurrent
// writers wait for each other. Opening for reading never creates the file or
// a key; a hive the process cannot write to makes every write fail with
// "Access is denied." and leaves the file as it was. A file that is not a
// hive (damaged, or another program's database) is never written to: every
// operation fails with a Spanish message naming the file.
class HiveRegistry final : public Registry {
public:
    explicit HiveRegistry(QString filePath);

    const QString &filePath() const { return m_filePath; }

    std::unique_ptr<RegistryKey> openKey(const QString &path, KeyAccess access) override;
    void deleteKeyTree(const QString &path) override;
    QString location() const override;

private:
    QString m_filePath;
};

} // namespace pesavanti
