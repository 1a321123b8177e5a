/*
 * Builds the entries of the port box: the fixed names COM1 to COM9 first, then the serial devices
 * found. Each device is dropped if it maps to the same device path, as serialDevicePath computes
 * it, as an entry already listed.
 */
#include "config/puertos.h"

#include "scale/portname.h"

#include <QSerialPortInfo>

namespace pesavanti::config {

namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity NombresDePuerto = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity NombresDePuerto = Qt::CaseSensitive;
#endif

} // namespace

QStringList dispositivosSerie()
{
    QStringList dispositivos;
    for (const QSerialPortInfo &puerto : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        // On Windows the bare port name is offered, so it matches the COM names typed or stored.
        dispositivos << puerto.portName(); // the system location is "\\.\COM3"
#else
        dispositivos << puerto.systemLocation();
#endif
    }
    return dispositivos;
}

QStringList puertosOfrecidos(const QStringList &dispositivos)
{
    QStringList puertos;
    QStringList ocupados; // device paths already offered, as the scale link opens them
    for (int numero = 1; numero <= 9; ++numero) {
        puertos << QStringLiteral("COM%1").arg(numero);
        ocupados << serialDevicePath(puertos.last());
    }
    for (const QString &dispositivo : dispositivos) {
        if (dispositivo.isEmpty())
            continue;
        // Comparing device paths rather than names drops a found device that one of COM1..COM9
        // already stands for, and any device listed twice; on Windows the comparison ignores
        // letter case.
        if (ocupados.contains(serialDevicePath(dispositivo), NombresDePuerto))
            continue;
        puertos << dispositivo;
        ocupados << serialDevicePath(dispositivo);
    }
    return puertos;
}

} // namespace pesavanti::config
