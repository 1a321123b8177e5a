/*
 * Parses one reply line of the SICS command set. The fields are split at spaces and empty fields
 * are dropped. The first two fields choose the reply: stable weight, dynamic weight, busy, over or
 * under range, or one of the ES, ET and EL errors. Anything else is unreadable, and the message
 * quotes the line.
 */
#include "scale/scalereaders.h"

#include <QList>

namespace pesavanti {

namespace {

// The reading of "S S" / "S D": the weight and its unit.
ScaleReading readWeightLine(const QList<QByteArray> &fields, ScaleState state)
{
    // For "S S 1.250 kg" the fields are S, S, 1.250 and kg, and the figure becomes "1.250 kg "
    // with spaces kept between weight and unit.
    if (fields.size() < 3)
        return readingWithout(ScaleState::Unreadable, QStringLiteral("falta el peso"));
    QByteArray figure;
    for (qsizetype i = 2; i < fields.size(); ++i)
        figure += fields[i] + ' ';
    ScaleReading reading = readFigure(figure);
    // Only a stable reading takes the reply's state, so "S D" becomes moving. A figure readFigure
    // cannot read keeps its own state.
    if (reading.state == ScaleState::Stable)
        reading.state = state;
    return reading;
}

} // namespace

std::optional<ScaleFrame> readSicsFrame(QByteArrayView bytes)
{
    const std::optional<TextLine> line = firstLine(bytes);
    if (!line)
        return std::nullopt;
    QList<QByteArray> fields;
    // Dropping empty fields lets a weight be padded with spaces, as in "S S      1.250 kg".
    for (const QByteArray &field : line->text.toByteArray().split(' ')) {
        if (!field.isEmpty())
            fields << field;
    }
    // value gives an empty array when the line has fewer fields, so a short or empty line ends as
    // unreadable.
    const QByteArray first = fields.value(0);
    const QByteArray second = fields.value(1);

    ScaleFrame frame;
    frame.length = line->length;
    // The status and error replies must have exactly their two or one fields; a longer line falls
    // through to unreadable.
    if (first == "S" && second == "S")
        frame.reading = readWeightLine(fields, ScaleState::Stable);
    else if (first == "S" && second == "D")
        frame.reading = readWeightLine(fields, ScaleState::Moving);
    else if (first == "S" && second == "I" && fields.size() == 2)
        // Busy (settling, taring): asked again like a moving weight.
        frame.reading = readingWithout(ScaleState::Moving);
    else if (first == "S" && second == "+" && fields.size() == 2)
        frame.reading = readingWithout(ScaleState::OverCapacity);
    else if (first == "S" && second == "-" && fields.size() == 2)
        frame.reading = readingWithout(ScaleState::UnderZero);
    else if (first == "ES" && fields.size() == 1)
        frame.reading = readingWithout(ScaleState::ScaleError,
                                       QStringLiteral("ES: no entendió la orden"));
    else if (first == "ET" && fields.size() == 1)
        frame.reading = readingWithout(ScaleState::ScaleError,
                                       QStringLiteral("ET: error de transmisión"));
    else if (first == "EL" && fields.size() == 1)
        frame.reading = readingWithout(ScaleState::ScaleError,
                                       QStringLiteral("EL: no puede ejecutar la orden"));
    else
        frame.reading = readingWithout(
            ScaleState::Unreadable,
            QStringLiteral("«%1» no es una respuesta SICS").arg(printableFrame(line->text)));
    return frame;
}

} // namespace pesavanti
