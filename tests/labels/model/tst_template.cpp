/*
 * Qt Test cases for the label template model: each case loads a report template (.fr3) from the
 * fixtures, the shipped report folder or an inline byte string, then checks the model it reads and
 * the bytes toXml() and save() write back. The expected output is mostly built from the original
 * file with replaced(), so each case states which single attributes a change may touch and that
 * everything else stays byte for byte. Other cases check the Spanish error messages for faulty,
 * cut, encrypted and missing files, the old PropData variables and the delphi::StreamReader behind
 * them, and colour parsing. The helpers in the anonymous namespace locate fixtures, read files,
 * edit expected bytes and find objects by name. Each case builds its own Template, so no state is
 * shared between them and they can run in any order.
 */
#include "common/error.h"
#include "errorof.h"
#include "labels/model/delphistream.h"
#include "labels/model/propertyvalues.h"
#include "labels/model/template.h"
#include "labels/model/xmltree.h"
#include "testregistry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::labels;

namespace {

// Builds a fixture path by joining the compile-time folder macro and "/" into one string literal,
// then appending the name at run time.
QString fixture(const QString &name)
{
    return QStringLiteral(PESAVANTI_LABELS_FIXTURES "/") + name;
}

// Reads a whole file; a missing fixture ends the run through qFatal rather than letting a case
// compare against empty bytes.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// The error message a call throws; empty when it throws nothing.
using pesavanti::test::errorOf;

// Applies one edit to an expected file. It demands exactly one occurrence of `before`, so a
// pattern that matches zero or several places aborts the run instead of editing the wrong spot or
// silently changing nothing.
QByteArray replaced(QByteArray text, const QByteArray &before, const QByteArray &after)
{
    // count() includes overlapping matches; both zero and more than one stop here.
    if (text.count(before) != 1)
        qFatal("expected exactly one '%s'", before.constData());
    // With a single occurrence, replace() changes just that spot.
    return text.replace(before, after);
}

// Finds an object by name, searching each page's own objects before its bands' objects, page by
// page, and returns the first match. Names are not required to be unique; a later duplicate is
// never reached.
const ReportObject &objectNamed(const Template &t, const QString &name)
{
    for (const Page &page : t.pages()) {
        for (const ReportObject &o : page.objects) {
            if (o.name == name)
                return o;
        }
        for (const Band &band : page.bands) {
            for (const ReportObject &o : band.objects) {
                if (o.name == name)
                    return o;
            }
        }
    }
    // qFatal does not return, so control never reaches the end of a non-void function without a
    // value.
    qFatal("no object %s", qPrintable(name));
}

// Mutable lookup for cases that edit the model: it reuses the const search and removes the const
// the search added, since `t` itself is non-const.
ReportObject &objectNamed(Template &t, const QString &name)
{
    return const_cast<ReportObject &>(objectNamed(std::as_const(t), name));
}

// A small template in the designer's layout, for exact comparisons.
const QByteArray smallTemplate
    = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
      "<TfrxReport Version=\"5.0.4\" ScriptLanguage=\"PascalScript\">\r\n"
      "  <TfrxReportPage Name=\"Page1\" PaperWidth=\"60\" PaperHeight=\"40\" PaperSize=\"256\" "
      "LeftMargin=\"2\" RightMargin=\"2\" TopMargin=\"2\" BottomMargin=\"2\">\r\n"
      "    <TfrxMasterData Name=\"MasterData1\" Height=\"37.7953\" Left=\"0\" Top=\"0\" "
      "Width=\"211.65368\" RowCount=\"1\">\r\n"
      "      <TfrxMemoView Name=\"A\" Left=\"0\" Top=\"0\" Width=\"37.7953\" Height=\"18.89765\" "
      "HAlign=\"haCenter\" Text=\"a\"/>\r\n"
      "      <TfrxMemoView Name=\"B\" Left=\"0\" Top=\"18.89765\" Width=\"37.7953\" "
      "Height=\"18.89765\" Text=\"b\"/>\r\n"
      "    </TfrxMasterData>\r\n"
      "  </TfrxReportPage>\r\n"
      "</TfrxReport>\r\n";

} // namespace

class TestTemplate : public QObject {
    Q_OBJECT

private slots:
    void unchangedTemplateSavesByteIdentical_data();
    void unchangedTemplateSavesByteIdentical();
    void readsTheLabelModel();
    void readsPartsOfOtherTemplates();
    void unknownPartsSurviveChangesToObjects();
    void changedPropertiesRewriteOnlyTheirAttribute();
    void addedAndRemovedItemsAddAndRemoveElements();
    void movedObjectKeepsWhatTheModelDoesNotKnow();
    void picturesRoundTrip();
    void newReportHasTheDesignerDefaults();
    void decimalCommasAndOldForms();
    void oldEncodingsKeepTheirBytes();
    void gzipTemplateLoadsLikePlain();
    void encryptedTemplateIsRefused();
    void faultyTemplatesNameFileAndLine_data();
    void faultyTemplatesNameFileAndLine();
    void everyTruncationIsAnErrorNotACrash();
    void missingFileIsAClearError();
    void variablesFromOldPropData();
    void variablesFromOldPropDataAsTexts();
    void variablesFromOldPropDataInOneStringLists();
    void streamValuesOfEveryForm_data();
    void streamValuesOfEveryForm();
    void setVariableReplacesOrAdds();
    void setVariableCreatesTheVariablesElement();
    void colours_data();
    void colours();
    void xmlTreeKeepsOtherLayouts();
    void lineStyleStretchShrinkAndAlignRoundTrip();
};

void TestTemplate::unchangedTemplateSavesByteIdentical_data()
{
    QTest::addColumn<QString>("path");
    // Fixtures covering the layouts the loader must reproduce exactly: decimal commas, old
    // PropData variables, a single-byte code page and parts the model does not know.
    for (const char *name : {"label-60x40.fr3", "unknown-parts.fr3", "decimal-comma.fr3",
                             "old-propdata.fr3", "windows-1252.fr3"})
        QTest::newRow(name) << fixture(QString::fromLatin1(name));
    // The templates shipped with the station.
    const QDir shipped(QStringLiteral(PESAVANTI_REPORTES_DIR));
    // Every shipped template becomes its own row, so a new .fr3 placed in that folder is covered
    // without editing this list.
    for (const QString &name : shipped.entryList({QStringLiteral("*.fr3")}, QDir::Files))
        QTest::newRow(qPrintable(QStringLiteral("Reportes/") + name)) << shipped.filePath(name);
}

// Round-trips one template three ways: toXml() straight after load, the bytes save() writes, and
// toXml() after loading that saved copy. All three must equal the original bytes.
void TestTemplate::unchangedTemplateSavesByteIdentical()
{
    QFETCH(QString, path);
    const QByteArray original = readFile(path);
    // Template::load takes a file path; later cases use fromXml for in-memory bytes together with
    // a name that appears in messages.
    const Template loaded = Template::load(path);
    QCOMPARE(loaded.toXml(), original);

    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.fr3"));
    // save() writes the same bytes that toXml() produced above, so the saved copy must also match
    // the original.
    loaded.save(copy);
    QCOMPARE(readFile(copy), original);

    // Reloading the copy checks that what was written still parses to the same number of pages and
    // variables, not only to the same bytes.
    const Template reloaded = Template::load(copy);
    QCOMPARE(reloaded.pages().size(), loaded.pages().size());
    QCOMPARE(reloaded.variables().size(), loaded.variables().size());
    QCOMPARE(reloaded.toXml(), original);
}

