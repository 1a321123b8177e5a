#include "labels/data/csvsource.h"

#include "common/error.h"
#include "labels/model/ansitext.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace pesavanti::labels::data {

namespace {

constexpr qint64 ChunkBytes = 64 * 1024;

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

void openFile(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se puede leer el archivo «%1»: %2.")
                        .arg(file.fileName(), file.errorString()));
}

// Whether every byte of the file reads as UTF-8.
bool readsAsUtf8(const QString &path)
{
    QFile file(path);
    openFile(file);
    QStringDecoder stateful(QStringDecoder::Utf8);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(ChunkBytes);
        const QString decoded = stateful.decode(chunk); // decoding is lazy until taken
        if (stateful.hasError())
            return false;
    }
    return true;
}

// Reads records from the file, decoded, one at a time.
class RecordReader {
public:
    RecordReader(const QString &path, CsvEncoding encoding, QChar separator)
        : m_path(path), m_encoding(encoding), m_separator(separator)
    {
        m_file.setFileName(path);
        openFile(m_file);
        fill();
        if (!m_buffer.isEmpty() && m_buffer.front() == QChar(0xFEFF))
            m_position = 1;
    }

    // The next record that is not a blank line, and the line it starts on;
    // false at the end of the file.
    bool next(QStringList &fields, int &line)
    {
        while (read(fields, line)) {
            if (fields.size() != 1 || !fields.front().isEmpty() || m_quoted)
                return true;
        }
        return false;
    }

private:
    bool read(QStringList &fields, int &line)
    {
        fields.clear();
        QString field;
        bool inQuotes = false;
        bool any = false;
        m_quoted = false;
        line = m_line;
        for (;;) {
            if (m_position >= m_buffer.size() && !fill()) {
                if (inQuotes)
                    throw Error(QStringLiteral("El archivo «%1» tiene unas comillas sin cerrar "
                                               "en la línea %2.")
                                    .arg(fileName(m_path))
                                    .arg(line));
                if (!any)
                    return false;
                fields << field;
                return true;
            }
            const QChar c = m_buffer.at(m_position++);
            any = true;
            if (inQuotes) {
                if (c == QLatin1Char('"')) {
                    if (peek() == QLatin1Char('"')) {
                        field += c;
                        ++m_position;
                    } else {
                        inQuotes = false;
                    }
                } else if (c == QLatin1Char('\r') && peek() == QLatin1Char('\n')) {
                    // A line break inside a field is kept as "\n".
                } else {
                    if (c == QLatin1Char('\n'))
                        ++m_line;
                    field += c;
                }
                continue;
            }
            if (c == QLatin1Char('"') && field.isEmpty()) {
                inQuotes = true;
                m_quoted = true;
            } else if (c == m_separator) {
                fields << field;
                field.clear();
            } else if (c == QLatin1Char('\n')) {
                ++m_line;
                fields << field;
                return true;
            } else if (c != QLatin1Char('\r')) {
                field += c;
            }
        }
    }

    QChar peek()
    {
        if (m_position >= m_buffer.size() && !fill())
            return QChar();
        return m_buffer.at(m_position);
    }

    // Appends the next chunk of the file, decoded; false at its end.
    bool fill()
    {
        if (m_file.atEnd())
            return false;
        const QByteArray bytes = m_file.read(ChunkBytes);
        if (bytes.isEmpty())
            return false;
        if (m_position > 0) {
            m_buffer.remove(0, m_position);
            m_position = 0;
        }
        m_buffer += m_encoding == CsvEncoding::Utf8 ? QString(m_utf8.decode(bytes))
                                                    : fromWindows1252(bytes);
        return true;
    }

    QString m_path;
    CsvEncoding m_encoding;
    QChar m_separator;
    QStringDecoder m_utf8 {QStringDecoder::Utf8};
    QFile m_file;
    QString m_buffer;
    qsizetype m_position = 0;
    int m_line = 1;
    bool m_quoted = false; // the last record read had a quoted field
};

