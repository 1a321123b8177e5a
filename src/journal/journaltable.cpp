/*
 * Turns journal entries and daily article totals into Tables of display texts, then serialises a
 * Table as semicolon CSV or as an Excel XML spreadsheet. entriesTable and statsTable build header
 * and rows in matching column order. csvOf and xmlSpreadsheetOf just walk the header, then each
 * row, so a row must hold as many cells as the header for the columns to line up. Amounts and
 * weights go through the shared number formatting, and the XML writer detects plain numeric cells
 * again by pattern.
 */
#include "journal/journaltable.h"

#include "common/csvfield.h"
#include "common/numberformat.h"
#include "journal/journalchain.h"

#include <QRegularExpression>

namespace pesavanti::journal {

namespace {

QString localTime(const QDateTime &time)
{
    // Day first, 24-hour clock, seconds included; an invalid QDateTime gives an empty text.
    return time.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

bool isNumber(const QString &text)
{
    // Compiled once and shared by every call. An optional minus, then digits, then an optional dot
    // with digits: "-12.50" matches, but "1e3", ".5" and "12." do not.
    static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    return number.match(text).hasMatch();
}

} // namespace

QString amountText(double amount)
{
    return numbers::formatAmount(amount);
}

QString weightText(double kilograms)
{
    return numbers::formatWeight(kilograms);
}

Table entriesTable(const std::vector<JournalEntry> &entries, bool complete)
{
    Table table;
    table.header = QStringList {QStringLiteral("Entrada"),
                                QStringLiteral("Fecha y hora"),
                                QStringLiteral("Estado"),
                                QStringLiteral("Origen"),
                                QStringLiteral("Reimpresión de"),
                                QStringLiteral("Usuario"),
                                QStringLiteral("Empresa"),
                                QStringLiteral("Equipo"),
                                QStringLiteral("Clave"),
                                QStringLiteral("Artículo"),
                                QStringLiteral("Precio unitario"),
                                QStringLiteral("Desc./Inc."),
                                QStringLiteral("Precio"),
                                QStringLiteral("Peso (kg)"),
                                QStringLiteral("Total"),
                                QStringLiteral("Códigos de barras"),
                                QStringLiteral("Plantilla"),
                                QStringLiteral("Impresora"),
                                QStringLiteral("Copias"),
                                QStringLiteral("Trabajo"),
                                QStringLiteral("Error")};
    // These 18 headers must stay in the order of the 18 cells appended below when complete is set;
    // adding a column means changing both lists.
    if (complete)
        table.header << QStringLiteral("Fecha y hora UTC") << QStringLiteral("Id. artículo")
                     << QStringLiteral("Peso mostrado") << QStringLiteral("Respuesta de la báscula")
                     << QStringLiteral("Protocolo") << QStringLiteral("Estable")
                     << QStringLiteral("Campos de código") << QStringLiteral("Lectura de códigos")
                     << QStringLiteral("SHA-256 de la plantilla") << QStringLiteral("Variables")
                     << QStringLiteral("Resultado UTC") << QStringLiteral("Hash anterior")
                     << QStringLiteral("Hash") << QStringLiteral("Hash del resultado")
                     << QStringLiteral("Copias enviadas") << QStringLiteral("Plantillas heredadas")
                     << QStringLiteral("Conjunto de datos") << QStringLiteral("Fila");
    for (const JournalEntry &e : entries) {
        // Also 21 cells, one per base header, in the same order.
        QStringList row {QString::number(e.id),
                         localTime(e.printedLocal),
                         statusText(e.status),
                         sourceText(e.source),
                         e.reprintOf ? QString::number(e.reprintOf) : QString(),
                         e.user,
                         e.company,
                         e.computer,
                         e.articleKey,
                         e.articleName,
                         amountText(e.unitPrice),
                         amountText(e.adjustment),
                         amountText(e.price),
                         weightText(e.weightKg),
                         amountText(e.total),
                         e.barcodes.join(QLatin1Char(' ')),
                         e.templateName,
                         e.printer,
                         QString::number(e.copiesSent > 0 ? e.copiesSent : e.copies),
                         e.job,
                         e.error};
        // scaleStable is optional, so unset is blank, otherwise sí or no. A negative copiesSent is
        // blank, but 0 is shown as 0. Newlines in the parents' text become spaces so the cell
        // holds one line.
        if (complete)
            row << timeText(e.printedUtc) << QString::number(e.articleId) << e.weightShown
                << e.scaleReply << e.scaleProtocol
                << (e.scaleStable ? (*e.scaleStable ? QStringLiteral("sí") : QStringLiteral("no"))
                                  : QString())
                << e.codeFields << e.readBack << e.templateSha256 << variablesText(e.variables)
                << timeText(e.outcomeUtc) << e.previousHash << e.hash << e.outcomeHash
                << (e.copiesSent >= 0 ? QString::number(e.copiesSent) : QString())
                << parentsText(e.parents).replace(QLatin1Char('\n'), QLatin1Char(' ')) << e.dataSet
                << e.dataOrigin;
        table.rows.push_back(row);
    }
    return table;
}

Table statsTable(const std::vector<DayArticle> &rows)
{
    Table table;
    table.header = QStringList {QStringLiteral("Fecha"),      QStringLiteral("Clave"),
                                QStringLiteral("Artículo"),   QStringLiteral("Etiquetas"),
                                QStringLiteral("Kilogramos"), QStringLiteral("Importe")};
    // Dates only, with no time, one row per DayArticle in the order given.
    for (const DayArticle &row : rows)
        table.rows.push_back({row.day.toString(QStringLiteral("dd/MM/yyyy")), row.articleKey,
                              row.articleName, QString::number(row.totals.labels),
                              weightText(row.totals.kilograms), amountText(row.totals.amount)});
    return table;
}

QByteArray csvOf(const Table &table)
{
    QString csv;
    // Each field goes through csvField before joining, so the quoting of separators and quotes is
    // left to that helper. Every line, the last included, ends in CRLF.
    const auto line = [&](const QStringList &fields) {
        QStringList quoted;
        for (const QString &field : fields)
            quoted << csvField(field);
        csv += quoted.join(QLatin1Char(';')) + QLatin1String("\r\n");
    };
    line(table.header);
    for (const QStringList &row : table.rows)
        line(row);
    // The byte-order mark is prepended once, ahead of the header line, not per row.
    return QByteArray("\xEF\xBB\xBF") + csv.toUtf8();
}

QByteArray xmlSpreadsheetOf(const Table &table, const QString &sheetName)
{
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
        "<Styles><Style ss:ID=\"h\"><Font ss:Bold=\"1\"/></Style></Styles>\n");
    // The sheet name is escaped because it lands inside an XML attribute.
    xml += QStringLiteral("<Worksheet ss:Name=\"%1\">\n<Table>\n").arg(sheetName.toHtmlEscaped());
    const auto row = [&](const QStringList &cells, bool header) {
        xml += QStringLiteral("<Row>");
        for (const QString &cell : cells) {
            // Header cells are always String, even if they look numeric. Data cells matching
            // isNumber become Number, so "12.5" is numeric while "12,5" stays String.
            const bool number = !header && isNumber(cell);
            xml += QStringLiteral("<Cell%1><Data ss:Type=\"%2\">%3</Data></Cell>")
                       .arg(header ? QStringLiteral(" ss:StyleID=\"h\"") : QString(),
                            number ? QStringLiteral("Number") : QStringLiteral("String"),
                            cell.toHtmlEscaped());
        }
        xml += QStringLiteral("</Row>\n");
    };
    row(table.header, true);
    for (const QStringList &cells : table.rows)
        row(cells, false);
    xml += QStringLiteral("</Table>\n</Worksheet>\n</Workbook>\n");
    // Encoded as UTF-8 to match the declaration, with no byte-order mark, unlike csvOf.
    return xml.toUtf8();
}

} // namespace pesavanti::journal
