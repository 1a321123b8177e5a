// Exports of prepared labels, each read back with the tool a user would open
// it with: pdftotext and pdfinfo, zbarimg, Python's csv and XML readers,
// unzip; and text sent raw to a CUPS queue.

#include "common/error.h"
#include "errorof.h"
#include "labelreadback.h"
#include "labels/exports/pdfviewerpreferences.h"
#include "labels/exports/rawprint.h"
#include "labels/exports/spreadsheetexport.h"
#include "labels/exports/textexports.h"
#include "labels/exports/textlayout.h"
#include "labels/report.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::labels;
using exports::Format;
using pesavanti::test::errorOf;

namespace {

// Path to the shipped 60 x 40 mm template; most tests load it directly, or copy it with more rows
// through multiPageLabel.
const QString Label60 = QStringLiteral(PESAVANTI_REPORTES_DIR "/Etiqueta 60x40.fr3");
// The barcode of the shipped label with the values it declares.
const QString Label60Barcode = QStringLiteral("2010010035501");
// The shipped label's texts, in reading order, one line per band line.
const QStringList Label60Rows {"Queso Oaxaca", "Clave: 1001|Total\n$43.81", "Precio/kg: $35.50",
                               "Peso: 1.234 kg"};

// Gives an empty string when the file cannot be opened, so a missing export fails the comparison
// that follows instead of stopping the test.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs a Python script (the script's argv[1:] are `arguments`) and reads its
// standard output as JSON.
QJsonValue python(const QString &script, const QStringList &arguments)
{
    // The script is passed inline with -c, so its own sys.argv[1:] are the paths given after it.
    const test::ProcessResult result = test::runTool(
        QStringLiteral("python3"), QStringList {QStringLiteral("-c"), script} + arguments);
    // A Python error is only logged; the caller then gets a null value, which strings() turns into
    // an empty list that fails the comparison.
    if (result.exitCode != 0)
        qWarning().noquote() << result.err;
    // Only a top-level JSON array counts as a result; any other output, including an object or
    // unparsable text, gives a null value.
    const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue();
}

// Turns each element to a string; a non-string element becomes an empty string, and a null or
// non-array value gives an empty list.
QStringList strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list << item.toString();
    return list;
}

// Right-to-left scripts come back from a PDF reordered.
bool hasRightToLeft(const QString &text)
{
    // Both the plain right-to-left class and the Arabic letter class count, so Hebrew and Arabic
    // texts are both excluded from the PDF comparison.
    return std::any_of(text.begin(), text.end(), [](QChar character) {
        return character.direction() == QChar::DirR || character.direction() == QChar::DirAL;
    });
}

// A text object of `text` at `left`, `top` (mm), `width` x `height` mm.
PreparedObject textObject(const QString &text, double left, double top, double width = 20,
                          double height = 4)
{
    // Every helper object uses a 13 px font with wrapping off, so the text and grid tests can
    // reason from one known character width.
    PreparedObject prepared;
    prepared.object.kind = ObjectKind::Text;
    prepared.object.text = text;
    prepared.object.geometry = QRectF(left, top, width, height);
    prepared.object.font.heightPx = 13;
    prepared.object.wordWrap = false;
    return prepared;
}

} // namespace

// One temporary folder is shared by every slot, so each test writes under its own file names, and
// multiPageLabel's copies persist from one test to the next.
class TestExports : public QObject {
    Q_OBJECT

private slots:
    void textRowsFollowReadingOrder_data();
    void textRowsFollowReadingOrder();
    void characterGrid_data();
    void characterGrid();
    void csvReadsBackWithPythonsCsv();
    void plainTextOfAMultiPageLabel();
    void imagesReadBack_data();
    void imagesReadBack();
    void htmlHasTextAsTextAndPicturesBeside();
    void xmlSpreadsheetPlacesTextsInCells();
    void xlsxHoldsCellsAndPictures();
    void pdfRecordsWhoMadeIt();
    void everyExportReportsItsProgress();
    void failedExportsKeepTheEarlierFile();
    void commandLineWritesEveryFormat();
    void rawTextReachesTheCupsQueue();
    void realTemplatesExportToEveryFormat();

private:
    // The shipped 60 x 40 label printed `rows` times: one page each.
    QString multiPageLabel(int rows);

    // Removed with all exported files when the test object is destroyed.
    QTemporaryDir m_dir;
};

// Files are named after the row count, so each count is saved once and reused by later tests; for
// example multiPageLabel(2) writes paginas-2.fr3 only on its first call.
QString TestExports::multiPageLabel(int rows)
{
    const QString path = m_dir.filePath(QStringLiteral("paginas-%1.fr3").arg(rows));
    if (!QFileInfo::exists(path)) {
        Template plantilla = Template::load(Label60);
        // Raising the first band's row count of the first page is what repeats the label; the
        // other bands and pages are left as loaded.
        plantilla.pages().front().bands.front().rowCount = rows;
        plantilla.save(path);
    }
    return path;
}

