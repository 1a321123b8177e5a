/*
 * Turns raw serial bytes into scale readings for the station's own exchange. readStandardFrame
 * looks at no more than the first 8 bytes, ends the frame at the first CR or LF among them, reads
 * the text before it as a weight, and reports how many bytes the frame used so the caller can drop
 * them. A text that is not a number still yields a frame, marked unreadable. firstLine cuts one
 * line out of a buffer, skipping leading line ends.
 */
#include "common/error.h"
#include "common/numberformat.h"
#include "scale/scalereaders.h"

#include <QRegularExpression>

#include <cmath>

namespace pesavanti {

namespace {

constexpr qsizetype weightLength = 8;

// The decimals of a number text: the digits after its separator.
int decimalsOf(const QString &text)
{
    const qsizetype separator = text.indexOf(QRegularExpression(QStringLiteral("[.,]")));
    if (separator < 0)
        return 0;
    int decimals = 0;
    // Counting stops at the first non-digit after the separator, so "12.5 kg" has 1 decimal.
    for (qsizetype i = separator + 1; i < text.size() && text[i].isDigit(); ++i)
        ++decimals;
    return decimals;
}

} // namespace

std::optional<double> readWeight(const QString &text)
{
    try {
        return numbers::readNumber(text);
    } catch (const Error &) {
        return std::nullopt;
    }
}

std::optional<ScaleFrame> readStandardFrame(QByteArrayView bytes)
{
    const QByteArrayView head = bytes.first(std::min(bytes.size(), weightLength));
    qsizetype length = -1;
    qsizetype textLength = 0;
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == '\r' || head[i] == '\n') {
            length = i + 1;
            textLength = i;
            break;
        }
    }
    // Without a line end a frame needs all 8 bytes; fewer means more must arrive. For example,
    // "12.5\r" gives length 5 and text "12.5", while "00012.50" gives length 8.
    if (length < 0) {
        if (head.size() < weightLength)
            return std::nullopt;
        length = textLength = weightLength;
    }
    const QString text = QString::fromLatin1(head.first(textLength));
    ScaleFrame frame;
    frame.length = length;
    if (const std::optional<double> kg = readWeight(text)) {
        frame.reading.state = ScaleState::Stable;
        frame.reading.kg = *kg;
        // For example, "12.50" has 2 decimals, so the step is 0.01 kg; a text without a separator
        // gives a step of 1 kg.
        frame.reading.stepKg = std::pow(10.0, -decimalsOf(text));
    } else {
        frame.reading = readingWithout(ScaleState::Unreadable,
                                       QStringLiteral("«%1» no es un peso").arg(printableFrame(
                                           head.first(textLength))));
    }
    return frame;
}

std::optional<TextLine> firstLine(QByteArrayView bytes)
{
    qsizetype start = 0;
    while (start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n'))
        ++start;
    for (qsizetype i = start; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        qsizetype length = i + 1;
        // CR LF is one end.
        if (bytes[i] == '\r' && length < bytes.size() && bytes[length] == '\n')
            ++length;
        // The length counts from the start of the buffer, so it covers the skipped leading line
        // ends and the ending itself.
        return TextLine {bytes.sliced(start, i - start), length};
    }
    // Bytes without any line end yet give nothing.
    return std::nullopt;
}

} // namespace pesavanti
