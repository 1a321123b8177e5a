/*
 * Tests the label expression engine: evaluate on expressions, formatFloat on number patterns,
 * expandText on label text with bracketed expressions, and variables read from a loaded Template.
 * Most tests are data-driven: each *_data slot lists rows, and QtTest runs the paired slot once
 * per row. Variables come from "NAME=expression" lines turned into a VariableLookup by lookupOf,
 * with station as the shared set. Failures are checked by the exact message that errorOf captures,
 * so these tests also fix the wording users see.
 */
#include "common/error.h"
#include "common/numberformat.h"
#include "errorof.h"
#include "labels/expr/expression.h"
#include "labels/expr/formatfloat.h"
#include "labels/model/template.h"
#include "testregistry.h"

#include <QDate>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::labels;

namespace {

// Variables given as "NAME=expression" lines, looked up as a template does.
VariableLookup lookupOf(const QStringList &definitions)
{
    // The lambda captures the list by value, so the lookup stays valid after the caller's list is
    // gone. Lines are scanned in order, so with duplicates the first case-insensitive match wins.
    // The value is returned unevaluated, e.g. "PRECIO_ART='35.50'" yields "'35.50'", a quoted text
    // constant the engine then evaluates.
    return [definitions](const QString &name) -> std::optional<QString> {
        for (const QString &definition : definitions) {
            // Only the first '=' splits name from value, so a value may itself contain '='.
            const qsizetype equals = definition.indexOf(QLatin1Char('='));
            if (definition.left(equals).compare(name, Qt::CaseInsensitive) == 0)
                return definition.mid(equals + 1);
        }
        // An unmatched name gives nullopt, which the error rows expect to surface as "la variable
        // X no existe".
        return std::nullopt;
    };
}

// The variables the station sets for the worked example of a label.
const QStringList station
    = {QStringLiteral("PREFIJO_PRE='20'"),   QStringLiteral("PREFIJO_PE='21'"),
       QStringLiteral("CLAVE_ART='1234'"),   QStringLiteral("NOMBRE_ART='Pan D''Oro'"),
       QStringLiteral("PRECIO_ART='35.50'"), QStringLiteral("PRECIO_ART_COD='003550'"),
       QStringLiteral("PESO_ART='1.234'"),   QStringLiteral("PESO_ART_COD='01234'"),
       QStringLiteral("TOTAL_ART='43.81'")};

using pesavanti::test::errorOf;

} // namespace

class TestExpression : public QObject {
    Q_OBJECT

private slots:
    void evaluates_data();
    void evaluates();
    void formatFloatFollowsDelphiPatterns_data();
    void formatFloatFollowsDelphiPatterns();
    void formatFloatAgreesWithTheStationsAmounts();
    void errorsNameTheExpression_data();
    void errorsNameTheExpression();
    void deepNestingIsAnErrorNotACrash();
    void expandsTextObjects_data();
    void expandsTextObjects();
    void expandTextErrors();
    void expandTextFormatsEachValue();
    void templateVariablesFeedExpressions();
};