void TestExports::textRowsFollowReadingOrder_data()
{
    QTest::addColumn<std::vector<PreparedObject>>("objects");
    QTest::addColumn<QStringList>("rows");

    // Rows are ordered by top and cells within a row by left, whatever order the objects come in:
    // the two at top 2 mm form the first row, Izquierda (left 2) before Derecha (left 30).
    QTest::newRow("out of order on the page")
        << std::vector<PreparedObject> {textObject("Abajo", 2, 20), textObject("Derecha", 30, 2),
                                        textObject("Izquierda", 2, 2)}
        << QStringList {"Izquierda|Derecha", "Abajo"};
    // Tops of 2 and 2.8 mm land in one row, while 7 mm starts a new one; B still follows A because
    // its left edge is further right.
    QTest::newRow("tops a little apart share a line")
        << std::vector<PreparedObject> {textObject("B", 30, 2.8), textObject("A", 2, 2),
                                        textObject("C", 2, 7)}
        << QStringList {"A|B", "C"};
    // Both the empty and the all-space text give no cell; the CRLF pairs become LF and the
    // trailing spaces and final line break are dropped, leaving one row.
    QTest::newRow("empty and blank texts left out, line ends kept")
        << std::vector<PreparedObject> {textObject("", 2, 2), textObject("  ", 30, 2),
                                        textObject("Uno\r\nDos  \r\n", 2, 8)}
        << QStringList {"Uno\nDos"};
    // Only visible Text objects produce cells: the hidden text and the barcode, though they carry
    // text, are skipped, leaving Visible alone.
    PreparedObject hidden = textObject("Oculto", 2, 2);
    hidden.object.visible = false;
    PreparedObject barcode = textObject("7501234567890", 2, 10);
    barcode.object.kind = ObjectKind::Barcode;
    QTest::newRow("hidden objects and barcodes are not texts")
        << std::vector<PreparedObject> {hidden, barcode, textObject("Visible", 2, 20)}
        << QStringList {"Visible"};
}

void TestExports::textRowsFollowReadingOrder()
{
    QFETCH(std::vector<PreparedObject>, objects);
    QFETCH(QStringList, rows);
    PreparedPage page;
    page.objects = objects;
    QStringList seen;
    // Cells of a row are joined with a bar so each expected row can be written as one string.
    for (const exports::TextRow &row : exports::textRows(page)) {
        QStringList cells;
        for (const exports::TextCell &cell : row.cells)
            cells << cell.text;
        seen << cells.join(QLatin1Char('|'));
    }
    QCOMPARE(seen, rows);
}

void TestExports::characterGrid_data()
{
    QTest::addColumn<std::vector<PreparedObject>>("objects");
    QTest::addColumn<QStringList>("lines");

    // Characters of 13 px fonts are 1.72 mm wide on the grid.
    QTest::newRow("columns kept apart, runs of empty columns shrunk to one")
        << std::vector<PreparedObject> {textObject("Precio:", 2, 2), textObject("$35.50", 40, 2),
                                        textObject("Peso: 1 kg", 2, 10)}
        << QStringList {"Precio:    $35.50", "Peso: 1 kg"};
    // Both boxes span 20 to 50 mm, so right alignment pads the shorter price with two spaces to
    // end in the same column as 123.45.
    PreparedObject price = textObject("9.99", 20, 2, 30);
    price.object.hAlign = HAlign::Right;
    PreparedObject total = textObject("123.45", 20, 10, 30);
    total.object.hAlign = HAlign::Right;
    QTest::newRow("right-aligned texts end at their box's right edge")
        << std::vector<PreparedObject> {price, total} << QStringList {"  9.99", "123.45"};
    // A 14 mm box at 1.72 mm a character holds about eight characters: uno dos (7) fits on one
    // line, adding tres would not, so the words break into three lines with no blank line before
    // fin.
    PreparedObject wrapping = textObject("uno dos tres cuatro", 2, 2, 14);
    wrapping.object.wordWrap = true;
    QTest::newRow("words wrapped to the box, no empty lines")
        << std::vector<PreparedObject> {wrapping, textObject("fin", 2, 30)}
        << QStringList {"uno dos", "tres", "cuatro", "fin"};
    // Nombre largo is 12 characters, about 20.6 mm, so Junto at 6 mm would start inside it; the
    // grid pushes Junto past it, one space apart.
    QTest::newRow("overlapping texts do not run into each other")
        << std::vector<PreparedObject> {textObject("Nombre largo", 2, 2), textObject("Junto", 6, 2)}
        << QStringList {"Nombre largo Junto"};
}

void TestExports::characterGrid()
{
    QFETCH(std::vector<PreparedObject>, objects);
    QFETCH(QStringList, lines);
    PreparedPage page;
    page.objects = objects;
    // characterLines works from the same prepared page as textRows but lays the texts on a fixed
    // character grid rather than in cells.
    QCOMPARE(exports::characterLines(page), lines);
}

