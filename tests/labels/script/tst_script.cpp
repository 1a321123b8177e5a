// Template scripts run against a small in-memory report: objects with
// properties, report variables read by the expression language. What a
// script changes is read back from the objects.
#include "errorof.h"
#include "labels/expr/expression.h"
#include "labels/expr/expressionfunctions.h"
#include "labels/model/templatefile.h"
#include "labels/model/xmltree.h"
#include "labels/script/scriptinterpreter.h"
#include "testregistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::labels;
using namespace pesavanti::labels::script;
using pesavanti::test::errorOf;

namespace {

// Objects as maps of property paths (letter case ignored); Memo.Text is the
// text, Memo.Add and Memo.Clear change it. Font.Size refuses what is not a
// number, as a real object would.
class TestHost : public ScriptHost {
public:
    // Keyed by lower-case object name, then by lower-case property path, so Memo1 and MEMO1 reach
    // the same entry.
    QMap<QString, QMap<QString, QVariant>> objects; // lower-case names and paths
    // Values are expression texts, such as "'35.50'" with quotes for a text. Keys keep the case
    // they were set with, and context() looks them up ignoring case.
    QMap<QString, QString> variables; // name as set → expression

    // Memo1 and Memo2 start with the same properties and differ only in name. BarCode1 has only
    // expression, text and visible, Page1 has only visible, and Report is an object with no
    // properties at all.
    TestHost()
    {
        const QStringList names = {QStringLiteral("Memo1"), QStringLiteral("Memo2")};
        for (const QString &name : names) {
            objects[name.toLower()] = {{QStringLiteral("text"), QString()},
                                       {QStringLiteral("visible"), true},
                                       {QStringLiteral("left"), 10.0},
                                       {QStringLiteral("top"), 20.0},
                                       {QStringLiteral("width"), 100.0},
                                       {QStringLiteral("height"), 18.0},
                                       {QStringLiteral("font.name"), QStringLiteral("Arial")},
                                       {QStringLiteral("font.size"), 10.0},
                                       {QStringLiteral("font.color"), 0.0},
                                       {QStringLiteral("font.style"), QVariantList()},
                                       {QStringLiteral("color"), double(0x1FFFFFFF)},
                                       {QStringLiteral("frame.typ"), QVariantList()},
                                       {QStringLiteral("halign"), QStringLiteral("haLeft")},
                                       {QStringLiteral("name"), name}};
        }
        objects[QStringLiteral("barcode1")] = {{QStringLiteral("expression"), QString()},
                                               {QStringLiteral("text"), QString()},
                                               {QStringLiteral("visible"), true}};
        objects[QStringLiteral("page1")] = {{QStringLiteral("visible"), true}};
        objects[QStringLiteral("report")] = {};
        // Variables that scripts read as <NAME>. CERO lets a script test a zero price, while
        // PRECIO_ART gives a non-zero one.
        variables = {{QStringLiteral("PRECIO_ART"), QStringLiteral("'35.50'")},
                     {QStringLiteral("PESO_ART"), QStringLiteral("'1.234'")},
                     {QStringLiteral("CLAVE_ART"), QStringLiteral("'123'")},
                     {QStringLiteral("PREFIJO_PRE"), QStringLiteral("'20'")},
                     {QStringLiteral("PRECIO_ART_COD"), QStringLiteral("'003550'")},
                     {QStringLiteral("CERO"), QStringLiteral("'0.00'")}};
    }

    // The variable lookup scans the map comparing names without case and returns the stored
    // expression, or nullopt when the name is absent. The lambda captures this, so the context
    // must not outlive the host.
    EvaluationContext context()
    {
        EvaluationContext context;
        context.variables = [this](const QString &name) -> std::optional<QString> {
            for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
                if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                    return it.value();
            }
            return std::nullopt;
        };
        // A fixed start time, so Date in a script gives a known day that the expected texts can
        // spell out.
        context.started = QDateTime(QDate(2026, 12, 13), QTime(14, 5));
        return context;
    }

    // Reads a property as valueToText shows it. An unknown object or path gives valueToText of an
    // empty QVariant.
    QString text(const QString &object, const QString &path) const
    {
        return valueToText(objects.value(object.toLower()).value(path.toLower()));
    }

    bool hasObject(const QString &name) const override { return objects.contains(name.toLower()); }

    // Returns nullopt for a path the object lacks, which the interpreter reports as a missing
    // property.
    std::optional<QVariant> property(const QString &object, const QString &path) override
    {
        const auto &properties = objects[object.toLower()];
        const QString key = key_(path);
        if (!properties.contains(key))
            return std::nullopt;
        return properties.value(key);
    }

