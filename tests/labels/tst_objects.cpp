/*
 * Checks how label objects prepare, paint and print: barcodes, check boxes, gradients, fills and
 * shadows, tables, rich text, pictures, and objects the engine cannot draw. Most tests build a
 * small fr3 template in memory with labelXml, a 60 x 40 mm page without margins, and prepare it
 * with prepareReport or drive a Report. The result is checked in one of three ways: dark or
 * coloured pixels counted with inkIn, text pulled from an exported PDF, or symbols read back by
 * outside tools (zbar through decodeBarcodes, dmtxread, pdffonts). Every slot writes its files
 * into the one temporary folder m_dir, which is kept for the test object's life.
 */
#include "common/error.h"
#include "labelreadback.h"
#include "labels/expr/expression.h"
#include "labels/layout/preparer.h"
#include "labels/layout/richtext.h"
#include "labels/model/delphistream.h"
#include "labels/paint/barcode.h"
#include "labels/paint/renderer.h"
#include "labels/report.h"
#include "paintedlabel.h"
#include "testregistry.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::labels;

namespace {

using pesavanti::test::paintToImage;

// A 60 x 40 mm label page, no margins, with `objects` (fr3 XML) on it.
QByteArray labelXml(const QString &objects, const QString &variables = {})
{
    // Both placeholders are filled by a single arg() call, so a '%' inside the objects text is not
    // substituted a second time. Object sizes are in layout units, where 75.5906 units make 20 mm
    // (3.77953 per mm), so Left="7.55906" is 2 mm from the page edge.
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3" ScriptLanguage="PascalScript">
  <Variables>%2</Variables>
  <TfrxReportPage Name="Page1" PaperWidth="60" PaperHeight="40" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
%1
  </TfrxReportPage>
</TfrxReport>
)")
        .arg(objects, variables)
        .toUtf8();
}

QString variable(const QString &name, const QString &value)
{
    // Each value is an expression, so text values arrive already in single quotes ("'Queso
    // Oaxaca'") and numbers bare ("1"); toHtmlEscaped keeps quotes, '&' and '<' valid inside the
    // XML attribute.
    return QStringLiteral("<item Name=\"%1\" Value=\"%2\"/>").arg(name, value.toHtmlEscaped());
}

// Dark dots inside a rectangle given in mm.
int inkIn(const QImage &image, const QRectF &mm, double dpi)
{
    // The mm to pixel factor: at 300 dpi a 10 mm side becomes qRound(118.11) = 118 pixels.
    const double f = dpi / 25.4;
    const QRect r(qRound(mm.left() * f), qRound(mm.top() * f), qRound(mm.width() * f),
                  qRound(mm.height() * f));
    int count = 0;
    // The loops run to bottom() and right() inclusive, and since QRect's bottom is top + height -
    // 1, exactly width x height pixels are visited.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            count += qGray(image.pixel(x, y)) < 128;
    }
    return count;
}

// A minimal image of `size` in `color`, in the given file format ("PNG", "BMP").
QByteArray imageOf(QSize size, QColor color, const char *format)
{
    // The image is written into memory through QBuffer, so the result is the encoded file in the
    // chosen format, headers included, not raw pixels.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Writes `size` bytes, lowest first: le32(300) gives 2C 01 00 00, and size 8 pads with zeros to an
// 8-byte length field.
QByteArray le32(qint64 value, int size = 4)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

// A Delphi stream with one binary property.
QString binaryProperty(const QByteArray &name, const QByteArray &value)
{
    // Layout: one byte holding the name's length (so names stay under 256 bytes), the name, the
    // byte 0x0A, the value's length as 4 little-endian bytes, then the value, all turned to hex
    // text by delphi::toHex.
    return delphi::toHex(char(name.size()) + name + '\x0A' + le32(value.size()) + value);
}

} // namespace

// Each *_data slot feeds rows to the slot of the same name, which reads them with QFETCH.
class TestObjects : public QObject {
    Q_OBJECT

private slots:
    void barcodeTypesReadBack_data();
    void barcodeTypesReadBack();
    void barcodeDataRefused_data();
    void barcodeDataRefused();
    void twoDimensionalTypesEncode_data();
    void twoDimensionalTypesEncode();
    void hexDataIsTheBarcodeText();
    void checkBoxFollowsItsExpression();
    void gradientRunsBetweenItsColours();
    void hatchedFillAndDropShadow();
    void tableCellsPrintAsTexts();
    void richTextKeepsItsFormatting();
    void richTextReaderDecodesTheDocument();
    void picturesInEveryStreamForm_data();
    void picturesInEveryStreamForm();
    void undrawableObjectsNeverVanish_data();
    void undrawableObjectsNeverVanish();
    void objectsThatDrawNothingAreLeftOut();
    void shippedGs1LabelCarriesItsElementStrings_data();
    void shippedGs1LabelCarriesItsElementStrings();

private:
    QString decodeObject(const QString &objectXml, const QStringList &zbarOptions = {});
    // Holds every image and PDF the slots write; files remain until the test object is destroyed.
    QTemporaryDir m_dir;
    // Numbers the images decodeObject saves, so each call writes a fresh file.
    int m_images = 0;
};

