/*
 * Decodes Delphi binary property streams. The hex helpers turn PropData text into bytes,
 * properties() walks the top level recording where each name and value lies, and StreamReader
 * reads values by their leading type byte. StreamReader keeps a reference to the caller's bytes
 * and a read position. Every read goes through take(), which throws StreamError when it would run
 * past the end, so a truncated or malformed stream fails instead of reading out of range. Lists
 * and collections are skipped rather than returned.
 */
#include "labels/model/delphistream.h"

#include "labels/model/ansitext.h"

#include <QStringList>

#include <cmath>
#include <cstring>

namespace pesavanti::labels::delphi {

namespace {

// Type bytes of the format. These numbers are what appear in the stream, so they must not be
// renumbered.
enum ValueType : quint8 {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};

[[noreturn]] void broken()
{
    throw StreamError {QStringLiteral("los datos de PropData están dañados")};
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

// An odd length or any non-hex digit gives nothing, and digits of either letter case are accepted:
// "0aFF" gives the bytes 0x0A, 0xFF.
std::optional<QByteArray> fromHex(QStringView hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    QByteArray bytes(hex.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = hexDigit(hex[2 * i]);
        const int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = char(high * 16 + low);
    }
    return bytes;
}

// Always upper case with two digits per byte, so fromHex(toHex(b)) gives back b.
QString toHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Each property is a name followed by one value, and the value is skipped whole (lists included)
// to find where the next property starts. For a stream holding only "Width" as vaInt16, start is
// 0, valueStart is 6 (length byte plus five letters) and end is 9 (type byte plus two bytes). Bad
// bytes throw StreamError from the reader.
std::vector<PropertyRange> properties(const QByteArray &stream)
{
    std::vector<PropertyRange> result;
    StreamReader reader(stream);
    while (!reader.endOfList()) {
        PropertyRange range;
        range.start = reader.position();
        range.name = reader.readPropertyName();
        range.valueStart = reader.position();
        reader.skipValue();
        range.end = reader.position();
        result.push_back(range);
    }
    return result;
}

StreamReader::StreamReader(const QByteArray &bytes, qsizetype position)
    : m_bytes(bytes), m_position(position)
{
}

// Returns a pointer into m_bytes and advances the position. A negative count, or one beyond the
// bytes left, throws; this also covers negative or huge lengths read from the stream.
const char *StreamReader::take(qsizetype count)
{
    if (count < 0 || count > m_bytes.size() - m_position)
        broken();
    const char *data = m_bytes.constData() + m_position;
    m_position += count;
    return data;
}

quint8 StreamReader::readByte()
{
    return quint8(*take(1));
}

// Throws at the end rather than returning a byte. endOfList tests atEnd first, so it never reaches
// that throw.
quint8 StreamReader::nextType() const
{
    if (atEnd())
        broken();
    return quint8(m_bytes[m_position]);
}

void StreamReader::readListEnd()
{
    if (readByte() != vaNull)
        broken();
}

void StreamReader::readListBegin()
{
    if (readByte() != vaList)
        broken();
}

void StreamReader::readCollectionBegin()
{
    if (readByte() != vaCollection)
        broken();
}

// Little-endian: the last byte taken is the most significant. With size 2 and bytes 0xFE 0xFF,
// value is 0xFFFE and unused is 48; shifting up and arithmetically back down gives -2. For size 8
// no shift happens, since shifting a 64-bit value by 64 is undefined.
qint64 StreamReader::readInteger(int size)
{
    const auto *data = reinterpret_cast<const unsigned char *>(take(size));
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | data[i];
    // Sign-extends from `size` bytes.
    const int unused = 64 - 8 * size;
    return unused > 0 ? qint64(value << unused) >> unused : qint64(value);
}

// The 80-bit floating type of the x87: 64-bit mantissa with an explicit
// integer bit, 15-bit exponent, sign.
double StreamReader::readExtended()
{
    const auto *data = reinterpret_cast<const unsigned char *>(take(10));
    quint64 mantissa = 0;
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | data[i];
    const int exponent = ((data[9] & 0x7F) << 8) | data[8];
    const bool negative = data[9] & 0x80;
    if (exponent == 0 && mantissa == 0)
        return negative ? -0.0 : 0.0;
    // Scales the mantissa, which carries its integer bit, by the exponent minus the 16383 bias and
    // minus 63 for that bit's place. For example, 1.0 is mantissa 2^63 with exponent 16383, giving
    // ldexp(2^63, -63) = 1.
    const double value = std::ldexp(double(mantissa), exponent - 16383 - 63);
    return negative ? -value : value;
}

// The length is a single byte, so the text is at most 255 bytes, decoded as Windows-1252.
QString StreamReader::readShortString()
{
    const quint8 length = readByte();
    return fromWindows1252(QByteArrayView(take(length), length));
}

QString StreamReader::readPropertyName()
{
    return readShortString();
}

QVariant StreamReader::readValue()
{
    // Nested lists are read recursively; real streams nest a few levels.
    if (m_depth > 64)
        broken();
    // Raises m_depth for this call and lowers it on every exit, returns and throws alike, so the
    // limit counts only the current nesting.
    struct Depth {
        int &depth;
        explicit Depth(int &d) : depth(++d) { }
        ~Depth() { --depth; }
    } depth(m_depth);
    const quint8 type = readByte();
    switch (type) {
    case vaNull:
    case vaNil:
        return {};
    case vaFalse:
        return false;
    case vaTrue:
        return true;
    case vaInt8:
        return readInteger(1);
    case vaInt16:
        return readInteger(2);
    case vaInt32:
        return readInteger(4);
    case vaInt64:
        return readInteger(8);
    case vaExtended:
        return readExtended();
    case vaDouble:
    case vaDate: {
        double value = 0;
        std::memcpy(&value, take(8), 8);
        return value;
    }
    case vaSingle: {
        float value = 0;
        std::memcpy(&value, take(4), 4);
        return double(value);
    }
    case vaCurrency:
        // Currency is an integer scaled by 10000: a stored 12345 gives 1.2345.
        return double(readInteger(8)) / 10000.0;
    case vaString:
    case vaIdent:
        return readShortString();
    case vaLString: {
        const qint64 length = readInteger(4);
        return fromWindows1252(QByteArrayView(take(length), length));
    }
    case vaUTF8String: {
        const qint64 length = readInteger(4);
        return QString::fromUtf8(take(length), length);
    }
    case vaWString: {
        const qint64 length = readInteger(4);
        // Bounding the count by the buffer size first keeps length * 2 from overflowing; take then
        // checks the bytes actually left.
        if (length < 0 || length > m_bytes.size())
            broken();
        const char *data = take(length * 2);
        QString text(length, Qt::Uninitialized);
        for (qint64 i = 0; i < length; ++i)
            text[i] = QChar(char16_t(quint8(data[2 * i]) | (quint8(data[2 * i + 1]) << 8)));
        return text;
    }
    case vaBinary: {
        const qint64 length = readInteger(4);
        return QByteArray(take(length), length);
    }
    case vaSet: {
        QStringList members;
        // Member names follow one after another until an empty name ends the set.
        for (QString member = readShortString(); !member.isEmpty(); member = readShortString())
            members += member;
        return members;
    }
    case vaList:
        while (!endOfList())
            skipValue();
        readListEnd();
        return {};
    case vaCollection:
        while (!endOfList()) {
            // An item may start with an integer giving its order. Each item is then a list of
            // name-value pairs closed by a zero byte, and the collection itself ends with one more
            // zero byte.
            if (nextType() == vaInt8 || nextType() == vaInt16 || nextType() == vaInt32)
                skipValue(); // the item's order
            readListBegin();
            while (!endOfList()) {
                readPropertyName();
                skipValue();
            }
            readListEnd();
        }
        readListEnd();
        return {};
    default:
        broken();
    }
}

} // namespace pesavanti::labels::delphi