void TestTemplate::readsTheLabelModel()
{
    // This fixture is the reference 60 x 40 mm label: one master data band with six objects, the
    // template's description, two copies and eight variables.
    const Template t = Template::load(fixture(QStringLiteral("label-60x40.fr3")));
    QCOMPARE(t.fileName(), fixture(QStringLiteral("label-60x40.fr3")));
    QCOMPARE(t.description(),
             QStringLiteral("Etiqueta de 60 x 40 mm\r\nNombre, clave, precio por "
                            "kilo, peso, total y EAN-13 con el precio"));
    // The copies and printer name come from attributes of the report element and are exposed as
    // plain values.
    QCOMPARE(t.copies(), 2);
    QCOMPARE(t.printerName(), QStringLiteral("Default"));

    QCOMPARE(t.pages().size(), std::size_t(1));
    const Page &page = t.pages().front();
    // Paper and margin sizes are read in millimetres as the file stores them.
    QCOMPARE(page.paperMm, QSizeF(60, 40));
    QCOMPARE(page.paperSize, 256);
    QCOMPARE(page.leftMarginMm, 2.0);
    QCOMPARE(page.bottomMarginMm, 2.0);
    QVERIFY(!page.landscape);
    QVERIFY(page.objects.empty());

    QCOMPARE(page.bands.size(), std::size_t(1));
    const Band &band = page.bands.front();
    QCOMPARE(band.kind, BandKind::MasterData);
    // Band positions and sizes are in millimetres, while the file stores them in designer units;
    // later cases show the factor, 3.77953 units per mm.
    QCOMPARE(band.topMm, 5.0);
    QCOMPARE(band.heightMm, 36.0);
    // repeatCount() is derived from the band's row count and data set; here the band names no data
    // set.
    QCOMPARE(band.repeatCount(), 1);
    QVERIFY(band.dataSetName.isEmpty());
    QCOMPARE(band.objects.size(), std::size_t(6));

    const ReportObject &name = band.objects[0];
    QCOMPARE(name.kind, ObjectKind::Text);
    QCOMPARE(name.text, QStringLiteral("[NOMBRE_ART]"));
    // Object geometry is also in millimetres: this memo is 56 mm wide, the page's 60 mm less both
    // 2 mm margins.
    QCOMPARE(name.geometry, QRectF(0, 0, 56, 6));
    QCOMPARE(name.font.heightPx, 16.0);
    QVERIFY(name.font.bold && !name.font.italic);
    QCOMPARE(name.hAlign, HAlign::Center);

    // Takes its parent's font: the page's, the designer's Arial of 13 px.
    const ReportObject &key = band.objects[1];
    QCOMPARE(key.text, QStringLiteral("Clave: [<CLAVE_ART>]"));
    // An object that takes its parent's font compares equal to a default-constructed FontSpec.
    QCOMPARE(key.font, FontSpec());
    QCOMPARE(key.geometry, QRectF(0, 6, 27, 4));

    const ReportObject &total = band.objects[3];
    // frame.lines is a bit mask of the four frame sides; 15 sets all four. The decimal-comma case
    // shows 1 | 4 written as [ftLeft,ftTop].
    QCOMPARE(total.frame.lines, 15);
    QCOMPARE(total.frame.widthPx, 2.0);
    QCOMPARE(total.font.color, QColor(Qt::black)); // clWindowText
    QCOMPARE(total.vAlign, VAlign::Center);
    QCOMPARE(total.hAlign, HAlign::Right);

    const ReportObject &line = band.objects[4];
    QCOMPARE(line.kind, ObjectKind::Line);
    QCOMPARE(line.geometry.height(), 0.0);
    QCOMPARE(line.frame.lines, 4);

    const ReportObject &barcode = band.objects[5];
    QCOMPARE(barcode.kind, ObjectKind::Barcode);
    QCOMPARE(barcode.barType, QStringLiteral("bcCodeEAN13"));
    // The barcode keeps both its expression and its static text; the text is what the designer
    // shows, the expression is what gets evaluated.
    QCOMPARE(barcode.expression, QStringLiteral("<PREFIJO_PRE> + <PRECIO_ART_COD>"));
    QCOMPARE(barcode.text, QStringLiteral("2000355000000"));
    QVERIFY(barcode.showText && !barcode.calcCheckSum);
    QCOMPARE(barcode.zoom, 1.0);
    QCOMPARE(barcode.font.heightPx, 12.0);
    QCOMPARE(barcode.geometry, QRectF(5, 21, 46, 14));

    QCOMPARE(t.variables().size(), 8);
    // The first variable is a category: its name starts with a space and it carries no value.
    QVERIFY(t.variables()[0].isCategory());
    QCOMPARE(t.variables()[0].name, QStringLiteral(" Etiqueta"));
    // Values are stored as script expressions, quotes included, after the XML character references
    // in the file are decoded.
    QCOMPARE(t.variables()[1].value, QStringLiteral("'20'")); // written as &#39;20&#39;
    // Lookup by name ignores case: "nombre_art" finds NOMBRE_ART.
    QCOMPARE(t.variableValue(QStringLiteral("nombre_art")), QStringLiteral("'Jamón serrano'"));
    // A category is not a variable, so looking it up without its leading space yields no value,
    // and neither does a name that is absent.
    QCOMPARE(t.variableValue(QStringLiteral("Etiqueta")), std::nullopt);
    QCOMPARE(t.variableValue(QStringLiteral("PESO_ART_COD")), std::nullopt);
}

void TestTemplate::readsPartsOfOtherTemplates()
{
    // This fixture holds elements and attributes the model does not know, plus a dialog page, to
    // check what is read and what is only kept.
    const Template t = Template::load(fixture(QStringLiteral("unknown-parts.fr3")));
    const Page &page = t.pages().front();
    QVERIFY(page.landscape);
    QCOMPARE(page.paperMm, QSizeF(100, 50));
    // The dialog page is not counted among pages(), but, as the byte-identical case shows, it is
    // still written back.
    QCOMPARE(t.pages().size(), std::size_t(1)); // the dialog page is no report page
    QCOMPARE(t.copies(), 1);
    QCOMPARE(t.printerName(), QStringLiteral("Zebra ZD420"));

    QCOMPARE(page.bands.size(), std::size_t(3));
    QCOMPARE(page.bands[0].kind, BandKind::Header);
    // Each band keeps the class name it was read from, so a header band can be written back under
    // the same element name.
    QCOMPARE(page.bands[0].className, QStringLiteral("TfrxHeader"));
    const Band &master = page.bands[1];
    QCOMPARE(master.dataSetName, QStringLiteral("Articulos"));
    // A master band tied to a data set has RowCount 0, yet repeatCount() still gives 1.
    QCOMPARE(master.rowCount, 0);
    QCOMPARE(master.repeatCount(), 1);
    QCOMPARE(master.childName, QStringLiteral("Child1"));
    QCOMPARE(page.bands[2].kind, BandKind::Child);

    const ReportObject &memo = objectNamed(t, QStringLiteral("Memo1"));
    // The display format's kind and its text are read separately; the text is a printf-style
    // pattern.
    QCOMPARE(memo.displayFormatKind, DisplayKind::Numeric);
    QCOMPARE(memo.displayFormat, QStringLiteral("%2.2f"));
    QCOMPARE(memo.text, QStringLiteral("[Articulos.\"NOMBRE\"]"));
    QCOMPARE(objectNamed(t, QStringLiteral("CheckBox1")).kind, ObjectKind::CheckBox);
    QCOMPARE(objectNamed(t, QStringLiteral("Rich1")).kind, ObjectKind::RichText);

    const ReportObject &shape = objectNamed(t, QStringLiteral("Shape1"));
    QCOMPARE(shape.kind, ObjectKind::Shape);
    QCOMPARE(shape.shape, 1); // skRoundRectangle
    // Fill colours arrive as QColor; the stored value is converted when read, and the colours case
    // covers the stored forms.
    QCOMPARE(shape.fill, QColor(0xF0, 0xF0, 0xF0));

    const ReportObject &logo = objectNamed(t, QStringLiteral("Logo"));
    QCOMPARE(logo.kind, ObjectKind::Picture);
    QVERIFY(!logo.keepAspectRatio);
    // The picture is kept as the raw image bytes, which QImage can decode directly.
    const QImage image = QImage::fromData(logo.picture);
    QCOMPARE(image.size(), QSize(2, 2));
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::red));

    const ReportObject &lot = objectNamed(t, QStringLiteral("MemoLote"));
    QCOMPARE(lot.font.name, QStringLiteral("Courier New"));
    QCOMPARE(lot.font.heightPx, 11.0);
    QVERIFY(!lot.font.bold && lot.font.italic && lot.font.underline);

    QCOMPARE(page.objects.size(), std::size_t(1));
    QCOMPARE(page.objects[0].hAlign, HAlign::Block);
    // A page-level object's top is counted from inside the page margins.
    QCOMPARE(page.objects[0].geometry.top(), 40.0); // inside the margins
}