// Each row gives an expression, the variable definitions it may use, and the exact QVariant
// expected, including its type: numbers come back as double and texts as QString.
void TestExpression::evaluates_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QVariant>("expected");

    // An empty list, so every name lookup in these rows finds nothing.
    const QStringList none;
    QTest::newRow("doubled apostrophe") << "'Pan D''Oro'" << none << QVariant("Pan D'Oro");
    QTest::newRow("empty text") << "''" << none << QVariant("");
    QTest::newRow("only an apostrophe") << "''''" << none << QVariant("'");
    // #13 and #10 are character codes and join the adjacent texts, giving "a", CR, LF, "b".
    QTest::newRow("character codes") << "'a'#13#10'b'" << none << QVariant("a\r\nb");
    QTest::newRow("texts concatenate") << "'a' + 'b' + 'c'" << none << QVariant("abc");
    QTest::newRow("numbers add") << "1 + 2.5" << none << QVariant(3.5);
    // Usual precedence: 2*3 - 4/2 = 6 - 2 = 4.0.
    QTest::newRow("precedence") << "2 * 3 - 4 / 2" << none << QVariant(4.0);
    QTest::newRow("parentheses and sign") << "-(1 + 2) * 3" << none << QVariant(-9.0);
    QTest::newRow("exponent") << "1.5e2" << none << QVariant(150.0);
    // Both variables hold quoted texts, so '+' concatenates: '20' + '003550' = "20003550", not a
    // sum.
    QTest::newRow("bracketed variables")
        << "<PREFIJO_PRE> + <PRECIO_ART_COD>" << station << QVariant("20003550");
    QTest::newRow("bare variables")
        << "PREFIJO_PE + PESO_ART_COD" << station << QVariant("2101234");
    // Lowercase names still match because lookupOf compares case-insensitively; Copy('1234', 1, 2)
    // gives '12'.
    QTest::newRow("letter case") << "<prefijo_pre>+ Copy(<clave_art>, 1, 2)" << station
                                 << QVariant("2012");
    QTest::newRow("variable holding an apostrophe")
        << "NOMBRE_ART" << station << QVariant("Pan D'Oro");
    // Variables expand recursively: CODIGO becomes <PRE> + Copy(<PESO>, 2, 4), PRE resolves
    // through PREFIJO to '21', and Copy('01234', 2, 4) is '1234', giving "211234".
    QTest::newRow("nested variables")
        << "<CODIGO>"
        << QStringList {QStringLiteral("CODIGO=<PRE> + Copy(<PESO>, 2, 4)"),
                        QStringLiteral("PRE=<PREFIJO>"), QStringLiteral("PREFIJO='21'"),
                        QStringLiteral("PESO='01234'")}
        << QVariant("211234");
    // A variable may hold arithmetic: N evaluates to 2.5, and 2.5 * 2 = 5.0.
    QTest::newRow("variable with number")
        << "<N> * 2" << QStringList {QStringLiteral("N=1.5 + 1")} << QVariant(5.0);
    QTest::newRow("empty variable")
        << "'[' + <VACIA> + ']'" << QStringList {QStringLiteral("VACIA=")} << QVariant("[]");
    // Blanks just inside the angle brackets are not part of the name, while the blank between the
    // words is.
    QTest::newRow("variable name with blank")
        << "< Mi variable >" << QStringList {QStringLiteral("Mi variable='x'")} << QVariant("x");
    QTest::newRow("Copy") << "Copy('abcdef', 2, 3)" << none << QVariant("bcd");
    // Copy counts from 1 and clamps: a start of 0 acts as 1, a count past the end stops at the
    // end, and a start beyond the text or a negative count gives an empty text.
    QTest::newRow("Copy before the start") << "Copy('abc', 0, 2)" << none << QVariant("ab");
    QTest::newRow("Copy past the end") << "Copy('abc', 2, 100)" << none << QVariant("bc");
    QTest::newRow("Copy beyond the text") << "Copy('abc', 5, 1)" << none << QVariant("");
    QTest::newRow("Copy negative count") << "Copy('abc', 1, -1)" << none << QVariant("");
    // Length counts characters, so 'Jamón' is 5 even though ó is not ASCII, and returns a double.
    QTest::newRow("Length") << "Length('Jamón')" << none << QVariant(5.0);
    QTest::newRow("Trim") << "Trim('  a b ' + #9)" << none << QVariant("a b");
    QTest::newRow("UpperCase") << "UpperCase('jamón')" << none << QVariant("JAMÓN");
    QTest::newRow("LowerCase") << "lowercase('ÑU')" << none << QVariant("ñu");
    QTest::newRow("Pos") << "Pos('b', 'abc')" << none << QVariant(2.0);
    QTest::newRow("Pos not found") << "Pos('z', 'abc')" << none << QVariant(0.0);
    // 1.234 * 35.5 = 43.807, which the "0.00" pattern rounds to "43.81", the same value station
    // holds as TOTAL_ART.
    QTest::newRow("FormatFloat") << "FormatFloat('0.00', StrToFloat(<PESO_ART>) * 35.5)" << station
                                 << QVariant("43.81");
    QTest::newRow("IntToStr") << "IntToStr(42) + 'x'" << none << QVariant("42x");
    QTest::newRow("IntToStr negative") << "IntToStr(-7)" << none << QVariant("-7");
    QTest::newRow("FloatToStr") << "FloatToStr(1.5)" << none << QVariant("1.5");
    // 0.1 + 0.2 is not exactly 0.3 as a double, yet the expected text is "0.3", so FloatToStr
    // prints a shortened general form rather than every digit.
    QTest::newRow("FloatToStr general") << "FloatToStr(0.1 + 0.2)" << none << QVariant("0.3");
    QTest::newRow("StrToFloat") << "StrToFloat(<PRECIO_ART>)" << station << QVariant(35.5);
    // A leading blank and a leading zero are accepted: ' 012' reads as 12, plus 1 is 13.
    QTest::newRow("StrToInt") << "StrToInt(' 012') + 1" << none << QVariant(13.0);
    QTest::newRow("StrToInt sign") << "StrToInt('-5')" << none << QVariant(-5.0);
    QTest::newRow("Round") << "Round(1234.56)" << none << QVariant(1235.0);
    // Trunc drops the fraction toward zero, so -2.7 gives -2, while Round(1234.56) gives 1235.
    QTest::newRow("Trunc") << "Trunc(-2.7)" << none << QVariant(-2.0);
    QTest::newRow("Date") << "Date" << none
                          << QVariant::fromValue(DateTimeValue::fromDate(QDate::currentDate()));
    // Names are looked up as variables before functions, so a variable called Date hides the
    // function.
    QTest::newRow("variable before function")
        << "Date" << QStringList {QStringLiteral("Date='x'")} << QVariant("x");
    // '#' is allowed inside a bracketed name; Page#=1 evaluates to the number 1.0.
    QTest::newRow("engine name with #")
        << "<Page#>" << QStringList {QStringLiteral("Page#=1")} << QVariant(1.0);
}

