/*
 * Implements Registry over the Windows registry under HKEY_LOCAL_MACHINE. openKey turns a key path
 * into a backslash-joined subkey, then opens or creates it and wraps the handle in a Win32Key,
 * which closes it on destruction. Every failing call is thrown through throwSystemError with the
 * status as its code, so storeFailureMessage can recognise it by text.
 */
#include "platform/win32registry.h"

#include "platform/systemerror.h"

#include <windows.h>

namespace pesavanti {

namespace {

std::wstring subkeyPath(const QString &path)
{
    // The parts from splitKeyPath are joined with backslashes, as the registry API expects.
    return splitKeyPath(path).join(QLatin1Char('\\')).toStdWString();
}

void check(LSTATUS status)
{
    if (status != ERROR_SUCCESS)
        throwSystemError(int(status));
}

class Win32Key final : public RegistryKey {
public:
    explicit Win32Key(HKEY handle) : m_handle(handle) { }
    ~Win32Key() override { RegCloseKey(m_handle); }
    Win32Key(const Win32Key &) = delete;
    Win32Key &operator=(const Win32Key &) = delete;

    std::optional<RegValue> value(const QString &name) const override
    {
        const std::wstring wideName = name.toStdWString();
        DWORD type = 0;
        DWORD size = 0;
        // The first call passes no buffer, only to learn the type and the size in bytes. A missing
        // value gives nullopt instead of throwing.
        LSTATUS status
            = RegQueryValueExW(m_handle, wideName.c_str(), nullptr, &type, nullptr, &size);
        if (status == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        check(status);
        QByteArray data(qsizetype(size), '\0');
        // The second call fills the buffer and may report a smaller size, so the array is
        // truncated to it. If the value grew between the two calls, this call fails and throws.
        status = RegQueryValueExW(m_handle, wideName.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE *>(data.data()), &size);
        check(status);
        data.truncate(qsizetype(size));
        return RegValue {quint32(type), data};
    }

    // The bytes are written as they are, with the stored type, and nothing is converted.
    void setValue(const QString &name, const RegValue &value) override
    {
        check(RegSetValueExW(m_handle, name.toStdWString().c_str(), 0, DWORD(value.type),
                             reinterpret_cast<const BYTE *>(value.data.constData()),
                             DWORD(value.data.size())));
    }

    QStringList subkeyNames() const override
    {
        QStringList names;
        wchar_t buffer[256]; // a key name has at most 255 characters
        // Enumerates by index until ERROR_NO_MORE_ITEMS; any other status throws.
        for (DWORD index = 0;; ++index) {
            // The length must be reset each round: RegEnumKeyExW overwrites it with the name's
            // length, without the terminator.
            DWORD length = DWORD(std::size(buffer));
            const LSTATUS status = RegEnumKeyExW(m_handle, index, buffer, &length, nullptr, nullptr,
                                                 nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS)
                break;
            check(status);
            names.append(QString::fromWCharArray(buffer, int(length)));
        }
        return names;
    }

private:
    HKEY m_handle;
};

} // namespace

std::unique_ptr<RegistryKey> Win32Registry::openKey(const QString &path, KeyAccess access)
{
    HKEY handle = nullptr;
    const std::wstring subkey = subkeyPath(path);
    // Read opens only an existing key, so a missing key throws FileNotFound. Write opens the key
    // or creates it, with read and write access.
    if (access == KeyAccess::Read) {
        check(RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ, &handle));
    } else {
        check(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &handle,
                              nullptr));
    }
    return std::make_unique<Win32Key>(handle);
}

void Win32Registry::deleteKeyTree(const QString &path)
{
    const std::wstring subkey = subkeyPath(path);
    // An empty subkey would name HKEY_LOCAL_MACHINE itself, so it is refused as access denied.
    if (subkey.empty())
        throwSystemError(ERROR_ACCESS_DENIED);
    // RegDeleteTreeW removes the subkeys and values; RegDeleteKeyW then removes the key itself,
    // which is now empty.
    check(RegDeleteTreeW(HKEY_LOCAL_MACHINE, subkey.c_str()));
    check(RegDeleteKeyW(HKEY_LOCAL_MACHINE, subkey.c_str()));
}

} // namespace pesavanti
