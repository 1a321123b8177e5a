/*
 * Writes the layout from sheetLayout() as an XML spreadsheet built in memory with
 * QXmlStreamWriter. A first pass gives every cell a style ID, collecting one CellStyle per
 * distinct key. The document then holds the properties, the styles, and one table with a Column
 * per layout column and a Row per layout row carrying that row's cells. The worksheet options and
 * row page breaks follow, and the bytes go to writeWholeFile() in one piece. Progress is reported
 * as rows complete each page, and once more at the end.
 */
#include "labels/exports/sheetlayout.h"
#include "labels/exports/spreadsheetexport.h"

#include <QBuffer>
#include <QDateTime>
#include <QMap>
#include <QXmlStreamWriter>

namespace pesavanti::labels::exports {

namespace {

const QString Spreadsheet = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
const QString Office = QStringLiteral("urn:schemas-microsoft-com:office:office");
const QString Excel = QStringLiteral("urn:schemas-microsoft-com:office:excel");

double points(double mm)
{
    // 72 points per inch: 25.4 mm gives 72.
    return mm * 72 / 25.4;
}

QString number(double value)
{
    // Fixed two decimals, used both in style keys and in the file: 72 becomes "72.00".
    return QString::number(value, 'f', 2);
}

// The look of a cell, written once per distinct look as a style.
struct CellStyle {
    FontSpec font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wrap = true;
    FrameSpec frame;
    QColor fill;
    QString numberFormat;

