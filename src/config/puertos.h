#pragma once

#include <QStringList>

namespace pesavanti::config {

// The serial devices present on this machine, by their system location
// ("/dev/ttyUSB0" on Linux, "COM3" on Windows), in the system's order.
QStringList dispositivosSerie();

// The entries of the port box: COM1 to COM9, then each device of
// `dispositivos` that is not one of those nine already (on Linux COM1..COM9
// stand for /dev/ttyS0../dev/ttyS8; Windows compares port names without regard
// to letter case), each once, in the order given.
QStringList puertosOfrecidos(const QStringList &dispositivos);

} // namespace pesavanti::config
