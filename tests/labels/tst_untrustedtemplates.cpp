/*
 * Feeds the template reader and the page preparer hostile or malformed input, and checks that each
 * case is refused with a specific message instead of crashing, hanging or exhausting memory.
 * Inputs are either built in memory by reportXml, which wraps a single 60 x 40 mm page around the
 * bands, root attributes and variables it is given, or taken from an external corpus of .fr3
 * files; corpus tests are skipped when the corpus is absent. Template::fromXml and Template::load
 * parse the input, prepareReport turns a template and its variables into pages plus a list of
 * errors, and Report puts both together as the station uses them. Several tests time the refusal
 * to show that limits are checked before the costly work.
 */
#include "common/error.h"
#include "errorof.h"
#include "labels/layout/preparer.h"
#include "labels/model/template.h"
#include "labels/model/templatefile.h"
#include "labels/report.h"
#include "testregistry.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::labels;

namespace {

using pesavanti::test::errorOf;

// An empty name gives the corpus folder itself, which tests use to check that the corpus is
// present.
QString corpusFile(const QString &name)
{
    return QStringLiteral(PESAVANTI_FR3_CORPUS_DIR "/") + name;
}

// A one-page report of 60 x 40 mm with the given bands and root attributes.
QByteArray reportXml(const QString &bands, const QString &rootAttributes = {},
                     const QString &variables = {})
{
    // Fills %1 with the bands, %2 with the root attributes (callers start them with a space) and
    // %3 with the variable items. A multi-argument arg fills all three in one pass, so a "%"
    // inside one argument is never replaced again.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<TfrxReport Version=\"5.0.4\"%2>\n"
                          "  <Variables>%3</Variables>\n"
                          "  <TfrxReportPage Name=\"Page1\" PaperWidth=\"60\" PaperHeight=\"40\" "
                          "LeftMargin=\"0\" RightMargin=\"0\" TopMargin=\"0\" "
                          "BottomMargin=\"0\">\n%1"
                          "  </TfrxReportPage>\n"
                          "</TfrxReport>\n")
        .arg(bands, rootAttributes, variables)
        .toUtf8();
}

// %1 is the band height and %2 its RowCount, filled by two successive arg calls. Each row prints
// its own line number through [Line#].
const QString oneRow = QStringLiteral(
    "    <TfrxMasterData Name=\"Filas\" Top=\"0\" Height=\"%1\" RowCount=\"%2\">\n"
    "      <TfrxMemoView Name=\"Fila\" Left=\"0\" Top=\"0\" Width=\"100\" Height=\"10\" "
    "Text=\"[Line#]\"/>\n"
    "    </TfrxMasterData>\n");

} // namespace

class TestUntrustedTemplates : public QObject {
    Q_OBJECT

private slots:
    void filesThatAreNoTemplateSaySo_data();
    void filesThatAreNoTemplateSaySo();
    void corpusEdgeFiles();
    void mixedEncodingReadsItsUtf8AndSavesEveryByte();
    void appendedElementsAfterTheReportAreKept();
    void deepNestingIsRefusedWithoutCrashing();
    void oversizedFilesAreRefused();
    void hugeRowCountsStopAtTheLimits();
    void variableChainsInATemplateEnd();
    void hugeWidthsAndCopiesAreRefused();
    void inheritedReportsReadTheirParent();
};