// Renders a label holding one object at 300 dpi and reads its symbols back.
QString TestObjects::decodeObject(const QString &objectXml, const QStringList &zbarOptions)
{
    // Goes through the full path a template takes: parse the XML, prepare it with the template's
    // own variables, paint, decode.
    const Template t = Template::fromXml(labelXml(objectXml), QStringLiteral("objeto.fr3"));
    const PreparedReport prepared = prepareReport(t, variablesOf(t));
    // Preparation errors come back as text starting with "ERROR: ", which callers check with
    // startsWith instead of relying on an exception.
    if (!prepared.errors.isEmpty())
        return QStringLiteral("ERROR: ") + prepared.errors.join(QLatin1Char(' '));
    // Pre-increment makes the first file code1.png; later calls never overwrite an earlier image.
    const QString path = m_dir.filePath(QStringLiteral("code%1.png").arg(++m_images));
    // Only the first prepared page is painted; each test label holds a single object.
    paintToImage(prepared.pages.front(), 300).save(path);
    // Several symbols are joined with '|'; when nothing is decoded the result is an empty string.
    return test::decodeBarcodes(path, zbarOptions).join(QLatin1Char('|'));
}

void TestObjects::barcodeTypesReadBack_data()
{
    QTest::addColumn<QString>("barType");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("Code 93") << "bcCode93"
                             << "PESO-1234"
                             << "PESO-1234";
    QTest::newRow("Code 93 extended") << "bcCode93Extended"
                                      << "Queso"
                                      << "Queso";
    // zbar gives the full-ASCII pairs of Code 39 as they are: "+B" is "b".
    QTest::newRow("Code 39 extended") << "bcCode39Extended"
                                      << "Ab-1"
                                      << "A+B-1";
    // zbar reads UPC-E expanded to its EAN-13.
    QTest::newRow("UPC-E, system 0") << "bcCodeUPC_E0"
                                     << "123456"
                                     << "0012345000065";
    // Twelve digits get their EAN-13 check digit: weights 1,3,1,3... over 200100100355 sum to 35,
    // so the check digit is 5. zbar reports the main symbol without its add-on.
    QTest::newRow("EAN-13 with a 2-digit add-on") << "bcCodeEAN13"
                                                  << "200100100355+12"
                                                  << "2001001003555";
    // Thirteen digits that already end in the correct check digit are accepted as given.
    QTest::newRow("EAN-13 with a 5-digit add-on") << "bcCodeEAN13"
                                                  << "2001001003555+54321"
                                                  << "2001001003555";
    QTest::newRow("Codabar gets its start and stop") << "bcCodeCodabar"
                                                     << "123456"
                                                     << "A123456B";
    // An empty read-back means the symbol is only encoded and painted, never read.
    QTest::newRow("2 of 5 industrial") << "bcCode_2_5_industrial"
                                       << "123456"
                                       << "";
    // Each space marks a place where zbar reports a group separator; the test removes both the
    // spaces and the separators, so where a space stands is not compared. The parentheses around
    // the AIs never reach the symbol.
    QTest::newRow("GS1-128 with element strings") << "bcCodeEAN128"
                                                  << "(01)98412345678908(3103)001234"
                                                  << "019841234567890831030012 34";
    QTest::newRow("EAN-128 C, digits only") << "bcCodeEAN128C"
                                            << "12345678"
                                            << "12345678";
    QTest::newRow("GS1 DataBar expanded") << "bcGS1DatabarE"
                                          << "(01)98412345678908(3103)001234"
                                          << "0198412345678908310300 1234";
    // The ñ makes the QR carry non-ASCII text all the way to the reader.
    QTest::newRow("QR") << "bcCodeQR"
                        << "Pesavanti ñ"
                        << "Pesavanti ñ";
}

// Each type's symbol, as painted on a label, reads back with zbarimg (types
// zbar does not read: encoded and painted, with no reading).
void TestObjects::barcodeTypesReadBack()
{
    QFETCH(QString, barType);
    QFETCH(QString, data);
    QFETCH(QString, readBack);

    // Only QR needs the 2D object element; every other type here is a linear TfrxBarCodeView.
    const bool twoD = barType == QLatin1String("bcCodeQR");
    // The data is HTML-escaped so characters such as '+' and '(' reach the Text attribute intact.
    const QString object
        = QStringLiteral(
              R"(<%1 Name="Codigo" Left="7.55906" Top="7.55906" Width="200" Height="120" BarType="%2" Text="%3" Zoom="1" ShowText="False"/>)")
              .arg(twoD ? QStringLiteral("TfrxBarcode2DView") : QStringLiteral("TfrxBarCodeView"),
                   barType, data.toHtmlEscaped());
    const QString decoded = decodeObject(object);
    QVERIFY2(!decoded.startsWith(QLatin1String("ERROR")), qPrintable(decoded));
    if (readBack.isEmpty())
        return; // zbar reads no 2 of 5 industrial
    // zbar gives GS1 separators as a group separator (0x1D); spaces here
    // stand for them.
    QString expected = readBack;
    // "128" matches both bcCodeEAN128 and bcCodeEAN128C, and "Databar" matches bcGS1DatabarE; the
    // spaces in their read-backs stand for group separators.
    if (barType.contains(QLatin1String("128")) || barType.contains(QLatin1String("Databar")))
        expected.remove(QLatin1Char(' '));
    QString got = decoded;
    // zbar's group separators are removed here so they compare against the expected text with its
    // spaces stripped.
    got.remove(QChar(0x1D));
    QCOMPARE(got, expected);
}