// Fields with separators, quotes and line breaks come back whole; the others
// are written without quotes.
void TestExports::csvReadsBackWithPythonsCsv()
{
    Report report;
    report.loadFromFile(Label60);
    // textConstant makes the name a literal text, so its semicolon and quotes reach the CSV as
    // data, testing quoting against the semicolon delimiter.
    report.setVariable(QStringLiteral("NOMBRE_ART"),
                       Report::textConstant(QStringLiteral("Jamón; \"serrano\"")));
    const QString csv = m_dir.filePath(QStringLiteral("etiqueta.csv"));
    report.exportTo(Format::Csv, csv);

    // utf-8-sig accepts the file with or without a byte order mark, and newline='' lets the csv
    // reader keep the line break inside the quoted Total field.
    const QJsonValue rows
        = python(QStringLiteral(
                     "import csv, json, sys\n"
                     "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                     "    print(json.dumps(['|'.join(r) for r in csv.reader(f, delimiter=';')]))"),
                 {csv});
    // Python's rows are joined with a bar, so Clave: 1001|Total\n$43.81 means two fields on one
    // row; only the name row differs from the shipped texts.
    QStringList expected = Label60Rows;
    expected[0] = QStringLiteral("Jamón; \"serrano\"");
    QCOMPARE(strings(rows), expected);
    const QString raw = readText(csv);
    // Records end with CRLF, and a field with nothing special in it is written bare, as Precio/kg:
    // $35.50 shows.
    QVERIFY2(raw.contains(QStringLiteral("\r\nPrecio/kg: $35.50\r\n")), qPrintable(raw));
    // The quoted name must not be followed by a delimiter: it is the only field of its row, so it
    // must end the line.
    QVERIFY(raw.contains(QStringLiteral("\"Jamón; \"\"serrano\"\"\";")) == false);
    // Inner quotes are doubled and the whole field is quoted, so the reader gets back Jamón;
    // "serrano" exactly.
    QVERIFY(raw.contains(QStringLiteral("\"Jamón; \"\"serrano\"\"\"\r\n")));
}

// Pages follow each other separated by form feeds; nothing but the texts.
void TestExports::plainTextOfAMultiPageLabel()
{
    Report report;
    report.loadFromFile(multiPageLabel(2));
    const QString path = m_dir.filePath(QStringLiteral("etiqueta.txt"));
    report.exportTo(Format::Text, path);
    // Each page is laid out on the character grid, so Total and $43.81 keep their column across
    // two lines.
    const QString page = QStringLiteral("Queso Oaxaca\n"
                                        "Clave: 1001        Total\n"
                                        "                  $43.81\n"
                                        "Precio/kg: $35.50\n"
                                        "Peso: 1.234 kg\n");
    // The form feed separates the pages and does not follow the last one, unlike the raw print
    // test, where one follows every page.
    QCOMPARE(readText(path), page + QLatin1Char('\f') + page);
}

void TestExports::imagesReadBack_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("magic");
    // Each row pairs a format with its file name and the leading bytes its file signature must
    // start with.
    QTest::newRow("JPEG") << Format::Jpeg << "etiqueta.jpg" << QByteArray("\xFF\xD8\xFF");
    QTest::newRow("PNG") << Format::Png << "etiqueta.png" << QByteArray("\x89PNG");
    QTest::newRow("BMP") << Format::Bmp << "etiqueta.bmp" << QByteArray("BM");
    QTest::newRow("TIFF") << Format::Tiff << "etiqueta.tif" << QByteArray("II*");
}

// One image per page, the next ones named NAME-2.EXT; each barcode reads back.
void TestExports::imagesReadBack()
{
    QFETCH(Format, format);
    QFETCH(QString, file);
    QFETCH(QByteArray, magic);
    Report report;
    report.loadFromFile(multiPageLabel(2));
    const QString path = m_dir.filePath(file);
    exports::Options options;
    // At 300 dpi the 60 x 40 mm page is 60 / 25.4 * 300 ≈ 708.7 by 40 / 25.4 * 300 ≈ 472.4 pixels,
    // hence the 709 x 472 checked below with one pixel of rounding allowed.
    options.dotsPerInch = 300;
    report.exportTo(format, path, options);
    const QFileInfo info(path);
    // The second page's image is the first name with -2 before the extension, for example
    // etiqueta.png and etiqueta-2.png, both in the same folder.
    const QString second
        = m_dir.filePath(info.completeBaseName() + QStringLiteral("-2.") + info.suffix());
    for (const QString &image : {path, second}) {
        QFile bytes(image);
        QVERIFY2(bytes.open(QIODevice::ReadOnly), qPrintable(image));
        QVERIFY(bytes.read(magic.size()) == magic);
        // Each page image must hold exactly one readable barcode, the label's own.
        QCOMPARE(test::decodeBarcodes(image), QStringList {Label60Barcode});
    }
    const QImage read(path);
    QVERIFY(qAbs(read.width() - 709) <= 1 && qAbs(read.height() - 472) <= 1);
}

// The page's texts are in the HTML as text, at their places in mm; the
// barcode is a PNG beside it that reads back.
void TestExports::htmlHasTextAsTextAndPicturesBeside()
{
    Report report;
    report.loadFromFile(Label60);
    report.setVariable(QStringLiteral("NOMBRE_ART"),
                       Report::textConstant(QStringLiteral("Queso <fresco> & nata")));
    // A space in the file name makes the picture links percent-encoded, which the loop below
    // decodes before looking for the files.
    const QString path = m_dir.filePath(QStringLiteral("mi etiqueta.html"));
    report.exportTo(Format::Html, path);

    // Texts and pictures as a browser reads them: the page's text content
    // and the images' sources.
    const QJsonValue read = python(
        QStringLiteral(
            "import json, sys\n"
            "from html.parser import HTMLParser\n"
            "class P(HTMLParser):\n"
            "    def __init__(s): super().__init__(); s.texts=[]; s.imgs=[]; s.inbody=False\n"
            "    def handle_starttag(s, t, a):\n"
            "        if t == 'body': s.inbody = True\n"
            "        if t == 'img': s.imgs.append(dict(a)['src'])\n"
            "    def handle_data(s, d):\n"
            "        if s.inbody and d.strip(): s.texts.append(d.strip())\n"
            "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
            "print(json.dumps(['T:' + t for t in p.texts] + ['I:' + i for i in p.imgs]))"),
        {path});
    const QStringList items = strings(read);
    // The parser unescapes entities, so finding the name unchanged shows that the angle brackets
    // and ampersand were escaped in the file and not taken as markup.
    QVERIFY2(items.contains(QStringLiteral("T:Queso <fresco> & nata")),
             qPrintable(items.join(',')));
    QVERIFY(items.contains(QStringLiteral("T:Precio/kg: $35.50")));
    // The two-line Total text stays one text node with its line break, not two separate texts.
    QVERIFY(items.contains(QStringLiteral("T:Total\n$43.81")));
    QStringList barcodes;
    for (const QString &item : items) {
        if (!item.startsWith(QStringLiteral("I:")))
            continue;
        const QString source = QUrl::fromPercentEncoding(item.mid(2).toUtf8());
        // Pictures go in a folder named after the page plus _files, beside the HTML, and are
        // linked relatively from it.
        QVERIFY2(source.startsWith(QStringLiteral("mi etiqueta_files/")), qPrintable(source));
        const QString picture = m_dir.filePath(source);
        QVERIFY2(QFileInfo::exists(picture), qPrintable(picture));
        barcodes << test::decodeBarcodes(picture);
    }
    // Only the barcode is expected among the pictures; any other image would have to hold no
    // barcode for this comparison to pass.
    QCOMPARE(barcodes, QStringList {Label60Barcode});
    const QString html = readText(path);
    // The page box is sized in millimetres with two decimals, matching the label's 60 x 40 mm.
    QVERIFY(html.contains(QStringLiteral("width:60.00mm;height:40.00mm")));
}

