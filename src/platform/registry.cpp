#include "platform/registry.h"

#include "platform/hiveregistry.h"
#ifdef Q_OS_WIN
#include "platform/win32registry.h"
#endif

#include <QtEndian>

namespace pesavanti {

RegValue RegValue::fromString(const QString &text, quint32 type)
{
    QByteArray data(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    data.append(2, '\0');
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) // UTF-16 in little-endian order
        qToLittleEndian(qFromUnaligned<quint16>(data.constData() + i), data.data() + i);
    return {type, data};
}

RegValue RegValue::fromDword(qint32 number)
{
    QByteArray data(4, '\0');
    qToLittleEndian(number, data.data());
    return {regtype::Dword, data};
}

RegValue RegValue::fromBinary(const QByteArray &bytes)
{
    return {regtype::Binary, bytes};
}

QString RegValue::toText() const
{
    QString text;
    text.reserve(data.size() / 2);
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const char16_t unit = qFromLittleEndian<quint16>(data.constData() + i);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

qint32 RegValue::toDword() const
{
    return data.size() >= 4 ? qFromLittleEndian<qint32>(data.constData()) : 0;
}

QStringList splitKeyPath(const QString &path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString defaultHivePath()
{
    const QString fromEnvironment = qEnvironmentVariable("PESAVANTI_REGISTRY");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStringLiteral("/var/lib/pesavanti/registry.hive");
}

std::unique_ptr<Registry> openMachineRegistry()
{
#ifdef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("PESAVANTI_REGISTRY"))
        return std::make_unique<Win32Registry>();
#endif
    return std::make_unique<HiveRegistry>(defaultHivePath());
}

} // namespace pesavanti
