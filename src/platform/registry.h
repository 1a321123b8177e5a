#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace pesavanti {

// Value types as the Windows registry numbers them (REG_*).
namespace regtype {
inline constexpr quint32 None = 0;
inline constexpr quint32 Sz = 1;
inline constexpr quint32 ExpandSz = 2;
inline constexpr quint32 Binary = 3;
inline constexpr quint32 Dword = 4;
inline constexpr quint32 MultiSz = 7;
inline constexpr quint32 Qword = 11;
} // namespace regtype

// One stored value in the registry's own encoding: strings are UTF-16LE with
// a terminating NUL, a DWORD is 4 bytes little-endian, binary is as stored.
struct RegValue {
    quint32 type = regtype::None;
    QByteArray data;

    static RegValue fromString(const QString &text, quint32 type = regtype::Sz);
    static RegValue fromDword(qint32 number);
    static RegValue fromBinary(const QByteArray &bytes);

    // The stored text up to its first NUL (REG_SZ, REG_EXPAND_SZ).
    QString toText() const;
    // The 32-bit value of a REG_DWORD (0 when fewer than 4 bytes are stored).
    qint32 toDword() const;
};

enum class KeyAccess {
    Read, // query values and enumerate subkeys; never creates anything
    Write, // set values; the key and its missing parents are created
};

// An open key. Each holds its own handle from open to close (destruction).
class RegistryKey {
public:
    virtual ~RegistryKey() = default;

    // The value of that name (compared without regard to letter case), or
    // nothing when there is none.
    virtual std::optional<RegValue> value(const QString &name) const = 0;
    // Stores a value; a new name keeps its spelling, an existing one keeps
    // the spelling it was first written with. Needs KeyAccess::Write.
    virtual void setValue(const QString &name, const RegValue &value) = 0;
    // Names of the direct subkeys, in a stable order.
    virtual QStringList subkeyNames() const = 0;
};

// The settings store of the machine: HKEY_LOCAL_MACHINE on Windows, a hive
// file elsewhere. Key paths are relative to the root and may start and end
// with a backslash ("\SOFTWARE\Norvelta\Conexiones\Demo"). Key and value
// names are compared without regard to letter case.
//
// Failures throw pesavanti::Error with the operating system's text for the
// error code (a missing key: "The system cannot find the file specified.").
class Registry {
public:
    virtual ~Registry() = default;

    virtual std::unique_ptr<RegistryKey> openKey(const QString &path, KeyAccess access) = 0;
    // Deletes the key together with every subkey and value below it.
    virtual void deleteKeyTree(const QString &path) = 0;
    // Where the store is, as messages name it (a file path); empty when it
    // has no name of its own (the Windows registry).
    virtual QString location() const { return {}; }
};

// The key path split into its names: empty names (from leading, trailing or
// doubled backslashes) are dropped.
QStringList splitKeyPath(const QString &path);

// The machine's settings store: the Windows registry on Windows; elsewhere the
// hive file named by the environment variable PESAVANTI_REGISTRY, or the
// machine-wide default hive (/var/lib/pesavanti/registry.hive).
std::unique_ptr<Registry> openMachineRegistry();
QString defaultHivePath();

} // namespace pesavanti
