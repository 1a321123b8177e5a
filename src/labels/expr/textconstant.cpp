/*
 * Reads two pieces of Pascal-style source from a position that the caller passes in and that is
 * advanced past what was read. One is a text constant built from quoted runs and '#' character
 * codes; the other is the contents of an angle-bracketed name. Both report failures as
 * TextConstantError with a position in the text, and both can be limited to one line.
 */
#include "labels/expr/textconstant.h"

namespace pesavanti::labels {

QString readTextConstant(QStringView text, qsizetype &pos, bool endsAtLineBreak)
{
    QString value;
    // Keeps reading while the next character starts another quoted run or code. Any other
    // character ends the constant without being consumed, so starting at such a character returns
    // empty text with pos unchanged.
    while (pos < text.size()) {
        const QChar c = text[pos];
        if (c == QLatin1Char('\'')) {
            const qsizetype start = pos++;
            for (;;) {
                // The error points at the opening apostrophe, not at where the text ran out.
                if (pos >= text.size() || (endsAtLineBreak && text[pos] == QLatin1Char('\n')))
                    throw TextConstantError {
                        start, QStringLiteral("falta el apóstrofo que cierra un texto")};
                if (text[pos] == QLatin1Char('\'')) {
                    if (pos + 1 < text.size() && text[pos + 1] == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                value += text[pos++];
            }
        } else if (c == QLatin1Char('#')) {
            const qsizetype start = pos++;
            // '#$' reads hexadecimal digits and plain '#' reads decimal ones. An empty digit run
            // fails toUInt and throws, as does a code above 0xFFFF.
            const bool hex = pos < text.size() && text[pos] == QLatin1Char('$');
            if (hex)
                ++pos;
            const qsizetype digits = pos;
            while (pos < text.size()
                   && (hex ? isxdigit(text[pos].unicode()) != 0
                           : text[pos] >= QLatin1Char('0') && text[pos] <= QLatin1Char('9')))
                ++pos;
            bool ok = false;
            const uint code = text.mid(digits, pos - digits).toUInt(&ok, hex ? 16 : 10);
            if (!ok || code > 0xFFFF)
                throw TextConstantError {
                    start, QStringLiteral("«#» debe ir seguido del código de un carácter")};
            value += QChar(char16_t(code));
        } else {
            break;
        }
    }
    return value;
}

QString readAngleBracketed(QStringView text, qsizetype &pos, bool endsAtLineBreak)
{
    // With endsAtLineBreak, the search stops at the first line break after pos.
    const qsizetype end = endsAtLineBreak && text.indexOf(QLatin1Char('\n'), pos) >= 0
        ? text.indexOf(QLatin1Char('\n'), pos)
        : text.size();
    int depth = 0;
    qsizetype i = pos;
    for (; i < end; ++i) {
        const QChar c = text[i];
        // A quote skips to its matching quote, so the '>' inside <DS."A>B"> does not close the
        // name. A quote still open at end counts as no closing '>'.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = text.indexOf(c, i + 1);
            if (close < 0 || close >= end) {
                i = end;
                break;
            }
            i = close;
        } else if (c == QLatin1Char('<')) {
            // The depth also counts the '<' at pos, so the '>' that brings it back to zero is the
            // match.
            ++depth;
        } else if (c == QLatin1Char('>') && --depth == 0) {
            break;
        }
    }
    if (i >= end)
        throw TextConstantError {
            pos, QStringLiteral("falta el «>» que cierra el nombre de una variable")};
    const QString inside = text.mid(pos + 1, i - pos - 1).trimmed().toString();
    if (inside.isEmpty())
        throw TextConstantError {pos, QStringLiteral("«<>» no nombra ninguna variable")};
    pos = i + 1;
    return inside;
}

} // namespace pesavanti::labels