// Edits two objects of a file full of unknown parts and expects exactly two attributes to change.
// Saving and reloading must then yield the same bytes again, so the edit does not disturb anything
// the model does not know.
void TestTemplate::unknownPartsSurviveChangesToObjects()
{
    const QString path = fixture(QStringLiteral("unknown-parts.fr3"));
    Template t = Template::load(path);
    // Moving MemoPie to 2 mm must be written as 7.55906: 2 times 3.77953 units per mm.
    objectNamed(t, QStringLiteral("MemoPie")).geometry.moveLeft(2);
    // Qt::red is written as 255 because stored colours are BGR: red sits in the low byte.
    objectNamed(t, QStringLiteral("Shape1")).fill = Qt::red;

    QByteArray expected = readFile(path);
    expected
        = replaced(expected, "Name=\"MemoPie\" Left=\"0\"", "Name=\"MemoPie\" Left=\"7.55906\"");
    expected = replaced(expected, "Fill.BackColor=\"15790320\"", "Fill.BackColor=\"255\"");
    QCOMPARE(t.toXml(), expected);

    QTemporaryDir dir;
    t.save(dir.filePath(QStringLiteral("t.fr3")));
    const Template reloaded = Template::load(dir.filePath(QStringLiteral("t.fr3")));
    // The reloaded geometry is back in millimetres: 7.55906 divided by 3.77953 gives exactly 2.
    QCOMPARE(objectNamed(reloaded, QStringLiteral("MemoPie")).geometry.left(), 2.0);
    QCOMPARE(objectNamed(reloaded, QStringLiteral("Shape1")).fill, QColor(Qt::red));
    // Saving again changes nothing more.
    QCOMPARE(reloaded.toXml(), expected);
    // toXml() on the original model again produces the same bytes; a first save does not queue
    // further changes.
    QCOMPARE(t.toXml(), expected);
}

// Each model change must rewrite only its own attribute, or add or remove that single attribute,
// leaving the file's other bytes and order alone.
void TestTemplate::changedPropertiesRewriteOnlyTheirAttribute()
{
    const QString path = fixture(QStringLiteral("label-60x40.fr3"));
    Template t = Template::load(path);
    // The new text holds &, both quote kinds and CR LF, checking which characters are escaped on
    // write.
    objectNamed(t, QStringLiteral("MemoClave")).text
        = QStringLiteral("Clave: [<CLAVE_ART>] & 'x' \"y\"\r\nfin");
    // Setting the default alignment removes the HAlign attribute instead of writing its default
    // value.
    objectNamed(t, QStringLiteral("MemoNombre")).hAlign = HAlign::Left; // the default
    // Bold plus italic must be written as Font.Style 3, from bold 1 plus italic 2.
    objectNamed(t, QStringLiteral("MemoNombre")).font.italic = true;
    // ShowText defaults to true, so turning it off adds the attribute.
    objectNamed(t, QStringLiteral("BarCode1")).showText = false;
    // The page's font, now the object's own: written whole.
    objectNamed(t, QStringLiteral("MemoPrecio")).font.heightPx = 9;
    // One copy is the default, so the PrintOptions.Copies attribute is dropped.
    t.setCopies(1);

    QByteArray expected = readFile(path);
    // <, >, &, the double quote, CR and LF are written as decimal character references, while the
    // single quote stays literal inside a double-quoted attribute.
    expected = replaced(expected, "Text=\"Clave: [&#60;CLAVE_ART&#62;]\"",
                        "Text=\"Clave: [&#60;CLAVE_ART&#62;] &#38; 'x' &#34;y&#34;&#13;&#10;fin\"");
    expected = replaced(expected, "Font.Style=\"1\" HAlign=\"haCenter\" ParentFont",
                        "Font.Style=\"3\" ParentFont");
    expected = replaced(expected, "Font.Style=\"0\" ParentFont=\"False\"/>",
                        "Font.Style=\"0\" ParentFont=\"False\" ShowText=\"False\"/>");
    // Changing one field of an inherited font makes the font the object's own: ParentFont False
    // plus every Font attribute, with the height written as a negative number.
    expected = replaced(expected, "Peso: [PESO_ART] kg\"/>",
                        "Peso: [PESO_ART] kg\" ParentFont=\"False\" Font.Charset=\"1\" "
                        "Font.Color=\"0\" Font.Height=\"-9\" Font.Name=\"Arial\" "
                        "Font.Style=\"0\"/>");
    expected = replaced(expected, " PrintOptions.Copies=\"2\"", "");
    QCOMPARE(t.toXml(), expected);

    // Parsing the edited bytes must restore the escaped text and the font height.
    const Template reloaded = Template::fromXml(expected, QStringLiteral("recargada"));
    QCOMPARE(objectNamed(reloaded, QStringLiteral("MemoClave")).text,
             QStringLiteral("Clave: [<CLAVE_ART>] & 'x' \"y\"\r\nfin"));
    QCOMPARE(objectNamed(reloaded, QStringLiteral("MemoPrecio")).font.heightPx, 9.0);
    QCOMPARE(reloaded.copies(), 1);
}

// Builds the expected XML literally because new items have no element of their own yet: removing A
// must remove its element, while the new memo and the new summary band must be written with the
// designer's layout and indentation.
void TestTemplate::addedAndRemovedItemsAddAndRemoveElements()
{
    Template t = Template::fromXml(smallTemplate, QStringLiteral("pequeña"));
    Band &band = t.pages().front().bands.front();
    // Only A is erased, so B's element must stay as it was.
    band.objects.erase(band.objects.begin()); // A

    ReportObject memo;
    memo.kind = ObjectKind::Text;
    memo.name = QStringLiteral("C");
    // 1 mm left and 10 x 5 mm: written as 3.77953, 37.7953 and 18.89765.
    memo.geometry = QRectF(1, 0, 10, 5);
    memo.text = QStringLiteral("[<CLAVE_ART>]");
    band.objects.push_back(memo);

    Band summary;
    summary.kind = BandKind::Summary;
    summary.name = QStringLiteral("ReportSummary1");
    // A band top of 12 mm becomes Top 45.35436, 12 times 3.77953.
    summary.topMm = 12;
    summary.heightMm = 5;
    ReportObject barcode;
    barcode.kind = ObjectKind::Barcode;
    barcode.name = QStringLiteral("BarCode1");
    barcode.geometry = QRectF(0, 0, 40, 5);
    barcode.barType = QStringLiteral("bcCodeEAN13");
    barcode.expression = QStringLiteral("<PREFIJO_PRE> + <PRECIO_ART_COD>");
    summary.objects.push_back(barcode);
    // The new band's width is not set here; the expected XML shows it written as 211.65368, the 56
    // mm between the margins of the 60 mm page.
    t.pages().front().bands.push_back(summary);

    const QByteArray expected
        = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
          "<TfrxReport Version=\"5.0.4\" ScriptLanguage=\"PascalScript\">\r\n"
          "  <TfrxReportPage Name=\"Page1\" PaperWidth=\"60\" PaperHeight=\"40\" "
          "PaperSize=\"256\" LeftMargin=\"2\" RightMargin=\"2\" TopMargin=\"2\" "
          "BottomMargin=\"2\">\r\n"
          "    <TfrxMasterData Name=\"MasterData1\" Height=\"37.7953\" Left=\"0\" Top=\"0\" "
          "Width=\"211.65368\" RowCount=\"1\">\r\n"
          "      <TfrxMemoView Name=\"B\" Left=\"0\" Top=\"18.89765\" Width=\"37.7953\" "
          "Height=\"18.89765\" Text=\"b\"/>\r\n"
          "      <TfrxMemoView Name=\"C\" Left=\"3.77953\" Top=\"0\" Width=\"37.7953\" "
          "Height=\"18.89765\" Text=\"[&#60;CLAVE_ART&#62;]\" ParentFont=\"False\" "
          "Font.Charset=\"1\" Font.Color=\"0\" Font.Height=\"-13\" Font.Name=\"Arial\" "
          "Font.Style=\"0\"/>\r\n"
          "    </TfrxMasterData>\r\n"
          "    <TfrxReportSummary Name=\"ReportSummary1\" Height=\"18.89765\" Left=\"0\" "
          "Top=\"45.35436\" Width=\"211.65368\">\r\n"
          "      <TfrxBarCodeView Name=\"BarCode1\" Left=\"0\" Top=\"0\" Width=\"151.1812\" "
          "Height=\"18.89765\" ParentFont=\"False\" Font.Charset=\"1\" Font.Color=\"0\" "
          "Font.Height=\"-13\" Font.Name=\"Arial\" Font.Style=\"0\" BarType=\"bcCodeEAN13\" "
          "Expression=\"&#60;PREFIJO_PRE&#62; + &#60;PRECIO_ART_COD&#62;\"/>\r\n"
          "    </TfrxReportSummary>\r\n"
          "  </TfrxReportPage>\r\n"
          "</TfrxReport>\r\n";
    // New objects are written with ParentFont False and a complete font, and only non-default
    // properties follow; the barcode's expression is escaped like any text.
    QCOMPARE(t.toXml(), expected);
    // The new items now have their elements: a second save writes the same.
    QVERIFY(t.pages().front().bands.back().element);
    QCOMPARE(t.toXml(), expected);

    // Reloading must recognise the new summary band and its barcode from the written elements.
    const Template reloaded = Template::fromXml(expected, QStringLiteral("pequeña"));
    const Band &reloadedSummary = reloaded.pages().front().bands.back();
    QCOMPARE(reloadedSummary.kind, BandKind::Summary);
    QCOMPARE(reloadedSummary.objects.front().barType, QStringLiteral("bcCodeEAN13"));

    // Removing every object, then the band, leaves no trace of them.
    Template emptied = Template::fromXml(smallTemplate, QStringLiteral("pequeña"));
    // With no objects, the band element turns self-closing, as the expected tail right after
    // RowCount shows.
    emptied.pages().front().bands.front().objects.clear();
    QVERIFY(emptied.toXml().contains("RowCount=\"1\"/>\r\n  </TfrxReportPage>"));
    // Removing every band makes the page element self-closing.
    emptied.pages().front().bands.clear();
    QVERIFY(emptied.toXml().contains("BottomMargin=\"2\"/>\r\n</TfrxReport>"));
    // With no pages the report element itself becomes self-closing, leaving only the declaration
    // and the root.
    emptied.pages().clear();
    QCOMPARE(emptied.toXml(),
             QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" "
                        "standalone=\"no\"?>\r\n<TfrxReport Version=\"5.0.4\" "
                        "ScriptLanguage=\"PascalScript\"/>\r\n"));
}