// Each text in the cell of its row and column; plain numbers as numbers,
// codes with leading zeros as texts.
void TestExports::xmlSpreadsheetPlacesTextsInCells()
{
    Report report;
    report.loadFromFile(multiPageLabel(2));
    // 0042 with leading zeros must stay a String cell, and CLAVE_ART is given as a quoted
    // expression rather than a text constant.
    report.setVariable(QStringLiteral("NOMBRE_ART"), Report::textConstant(QStringLiteral("0042")));
    report.setVariable(QStringLiteral("CLAVE_ART"), QStringLiteral("'1001'"));
    const QString path = m_dir.filePath(QStringLiteral("hoja.xml"));
    report.exportTo(Format::XmlSpreadsheet, path);

    // The script records the author, then each cell as row, column, type and value, honouring
    // ss:Index when cells are skipped, and lastly every page break row from the excel namespace.
    const QJsonValue cells = python(
        QStringLiteral("import json, sys, xml.etree.ElementTree as ET\n"
                       "ns = {'ss': 'urn:schemas-microsoft-com:office:spreadsheet',\n"
                       "      'o': 'urn:schemas-microsoft-com:office:office',\n"
                       "      'x': 'urn:schemas-microsoft-com:office:excel'}\n"
                       "S = '{urn:schemas-microsoft-com:office:spreadsheet}'\n"
                       "root = ET.parse(sys.argv[1]).getroot()\n"
                       "out = ['author:' + root.find('o:DocumentProperties/o:Author', ns).text]\n"
                       "rows = root.findall('ss:Worksheet/ss:Table/ss:Row', ns)\n"
                       "for r, row in enumerate(rows, 1):\n"
                       "    c = 0\n"
                       "    for cell in row.findall('ss:Cell', ns):\n"
                       "        c = int(cell.get(S + 'Index', c + 1))\n"
                       "        d = cell.find('ss:Data', ns)\n"
                       "        out.append('%d,%d,%s,%s' % (r, c, d.get(S + 'Type'), d.text))\n"
                       "out += ['break:' + b.text for b in "
                       "root.iter('{urn:schemas-microsoft-com:office:excel}Row')]\n"
                       "print(json.dumps(out))"),
        {path});
    // Page one fills sheet rows 2 to 5, with Total in column 3 beside Clave in column 2.
    const QStringList page1 {"2,2,String,0042", "3,2,String,Clave: 1001",
                             "3,3,String,Total\n$43.81", "4,2,String,Precio/kg: $35.50",
                             "5,2,String,Peso: 1.234 kg"};
    QStringList expected {"author:Pesavanti"};
    expected << page1;
    // The second page repeats the first five rows lower: row 2 becomes row 7, for example
    // 7,2,String,0042, and the page break is recorded after row 5.
    for (const QString &cell : page1) {
        const int row = cell.section(QLatin1Char(','), 0, 0).toInt();
        expected << QString::number(row + 5) + QLatin1Char(',') + cell.section(QLatin1Char(','), 1);
    }
    expected << QStringLiteral("break:5");
    QCOMPARE(strings(cells), expected);

    // A price on its own is a number cell.
    PreparedPage page;
    // 35.50 alone is a plain number and 007 a code with leading zeros, giving one cell of each
    // type.
    page.objects = {textObject("35.50", 2, 2), textObject("007", 30, 2)};
    const QString numbers = m_dir.filePath(QStringLiteral("numeros.xml"));
    exports::exportXmlSpreadsheet({page}, numbers, QStringLiteral("Números"));
    const QString xml = readText(numbers);
    // The XML keeps the number as written, 35.50, and adds a two-decimal format so it shows the
    // same way.
    QVERIFY2(xml.contains(QStringLiteral("ss:Type=\"Number\">35.50<")), qPrintable(xml));
    QVERIFY(xml.contains(QStringLiteral("<NumberFormat ss:Format=\"0.00\"/>")));

    // The same in an Excel workbook: a number cell shown with two decimals.
    const QString book = m_dir.filePath(QStringLiteral("numeros.xlsx"));
    exports::exportXlsx({page}, book, QStringLiteral("Números"));
    const QString sheet
        = test::runTool(QStringLiteral("unzip"), {"-p", book, "xl/worksheets/sheet1.xml"}).out;
    // In the workbook the value is stored as 35.5 in cell B2 with a style index, and the two
    // decimals come from that style's format code.
    QVERIFY2(
        sheet.contains(QRegularExpression(QStringLiteral("<c r=\"B2\" s=\"\\d+\"><v>35.5</v>"))),
        qPrintable(sheet));
    QVERIFY(test::runTool(QStringLiteral("unzip"), {"-p", book, "xl/styles.xml"})
                .out.contains(QStringLiteral("formatCode=\"0.00\"")));
    // 007 stays a String, so the leading zeros survive.
    QVERIFY(xml.contains(QStringLiteral("ss:Type=\"String\">007<")));
}

