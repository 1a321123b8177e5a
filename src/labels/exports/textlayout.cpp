/*
 * Lays out a page's text-bearing objects, first as rows and then as monospaced lines. textRows()
 * keeps the objects that carriesText() accepts, turns each into normalised plain text with
 * plainTextOf(), and groups them into rows by their tops. characterLines() picks one character
 * width for the whole page from the smallest font, then wraps and places each cell's lines in a
 * Grid. The Grid shifts texts that would touch, and at the end drops blank lines and redundant
 * blank columns.
 */
#include "labels/exports/textlayout.h"

#include "labels/model/htmltags.h"

#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>

namespace pesavanti::labels::exports {

namespace {

// The character grid's cell width: half the smallest font's height, within
// the widths of condensed and of pica print (mm).
constexpr double MinCharWidthMm = 1.0;
constexpr double MaxCharWidthMm = 2.54;
// Pixels are taken at 96 per inch: a 12 px font gives a 6 px cell, 6 * 25.4 / 96 = 1.5875 mm.
constexpr double MmPerPx = 25.4 / 96;

QString plainTextOf(const PreparedObject &prepared)
{
    const ReportObject &object = prepared.object;
    // A barcode gives the data it encodes: who exports labels wants the codes.
    QString text = object.kind == ObjectKind::Barcode
        ? (prepared.barcode ? prepared.barcode->encodedData() : QString())
        : object.kind == ObjectKind::RichText
        ? QTextDocumentFragment::fromHtml(object.text).toPlainText()
        : object.allowHtml ? htmltags::plainText(object.text)
                           : object.text;
    // CRLF is replaced before a lone CR, so "a\r\nb" becomes one break; the other order would give
    // "a\n\nb".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // Trailing spaces are then cut from each line; blank lines are dropped only at the two ends,
    // and blank lines inside the text stay.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    while (!lines.isEmpty() && lines.front().isEmpty())
        lines.removeFirst();
    return lines.join(QLatin1Char('\n'));
}

bool carriesText(const PreparedObject &prepared)
{
    const ReportObject &object = prepared.object;
    return (object.kind == ObjectKind::Text || object.kind == ObjectKind::RichText
            || (object.kind == ObjectKind::Barcode && prepared.barcode))
        && object.visible && !object.drawsNothing && prepared.error.isEmpty();
}

// Breaks a line at spaces so that no piece is wider than `width` characters
// (a word longer than that is cut). A line that fits keeps its spacing.
QStringList wrapped(const QString &line, int width)
{
    if (line.size() <= width)
        return {line};
    QStringList pieces;
    QString current;
    // Splitting skips empty parts, so runs of spaces collapse to one in wrapped output, and a line
    // made only of spaces that is longer than `width` yields no pieces. Example, width 5, "ab
    // cdefghijk": "ab" fits. The long word pushes "ab" out, is cut into "cdefg", and leaves "hijk"
    // as the current piece, so the result is three pieces.
    for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (current.size() + (current.isEmpty() ? 0 : 1) + word.size() <= width) {
            current += (current.isEmpty() ? QString() : QStringLiteral(" ")) + word;
            continue;
        }
        if (!current.isEmpty())
            pieces << current;
        QString rest = word;
        while (rest.size() > width) {
            pieces << rest.left(width);
            rest = rest.mid(width);
        }
        current = rest;
    }
    if (!current.isEmpty())
        pieces << current;
    return pieces;
}

class Grid {
public:
    // Writes `text` on `line` at `column`, moved right past any text already
    // there so that no two texts run into each other.
    void write(int line, int column, const QString &text)
    {
        if (line >= m_lines.size())
            m_lines.resize(line + 1);
        QString &row = m_lines[line];
        int start = std::max(0, column);
        const int end = start + int(text.size());
        // The scan runs from one column before to one after the new text's span, so even an
        // adjacent character counts as a clash. On a clash the text goes two columns past the
        // row's last non-space, leaving one space. Example: in row "abc", writing "xy" at column 2
        // finds 'b', so "xy" lands at 4, giving "abc xy".
        for (int i = std::max(0, start - 1); i < std::min(end + 1, int(row.size())); ++i) {
            if (!row.at(i).isSpace()) {
                int last = int(row.size()) - 1;
                while (last >= 0 && row.at(last).isSpace())
                    --last;
                start = last + 2;
                break;
            }
        }
        if (row.size() < start + text.size())
            row = row.leftJustified(start + text.size(), QLatin1Char(' '));
        row.replace(start, text.size(), text);
    }

