/*
 * ScaleReply collects the pieces of one reply and hands out the weight text once, after which it
 * waits for restart() before the next request. readWeight reads such a text with the station's
 * number rule and turns its Error into nullopt.
 */
#include "scale/scalereply.h"

#include "common/error.h"
#include "common/numberformat.h"

namespace pesavanti {

void ScaleReply::restart()
{
    m_buffer.clear();
    m_taken = false;
}

std::optional<QString> ScaleReply::append(const QByteArray &bytes)
{
    if (m_taken || bytes.isEmpty())
        return std::nullopt;
    // Latin-1 maps each byte to exactly one character, so a character count equals a byte count.
    m_buffer += QString::fromLatin1(bytes);

    // Only the first eight characters count. "12.50\r\n" gives "12.50", and "0001.2500" gives
    // "0001.250".
    const QString head = m_buffer.left(WeightLength);
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == QLatin1Char('\r') || head[i] == QLatin1Char('\n')) {
            m_taken = true;
            return head.left(i);
        }
    }
    if (head.size() < WeightLength)
        return std::nullopt;
    m_taken = true;
    return head;
}

std::optional<double> readWeight(const QString &text)
{
    try {
        return numbers::readNumber(text);
    } catch (const Error &) {
        return std::nullopt;
    }
}

} // namespace pesavanti