// An .xlsx that unzip opens: the texts in the sheet's cells, the barcode and
// the separator line as pictures, the barcode's picture reads back.
void TestExports::xlsxHoldsCellsAndPictures()
{
    Report report;
    report.loadFromFile(Label60);
    const QString path = m_dir.filePath(QStringLiteral("libro.xlsx"));
    report.exportTo(Format::Xlsx, path);

    // unzip -Z1 lists one entry name per line; a zero exit also shows the file is a readable zip
    // archive.
    const test::ProcessResult listing = test::runTool(QStringLiteral("unzip"), {"-Z1", path});
    QCOMPARE(listing.exitCode, 0);
    const QStringList entries = listing.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(entries.contains(QStringLiteral("xl/worksheets/sheet1.xml")), qPrintable(listing.out));
    QStringList media = entries.filter(QStringLiteral("xl/media/"));
    // Two pictures are expected: the barcode and the separator line.
    QCOMPARE(media.size(), 2);

    auto entry = [&](const QString &name) {
        return test::runTool(QStringLiteral("unzip"), {"-p", path, name}).out;
    };
    const QString shared = m_dir.filePath(QStringLiteral("sharedStrings.xml"));
    const QString sheet = m_dir.filePath(QStringLiteral("sheet1.xml"));
    const QString core = m_dir.filePath(QStringLiteral("core.xml"));
    // The three entries are copied out to files because the Python script reads its inputs from
    // paths.
    for (const auto &[file, name] :
         {std::pair {shared, "xl/sharedStrings.xml"}, std::pair {sheet, "xl/worksheets/sheet1.xml"},
          std::pair {core, "docProps/core.xml"}}) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(entry(QLatin1String(name)).toUtf8());
    }
    const QJsonValue cells = python(
        QStringLiteral(
            "import json, sys, xml.etree.ElementTree as ET\n"
            "M = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'\n"
            "shared = [''.join(t.text or '' for t in si.iter(M + 't'))\n"
            "          for si in ET.parse(sys.argv[1]).getroot().findall(M + 'si')]\n"
            "out = []\n"
            "for c in ET.parse(sys.argv[2]).getroot().iter(M + 'c'):\n"
            "    v = c.find(M + 'v').text\n"
            "    out.append(c.get('r') + ':' + (shared[int(v)] if c.get('t') == 's' else v))\n"
            "core = ET.parse(sys.argv[3]).getroot()\n"
            "out.append('creator:' + core.find('{http://purl.org/dc/elements/1.1/}creator').text)\n"
            "print(json.dumps(out))"),
        {shared, sheet, core});
    QCOMPARE(strings(cells),
             (QStringList {"B2:Queso Oaxaca", "B3:Clave: 1001", "C3:Total\n$43.81",
                           "B4:Precio/kg: $35.50", "B5:Peso: 1.234 kg", "creator:Pesavanti"}));

    QStringList barcodes;
    // -j drops the media folder from the name and -o overwrites silently, so each picture lands in
    // the test folder under its base name; only the barcode's picture decodes, so one code is
    // expected.
    for (const QString &name : media) {
        const QString picture = m_dir.filePath(QFileInfo(name).fileName());
        QVERIFY(test::runTool(QStringLiteral("unzip"), {"-o", "-j", path, name, "-d", m_dir.path()})
                    .exitCode
                == 0);
        barcodes << test::decodeBarcodes(picture);
    }
    QCOMPARE(barcodes, QStringList {Label60Barcode});
}

