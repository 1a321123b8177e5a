#include "labels/exports/textexports.h"

#include "labels/exports/textlayout.h"
#include "labels/model/ansitext.h"

#include <QHash>

namespace pesavanti::labels::exports {

namespace {

QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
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
            bytes += toWindows1252(line) + "\r\n";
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