// Moves the first memo of band 1 to band 2 and adds a renamed copy of it. Both must keep the
// attributes and child elements the model does not read, such as the OnBeforePrint handler and the
// Formats child.
void TestTemplate::movedObjectKeepsWhatTheModelDoesNotKnow()
{
    Template t = Template::load(fixture(QStringLiteral("unknown-parts.fr3")));
    std::vector<Band> &bands = t.pages().front().bands;
    // Copied before erase() so it is still valid after the vector shrinks.
    ReportObject memo = bands[1].objects.front();
    bands[1].objects.erase(bands[1].objects.begin());
    bands[2].objects.push_back(memo);
    // A copy of an object keeps what its source had.
    ReportObject copy = memo;
    copy.name = QStringLiteral("Memo2");
    bands[2].objects.push_back(copy);

    const Template reloaded = Template::fromXml(t.toXml(), QStringLiteral("movida"));
    const std::vector<Band> &moved = reloaded.pages().front().bands;
    // Band 1 ends with 4 objects once its first is removed, and band 2 with 3: its own one plus
    // the moved memo and the copy.
    QCOMPARE(moved[1].objects.size(), std::size_t(4));
    QCOMPARE(moved[2].objects.size(), std::size_t(3));
    // The moved memo and its copy come back in that order as the second and third objects of band
    // 2.
    for (const ReportObject &o : {moved[2].objects[1], moved[2].objects[2]}) {
        QCOMPARE(o.displayFormat, QStringLiteral("%2.2f"));
        QCOMPARE(o.element->attribute(u"OnBeforePrint"), QStringLiteral("Memo1OnBeforePrint"));
        // The element held by each reloaded object exposes what the model does not read; its
        // single child is the Formats element.
        QCOMPARE(o.element->children().size(), std::size_t(1)); // <Formats>
    }
    QCOMPARE(moved[2].objects[2].name, QStringLiteral("Memo2"));
}

// Pictures must keep their exact bytes for each image format, so a JPEG is not re-encoded when the
// template is written and read.
void TestTemplate::picturesRoundTrip()
{
    Template t = Template::load(fixture(QStringLiteral("unknown-parts.fr3")));
    QImage image(3, 1, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Each iteration replaces the same Logo picture and checks that the bytes come back unchanged.
    for (const char *format : {"JPG", "BMP", "PNG"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, format));
        objectNamed(t, QStringLiteral("Logo")).picture = bytes;
        const Template reloaded = Template::fromXml(t.toXml(), QStringLiteral("logo"));
        QCOMPARE(objectNamed(reloaded, QStringLiteral("Logo")).picture, bytes);
        // The stored bytes still decode to the 3 x 1 source image.
        QCOMPARE(QImage::fromData(bytes).size(), QSize(3, 1));
    }
    // An empty picture removes its data attribute entirely instead of leaving an empty value.
    objectNamed(t, QStringLiteral("Logo")).picture.clear();
    QVERIFY(!t.toXml().contains("Picture.PropData"));
}

void TestTemplate::newReportHasTheDesignerDefaults()
{
    // newReport() builds one 210 x 297 mm page with 10 mm margins and the designer's header,
    // written in the designer's own layout.
    Template t = Template::newReport();
    QCOMPARE(t.pages().size(), std::size_t(1));
    const Page &page = t.pages().front();
    QCOMPARE(page.paperMm, QSizeF(210, 297));
    QCOMPARE(page.paperSize, 9);
    QCOMPARE(page.leftMarginMm, 10.0);
    QVERIFY(!page.landscape);
    QCOMPARE(t.copies(), 1);

    const QByteArray xml = t.toXml();
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                           "<TfrxReport Version=\"5.0.4\""));
    QVERIFY(xml.contains("ScriptLanguage=\"PascalScript\""));
    // The new page is written self-closing, with CR LF endings and two-space indentation like the
    // designer's files.
    QVERIFY(xml.contains("\r\n  <TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" "
                         "PaperHeight=\"297\" PaperSize=\"9\" LeftMargin=\"10\" "
                         "RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\"/>\r\n"));
    const Template reloaded = Template::fromXml(xml, QStringLiteral("nueva"));
    QCOMPARE(reloaded.pages().front().paperMm, QSizeF(210, 297));
    // Parsing and writing again must reproduce the same bytes.
    QCOMPARE(reloaded.toXml(), xml);

    // The empty report of a missing template still takes variables.
    Template empty;
    QVERIFY(empty.pages().empty());
    empty.setVariable(QStringLiteral("CLAVE_ART"), QStringLiteral("'1'"));
    // The variable survives toXml() and fromXml() even though the report has no pages at all.
    const Template emptyReloaded = Template::fromXml(empty.toXml(), QStringLiteral("vacía"));
    QCOMPARE(emptyReloaded.variableValue(QStringLiteral("CLAVE_ART")), QStringLiteral("'1'"));
}

// The fixture writes numbers with decimal commas and old forms such as sets for font style and
// frame sides. Reading must understand them; writing must use those same forms for changed values,
// while numbers switch to points.
void TestTemplate::decimalCommasAndOldForms()
{
    const QString path = fixture(QStringLiteral("decimal-comma.fr3"));
    Template t = Template::load(path);
    const Page &page = t.pages().front();
    // Decimal commas are read as decimal points: 50.8 x 25.4 mm.
    QCOMPARE(page.paperMm, QSizeF(50.8, 25.4));
    QCOMPARE(page.leftMarginMm, 1.5);
    ReportObject &memo = t.pages().front().objects.front();
    QCOMPARE(memo.geometry, QRectF(1, 0.5, 46, 7));
    QCOMPARE(memo.frame.widthPx, 0.5);
    QCOMPARE(memo.frame.lines, 15);
    QVERIFY(memo.font.bold);
    QCOMPARE(memo.font.color, QColor(Qt::red));
    QCOMPARE(memo.text, QStringLiteral("Precio: [PRECIO_ART]"));

    memo.text = QStringLiteral("Precio: $[PRECIO_ART]");
    // Frame sides 1 and 4 must be written in the file's set form as [ftLeft,ftTop].
    memo.frame.lines = 1 | 4;
    memo.font.italic = true;
    // 1.5 mm is written as 5.669295, 1.5 times 3.77953, with a point.
    memo.geometry.moveLeft(1.5);
    QByteArray expected = readFile(path);
    expected = replaced(expected, "Left=\"3,77953\"", "Left=\"5.669295\"");
    expected = replaced(expected, "Font.Style=\"[fsBold]\"", "Font.Style=\"[fsBold,fsItalic]\"");
    expected = replaced(expected, "Frame.Typ=\"[ftLeft,ftRight,ftTop,ftBottom]\"",
                        "Frame.Typ=\"[ftLeft,ftTop]\"");
    expected = replaced(expected, "Memo.Text=\"Precio: [PRECIO_ART]\"",
                        "Memo.Text=\"Precio: $[PRECIO_ART]\"");
    // A number written with the engine's point: the file's others follow it,
    // texts keep their commas.
    expected = QString::fromUtf8(expected)
                   .replace(QRegularExpression(QStringLiteral("((?:Left|Top|Width|Height|Margin|"
                                                              "Date|Change)=\"-?[0-9]*),([0-9]+\")")),
                            QStringLiteral("\\1.\\2"))
                   .toUtf8();
    const QByteArray saved = t.toXml();
    QCOMPARE(saved, expected);
    // No attribute value of digits, a comma and digits remains in the saved file.
    QVERIFY(!QRegularExpression(QStringLiteral("=\"-?[0-9]+,[0-9]+\"")).match(QString::fromUtf8(saved)).hasMatch());
}

