// What real-world templates made elsewhere use, on small templates written
// for it: texts with HTML tags, barcodes without data, labels that come out
// blank and why, and texts stored in the writer's code page.
#include "errorof.h"
#include "labels/model/htmltags.h"
#include "labels/model/legacytext.h"
#include "labels/paint/renderer.h"
#include "labels/report.h"
#include "testregistry.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::labels;
using pesavanti::test::errorOf;

namespace {

// A 60 x 20 mm label holding `objects` in a report title band.
QByteArray label(const QByteArray &objects, const QByteArray &pageAttributes = {})
{
    // Builds a whole template whose page is 60 x 20 mm with no margins. pageAttributes goes inside
    // the page tag just before its closing ">", so a caller can add attributes such as
    // Visible="False". Band sizes use the 96-per-inch units that the barcode check below converts
    // with, so a width of 226 spans about 59.8 mm, nearly the whole page.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"6.9.3\">\n  <TfrxReportPage Name=\"Page1\" PaperWidth=\"60\" PaperHeight=\"20\" LeftMargin=\"0\" RightMargin=\"0\" TopMargin=\"0\" BottomMargin=\"0\" "
        + pageAttributes + ">\n    <TfrxReportTitle Name=\"ReportTitle1\" Height=\"75\" Left=\"0\" Top=\"0\" Width=\"226\">\n" + objects + "\n    </TfrxReportTitle>\n  </TfrxReportPage>\n</TfrxReport>";
}

QByteArray memo(const QByteArray &text, const QByteArray &attributes = {})
{
    // Text is pasted into the attribute unescaped, so callers must XML-escape it themselves. That
    // is why the tests write "<" as &#60; and quotes as &#34;. Every memo made here has the same
    // name and box and sets its own font, so it does not depend on the page's font.
    return "<TfrxMemoView Name=\"Memo1\" Left=\"0\" Top=\"0\" Width=\"226\" Height=\"40\" ParentFont=\"False\" Font.Name=\"Arial\" Font.Height=\"-16\" "
        + attributes + " Text=\"" + text + "\"/>";
}

// A report holding the template (Report cannot be copied).
struct TestReport : Report {
    // Report cannot be copied, so the template is parsed straight into the report's own template
    // through reportTemplate(). The file name passed here is only what fromXml is given alongside
    // the XML.
    explicit TestReport(const QByteArray &xml)
    {
        reportTemplate() = Template::fromXml(xml, QStringLiteral("prueba.fr3"));
    }
};

// The first page painted at 200 dpi.
QImage painted(Report &report)
{
    // prepare() has to run before preparedPages() holds anything. at(0) expects it to have
    // produced at least one page.
    report.prepare();
    const PreparedPage &page = report.preparedPages().at(0);
    // Converts mm to pixels at 200 dpi and truncates: 60 / 25.4 * 200 = 472.4 gives 472 px, and 20
    // mm gives 157 px.
    QImage image(int(page.paperMm.width() / 25.4 * 200), int(page.paperMm.height() / 25.4 * 200),
                 QImage::Format_RGB32);
    // A Format_RGB32 image starts uninitialised, so it is filled white; otherwise inkOf would
    // count garbage as ink.
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, page, 200);
    // Ends painting before the image is returned, so every drawn stroke is in the copy that leaves
    // the function.
    painter.end();
    return image;
}

// The box around everything that is not white, and how many pixels are dark.
struct Ink {
    // The union of every dark pixel. On an all-white image it stays a null QRect with width 0.
    QRect box;
    int dark = 0;
    int red = 0; // pixels clearly red
};
Ink inkOf(const QImage &image)
{
    // Any pixel with a lightness above 200 counts as paper, so pale anti-aliased edges are left
    // out. The red count is a subset of the dark count.
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() > 200)
                continue;
            ink.box |= QRect(x, y, 1, 1);
            ++ink.dark;
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                ++ink.red;
        }
    }
    return ink;
}

QString textExport(Report &report)
{
    // The temporary directory and the exported file are deleted when the function returns, so the
    // file is read before that happens.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("etiqueta.txt"));
    report.exportTo(exports::Format::Text, path);
    QFile file(path);
    // If the export wrote nothing that can be opened, the result is an empty string. trimmed()
    // drops the line ends that the text export adds.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed()
                                          : QString();
}

} // namespace