    // Returns false when the path is not already a property, so a script cannot add one such as
    // Rotation. The existence check comes before the type check, and a non-number Font.Size throws
    // EvalError with the message the unsupported-scripts row expects.
    bool setProperty(const QString &object, const QString &path, const QVariant &value) override
    {
        auto &properties = objects[object.toLower()];
        const QString key = key_(path);
        if (!properties.contains(key))
            return false;
        if (key == QLatin1String("font.size") && !expr::isNumber(value))
            throw expr::EvalError {QStringLiteral("Font.Size necesita un número")};
        properties[key] = value;
        return true;
    }

    // Answers only Memo.Add with one argument and Memo.Clear with none, and only on objects that
    // hold a text. Anything else returns nullopt, which ends up reported as an unsupported method,
    // as with LoadFromFile. Add joins with CRLF except on empty text, so adding 'a' then 'b' gives
    // "a\r\nb". The empty QVariant marks success without a value.
    std::optional<QVariant> callMethod(const QString &object, const QString &path,
                                       const QVariantList &arguments) override
    {
        auto &properties = objects[object.toLower()];
        const QString method = path.toLower();
        if (!properties.contains(QStringLiteral("text")))
            return std::nullopt;
        QString text = properties.value(QStringLiteral("text")).toString();
        if (method == QLatin1String("memo.add") && arguments.size() == 1) {
            text += (text.isEmpty() ? QString() : QStringLiteral("\r\n"))
                + valueToText(arguments[0]);
        } else if (method == QLatin1String("memo.clear") && arguments.isEmpty()) {
            text.clear();
        } else {
            return std::nullopt;
        }
        properties[QStringLiteral("text")] = text;
        return QVariant();
    }

    // Stores the expression under the name exactly as given; Set('N', 2.5) arrives here as the
    // text "2.5".
    void setVariable(const QString &name, const QString &expression) override
    {
        variables[name] = expression;
    }

private:
    // Maps Memo.Text and Text to the same key, so both forms read and write the one text property.
    static QString key_(const QString &path)
    {
        const QString key = path.toLower();
        return key == QLatin1String("memo.text") ? QStringLiteral("text") : key;
    }
};

// Loads a script and runs its main block, then the event named, if any.
void run(TestHost &host, const QString &script, const QString &event = {},
         const QString &sender = QStringLiteral("Memo1"))
{
    // Each call builds a new interpreter with a fresh context, so only the host's objects and
    // variables carry over between runs. The event runs after the main block, which is how it sees
    // globals the main block set.
    ScriptInterpreter interpreter(host, host.context());
    interpreter.load(script);
    interpreter.runMain();
    if (!event.isEmpty())
        interpreter.callProcedure(event, sender);
}

// Every object the template names, as objects of the test host.
void addObjectsOf(const XmlElement &element, TestHost &host)
{
    // Only elements with a non-empty Name become objects, each holding only visible. Children are
    // visited at every depth.
    if (element.hasAttribute(u"Name") && !element.attribute(u"Name").isEmpty())
        host.objects[element.attribute(u"Name").toLower()] = {{QStringLiteral("visible"), true}};
    for (const XmlElement *child : element.children())
        addObjectsOf(*child, host);
}

// What the real-world scripts use that label scripts do not offer (their
// other uses are properties the report's objects answer for).
QMap<QString, QStringList> expectedFaults()
{
    // Builds the LOADFROMFILE fault for a given line; the column is always 10.
    const auto method = [](int line) {
        return QStringLiteral("Script, línea %1, columna 10: el método «LOADFROMFILE» no está "
                              "admitido.")
            .arg(line);
    };
    // Keys are corpus file names and values the ordered faults check() must report for that file.
    // A file missing from this map must report none.
    return {{QStringLiteral("bill-ru-thirdparty-qr-cp1251-printer-v0.fr3"),
             {QStringLiteral("Script, línea 5, columna 5: el objeto «Engine» no existe.")}},
            {QStringLiteral("catalog-3col-gradient-pictures-latin1-bytes.fr3"),
             {method(13), method(23), method(32)}},
            // Its handler names a text the template does not hold.
            {QStringLiteral("package-label-72x72-ean128c-logo.fr3"),
             {QStringLiteral("Script, línea 8, columna 3: el objeto «ValorTributos» no existe.")}},
            {QStringLiteral("report-formatdatetime-script-groups.fr3"),
             {QStringLiteral("Script, línea 12, columna 8: el objeto «engine» no existe."),
              QStringLiteral("Script, línea 15, columna 5: el objeto «engine» no existe.")}}};
}

QString corpusFolder()
{
    // Comes from a build definition; corpusScripts skips itself when the folder is absent.
    return QStringLiteral(PESAVANTI_FR3_CORPUS_DIR);
}

} // namespace