void TestExports::pdfRecordsWhoMadeIt()
{
    Report report;
    report.loadFromFile(Label60);
    const QString path = m_dir.filePath(QStringLiteral("etiqueta.pdf"));
    report.exportTo(Format::Pdf, path);
    // pdfinfo reads Creator and Title from the document information dictionary; the title comes
    // from the template's file name without its extension.
    QCOMPARE(test::pdfInfo(path, QStringLiteral("Creator")), QStringLiteral("Pesavanti"));
    QCOMPARE(test::pdfInfo(path, QStringLiteral("Title")), QStringLiteral("Etiqueta 60x40"));
    // The XMP metadata stream must also name the creator and carry the label's description.
    const QString metadata = test::runTool(QStringLiteral("pdfinfo"), {"-meta", path}).out;
    QVERIFY2(metadata.contains(QStringLiteral("<rdf:li>Pesavanti</rdf:li>")), qPrintable(metadata));
    QVERIFY(metadata.contains(QStringLiteral("Etiqueta de 60 x 40 mm")));
    QVERIFY(test::pdfText(path).contains(QStringLiteral("Queso Oaxaca")));

    // Viewers print it without scaling: the catalogue's preferences, as a
    // PDF checker reads the updated file.
    const test::ProcessResult check = test::runTool(QStringLiteral("qpdf"), {"--check", path});
    // qpdf must accept the file with no warnings, which would flag a broken cross-reference after
    // the incremental update.
    QVERIFY2(check.exitCode == 0 && !check.out.contains(QStringLiteral("WARNING")),
             qPrintable(check.out + check.err));
    const QString catalogue
        = test::runTool(QStringLiteral("qpdf"), {"--show-object=trailer", path}).out;
    // The trailer names the catalogue as, for example, /Root 12 0 R; qpdf's --show-object wants
    // 12,0, hence the space turned into a comma.
    const QString root = QRegularExpression(QStringLiteral("/Root (\\d+ \\d+) R"))
                             .match(catalogue)
                             .captured(1)
                             .replace(QLatin1Char(' '), QLatin1Char(','));
    QVERIFY2(!root.isEmpty(), qPrintable(catalogue));
    const QString shown
        = test::runTool(QStringLiteral("qpdf"), {"--show-object=" + root, path}).out.simplified();
    // All preferences must sit in the catalogue together with its type and the metadata reference,
    // showing the update kept what was already there.
    for (const char *entry :
         {"/PrintScaling /None", "/FitWindow false", "/CenterWindow false", "/HideToolbar false",
          "/HideMenubar false", "/HideWindowUI false", "/Type /Catalog", "/Metadata"})
        QVERIFY2(shown.contains(QLatin1String(entry)), qPrintable(shown));

    // Written once: the update is not repeated, and what is not a PDF with
    // a readable catalogue gets none.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An already updated file gives an empty update, so running the export again does not stack a
    // second one.
    QVERIFY(exports::viewerPreferencesUpdate(file.readAll()).isEmpty());
    // A file that ends like a PDF but has no catalogue to read, and an empty buffer, both give no
    // update.
    QVERIFY(exports::viewerPreferencesUpdate("not a pdf\nstartxref\n5\n%%EOF\n").isEmpty());
    QVERIFY(exports::viewerPreferencesUpdate(QByteArray()).isEmpty());
}

// Every export tells its progress page by page, up to the last page.
void TestExports::everyExportReportsItsProgress()
{
    Report report;
    // Three pages, so every format must report a total of 3.
    report.loadFromFile(multiPageLabel(3));
    for (Format format :
         {Format::Pdf, Format::Png, Format::Jpeg, Format::Bmp, Format::Tiff, Format::Csv,
          Format::Text, Format::Html, Format::XmlSpreadsheet, Format::Xlsx}) {
        QList<int> done;
        exports::Options options;
        // 96 dpi keeps the image exports small next to the 300 dpi test, since every page is
        // rendered for each format.
        options.dotsPerInch = 96;
        // The callback collects the pages done so far; the list must be non-decreasing and end at
        // 3, so the last page is reported.
        options.progress = [&done](int pages, int total) {
            QCOMPARE(total, 3);
            done << pages;
        };
        // One file name per format from its extension; each run replaces the previous one of the
        // same format.
        const QString path
            = m_dir.filePath(QStringLiteral("progreso.") + exports::extensionOf(format));
        report.exportTo(format, path, options);
        QVERIFY2(!done.isEmpty() && done.last() == 3, qPrintable(exports::extensionOf(format)));
        QVERIFY(std::is_sorted(done.begin(), done.end()));
        QVERIFY(QFileInfo(path).size() > 0);
    }
}

// A folder that does not exist, or an export that fails on the way, leaves
// what was there untouched; a label with faults exports nothing.
void TestExports::failedExportsKeepTheEarlierFile()
{
    Report report;
    report.loadFromFile(Label60);
    for (Format format : {Format::Csv, Format::Text, Format::Html, Format::XmlSpreadsheet,
                          Format::Xlsx, Format::Jpeg}) {
        // A folder that does not exist must make each format fail with a message, not write
        // elsewhere or succeed silently.
        const QString message = errorOf([&] {
            report.exportTo(format,
                            QStringLiteral("/no/existe/etiqueta.") + exports::extensionOf(format));
        });
        QVERIFY2(message.startsWith(QStringLiteral("No se pudo")), qPrintable(message));
    }

    const QString earlier = m_dir.filePath(QStringLiteral("anterior.xlsx"));
    QFile file(earlier);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("hoja anterior");
    file.close();
    // Set without textConstant, this value makes the label refuse to print, so the export fails
    // before the earlier workbook is touched.
    report.setVariable(QStringLiteral("NOMBRE_ART"), QStringLiteral("Copy("));
    QVERIFY(errorOf([&] {
                report.exportTo(Format::Xlsx, earlier);
            }).contains(QStringLiteral("No se puede imprimir la etiqueta")));
    // The earlier contents must survive byte for byte, so the failed export may not have started
    // writing the target.
    QCOMPARE(readText(earlier), QStringLiteral("hoja anterior"));

    Report empty;
    // The template does not exist, so the report has nothing to export; the export must fail and
    // leave no CSV behind.
    empty.loadFromFile(m_dir.filePath(QStringLiteral("no existe.fr3")));
    QVERIFY(errorOf([&] {
                empty.exportTo(Format::Csv, m_dir.filePath("vacio.csv"));
            }).contains(QStringLiteral("vacío")));
    QVERIFY(!QFileInfo::exists(m_dir.filePath("vacio.csv")));
}