// Each row holds content that is not an XML template and the reason the error message must give
// for it.
void TestUntrustedTemplates::filesThatAreNoTemplateSaySo_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("what");

    const QString binary = QStringLiteral("contiene datos binarios, no un reporte en XML");
    QByteArray random;
    // 600 bytes, each below 251, from a fixed arithmetic rule, so the row is the same on every
    // run.
    for (int i = 0; i < 600; ++i)
        random += char((i * 7919 + 13) % 251);
    QTest::newRow("random bytes") << random << binary;
    QTest::newRow("text file") << QByteArray("Lista de precios\r\nJamón 35.50\r\n")
                               << QStringLiteral("es un archivo de texto, no un reporte en XML");
    QTest::newRow("designer settings")
        << QByteArray("[Form4.TfrxObjectInspector]\nSplitPos=75\nLeft=0\n")
        << QStringLiteral("es un archivo de texto, no un reporte en XML");
    QTest::newRow("older object text")
        << QByteArray("object frxReport1: TfrxReport\n  Version = '3.0'\n  object Page1: "
                      "TfrxReportPage\n  end\nend\n")
        << QStringLiteral("está en el formato de texto antiguo del diseñador (object … end); "
                          "ábrala en el diseñador de reportes y guárdela de nuevo");
    // The literal is split after \x0A so the hex escape does not swallow the letters that follow.
    QTest::newRow("older binary stream")
        << QByteArray("TPF0\x0BTfrxReport\x0A"
                      "frxReport1\x00",
                      22)
        << QStringLiteral("está en el formato binario antiguo del diseñador; ábrala en el "
                          "diseñador de reportes y guárdela de nuevo");
    // Compressed input is unpacked first and then judged like any other, so plain text inside
    // still gets the text-file message.
    QTest::newRow("compressed text") << gzipCompress("solo texto\n")
                                     << QStringLiteral("es un archivo de texto, no un reporte en "
                                                       "XML");
    // A UTF-16 byte-order mark followed by two-byte characters; the explicit length keeps the zero
    // bytes.
    QTest::newRow("UTF-16 text") << QByteArray("\xFF\xFEh\0o\0l\0a\0", 10)
                                 << QStringLiteral("es un archivo de texto, no un reporte en XML");
}

// Every reason must be wrapped in the same sentence that names the file.
void TestUntrustedTemplates::filesThatAreNoTemplateSaySo()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, what);
    QCOMPARE(errorOf([&] { Template::fromXml(content, QStringLiteral("x.fr3")); }),
             QStringLiteral("El archivo x.fr3 no es una plantilla de etiqueta que la estación "
                            "pueda leer: %1.")
                 .arg(what));
}

// Two corpus files: an encrypted template gets its own message, and a designer settings file with
// the .fr3 extension gets the text-file one.
void TestUntrustedTemplates::corpusEdgeFiles()
{
    if (!QFileInfo::exists(corpusFile(QString())))
        QSKIP("fr3 corpus not present");
    // Only the engine's encrypted container is "cifrada".
    const QString encrypted = corpusFile(QStringLiteral("edge-encrypted-rij-binary.fr3"));
    QCOMPARE(errorOf([&] { Template::load(encrypted); }),
             QStringLiteral("La plantilla %1 está cifrada y no se puede abrir.").arg(encrypted));
    const QString settings = corpusFile(QStringLiteral("edge-designer-ini-not-a-report.fr3"));
    QCOMPARE(errorOf([&] { Template::load(settings); }),
             QStringLiteral("El archivo %1 no es una plantilla de etiqueta que la estación pueda "
                            "leer: es un archivo de texto, no un reporte en XML.")
                 .arg(settings));
}