class TestScript : public QObject {
    Q_OBJECT

private slots:
    // Each script runs against a fresh report; "checks" lists
    // Object.Property=text as valueToText shows the value afterwards.
    void scripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QStringList>("checks");
        // Scripts are decoded as UTF-8 because some hold accented letters, and event names as
        // Latin-1. An empty event means only the main block runs.
        const auto row = [](const char *name, const char *script, const char *event,
                            const QStringList &checks) {
            QTest::newRow(name) << QString::fromUtf8(script) << QString::fromLatin1(event)
                                << checks;
        };
        // CERO reads '0.00', so StrToFloat gives 0 and Memo1 is hidden. PRECIO_ART is 35.50, so
        // the comparison sets Memo2.Visible to False.
        row("price line hidden when the price is 0",
            "procedure Memo1OnBeforePrint(Sender: TfrxComponent);\n"
            "begin\n"
            "  if StrToFloat(<CERO>) = 0 then Memo1.Visible := False;\n"
            "  Memo2.Visible := StrToFloat(<PRECIO_ART>) = 0;\n"
            "end;\n"
            "begin\nend.",
            "Memo1OnBeforePrint", {"Memo1.Visible=False", "Memo2.Visible=False"});
        // '20' + '123' + '003550' concatenates to 20123003550. The Expression assignment keeps
        // '<CLAVE_ART>' as literal text, because inside quotes the variable is not read.
        row("barcode text from variables",
            "procedure BarCode1OnBeforePrint(Sender: TfrxComponent);\n"
            "begin\n"
            "  BarCode1.Text := <PREFIJO_PRE> + <CLAVE_ART> + <PRECIO_ART_COD>;\n"
            "  BarCode1.Expression := '<CLAVE_ART>';\n"
            "end;\n"
            "begin end.",
            "BarCode1OnBeforePrint",
            {"BarCode1.Text=20123003550", "BarCode1.Expression=<CLAVE_ART>"});
        // Set stores 2 * 21 as 42, and stores '''Queso''' as the expression 'Queso', so <NOMBRE>
        // reads Queso. TRIPLE is Get('DOBLE') + 21 = 63.
        row("Set, Get and Report.Variables",
            "begin\n"
            "  Set('DOBLE', 2 * 21);\n"
            "  Set('NOMBRE', '''Queso''');\n"
            "  Report.Variables['TRIPLE'] := Get('DOBLE') + 21;\n"
            "  Memo1.Text := IntToStr(Get('DOBLE')) + ' ' + <NOMBRE>;\n"
            "  Memo2.Text := Report.Variables['TRIPLE'];\n"
            "end.",
            "", {"Memo1.Text=42 Queso", "Memo2.Text=63"});
        // s collects 1 to 5 counting up, t collects 3 to 1 counting down, and the while loop then
        // adds three dots.
        row("loops building a text",
            "var i: Integer; s, t: String;\n"
            "begin\n"
            "  for i := 1 to 5 do s := s + IntToStr(i);\n"
            "  for i := 3 downto 1 do t := t + IntToStr(i);\n"
            "  i := 0;\n"
            "  while i < 3 do begin t := t + '.'; i := i + 1; end;\n"
            "  Memo1.Text := s + '|' + t;\n"
            "end.",
            "", {"Memo1.Text=12345|321..."});
        // PESO_ART 1.234 is above 1, so clRed is chosen. Colours read back as their numeric
        // values.
        row("font colour by condition",
            "procedure Memo1OnBeforePrint(Sender: TfrxComponent);\n"
            "begin\n"
            "  if StrToFloat(<PESO_ART>) > 1 then\n"
            "    Memo1.Font.Color := clRed\n"
            "  else\n"
            "    Memo1.Font.Color := clBlack;\n"
            "  Memo2.Color := clYellow;\n"
            "end;\n"
            "begin end.",
            "Memo1OnBeforePrint", {"Memo1.Font.Color=255", "Memo2.Color=65535"});
        // x is passed by reference and doubled from 4 to 8; y is a copy, so m stays 5.
        row("var parameters",
            "procedure Doble(var x: Integer; y: Integer);\n"
            "begin x := x * 2; y := 0; end;\n"
            "var n, m: Integer;\n"
            "begin n := 4; m := 5; Doble(n, m); Memo1.Text := IntToStr(n) + ',' + IntToStr(m); "
            "end.",
            "", {"Memo1.Text=8,5"});
        // k values 1 and 2 fall in the range, 3 matches alone and 4 goes to else; each Memo.Add
        // appends a CRLF-separated line. The second case matches a text selector against a
        // variable.
        row("case with ranges and else",
            "var k: Integer;\n"
            "begin\n"
            "  for k := 1 to 4 do\n"
            "    case k of\n"
            "      1..2: Memo1.Memo.Add('corto');\n"
            "      3: Memo1.Memo.Add('tres');\n"
            "    else\n"
            "      Memo1.Memo.Add('otro');\n"
            "    end;\n"
            "  case <CLAVE_ART> of '123': Memo2.Text := 'clave'; end;\n"
            "end.",
            "", {"Memo1.Text=corto\r\ncorto\r\ntres\r\notro", "Memo2.Text=clave"});
        // Inc by 3 gives 3, 6, 9, 12, and the loop stops at the first value above 10.
        row("repeat until with Inc",
            "var i: Integer;\nbegin i := 0; repeat Inc(i, 3) until i > 10; "
            "Memo1.Text := IntToStr(i); end.",
            "", {"Memo1.Text=12"});
        // Signo(0) leaves at Exit with Result 'cero'. Signo(2) sets Result and leaves through a
        // lower-case exit. Signo(-1) assigns through the function's name. Fact recurses ten levels
        // deep, within the 32-call limit tested below, to reach 3628800.
        row("exit and Result",
            "function Signo(x: Double): String;\n"
            "begin\n"
            "  Result := 'cero';\n"
            "  if x = 0 then Exit;\n"
            "  if x > 0 then begin Result := 'positivo'; exit; end;\n"
            "  Signo := 'negativo';\n"
            "end;\n"
            "function Fact(n: Integer): Integer;\n"
            "begin if n <= 1 then Result := 1 else Result := n * Fact(n - 1); end;\n"
            "begin\n"
            "  Memo1.Text := Signo(0) + ' ' + Signo(2) + ' ' + Signo(-1);\n"
            "  Memo2.Text := IntToStr(Fact(10));\n"
            "end.",
            "", {"Memo1.Text=cero positivo negativo", "Memo2.Text=3628800"});
        // 'Queso fresco' loses its first six characters, up to and including the space, leaving
        // 'fresco'. Inserting 'Q. ' gives 'Q. fresco', nine characters long. Copy of five
        // characters gives 'Q. fr', which is then upper-cased, and Chr(Ord('A') + 1) is B. s[1]
        // writes K, and s[4] reads f.
        row("string routines",
            "var s: String;\n"
            "begin\n"
            "  s := 'Queso fresco';\n"
            "  Delete(s, 1, Pos(' ', s));\n"
            "  Insert('Q. ', s, 1);\n"
            "  Memo1.Text := UpperCase(Copy(s, 1, 5)) + LowerCase('ABC') + Trim('  x  ') + "
            "Chr(Ord('A') + 1) + IntToStr(Length(s)) + FloatToStr(2.5) + IntToStr(StrToInt('7'));\n"
            "  s[1] := 'K';\n"
            "  Memo2.Text := s + s[4];\n"
            "end.",
            "", {"Memo1.Text=Q. FRabcxB92.57", "Memo2.Text=K. frescof"});
        // Set subtraction removes fsItalic and leaves fsBold, so the in test holds. Font.Size
        // becomes 10 + 4 = 14 and Left becomes 10 * 2 = 20. A set reads back as its members joined
        // by comma and space.
        row("sets, enumerations and the layout",
            "begin\n"
            "  Memo1.Font.Style := [fsBold, fsItalic];\n"
            "  Memo1.Font.Style := Memo1.Font.Style - [fsItalic];\n"
            "  if fsBold in Memo1.Font.Style then Memo1.HAlign := haCenter;\n"
            "  Memo1.Frame.Typ := [ftLeft, ftTop];\n"
            "  Memo1.Font.Name := 'Courier New'; Memo1.Font.Size := Memo1.Font.Size + 4;\n"
            "  Memo1.Left := Memo1.Left * 2; Memo1.Top := 0; Memo1.Width := 50; "
            "Memo1.Height := 9.5;\n"
            "end.",
            "",
            {"Memo1.Font.Style=fsBold", "Memo1.HAlign=haCenter", "Memo1.Frame.Typ=ftLeft, ftTop",
             "Memo1.Font.Name=Courier New", "Memo1.Font.Size=14", "Memo1.Left=20", "Memo1.Top=0",
             "Memo1.Width=50", "Memo1.Height=9.5"});
        // A type cast and an as cast both reach Sender's text, which becomes 'y' and then 'yo'.
        // scripts() passes Memo2 as the sender here, so Sender = Memo2 holds.
        row("Sender, a type cast and Memo.Text",
            "procedure Memo2OnBeforePrint(Sender: TfrxComponent);\n"
            "begin\n"
            "  TfrxMemoView(Sender).Memo.Text := 'y';\n"
            "  (Sender as TfrxMemoView).Text := (Sender as TfrxMemoView).Text + 'o';\n"
            "  if Sender = Memo2 then Memo1.Text := Sender.Name;\n"
            "end;\n"
            "begin end.",
            "Memo2OnBeforePrint", {"Memo2.Text=yo", "Memo1.Text=Memo2"});
        // Covers three comment forms, upper-case keywords and names, a doubled apostrophe, #13#10
        // for CRLF and #$41 written in hex. Text after the final end. is not read.
        row("comments, texts and letter case",
            "// a comment\n"
            "{ another\n one }\n"
            "(* and a third *)\n"
            "VAR S: STRING;\n"
            "BEGIN\n"
            "  s := 'O''Brien'#13#10'x' + #$41;\n"
            "  MEMO1.TEXT := S; // and more\n"
            "END.\n"
            "text after the end is not read",
            "", {"Memo1.Text=O'Brien\r\nxA"});
        // The main block sets Veces to 10, and the event, which run() calls afterwards, adds one
        // to give x11.
        row("globals keep their values between events",
            "var Veces: Integer;\n"
            "const Marca = 'x';\n"
            "procedure Memo1OnBeforePrint(Sender: TfrxComponent);\n"
            "begin Veces := Veces + 1; Memo1.Text := Marca + IntToStr(Veces); end;\n"
            "begin Veces := 10; end.",
            "Memo1OnBeforePrint", {"Memo1.Text=x11"});
        // 35.50 * 1000 formats as 35,500.00. 7 div 2 is 3 and 7 mod 4 is 3, giving a-33. Date
        // yields the context's fixed day.
        row("expressions of templates inside scripts",
            "begin\n"
            "  Memo1.Text := FormatFloat('#,##0.00', StrToFloat(<PRECIO_ART>) * 1000) + ' ' + "
            "FormatDateTime('dd/mm/yyyy', Date) + ' ' + IIF(<PESO_ART> = '1.234', 'sí', 'no');\n"
            "  Memo2.Text := Format('%s-%d', ['a', 7 div 2]) + IntToStr(7 mod 4);\n"
            "end.",
            "", {"Memo1.Text=35,500.00 13/12/2026 sí", "Memo2.Text=a-33"});
    }

    void scripts()
    {
        QFETCH(QString, script);
        QFETCH(QString, event);
        QFETCH(QStringList, checks);
        TestHost host;
        // Events whose names start with Memo2 get Memo2 as the sender; all others get Memo1.
        const QString sender = event.startsWith(QLatin1String("Memo2")) ? QStringLiteral("Memo2")
                                                                        : QStringLiteral("Memo1");
        // errorOf must return an empty text, meaning the run ended without an error.
        QCOMPARE(errorOf([&] { run(host, script, event, sender); }), QString());
        for (const QString &check : checks) {
            // Each check splits at the first dot and the first equals sign: "Memo1.Font.Size=14"
            // gives object Memo1, path Font.Size and expected value 14. The path may therefore
            // hold more dots, but the object name may not hold any.
            const qsizetype dot = check.indexOf(QLatin1Char('.'));
            const qsizetype equals = check.indexOf(QLatin1Char('='));
            QCOMPARE(host.text(check.left(dot), check.mid(dot + 1, equals - dot - 1)),
                     check.mid(equals + 1));
        }
    }

    // A set variable is written as the report stores it: an expression.
    void variablesAreStoredAsExpressions()
    {
        TestHost host;
        // Each value is written back as the expression that recreates it: 2.5, 'a' with its
        // quotes, and True.
        run(host, QStringLiteral("begin Set('N', 2.5); Set('T', '''a'''); Set('B', 1 = 1); end."));
        QCOMPARE(host.variables.value(QStringLiteral("N")), QStringLiteral("2.5"));
        QCOMPARE(host.variables.value(QStringLiteral("T")), QStringLiteral("'a'"));
        QCOMPARE(host.variables.value(QStringLiteral("B")), QStringLiteral("True"));
        // A text that is no expression fails where it is read, as the engine does.
        const QString error = errorOf([&] {
            run(host, QStringLiteral("begin\n  Set('X', 'abc');\n  Memo1.Text := Get('X');\nend."));
        });
        QCOMPARE(error,
                 QStringLiteral("Script, línea 3, columna 17: error en la expresión "
                                "«<X>»: en la variable X («abc»): la variable abc no "
                                "existe."));
    }

    void emptyProgramsAndUncalledProceduresCostNothing()
    {
        TestHost host;
        const TestHost untouched;
        // None of the four programs has a statement in its main block, so hasMain is false each
        // time. The last one holds a procedure with unsupported calls and an unknown object; since
        // it is never called, loading it raises nothing.
        for (const char *script : {"", "begin\r\n\r\nend.", "  \r\n\r\nbegin          \r\nend.",
                                   "procedure P;\nbegin\n  CreateOleObject('Word.Application');\n"
                                   "  Memo9.Text := Nadie;\nend;\n\nbegin\n\nend."}) {
            ScriptInterpreter interpreter(host, host.context());
            interpreter.load(QString::fromLatin1(script));
            QVERIFY(!interpreter.hasMain());
            interpreter.runMain();
        }
        // Comparing with a fresh host shows that no object or property was added or changed.
        QCOMPARE(host.objects, untouched.objects);
        // The designer's empty program in its other languages is harmless too.
        ScriptInterpreter other(host, host.context());
        // Empty C++Script and JScript programs load without error. The second load replaces the
        // first, and runMain has nothing to run.
        other.load(QStringLiteral("{\r\n\r\n}"), QStringLiteral("C++Script"));
        other.load(QString(), QStringLiteral("JScript"));
        other.runMain();
    }

    void runawayScriptsStop()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        TestHost host;
        QElapsedTimer timer;
        timer.start();
        // The 10 s bound shows that the step, depth and length limits stop each script long before
        // its loop could finish.
        QCOMPARE(errorOf([&] { run(host, script); }), message);
        QVERIFY2(timer.elapsed() < 10000, "a runaway script must stop promptly");
    }
    void runawayScriptsStop_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        QTest::newRow("endless while")
            << QStringLiteral("var i: Integer;\nbegin\n  while True do\n    i := i + 1;\nend.")
            << QStringLiteral("Script, línea 4, columna 5: el script se detuvo tras 1000000 "
                              "pasos: un bucle o una recursión no termina.");
        QTest::newRow("endless repeat")
            << QStringLiteral("begin\n  repeat\n  until False;\nend.")
            << QStringLiteral("Script, línea 2, columna 3: el script se detuvo tras 1000000 "
                              "pasos: un bucle o una recursión no termina.");
        // Each call nests one level deeper until the depth passes 32.
        QTest::newRow("endless recursion")
            << QStringLiteral("procedure P(n: Integer);\nbegin\n  P(n + 1);\nend;\nbegin P(0); "
                              "end.")
            << QStringLiteral("Script, línea 3, columna 3: las rutinas se llaman unas a otras "
                              "más de 32 veces: una recursión no termina.");
        // The nested 100000-step loops would need 10^10 steps; the 1000000-step limit stops them
        // inside the inner assignment.
        QTest::newRow("loops within loops")
            << QStringLiteral("var a, b: Integer; s: String;\nbegin\n  for a := 1 to 100000 do\n"
                              "    for b := 1 to 100000 do s := 'x';\nend.")
            << QStringLiteral("Script, línea 4, columna 34: el script se detuvo tras 1000000 "
                              "pasos: un bucle o una recursión no termina.");
        // s doubles 19 times to 524288 characters, below the 1000000-character limit, and the loop
        // keeps that length, so the step limit stops it instead.
        QTest::newRow("long texts copied in a loop")
            << QStringLiteral("var s: String; n: Integer;\nbegin\n  s := 'x';\n  for n := 1 to 19 "
                              "do s := s + s;\n  while True do begin Insert('y', s, 1); Delete(s, "
                              "1, 1); n := Length(s + 'z'); end;\nend.")
            << QStringLiteral("Script, línea 5, columna 9: el script se detuvo tras 1000000 "
                              "pasos: un bucle o una recursión no termina.");
        // Starting at 2 characters and doubling, s reaches 1048576 on the 19th doubling and passes
        // the 1000000-character limit, long before the step limit.
        QTest::newRow("a text that grows without end")
            << QStringLiteral("var s: String;\nbegin\n  s := 'xx';\n  while True do s := s + "
                              "s;\nend.")
            << QStringLiteral("Script, línea 4, columna 24: el texto pasa de 1000000 "
                              "caracteres.");
    }

    void unsupportedScriptsNameThePlace()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        TestHost host;
        // Every row runs with the Memo1OnBeforePrint event and Memo1 as sender. Faults from
        // loading, the main block or the event all come back as one message with a line and
        // column.
        QCOMPARE(errorOf([&] { run(host, script, QStringLiteral("Memo1OnBeforePrint")); }),
                 message);
    }
    void unsupportedScriptsNameThePlace_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        const auto row = [](const char *name, const char *script, const char *message) {
            QTest::newRow(name) << QString::fromUtf8(script) << QString::fromUtf8(message);
        };
        row("an OLE object",
            "procedure Memo1OnBeforePrint(Sender: TfrxComponent);\nvar x: Variant;\nbegin\n"
            "  x := CreateOleObject('Excel.Application');\nend;\nbegin end.",
            "Script, línea 4, columna 8: la función «CreateOleObject» no está admitida.");
        row("loading a file into a picture",
            "procedure Memo1OnBeforePrint(Sender: TfrxComponent);\nbegin\n"
            "  Memo1.LoadFromFile('C:\\fotos\\a.jpg');\nend;\nbegin end.",
            "Script, línea 3, columna 8: el método «LoadFromFile» no está admitido.");
        row("a uses clause", "uses Classes, SysUtils;\nbegin end.",
            "Script, línea 1, columna 1: la cláusula «uses» no está admitida.");
        row("a class", "type\n  TFoo = class\n  end;\nbegin end.",
            "Script, línea 1, columna 1: las declaraciones de tipos y clases no están admitidas.");
        row("with", "begin\n  with Memo1 do Text := 'x';\nend.",
            "Script, línea 2, columna 3: «with» no está admitido en los scripts de etiqueta.");
        row("an unknown function",
            "procedure Memo1OnBeforePrint(Sender: TfrxComponent);\nbegin\n"
            "  Memo1.Text := Traducir('hola');\nend;\nbegin end.",
            "Script, línea 3, columna 17: la función «Traducir» no está admitida.");
        row("an unknown name",
            "procedure Memo1OnBeforePrint(Sender: TfrxComponent);\nbegin\n"
            "  Memo1.Text := Precio;\nend;\nbegin end.",
            "Script, línea 3, columna 17: el identificador «Precio» no está declarado.");
        row("an unknown object",
            "procedure Memo1OnBeforePrint(Sender: TfrxComponent);\nbegin\n"
            "  Memo9.Visible := False;\nend;\nbegin end.",
            "Script, línea 3, columna 3: el objeto «Memo9» no existe.");
        row("an unknown property",
            "procedure Memo1OnBeforePrint(Sender: TfrxComponent);\nbegin\n"
            "  Memo1.Rotation := 90;\nend;\nbegin end.",
            "Script, línea 3, columna 8: la propiedad «Rotation» de «Memo1» no existe o no se "
            "puede cambiar.");
        row("a value the object refuses",
            "procedure Memo1OnBeforePrint(Sender: TfrxComponent);\nbegin\n"
            "  Memo1.Font.Size := 'grande';\nend;\nbegin end.",
            "Script, línea 3, columna 13: Font.Size necesita un número.");
        row("a text plus a number",
            "procedure Memo1OnBeforePrint(Sender: TfrxComponent);\nbegin\n"
            "  Memo1.Text := 'Precio: ' + 35;\nend;\nbegin end.",
            "Script, línea 3, columna 28: no se puede sumar un texto y un número con «+» (use "
            "IntToStr, FloatToStr o StrToFloat).");
        row("a missing semicolon", "begin\n  Memo1.Text := 'a'\n  Memo2.Text := 'b';\nend.",
            "Script, línea 3, columna 3: falta «;» antes de «Memo2».");
        row("a missing final end", "begin\n  Memo1.Text := 'a';\nend",
            "Script, línea 3, columna 4: falta el punto final del programa («end.»).");
        row("an unclosed text", "begin\n  Memo1.Text := 'a;\nend.",
            "Script, línea 2, columna 17: falta el apóstrofo que cierra un texto.");
        // The script has no such procedure, so the message has no line or column.
        row("an event procedure the script lacks", "begin end.",
            "Script: el procedimiento «Memo1OnBeforePrint» que nombra el evento de «Memo1» no "
            "existe.");
        row("an undeclared variable",
            "procedure Memo1OnBeforePrint(Sender: TfrxComponent);\nbegin\n  x := 1;\nend;\n"
            "begin end.",
            "Script, línea 3, columna 3: la variable «x» no está declarada.");
        row("a number variable given a word",
            "var n: Integer;\nprocedure Memo1OnBeforePrint(Sender: TfrxComponent);\nbegin\n"
            "  n := 'muchos';\nend;\nbegin end.",
            "Script, línea 4, columna 3: no se puede guardar «muchos» en una variable de tipo "
            "Integer.");
    }

    // The faults of routines that never ran are listed for the template's
    // maker; a sound script has none.
    void checkListsWhatWouldFail()
    {
        // check() inspects routines without running them and lists each fault in source order. The
        // assignment to s, the use of Memo1.Text and Inc are sound and add nothing.
        TestHost host;
        ScriptInterpreter interpreter(host, host.context());
        interpreter.load(
            QStringLiteral("var n: Integer;\n"
                           "procedure A(Sender: TfrxComponent);\n"
                           "var s: String;\n"
                           "begin\n"
                           "  s := <CLAVE_ART> + IntToStr(n); Memo1.Text := s; Inc(n);\n"
                           "  x := Fecha;\n"
                           "  Memo7.Visible := False; Memo1.LoadFromFile('a.txt');\n"
                           "  CreateOleObject('x'); Beep;\n"
                           "end;\n"
                           "begin end."));
        QCOMPARE(interpreter.check(),
                 QStringList({QStringLiteral("Script, línea 6, columna 3: la variable «x» no está "
                                             "declarada."),
                              QStringLiteral("Script, línea 6, columna 8: el identificador "
                                             "«Fecha» no está declarado."),
                              QStringLiteral("Script, línea 7, columna 3: el objeto «Memo7» no "
                                             "existe."),
                              QStringLiteral("Script, línea 7, columna 32: el método "
                                             "«LoadFromFile» no está admitido."),
                              QStringLiteral("Script, línea 8, columna 3: la función "
                                             "«CreateOleObject» no está admitida."),
                              QStringLiteral("Script, línea 8, columna 25: el procedimiento "
                                             "«Beep» no está admitido.")}));
        // Loading again replaces the previous script, so check() sees only the new one, which has
        // no faults.
        interpreter.load(QStringLiteral("procedure A(Sender: TfrxComponent);\nbegin\n"
                                        "  Memo1.Visible := <CERO> <> '0.00';\nend;\nbegin end."));
        QCOMPARE(interpreter.check(), QStringList());
    }

    void otherLanguagesAreRefused()
    {
        TestHost host;
        ScriptInterpreter interpreter(host, host.context());
        QCOMPARE(errorOf([&] {
                     // A non-empty JScript program is refused at load with a message naming the
                     // language, unlike the empty programs accepted above.
                     interpreter.load(QStringLiteral("function f() { Memo1.Text = 'x'; }"),
                                      QStringLiteral("JScript"));
                 }),
                 QStringLiteral("Script, línea 1, columna 1: el lenguaje «JScript» no está "
                                "admitido; los scripts de etiqueta se escriben en PascalScript."));
    }

    // Every script of the real-world templates reads and its main block runs;
    // what their routines use beyond label scripts is listed without running
    // them; the label sheet's event hides the barcode of a row without a
    // code, as its maker meant.
    void corpusScripts()
    {
        // Skipped when the corpus folder is absent. Files whose names start with edge- are left
        // out.
        const QDir folder(corpusFolder());
        if (!folder.exists())
            QSKIP("the shared corpus of templates is not present");
        int scripts = 0;
        QMap<QString, QStringList> found;
        for (const QString &name : folder.entryList({QStringLiteral("*.fr3")}, QDir::Files)) {
            if (name.startsWith(QLatin1String("edge-")))
                continue;
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // decodeTemplate turns the raw bytes into text, given the file name. Only templates
            // whose root has a ScriptText.Text attribute are counted.
            const TemplateText text = decodeTemplate(file.readAll(), name);
            const XmlDocument document = XmlDocument::parse(text.text);
            const XmlElement &root = *document.root();
            if (!root.hasAttribute(u"ScriptText.Text"))
                continue;
            ++scripts;
            TestHost host;
            // Each named element becomes a host object, so scripts that name the template's own
            // objects find them.
            addObjectsOf(root, host);
            ScriptInterpreter interpreter(host, host.context());
            // Loading with the template's ScriptLanguage and running the main block must give no
            // error. check() then lists faults in the routines, gathered per file.
            const QString error = errorOf([&] {
                interpreter.load(root.attribute(u"ScriptText.Text"),
                                 root.attribute(u"ScriptLanguage"));
                interpreter.runMain();
            });
            QVERIFY2(error.isEmpty(), qPrintable(name + QLatin1String(": ") + error));
            const QStringList faults = interpreter.check();
            if (!faults.isEmpty())
                found.insert(name, faults);
        }
        // The faults are printed before the comparison, so a mismatch shows what every file
        // reported.
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            qInfo("%s: %s", qPrintable(it.key()),
                  qPrintable(it.value().join(QLatin1String(" | "))));
        QCOMPARE(found, expectedFaults());
        // At least 20 templates with scripts must have been read, so a nearly empty folder cannot
        // pass.
        QVERIFY(scripts >= 20);

        QFile file(folder.filePath(QStringLiteral("label-sheet-a4-6col-ean13-script.fr3")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const XmlDocument document
            = XmlDocument::parse(decodeTemplate(file.readAll(), file.fileName()).text);
        // A new host that adds only BarCode2 and MasterData1 to the constructor's objects and
        // variables.
        TestHost host;
        host.objects[QStringLiteral("barcode2")] = {{QStringLiteral("visible"), true}};
        host.objects[QStringLiteral("masterdata1")] = {{QStringLiteral("visible"), true}};
        ScriptInterpreter interpreter(host, host.context());
        interpreter.load(document.root()->attribute(u"ScriptText.Text"));
        // The procedure is found by its lower-case name and then called in mixed case, so
        // procedure names ignore case.
        QVERIFY(interpreter.hasProcedure(QStringLiteral("masterdata1onbeforeprint")));
        interpreter.callProcedure(QStringLiteral("MasterData1OnBeforePrint"),
                                  QStringLiteral("MasterData1"));
        QCOMPARE(host.text(QStringLiteral("BarCode2"), QStringLiteral("Visible")),
                 QStringLiteral("False"));
    }
};

PESAVANTI_REGISTER_TEST(TestScript)
#include "tst_script.moc"