// A Windows-1252 file must be decoded when read and written back in that code page, not converted
// to UTF-8.
void TestTemplate::oldEncodingsKeepTheirBytes()
{
    const QString path = fixture(QStringLiteral("windows-1252.fr3"));
    Template t = Template::load(path);
    QCOMPARE(t.description(), QStringLiteral("Año 2009 – 5 €"));
    ReportObject &memo = t.pages().front().objects.front();
    QCOMPARE(memo.text, QStringLiteral("Señor [NOMBRE_ART]"));
    // A character the code page lacks is written as a character reference.
    memo.text = QStringLiteral("Ñandú ł");
    QCOMPARE(t.toXml(),
             replaced(readFile(path), "Text=\"Se\xF1or [NOMBRE_ART]\"",
                      "Text=\"\xD1"
                      "and\xFA &#322;\""));
    // Parsing the written bytes restores all three characters.
    QCOMPARE(objectNamed(Template::fromXml(t.toXml(), QStringLiteral("x")), QStringLiteral("Memo1"))
                 .text,
             QStringLiteral("Ñandú ł"));

    // Bytes that are not UTF-8 under a UTF-8 declaration: read as the old
    // designers wrote them, and written back unchanged.
    const QByteArray mislabelled = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                   "<TfrxReport ReportOptions.Description.Text=\"Jam\xF3n\"/>\n";
    const Template old = Template::fromXml(mislabelled, QStringLiteral("vieja"));
    QCOMPARE(old.description(), QStringLiteral("Jamón"));
    QCOMPARE(old.toXml(), mislabelled);
}

void TestTemplate::gzipTemplateLoadsLikePlain()
{
    const QByteArray plain = readFile(fixture(QStringLiteral("label-60x40.fr3")));
    const QByteArray compressed = readFile(fixture(QStringLiteral("compressed.fr3")));
    // 0x1F is the first byte of the gzip header, showing the fixture really is compressed.
    QCOMPARE(quint8(compressed[0]), quint8(0x1F));

    Template t = Template::load(fixture(QStringLiteral("compressed.fr3")));
    // After decompression the model writes plain XML identical to the uncompressed fixture.
    QCOMPARE(t.toXml(), plain);
    QCOMPARE(objectNamed(t, QStringLiteral("BarCode1")).barType, QStringLiteral("bcCodeEAN13"));

    // Saved compressed again, as it came.
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.fr3"));
    // save() compresses again because the template was loaded compressed, so the saved file starts
    // with 0x1F.
    t.save(saved);
    QCOMPARE(quint8(readFile(saved)[0]), quint8(0x1F));
    QCOMPARE(Template::load(saved).toXml(), plain);

    // Half of a gzip stream must raise the damaged-archive message rather than a generic XML
    // error; fromXml recognises compressed bytes itself.
    const QByteArray cut = compressed.left(compressed.size() / 2);
    QCOMPARE(errorOf([&] { Template::fromXml(cut, QStringLiteral("cortada.fr3")); }),
             QStringLiteral("La plantilla cortada.fr3 no es válida: el archivo comprimido está "
                            "dañado o incompleto."));
}

void TestTemplate::encryptedTemplateIsRefused()
{
    const QString path = fixture(QStringLiteral("encrypted.fr3"));
    // An encrypted template gets its own message naming the path, without "no es válida".
    QCOMPARE(errorOf([&] { Template::load(path); }),
             QStringLiteral("La plantilla %1 está cifrada y no se puede abrir.").arg(path));
}

// Rows pair file contents with the expected end of the error message: each names the line and,
// where one exists, the attribute, element and object name.
void TestTemplate::faultyTemplatesNameFileAndLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message"); // what follows "no es válida"

    const QByteArray label = readFile(fixture(QStringLiteral("label-60x40.fr3")));
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TfrxReport>\r\n";

    // Both the line number and the message come from the XML parser's mismatched-tag error.
    QTest::newRow("tags do not match") << readFile(fixture(QStringLiteral("malformed.fr3")))
                                       << QStringLiteral(" (línea 6): una etiqueta de cierre no "
                                                         "corresponde a la etiqueta abierta.");
    QTest::newRow("truncated") << label.left(label.indexOf("<TfrxLineView"))
                               << QStringLiteral(" (línea 20): el archivo termina antes de tiempo "
                                                 "(está incompleto).");
    // A value that does not parse as a number names the attribute, the element class and the
    // object's Name.
    QTest::newRow("number") << head
            + "  <TfrxReportPage Name=\"P\">\r\n    <TfrxMemoView "
              "Name=\"M\" Left=\"abc\"/>\r\n  </TfrxReportPage>\r\n"
              "</TfrxReport>\r\n"
                            << QStringLiteral(
                                   " (línea 4): el valor «abc» de Left en TfrxMemoView «M» "
                                   "no es un número.");
    // An unknown enumeration value; this element has no Name, so the message leaves it out.
    QTest::newRow("enumeration") << head
            + "  <TfrxReportPage Name=\"P\">\r\n    <TfrxMemoView "
              "HAlign=\"haMiddle\"/>\r\n  </TfrxReportPage>\r\n"
              "</TfrxReport>\r\n"
                                 << QStringLiteral(" (línea 4): el valor «haMiddle» de HAlign en "
                                                   "TfrxMemoView no es un valor conocido.");
    // Sizes no paper has, and numbers past what a length can hold.
    const auto page = [&head](const char *attributes, const char *inside = "") {
        return head + "  <TfrxReportPage Name=\"Page1\" " + attributes + ">" + inside
            + "</TfrxReportPage>\r\n</TfrxReport>\r\n";
    };
    // Paper sizes must lie between 1 and 10000 mm; 1e9, 0 and -60 each fall outside.
    QTest::newRow("page 1e9 mm wide")
        << page("PaperWidth=\"1e9\"")
        << QStringLiteral(" (línea 3): el valor «1e9» de PaperWidth en TfrxReportPage «Page1» "
                          "está fuera de lo admitido (de 1 a 10000).");
    QTest::newRow("page of no height")
        << page("PaperHeight=\"0\"")
        << QStringLiteral(" (línea 3): el valor «0» de PaperHeight en TfrxReportPage «Page1» "
                          "está fuera de lo admitido (de 1 a 10000).");
    QTest::newRow("negative page")
        << page("PaperWidth=\"-60\"")
        << QStringLiteral(" (línea 3): el valor «-60» de PaperWidth en TfrxReportPage «Page1» "
                          "está fuera de lo admitido (de 1 a 10000).");
    // Band heights are limited to 0..100000 and object positions to -100000..100000, so values
    // like 1e300 cannot overflow later arithmetic.
    QTest::newRow("band height -1e300")
        << page("", "<TfrxMasterData Name=\"Datos\" Height=\"-1e300\"/>")
        << QStringLiteral(" (línea 3): el valor «-1e300» de Height en TfrxMasterData «Datos» "
                          "está fuera de lo admitido (de 0 a 100000).");
    QTest::newRow("object left 1e300")
        << page("", "<TfrxMemoView Name=\"Precio\" Left=\"1e300\"/>")
        << QStringLiteral(" (línea 3): el valor «1e300» de Left en TfrxMemoView «Precio» "
                          "está fuera de lo admitido (de -100000 a 100000).");
    // A well-formed file whose root is not TfrxReport names the root it found.
    QTest::newRow("not a report") << QByteArray("<?xml version=\"1.0\"?>\n<html>\n</html>\n")
                                  << QStringLiteral(" (línea 2): el elemento principal es html, no "
                                                    "un reporte (TfrxReport).");
    // An odd number of hex digits cannot be hex bytes.
    QTest::newRow("PropData not hex") << QByteArray("<TfrxReport PropData=\"0A1\"/>")
                                      << QStringLiteral(" (línea 1): PropData no es hexadecimal.");
    // Valid hex whose stream ends before its value is complete; the bytes are left as they are.
    QTest::newRow("PropData cut short")
        << QByteArray("<TfrxReport PropData=\"095661726961626C65730E0104\"/>")
        << QStringLiteral(" (línea 1): los datos de PropData están dañados.");
    // Repeated attributes are refused instead of one silently winning.
    QTest::newRow("repeated attribute")
        << QByteArray("<TfrxReport>\n<TfrxReportPage Name=\"a\" Name=\"b\"/>\n</TfrxReport>")
        << QStringLiteral(" (línea 2): el atributo Name está repetido.");
    // Input holding only whitespace has no line to name, so the message has just ": está vacía.".
    QTest::newRow("empty") << QByteArray(" \r\n") << QStringLiteral(": está vacía.");
}

