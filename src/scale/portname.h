#pragma once

#include <QString>

namespace pesavanti {

// The serial device that a stored port name stands for. On Windows the name
// is used as it is. Elsewhere "COM1".."COM9" are /dev/ttyS0../dev/ttyS8, a
// name with a "/" is a device path as it is, and any other name is a device
// under /dev (e.g. "ttyUSB0").
QString serialDevicePath(const QString &portName);

} // namespace pesavanti