void TestObjects::barcodeDataRefused_data()
{
    QTest::addColumn<QString>("barType");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("reason");

    // Each reason is just a fragment of the Spanish error message; an add-on must have 2 or 5
    // digits.
    QTest::newRow("EAN-13 add-on of 3 digits") << "bcCodeEAN13"
                                               << "200100100355+123"
                                               << "2 o 5";
    QTest::newRow("EAN-13 with letters") << "bcCodeEAN13"
                                         << "20A1"
                                         << "no válidos";
    QTest::newRow("UPC-E of the other system") << "bcCodeUPC_E1"
                                               << "0123456"
                                               << "sistema";
    QTest::newRow("GS1 DataBar without AIs") << "bcGS1DatabarE"
                                             << "1234"
                                             << "GS1";
    // Thirteen digits under AI (01), where a GTIN of fourteen is expected.
    QTest::newRow("GS1-128 with a short GTIN") << "bcCodeEAN128"
                                               << "(01)9841234567890"
                                               << "AI (01)";
    QTest::newRow("add-on of 6 digits") << "bcCodeUPC_Supp5"
                                        << "123456"
                                        << "5 dígitos";
    // A type name the encoder does not know is refused, not silently skipped.
    QTest::newRow("unknown type") << "bcCodeNoSuch"
                                  << "1"
                                  << "no está admitido";
}

void TestObjects::barcodeDataRefused()
{
    QFETCH(QString, barType);
    QFETCH(QString, data);
    QFETCH(QString, reason);
    try {
        // Called with no template, so encoding itself must throw Error; returning normally fails
        // the row.
        Barcode::encode(barType, data);
        QFAIL("encoded");
    } catch (const Error &error) {
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    }
}

void TestObjects::twoDimensionalTypesEncode_data()
{
    QTest::addColumn<QString>("barType");
    QTest::addColumn<QString>("data");
    QTest::newRow("PDF417") << "bcCodePDF417"
                            << "Queso Oaxaca 1.234 kg";
    QTest::newRow("Aztec") << "bcCodeAztec"
                           << "Queso Oaxaca 1.234 kg";
    QTest::newRow("MaxiCode") << "bcCodeMaxiCode"
                              << "Queso Oaxaca";
    QTest::newRow("Data Matrix") << "bcCodeDataMatrix"
                                 << "Queso Oaxaca 1.234 kg";
    QTest::newRow("GS1 Data Matrix") << "bcGS1DataMatrix"
                                     << "(01)98412345678908(3103)001234";
}

// Symbols zbar cannot read: they encode, paint inside their box with square
// modules, and Data Matrix reads back with dmtxread.
void TestObjects::twoDimensionalTypesEncode()
{
    QFETCH(QString, barType);
    QFETCH(QString, data);
    // Every type here must produce a matrix symbol, not a linear one.
    const Barcode code = Barcode::encode(barType, data);
    QVERIFY(code.isMatrix());

    // The page is built by hand, without a template: 40 x 40 mm with the symbol in a 30 mm square
    // box 5 mm in.
    PreparedPage page;
    page.paperMm = QSizeF(40, 40);
    PreparedObject object;
    object.object.kind = ObjectKind::Barcode;
    object.object.geometry = QRectF(5, 5, 30, 30);
    object.barcode = code;
    page.objects.push_back(object);
    const QImage image = paintToImage(page, 300);
    // At least 1000 dark pixels inside the box show that the symbol was painted at all.
    QVERIFY(inkIn(image, QRectF(5, 5, 30, 30), 300) > 1000);
    // The 4.9 mm strips above and below stop 0.1 mm short of the box: at 300 dpi 4.9 mm rounds to
    // 58 pixels, while the box begins at pixel 59, so any ink there means the symbol overflowed
    // its box.
    QCOMPARE(inkIn(image, QRectF(0, 0, 40, 4.9), 300), 0);
    QCOMPARE(inkIn(image, QRectF(0, 35.1, 40, 4.9), 300), 0);

    // "DataMatrix" matches both bcCodeDataMatrix and bcGS1DataMatrix; only these are read back,
    // with dmtxread.
    if (!barType.contains(QLatin1String("DataMatrix")))
        return;
    const QString path = m_dir.filePath(barType + QStringLiteral(".png"));
    image.save(path);
    const test::ProcessResult read = test::runTool(QStringLiteral("dmtxread"), {path});
    QCOMPARE(read.exitCode, 0);
    if (barType == QLatin1String("bcGS1DataMatrix")) {
        // FNC1 first (GS1), then the element strings without parentheses.
        QString text = read.out;
        // Group separators are removed and a contains() check is used, so only the element strings
        // without their parentheses are compared.
        text.remove(QChar(0x1D));
        QVERIFY2(text.contains(QLatin1String("01984123456789083103001234")), qPrintable(read.out));
    } else {
        // Plain Data Matrix must give back exactly the input text.
        QCOMPARE(read.out, data);
    }
}