// Each private slot is a QtTest case. A slot ending in _data fills the rows that the slot of the
// same name reads with QFETCH.
class TestWorldTemplates : public QObject {
    Q_OBJECT

private slots:
    void htmlTagsAreRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        // The expected runs are joined with "|", and each run lists its set attributes in the
        // fixed order checked below. An empty string skips the style check.
        QTest::addColumn<QString>("styles"); // per run: b i u s script size color face
        const auto row = [](const char *name, const char *text, const char *plain,
                            const char *styles) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(plain)
                                << QString::fromUtf8(styles);
        };
        row("bold in a title", "<b>TIPO OPERAÇÃO</b>: venta", "TIPO OPERAÇÃO: venta",
            "b|");
        // The expected "i|b i|" means three runs: "a" is italic, "b" is bold and italic, and "cd"
        // has no style. So closing </i> also ends the <B> opened inside it, and the later </b>
        // changes nothing.
        row("nested and closed out of order", "<i>a<B>b</i>c</b>d", "abcd", "i|b i|");
        // Expects three runs: "rojo" with size, colour and face, " y " with no style, and "azul"
        // in blue. Colours come back in the lowercase form that QColor::name() gives.
        row("font with colour, size and face",
            "<font color=\"#FF0000\" size=\"14\" face='Courier New'>rojo</font> y <font "
            "color=clBlue>azul</font>",
            "rojo y azul", "14 #ff0000 Courier New||#0000ff");
        // Seven runs: "H", "2" as sub, "O m", "2" as sup, " ", "u" underlined and "s" struck out.
        row("underline, strike, sub and sup", "H<sub>2</sub>O m<sup>2</sup> <u>u</u><s>s</s>",
            "H2O m2 us", "|sub||sup||u|s");
        // Numeric entities are read in decimal (&#8364; gives €) and in hex (&#x41; gives A). Both
        // <br> and <BR/> become a newline.
        row("line breaks and entities", "a<br>b<BR/>c &lt;5&gt; &amp; &quot;x&quot; &#8364;&#x41;",
            "a\nb\nc <5> & \"x\" €A", "");
        row("unknown tags and a lone < are text", "<p>uno</p> <tabla> 3 < 4 &foo;",
            "<p>uno</p> <tabla> 3 < 4 &foo;", "");
        row("a closing tag that opens nothing", "</b>x", "x", "");
    }

    void htmlTagsAreRead()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QFETCH(QString, styles);
        // read() and plainText() are both checked, so the two must agree on the plain text.
        const htmltags::Text read = htmltags::read(text);
        QCOMPARE(read.plain, plain);
        QCOMPARE(htmltags::plainText(text), plain);
        QStringList described;
        qsizetype covered = 0;
        for (const htmltags::Run &run : read.runs) {
            // Runs must tile the plain text in order from position 0 with no gaps or overlaps, and
            // the check after the loop makes them end exactly at its last character.
            QCOMPARE(run.start, covered);
            covered += run.length;
            QStringList parts;
            if (run.style.bold)
                parts << QStringLiteral("b");
            if (run.style.italic)
                parts << QStringLiteral("i");
            if (run.style.underline)
                parts << QStringLiteral("u");
            if (run.style.strikeOut)
                parts << QStringLiteral("s");
            if (run.style.script)
                parts << (run.style.script > 0 ? QStringLiteral("sup") : QStringLiteral("sub"));
            if (run.style.sizePt > 0)
                parts << QString::number(run.style.sizePt);
            if (run.style.color.isValid())
                parts << run.style.color.name();
            if (!run.style.face.isEmpty())
                parts << run.style.face;
            described << parts.join(QLatin1Char(' '));
        }
        QCOMPARE(covered, plain.size());
        if (!styles.isEmpty())
            QCOMPARE(described.join(QLatin1Char('|')), styles);
    }

    // Drawn, a tag changes how the text looks and never shows; without
    // AllowHTMLTags the same text shows its tags. Exports get the text alone.
    void htmlTextsAreDrawnWithTheirStyles()
    {
        // The escaped tags reach the memo as a literal "<b>...</b>". Four labels are compared:
        // tags read as HTML, the same text made bold by Font.Style, plain text, and the tags shown
        // as text.
        TestReport tagged(label(memo("&#60;b&#62;Peso neto&#60;/b&#62;",
                                            "AllowHTMLTags=\"True\"")));
        TestReport bold(label(memo("Peso neto", "Font.Style=\"1\"")));
        TestReport plain(label(memo("Peso neto")));
        TestReport literal(label(memo("&#60;b&#62;Peso neto&#60;/b&#62;")));
        const Ink taggedInk = inkOf(painted(tagged));
        const Ink boldInk = inkOf(painted(bold));
        const Ink plainInk = inkOf(painted(plain));
        const Ink literalInk = inkOf(painted(literal));
        // As wide as the bold text, wider than the regular one, narrower
        // than the text with its tags shown.
        QVERIFY2(std::abs(taggedInk.box.width() - boldInk.box.width()) <= 3,
                 qPrintable(QStringLiteral("%1 / %2").arg(taggedInk.box.width()).arg(
                     boldInk.box.width())));
        QVERIFY(taggedInk.box.width() > plainInk.box.width() + 3);
        QVERIFY(literalInk.box.width() > taggedInk.box.width() + 20);
        QVERIFY(std::abs(taggedInk.dark - boldInk.dark) < boldInk.dark / 10);

        // After XML parsing, &#38;lt; becomes the HTML entity &lt;, which the tag reader then
        // turns into "<". The same holds for &gt;.
        TestReport coloured(label(memo(
            "&#60;font color=&#34;#FF0000&#34;&#62;Total&#60;/font&#62; &#38;lt;1 kg&#38;gt;",
            "AllowHTMLTags=\"True\"")));
        // More than 50 clearly red pixels shows the font colour was applied to "Total".
        QVERIFY(inkOf(painted(coloured)).red > 50);
        QCOMPARE(textExport(coloured), QStringLiteral("Total <1 kg>"));
        QCOMPARE(textExport(tagged), QStringLiteral("Peso neto"));
        QCOMPARE(textExport(literal), QStringLiteral("<b>Peso neto</b>"));

        // Saved unchanged, the flag stays as written; set anew, it is written.
        Template t = Template::fromXml(label(memo("x", "AllowHTMLTags=\"True\"")),
                                       QStringLiteral("a.fr3"));
        QVERIFY(t.pages()[0].bands[0].objects[0].allowHtml);
        QCOMPARE(t.toXml(), label(memo("x", "AllowHTMLTags=\"True\"")));
        t.pages()[0].bands[0].objects[0].allowHtml = false;
        QVERIFY(!Template::fromXml(t.toXml(), QStringLiteral("b.fr3"))
                     .pages()[0].bands[0].objects[0].allowHtml);
    }

    // Arabic in a PDF is found and copied as its letters, in reading order,
    // and the file stays sound for readers.
    void rightToLeftPdfTextIsLogical()
    {
        // Arabic letters next to digits, ending in lam followed by alef, which is drawn as a
        // single ligature glyph.
        TestReport report(label(memo("الوزن الصافي 1.5 كغ لا")));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("ar.pdf"));
        report.exportPdf(pdf);
        QProcess process;
        // pdftotext writes the page text to standard output when given "-". A warning on stderr
        // fails the test as well as a non-zero exit code.
        process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
        QString text = QString::fromUtf8(process.readAllStandardOutput());
        // Strips the direction marks and embedding/override controls (U+200E, U+200F,
        // U+202A–U+202E), so only letter order is compared.
        text.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
        QVERIFY2(text.contains(QStringLiteral("الوزن الصافي")), qPrintable(text));
        // The lam-alef ligature maps to lam and alef in reading order (as
        // the PDF reference asks); poppler shows such a pair reversed.
        QVERIFY2(text.contains(QStringLiteral("كغ لا")) || text.contains(QStringLiteral("كغ ال")),
                 qPrintable(text));
        // No character may come back as a presentation form in U+FB50–U+FEFF. The copied text must
        // hold base letters, not shaped glyph codes.
        for (const QChar c : text)
            QVERIFY2(!(c.unicode() >= 0xFB50 && c.unicode() <= 0xFEFF), qPrintable(text));
        // The viewer's preferences are still given (an update after the table).
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The viewer preference must still be present in the file after the text mapping is
        // written.
        QVERIFY(file.readAll().contains("/PrintScaling /None"));
    }

    // A barcode with no data draws nothing and the preview says so; the
    // station's weigh label refuses it.
    void emptyBarcodeDrawsNothingWithAWarning()
    {
        // The barcode takes its data from the CODIGO variable, whose expression is given as a
        // quoted empty string here. Its own Text is empty.
        const QByteArray xml = label(
            memo("Ticket 15") + "\n"
            + "<TfrxBarCodeView Name=\"BarCode1\" Left=\"0\" Top=\"45\" Width=\"200\" Height=\"30\" BarType=\"bcCode128\" Expression=\"&#60;CODIGO&#62;\" Text=\"\"/>");
        TestReport report(xml);
        report.setVariable(QStringLiteral("CODIGO"), QStringLiteral("''"));
        // By default an empty barcode is not an error: prepare succeeds and leaves exactly one
        // notice.
        QCOMPARE(errorOf([&] { report.prepare(); }), QString());
        QCOMPARE(report.notices(),
                 QStringList {QStringLiteral(
                     "Objeto «BarCode1» (código de barras): no tiene datos y no se dibuja.")});
        const Ink ink = inkOf(painted(report));
        QCOMPARE(ink.red, 0);
        // The barcode's Top of 45 units at 96 per inch is 45 / 96 * 200 = 93.75 px at 200 dpi. All
        // ink must end above that line, so only the memo was drawn.
        QVERIFY(ink.box.bottom() < 45 / 96.0 * 200); // only the text's ink
        QTemporaryDir dir;
        QCOMPARE(errorOf([&] { report.exportPdf(dir.filePath(QStringLiteral("t.pdf"))); }),
                 QString());

        // With refusal on, the same report fails on prepare with an error naming BarCode1, leaves
        // no notice, and fails to export as well.
        report.setRefuseEmptyBarcodes(true);
        QVERIFY(errorOf([&] { report.prepare(); }).contains(QStringLiteral("BarCode1")));
        QCOMPARE(report.notices(), QStringList());
        QVERIFY(!errorOf([&] { report.exportPdf(dir.filePath(QStringLiteral("u.pdf"))); })
                     .isEmpty());

        // With data it is drawn, and nothing is said.
        TestReport filled(xml);
        filled.setVariable(QStringLiteral("CODIGO"), QStringLiteral("'12345'"));
        filled.setRefuseEmptyBarcodes(true);
        QCOMPARE(errorOf([&] { filled.prepare(); }), QString());
        QVERIFY(filled.notices().isEmpty());
    }

    void blankLabelsSayWhy_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("notices");
        // The data band's memo reads a field of a dataset that no test ever supplies, so the band
        // gets no rows.
        const QByteArray dataBand
            = "<TfrxMasterData Name=\"MasterData1\" Height=\"40\" Left=\"0\" Top=\"0\" Width=\"226\" DataSetName=\"frxDBArticulos\">"
            + memo("[frxDBArticulos.&#34;NOMBRE&#34;]") + "</TfrxMasterData>";
        QTest::newRow("content only in data bands without data")
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport><TfrxReportPage Name=\"Page1\" PaperWidth=\"60\" PaperHeight=\"20\">" + dataBand
                          + "</TfrxReportPage></TfrxReport>")
            << QStringList {QStringLiteral("«MasterData1» no tiene datos: elija un origen de datos"),
                            QStringLiteral("La etiqueta sale en blanco: su contenido está en bandas "
                                           "de datos sin filas: MasterData1 (datos de "
                                           "frxDBArticulos).")};
        // The expected notices are the same as in the row above. So a title whose only text is an
        // empty variable adds no notice of its own and still leaves the label blank.
        QTest::newRow("a title whose variable is empty above the data band")
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport><Variables><item "
                          "Name=\"TITULO\"/></Variables><TfrxReportPage Name=\"Page1\" "
                          "PaperWidth=\"60\" PaperHeight=\"20\"><TfrxReportTitle Name=\"T\" "
                          "Height=\"20\">"
                          + memo("[TITULO]") + "</TfrxReportTitle>" + dataBand
                          + "</TfrxReportPage></TfrxReport>")
            << QStringList {QStringLiteral("«MasterData1» no tiene datos: elija un origen de datos"),
                            QStringLiteral("La etiqueta sale en blanco: su contenido está en bandas "
                                           "de datos sin filas: MasterData1 (datos de "
                                           "frxDBArticulos).")};
        QTest::newRow("every page hidden")
            << label(memo("oculto"), "Visible=\"False\"")
            << QStringList {QStringLiteral("La etiqueta sale en blanco: todas sus páginas están "
                                           "ocultas.")};
        // A label with visible static text must give no notice at all.
        QTest::newRow("a label that prints") << label(memo("hola")) << QStringList();
    }

    void blankLabelsSayWhy()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, notices);
        TestReport report(xml);
        // A blank label is never an error: the reason appears only in notices, which must match
        // exactly and in order.
        QCOMPARE(errorOf([&] { report.prepare(); }), QString());
        QCOMPARE(report.notices(), notices);
    }

    // Texts stored in the writer's code page read in the one their font's
    // Charset names (else the one the template's fonts name most); the file
    // saves unchanged, byte for byte.
    void legacyCodePagesFollowTheFontCharset_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("texts");
        // Encodes text with the named Qt codec, giving raw legacy bytes to place in the file.
        const auto encoded = [](const char *codePage, const QString &text) {
            QStringEncoder encoder(codePage);
            return QByteArray(encoder(text));
        };
        const auto file = [](const QByteArray &objects) {
            return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport>"
                              "<TfrxReportPage Name=\"Page1\"><TfrxReportTitle Name=\"T\" "
                              "Height=\"100\">")
                + objects + "</TfrxReportTitle></TfrxReportPage></TfrxReport>";
        };
        // Puts those bytes unescaped into Text next to a Font.Charset value, so the file is not
        // valid UTF-8 where they sit.
        const auto text = [](const char *name, const char *charset, const QByteArray &bytes) {
            return QByteArray("<TfrxMemoView Name=\"") + name + "\" Font.Charset=\"" + charset
                + "\" Text=\"" + bytes + "\"/>";
        };
        // No UTF-8 anywhere: Russian, Greek and a Western text side by side.
        QTest::newRow("code pages per object")
            << file(text("Ru", "204", encoded("windows-1251", QStringLiteral("Вес нетто")))
                    + text("El", "161", encoded("windows-1253", QStringLiteral("Βάρος")))
                    + text("Es", "0", encoded("windows-1252", QStringLiteral("Año"))))
            << QStringList {QStringLiteral("Вес нетто"), QStringLiteral("Βάρος"),
                            QStringLiteral("Año")};
        // GBK bytes in a file that also holds UTF-8; an object with the
        // default charset takes the template's.
        QTest::newRow("GBK among UTF-8")
            << file(text("A", "134", encoded("GBK", QStringLiteral("驾校管理")))
                    + text("B", "1", encoded("GBK", QStringLiteral("教练员档案")))
                    + text("C", "134", QStringLiteral("ya UTF-8: ñ").toUtf8()))
            << QStringList {QStringLiteral("驾校管理"), QStringLiteral("教练员档案"),
                            QStringLiteral("ya UTF-8: ñ")};
        QTest::newRow("Arabic, Hebrew, Turkish, Thai")
            << file(text("Ar", "178", encoded("windows-1256", QStringLiteral("الوزن")))
                    + text("He", "177", encoded("windows-1255", QStringLiteral("משקל")))
                    + text("Tr", "162", encoded("windows-1254", QStringLiteral("Ağırlık")))
                    + text("Th", "222", encoded("windows-874", QStringLiteral("น้ำหนัก"))))
            << QStringList {QStringLiteral("الوزن"), QStringLiteral("משקל"),
                            QStringLiteral("Ağırlık"), QStringLiteral("น้ำหนัก")};
    }

    void legacyCodePagesFollowTheFontCharset()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, texts);
        QStringDecoder utf8(QStringDecoder::Utf8);
        utf8(file);
        QVERIFY(utf8.hasError() || texts.size() > 0);
        // Texts are read in object order. Saving must then give back the original bytes, legacy
        // encodings included.
        Template t = Template::fromXml(file, QStringLiteral("vieja.fr3"));
        QStringList read;
        for (const ReportObject &object : t.pages()[0].bands[0].objects)
            read << object.text;
        QCOMPARE(read, texts);
        QCOMPARE(t.toXml(), file);

        // A text changed in the designer is saved as Unicode and reads back.
        t.pages()[0].bands[0].objects[0].text = QStringLiteral("Нове €");
        const Template again = Template::fromXml(t.toXml(), QStringLiteral("otra.fr3"));
        QCOMPARE(again.pages()[0].bands[0].objects[0].text, QStringLiteral("Нове €"));
        QCOMPARE(again.pages()[0].bands[0].objects[1].text, texts[1]);
    }
};

// Registers the class with the shared test registry. The .moc include is needed because a Q_OBJECT
// class is declared in this .cpp file.
PESAVANTI_REGISTER_TEST(TestWorldTemplates)
#include "tst_worldtemplates.moc"
