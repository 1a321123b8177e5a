/*
 * Converts between Windows-1252 bytes and QString. Bytes outside 0x80..0x9F map to the code point
 * of the same value, and that range goes through upperControls in both directions. On encoding,
 * each character the code page lacks is written as a decimal XML character reference.
 */
#include "labels/model/ansitext.h"

#include <array>

namespace pesavanti::labels {

namespace {

// 0x80..0x9F; the five unassigned bytes keep their C1 control character.
constexpr std::array<char16_t, 32> upperControls
    = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Reverse lookup by a linear search of the 32 table entries. Returns -1 for a character with no
// byte, such as one in 0x80..0x9F that the table does not hold.
int byteFor(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (std::size_t i = 0; i < upperControls.size(); ++i) {
        if (upperControls[i] == c)
            return int(0x80 + i);
    }
    return -1;
}

} // namespace

QString fromWindows1252(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        text += QChar(u >= 0x80 && u < 0xA0 ? upperControls[u - 0x80] : char16_t(u));
    }
    return text;
}

QByteArray toWindows1252Xml(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = byteFor(text[i].unicode());
        if (b >= 0) {
            bytes += char(b);
            continue;
        }
        // A surrogate pair becomes one reference to the whole code point: U+1F600 gives
        // "&#128512;". A lone surrogate is written as its own code unit.
        char32_t code = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        bytes += "&#" + QByteArray::number(quint32(code)) + ';';
    }
    return bytes;
}

} // namespace pesavanti::labels