// Checking typeId first makes a row fail when the value matches but its type does not, e.g. a
// number where text was expected.
void TestExpression::evaluates()
{
    QFETCH(QString, expression);
    QFETCH(QStringList, variables);
    QFETCH(QVariant, expected);
    const QVariant value = evaluate(expression, lookupOf(variables));
    QCOMPARE(value.typeId(), expected.typeId());
    QCOMPARE(value, expected);
}

// Pattern rules these rows fix: '0' is a required digit, '#' an optional one, ',' groups
// thousands, quoted text is copied, and ';' separates positive, negative and zero sections. Halves
// round away from zero even when the double is stored just below the half: 2.675 gives "2.68",
// 1.005 gives "1.01", -0.005 gives "-0.01".
void TestExpression::formatFloatFollowsDelphiPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("decimal half") << "0.00" << 2.675 << "2.68";
    QTest::newRow("1.005") << "0.00" << 1.005 << "1.01";
    QTest::newRow("negative half") << "0.00" << -0.005 << "-0.01";
    // -0.004 rounds to zero, and no minus sign is kept for a zero result.
    QTest::newRow("negative to zero") << "0.00" << -0.004 << "0.00";
    QTest::newRow("whole half") << "0" << 2.5 << "3";
    QTest::newRow("whole negative half") << "0" << -2.5 << "-3";
    QTest::newRow("grouping") << "#,##0.00" << 1234567.891 << "1,234,567.89";
    QTest::newRow("grouping small") << "#,##0.00" << 0.5 << "0.50";
    QTest::newRow("grouping, no decimals") << "#,##0" << 1000000.0 << "1,000,000";
    QTest::newRow("optional integer") << "#.##" << 0.5 << ".5";
    QTest::newRow("optional decimals") << "0.##" << 5.0 << "5";
    QTest::newRow("one optional decimal") << "0.##" << 5.1 << "5.1";
    QTest::newRow("zero padding") << "000000" << 3550.0 << "003550";
    // Required integer places are a minimum, so 123.45 with "00.0" keeps all three integer digits:
    // "123.5".
    QTest::newRow("more digits than places") << "00.0" << 123.45 << "123.5";
    QTest::newRow("only optional, zero") << "#" << 0.0 << "";
    QTest::newRow("three decimals") << "0.000" << 1.2345 << "1.235";
    // With no integer places the integer part is still printed: 5.5 gives "5.50".
    QTest::newRow("no integer places") << ".00" << 5.5 << "5.50";
    QTest::newRow("literal prefix") << "$ #,##0.00" << 43.807 << "$ 43.81";
    QTest::newRow("literal suffix") << "0.00 kg" << 1.2345 << "1.23 kg";
    QTest::newRow("quoted text") << "'Total: '0.00" << 5.0 << "Total: 5.00";
    // Separators inside quotes are copied literally and do not affect grouping or decimals.
    QTest::newRow("quoted separators") << "0.00' (1.000,00)'" << 5.0 << "5.00 (1.000,00)";
    // The negative section prints the absolute value; the sign comes only from the section's own
    // text.
    QTest::newRow("negative section") << "0.00;(0.00)" << -5.0 << "(5.00)";
    QTest::newRow("zero section") << "0.00;-0.00;cero" << 0.0 << "cero";
    // An empty negative section falls back to the first section with a minus sign.
    QTest::newRow("empty negative section") << "0.00;;cero" << -1.5 << "-1.50";
    QTest::newRow("empty pattern") << "" << 1.5 << "1.5";
    // Large values print in full with no exponent.
    QTest::newRow("large") << "0.00" << 1e20 << "100000000000000000000.00";
}

void TestExpression::formatFloatFollowsDelphiPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(formatFloat(pattern, value), expected);
}

// Runs the station's own amount and weight formatters over halves, negatives and a value above 100
// billion, requiring formatFloat with the matching pattern to produce identical text.
void TestExpression::formatFloatAgreesWithTheStationsAmounts()
{
    // The station shows amounts with "###,##0.00" and weights with "#0.000".
    for (const double value : {0.0, 0.005, 2.675, -2.675, 999.995, 43.807, 1234567.891, -0.004,
                               35.5 * 1.234, 123456789012.345}) {
        QCOMPARE(formatFloat(QStringLiteral("###,##0.00"), value), numbers::formatAmount(value));
        QCOMPARE(formatFloat(QStringLiteral("#0.000"), value), numbers::formatWeight(value));
    }
}

// Rows give only the reason; errorsNameTheExpression wraps it as "Error en la expresión «expr»:
// reason.".
void TestExpression::errorsNameTheExpression_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("reason");

    const QStringList none;
    QTest::newRow("unknown variable")
        << "<NO_EXISTE> + 'x'" << station << "la variable NO_EXISTE no existe";
    QTest::newRow("unknown bare name") << "PRECIO" << station << "la variable PRECIO no existe";
    QTest::newRow("unknown function") << "Foo(1)" << none << "la función Foo no existe";
    // An unclosed function call and an unclosed group report different messages, the first naming
    // the function.
    QTest::newRow("missing close")
        << "Copy('abc', 1, (2)" << none << "falta el paréntesis que cierra los argumentos de Copy";
    QTest::newRow("missing close of group") << "(1 + 2" << none << "falta un paréntesis de cierre";
    QTest::newRow("extra close") << "1 + 2)" << none << "sobra un paréntesis de cierre";
    QTest::newRow("unclosed text") << "'abc" << none << "falta el apóstrofo que cierra un texto";
    QTest::newRow("unclosed after doubled")
        << "'Pan D''Oro" << none << "falta el apóstrofo que cierra un texto";
    QTest::newRow("unclosed variable")
        << "<PRECIO_ART" << station << "falta el «>» que cierra el nombre de una variable";
    QTest::newRow("unclosed quote inside a variable")
        << "<DS.\"PRECIO>" << station << "falta el «>» que cierra el nombre de una variable";
    // '+' never converts between text and number; the message points to the conversion functions
    // instead.
    QTest::newRow("text plus number") << "'a' + 1" << none
                                      << "no se puede sumar un texto y un número con «+» (use "
                                         "IntToStr, FloatToStr o StrToFloat)";
    QTest::newRow("variable plus number") << "<NOMBRE_ART> + 1" << station
                                          << "no se puede sumar un texto y un número con «+» (use "
                                             "IntToStr, FloatToStr o StrToFloat)";
    QTest::newRow("minus on text") << "1 - 'a'" << none << "«-» solo se aplica a números";
    QTest::newRow("times on text") << "'a' * 2" << none << "«*» solo se aplica a números";
    QTest::newRow("sign on text") << "-'a'" << none << "un signo solo se aplica a números";
    QTest::newRow("argument type")
        << "Length([5])" << none << "el argumento 1 de Length debe ser un texto";
    QTest::newRow("argument type number") << "FormatFloat('0', 'cinco')" << none
                                          << "el argumento 2 de FormatFloat debe ser un número";
    // Function names match in any case, but the message uses the canonical spelling Copy.
    QTest::newRow("argument count") << "copy('a', 1)" << none << "Copy necesita 3 argumentos, no 2";
    QTest::newRow("argument count one") << "Trim()" << none << "Trim necesita 1 argumento, no 0";
    QTest::newRow("not whole") << "IntToStr(1.5)" << none
                               << "el argumento 1 de IntToStr debe ser un número entero, no 1.5";
    // Only '.' is a decimal separator, so '12,5' is rejected.
    QTest::newRow("not a number") << "StrToFloat('12,5')" << none
                                  << "«12,5» no es un número válido";
    QTest::newRow("not an integer")
        << "StrToInt('1.5')" << none << "«1.5» no es un número entero válido";
    QTest::newRow("division by zero") << "1 / (2 - 2)" << none << "división entre cero";
    QTest::newRow("empty") << " " << none << "la expresión está vacía";
    QTest::newRow("two values") << "1 2" << none
                                << "«2» no se esperaba después de un valor completo";
    QTest::newRow("ends early") << "1 +" << none
                                << "la expresión termina donde se esperaba un valor";
    // Positions count from 1: '@' is the third character of "1 @ 2".
    QTest::newRow("odd character")
        << "1 @ 2" << none << "el carácter «@» no se esperaba (posición 3)";
    QTest::newRow("double quotes")
        << "\"a\"" << none << "el carácter «\"» no se esperaba (posición 1)";
    QTest::newRow("lone #") << "#" << none << "«#» debe ir seguido del código de un carácter";
    // A and a are the same variable under case-insensitive lookup, so A refers to itself; the
    // message shows the definition and the chain A → a.
    QTest::newRow("refers to itself") << "<A>" << QStringList {QStringLiteral("A=<a> + 'x'")}
                                      << "en la variable A («<a> + 'x'»): la variable a se "
                                         "refiere a sí misma (A → a)";
    // 'x' + B evaluates B, which evaluates A, which asks for B again; the prefix names A, whose
    // definition closes the loop, and the chain is B → A → B.
    QTest::newRow("refers back through another")
        << "'x' + B" << QStringList {QStringLiteral("A=<B>"), QStringLiteral("B='x' + <A>")}
        << "en la variable A («<B>»): la variable B se refiere a sí misma (B → A → B)";
    // The prefix names the innermost variable whose definition failed, B, not the outer A.
    QTest::newRow("fault inside a nested variable")
        << "<A>" << QStringList {QStringLiteral("A=<B>"), QStringLiteral("B=<C> + 1")}
        << "en la variable B («<C> + 1»): la variable C no existe";
}

