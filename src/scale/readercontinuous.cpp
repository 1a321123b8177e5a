/*
 * Parses one line from a scale that sends without being asked: status, kind and weight separated
 * by commas, as in "ST,GS,+0001.25kg".
 */
#include "scale/scalereaders.h"

#include <QList>

namespace pesavanti {

std::optional<ScaleFrame> readContinuousFrame(QByteArrayView bytes)
{
    const std::optional<TextLine> line = firstLine(bytes);
    if (!line)
        return std::nullopt;
    const QList<QByteArray> fields = line->text.toByteArray().split(',');
    ScaleFrame frame;
    frame.length = line->length;
    const QByteArray status = fields.value(0);
    const QByteArray kind = fields.value(1);
    // A weight line needs at least three fields and the kind GS or NT. With status OL it is over
    // capacity, and the figure is not read.
    const bool weightLine = fields.size() >= 3 && (kind == "GS" || kind == "NT");
    if (weightLine && status == "OL") {
        frame.reading = readingWithout(ScaleState::OverCapacity);
        return frame;
    }
    if (weightLine && (status == "ST" || status == "US")) {
        // "+0001.25kg", or the unit as a field of its own.
        QByteArray figure;
        // The remaining fields are joined without separators, so "+0001.25,kg" reads the same as
        // "+0001.25kg".
        for (qsizetype i = 2; i < fields.size(); ++i)
            figure += fields[i];
        frame.reading = readFigure(figure);
        // US marks an unsteady weight: a figure read as stable becomes moving. Any other state
        // from readFigure is kept.
        if (frame.reading.state == ScaleState::Stable && status == "US")
            frame.reading.state = ScaleState::Moving;
        return frame;
    }
    frame.reading = readingWithout(
        ScaleState::Unreadable,
        QStringLiteral("«%1» no es una línea de peso").arg(printableFrame(line->text)));
    return frame;
}

} // namespace pesavanti
