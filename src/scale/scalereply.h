#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pesavanti {

// The reply of the scale to one weight request. The weight text is the first
// eight characters of the reply, or the characters before a CR or LF that
// arrives earlier; it does not matter in how many pieces they arrive.
class ScaleReply {
public:
    // A new request: empties the buffer and waits for a new weight text.
    void restart();

    // Appends what arrived (8-bit Latin-1 text) to the buffer. Returns the
    // weight text at the arrival that completes it, once per request; after
    // that, further characters are ignored until restart().
    std::optional<QString> append(const QByteArray &bytes);

    // The characters received since the last request, in order of arrival.
    const QString &buffer() const { return m_buffer; }

    // True once the weight text of this request has been handed out.
    bool taken() const { return m_taken; }

    static constexpr qsizetype WeightLength = 8;

private:
    QString m_buffer;
    bool m_taken = false;
};

// The weight in kg that a weight text stands for, by the station's number
// reading rule; nullopt when the text is not a number.
std::optional<double> readWeight(const QString &text);

} // namespace pesavanti