// Each row is written to a real file so load() can put the full path into the message.
void TestTemplate::faultyTemplatesNameFileAndLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mala.fr3"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // Every message starts with the fixed sentence naming the path; the row supplies the rest.
    QCOMPARE(errorOf([&] { Template::load(path); }),
             QStringLiteral("La plantilla %1 no es válida").arg(path) + message);
}

// Parses every prefix of three fixtures and requires each to fail with the invalid-template
// message, so no cut position may crash, hang or be accepted.
void TestTemplate::everyTruncationIsAnErrorNotACrash()
{
    for (const char *name : {"unknown-parts.fr3", "old-propdata.fr3", "compressed.fr3"}) {
        const QByteArray content = readFile(fixture(QString::fromLatin1(name)));
        // Up to the last byte of the report's closing tag; what follows is spacing.
        const qsizetype end = content.startsWith("<?xml")
            ? content.lastIndexOf("</TfrxReport>") + 12
            : content.size();
        for (qsizetype length = 0; length < end; ++length) {
            // fromXml takes the name "cortada" here, so the message starts with that name instead
            // of a path.
            const QString message = errorOf(
                [&] { Template::fromXml(content.left(length), QStringLiteral("cortada")); });
            QVERIFY2(
                message.startsWith(QStringLiteral("La plantilla cortada no es válida")),
                qPrintable(QStringLiteral("%1, %2 bytes: %3").arg(name).arg(length).arg(message)));
        }
    }
}

// A missing file and a path naming a folder both give the not-found message with the path as
// given.
void TestTemplate::missingFileIsAClearError()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no-existe.fr3"));
    QCOMPARE(errorOf([&] { Template::load(path); }),
             QStringLiteral("No se encontró la plantilla %1.").arg(path));
    QCOMPARE(errorOf([&] { Template::load(dir.path()); }),
             QStringLiteral("No se encontró la plantilla %1.").arg(dir.path()));
}

// Variables held in the report's old PropData attribute are read with their category and empty
// values, including a wide string and a Windows-1252 string.
void TestTemplate::variablesFromOldPropData()
{
    const QString path = fixture(QStringLiteral("old-propdata.fr3"));
    Template t = Template::load(path);
    const QList<Variable> expected
        = {{QStringLiteral(" Etiqueta"), {}},
           {QStringLiteral("CLAVE_ART"), QStringLiteral("'123'")},
           {QStringLiteral("NOMBRE_ART"), QStringLiteral("'Café de Córdoba'")}, // a wide string
           {QStringLiteral("PRECIO_ART"), QStringLiteral("'Año ' + <CLAVE_ART>")}, // Windows-1252
           {QStringLiteral("VACIA"), {}}};
    QCOMPARE(t.variables().size(), expected.size());
    // Names and values are compared pairwise so the order must match too.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(t.variables()[i].name, expected[i].name);
        QCOMPARE(t.variables()[i].value, expected[i].value);
    }

    // Setting one moves them all to a <Variables> element; PropData keeps the rest.
    t.setVariable(QStringLiteral("clave_art"), QStringLiteral("'999'"));
    const QByteArray original = readFile(path);
    // Locates the PropData value to replace it with what remains once the variables leave it.
    const qsizetype propStart = original.indexOf(" PropData=\"");
    // 11 is the length of ` PropData="`, so the search starts at the first byte of the value.
    const qsizetype propEnd = original.indexOf('"', propStart + 11);
    // The rewritten PropData keeps the stream's other entries as given, and the remainder of the
    // original file follows unchanged.
    QByteArray expectedXml = original.left(propStart)
        + " PropData=\"044C65667403580303546F700390000844617461736574730E0005"
          "5374796C650E00\""
        + original.mid(propEnd + 1);
    // <Variables> goes right before the first page, indented like the file; the set value replaces
    // '123', values are escaped like texts, and empty values get no Value attribute.
    expectedXml = replaced(expectedXml, ">\r\n  <TfrxReportPage",
                           ">\r\n  <Variables>\r\n"
                           "    <item Name=\" Etiqueta\"/>\r\n"
                           "    <item Name=\"CLAVE_ART\" Value=\"'999'\"/>\r\n"
                           "    <item Name=\"NOMBRE_ART\" Value=\"'Café de Córdoba'\"/>\r\n"
                           "    <item Name=\"PRECIO_ART\" Value=\"'Año ' + &#60;CLAVE_ART&#62;\"/>"
                           "\r\n"
                           "    <item Name=\"VACIA\"/>\r\n"
                           "  </Variables>\r\n  <TfrxReportPage");
    QCOMPARE(t.toXml(), expectedXml);

    // Reading the rewritten file finds the variables in the element and the same count as before.
    const Template reloaded = Template::fromXml(expectedXml, QStringLiteral("migrada"));
    QCOMPARE(reloaded.variables().size(), expected.size());
    QCOMPARE(reloaded.variableValue(QStringLiteral("CLAVE_ART")), QStringLiteral("'999'"));
    QCOMPARE(reloaded.variableValue(QStringLiteral("NOMBRE_ART")),
             QStringLiteral("'Café de Córdoba'"));
}

// Each item is a short string holding an item's XML attribute text, in a list built from the same
// tags as the "booleans" and "string 1252" rows below.
void TestTemplate::variablesFromOldPropDataAsTexts()
{
    // Some designer versions stream each variable as the text of its XML
    // attributes, in a list of strings.
    const auto shortString = [](const QByteArray &text) { return char(text.size()) + text; };
    const QByteArray item1 = "Name=\" Precios\"";
    const QByteArray item2 = "Name=\"PRECIO_ART\" Value=\"&#39;35.50&#39;\"";
    // The list holds two strings: a category item and one variable whose value is still escaped as
    // in XML.
    const QByteArray stream = shortString("Variables") + '\x01' + '\x06' + shortString(item1)
        + '\x06' + shortString(item2) + '\x00';
    // PropData is written as upper-case hex.
    const QByteArray xml = "<TfrxReport PropData=\"" + stream.toHex().toUpper() + "\"/>";
    const Template t = Template::fromXml(xml, QStringLiteral("vieja"));
    QCOMPARE(t.variables().size(), 2);
    QVERIFY(t.variables()[0].isCategory());
    QCOMPARE(t.variableValue(QStringLiteral("PRECIO_ART")), QStringLiteral("'35.50'"));
    // Reading the variables from PropData must not change the file when nothing is set.
    QCOMPARE(t.toXml(), xml);
}

void TestTemplate::variablesFromOldPropDataInOneStringLists()
{
    // Other versions put each item's text in a list of its own (a long
    // string), beside the datasets and an empty style list that stay as
    // they are when a variable is set.
    const auto shortString = [](const QByteArray &text) { return char(text.size()) + text; };
    // A 0x0C tag, a 4-byte length in memory order and the text, the same form as the "long string"
    // row.
    const auto longString = [](const QByteArray &text) {
        const qint32 size = qint32(text.size());
        return QByteArray("\x0C", 1) + QByteArray(reinterpret_cast<const char *>(&size), 4) + text;
    };
    // A Datasets entry holding one item, placed before the variables; it must stay as it is when a
    // variable is set.
    const QByteArray datasets = shortString("Datasets") + '\x01' + '\x01'
        + longString(" DataSet=\"frxDBDataset1\" DataSetName=\"frxDBDataset1\"") + '\x00' + '\x00';
    // Three Variables items, each wrapped in a list of its own, followed by an empty Style list.
    const QByteArray stream = datasets + shortString("Variables") + '\x01' + '\x01'
        + longString(" Name=\" New Category1\"") + '\x00' + '\x01'
        + longString(" Name=\"TITLE\"") + '\x00' + '\x01'
        + longString(" Name=\"VER\" Value=\"&#39;2&#39;\"") + '\x00' + '\x00'
        + shortString("Style") + '\x01' + '\x00';
    const QByteArray xml = "<TfrxReport PropData=\"" + stream.toHex().toUpper()
        + "\"><TfrxReportPage Name=\"Page1\"/></TfrxReport>";
    Template t = Template::fromXml(xml, QStringLiteral("vieja"));
    QCOMPARE(t.variables().size(), 3);
    QVERIFY(t.variables()[0].isCategory());
    QCOMPARE(t.variables()[1].name, QStringLiteral("TITLE"));
    QCOMPARE(t.variableValue(QStringLiteral("VER")), QStringLiteral("'2'"));
    // Unchanged, the template writes the same bytes.
    QCOMPARE(t.toXml(), xml);

    // Case-insensitive: "title" updates TITLE.
    t.setVariable(QStringLiteral("title"), QStringLiteral("'Lista'"));
    const Template reloaded = Template::fromXml(t.toXml(), QStringLiteral("migrada"));
    QCOMPARE(reloaded.variableValue(QStringLiteral("TITLE")), QStringLiteral("'Lista'"));
    QCOMPARE(reloaded.variableValue(QStringLiteral("VER")), QStringLiteral("'2'"));
    // After the move, PropData holds just the Datasets and Style entries, byte for byte, with the
    // Variables entry gone.
    QVERIFY(t.toXml().contains(
        "PropData=\"" + (datasets + shortString("Style") + '\x01' + '\x00').toHex().toUpper() + '"'));
}

