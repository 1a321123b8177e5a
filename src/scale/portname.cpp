/*
 * Maps a stored serial port name to the device to open. On Windows the name is left unchanged.
 */
#include "scale/portname.h"

namespace pesavanti {

QString serialDevicePath(const QString &portName)
{
#ifdef Q_OS_WIN
    return portName;
#else
    if (portName.isEmpty() || portName.contains(QLatin1Char('/')))
        return portName;
    // Windows compares port names without regard to letter case.
    if (portName.size() == 4 && portName.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)
        && portName[3] >= QLatin1Char('1') && portName[3] <= QLatin1Char('9')) {
        // The digit is counted from '1', so "com3" becomes /dev/ttyS2. "COM10" has five characters
        // and falls through to /dev/COM10.
        return QStringLiteral("/dev/ttyS%1").arg(portName[3].unicode() - '1');
    }
    return QStringLiteral("/dev/") + portName;
#endif
}

} // namespace pesavanti
