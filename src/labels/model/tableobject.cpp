/*
 * Lays out a table element as text cells in millimetres. Column widths and row heights, stored in
 * pixels, become running edges. For example, widths of 10, 20 and 30 mm give left edges 0, 10, 30
 * and 60, and the table is 60 mm wide. The table's font is resolved once from `inherited` and
 * passed to every cell. Each cell's box is then cut from the edges by its column, row and spans.
 */
#include "labels/model/kindreaders.h"

#include "labels/model/propertyvalues.h"
#include "labels/model/reportitems.h"
#include "labels/model/xmltree.h"

#include <set>
#include <utility>

namespace pesavanti::labels::tableobject {

namespace {

// A table larger than this is not a label's table: its cells are not laid out.
constexpr int MaxCells = 10000;

} // namespace

void read(XmlElement &e, ReportObject &table, const FontSpec &inherited)
{
    std::vector<double> columnsMm;
    std::vector<XmlElement *> rows;
    for (XmlElement *child : e.children()) {
        if (child->name() == QLatin1String("TfrxTableColumn"))
            columnsMm.push_back(fr3::number(*child, u"Width", 0) / PixelsPerMillimetre);
        else if (child->name() == QLatin1String("TfrxTableRow"))
            rows.push_back(child);
    }
    // columnLeft has one more entry than there are columns, so columnLeft[column + colSpan] is
    // always in range once colSpan is clamped.
    std::vector<double> columnLeft {0};
    for (double width : columnsMm)
        columnLeft.push_back(columnLeft.back() + width);
    std::vector<double> rowTop {0};
    for (XmlElement *row : rows)
        rowTop.push_back(rowTop.back() + fr3::number(*row, u"Height", 0) / PixelsPerMillimetre);
    table.geometry.setSize(QSizeF(columnLeft.back(), rowTop.back()));

    const FontSpec tableFont = items::font(e, inherited);
    std::set<std::pair<int, int>> covered;
    int cellCount = 0;
    for (int r = 0; r < int(rows.size()); ++r) {
        int c = 0;
        for (XmlElement *cellElement : rows[r]->children()) {
            if (cellElement->name() != QLatin1String("TfrxTableCell"))
                continue;
            // The column index advances for every TfrxTableCell, including skipped ones, so a
            // row's cells keep their file positions.
            const int column = c++;
            // Because of short-circuiting, cellCount only counts cells that are inside the columns
            // and not covered. Past MaxCells, the remaining cells are dropped.
            if (column >= int(columnsMm.size()) || covered.count({r, column})
                || ++cellCount > MaxCells)
                continue;
            // Spans are clamped to the table's edge. On three columns, a cell in column 1 with
            // ColSpan 5 gets 2 and is 30 − 10 = 20 mm wide.
            const int colSpan = std::clamp(fr3::integer(*cellElement, u"ColSpan", 1), 1,
                                           int(columnsMm.size()) - column);
            const int rowSpan
                = std::clamp(fr3::integer(*cellElement, u"RowSpan", 1), 1, int(rows.size()) - r);
            for (int dr = 0; dr < rowSpan; ++dr) {
                for (int dc = 0; dc < colSpan; ++dc) {
                    // Only the cell's own position (0, 0) stays uncovered.
                    if (dr || dc)
                        covered.insert({r + dr, column + dc});
                }
            }
            ReportObject cell = items::readObject(*cellElement, tableFont);
            cell.kind = ObjectKind::Text;
            cell.geometry = QRectF(columnLeft[column], rowTop[r],
                                   columnLeft[column + colSpan] - columnLeft[column],
                                   rowTop[r + rowSpan] - rowTop[r]);
            cell.element = nullptr; // cells are kept in the file as they were read
            table.cells.push_back(std::move(cell));
        }
    }
}

} // namespace pesavanti::labels::tableobject
