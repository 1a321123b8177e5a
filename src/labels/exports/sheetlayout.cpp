/*
 * Places the texts and pictures of many pages on one spreadsheet grid. Columns are shared by all
 * pages: a first pass collects every text's left edge and the widest paper. Rows belong to each
 * page and are stacked, and pageFirstRows records where each page starts. Pictures point into
 * `pages`, which must outlive the layout.
 */
#include "labels/exports/sheetlayout.h"

#include "labels/exports/textlayout.h"

#include <QRegularExpression>

#include <algorithm>

namespace pesavanti::labels::exports {

namespace {

// Edges closer than this share a column or a row (mm).
constexpr double EdgeToleranceMm = 1.0;

// Sorted edges, those within the tolerance of the previous one dropped.
std::vector<double> mergedEdges(std::vector<double> edges)
{
    std::sort(edges.begin(), edges.end());
    std::vector<double> merged;
    for (double edge : edges) {
        // Each edge is compared with the last one kept: 0, 0.4, 1.2 and 5 give 0, 1.2 and 5.
        if (merged.empty() || edge - merged.back() >= EdgeToleranceMm)
            merged.push_back(edge);
    }
    return merged;
}

// The index of the last edge at or before `position` (allowing the tolerance).
int indexAt(const std::vector<double> &edges, double position)
{
    // A position before the first edge gives 0, never -1. With edges 0, 20 and 50, position 19.6
    // gives 1, since 20 lies within half the tolerance.
    int index = 0;
    for (int i = 0; i < int(edges.size()); ++i) {
        if (edges[std::size_t(i)] <= position + EdgeToleranceMm / 2)
            index = i;
    }
    return index;
}

bool isPicture(const PreparedObject &prepared)
{
    const ReportObject &object = prepared.object;
    if (!object.visible || object.drawsNothing || !prepared.error.isEmpty())
        return false;
    switch (object.kind) {
    case ObjectKind::Barcode:
    case ObjectKind::Picture:
    case ObjectKind::Shape:
    case ObjectKind::CheckBox:
    case ObjectKind::Gradient:
    case ObjectKind::Line:
        return true;
    case ObjectKind::Text:
    case ObjectKind::RichText:
        return object.rotation % 360 != 0; // a turned text does not fit a cell
    case ObjectKind::Table:
    case ObjectKind::Other:
        break;
    }
    return false;
}

} // namespace

std::optional<double> plainNumber(const QString &text)
{
    // Allows at most 15 digits on each side of the point, and no leading zero but a lone one.
    // "0.5" and "-12" pass; "007", "+1" and ".5" do not.
    static const QRegularExpression number(
        QStringLiteral("^-?(0|[1-9][0-9]{0,14})(\\.[0-9]{1,15})?$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}

QString numberFormatOf(const QString &text)
{
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // One zero per decimal of the text: "35.50" has its point at 2 of 5 characters, giving "0.00".
    return point < 0 ? QStringLiteral("0")
                     : QStringLiteral("0.") + QString(text.size() - point - 1, QLatin1Char('0'));
}

SheetLayout sheetLayout(const std::vector<PreparedPage> &pages)
{
    SheetLayout layout;
    std::vector<std::vector<TextRow>> rowsOfPages;
    // The edge at 0 makes the first column start at the paper's left, so the space before the
    // first text keeps its width.
    std::vector<double> leftEdges {0};
    double widest = 0;
    for (const PreparedPage &page : pages) {
        rowsOfPages.push_back(textRows(page));
        for (const TextRow &row : rowsOfPages.back()) {
            for (const TextCell &cell : row.cells)
                leftEdges.push_back(cell.mm.left());
        }
        widest = std::max(widest, page.paperMm.width());
    }
    const std::vector<double> columns = mergedEdges(leftEdges);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // The last column reaches the widest paper and is at least 10 mm wide: edges 0, 30 and 80
        // on 100 mm paper give 30, 50 and 20 mm.
        const double end
            = i + 1 < columns.size() ? columns[i + 1] : std::max(widest, columns[i] + 10);
        layout.columnWidthsMm.push_back(end - columns[i]);
    }

    int firstRow = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const PreparedPage &page = pages[p];
        const std::vector<TextRow> &textRowsOfPage = rowsOfPages[p];
        std::vector<double> tops {0};
        for (const TextRow &row : textRowsOfPage)
            tops.push_back(row.topMm);
        tops = mergedEdges(tops);
        layout.pageFirstRows.push_back(firstRow);
        for (std::size_t i = 0; i < tops.size(); ++i) {
            // Likewise, the last row runs to the page's bottom and is at least 1 mm high; every
            // row is cut to the spreadsheet limit.
            const double end
                = i + 1 < tops.size() ? tops[i + 1] : std::max(page.paperMm.height(), tops[i] + 1);
            layout.rowHeightsMm.push_back(std::min(end - tops[i], MaxRowHeightMm));
        }
        for (const TextRow &row : textRowsOfPage) {
            const int rowIndex = firstRow + indexAt(tops, row.topMm);
            int lastColumn = -1;
            for (const TextCell &cell : row.cells) {
                // Two texts that start in one column: the second takes the next.
                const int column = std::max(indexAt(columns, cell.mm.left()), lastColumn + 1);
                lastColumn = column;
                // A barcode's data is a code, kept as written (leading zeros, all digits).
                const std::optional<double> number
                    = cell.object->object.kind == ObjectKind::Barcode ? std::nullopt
                                                                      : plainNumber(cell.text);
                layout.cells.push_back({rowIndex, column, cell.text, number,
                                        number ? numberFormatOf(cell.text) : QString(),
                                        cell.object});
            }
        }
        for (const PreparedObject &prepared : page.objects) {
            if (!isPicture(prepared))
                continue;
            const QRectF box = prepared.object.geometry.normalized();
            // Objects that stick out above or left of the paper are placed at its edge, and the
            // offset from the cell's corner is never negative.
            const double left = std::max(0.0, box.left());
            const double top = std::max(0.0, box.top());
            const int column = indexAt(columns, left);
            const int row = indexAt(tops, top);
            layout.pictures.push_back({firstRow + row, column,
                                       std::max(0.0, left - columns[std::size_t(column)]),
                                       std::max(0.0, top - tops[std::size_t(row)]), &prepared});
        }
        // The next page starts below every row of this one, including the empty rows before its
        // first text.
        firstRow += int(tops.size());
    }
    for (const SheetCell &cell : layout.cells) {
        while (int(layout.columnWidthsMm.size()) <= cell.column)
            layout.columnWidthsMm.push_back(10);
    }
    std::stable_sort(layout.cells.begin(), layout.cells.end(),
                     [](const SheetCell &a, const SheetCell &b) {
                         return a.row != b.row ? a.row < b.row : a.column < b.column;
                     });
    return layout;
}

} // namespace pesavanti::labels::exports
