// Template scripts at work: a label template whose script hides, fills and
// colours its objects is prepared, printed to PDF and read back; scripts
// that fail or run away refuse printing with a message that names the line.
#include "errorof.h"
#include "labels/report.h"
#include "labels/script/templatescript.h"
#include "testregistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::labels;
using pesavanti::test::errorOf;

namespace {

// Makes a script fit inside a double-quoted XML attribute, so that quotes, angle brackets and
// ampersands in it cannot break the surrounding markup. For example, `<PRECIO> <> 0` becomes
// `&lt;PRECIO&gt; &lt;&gt; 0`. Raw newlines are turned into character references because XML
// parsers normalise a literal newline in an attribute value to a space.
QString attributeText(const QString &text)
{
    // The newline replacement must come after toHtmlEscaped; in the other order, the ampersands of
    // the inserted references would be escaped a second time.
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("&#13;&#10;"));
}

// A 60 x 40 mm label: a data band with the price, a caption and a code, each
// naming its OnBeforePrint procedure, and the variables the station sets.
QByteArray labelWithScript(const QString &script,
                           const QString &language = QStringLiteral("PascalScript"))
{
    // The template gives variable values as expressions, so each literal is wrapped in single
    // quotes. The bracketed memo texts are escaped as &#60; and &#62;. The multi-argument arg()
    // fills %1 and %2 in one pass, so a "%2" written inside a script is not replaced by the
    // language.
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3" ScriptLanguage="%2" ScriptText.Text="%1" OnStartReport="ReportOnStart">
  <TfrxReportPage Name="Page1" PaperWidth="60" PaperHeight="40" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0" OnBeforePrint="Page1OnBeforePrint">
    <TfrxMasterData Name="MasterData1" Height="120" Left="0" Top="0" Width="226" RowCount="1" OnBeforePrint="MasterData1OnBeforePrint">
      <TfrxMemoView Name="Precio" Left="0" Top="0" Width="200" Height="20" Text="[&#60;PRECIO&#62;]" OnBeforePrint="PrecioOnBeforePrint" OnAfterData="PrecioOnAfterData"/>
      <TfrxMemoView Name="Titulo" Left="0" Top="24" Width="200" Height="20" Text="[&#60;TITULO&#62;]" OnBeforePrint="TituloOnBeforePrint"/>
      <TfrxBarCodeView Name="Codigo" Left="0" Top="50" Width="200" Height="60" BarType="bcCode128" Text="0" OnBeforePrint="CodigoOnBeforePrint"/>
    </TfrxMasterData>
  </TfrxReportPage>
  <Variables>
    <item Name="PRECIO" Value="'0.00'"/>
    <item Name="CLAVE" Value="'1001'"/>
    <item Name="TITULO" Value="'Normal'"/>
  </Variables>
</TfrxReport>)")
        .arg(attributeText(script), language)
        .toUtf8();
}

// Parses the generated XML into a Template, passing a file name alongside the bytes.
Template templateWithScript(const QString &script,
                            const QString &language = QStringLiteral("PascalScript"))
{
    return Template::fromXml(labelWithScript(script, language), QStringLiteral("guion.fr3"));
}

// What the label shows: "Name=text" for each object printed, in page order
// (sheets separated by " / ").
QString printedTexts(const Report &report)
{
    // Each prepared page becomes one sheet string. A page with no printed objects yields an empty
    // string, so a fully hidden band compares equal to "".
    QStringList sheets;
    for (const PreparedPage &page : report.preparedPages()) {
        QStringList objects;
        for (const PreparedObject &object : page.objects)
            objects << object.object.name + QLatin1Char('=') + object.object.text;
        sheets << objects.join(QLatin1String(", "));
    }
    return sheets.join(QLatin1String(" / "));
}

// Returns the first object with this name on any page, or nullptr if none was printed. The tests
// use it to tell hidden objects from shown ones.
const PreparedObject *printedObject(const Report &report, const QString &name)
{
    for (const PreparedPage &page : report.preparedPages()) {
        for (const PreparedObject &object : page.objects) {
            if (object.object.name == name)
                return &object;
        }
    }
    return nullptr;
}

QString pdfText(const QString &pdf)
{
    // Runs pdftotext with layout kept, and "-" as the output so the text arrives on standard
    // output.
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A timeout or a non-zero exit returns a marker text instead of throwing, so the later
    // contains() checks fail and print that marker.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("(pdftotext failed)");
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString corpusFolder()
{
    // The path comes from a compile-time macro; the corpus test skips itself when the folder is
    // absent.
    return QStringLiteral(PESAVANTI_FR3_CORPUS_DIR);
}

} // namespace

