/*
 * Lists the protocols the station speaks and turns the stored setting texts into ScaleSettings.
 * parseScaleSettings looks the protocol up by name, takes the line from the protocol or from
 * parseLineSettings, checks the stable wait in seconds and reads the zero return flag. Each bad
 * value throws Error with a Spanish message naming it and how to write it. The settings point into
 * the static protocol list, so that list must outlive them.
 */
#include "scale/scaleprotocol.h"

#include "common/error.h"
#include "scale/scalereaders.h"

#include <QRegularExpression>

#include <cmath>

namespace pesavanti {

namespace {

constexpr int defaultStableWaitMs = 5000;
constexpr double maxStableWaitSeconds = 60;

QString lineHelp()
{
    return QStringLiteral(
        "Escríbala como «9600 8N1»: velocidad, bits de datos (5 a 8), paridad (N, E u O) y bits "
        "de parada (1 o 2), o déjela vacía para la línea usual del protocolo.");
}

} // namespace

QString LineSettings::text() const
{
    return QStringLiteral("%1 %2%3%4").arg(baud).arg(dataBits).arg(QLatin1Char(parity)).arg(stopBits);
}

qint64 LineSettings::characterMicroseconds() const
{
    // For example, 9600 7E1 is 1 start + 7 data + 1 parity + 1 stop = 10 bits, and 10 * 1000000 /
    // 9600 gives 1041 µs per character in integer division.
    const int bits = 1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits;
    return qint64(bits) * 1000000 / baud;
}

LineSettings parseLineSettings(const QString &text)
{
    // The speed takes 2 to 7 digits and needs a space after it; spaces around the last three
    // fields are optional and the parity may be lower case, so "9600 7e1" reads as 9600, 7, 'E',
    // 1.
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{2,7})\\s+([5-8])\\s*([NEOneo])\\s*([12])\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        throw Error(QStringLiteral("La línea de la báscula «%1» no se entiende. ").arg(text)
                    + lineHelp());
    LineSettings line;
    line.baud = match.captured(1).toInt();
    line.dataBits = match.captured(2).toInt();
    line.parity = match.captured(3).toUpper().at(0).toLatin1();
    line.stopBits = match.captured(4).toInt();
    // The pattern lets speeds from 10 through; anything under 50 is refused here.
    if (line.baud < 50)
        throw Error(QStringLiteral("La velocidad %1 de la línea de la báscula es demasiado baja. ")
                        .arg(line.baud)
                    + lineHelp());
    return line;
}

const QList<ScaleProtocol> &scaleProtocols()
{
    // Built once, on first use, and kept for the program's life, which keeps valid the protocol
    // pointers that ScaleSettings holds.
    static const QList<ScaleProtocol> protocols {
        {QStringLiteral("p"),
         QStringLiteral("p: la estación pide con «p» y lee el peso en los primeros 8 caracteres"),
         QByteArray("p"),
         {9600, 8, 'N', 1},
         readStandardFrame,
         true},
        {QStringLiteral("8217"),
         QStringLiteral("8217: petición «W», respuesta STX peso CR o estado"),
         QByteArray("W"),
         {9600, 7, 'E', 1},
         read8217Frame,
         false},
        {QStringLiteral("SICS"),
         QStringLiteral("SICS: órdenes «SI», respuestas «S S peso unidad»"),
         QByteArray("SI\r\n"),
         {9600, 8, 'N', 1},
         readSicsFrame,
         false},
        {QStringLiteral("continuo"),
         QStringLiteral("continuo: la báscula envía «ST,GS,peso» sin que se le pida"),
         QByteArray(),
         {9600, 8, 'N', 1},
         readContinuousFrame,
         false},
    };
    return protocols;
}

const ScaleProtocol &scaleProtocol(const QString &name)
{
    // Names match ignoring case and surrounding spaces; an empty name picks "p".
    const QString wanted = name.trimmed().isEmpty() ? QStringLiteral("p") : name.trimmed();
    for (const ScaleProtocol &protocol : scaleProtocols()) {
        if (protocol.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return protocol;
    }
    QStringList names;
    for (const ScaleProtocol &protocol : scaleProtocols())
        names << protocol.name;
    throw Error(QStringLiteral("El protocolo de báscula «%1» no se conoce. Elija uno en "
                               "Preferencias del módulo (%2).")
                    .arg(name, names.join(QStringLiteral(", "))));
}

ScaleSettings parseScaleSettings(const ScaleSettingsText &text)
{
    ScaleSettings settings;
    settings.protocol = &scaleProtocol(text.protocolo);
    // An empty line text takes the protocol's usual line.
    settings.line = text.linea.trimmed().isEmpty() ? settings.protocol->line
                                                   : parseLineSettings(text.linea);
    settings.stableWaitMs = defaultStableWaitMs;
    if (!text.esperaEstable.trimmed().isEmpty()) {
        bool ok = false;
        const double seconds = text.esperaEstable.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > maxStableWaitSeconds)
            throw Error(QStringLiteral("La espera de peso estable «%1» no es válida: escriba los "
                                       "segundos, de 0 a 60 (por ejemplo 5).")
                            .arg(text.esperaEstable));
        settings.stableWaitMs = int(std::lround(seconds * 1000));
    }
    // Only exactly "1" after trimming turns the zero return on; any other text leaves it off.
    settings.zeroReturn = text.retornoCero.trimmed() == QLatin1String("1");
    return settings;
}

} // namespace pesavanti