// Each row is a complete stream value and the QVariant it reads as; integers of every width read
// as qint64, floating types as double.
void TestTemplate::streamValuesOfEveryForm_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVariant>("expected");
    // Returns a value's raw bytes as laid out in memory.
    const auto le = [](auto value) {
        return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
    };
    QTest::newRow("int8") << QByteArray("\x02\xFE", 2) << QVariant(qint64(-2));
    QTest::newRow("int16") << QByteArray("\x03", 1) + le(qint16(-300)) << QVariant(qint64(-300));
    QTest::newRow("int32") << QByteArray("\x04", 1) + le(qint32(70000)) << QVariant(qint64(70000));
    QTest::newRow("int64") << QByteArray("\x13", 1) + le(qint64(1) << 40)
                           << QVariant(qint64(1) << 40);
    // 1.5 as an 80-bit extended: mantissa 0xC000..., exponent 16383.
    QTest::newRow("extended") << QByteArray("\x05\0\0\0\0\0\0\0\xC0\xFF\x3F", 11)
                              << QVariant(1.5);
    QTest::newRow("double") << QByteArray("\x15", 1) + le(2.25) << QVariant(2.25);
    QTest::newRow("single") << QByteArray("\x0F", 1) + le(0.5f) << QVariant(0.5);
    // A currency value is a 64-bit integer in ten-thousandths: 12345 reads as 1.2345.
    QTest::newRow("currency") << QByteArray("\x10", 1) + le(qint64(12345)) << QVariant(1.2345);
    // A short string in a single-byte code page reads as Año.
    QTest::newRow("string 1252") << QByteArray("\x06\x03" "A\xF1" "o", 5)
                                 << QVariant(QStringLiteral("Año"));
    QTest::newRow("long string") << QByteArray("\x0C", 1) + le(qint32(2)) + "ab"
                                 << QVariant(QStringLiteral("ab"));
    // A wide string's length counts characters, not bytes: 2 characters in 4 bytes.
    QTest::newRow("wide string") << QByteArray("\x12", 1) + le(qint32(2)) + QByteArray("\x31\x04\xF1\0", 4)
                                 << QVariant(QStringLiteral("б\u00F1"));
    // For the UTF-8 form the length counts bytes: 3 bytes for one character.
    QTest::newRow("utf-8 string") << QByteArray("\x14", 1) + le(qint32(3)) + "\xE5\x90\x8D"
                                  << QVariant(QStringLiteral("名"));
    // A list reads as a QVariantList of its values, here two booleans.
    QTest::newRow("booleans") << QByteArray("\x01\x08\x09\x00", 4)
                              << QVariant(QVariantList {false, true});
    // A set reads as a QStringList of its member names.
    QTest::newRow("set") << QByteArray("\x0B\x06" "fsBold\x08" "fsItalic\x00", 18)
                         << QVariant(QStringList {QStringLiteral("fsBold"), QStringLiteral("fsItalic")});
    QTest::newRow("binary") << QByteArray("\x0A", 1) + le(qint32(3)) + QByteArray("\0\x01\xFF", 3)
                            << QVariant(QByteArray("\0\x01\xFF", 3));
    // Nested lists read as nested QVariantLists, an empty inner list included.
    QTest::newRow("list of lists") << QByteArray("\x01\x01\x06\x01x\x00\x01\x00\x00", 9)
                                   << QVariant(QVariantList {QVariantList {QStringLiteral("x")},
                                                             QVariantList {}});
    // A collection reads as a list of maps from property name to value.
    QTest::newRow("collection") << QByteArray("\x0E\x01\x04Name\x06\x01" "A\x00\x00", 12)
                                << QVariant(QVariantList {
                                       QVariantMap {{QStringLiteral("Name"), QStringLiteral("A")}}});
    // Nil reads as an invalid QVariant.
    QTest::newRow("nil") << QByteArray("\x0D", 1) << QVariant();
}

// Reads the row's value, requires it to use every byte, then requires every strict prefix to throw
// StreamError.
void TestTemplate::streamValuesOfEveryForm()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVariant, expected);
    delphi::StreamReader reader(bytes);
    const QVariant value = reader.readValue();
    QCOMPARE(value, expected);
    // atEnd() shows the reader consumed the whole value and no more.
    QVERIFY(reader.atEnd());
    // A value cut anywhere is damaged data, never a read past the end.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        const QByteArray cut = bytes.left(length);
        bool refused = false;
        try {
            // Each cut gets a fresh reader; any exception other than StreamError escapes and fails
            // the case.
            delphi::StreamReader(cut).readValue();
        } catch (const delphi::StreamError &) {
            refused = true;
        }
        QVERIFY2(refused, qPrintable(QString::number(length)));
    }
}

// setVariable replaces a value found by name regardless of case and appends a new item after the
// last existing one; an empty value keeps the item but drops its Value attribute.
void TestTemplate::setVariableReplacesOrAdds()
{
    const QString path = fixture(QStringLiteral("label-60x40.fr3"));
    Template t = Template::load(path);
    // The value goes in as given, doubled quote included, and is written unescaped inside the
    // double-quoted attribute.
    t.setVariable(QStringLiteral("nombre_art"), QStringLiteral("'Pan D''Oro'"));
    t.setVariable(QStringLiteral("PESO_ART_COD"), QStringLiteral("'01234'"));
    // "Etiqueta" lacks the leading space of the category " Etiqueta", so it becomes a new
    // variable.
    t.setVariable(QStringLiteral("Etiqueta"), QStringLiteral("'no es la categoría'"));
    t.setVariable(QStringLiteral("CLAVE_ART"), QString());

    QByteArray expected = readFile(path);
    expected = replaced(expected, "Name=\"NOMBRE_ART\" Value=\"'Jamón serrano'\"",
                        "Name=\"NOMBRE_ART\" Value=\"'Pan D''Oro'\"");
    expected = replaced(expected, "<item Name=\"CLAVE_ART\" Value=\"'1234'\"/>",
                        "<item Name=\"CLAVE_ART\"/>");
    // Both new items follow the last existing one in call order, so the count rises from 8 to 10.
    expected = replaced(expected, "Value=\"'43.81'\"/>\r\n",
                        "Value=\"'43.81'\"/>\r\n"
                        "    <item Name=\"PESO_ART_COD\" Value=\"'01234'\"/>\r\n"
                        "    <item Name=\"Etiqueta\" Value=\"'no es la categoría'\"/>\r\n");
    QCOMPARE(t.toXml(), expected);
    QCOMPARE(t.variables().size(), 10);
    QCOMPARE(t.variableValue(QStringLiteral("NOMBRE_ART")), QStringLiteral("'Pan D''Oro'"));
    // Replacing values leaves the existing order untouched.
    QCOMPARE(t.variables()[1].name, QStringLiteral("PREFIJO_PRE"));

    // An empty name and a name starting with a space, the category form, are both refused with a
    // message that quotes the name.
    for (const QString &bad : {QString(), QStringLiteral(" Etiqueta")})
        QCOMPARE(errorOf([&] { t.setVariable(bad, QStringLiteral("'x'")); }),
                 QStringLiteral("El nombre de variable «%1» no es válido.").arg(bad));
}

