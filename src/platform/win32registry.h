#pragma once

#include "platform/registry.h"

namespace pesavanti {

// The real Windows registry under HKEY_LOCAL_MACHINE (Windows builds only).
class Win32Registry final : public Registry {
public:
    std::unique_ptr<RegistryKey> openKey(const QString &path, KeyAccess access) override;
    void deleteKeyTree(const QString &path) override;
};

} // namespace pesavanti
