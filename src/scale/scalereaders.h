#pragma once

#include "scale/scalereading.h"

namespace pesavanti {

// One reader per protocol. Each is a pure function of the bytes received
// since the request (see ScaleReader): it finds the first complete frame and
// says what it means.

// The station's own exchange ("p"): the weight text is the first eight
// characters of the reply, or the characters before a CR or LF that comes
// earlier; it reads as kilograms by the station's number reading rule. This
// exchange has no status, so a readable weight is Stable.
std::optional<ScaleFrame> readStandardFrame(QByteArrayView bytes);

// The weight-only protocol of many retail scales ("8217"): STX, the weight,
// CR; or STX, "?", a status byte, CR when there is no valid weight (bit 0 in
// motion, 1 over capacity, 2 under zero, 3 outside the zero capture range).
// Bytes before the STX are noise. The weight carries no unit (the scale is
// set to kg) unless one follows the figure.
std::optional<ScaleFrame> read8217Frame(QByteArrayView bytes);

// The standard interface command set of balances ("SICS"): lines ending in
// CR LF. "S S <weight> <unit>" stable, "S D <weight> <unit>" moving, "S I"
// busy (asked again), "S +" / "S -" over / under range, "ES", "ET", "EL"
// errors.
std::optional<ScaleFrame> readSicsFrame(QByteArrayView bytes);

// Scales that send lines unasked ("continuo"): "ST,GS,<weight><unit>" stable,
// "US,…" unstable, "OL,…" overload; the second field is GS (gross) or NT
// (net).
std::optional<ScaleFrame> readContinuousFrame(QByteArrayView bytes);

// The weight in kg that a weight text of the station's own exchange stands
// for; nullopt when the text is not a number.
std::optional<double> readWeight(const QString &text);

// The first line of the bytes (ended by CR or LF), after any empty lines:
// its text and how many bytes it takes with its end. nullopt until its end
// has come.
struct TextLine {
    QByteArrayView text;
    qsizetype length = 0;
};
std::optional<TextLine> firstLine(QByteArrayView bytes);

} // namespace pesavanti