// Each file option of the label command writes its format, replacing a file
// that is there; the HTML's pictures go beside it.
void TestExports::commandLineWritesEveryFormat()
{
    const QString tool = QStringLiteral(PESAVANTI_LABEL_RENDER);
    const QString folder = m_dir.filePath(QStringLiteral("cli"));
    QVERIFY(QDir().mkpath(folder));
    // Variables are passed as NAME=VALUE arguments; the semicolon and apostrophe test quoting in
    // the CSV and escaping elsewhere.
    const QStringList variables {"NOMBRE_ART=Pan; D'Oro", "CLAVE_ART=42"};
    // The barcode expected once CLAVE_ART is 42, differing from the shipped label's own code.
    const QString barcode = QStringLiteral("2000420035505");
    // A small file already at e.csv checks that the command replaces it rather than failing or
    // appending.
    QFile stale(QDir(folder).filePath(QStringLiteral("e.csv")));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("viejo");
    stale.close();

    const QList<std::pair<QString, QString>> runs {
        {"--pdf", "e.pdf"},  {"--png", "e.png"},   {"--jpeg", "e.jpg"},
        {"--bmp", "e.bmp"},  {"--tiff", "e.tif"},  {"--csv", "e.csv"},
        {"--text", "e.txt"}, {"--html", "e.html"}, {"--xml-spreadsheet", "e.xml"},
        {"--xlsx", "e.xlsx"}};
    for (const auto &[option, name] : runs) {
        const QString path = QDir(folder).filePath(name);
        // Each run gives the template, then the variables, then one format option with its output
        // path.
        const test::ProcessResult result
            = test::runTool(tool, QStringList {Label60} + variables + QStringList {option, path});
        QVERIFY2(result.exitCode == 0, qPrintable(option + QLatin1Char(' ') + result.err));
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
    }
    auto in = [&](const QString &name) { return QDir(folder).filePath(name); };
    QVERIFY(test::pdfText(in("e.pdf")).contains(QStringLiteral("Pan; D'Oro")));
    for (const char *image : {"e.png", "e.jpg", "e.bmp", "e.tif"})
        QCOMPARE(test::decodeBarcodes(in(QLatin1String(image))), QStringList {barcode});
    // The name is quoted because of its semicolon, and the next record starts after CRLF with the
    // key as its first field.
    QVERIFY(readText(in("e.csv")).contains(QStringLiteral("\"Pan; D'Oro\"\r\nClave: 42;")));
    QVERIFY(readText(in("e.txt")).startsWith(QStringLiteral("Pan; D'Oro\nClave: 42 ")));
    QVERIFY(readText(in("e.html")).contains(QStringLiteral(">Pan; D'Oro<")));
    // Pictures of the HTML go to e_files beside e.html; p1-2.png is the name expected for the
    // barcode's picture.
    QCOMPARE(test::decodeBarcodes(in("e_files/p1-2.png")), QStringList {barcode});
    QVERIFY(readText(in("e.xml")).contains(QStringLiteral(">Clave: 42<")));
    QVERIFY(test::runTool(QStringLiteral("unzip"), {"-p", in("e.xlsx"), "xl/sharedStrings.xml"})
                .out.contains(QStringLiteral("Pan; D'Oro")));

    // Every option listed in runs must appear in the help text followed by a space.
    const test::ProcessResult help = test::runTool(tool, {"--help"});
    for (const auto &[option, name] : runs)
        QVERIFY2(help.out.contains(option + QLatin1Char(' ')), qPrintable(option));
}

// The text goes to the raw queue "Texto" byte for byte: Windows-1252, CRLF,
// a form feed after each page; the dot-matrix printer is reset first. The
// spool folder keeps each job's bytes after printing.
void TestExports::rawTextReachesTheCupsQueue()
{
    // Skipped without the variable, since no CUPS server with the test queues is then assumed to
    // be running.
    if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
        QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the test printers "
              "(run scripts/cups.sh start)");
    Report report;
    report.loadFromFile(multiPageLabel(2));
    report.setVariable(QStringLiteral("NOMBRE_ART"),
                       Report::textConstant(QStringLiteral("Jamón ibérico ñ €")));
    // A queue that is not installed is refused with a message before any job is made.
    QVERIFY(errorOf([&] {
                report.printAsText(QStringLiteral("No Instalada"), exports::TextPrinter::Plain);
            }).contains(QStringLiteral("no está instalada")));

    // Written in Windows-1252: the accented letters, ñ and the euro sign are single bytes; every
    // line ends with CRLF and each page, the last one too, is followed by a form feed.
    const QByteArray page = "Jam\xF3n ib\xE9rico \xF1 \x80\r\n"
                            "Clave: 1001        Total\r\n"
                            "                  $43.81\r\n"
                            "Precio/kg: $35.50\r\n"
                            "Peso: 1.234 kg\r\n\f";
    // The plain kind sends both pages as they are; the dot-matrix kind puts the two-byte reset
    // sequence before them.
    for (const auto &[kind, expected] :
         {std::pair {exports::TextPrinter::Plain, page + page},
          std::pair {exports::TextPrinter::DotMatrix, QByteArray("\x1B@") + page + page}}) {
        // A positive job number is what names the spooled file checked below.
        const int job = report.printAsText(QStringLiteral("Texto"), kind);
        QVERIFY(job > 0);
        // CUPS names spool files by the job number padded to five digits, for example job 42 gives
        // /var/spool/cups/d00042-001.
        const QString spooled
            = QStringLiteral("/var/spool/cups/d%1-001").arg(job, 5, 10, QLatin1Char('0'));
        QElapsedTimer timer;
        timer.start();
        bool completed = false;
        // Polls lpstat every 200 ms for up to 30 seconds, until the job appears among the
        // completed jobs of the Texto queue.
        while (!completed && timer.elapsed() < 30000) {
            completed = test::runTool(QStringLiteral("lpstat"), {"-W", "completed", "-o", "Texto"})
                            .out.contains(QStringLiteral("Texto-%1 ").arg(job));
            if (!completed)
                QThread::msleep(200);
        }
        QVERIFY2(completed, qPrintable(QStringLiteral("job %1 did not complete").arg(job)));
        QFile file(spooled);
        // Reading the spool folder usually needs root, so the byte comparison is skipped where it
        // cannot be opened.
        if (!file.open(QIODevice::ReadOnly))
            QSKIP("the CUPS spool folder cannot be read here (not root)");
        QCOMPARE(file.readAll(), expected);
    }
}