// A template without <Variables> or <Datasets> gets a new <Variables> element, written with the
// file's own LF line endings and indentation.
void TestTemplate::setVariableCreatesTheVariablesElement()
{
    // No <Variables> and no <Datasets>: it becomes the report's first child.
    const QString path = fixture(QStringLiteral("decimal-comma.fr3"));
    Template t = Template::load(path);
    t.setVariable(QStringLiteral("PRECIO_ART"), QStringLiteral("'35.50'"));
    const QByteArray expected
        = replaced(readFile(path), "end.\">\n  <TfrxReportPage",
                   "end.\">\n  <Variables>\n    <item Name=\"PRECIO_ART\" Value=\"'35.50'\"/>\n"
                   "  </Variables>\n  <TfrxReportPage");
    QCOMPARE(t.toXml(), expected);
}

// Colours are stored as BGR numbers, as $-prefixed hex, as system colour numbers or as names. 255
// sets the low byte and reads as red; 16711680 is 0xFF0000 and reads as blue.
void TestTemplate::colours_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("BGR red") << "255" << QColor(Qt::red);
    QTest::newRow("BGR blue") << "16711680" << QColor(Qt::blue);
    QTest::newRow("hex") << "$0000FF00" << QColor(Qt::green);
    QTest::newRow("clWindowText") << "-16777208" << QColor(Qt::black);
    QTest::newRow("clWindow, old high bit") << "-2147483643" << QColor(Qt::white);
    QTest::newRow("clBtnFace") << "-16777201" << QColor(0xF0, 0xF0, 0xF0);
    // This row expects an invalid QColor, not the yellow default passed to fr3::color.
    QTest::newRow("clNone") << "536870911" << QColor();
    QTest::newRow("named") << "clSilver" << QColor(0xC0, 0xC0, 0xC0);
}

void TestTemplate::colours()
{
    QFETCH(QString, stored);
    QFETCH(QColor, colour);
    // A bare element without a template is enough to check the fr3 colour helpers.
    XmlElement e(QStringLiteral("TfrxMemoView"));
    e.setAttribute(QStringLiteral("Color"), stored);
    // Yellow is only the fallback for a missing attribute; every row stores a value, so yellow
    // never appears.
    QCOMPARE(fr3::color(e, u"Color", QColor(Qt::yellow)), colour);
    // Written back as BGR, read back equal.
    fr3::setColor(e, QStringLiteral("Color"), colour, std::nullopt);
    QCOMPARE(fr3::color(e, u"Color", QColor(Qt::yellow)), colour);
}

// The XML tree must keep a BOM, single quotes, spacing around '=' and inside tags, comments and
// CDATA exactly; only changed attributes are written in the tree's own form.
void TestTemplate::xmlTreeKeepsOtherLayouts()
{
    // Single quotes, spacing in tags, comments, CDATA and a BOM survive as written.
    const QByteArray text = "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- c -->\n"
                            "<TfrxReport  A = 'x&amp;y'\tB=\"2\" >\n"
                            "  <x><![CDATA[ <a> ]]></x >\n  <TfrxReportPage Name='P' />\n"
                            "</TfrxReport >";
    // Parsing and writing unchanged must return the exact input.
    Template t = Template::fromXml(text, QStringLiteral("rara"));
    QCOMPARE(t.toXml(), text);
    // A new attribute is appended before the tag's closing spacing and uses double quotes, so the
    // apostrophes stay literal.
    t.setDescription(QStringLiteral("con 'apóstrofo'"));
    // An existing single-quoted attribute keeps its quotes, so a ' in its new value becomes &#39;.
    t.pages().front().name = QStringLiteral("Página 'uno'");
    QCOMPARE(t.toXml(),
             QByteArray("\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- c -->\n"
                        "<TfrxReport  A = 'x&amp;y'\tB=\"2\" "
                        "ReportOptions.Description.Text=\"con 'apóstrofo'\" >\n"
                        "  <x><![CDATA[ <a> ]]></x >\n"
                        "  <TfrxReportPage Name='Página &#39;uno&#39;' />\n"
                        "</TfrxReport >"));
}

// Frame styles, a text's stretch and shrink and the Align values are read,
// written when changed (defaults leave the file), and a style this engine
// does not know is saved back as it was.
void TestTemplate::lineStyleStretchShrinkAndAlignRoundTrip()
{
    // T sets non-default values for each property under test, L has a frame style the engine does
    // not know, and Plain relies on every default. AutoShrinkMinSize uses a decimal comma.
    const QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3">
  <TfrxReportPage Name="Page1" PaperWidth="60" PaperHeight="40">
    <TfrxMemoView Name="T" Left="0" Top="0" Width="100" Height="20" Frame.Typ="15" Frame.Style="fsDash" StretchMode="smActualHeight" AutoShrink="FontSize" AutoShrinkMinSize="6,5" Align="baHeight" Text="a"/>
    <TfrxLineView Name="L" Left="0" Top="30" Width="100" Height="0" Frame.Style="fsWavy"/>
    <TfrxMemoView Name="Plain" Left="0" Top="40" Width="100" Height="20" Text="b"/>
  </TfrxReportPage>
</TfrxReport>
)";
    Template t = Template::fromXml(xml, QStringLiteral("estilos.fr3"));
    const ReportObject &text = objectNamed(t, QStringLiteral("T"));
    QCOMPARE(text.frame.style, QStringLiteral("fsDash"));
    QCOMPARE(text.stretchMode, StretchMode::ActualHeight);
    QCOMPARE(text.autoShrink, QStringLiteral("FontSize"));
    // The comma in "6,5" is read as a decimal point.
    QCOMPARE(text.autoShrinkMinPt, 6.5);
    QCOMPARE(text.align, ObjectAlign::Height);
    QCOMPARE(objectNamed(t, QStringLiteral("L")).frame.style, QStringLiteral("fsWavy"));
    const ReportObject &plain = objectNamed(t, QStringLiteral("Plain"));
    // Missing attributes read as the defaults: solid frame, no stretch, no auto-shrink.
    QCOMPARE(plain.frame.style, QStringLiteral("fsSolid"));
    QCOMPARE(plain.stretchMode, StretchMode::DontStretch);
    QCOMPARE(plain.autoShrink, QStringLiteral("None"));

    // T goes back to the defaults, which must remove its attributes; Plain takes non-default
    // values, which must add them.
    objectNamed(t, QStringLiteral("T")).frame.style = QStringLiteral("fsSolid");
    objectNamed(t, QStringLiteral("T")).stretchMode = StretchMode::DontStretch;
    objectNamed(t, QStringLiteral("T")).autoShrink = QStringLiteral("None");
    objectNamed(t, QStringLiteral("T")).align = ObjectAlign::None;
    objectNamed(t, QStringLiteral("Plain")).frame.style = QStringLiteral("fsDouble");
    objectNamed(t, QStringLiteral("Plain")).stretchMode = StretchMode::MaxHeight;
    objectNamed(t, QStringLiteral("Plain")).autoShrink = QStringLiteral("FontSize");
    objectNamed(t, QStringLiteral("Plain")).align = ObjectAlign::Height;
    const QByteArray saved = t.toXml();
    // L's fsWavy was never edited, so it is written back as read.
    QVERIFY2(saved.contains(R"(Frame.Style="fsWavy")"), saved.constData());
    // Returning to the defaults also removes the AutoShrinkMinSize that went with the auto-shrink
    // setting.
    for (const char *gone : {"fsDash", "smActualHeight", "AutoShrink=\"FontSize\" AutoShrinkMinSize"})
        QVERIFY2(!saved.contains(gone), gone);
    // Reloading shows that T's removed attributes read as defaults and Plain's added ones read
    // back as set.
    const Template reloaded = Template::fromXml(saved, QStringLiteral("recargada"));
    const ReportObject &was = objectNamed(reloaded, QStringLiteral("T"));
    QCOMPARE(was.frame.style, QStringLiteral("fsSolid"));
    QCOMPARE(was.stretchMode, StretchMode::DontStretch);
    QCOMPARE(was.autoShrink, QStringLiteral("None"));
    QCOMPARE(was.align, ObjectAlign::None);
    const ReportObject &now = objectNamed(reloaded, QStringLiteral("Plain"));
    QCOMPARE(now.frame.style, QStringLiteral("fsDouble"));
    QCOMPARE(now.stretchMode, StretchMode::MaxHeight);
    QCOMPARE(now.autoShrink, QStringLiteral("FontSize"));
    QCOMPARE(now.align, ObjectAlign::Height);
}

PESAVANTI_REGISTER_TEST(TestTemplate)
#include "tst_template.moc"
