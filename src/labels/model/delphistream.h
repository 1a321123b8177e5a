#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// The binary property streams of Delphi components (TWriter's format), which
// template files keep hex-encoded in PropData attributes: a property name as
// a short string, then a value that starts with its type byte.
namespace pesavanti::labels::delphi {

// Thrown for bytes that do not follow the format.
struct StreamError {
    QString reason; // Spanish
};

// Upper-case hex digits, two per byte; nothing when the text is not that.
std::optional<QByteArray> fromHex(QStringView hex);
QString toHex(const QByteArray &bytes);

// One property of a stream: [start, end) covers name and value.
struct PropertyRange {
    QString name;
    qsizetype start = 0;
    qsizetype valueStart = 0;
    qsizetype end = 0;
};
// The top-level properties of a stream, up to its end or a closing zero byte.
std::vector<PropertyRange> properties(const QByteArray &stream);

class StreamReader {
public:
    explicit StreamReader(const QByteArray &bytes, qsizetype position = 0);

    bool atEnd() const { return m_position >= m_bytes.size(); }
    // The next value's type byte, without reading it.
    quint8 nextType() const;
    bool endOfList() const { return atEnd() || nextType() == 0; }
    void readListEnd();
    void readListBegin(); // a vaList byte
    void readCollectionBegin(); // a vaCollection byte
    QString readPropertyName();
    // Scalars: integers as qint64, floating values as double, texts as
    // QString, booleans, binary data as QByteArray, sets as QStringList,
    // nil and null as a null QVariant. Lists and collections are skipped
    // and give a null QVariant.
    QVariant readValue();
    void skipValue() { readValue(); }
    qsizetype position() const { return m_position; }

private:
    const char *take(qsizetype count);
    quint8 readByte();
    qint64 readInteger(int size);
    double readExtended();
    QString readShortString();

    const QByteArray &m_bytes;
    qsizetype m_position;
    int m_depth = 0;
};

} // namespace pesavanti::labels::delphi