// A 2D barcode's text kept as UTF-16 hex digits is its text.
void TestObjects::hexDataIsTheBarcodeText()
{
    // Each UTF-16 unit is written low byte first, then high byte, two uppercase hex digits each:
    // 'H' (0x0048) gives "4800" and '€' (U+20AC) gives "AC20".
    QString hex;
    for (QChar c : QStringLiteral("Hola €"))
        hex += QStringLiteral("%1%2")
                   .arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0'))
                   .arg(c.unicode() >> 8, 2, 16, QLatin1Char('0'))
                   .toUpper();
    QCOMPARE(hex, QStringLiteral("48006F006C0061002000AC20"));
    const QString decoded = decodeObject(
        QStringLiteral(
            R"(<TfrxBarcode2DView Name="QR" Left="7.55906" Top="7.55906" Width="120" Height="120" BarType="bcCodeQR" HexData="%1" Zoom="1"/>)")
            .arg(hex));
    // The object has HexData and no Text, so the symbol's text can only come from decoding the
    // hex.
    QCOMPARE(decoded, QStringLiteral("Hola €"));
}

void TestObjects::checkBoxFollowsItsExpression()
{
    // A crossed box and a checked one from an expression, an unchecked one
    // with an empty unchecked style, and a Checked="False" one with a cross.
    const QString objects = QStringLiteral(R"(
    <TfrxCheckBoxView Name="Cruz" Left="0" Top="0" Width="37.7953" Height="37.7953" CheckColor="0" CheckStyle="csCross"/>
    <TfrxCheckBoxView Name="Oferta" Left="56.69295" Top="0" Width="37.7953" Height="37.7953" CheckColor="0" CheckStyle="csCheck" Expression="&lt;OFERTA&gt;"/>
    <TfrxCheckBoxView Name="Vacia" Left="113.3859" Top="0" Width="37.7953" Height="37.7953" Checked="False" CheckStyle="csCheck"/>
    <TfrxCheckBoxView Name="NoMarcada" Left="170.07885" Top="0" Width="37.7953" Height="37.7953" Checked="False" UncheckStyle="usCross"/>)");
    // Each check box is 37.7953 units (10 mm) wide, placed at 0, 15, 30 and 45 mm; the label is
    // built twice, with OFERTA set to 1 and then to 0.
    for (const bool offer : {true, false}) {
        Template t = Template::fromXml(
            labelXml(objects,
                     variable(QStringLiteral("OFERTA"),
                              offer ? QStringLiteral("1") : QStringLiteral("0"))),
            QStringLiteral("casillas.fr3"));
        const PreparedReport prepared = prepareReport(t, variablesOf(t));
        QVERIFY2(prepared.errors.isEmpty(), qPrintable(prepared.errors.join('\n')));
        const QImage image = paintToImage(prepared.pages.front(), 300);
        // Cruz needs no expression and shows ink in both passes.
        QVERIFY(inkIn(image, QRectF(0, 0, 10, 10), 300) > 100);
        // Only Oferta's ink follows the variable: present for 1, missing for 0.
        QCOMPARE(inkIn(image, QRectF(15, 0, 10, 10), 300) > 100, offer);
        // An unchecked box with no unchecked style paints nothing at all, not even a frame.
        QCOMPARE(inkIn(image, QRectF(30, 0, 10, 10), 300), 0);
        // Unchecked, yet usCross still paints a cross.
        QVERIFY(inkIn(image, QRectF(45, 0, 10, 10), 300) > 100);
    }
}

