#pragma once

#include "platform/registry.h"

#include <QVariant>

namespace pesavanti {

// The one root every caller passes: the machine's settings.
enum class RegistryRoot { LocalMachine };

// Data type codes as the callers pass them and as a stored value's type is
// reported: 0 not settled (on writing: the stored value's type), 1 string,
// 2 expandable string, 3 32-bit integer, 4 binary.
namespace tipodato {
inline constexpr quint8 SinDefinir = 0;
inline constexpr quint8 Cadena = 1;
inline constexpr quint8 CadenaExpandible = 2;
inline constexpr quint8 Entero = 3;
inline constexpr quint8 Binario = 4;
} // namespace tipodato

// The type code of a stored value; 0 for a missing value or any other type.
quint8 codigoDeTipo(const std::optional<RegValue> &value);

// Reads one value: a QString for a string (unexpanded), an int for a 32-bit
// integer, a QByteArray of the stored length for binary data. A key that
// cannot be opened raises the system's text for the cause; a missing value
// or one of another type raises the code-1012 text.
QVariant LeerRegistro(Registry &registry, RegistryRoot root, const QString &keyPath,
                      const QString &valueName);

// Writes one value as the given type code, or as the type already stored when
// the code is 0. The key is created with its missing parents. When no type can
// be settled the code-1013 text is raised and nothing is stored.
void EscribirRegistro(Registry &registry, RegistryRoot root, const QString &keyPath,
                      const QString &valueName, quint8 tipo, const QVariant &value);

} // namespace pesavanti