    QStringList finished() const
    {
        QStringList lines;
        for (const QString &line : m_lines) {
            if (!line.trimmed().isEmpty())
                lines << line;
        }
        qsizetype width = 0;
        for (const QString &line : lines)
            width = std::max(width, line.size());
        std::vector<bool> empty(std::size_t(width), true);
        for (const QString &line : lines) {
            for (qsizetype i = 0; i < line.size(); ++i) {
                if (!line.at(i).isSpace())
                    empty[std::size_t(i)] = false;
            }
        }
        // A column is kept unless it is empty on every line and is leading or
        // follows another empty column.
        std::vector<bool> keep(std::size_t(width), true);
        bool seenText = false;
        for (qsizetype i = 0; i < width; ++i) {
            const bool blank = empty[std::size_t(i)];
            // The i - 1 lookup runs only once seenText is true, so i is at least 1 there. Example:
            // in "ab   cd", columns 2, 3 and 4 are blank; 2 is kept and 3 and 4 are dropped,
            // giving "ab cd".
            if (blank && (!seenText || empty[std::size_t(i - 1)]))
                keep[std::size_t(i)] = false;
            seenText = seenText || !blank;
        }
        QStringList result;
        for (const QString &line : lines) {
            QString kept;
            for (qsizetype i = 0; i < line.size(); ++i) {
                if (keep[std::size_t(i)])
                    kept += line.at(i);
            }
            while (!kept.isEmpty() && kept.back().isSpace())
                kept.chop(1);
            result << kept;
        }
        return result;
    }

private:
    QStringList m_lines;
};

} // namespace

std::vector<TextRow> textRows(const PreparedPage &page)
{
    std::vector<TextCell> cells;
    for (const PreparedObject &prepared : page.objects) {
        if (!carriesText(prepared))
            continue;
        TextCell cell {plainTextOf(prepared), prepared.object.geometry.normalized(), &prepared};
        if (!cell.text.trimmed().isEmpty())
            cells.push_back(std::move(cell));
    }
    std::stable_sort(cells.begin(), cells.end(),
                     [](const TextCell &a, const TextCell &b) { return a.mm.top() < b.mm.top(); });
    std::vector<TextRow> rows;
    for (TextCell &cell : cells) {
        if (!rows.empty()) {
            TextRow &row = rows.back();
            // A cell joins the last row when its top is less than max(0.5 mm, half the smaller of
            // the row's and the cell's heights) below the row's top, which stays the first cell's
            // top. Example: for a row from 10 to 16 mm and a 4 mm high cell at 12 mm, the
            // threshold is 2 and the difference is 2, so the cell starts a new row. At 11.5 mm it
            // would join and could extend the row's bottom.
            const double lowest = std::min(row.bottomMm - row.topMm, cell.mm.height());
            if (cell.mm.top() - row.topMm < std::max(0.5, lowest / 2)) {
                row.bottomMm = std::max(row.bottomMm, cell.mm.bottom());
                row.cells.push_back(std::move(cell));
                continue;
            }
        }
        TextRow row;
        row.topMm = cell.mm.top();
        row.bottomMm = cell.mm.bottom();
        row.cells.push_back(std::move(cell));
        rows.push_back(std::move(row));
    }
    for (TextRow &row : rows) {
        std::stable_sort(
            row.cells.begin(), row.cells.end(),
            [](const TextCell &a, const TextCell &b) { return a.mm.left() < b.mm.left(); });
    }
    return rows;
}

QStringList characterLines(const PreparedPage &page)
{
    const std::vector<TextRow> rows = textRows(page);
    // Takes the smallest half font height of all cells in mm, clamped to the 1 to 2.54 mm range,
    // so every text on the page shares one grid.
    double charWidthMm = MaxCharWidthMm;
    for (const TextRow &row : rows) {
        for (const TextCell &cell : row.cells)
            charWidthMm = std::min(charWidthMm, cell.object->object.font.heightPx / 2 * MmPerPx);
    }
    charWidthMm = std::max(MinCharWidthMm, charWidthMm);

    Grid grid;
    int nextLine = 0;
    for (const TextRow &row : rows) {
        int rowLines = 1;
        for (const TextCell &cell : row.cells) {
            const ReportObject &object = cell.object->object;
            const int width = std::max(1, int(std::lround(cell.mm.width() / charWidthMm)));
            QStringList lines;
            for (const QString &line : cell.text.split(QLatin1Char('\n')))
                lines << (object.wordWrap ? wrapped(line, width) : QStringList {line});
            for (int i = 0; i < lines.size(); ++i) {
                const QString &line = lines.at(i);
                // Example with 2 mm characters and a box from 10 to 30 mm (width 10): a
                // left-aligned text starts at column 5, a right-aligned "abcd" at 15 - 4 = 11, and
                // a centred one at 5 + (10 - 4) / 2 = 8. A line wider than the box can give a
                // column left of the box or below zero; Grid::write() raises a negative column to
                // 0.
                int column = int(std::lround(cell.mm.left() / charWidthMm));
                if (object.hAlign == HAlign::Right)
                    column = int(std::lround(cell.mm.right() / charWidthMm)) - int(line.size());
                else if (object.hAlign == HAlign::Center)
                    column += (width - int(line.size())) / 2;
                grid.write(nextLine + i, column, line);
            }
            rowLines = std::max(rowLines, int(lines.size()));
        }
        // The following row starts below the last line of the row's tallest cell.
        nextLine += rowLines;
    }
    return grid.finished();
}

} // namespace pesavanti::labels::exports