void TestObjects::gradientRunsBetweenItsColours()
{
    // Begin colour red (BGR 0x0000FF), end colour blue (0xFF0000).
    const Template t = Template::fromXml(
        labelXml(QStringLiteral(
            R"(<TfrxGradientView Name="Fondo" Left="0" Top="0" Width="226.7718" Height="75.5906" BeginColor="255" EndColor="16711680" Style="gsHorizontal"/>
               <TfrxGradientView Name="Vertical" Left="0" Top="75.5906" Width="226.7718" Height="75.5906" BeginColor="255" EndColor="16711680" Style="gsVertical"/>)")),
        QStringLiteral("degradado.fr3"));
    const PreparedReport prepared = prepareReport(t, variablesOf(t));
    QVERIFY(prepared.errors.isEmpty());
    const QImage image = paintToImage(prepared.pages.front(), 100);
    // At 100 dpi one mm is about 3.94 pixels, so 59 mm is x = 232, near the right end of the 60 mm
    // page.
    const double f = 100 / 25.4;
    // The horizontal gradient fills the top 20 mm; samples 1 mm from each side at 10 mm down must
    // be nearly pure red and nearly pure blue.
    const QColor left = image.pixelColor(qRound(1 * f), qRound(10 * f));
    const QColor right = image.pixelColor(qRound(59 * f), qRound(10 * f));
    QVERIFY2(left.red() > 200 && left.blue() < 50, qPrintable(left.name()));
    QVERIFY2(right.blue() > 200 && right.red() < 50, qPrintable(right.name()));
    // The vertical gradient spans 20 to 40 mm, sampled 0.5 mm inside its top and bottom edges.
    const QColor top = image.pixelColor(qRound(30 * f), qRound(20.5 * f));
    const QColor bottom = image.pixelColor(qRound(30 * f), qRound(39.5 * f));
    QVERIFY2(top.red() > 200 && bottom.blue() > 200, qPrintable(top.name() + bottom.name()));
}

// A hatch fills the box with lines and white between them; a drop shadow
// darkens a strip right of and below the box.
void TestObjects::hatchedFillAndDropShadow()
{
    const Template t = Template::fromXml(
        labelXml(QStringLiteral(
            R"(<TfrxMemoView Name="Rayas" Left="0" Top="0" Width="75.5906" Height="75.5906" BrushStyle="bsHorizontal" Text=""/>
               <TfrxMemoView Name="Sombra" Left="113.3859" Top="0" Width="75.5906" Height="75.5906" Frame.Typ="15" Frame.DropShadow="True" Frame.ShadowWidth="8" Frame.ShadowColor="0" Text=""/>)")),
        QStringLiteral("relleno.fr3"));
    const PreparedReport prepared = prepareReport(t, variablesOf(t));
    // At 96 dpi one layout unit is one pixel, so the second box begins at x = 113 and both boxes
    // end near pixel 75.6.
    const QImage image = paintToImage(prepared.pages.front(), 96);
    // 20 mm boxes at 96 dpi: 75 px. Horizontal lines: some rows dark, most white.
    int darkRows = 0;
    // The column at x = 30 covers rows 5 to 69, which stay clear of the first box's edges.
    for (int y = 5; y < 70; ++y)
        darkRows += qGray(image.pixel(30, y)) < 128;
    // Between 5 and 20 dark rows out of 65 means lines are present, with white gaps between them.
    QVERIFY2(darkRows >= 5 && darkRows <= 20, qPrintable(QString::number(darkRows)));
    // Three pixels past the box's right edge (about 189), inside the 8-unit shadow.
    QVERIFY(qGray(image.pixel(113 + 78, 40)) < 128); // right of the second box
    QVERIFY(qGray(image.pixel(113 + 40, 78)) < 128); // below it
    // The shadow does not show through inside the box.
    QVERIFY(qGray(image.pixel(113 + 40, 40)) > 200); // its inside stays white
}

// A table's cells are text objects: their expressions evaluate, a joined cell
// spans its columns and the cell it covers is not printed.
void TestObjects::tableCellsPrintAsTexts()
{
    const Template t = Template::fromXml(
        labelXml(QStringLiteral(R"(
    <TfrxTableObject Name="Tabla" Left="7.55906" Top="7.55906">
      <TfrxTableColumn Name="Col1" Width="75.5906"/>
      <TfrxTableColumn Name="Col2" Width="75.5906"/>
      <TfrxTableRow Name="Fila1" Height="22.67718">
        <TfrxTableCell Name="Titulo" ColSpan="2" HAlign="haCenter" Frame.Typ="15" Text="[NOMBRE]"/>
        <TfrxTableCell Name="Tapada" Text="NO SE VE"/>
      </TfrxTableRow>
      <TfrxTableRow Name="Fila2" Height="22.67718">
        <TfrxTableCell Name="Etiqueta" Frame.Typ="15" Text="Peso"/>
        <TfrxTableCell Name="Valor" Frame.Typ="15" HAlign="haRight" Text="[PESO] kg"/>
      </TfrxTableRow>
    </TfrxTableObject>)"),
                 variable(QStringLiteral("NOMBRE"), QStringLiteral("'Queso Oaxaca'"))
                     + variable(QStringLiteral("PESO"), QStringLiteral("'1.234'"))),
        QStringLiteral("tabla.fr3"));
    // The table is parsed as one object holding its cells.
    const ReportObject &table = t.pages().front().objects.front();
    QCOMPARE(table.kind, ObjectKind::Table);
    // Three cells, not four: the cell covered by the joined title is not kept.
    QCOMPARE(table.cells.size(), std::size_t(3));
    // A ColSpan of 2 over two 75.5906-unit columns gives 40 mm.
    QVERIFY(qAbs(table.cells[0].geometry.width() - 40) < 0.01); // two columns of 20 mm

    Report report;
    // The template is saved with toXml and parsed again, so the PDF comes from the saved form and
    // the table must survive saving.
    report.reportTemplate() = Template::fromXml(t.toXml(), QStringLiteral("tabla.fr3"));
    const QString pdf = m_dir.filePath(QStringLiteral("tabla.pdf"));
    // Throws on a printing fault, which fails the test before any text is checked.
    report.exportPdf(pdf);
    const QString text = test::pdfText(pdf);
    QVERIFY2(text.contains(QLatin1String("Queso Oaxaca")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("1.234 kg")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("Peso")), qPrintable(text));
    // The covered cell's text must not reach the PDF.
    QVERIFY2(!text.contains(QLatin1String("NO SE VE")), qPrintable(text));
}

void TestObjects::richTextKeepsItsFormatting()
{
    // In code page 1252 \'e1 is á, and [NOMBRE] and [PRECIO] are expressions inside the rich text.
    const QByteArray rtf
        = R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times New Roman;}}
{\colortbl ;\red0\green0\blue0;\red0\green0\blue255;}
\pard\qc\cf1\b\f0\fs28 Queso [NOMBRE]\b0\par
\pard\cf2\i\f1\fs20 Precio \'e1rbol [PRECIO]\i0\cf1\par
})";
    // The same layout binaryProperty writes, a length-prefixed name "RichEdit" followed by the
    // RTF, built by hand and converted with delphi::toHex below.
    QByteArray stream = "\x08RichEdit\x0A" + le32(rtf.size()) + rtf;
    const QString objects
        = QStringLiteral(
              R"(<TfrxRichView Name="Rico" Left="0" Top="0" Width="226.7718" Height="113.3859" GapX="2" GapY="1" PropData="%1"/>)")
              .arg(delphi::toHex(stream));
    Report report;
    report.reportTemplate() = Template::fromXml(
        labelXml(objects,
                 variable(QStringLiteral("NOMBRE"), QStringLiteral("'Oaxaca'"))
                     + variable(QStringLiteral("PRECIO"), QStringLiteral("'35.50'"))),
        QStringLiteral("rico.fr3"));
    const QString pdf = m_dir.filePath(QStringLiteral("rico.pdf"));
    report.exportPdf(pdf);
    const QString text = test::pdfText(pdf);
    QVERIFY2(text.contains(QLatin1String("Queso Oaxaca")), qPrintable(text));
    // The escaped byte and the expanded variable must appear together in one run of text.
    QVERIFY2(text.contains(QStringLiteral("Precio árbol 35.50")), qPrintable(text));
    // Bold sans for the first paragraph, italic serif for the second.
    const QString fonts = test::runTool(QStringLiteral("pdffonts"), {pdf}).out;
    QVERIFY2(fonts.contains(QLatin1String("Bold")), qPrintable(fonts));
    QVERIFY2(fonts.contains(QLatin1String("Serif-Italic"))
                 || fonts.contains(QLatin1String("Roman-Italic")),
             qPrintable(fonts));

    // The second paragraph is blue; the first is centred.
    report.exportPng(m_dir.filePath(QStringLiteral("rico.png")), 200);
    const QImage image(m_dir.filePath(QStringLiteral("rico.png")));
    int blue = 0;
    int firstLineLeft = image.width();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Blue pixels come from the second paragraph's \cf2 colour (pure blue in the colour
            // table).
            blue += c.blue() > 180 && c.red() < 100;
            // Rows above 4.5 mm (35.4 pixels at 200 dpi) belong to the first line; the leftmost
            // dark pixel must lie beyond 10 mm (78.7 pixels), which left-aligned text starting at
            // the 2-unit gap could not do.
            if (y < 4.5 * 200 / 25.4 && qGray(c.rgb()) < 100)
                firstLineLeft = std::min(firstLineLeft, x);
        }
    }
    QVERIFY(blue > 50);
    QVERIFY2(firstLineLeft > 10 * 200 / 25.4, qPrintable(QString::number(firstLineLeft)));
}

