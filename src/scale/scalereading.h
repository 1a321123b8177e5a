#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace pesavanti {

// What one frame of a scale says.
enum class ScaleState {
    Stable, // a weight the scale vouches for (or one of an exchange without status)
    Moving, // a weight, but the scale says it is still settling
    OverCapacity,
    UnderZero,
    OutsideZeroRange,
    ScaleError, // the scale refused the request or reported a fault
    Unreadable, // the frame is not one of the protocol's
};

struct ScaleReading {
    ScaleState state = ScaleState::Unreadable;
    // The weight in kg, for Stable and Moving.
    double kg = 0;
    // One step of the figure sent (its last decimal place), in kg: 0.001 for
    // "1.250 kg", 0.01 for "100.00 g" (0.00001 kg).
    double stepKg = 0;
    // Why there is no weight (Spanish), for the states without one.
    QString reason;

    bool hasWeight() const { return state == ScaleState::Stable || state == ScaleState::Moving; }
    bool operator==(const ScaleReading &) const = default;
};

// A complete frame at the start of the bytes received: how many bytes it
// takes (with whatever noise came before it) and what it says.
struct ScaleFrame {
    qsizetype length = 0;
    ScaleReading reading;
};

// A reader finds the first complete frame in the bytes received since the
// request; nullopt while it is still incomplete.
using ScaleReader = std::optional<ScaleFrame> (*)(QByteArrayView bytes);

// A figure with a unit as scales send them ("1.250", "-0.5", "+0001.25",
// "100.00 g", "2.75lb"): the weight in kg and the step of its last decimal.
// A unit is required unless `defaultUnit` is given; kg, g and lb are known
// (in any letter case), any other unit is unreadable, never guessed.
ScaleReading readFigure(QByteArrayView text, QByteArrayView defaultUnit = {});

// The reading for each state without a weight, with its reason.
ScaleReading readingWithout(ScaleState state, const QString &detail = {});

// The frame as text that a person can read: control characters as <STX>,
// <CR>, <LF> or <xx>.
QString printableFrame(QByteArrayView bytes);

} // namespace pesavanti