    // Cells whose attributes give the same text here share one style. The key covers every
    // attribute writeStyle() uses, frame.widthPx included, since it sets the border weight.
    QString key() const
    {
        return QStringList {font.name,
                            number(font.heightPx),
                            QString::number(font.bold),
                            QString::number(font.italic),
                            QString::number(font.underline),
                            QString::number(font.strikeOut),
                            font.color.name(),
                            QString::number(int(hAlign)),
                            QString::number(int(vAlign)),
                            QString::number(wrap),
                            QString::number(frame.lines),
                            number(frame.widthPx),
                            frame.color.name(),
                            fill.isValid() ? fill.name() : QString(),
                            numberFormat}
            .join(QLatin1Char('|'));
    }
};

CellStyle styleOf(const ReportObject &object, const QString &numberFormat)
{
    CellStyle style;
    style.numberFormat = numberFormat;
    style.font = object.font;
    style.hAlign = object.hAlign;
    style.vAlign = object.vAlign;
    style.wrap = object.wordWrap;
    style.frame = object.frame;
    // A fill is kept only when it is valid, not fully transparent and not of brush style
    // "bsClear"; otherwise the style's fill stays invalid and no Interior element is written.
    if (object.fill.isValid() && object.fill.alpha() > 0 && object.brushStyle != u"bsClear")
        style.fill = object.fill;
    return style;
}

void writeStyle(QXmlStreamWriter &xml, const QString &id, const CellStyle &style)
{
    xml.writeStartElement(Spreadsheet, QStringLiteral("Style"));
    xml.writeAttribute(Spreadsheet, QStringLiteral("ID"), id);
    // Alignment is always written; Block maps to Justify, and any horizontal value other than
    // Right, Center or Block maps to Left.
    xml.writeEmptyElement(Spreadsheet, QStringLiteral("Alignment"));
    const char *horizontal = style.hAlign == HAlign::Right ? "Right"
        : style.hAlign == HAlign::Center                   ? "Center"
        : style.hAlign == HAlign::Block                    ? "Justify"
                                                           : "Left";
    const char *vertical = style.vAlign == VAlign::Bottom ? "Bottom"
        : style.vAlign == VAlign::Center                  ? "Center"
                                                          : "Top";
    xml.writeAttribute(Spreadsheet, QStringLiteral("Horizontal"), QLatin1String(horizontal));
    xml.writeAttribute(Spreadsheet, QStringLiteral("Vertical"), QLatin1String(vertical));
    if (style.wrap)
        xml.writeAttribute(Spreadsheet, QStringLiteral("WrapText"), QStringLiteral("1"));
    if (style.frame.lines != 0) {
        xml.writeStartElement(Spreadsheet, QStringLiteral("Borders"));
        const std::pair<int, const char *> sides[] {
            {1, "Left"}, {2, "Right"}, {4, "Top"}, {8, "Bottom"}};
        // `frame.lines` is a bit set (1 left, 2 right, 4 top, 8 bottom), so a value of 12 writes
        // only the Top and Bottom borders.
        for (const auto &[bit, side] : sides) {
            if (!(style.frame.lines & bit))
                continue;
            xml.writeEmptyElement(Spreadsheet, QStringLiteral("Border"));
            xml.writeAttribute(Spreadsheet, QStringLiteral("Position"), QLatin1String(side));
            xml.writeAttribute(Spreadsheet, QStringLiteral("LineStyle"),
                               QStringLiteral("Continuous"));
            // The weight is the frame width truncated and clamped to 1 to 3: 0.5 px gives 1, 2.7
            // px gives 2, and 4 px gives 3.
            xml.writeAttribute(Spreadsheet, QStringLiteral("Weight"),
                               QString::number(std::clamp(int(style.frame.widthPx), 1, 3)));
            xml.writeAttribute(
                Spreadsheet, QStringLiteral("Color"),
                (style.frame.color.isValid() ? style.frame.color : QColor(Qt::black)).name());
        }
        xml.writeEndElement();
    }
    xml.writeEmptyElement(Spreadsheet, QStringLiteral("Font"));
    xml.writeAttribute(Spreadsheet, QStringLiteral("FontName"), style.font.name);
    // Pixel heights at 96 dpi times 0.75 give points: 16 px is written as "12.00".
    xml.writeAttribute(Spreadsheet, QStringLiteral("Size"), number(style.font.heightPx * 0.75));
    xml.writeAttribute(Spreadsheet, QStringLiteral("Color"),
                       style.font.color.isValid() ? style.font.color.name()
                                                  : QStringLiteral("#000000"));
    if (style.font.bold)
        xml.writeAttribute(Spreadsheet, QStringLiteral("Bold"), QStringLiteral("1"));
    if (style.font.italic)
        xml.writeAttribute(Spreadsheet, QStringLiteral("Italic"), QStringLiteral("1"));
    if (style.font.underline)
        xml.writeAttribute(Spreadsheet, QStringLiteral("Underline"), QStringLiteral("Single"));
    if (style.font.strikeOut)
        xml.writeAttribute(Spreadsheet, QStringLiteral("StrikeThrough"), QStringLiteral("1"));
    if (!style.numberFormat.isEmpty()) {
        xml.writeEmptyElement(Spreadsheet, QStringLiteral("NumberFormat"));
        xml.writeAttribute(Spreadsheet, QStringLiteral("Format"), style.numberFormat);
    }
    if (style.fill.isValid()) {
        xml.writeEmptyElement(Spreadsheet, QStringLiteral("Interior"));
        xml.writeAttribute(Spreadsheet, QStringLiteral("Color"), style.fill.name());
        xml.writeAttribute(Spreadsheet, QStringLiteral("Pattern"), QStringLiteral("Solid"));
    }
    xml.writeEndElement();
}

} // namespace

void exportXmlSpreadsheet(const std::vector<PreparedPage> &pages, const QString &path,
                          const QString &title, const Options &options)
{
    const SheetLayout layout = sheetLayout(pages);
    // Keyed by style key; IDs are given in order of first use (s1, s2 and so on), while the Styles
    // element lists the styles in key order.
    QMap<QString, std::pair<QString, CellStyle>> styles; // key -> (id, style)
    std::vector<QString> styleIds;
    for (const SheetCell &cell : layout.cells) {
        const CellStyle style = styleOf(cell.object->object, cell.numberFormat);
        auto found = styles.find(style.key());
        if (found == styles.end())
            found
                = styles.insert(style.key(), {QStringLiteral("s%1").arg(styles.size() + 1), style});
        // styleIds runs parallel to layout.cells, so the row loop below finds each cell's ID at
        // the same index.
        styleIds.push_back(found->first);
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeProcessingInstruction(QStringLiteral("mso-application"),
                                   QStringLiteral("progid=\"Excel.Sheet\""));
    xml.writeNamespace(Office, QStringLiteral("o"));
    xml.writeNamespace(Excel, QStringLiteral("x"));
    xml.writeNamespace(Spreadsheet, QStringLiteral("ss"));
    // The spreadsheet namespace is also bound to ss, besides being the default, so that its
    // attributes can carry a prefix; attributes never take the default namespace.
    xml.writeDefaultNamespace(Spreadsheet);
    xml.writeStartElement(Spreadsheet, QStringLiteral("Workbook"));

    xml.writeStartElement(Office, QStringLiteral("DocumentProperties"));
    xml.writeTextElement(Office, QStringLiteral("Title"), title);
    xml.writeTextElement(Office, QStringLiteral("Author"), QStringLiteral("Pesavanti"));
    xml.writeTextElement(Office, QStringLiteral("Created"),
                         QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    xml.writeEndElement();

    xml.writeStartElement(Spreadsheet, QStringLiteral("Styles"));
    for (const auto &[id, style] : styles)
        writeStyle(xml, id, style);
    xml.writeEndElement();

    xml.writeStartElement(Spreadsheet, QStringLiteral("Worksheet"));
    xml.writeAttribute(Spreadsheet, QStringLiteral("Name"), QStringLiteral("Etiqueta"));
    xml.writeStartElement(Spreadsheet, QStringLiteral("Table"));
    for (double width : layout.columnWidthsMm) {
        xml.writeEmptyElement(Spreadsheet, QStringLiteral("Column"));
        xml.writeAttribute(Spreadsheet, QStringLiteral("Width"), number(points(width)));
    }
    std::size_t next = 0;
    std::size_t page = 0;
    for (int row = 0; row < int(layout.rowHeightsMm.size()); ++row) {
        xml.writeStartElement(Spreadsheet, QStringLiteral("Row"));
        xml.writeAttribute(Spreadsheet, QStringLiteral("Height"),
                           number(points(layout.rowHeightsMm[std::size_t(row)])));
        // Cells are taken in list order while their row matches the current one, so this writes
        // every cell only when layout.cells is ordered by row. Rows without cells are still
        // written, with their height.
        for (; next < layout.cells.size() && layout.cells[next].row == row; ++next) {
            const SheetCell &cell = layout.cells[next];
            xml.writeStartElement(Spreadsheet, QStringLiteral("Cell"));
            // Index is 1-based, so column 0 is written as 1; it lets empty columns between cells
            // be skipped.
            xml.writeAttribute(Spreadsheet, QStringLiteral("Index"),
                               QString::number(cell.column + 1));
            xml.writeAttribute(Spreadsheet, QStringLiteral("StyleID"), styleIds[next]);
            xml.writeStartElement(Spreadsheet, QStringLiteral("Data"));
            // A number cell is marked Number but written from its text, just as a string cell is.
            xml.writeAttribute(Spreadsheet, QStringLiteral("Type"),
                               cell.number ? QStringLiteral("Number") : QStringLiteral("String"));
            xml.writeCharacters(cell.text);
            xml.writeEndElement();
            xml.writeEndElement();
        }
        xml.writeEndElement();
        // After row `row`, row + 1 rows are done, and each page whose successor starts at or
        // before that count is complete. Example: with pageFirstRows {0, 12}, page 1 of 2 is
        // reported after row 11.
        while (page + 1 < layout.pageFirstRows.size()
               && layout.pageFirstRows[page + 1] <= row + 1) {
            ++page;
            report(options, int(page), int(pages.size()));
        }
    }
    xml.writeEndElement(); // Table

    xml.writeStartElement(Excel, QStringLiteral("WorksheetOptions"));
    xml.writeEmptyElement(Excel, QStringLiteral("DoNotDisplayGridlines"));
    xml.writeEndElement();
    // Written only with two or more pages; a single page gets no PageBreaks element.
    if (layout.pageFirstRows.size() > 1) {
        xml.writeStartElement(Excel, QStringLiteral("PageBreaks"));
        xml.writeStartElement(Excel, QStringLiteral("RowBreaks"));
        // Example: a page starting at 0-based row 12 writes 12, the previous page's last row
        // counted from 1.
        for (std::size_t i = 1; i < layout.pageFirstRows.size(); ++i) {
            xml.writeStartElement(Excel, QStringLiteral("RowBreak"));
            // The last row of the page before (counted from 1).
            xml.writeTextElement(Excel, QStringLiteral("Row"),
                                 QString::number(layout.pageFirstRows[i]));
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement(); // Worksheet
    xml.writeEndElement(); // Workbook
    xml.writeEndDocument();
    writeWholeFile(path, bytes);
    report(options, int(pages.size()), int(pages.size()));
}

} // namespace pesavanti::labels::exports