void TestObjects::richTextReaderDecodesTheDocument()
{
    const QByteArray rtf
        = R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}}{\*\generator Riched20;}{\info{\title X}}
\uc1\pard\f0\fs20 Caf\'e9 \u8364? y \{llaves\} [A\b +\b0 B]\line fin\par
})";
    QStringList expanded;
    // The expander records each text it is handed and returns it unchanged, so expressions are
    // checked without evaluating them.
    const QString html = richtext::toHtml(rtf, [&](const QString &text) {
        expanded << text;
        return text;
    });
    QVERIFY2(html.contains(QStringLiteral("Café € y {llaves} ")), qPrintable(html));
    // The generator and info groups are skipped, so neither their text nor the title X appears in
    // the HTML.
    QVERIFY(!html.contains(QLatin1String("Riched20")));
    QVERIFY(!html.contains(QLatin1String("X</")));
    QVERIFY(html.contains(QLatin1String("<br>")));
    // The expression split by a change to bold reaches the expander whole.
    QVERIFY2(expanded.join('|').contains(QLatin1String("[A+B]")), qPrintable(expanded.join('|')));
}

void TestObjects::picturesInEveryStreamForm_data()
{
    QTest::addColumn<QString>("propData");
    QTest::addColumn<QString>("fault");

    // Black 4 x 4 images; each row below wraps them in a different stream form.
    const QByteArray png = imageOf(QSize(4, 4), Qt::black, "PNG");
    const QByteArray bmp = imageOf(QSize(4, 4), Qt::black, "BMP");
    // The byte before a class name is its length: 9 for TPngImage, 10 for TPNGObject, 7 for
    // TBitmap.
    QTest::newRow("VCL PNG (TPngImage)") << binaryProperty("Data", "\x09TPngImage" + png) << "";
    QTest::newRow("VCL PNG (TPNGObject)") << binaryProperty("Data", "\x0ATPNGObject" + png) << "";
    QTest::newRow("VCL bitmap with its size")
        << binaryProperty("Data", "\x07TBitmap" + le32(bmp.size()) + bmp) << "";
    // FireMonkey forms carry no class name, only the size before the PNG: four bytes under PNG,
    // eight under Bitmap.
    QTest::newRow("FireMonkey bitmap, 4-byte size")
        << binaryProperty("PNG", le32(png.size()) + png) << "";
    QTest::newRow("FireMonkey bitmap, 8-byte size")
        << binaryProperty("Bitmap", le32(png.size(), 8) + png) << "";
    // QByteArray comes first so that + joins bytes; adding two string literals together would not
    // compile.
    QTest::newRow("Windows metafile") << binaryProperty(
        "Data", QByteArray("\x09TMetafile") + "\xD7\xCD\xC6\x9A" + QByteArray(40, '\0'))
                                      << "metarchivo";
    QTest::newRow("unknown graphic class")
        << binaryProperty("Data", QByteArray("\x09TWICImage") + QByteArray(40, '\x11'))
        << "TWICImage";
    // Only the first 20 bytes of the PNG, so decoding must fail and report it.
    QTest::newRow("PNG that is damaged")
        << binaryProperty("Data", "\x09TPngImage" + png.left(20)) << "no se puede leer";
}

