#pragma once

#include "scale/scalereading.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pesavanti {

// The serial line of a scale: "9600 8N1" (speed, data bits, parity N/E/O,
// stop bits).
struct LineSettings {
    int baud = 9600;
    int dataBits = 8; // 5 to 8
    char parity = 'N'; // 'N', 'E' or 'O'
    int stopBits = 1; // 1 or 2

    QString text() const;
    // The time one character takes on this line (start, data, parity and
    // stop bits), in microseconds.
    qint64 characterMicroseconds() const;
    bool operator==(const LineSettings &) const = default;
};

// Reads "9600 8N1"; throws pesavanti::Error with a Spanish message saying
// what is wrong and what is expected.
LineSettings parseLineSettings(const QString &text);

// How the station talks to one kind of scale.
struct ScaleProtocol {
    QString name; // as stored: "p", "8217", "SICS", "continuo"
    QString description; // for the preferences
    QByteArray request; // empty: the scale sends unasked
    LineSettings line; // the protocol's usual line
    ScaleReader reader = nullptr;
    // The station's own exchange: no status, no time-out of the station's
    // own (a silent scale leaves no weight and says nothing).
    bool standard = false;
};

// The protocols the station speaks, the station's own exchange first.
const QList<ScaleProtocol> &scaleProtocols();

// The protocol stored as `name` (empty means the station's own exchange);
// throws pesavanti::Error for an unknown name.
const ScaleProtocol &scaleProtocol(const QString &name);

// The scale settings as stored beside the port: the texts of "protocolo",
// "linea", "espera_estable" (seconds) and "retorno_cero" ("1" on).
struct ScaleSettingsText {
    QString protocolo;
    QString linea;
    QString esperaEstable;
    QString retornoCero;
};

struct ScaleSettings {
    const ScaleProtocol *protocol = nullptr;
    LineSettings line;
    int stableWaitMs = 5000;
    bool zeroReturn = false;
};

// Reads the stored texts; empty texts take the defaults. Throws
// pesavanti::Error naming the value that is wrong and how to mend it.
ScaleSettings parseScaleSettings(const ScaleSettingsText &text);

} // namespace pesavanti