// The separator the header line uses most, outside quotes.
QChar detectSeparator(const QString &path, CsvEncoding encoding)
{
    QFile file(path);
    openFile(file);
    QByteArray bytes;
    while (!file.atEnd() && bytes.size() < 1024 * 1024) {
        bytes += file.read(ChunkBytes);
        if (bytes.contains('\n'))
            break;
    }
    const QString text
        = encoding == CsvEncoding::Utf8 ? QString::fromUtf8(bytes) : fromWindows1252(bytes);
    int semicolons = 0, tabs = 0, commas = 0;
    bool inQuotes = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (!inQuotes && c == QLatin1Char('\n'))
            break;
        else if (!inQuotes && c == QLatin1Char(';'))
            ++semicolons;
        else if (!inQuotes && c == QLatin1Char('\t'))
            ++tabs;
        else if (!inQuotes && c == QLatin1Char(','))
            ++commas;
    }
    if (commas > semicolons && commas > tabs)
        return QLatin1Char(',');
    if (tabs > semicolons)
        return QLatin1Char('\t');
    return QLatin1Char(';');
}

class CsvCursor final : public RowCursor {
public:
    CsvCursor(const QString &path, CsvEncoding encoding, QChar separator, int width)
        : m_reader(path, encoding, separator), m_width(width)
    {
        QStringList header;
        int line = 0;
        m_reader.next(header, line);
    }

    bool next() override
    {
        if (!m_reader.next(m_values, m_line))
            return false;
        if (m_values.size() != m_width) // the file changed since it was opened
            throw Error(QStringLiteral("La línea %1 tiene %2 campos; la cabecera tiene %3.")
                            .arg(m_line)
                            .arg(m_values.size())
                            .arg(m_width));
        return true;
    }
    QString value(int column) const override { return m_values.value(column); }
    QString origin() const override { return QStringLiteral("línea %1").arg(m_line); }

private:
    RecordReader m_reader;
    int m_width;
    QStringList m_values;
    int m_line = 0;
};

} // namespace

CsvSource::CsvSource(const QString &path, std::optional<QChar> separator) : m_path(path)
{
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("No existe el archivo «%1».").arg(path));
    m_encoding = readsAsUtf8(path) ? CsvEncoding::Utf8 : CsvEncoding::Windows1252;
    m_separator = separator.value_or(detectSeparator(path, m_encoding));

    RecordReader reader(path, m_encoding, m_separator);
    int line = 0;
    if (!reader.next(m_fields, line))
        throw Error(QStringLiteral("El archivo «%1» está vacío: le falta la cabecera con los "
                                   "nombres de los campos.")
                        .arg(fileName(path)));
    for (int i = 0; i < m_fields.size(); ++i) {
        m_fields[i] = m_fields[i].trimmed();
        if (m_fields[i].isEmpty())
            throw Error(QStringLiteral("La columna %1 de la cabecera del archivo «%2» no tiene "
                                       "nombre.")
                            .arg(i + 1)
                            .arg(fileName(path)));
        for (int j = 0; j < i; ++j) {
            if (m_fields[j].compare(m_fields[i], Qt::CaseInsensitive) == 0)
                throw Error(QStringLiteral("La cabecera del archivo «%1» nombra dos veces la "
                                           "columna «%2».")
                                .arg(fileName(path), m_fields[i]));
        }
    }
    QStringList values;
    while (reader.next(values, line)) {
        if (values.size() != m_fields.size())
            throw Error(QStringLiteral("La línea %1 del archivo «%2» tiene %3 campos; la "
                                       "cabecera tiene %4.")
                            .arg(line)
                            .arg(fileName(path))
                            .arg(values.size())
                            .arg(m_fields.size()));
        ++m_rowCount;
    }
}

std::unique_ptr<RowCursor> CsvSource::rows() const
{
    return std::make_unique<CsvCursor>(m_path, m_encoding, m_separator, int(m_fields.size()));
}

QString CsvSource::description() const
{
    return QStringLiteral("archivo %1").arg(fileName(m_path));
}

} // namespace pesavanti::labels::data