void TestExpression::errorsNameTheExpression()
{
    QFETCH(QString, expression);
    QFETCH(QStringList, variables);
    QFETCH(QString, reason);
    QCOMPARE(errorOf([&] { evaluate(expression, lookupOf(variables)); }),
             QStringLiteral("Error en la expresión «%1»: %2.").arg(expression, reason));
}

// 100000 nested parentheses, and separately 100000 signs, must end in a nesting error rather than
// a stack overflow. endsWith is used because the message starts by quoting the whole expression.
void TestExpression::deepNestingIsAnErrorNotACrash()
{
    const QString deep
        = QString(100000, QLatin1Char('(')) + QLatin1Char('1') + QString(100000, QLatin1Char(')'));
    QVERIFY(errorOf([&] {
                evaluate(deep, VariableLookup {});
            }).endsWith(QStringLiteral(": la expresión está anidada demasiado.")));
    const QString signs = QString(100000, QLatin1Char('-')) + QLatin1Char('1');
    QVERIFY(errorOf([&] {
                evaluate(signs, VariableLookup {});
            }).endsWith(QStringLiteral(": la expresión está anidada demasiado.")));

    // A chain of variables longer than any template needs.
    QStringList chain;
    // A chain V0 → V1 → … → V100 with V100 undefined; the expected message is about too many
    // references, so the depth limit stops evaluation before the missing variable is reached.
    for (int i = 0; i < 100; ++i)
        chain += QStringLiteral("V%1=<V%2>").arg(i).arg(i + 1);
    QVERIFY(errorOf([&] { evaluate(QStringLiteral("<V0>"), lookupOf(chain)); })
                .endsWith(QStringLiteral(": las variables se refieren unas a otras demasiadas "
                                         "veces.")));
}