// Every real-world template that prepares exports to every format: rotated
// texts, tables, rich text, pictures, pages of several sizes. The text
// exports hold the texts the PDF shows.
void TestExports::realTemplatesExportToEveryFormat()
{
    const QDir corpus(QStringLiteral(PESAVANTI_FR3_CORPUS_DIR));
    if (!corpus.exists())
        QSKIP("the shared corpus of real-world templates is not beside the project");
    // Matches the error for a missing variable and captures its name, so the loop can define it
    // and try again.
    static const QRegularExpression missing(QStringLiteral("la variable (\\S+) no existe"));
    int exported = 0;
    for (const QString &name : corpus.entryList({QStringLiteral("*.fr3")}, QDir::Files)) {
        // Files named edge- are left out of this export run.
        if (name.startsWith(QLatin1String("edge-")))
            continue;
        Report report;
        report.loadFromFile(corpus.filePath(name));
        QString error;
        // Each failed prepare names one missing variable, which is set to 10 before the next try;
        // at most 20 variables are filled this way.
        for (int attempt = 0; attempt < 20; ++attempt) {
            error = errorOf([&] { report.prepare(); });
            const QRegularExpressionMatch match = missing.match(error);
            if (!match.hasMatch())
                break;
            report.setVariable(match.captured(1), QStringLiteral("10"));
        }
        // A template that still fails to prepare is skipped, not counted as exported.
        if (!error.isEmpty())
            continue; // refused as the corpus test lists
        QTemporaryDir dir;
        exports::Options options;
        options.dotsPerInch = 96;
        for (Format format : {Format::Png, Format::Jpeg, Format::Bmp, Format::Tiff, Format::Csv,
                              Format::Text, Format::Html, Format::XmlSpreadsheet, Format::Xlsx}) {
            const QString path = dir.filePath(QStringLiteral("e.") + exports::extensionOf(format));
            error = errorOf([&] { report.exportTo(format, path, options); });
            QVERIFY2(error.isEmpty(), qPrintable(name + QStringLiteral(": ") + error));
            // A page without texts gives an empty text file.
            QVERIFY2(format == Format::Text ? QFileInfo::exists(path) : QFileInfo(path).size() > 0,
                     qPrintable(name + QLatin1Char(' ') + path));
        }
        // Each CSV field, its spaces aside, is a text the painted page shows.
        const QString pdf = dir.filePath(QStringLiteral("e.pdf"));
        report.exportTo(Format::Pdf, pdf);
        QString painted = test::pdfText(pdf);
        painted.remove(QRegularExpression(QStringLiteral("\\s")));
        // Only the first prepared page's texts are compared with the PDF text, which covers every
        // page.
        for (const exports::TextRow &row : exports::textRows(report.preparedPages().front())) {
            for (const exports::TextCell &cell : row.cells) {
                QString text = cell.text;
                // Whitespace is removed from both sides, since pdftotext spaces and breaks lines
                // differently from the layout.
                text.remove(QRegularExpression(QStringLiteral("\\s")));
                // Texts cut or wrapped by their box, or turned, read back
                // differently: only texts clearly narrower than their box.
                const ReportObject &object = cell.object->object;
                // Converts the box width from mm to pixels at 96 dpi: a 30 mm box is 30 * 96 /
                // 25.4 ≈ 113.4 px.
                const double widthPx = object.geometry.width() * 96 / 25.4;
                // A character is taken as 0.7 of the font height, so a 13 px font allows 113.4 /
                // 9.1 ≈ 12 characters in a 30 mm box: 12 characters (109.2 px) are checked, 13
                // (118.3 px) are not.
                if (object.rotation == 0 && object.kind == ObjectKind::Text
                    && !cell.text.contains(QLatin1Char('\n')) && !hasRightToLeft(cell.text)
                    && cell.text.size() * object.font.heightPx * 0.7 < widthPx)
                    QVERIFY2(painted.contains(text),
                             qPrintable(name + QStringLiteral(": ") + text));
            }
        }
        ++exported;
    }
    // At least ten corpus templates must get through every format, so a corpus that mostly fails
    // to prepare does not pass unnoticed.
    QVERIFY(exported >= 10);
}

// Registers the class with the project's test runner; the moc include is needed because the class
// is declared in this .cpp file.
PESAVANTI_REGISTER_TEST(TestExports)
#include "tst_exports.moc"
