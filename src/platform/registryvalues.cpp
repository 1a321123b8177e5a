#include "platform/registryvalues.h"

#include "common/error.h"
#include "platform/systemerror.h"

namespace pesavanti {

namespace {

qint32 toInt32(const QVariant &value)
{
    bool ok = false;
    const qint64 number = value.typeId() == QMetaType::QString
        ? value.toString().trimmed().toLongLong(&ok)
        : value.toLongLong(&ok);
    if (!ok || number < std::numeric_limits<qint32>::min()
        || number > std::numeric_limits<qint32>::max())
        throw Error(QStringLiteral("No se puede convertir '%1' a un número entero de 32 bits.")
                        .arg(value.toString()));
    return qint32(number);
}

// Binary data travels one character per byte.
QByteArray toBytes(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return value.toString().toLatin1();
}

} // namespace

quint8 codigoDeTipo(const std::optional<RegValue> &value)
{
    if (!value)
        return tipodato::SinDefinir;
    switch (value->type) {
    case regtype::Sz:
        return tipodato::Cadena;
    case regtype::ExpandSz:
        return tipodato::CadenaExpandible;
    case regtype::Dword:
        return tipodato::Entero;
    case regtype::Binary:
        return tipodato::Binario;
    default:
        return tipodato::SinDefinir;
    }
}

QVariant LeerRegistro(Registry &registry, RegistryRoot, const QString &keyPath,
                      const QString &valueName)
{
    const std::unique_ptr<RegistryKey> key = registry.openKey(keyPath, KeyAccess::Read);
    const std::optional<RegValue> value = key->value(valueName);
    switch (codigoDeTipo(value)) {
    case tipodato::Cadena:
    case tipodato::CadenaExpandible:
        return value->toText();
    case tipodato::Entero:
        if (value->data.size() != 4)
            throwSystemError(syserr::CantRead);
        return value->toDword();
    case tipodato::Binario:
        return value->data;
    default:
        throwSystemError(syserr::CantRead);
    }
}

void EscribirRegistro(Registry &registry, RegistryRoot, const QString &keyPath,
                      const QString &valueName, quint8 tipo, const QVariant &value)
{
    const std::unique_ptr<RegistryKey> key = registry.openKey(keyPath, KeyAccess::Write);
    if (tipo == tipodato::SinDefinir)
        tipo = codigoDeTipo(key->value(valueName));
    switch (tipo) {
    case tipodato::Cadena:
        key->setValue(valueName, RegValue::fromString(value.toString(), regtype::Sz));
        break;
    case tipodato::CadenaExpandible:
        key->setValue(valueName, RegValue::fromString(value.toString(), regtype::ExpandSz));
        break;
    case tipodato::Entero:
        key->setValue(valueName, RegValue::fromDword(toInt32(value)));
        break;
    case tipodato::Binario:
        key->setValue(valueName, RegValue::fromBinary(toBytes(value)));
        break;
    default:
        throwSystemError(syserr::CantWrite);
    }
}

} // namespace pesavanti