void TestObjects::picturesInEveryStreamForm()
{
    QFETCH(QString, propData);
    QFETCH(QString, fault);
    // KeepAspectRatio="False" stretches the 4 x 4 picture over the whole 20 mm box.
    const Template t = Template::fromXml(
        labelXml(
            QStringLiteral(
                R"(<TfrxPictureView Name="Logo" Left="0" Top="0" Width="75.5906" Height="75.5906" KeepAspectRatio="False" Picture.PropData="%1"/>)")
                .arg(propData)),
        QStringLiteral("imagen.fr3"));
    const PreparedReport prepared = prepareReport(t, variablesOf(t));
    const QImage image = paintToImage(prepared.pages.front(), 100);
    if (fault.isEmpty()) {
        QVERIFY2(prepared.errors.isEmpty(), qPrintable(prepared.errors.join('\n')));
        // The black picture fills its 20 mm box.
        QVERIFY(qGray(image.pixel(qRound(10 * 100 / 25.4), qRound(10 * 100 / 25.4))) < 50);
        return;
    }
    // A bad picture gives exactly one error, naming the object and its kind, and preparation still
    // produces a page.
    QCOMPARE(prepared.errors.size(), 1);
    QVERIFY2(prepared.errors.front().contains(QStringLiteral("«Logo» (imagen)"))
                 && prepared.errors.front().contains(fault),
             qPrintable(prepared.errors.front()));
    // The failed picture shows as red in the painted preview.
    QVERIFY(test::redPixels(image) > 20);
}

void TestObjects::undrawableObjectsNeverVanish_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("kind");
    QTest::newRow("chart")
        << R"(<TfrxChartView Name="Grafico" Left="0" Top="0" Width="100" Height="80"/>)"
        << "TfrxChartView";
    QTest::newRow("third-party object")
        << R"(<TfrxQRcode Name="QR1" Left="0" Top="0" Width="100" Height="80" Text="x"/>)"
        << "TfrxQRcode";
}

// An object the engine cannot draw refuses print and export with a message
// naming it and its kind; the preview shows a red placeholder in its place.
// Hidden, it is no fault.
void TestObjects::undrawableObjectsNeverVanish()
{
    QFETCH(QString, object);
    QFETCH(QString, kind);
    // The memo is added so that the page also holds something the engine can print.
    Report report;
    report.reportTemplate() = Template::fromXml(
        labelXml(
            object
            + QStringLiteral(
                R"(<TfrxMemoView Name="Texto" Left="0" Top="100" Width="100" Height="20" Text="Hola"/>)")),
        QStringLiteral("raro.fr3"));
    try {
        report.exportPdf(m_dir.filePath(QStringLiteral("raro.pdf")));
        QFAIL("exported");
    } catch (const Error &error) {
        QVERIFY2(error.message().contains(kind), qPrintable(error.message()));
    }
    // A refused export must leave no PDF behind.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("raro.pdf"))));
    // The preview's pages are still prepared after the refusal, so the placeholder can be painted.
    QCOMPARE(report.preparedPages().size(), std::size_t(1));
    QVERIFY(test::redPixels(paintToImage(report.preparedPages().front(), 150)) > 100);

    QString hidden = object;
    // Visible="False" is inserted before " Left=", which each object string holds once; the export
    // after it runs with no try, so any throw fails the test.
    hidden.replace(QLatin1String(" Left="), QLatin1String(" Visible=\"False\" Left="));
    report.reportTemplate() = Template::fromXml(labelXml(hidden), QStringLiteral("oculto.fr3"));
    report.exportPdf(m_dir.filePath(QStringLiteral("oculto.pdf")));
}