// Text outside square brackets is copied as is; each bracketed part is evaluated and replaced by
// its value.
void TestExpression::expandsTextObjects_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Sin expresiones"
                           << "Sin expresiones";
    QTest::newRow("name") << "[NOMBRE_ART]"
                          << "Pan D'Oro";
    // Text values are inserted unchanged, so '35.50' keeps its trailing zero.
    QTest::newRow("several") << "Precio/kg: $[PRECIO_ART]  Peso: [<PESO_ART>] kg"
                             << "Precio/kg: $35.50  Peso: 1.234 kg";
    // 43.81 * 2 = 87.62, a number result inserted as "87.62".
    QTest::newRow("number result") << "Total x2: [StrToFloat(<TOTAL_ART>) * 2]"
                                   << "Total x2: 87.62";
    // Brackets inside a quoted text constant do not end the expression: Copy('a]b[', 1, 3) gives
    // "a]b", followed by the literal '!'.
    QTest::newRow("bracket inside a text constant") << "[Copy('a]b[', 1, 3)]!"
                                                    << "a]b!";
    QTest::newRow("nested brackets") << "[Length('[x]')]"
                                     << "3";
    // A ']' with no opening '[' is plain text.
    QTest::newRow("lone closing bracket") << "a ] b"
                                          << "a ] b";
    QTest::newRow("line breaks") << "[CLAVE_ART]\r\n[PESO_ART_COD]"
                                 << "1234\r\n01234";
}

void TestExpression::expandsTextObjects()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(expandText(text, lookupOf(station)), expected);
}

// An unclosed '[' names the whole text and where the expression starts, while a fault inside an
// expression names only that expression, not the surrounding text.
void TestExpression::expandTextErrors()
{
    QCOMPARE(errorOf([] { expandText(QStringLiteral("Clave: [<CLAVE_ART>"), lookupOf(station)); }),
             QStringLiteral("Error en el texto «Clave: [<CLAVE_ART>»: falta el «]» que cierra la "
                            "expresión que empieza en «[<CLAVE_ART>»."));
    QCOMPARE(errorOf([] { expandText(QStringLiteral("Precio: [PRECIO + 1]"), lookupOf(station)); }),
             QStringLiteral("Error en la expresión «PRECIO + 1»: la variable PRECIO no existe."));
    // "[]" is an expression with no content, reported as empty.
    QCOMPARE(errorOf([] { expandText(QStringLiteral("[]"), lookupOf(station)); }),
             QStringLiteral("Error en la expresión «»: la expresión está vacía."));
}

// The optional formatter is applied to every value: doubles get "0.00", so 1.234 becomes "1.23",
// while texts pass through toString unchanged.
void TestExpression::expandTextFormatsEachValue()
{
    const ValueFormatter twoDecimals = [](const QVariant &value) {
        return value.typeId() == QMetaType::Double
            ? formatFloat(QStringLiteral("0.00"), value.toDouble())
            : value.toString();
    };
    QCOMPARE(expandText(QStringLiteral("[StrToFloat(PESO_ART)] kg, [CLAVE_ART]"), lookupOf(station),
                        twoDecimals),
             QStringLiteral("1.23 kg, 1234"));
}

// Loads a fixture template, overrides one of its variables, and evaluates its objects through a
// lookup that forwards to the template. The object indexes follow the order of the objects in the
// fixture file.
void TestExpression::templateVariablesFeedExpressions()
{
    Template t = Template::load(QStringLiteral(PESAVANTI_LABELS_FIXTURES "/label-60x40.fr3"));
    // The value is quoted so it stays text; the last check expects it concatenated as '20' +
    // '001999', which shows that the override is used.
    t.setVariable(QStringLiteral("PRECIO_ART_COD"), QStringLiteral("'001999'"));
    const VariableLookup lookup = [&t](const QString &name) { return t.variableValue(name); };
    const Band &band = t.pages().front().bands.front();
    QCOMPARE(expandText(band.objects[1].text, lookup), QStringLiteral("Clave: 1234"));
    QCOMPARE(expandText(band.objects[0].text, lookup), QStringLiteral("Jamón serrano"));
    QCOMPARE(evaluate(band.objects[5].expression, lookup), QVariant(QStringLiteral("20001999")));
}

// Registers the class with the test registry; the moc include below is needed because a Q_OBJECT
// class is declared in this .cpp file.
PESAVANTI_REGISTER_TEST(TestExpression)
#include "tst_expression.moc"