// QtTest runs each private slot as a test case; a slot ending in _data supplies the rows that its
// partner fetches with QFETCH.
class TestTemplateScript : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the PRECIO value, a script and the expected printedTexts string for one
    // preparation of the test label.
    void scriptsShapeTheLabel_data()
    {
        QTest::addColumn<QString>("price"); // PRECIO as the station sets it
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("printed");

        // `<PRECIO> <> 0` compares the variable with zero. With "0.00" Precio is left out; with
        // "12.50" it prints.
        const QString hidePriceAtZero
            = QStringLiteral("procedure MasterData1OnBeforePrint(Sender: TfrxComponent);\n"
                             "begin\n  Precio.Visible := <PRECIO> <> 0;\nend;\n\nbegin\nend.");
        QTest::newRow("price hidden at zero")
            << "0.00" << hidePriceAtZero << "Titulo=Normal, Codigo=0";
        QTest::newRow("price shown otherwise")
            << "12.50" << hidePriceAtZero << "Precio=12.50, Titulo=Normal, Codigo=0";
        // '20' + '1001' + Copy('12.50', 1, 2) gives '20' + '1001' + '12' = "20100112".
        QTest::newRow("code text from variables")
            << "12.50"
            << "procedure CodigoOnBeforePrint(Sender: TfrxComponent);\n"
               "begin\n  Codigo.Text := '20' + <CLAVE> + Copy(<PRECIO>, 1, 2);\nend;\n"
               "begin end."
            << "Precio=12.50, Titulo=Normal, Codigo=20100112";
        // The doubled quotes make the assigned expression `<CLAVE> + '7'`. It is evaluated when
        // the code prints, giving "1001" + "7" = "10017".
        QTest::newRow("code expression set in the main block")
            << "12.50"
            << "begin\n  Codigo.Expression := '<CLAVE> + ''7''';\nend."
            << "Precio=12.50, Titulo=Normal, Codigo=10017";
        // The Set value is itself an expression: '''Oferta''' stores 'Oferta'. Get then returns
        // Oferta, and the event appends "!".
        QTest::newRow("Set in the main block, Get in an event")
            << "12.50"
            << "procedure TituloOnBeforePrint(Sender: TfrxComponent);\n"
               "begin\n  Titulo.Text := Get('TITULO') + '!';\nend;\n\n"
               "begin\n  Set('TITULO', '''Oferta''');\nend."
            << "Precio=12.50, Titulo=Oferta!, Codigo=0";
        // As with Set, the value given to Report.Variables is a quoted expression, read back
        // through the memo's [<TITULO>].
        QTest::newRow("Report.Variables read by the text")
            << "12.50"
            << "procedure ReportOnStart(Sender: TfrxComponent);\n"
               "begin\n  Report.Variables['TITULO'] := '''Fin de semana''';\nend;\n"
               "begin end."
            << "Precio=12.50, Titulo=Fin de semana, Codigo=0";
        // Three passes of the loop build "1;2;3;".
        QTest::newRow("a loop builds the text")
            << "12.50"
            << "procedure TituloOnBeforePrint(Sender: TfrxComponent);\n"
               "var i: Integer; s: String;\n"
               "begin\n  s := '';\n  for i := 1 to 3 do\n    s := s + IntToStr(i) + ';';\n"
               "  Titulo.Text := s;\nend;\nbegin end."
            << "Precio=12.50, Titulo=1;2;3;, Codigo=0";
        // Memo lines are joined with CR LF, so the two Add calls print as "a\r\nb".
        QTest::newRow("Memo.Clear and Memo.Add")
            << "12.50"
            << "procedure TituloOnBeforePrint(Sender: TfrxComponent);\n"
               "begin\n  Titulo.Memo.Clear;\n  Titulo.Memo.Add('a');\n  Titulo.Memo.Add('b');\n"
               "end;\nbegin end."
            << "Precio=12.50, Titulo=a\r\nb, Codigo=0";
        // The price "5" is chosen so that StrToInt lands in the 1..9 branch.
        QTest::newRow("case picks the caption")
            << "5"
            << "procedure TituloOnBeforePrint(Sender: TfrxComponent);\n"
               "begin\n  case StrToInt(<PRECIO>) of\n    0: Titulo.Text := 'Gratis';\n"
               "    1..9: Titulo.Text := 'Barato';\n  else\n    Titulo.Text := 'Caro';\n"
               "  end;\nend;\nbegin end."
            << "Precio=5, Titulo=Barato, Codigo=0";
        // Changes stay on the object, as the report engine keeps them: the
        // global counter goes on from row to row.
        QTest::newRow("rows numbered by a global variable")
            << "12.50"
            << "var n: Integer;\n"
               "procedure TituloOnBeforePrint(Sender: TfrxComponent);\n"
               "begin\n  n := n + 1;\n"
               "  Titulo.Text := 'Fila ' + IntToStr(n) + ' de ' + IntToStr(<Line#>);\nend;\n"
               "procedure PrecioOnBeforePrint(Sender: TfrxComponent);\n"
               "begin\n  Precio.Visible := False;\nend;\n"
               "begin\n  n := 0;\n  MasterData1.RowCount := 2;\n  Codigo.Visible := False;\nend."
            << "Titulo=Fila 1 de 1 / Titulo=Fila 2 de 2"; // one row a label
        // A text given by the script prints once; the next row has the
        // designed one again.
        QTest::newRow("the designed text comes back")
            << "12.50"
            << "procedure TituloOnBeforePrint(Sender: TfrxComponent);\n"
               "begin\n  if <Line#> = 1 then\n    Titulo.Text := 'Primera';\nend;\n"
               "begin\n  MasterData1.RowCount := 2;\n  Precio.Visible := False;\n"
               "  Codigo.Visible := False;\nend."
            << "Titulo=Primera / Titulo=Normal";
        // OnAfterData sees the filled value, "12.50". After the suffix is added, Pos finds "12",
        // so Precio stays visible with the appended text.
        QTest::newRow("OnAfterData sees the value")
            << "12.50"
            << "procedure PrecioOnAfterData(Sender: TfrxComponent);\n"
               "begin\n  Precio.Text := Precio.Text + ' el kilo';\n"
               "  Precio.Visible := Pos('12', Precio.Text) > 0;\nend;\nbegin end."
            << "Precio=12.50 el kilo, Titulo=Normal, Codigo=0";
        // Hiding the only band from the page event leaves no objects at all, and the expected text
        // is empty.
        QTest::newRow("the band hidden by the page's event")
            << "12.50"
            << "procedure Page1OnBeforePrint(Sender: TfrxComponent);\n"
               "begin\n  MasterData1.Visible := False;\nend;\nbegin end."
            << "";
        QTest::newRow("the empty program of a new report")
            << "12.50"
            << "begin\n\nend."
            << "Precio=12.50, Titulo=Normal, Codigo=0";
        // Nadie names no event, so it never runs. The ShowMessage inside it, which is refused when
        // actually reached, therefore does not stop preparation.
        QTest::newRow("procedures no event names")
            << "12.50"
            << "procedure Nadie(Sender: TfrxComponent);\nbegin\n  ShowMessage('x');\nend;\n"
               "begin\nend."
            << "Precio=12.50, Titulo=Normal, Codigo=0";
    }

    // The row's price overrides the template's '0.00' default before prepare. An empty message
    // from errorOf is taken as success.
    void scriptsShapeTheLabel()
    {
        QFETCH(QString, price);
        QFETCH(QString, script);
        QFETCH(QString, printed);
        Report report;
        report.reportTemplate() = templateWithScript(script);
        report.setVariable(QStringLiteral("PRECIO"), Report::textConstant(price));
        const QString error = errorOf([&] { report.prepare(); });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(printedTexts(report), printed);
    }

    // A colour and a style chosen by a condition are painted as set; the
    // PDF shows what the script left visible and the texts it wrote.
    void fontAndPdfFollowTheScript()
    {
        // Both events key off the price: above 10, Precio is red and bold and Titulo is hidden;
        // otherwise Precio is green and Titulo reads "Rebajado".
        const QString script = QStringLiteral(
            "procedure PrecioOnBeforePrint(Sender: TfrxComponent);\n"
            "begin\n"
            "  if <PRECIO> > 10 then\n"
            "  begin\n"
            "    Precio.Font.Color := clRed;\n"
            "    Precio.Font.Style := [fsBold];\n"
            "  end else\n"
            "    Precio.Font.Color := clGreen;\n"
            "end;\n"
            "procedure TituloOnBeforePrint(Sender: TfrxComponent);\n"
            "begin\n  Titulo.Visible := <PRECIO> < 10;\n  Titulo.Text := 'Rebajado';\nend;\n"
            "begin end.");
        // 12.50 expects red, bold and no "Rebajado". 7.25 expects green as QColor(0, 128, 0),
        // which is not Qt::green, not bold, and "Rebajado" shown.
        for (const auto &[price, color, bold] :
             {std::tuple {QStringLiteral("12.50"), QColor(Qt::red), true},
              std::tuple {QStringLiteral("7.25"), QColor(0, 128, 0), false}}) {
            Report report;
            report.reportTemplate() = templateWithScript(script);
            report.setVariable(QStringLiteral("PRECIO"), Report::textConstant(price));
            // Each iteration uses a fresh temporary folder, removed when dir leaves scope.
            QTemporaryDir dir;
            const QString pdf = dir.filePath(QStringLiteral("etiqueta.pdf"));
            const QString error = errorOf([&] { report.exportPdf(pdf); });
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // exportPdf leaves the prepared pages on the report, so the painted font can be
            // inspected after export.
            const PreparedObject *shown = printedObject(report, QStringLiteral("Precio"));
            QVERIFY(shown);
            QCOMPARE(shown->object.font.color, color);
            QCOMPARE(shown->object.font.bold, bold);
            const QString text = pdfText(pdf);
            QVERIFY2(text.contains(price), qPrintable(text));
            // "Rebajado" appears exactly when the font is not bold, because both depend on the
            // same price test.
            QCOMPARE(text.contains(QStringLiteral("Rebajado")), !bold);
            // "Normal" never reaches the PDF: at 12.50 Titulo is hidden, and at 7.25 its text is
            // replaced.
            QVERIFY(!text.contains(QStringLiteral("Normal")));
        }
    }

    // A script that fails or runs away leaves the pages for the preview,
    // marked with a message naming the line, and printing is refused; the
    // runaway stops within its budget.
    void faultyScriptsRefusePrinting_data()
    {
        // Each row pairs a script and its language with a fragment the error message must contain.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        const QString pascal = QStringLiteral("PascalScript");
        // The message names the step budget after which the run is stopped.
        QTest::newRow("endless loop in an event")
            << "procedure TituloOnBeforePrint(Sender: TfrxComponent);\nbegin\n"
               "  while True do\n    Titulo.Text := 'x';\nend;\nbegin end."
            << pascal << "el script se detuvo tras 1000000 pasos";
        QTest::newRow("endless recursion")
            << "procedure TituloOnBeforePrint(Sender: TfrxComponent);\nbegin\n"
               "  TituloOnBeforePrint(Sender);\nend;\nbegin end."
            << pascal << "Script, línea 3, columna 3:";
        QTest::newRow("a function scripts do not have")
            << "procedure PrecioOnBeforePrint(Sender: TfrxComponent);\nbegin\n"
               "  ShowMessage('hola');\nend;\nbegin end."
            << pascal << "Script, línea 3, columna 3:";
        // Memo9 is not an object of the label, so the reference is reported where it is used.
        QTest::newRow("an object the template lacks")
            << "begin\n  Memo9.Visible := False;\nend." << pascal << "Script, línea 2, columna 3:";
        // The message names the property and the kind of value it needs.
        QTest::newRow("a value a property refuses")
            << "begin\n  Precio.Font.Size := 'grande';\nend." << pascal
            << "Script, línea 2, columna 14: Font.Size necesita un número.";
        QTest::newRow("uses clause")
            << "uses SysUtils;\nbegin end." << pascal << "Script, línea 1, columna 1:";
        QTest::newRow("file access") << "begin\n  DeleteFile('/etc/passwd');\nend." << pascal
                                     << "Script, línea 2, columna 3:";
        QTest::newRow("another language")
            << "function f() { Precio.Text = 'x'; }"
            << "JScript"
            << "Script, línea 1, columna 1: el lenguaje «JScript» no está admitido";
    }

    // Flow of each row: prepare must return within 10 s with the message, keep pages for the
    // preview and list a script error first. A later PDF export must fail with the same message
    // and must create no file.
    void faultyScriptsRefusePrinting()
    {
        QFETCH(QString, script);
        QFETCH(QString, language);
        QFETCH(QString, message);
        Report report;
        report.reportTemplate() = templateWithScript(script, language);
        QElapsedTimer timer;
        timer.start();
        const QString prepared = errorOf([&] { report.prepare(); });
        // The time limit catches a runaway loop or recursion that the step budget failed to halt.
        QVERIFY2(timer.elapsed() < 10000, "the script was not stopped in time");
        QVERIFY2(prepared.contains(message), qPrintable(prepared));
        QVERIFY(!report.preparedPages().empty()); // shown in the preview
        QVERIFY(report.errors().first().startsWith(QStringLiteral("Script, línea")));

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("etiqueta.pdf"));
        QVERIFY(errorOf([&] { report.exportPdf(pdf); }).contains(message));
        QVERIFY(!QFileInfo::exists(pdf));
    }

    // What the designer lists: nothing for a script that is fine or empty,
    // the place of each name a routine cannot reach, the load fault.
    void faultsListedWithoutRunning()
    {
        // scriptFaults checks the script without running it. An empty program and a routine that
        // only reaches known names both yield no faults.
        QCOMPARE(scriptFaults(templateWithScript(QStringLiteral("begin\n\nend."))), QStringList());
        QCOMPARE(scriptFaults(templateWithScript(
                     QStringLiteral("procedure P(Sender: TfrxComponent);\nbegin\n"
                                    "  Precio.Visible := <PRECIO> <> 0;\nend;\nbegin end."))),
                 QStringList());
        const QStringList faults = scriptFaults(templateWithScript(
            QStringLiteral("procedure P(Sender: TfrxComponent);\nbegin\n"
                           "  Memo9.Text := 'x';\n  ShowMessage('y');\nend;\nbegin end.")));
        QCOMPARE(faults.size(), 2);
        QVERIFY2(faults[0].startsWith(QStringLiteral("Script, línea 3, columna 3:"))
                     && faults[0].contains(QLatin1String("Memo9")),
                 qPrintable(faults.join('\n')));
        QVERIFY2(faults[1].startsWith(QStringLiteral("Script, línea 4, columna 3:")),
                 qPrintable(faults.join('\n')));
        const QStringList loadFault
            = scriptFaults(templateWithScript(QStringLiteral("uses Windows;\nbegin end.")));
        QCOMPARE(loadFault.size(), 1);
        QVERIFY(loadFault[0].startsWith(QStringLiteral("Script, línea 1, columna 1:")));
    }

    // Real-world templates: the package label's title band hides itself when
    // no logo was loaded, so its objects do not print while the page header's
    // do; a template whose page event loads a picture from disk is refused.
    void corpusTemplatesFollowTheirScripts()
    {
        // The corpus folder is optional, and the test is skipped without it.
        const QDir folder(corpusFolder());
        if (!folder.exists())
            QSKIP("the shared corpus of real-world templates is not beside the project");

        Report package;
        package.loadFromFile(
            folder.filePath(QStringLiteral("package-label-72x72-ean128c-logo.fr3")));
        // The result is ignored on purpose. Only the absence of script errors, checked below,
        // matters for this template.
        errorOf([&] { package.prepare(); }); // faults of other kinds are not the point here
        QVERIFY(!package.preparedPages().empty());
        for (const QString &errorLine : package.errors())
            QVERIFY2(!errorLine.startsWith(QLatin1String("Script")), qPrintable(errorLine));
        // MemoSuperior and ImgLogo belong to the title band, which hides itself without a logo.
        // Memo37 is from the page header and must still print.
        QVERIFY(!printedObject(package, QStringLiteral("MemoSuperior")));
        QVERIFY(!printedObject(package, QStringLiteral("ImgLogo")));
        QVERIFY(printedObject(package, QStringLiteral("Memo37")));

        Report catalog;
        catalog.loadFromFile(
            folder.filePath(QStringLiteral("catalog-3col-gradient-pictures-latin1-bytes.fr3")));
        const QString refused = errorOf([&] { catalog.prepare(); });
        QVERIFY2(refused.contains(QStringLiteral(
                     "Script, línea 23, columna 10: el método «LOADFROMFILE» no está admitido")),
                 qPrintable(refused));
    }
};

// Registers the class through the macro from testregistry.h. The moc include after it is needed
// because Q_OBJECT is declared in this .cpp file.
PESAVANTI_REGISTER_TEST(TestTemplateScript)
#include "tst_templatescript.moc"