void TestUntrustedTemplates::mixedEncodingReadsItsUtf8AndSavesEveryByte()
{
    // UTF-8 text with a stray Windows-1252 byte in the printer's name.
    QByteArray bytes = reportXml(
        QStringLiteral("    <TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"40\">\n"
                       "      <TfrxMemoView Name=\"M\" Left=\"0\" Top=\"0\" Width=\"200\" "
                       "Height=\"20\" Text=\"Jamón ibérico – 1 kg\"/>\n"
                       "    </TfrxReportTitle>\n"),
        QStringLiteral(" PrintOptions.Printer=\"Padr@o\""));
    // Puts in a lone byte that is not valid UTF-8 after reportXml has encoded the rest. Put inside
    // the QString, it would have been re-encoded as two bytes.
    bytes.replace("Padr@o", "Padr\xE3o");
    Template t = Template::fromXml(bytes, QStringLiteral("mixta.fr3"));
    QCOMPARE(t.pages().front().bands.front().objects.front().text,
             QStringLiteral("Jamón ibérico – 1 kg"));
    // Unchanged, the template must write back exactly the bytes it read, the invalid byte
    // included.
    QCOMPARE(t.toXml(), bytes);

    // A change is written in UTF-8; the stray byte stays as it was.
    t.setDescription(QStringLiteral("Descripción"));
    const QByteArray changed = t.toXml();
    QVERIFY(changed.contains("Padr\xE3o"));
    // The ó of the new description appears as its two UTF-8 bytes.
    QVERIFY(changed.contains("Descripci\xC3\xB3n"));
    QCOMPARE(Template::fromXml(changed, QStringLiteral("mixta.fr3")).description(),
             QStringLiteral("Descripción"));

    if (!QFileInfo::exists(corpusFile(QString())))
        QSKIP("fr3 corpus not present");
    // A Persian corpus template must round-trip byte for byte too, and the expected word must
    // appear decoded in some object's text.
    QFile file(corpusFile(QStringLiteral("report-fa-sum-count-groups-sysmemo.fr3")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray persian = file.readAll();
    const Template report = Template::fromXml(persian, file.fileName());
    QCOMPARE(report.toXml(), persian);
    bool found = false;
    for (const Page &page : report.pages()) {
        for (const Band &band : page.bands) {
            for (const ReportObject &object : band.objects)
                found = found || object.text.contains(QStringLiteral("ضمانت"));
        }
    }
    QVERIFY(found);
}

// Elements after the root's closing tag belong to no page, but they must survive: the template
// still has one page and writes back identical bytes.
void TestUntrustedTemplates::appendedElementsAfterTheReportAreKept()
{
    const QByteArray bytes
        = reportXml(QString()) + "<DataStruct><![CDATA[{\"Tables\":[]}]]></DataStruct>\n<otro/>\n";
    const Template t = Template::fromXml(bytes, QStringLiteral("anexo.fr3"));
    QCOMPARE(t.pages().size(), std::size_t(1));
    QCOMPARE(t.toXml(), bytes);
}

// Three limits on element structure. Nesting deeper than 200 levels is refused, even when the
// depth comes out of compressed input. An element with more than 5000 attributes is refused
// quickly. At 190 levels a template loads, saves and is destroyed normally.
void TestUntrustedTemplates::deepNestingIsRefusedWithoutCrashing()
{
    // 200000 nested unknown elements compress to a few kilobytes.
    QByteArray deep = "<TfrxReport>";
    for (int i = 0; i < 200000; ++i)
        deep += "<x>";
    for (int i = 0; i < 200000; ++i)
        deep += "</x>";
    deep += "</TfrxReport>";
    const QByteArray compressed = gzipCompress(deep);
    // Makes sure the input is small on disk, so the refusal has to come from its depth and not
    // from its size.
    QVERIFY(compressed.size() < 10000);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profunda.fr3"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(compressed);
    file.close();
    // The reported position is the first line, because the whole nested run has no line breaks.
    QCOMPARE(errorOf([&] { Template::load(path); }),
             QStringLiteral("La plantilla %1 no es válida (línea 1): los elementos están anidados "
                            "en más de 200 niveles.")
                 .arg(path));

    // An element with 300000 attributes is refused before the XML reader
    // would spend hours comparing them.
    QByteArray crowded = "<TfrxReport>\n<TfrxReportPage Name=\"P\"";
    for (int i = 0; i < 300000; ++i)
        crowded += " a" + QByteArray::number(i) + "=\"1\"";
    crowded += "/>\n</TfrxReport>\n";
    QElapsedTimer timer;
    timer.start();
    // The attributes sit on the second line of the input, after the root element's newline.
    QCOMPARE(errorOf([&] { Template::fromXml(crowded, QStringLiteral("atributos.fr3")); }),
             QStringLiteral("La plantilla atributos.fr3 no es válida (línea 2): un elemento tiene "
                            "más de 5000 atributos."));
    // Failing within 5 seconds shows the attribute count is checked before the comparison work
    // starts.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));

    // Up to the bound a template loads, saves and goes away as any other.
    QByteArray nested = "<TfrxReport>";
    for (int i = 0; i < 190; ++i)
        nested += "<x>";
    for (int i = 0; i < 190; ++i)
        nested += "</x>";
    nested += "</TfrxReport>";
    {
        // The braces make the template be destroyed inside the test, so tearing down 190 nested
        // levels is run as well.
        const Template t = Template::fromXml(nested, QStringLiteral("anidada.fr3"));
        t.save(dir.filePath(QStringLiteral("anidada.fr3")));
        QCOMPARE(t.toXml(), nested);
    }
}

// Two 32 MB limits: one on the content after decompression, enforced even when the compressed
// bytes are small, and one on the file read from disk.
void TestUntrustedTemplates::oversizedFilesAreRefused()
{
    // 40 MB of blanks compress to some 40 KB.
    const QByteArray blanks = "<TfrxReport>" + QByteArray(40 * 1024 * 1024, ' ') + "</TfrxReport>";
    const QByteArray bomb = gzipCompress(blanks);
    QVERIFY(bomb.size() < 100 * 1024);
    QCOMPARE(errorOf([&] { Template::fromXml(bomb, QStringLiteral("bomba.fr3")); }),
             QStringLiteral("La plantilla bomba.fr3 es demasiado grande al descomprimirla (más de "
                            "32 MB)."));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("enorme.fr3"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(blanks);
    file.close();
    QCOMPARE(errorOf([&] { Template::load(path); }),
             QStringLiteral("La plantilla %1 es demasiado grande (más de 32 MB).").arg(path));
}

// Row counts far past what can print stop at 1000 pages when rows have height, or at 100000 bands
// when they have none. The limit message is the last error, and Report::prepare throws it. The
// whole test must finish within 30 seconds.
void TestUntrustedTemplates::hugeRowCountsStopAtTheLimits()
{
    QElapsedTimer timer;
    timer.start();
    // 100 million rows of 10 mm: the page limit ends it.
    const Template rows = Template::fromXml(
        reportXml(oneRow.arg(QStringLiteral("37.8")).arg(100000000)), QStringLiteral("filas.fr3"));
    // prepareReport does not throw here: it returns the pages made so far with the error appended.
    const PreparedReport report = prepareReport(rows, variablesOf(rows));
    QCOMPARE(report.pages.size(), std::size_t(1000));
    QCOMPARE(report.errors.last(),
             QStringLiteral("La etiqueta pasa de 1000 páginas; no se preparó el resto (revise "
                            "RowCount y la altura de las bandas)."));

    // Rows without height never fill a page: the band limit ends it.
    const Template flat = Template::fromXml(
        reportXml(oneRow.arg(QStringLiteral("0")).arg(100000000)), QStringLiteral("plana.fr3"));
    QCOMPARE(prepareReport(flat, variablesOf(flat)).errors.last(),
             QStringLiteral("La etiqueta imprime más de 100000 bandas; no se preparó el resto "
                            "(revise RowCount)."));

    // The station's report refuses to print it, with the same message.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("filas.fr3"));
    // Saved to disk so the station's Report goes through its own loading path.
    rows.save(path);
    Report station;
    station.loadFromFile(path);
    QVERIFY(errorOf([&] { station.prepare(); }).contains(QStringLiteral("pasa de 1000 páginas")));
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
}

// Each V<i> is <V<i+1>>+<V<i+1>>, so it is twice as long as the next. Starting from V30 = 'ab' (2
// characters), V<i> has 2^(31-i) characters. V12 has 524288 and V11 has 1048576, the first past
// 1000000. Evaluation therefore stops at V11 with one error instead of building V0's 2^31
// characters.
void TestUntrustedTemplates::variableChainsInATemplateEnd()
{
    QString variables;
    for (int i = 0; i < 30; ++i)
        variables += QStringLiteral("<item Name=\"V%1\" Value=\"&#60;V%2&#62;+&#60;V%2&#62;\"/>")
                         .arg(i)
                         .arg(i + 1);
    variables += QStringLiteral("<item Name=\"V30\" Value=\"'ab'\"/>");
    const Template t = Template::fromXml(
        reportXml(QStringLiteral("    <TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"40\">\n"
                                 "      <TfrxMemoView Name=\"Cadena\" Left=\"0\" Top=\"0\" "
                                 "Width=\"200\" Height=\"20\" Text=\"[V0]\"/>\n"
                                 "    </TfrxReportTitle>\n"),
                  QString(), variables),
        QStringLiteral("cadena.fr3"));
    QElapsedTimer timer;
    timer.start();
    const PreparedReport report = prepareReport(t, variablesOf(t));
    QCOMPARE(
        report.errors,
        QStringList(QStringLiteral("Objeto «Cadena» (texto): Error en la expresión «V0»: en la "
                                   "variable V11 («<V12>+<V12>»): el texto pasa de 1000000 "
                                   "caracteres.")));
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));

    // Texts within the limit one by one, but past what a report may hold.
    QString memos;
    // 25 memos each print V12's 524288 characters. Each one is within the per-text limit, but the
    // twentieth takes the total to 10485760, past 10000000, so the report-wide limit stops
    // preparation with that single error.
    for (int i = 0; i < 25; ++i)
        memos += QStringLiteral("      <TfrxMemoView Name=\"M%1\" Left=\"0\" Top=\"0\" "
                                "Width=\"200\" Height=\"20\" Text=\"[V12]\"/>\n")
                     .arg(i);
    const Template large = Template::fromXml(
        reportXml(QStringLiteral("    <TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"40\">\n")
                      + memos + QStringLiteral("    </TfrxReportTitle>\n"),
                  QString(), variables),
        QStringLiteral("grande.fr3"));
    QCOMPARE(prepareReport(large, variablesOf(large)).errors,
             QStringList(QStringLiteral("La etiqueta produce más de 10000000 caracteres de texto; "
                                        "no se preparó el resto.")));
}

// A display format asking for a width of 999999999 is refused against a limit of 1000 instead of
// being padded. A template asking for 2147483647 copies is refused at print time against a maximum
// of 999.
void TestUntrustedTemplates::hugeWidthsAndCopiesAreRefused()
{
    const Template wide = Template::fromXml(
        reportXml(QStringLiteral(
            "    <TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"40\">\n"
            "      <TfrxMemoView Name=\"Ancho\" Left=\"0\" Top=\"0\" Width=\"200\" Height=\"20\" "
            "DisplayFormat.FormatStr=\"%999999999d\" DisplayFormat.Kind=\"fkNumeric\" "
            "Text=\"[5]\"/>\n"
            "    </TfrxReportTitle>\n")),
        QStringLiteral("ancho.fr3"));
    QCOMPARE(prepareReport(wide, variablesOf(wide)).errors,
             QStringList(
                 QStringLiteral("Objeto «Ancho» (texto): El formato de presentación «%999999999d» "
                                "no se puede aplicar: el formato «%999999999d» pide un "
                                "ancho mayor que 1000.")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copias.fr3"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reportXml(oneRow.arg(QStringLiteral("37.8")).arg(1),
                         QStringLiteral(" PrintOptions.Copies=\"2147483647\"")));
    file.close();
    Report report;
    report.loadFromFile(path);
    report.setShowDialog(false);
    // No such printer exists, so getting the copies message shows that the copies are checked
    // before the printer.
    report.setPrinterName(QStringLiteral("Impresora que no existe"));
    QCOMPARE(errorOf([&] { report.print(); }),
             QStringLiteral("La plantilla pide 2147483647 copias; el máximo es 999."));
}

// A child whose root is <inherited ParentReport=...> loads its parent from its own folder and lays
// itself over it. Inherited elements are matched by name and their attributes override the
// parent's, new objects are added, and variables merge: InheritedName keeps the parent's Titulo
// and Extra is added. Nombre therefore prints "Hija " + "Base" + "x".
void TestUntrustedTemplates::inheritedReportsReadTheirParent()
{
    QTemporaryDir dir;
    // The QFile closes when it goes out of scope, so the content is on disk before any load.
    const auto write = [&dir](const QString &name, const QByteArray &content) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(QStringLiteral("Base.fr3"),
          reportXml(QStringLiteral(
                        "    <TfrxReportTitle Name=\"Titulo\" Top=\"0\" Height=\"40\">\n"
                        "      <TfrxMemoView Name=\"Nombre\" Left=\"0\" Top=\"0\" Width=\"100\" "
                        "Height=\"20\" Text=\"Base\"/>\n"
                        "      <TfrxMemoView Name=\"Fecha\" Left=\"0\" Top=\"20\" Width=\"100\" "
                        "Height=\"20\" Text=\"[FormatDateTime('yyyy', Date)]\"/>\n"
                        "    </TfrxReportTitle>\n"),
                    QString(), QStringLiteral("<item Name=\"Titulo\" Value=\"'Base'\"/>")));
    const QByteArray child
        = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
          "<inherited ParentReport=\"Base.fr3\">\n"
          "  <Variables><item InheritedName=\"Titulo\"/><item Name=\"Extra\" "
          "Value=\"'x'\"/></Variables>\n"
          "  <inherited Name=\"Page1\">\n"
          "    <inherited Name=\"Titulo\">\n"
          "      <inherited Name=\"Nombre\" Text=\"Hija [Titulo][Extra]\"/>\n"
          "      <TfrxMemoView Name=\"Nueva\" Left=\"0\" Top=\"20\" Width=\"50\" "
          "Height=\"10\" Text=\"Nueva\"/>\n"
          "    </inherited>\n"
          "  </inherited>\n"
          "</inherited>\n";
    write(QStringLiteral("Hija.fr3"), child);
    const QString path = dir.filePath(QStringLiteral("Hija.fr3"));
    Template t = Template::load(path);
    QCOMPARE(t.variableValue(QStringLiteral("Extra")),
             std::optional<QString>(QStringLiteral("'x'")));
    const PreparedReport report = prepareReport(t, variablesOf(t));
    QVERIFY2(report.errors.isEmpty(), qPrintable(report.errors.join(QLatin1Char('\n'))));
    QStringList texts;
    for (const PreparedObject &object : report.pages.front().objects)
        texts += object.object.text;
    // Fecha keeps the parent's expression, so it prints the current year. Nueva is the child's own
    // object and comes after the inherited ones.
    QCOMPARE(texts,
             QStringList({QStringLiteral("Hija Basex"),
                          QString::number(QDate::currentDate().year()), QStringLiteral("Nueva")}));
    // Unchanged, it saves as it was read; changed, it says why it cannot.
    QCOMPARE(t.toXml(), child);
    // Edits the first object of the merged template, so the child's bytes no longer describe it.
    t.pages().front().bands.front().objects.front().text = QStringLiteral("Otra");
    QCOMPARE(errorOf([&] { t.save(path); }),
             QStringLiteral("La plantilla %1 hereda de «Base.fr3»: sus cambios no se pueden "
                            "guardar en ella. Guárdela como reporte propio desde el diseñador de "
                            "reportes.")
                 .arg(path));
    // The refused save must not have touched the file.
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), child);

    // A missing parent and a loop end with messages.
    write(QStringLiteral("Huerfana.fr3"), "<inherited ParentReport=\"NoEsta.fr3\"/>");
    const QString orphan = dir.filePath(QStringLiteral("Huerfana.fr3"));
    QCOMPARE(errorOf([&] { Template::load(orphan); }),
             QStringLiteral("La plantilla %1 hereda de «NoEsta.fr3», que no se encontró (%2).")
                 .arg(orphan, dir.filePath(QStringLiteral("NoEsta.fr3"))));
    // A and B inherit from each other; loading ends at the limit of 8 inheritance levels with a
    // message.
    write(QStringLiteral("A.fr3"), "<inherited ParentReport=\"B.fr3\"/>");
    write(QStringLiteral("B.fr3"), "<inherited ParentReport=\"A.fr3\"/>");
    QVERIFY(errorOf([&] { Template::load(dir.filePath(QStringLiteral("A.fr3"))); })
                .endsWith(QStringLiteral("hereda de reportes que heredan más de 8 veces (¿un "
                                         "ciclo?).")));
}

PESAVANTI_REGISTER_TEST(TestUntrustedTemplates)
#include "tst_untrustedtemplates.moc"
