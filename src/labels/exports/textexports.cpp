/*
 * Turns prepared pages into CSV records, plain text on a character grid, or bytes for a text
 * printer, taking rows and lines from textRows() and characterLines(). Each function over a page
 * list reports progress after every page through report(). The two export functions build the
 * whole content in memory before handing it to writeWholeFile().
 */
#include "labels/exports/textexports.h"

#include "common/csvfield.h"

#include "labels/exports/textlayout.h"
#include "labels/model/ansitext.h"

#include <QHash>

namespace pesavanti::labels::exports {

namespace {

// Control characters would reach the printer as its commands (ESC p opens a
// cash drawer): only the layout's own line and page breaks do.
QString printable(QString line)
{
    // Each offending character becomes a space rather than being removed, so the line keeps its
    // length and later texts keep their columns; C0 controls, DEL and the C1 range 0x80 to 0x9F
    // are covered.
    for (QChar &c : line) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            c = QLatin1Char(' ');
    }
    return line;
}

QByteArray toWindows1252(const QString &text)
{
    // Built once, on first use: every byte value is decoded with fromWindows1252() and kept only
    // when it yields a single character, giving the reverse map from character to byte. Any UTF-16
    // unit not in the map becomes '?'.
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

QByteArray csvRecordsOf(const PreparedPage &page)
{
    QString csv;
    for (const TextRow &row : textRows(page)) {
        QStringList fields;
        for (const TextCell &cell : row.cells)
            fields << csvField(cell.text);
        csv += fields.join(QLatin1Char(';')) + QLatin1String("\r\n");
    }
    return csv.toUtf8();
}

QByteArray csvOf(const std::vector<PreparedPage> &pages, const Options &options)
{
    QByteArray csv("\xEF\xBB\xBF");
    int done = 0;
    for (const PreparedPage &page : pages) {
        csv += csvRecordsOf(page);
        report(options, ++done, int(pages.size()));
    }
    return csv;
}

QString simpleTextOf(const PreparedPage &page)
{
    const QStringList lines = characterLines(page);
    // An empty page yields an empty string rather than a lone newline; otherwise every line, the
    // last included, ends with '\n'.
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString simpleTextOf(const std::vector<PreparedPage> &pages, const Options &options)
{
    QStringList texts;
    int done = 0;
    for (const PreparedPage &page : pages) {
        texts << simpleTextOf(page);
        report(options, ++done, int(pages.size()));
    }
    // Form feeds go only between pages, so two pages get one; printerTextOf() instead ends every
    // page, the last one too, with a form feed.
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
