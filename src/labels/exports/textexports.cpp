#include "labels/exports/textexports.h"

#include "labels/exports/textlayout.h"
#include "labels/model/ansitext.h"

#include <QHash>
#include <QRegularExpression>

namespace pesavanti::labels::exports {

namespace {

// A cell a spreadsheet would take for a formula (=, +, -, @, a tab or a
// carriage return first) gets a leading apostrophe, so that opening the
// file runs nothing; plain numbers such as "-5.00" stay numbers.
QString neutralised(const QString &text)
{
    if (text.isEmpty())
        return text;
    const QChar first = text.front();
    if (first != QLatin1Char('=') && first != QLatin1Char('+') && first != QLatin1Char('-')
        && first != QLatin1Char('@') && first != QLatin1Char('\t') && first != QLatin1Char('\r'))
        return text;
    static const QRegularExpression plainNumber(QStringLiteral("^[+-][0-9][0-9.,]*%?$"));
    if (plainNumber.match(text).hasMatch())
        return text;
    return QLatin1Char('\'') + text;
}

// Control characters would reach the printer as its commands (ESC p opens a
// cash drawer): only the layout's own line and page breaks do.
QString printable(QString line)
{
    for (QChar &c : line) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            c = QLatin1Char(' ');
    }
    return line;
}

QString csvField(const QString &original)
{
    const QString text = neutralised(original);
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    // Line ends inside a cell are those that end the rows.
    quoted.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    quoted.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    quoted.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray toWindows1252(const QString &text)
{
    static const QHash<char16_t, char> codePage = [] {
        QHash<char16_t, char> map;
        for (int byte = 0; byte < 256; ++byte) {
            const char value = char(byte);
            const QString decoded = fromWindows1252(QByteArrayView(&value, 1));
            if (decoded.size() == 1)
                map.insert(decoded.front().unicode(), value);
        }
        return map;
    }();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar character : text)
        bytes.append(codePage.value(character.unicode(), '?'));
    return bytes;
}

} // namespace

QByteArray csvOf(const std::vector<PreparedPage> &pages, const Options &options)
{
    QString csv;
    int done = 0;
    for (const PreparedPage &page : pages) {
        for (const TextRow &row : textRows(page)) {
            QStringList fields;
            for (const TextCell &cell : row.cells)
                fields << csvField(cell.text);
            csv += fields.join(QLatin1Char(';')) + QLatin1String("\r\n");
        }
        report(options, ++done, int(pages.size()));
    }
    return QByteArray("\xEF\xBB\xBF") + csv.toUtf8();
}

QString simpleTextOf(const std::vector<PreparedPage> &pages, const Options &options)
{
    QStringList texts;
    int done = 0;
    for (const PreparedPage &page : pages) {
        const QStringList lines = characterLines(page);
        texts << (lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        report(options, ++done, int(pages.size()));
    }
    return texts.join(QLatin1Char('\f'));
}

QByteArray printerTextOf(const std::vector<PreparedPage> &pages, TextPrinter kind,
                         const Options &options)
{
    QByteArray bytes;
    if (kind == TextPrinter::DotMatrix)
        bytes += "\x1B@";
    int done = 0;
    for (const PreparedPage &page : pages) {
        for (const QString &line : characterLines(page))
            bytes += toWindows1252(printable(line)) + "\r\n";
        bytes += '\f';
        report(options, ++done, int(pages.size()));
    }
    return bytes;
}

void exportCsv(const std::vector<PreparedPage> &pages, const QString &path, const Options &options)
{
    writeWholeFile(path, csvOf(pages, options));
}

void exportText(const std::vector<PreparedPage> &pages, const QString &path, const Options &options)
{
    writeWholeFile(path, simpleTextOf(pages, options).toUtf8());
}

} // namespace pesavanti::labels::exports