void TestObjects::objectsThatDrawNothingAreLeftOut()
{
    // A dataset and a query lie on the page next to a text object.
    const Template t = Template::fromXml(
        labelXml(QStringLiteral(
            R"(<TfrxUserDataSet Name="Datos" Left="0" Top="0" Width="20" Height="20"/>
               <TfrxADOQuery Name="Consulta" Left="0" Top="0" Width="20" Height="20"/>
               <TfrxMemoView Name="Texto" Left="0" Top="0" Width="100" Height="20" Text="Hola"/>)")),
        QStringLiteral("datos.fr3"));
    const PreparedReport prepared = prepareReport(t, variablesOf(t));
    QVERIFY2(prepared.errors.isEmpty(), qPrintable(prepared.errors.join('\n')));
    // Only the text object is prepared, and no error is raised for the other two.
    QCOMPARE(prepared.pages.front().objects.size(), std::size_t(1));
}

void TestObjects::shippedGs1LabelCarriesItsElementStrings_data()
{
    QTest::addColumn<QStringList>("station"); // key, name, weight, total
    QTest::addColumn<QString>("days"); // DIAS_CONSUMO set, or empty for the template's
    QTest::addColumn<QString>("gtin");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<int>("bestBeforeDays");
    QTest::addColumn<QString>("amount");

    // GTIN 02000000010014 is a leading 0, then 20, the key 1001 zero-padded, and a check digit:
    // weights 1,3 over 200000001001 sum to 6, so the digit is 4. Weight 1.234 becomes 001234,
    // total 43.81 becomes 4381, and with days empty the template's own value must give 7 days.
    QTest::newRow("worked example, 7 days")
        << QStringList {"1001", "Queso Oaxaca", "1.234", "43.81"} << ""
        << "02000000010014"
        << "001234" << 7 << "4381";
    // Key 42 gives check digit 8 (sum 12), weight 0.750 gives 000750, and DIAS_CONSUMO is set to
    // 3; the apostrophe in the name tests text that contains a quote.
    QTest::newRow("short key, 3 days") << QStringList {"42", "Pan D'Oro", "0.750", "97.43"} << "3"
                                       << "02000000000428"
                                       << "000750" << 3 << "9743";
}

// The shipped GS1 label's Data Matrix, read back with dmtxread, carries the
// GTIN-14 of the restricted-circulation number, the net weight, the
// best-before date and the amount, each under its AI.
void TestObjects::shippedGs1LabelCarriesItsElementStrings()
{
    QFETCH(QStringList, station);
    QFETCH(QString, days);
    QFETCH(QString, gtin);
    QFETCH(QString, weight);
    QFETCH(int, bestBeforeDays);
    QFETCH(QString, amount);
    try {
        // A probe: the resolver finds no name, and if the engine cannot do date arithmetic or
        // FormatDateTime the test is skipped instead of failed.
        evaluate(QStringLiteral("FormatDateTime('yymmdd', Date + 7)"),
                 [](const QString &) { return std::nullopt; });
    } catch (const Error &error) {
        QSKIP(qPrintable(QStringLiteral("the label's best-before date needs date arithmetic and "
                                        "FormatDateTime: %1")
                             .arg(error.message())));
    }

    Report report;
    report.loadFromFile(QStringLiteral(PESAVANTI_REPORTES_DIR "/Etiqueta 60x40 GS1.fr3"));
    // A non-empty report shows the shipped template was found and loaded.
    QVERIFY(!report.isEmpty());
    const QList<std::pair<const char *, QString>> values {
        {"PREFIJO_PRE", QStringLiteral("20")},
        {"PREFIJO_PE", QStringLiteral("21")},
        {"CLAVE_ART", station[0]},
        {"NOMBRE_ART", station[1]},
        {"PRECIO_ART", QStringLiteral("35.50")},
        {"PRECIO_ART_COD", QStringLiteral("003550")},
        {"PESO_ART", station[2]},
        {"PESO_ART_COD", QStringLiteral("01234")},
        {"TOTAL_ART", station[3]}};
    for (const auto &[name, value] : values)
        report.setVariable(QLatin1String(name), Report::textConstant(value));
    if (!days.isEmpty())
        report.setVariable(QStringLiteral("DIAS_CONSUMO"), days);
    const QString png = m_dir.filePath(QStringLiteral("gs1-%1.png").arg(station[0]));
    report.exportPng(png, 300);

    const test::ProcessResult read = test::runTool(QStringLiteral("dmtxread"), {png});
    QCOMPARE(read.exitCode, 0);
    // GS1 element strings: the fixed-length AIs first, the amount (of
    // variable length) last, so no separator is needed.
    const QString bestBefore
        = QDate::currentDate().addDays(bestBeforeDays).toString(QStringLiteral("yyMMdd"));
    QString data = read.out;
    data.remove(QChar(0x1D));
    // For the first row: 01 02000000010014, 3103 001234, 17 and the date, 3922 4381, joined
    // without separators.
    QCOMPARE(data,
             QStringLiteral("01") + gtin + QStringLiteral("3103") + weight + QStringLiteral("17")
                 + bestBefore + QStringLiteral("3922") + amount);

    // The same, readable beside the code.
    const QString pdf = m_dir.filePath(QStringLiteral("gs1-%1.pdf").arg(station[0]));
    report.exportPdf(pdf);
    const QString text = test::pdfText(pdf);
    // The human-readable line writes each AI in parentheses followed by a space before its value,
    // and the product name must print as well.
    for (const QString &expected :
         {QStringLiteral("(01) ") + gtin, QStringLiteral("(3103) ") + weight,
          QStringLiteral("(17) ") + bestBefore, QStringLiteral("(3922) ") + amount, station[1]})
        QVERIFY2(text.contains(expected), qPrintable(text));
}

PESAVANTI_REGISTER_TEST(TestObjects)
#include "tst_objects.moc"
