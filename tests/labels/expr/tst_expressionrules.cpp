/*
 * Checks the label expression engine against fixed expected output: `evaluate` with `valueToText`,
 * `expandText` for bracketed text, `applyDisplayFormat`, the `DateTimeValue` day count, and
 * `prepareReport` on templates built from XML in memory. Each `_data` slot fills a table of rows,
 * and the slot of the same name fetches one row and compares. Every evaluation gets a fresh
 * context from `reportContext`, so the clock, page, line, variables and band row counts are fixed
 * and results never depend on when or where the suite runs. Refusals are compared as whole
 * messages, while the hostile cases check that size, work and time limits end evaluation with an
 * error.
 */
#include "common/error.h"
#include "errorof.h"
#include "labels/expr/datetimevalue.h"
#include "labels/expr/displayformat.h"
#include "labels/expr/expression.h"
#include "labels/layout/preparer.h"
#include "labels/model/template.h"
#include "testregistry.h"

#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::labels;

namespace {

// A report being prepared on Sunday 13 December 2026 at 14:05:09.123, on
// page 2 of 5, row 3 of its data band, with the station's variables, the
// dataset "ds" named by the template and two data bands: "MasterData1"
// bound to a dataset (no rows) and "Filas" with three rows.
EvaluationContext reportContext()
{
    // Fields not set below keep their defaults; `hostileExpressionsEndCleanly` relies on the same
    // defaults with only `bandRows` set.
    EvaluationContext context;
    // Each entry is NAME=expression text. `PRECIO_ART` is quoted text that still reads as a number
    // (35.50 + 1 gives 36.5), `VACIA` is defined but empty, and `CADUCA` refers to `DIAS`, so a
    // variable's value may itself name variables.
    const QStringList variables = {QStringLiteral("PRECIO_ART='35.50'"),
                                   QStringLiteral("PESO='1.5'"),
                                   QStringLiteral("FONE='555-0101'"),
                                   QStringLiteral("VACIA="),
                                   QStringLiteral("N=2"),
                                   QStringLiteral("perc_comissao=10"),
                                   QStringLiteral("DIAS=7"),
                                   QStringLiteral("CADUCA=Date + <DIAS>")};
    // Returns the text after the first '=' of the first definition whose name matches
    // case-insensitively, e.g. "n" finds "N=2" and yields "2". The list is captured by copy, so
    // the function outlives this local.
    context.variables = [variables](const QString &name) -> std::optional<QString> {
        for (const QString &definition : variables) {
            // Splitting at the first '=' leaves any later '=' inside the value.
            const qsizetype equals = definition.indexOf(QLatin1Char('='));
            if (definition.left(equals).compare(name, Qt::CaseInsensitive) == 0)
                return definition.mid(equals + 1);
        }
        // No value at all, as opposed to `VACIA`, which yields an empty text.
        return std::nullopt;
    };
    context.page = 2;
    context.totalPages = 5;
    context.line = 3;
    context.copyName = QStringLiteral("Copia");
    // A Sunday, so `DayOfWeek` gives 1 and the day name is "domingo"; the 123 ms appear through
    // "zzz" and are dropped by Time and Now.
    context.started = QDateTime(QDate(2026, 12, 13), QTime(14, 5, 9, 123));
    // Accepts "ds" in any case, and a second name containing a blank only as written; any other
    // name is refused with "no existe".
    context.namesDataset = [](const QString &name) {
        return name.compare(QLatin1String("ds"), Qt::CaseInsensitive) == 0
            || name == QStringLiteral("مبلغ ضمانت");
    };
    // `MasterData1` has no rows and `Filas` has three (`Line` 1, 2, 3), so SUM(<Line#>, Filas) =
    // 6, AVG(<Line> * 2) = (2 + 4 + 6) / 3 = 4 and MAX(10 - <Line>) = 9. Any other band gives
    // nullopt, which SUM reports as an unknown band.
    context.bandRows = [](const QString &band) -> std::optional<int> {
        if (band.compare(QLatin1String("MasterData1"), Qt::CaseInsensitive) == 0)
            return 0;
        if (band.compare(QLatin1String("Filas"), Qt::CaseInsensitive) == 0)
            return 3;
        return std::nullopt;
    };
    return context;
}

using pesavanti::test::errorOf;

} // namespace

// Each private slot is one test; a slot ending in `_data` supplies the rows for the slot of the
// same name.
class TestExpressionRules : public QObject {
    Q_OBJECT

private slots:
    void evaluatesAsTheEngine_data();
    void evaluatesAsTheEngine();
    void valueTypes();
    void refusals_data();
    void refusals();
    void textObjects_data();
    void textObjects();
    void displayFormats_data();
    void displayFormats();
    void hostileExpressionsEndCleanly();
    void preparedReportsKnowTheirPages();
    void dataBandsWithoutDataPrintNothing();
};

// Each expression's value as a text object shows it.
void TestExpressionRules::evaluatesAsTheEngine_data()
{
    // Rows give the expression and the text `valueToText` must make of its value.
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("shown");

    // Operators, as Pascal ranks them.
    QTest::newRow("equal") << "1 = 1"
                           << "True";
    QTest::newRow("not equal texts") << "'a' <> 'b'"
                                     << "True";
    // Quoted operands compare character by character, and '2' sorts after '1', so '2' < '10' is
    // False.
    QTest::newRow("texts compare as texts") << "'2' < '10'"
                                            << "False";
    QTest::newRow("numbers compare as numbers") << "2 < 10"
                                                << "True";
    QTest::newRow("variable then <>") << "<FONE><>''"
                                      << "True";
    QTest::newRow(">= on a variable") << "<N> >= 2"
                                      << "True";
    QTest::newRow("<= and >") << "(1 <= 1) and (2 > 3)"
                              << "False";
    QTest::newRow("not") << "not (1 = 2)"
                         << "True";
    // The right side would divide by zero, so this row passes only if it is skipped once the left
    // side decides; the "and" row below does the same.
    QTest::newRow("or stops when known") << "(1 = 1) or (1 / 0 = 1)"
                                         << "True";
    QTest::newRow("and stops when known") << "(1 = 2) and (1 / 0 = 1)"
                                          << "False";
    // With whole numbers `and` works bit by bit: 110 and 011 is 010, i.e. 2.
    QTest::newRow("and on whole numbers") << "6 and 3"
                                          << "2";
    QTest::newRow("div") << "7 div 2"
                         << "3";
    // -7 / 2 = -3.5, truncated toward zero to -3; likewise -7 mod 3 = -7 - (-2 × 3) = -1.
    QTest::newRow("div toward zero") << "-7 div 2"
                                     << "-3";
    QTest::newRow("mod") << "7 mod 3"
                         << "1";
    QTest::newRow("mod keeps the dividend's sign") << "-7 mod 3"
                                                   << "-1";
    QTest::newRow("zebra condition") << "<Line#> mod 2 = 0"
                                     << "False";
    // 2 + 12 - 2 = 12: * and / bind tighter than + and -.
    QTest::newRow("precedence") << "2 + 3 * 4 - 10 / 5"
                                << "12";
    QTest::newRow("unary minus") << "-2 * -3"
                                 << "6";
    // A text that reads as a number adds; in the next row a text that does not joins.
    QTest::newRow("a text that reads as a number") << "<PRECIO_ART> + 1"
                                                   << "36.5";
    QTest::newRow("texts join") << "'Fone: ' + <FONE>"
                                << "Fone: 555-0101";
    // 5000 copies of "1+" and a final 1: 5001 terms in one expression.
    QTest::newRow("long sum") << QString(QStringLiteral("1+")).repeated(5000) + QStringLiteral("1")
                              << "5001";

    // IIF evaluates only the branch it picks.
    QTest::newRow("IIF") << "IIF(<FONE> <> '', 'Fone: ' + <FONE>, '')"
                         << "Fone: 555-0101";
    // The untaken branch divides by zero, so it must never be evaluated.
    QTest::newRow("IIF other branch not evaluated") << "IIF(1 > 2, 1 / 0, 'ok')"
                                                    << "ok";
    // The text 'true' counts as a condition, while 'quizá' is refused in `refusals`.
    QTest::newRow("IIF on text True") << "IIF('true', 1, 2)"
                                      << "1";

    // Rounding and numbers, as Delphi rounds: Round to even, FormatFloat
    // and Format half away from zero.
    QTest::newRow("Round 2.5") << "Round(2.5)"
                               << "2";
    QTest::newRow("Round 3.5") << "Round(3.5)"
                               << "4";
    QTest::newRow("Round -2.5") << "Round(-2.5)"
                                << "-2";
    QTest::newRow("Round -3.5") << "Round(-3.5)"
                                << "-4";
    QTest::newRow("Round 0.5") << "Round(0.5)"
                               << "0";
    QTest::newRow("Round 2.51") << "Round(2.51)"
                                << "3";
    QTest::newRow("Round -2.4") << "Round(-2.4)"
                                << "-2";
    // Trunc and Int cut toward zero: 2 + (-2) = 0, and Int(-2.7) = -2.
    QTest::newRow("Trunc") << "Trunc(2.7) + Trunc(-2.7)"
                           << "0";
    QTest::newRow("Int") << "Int(-2.7)"
                         << "-2";
    QTest::newRow("Frac") << "Frac(2.75)"
                          << "0.75";
    QTest::newRow("Frac negative") << "Frac(-2.75)"
                                   << "-0.75";
    QTest::newRow("Abs") << "Abs(-3.5)"
                         << "3.5";
    QTest::newRow("Max") << "Max(2, 7)"
                         << "7";
    QTest::newRow("Min") << "Min(2, 7)"
                         << "2";
    // Shows 15 significant digits.
    QTest::newRow("FloatToStr") << "FloatToStr(1 / 3)"
                                << "0.333333333333333";
    QTest::newRow("StrToInt") << "StrToInt(' 42') + 1"
                              << "43";
    // The tie at the third decimal goes away from zero: 1234.565 becomes 1,234.57.
    QTest::newRow("FormatFloat half away") << "FormatFloat('#,##0.00', 1234.565)"
                                           << "1,234.57";
    QTest::newRow("Format %d") << "Format('%d kg', [5])"
                               << "5 kg";
    QTest::newRow("Format %.2f") << "Format('%.2f', [2.675])"
                                 << "2.68";
    // A width right-aligns in 5 places; a '-' left-aligns.
    QTest::newRow("Format width") << "Format('[%5s|%-5s]', ['ab', 'cd'])"
                                  << "[   ab|cd   ]";
    // A precision on %d pads with zeros to that many digits: 7 becomes 007.
    QTest::newRow("Format zeros") << "Format('%3.3d', [7])"
                                  << "007";
    // A ',' in the spec acts as the '.' before the precision, so this is %2.2f.
    QTest::newRow("Format comma precision") << "Format('%2,2f', [1.5])"
                                            << "1.50";
    QTest::newRow("Format %n") << "Format('%n', [1234.5])"
                               << "1,234.50";
    // "%1:s" picks the second list item, "b", then "%0:s" the first.
    QTest::newRow("Format index") << "Format('%1:s %0:s', ['a', 'b'])"
                                  << "b a";
    // Positions count characters from 1, so "ón" in "Jamón" starts at 4.
    QTest::newRow("Pos") << "Pos('ón', 'Jamón')"
                         << "4";
    QTest::newRow("LowerCase") << "LowerCase('JAMÓN')"
                               << "jamón";
    QTest::newRow("NameCase") << "NameCase('jamón SERRANO de teruel')"
                              << "Jamón Serrano De Teruel";
    // The number is taken as the text "12345"; from position 2, three characters give "234".
    QTest::newRow("Copy of a number") << "Copy(12345, 2, 3)"
                                      << "234";

    // Dates: days since 1899-12-30, shown and read dd/mm/yyyy.
    QTest::newRow("Date") << "Date"
                          << "13/12/2026";
    QTest::newRow("Time") << "Time"
                          << "14:05:09";
    QTest::newRow("Now") << "Now"
                         << "13/12/2026 14:05:09";
    QTest::newRow("Date + 7") << "Date + 7"
                              << "20/12/2026";
    // December has 18 days left after the 13th, so 19 days reach 1 January 2027.
    QTest::newRow("into next year") << "Date + 19"
                                    << "01/01/2027";
    QTest::newRow("Date - days") << "Date - 13"
                                 << "30/11/2026";
    // Subtracting two dates gives days: 13 - 1 = 12.
    QTest::newRow("days between dates") << "Date - StrToDate('01/12/2026')"
                                        << "12";
    QTest::newRow("dates compare") << "Date + 7 > Date"
                                   << "True";
    // CADUCA expands to Date + <DIAS>, i.e. Date + 7.
    QTest::newRow("variable with a date") << "<CADUCA>"
                                          << "20/12/2026";
    QTest::newRow("date as days") << "Date * 1"
                                  << "46369";
    QTest::newRow("FormatDateTime") << "FormatDateTime('dd/mm/yyyy hh:nn', Now)"
                                    << "13/12/2026 14:05";
    // After an hour field, "mm" means minutes, not the month.
    QTest::newRow("m after h is minutes") << "FormatDateTime('hh:mm', Now)"
                                          << "14:05";
    QTest::newRow("short forms") << "FormatDateTime('d/m/yy', Date + 7)"
                                 << "20/12/26";
    // Day and month names come out in Spanish.
    QTest::newRow("names") << "FormatDateTime('dddd d \"de\" mmmm', Date)"
                           << "domingo 13 de diciembre";
    QTest::newRow("short names") << "FormatDateTime('ddd dd-mmm-yyyy', Date)"
                                 << "dom 13-dic-2026";
    QTest::newRow("upper case letters") << "FormatDateTime('DD/MM/YYYY', <CADUCA>)"
                                        << "20/12/2026";
    // 14 h on a 12-hour clock is 2 with "pm".
    QTest::newRow("12-hour clock") << "FormatDateTime('h:nn am/pm', Now)"
                                   << "2:05 pm";
    QTest::newRow("milliseconds") << "FormatDateTime('ss.zzz', Now)"
                                  << "09.123";
    // The doubled quotes make a quoted 'Lote' inside the format, copied as is; "yymmdd" gives
    // 261213.
    QTest::newRow("quoted text") << "FormatDateTime('''Lote'' yymmdd', Date)"
                                 << "Lote 261213";
    // "c" with no time part shows the date alone.
    QTest::newRow("c without time") << "FormatDateTime('c', Date)"
                                    << "13/12/2026";
    QTest::newRow("long date") << "FormatDateTime('dddddd', Date)"
                               << "domingo, 13 de diciembre de 2026";
    QTest::newRow("DateToStr") << "DateToStr(Date + 7)"
                               << "20/12/2026";
    QTest::newRow("TimeToStr") << "TimeToStr(Now)"
                               << "14:05:09";
    // 2024 is a leap year, so the day after 28 February is the 29th.
    QTest::newRow("StrToDate leap day") << "StrToDate('28/02/2024') + 1"
                                        << "29/02/2024";
    // Two-digit years: 99 reads as 1999 and 26 as 2026.
    QTest::newRow("StrToDate two-digit year") << "StrToDate('31/12/99')"
                                              << "31/12/1999";
    QTest::newRow("StrToDate short") << "StrToDate('1/2/26')"
                                     << "01/02/2026";
    // 13 December + 30 days = 12 January 2027.
    QTest::newRow("IncDay") << "IncDay(Date, 30)"
                            << "12/01/2027";
    // Without a count IncDay adds one day, and the time of day is kept.
    QTest::newRow("IncDay keeps the time") << "IncDay(Now)"
                                           << "14/12/2026 14:05:09";
    // 31 January plus one month has no 31st, so it stops at 28 February (2026 is no leap year).
    QTest::newRow("IncMonth end of month") << "IncMonth(StrToDate('31/01/2026'))"
                                           << "28/02/2026";
    QTest::newRow("IncMonth back") << "IncMonth(Date, -12)"
                                   << "13/12/2025";
    QTest::newRow("DayOf MonthOf YearOf")
        << "IntToStr(DayOf(Date)) + '.' + IntToStr(MonthOf(Date)) + '.' + IntToStr(YearOf(Date))"
        << "13.12.2026";
    // Weeks start on Sunday as day 1.
    QTest::newRow("DayOfWeek Sunday") << "DayOfWeek(Date)"
                                      << "1";
    QTest::newRow("EncodeDate") << "EncodeDate(2027, 1, 31)"
                                << "31/01/2027";

    // System variables.
    QTest::newRow("Page#") << "<Page#>"
                           << "2";
    // System variable names match in any case, with or without angle brackets.
    QTest::newRow("TotalPages# in upper case") << "TOTALPAGES#"
                                               << "5";
    QTest::newRow("Page of") << "IntToStr(<Page>) + ' de ' + IntToStr(<TotalPages>)"
                             << "2 de 5";
    QTest::newRow("Line") << "Line"
                          << "3";
    QTest::newRow("CopyName#") << "<CopyName#>"
                               << "Copia";

    // Datasets: none is supplied, so a named one's fields are empty and
    // aggregates over no rows are 0.
    QTest::newRow("field") << "<ds.\"NOMBRE\">"
                           << "";
    QTest::newRow("bare field") << "ds.\"NOMBRE\""
                                << "";
    QTest::newRow("dataset with blanks") << "<مبلغ ضمانت.\"مبلغ وام\">"
                                         << "";
    QTest::newRow("field compared") << "IIF(<ds.\"nProt\"> = '', 'sin dato', 'x')"
                                    << "sin dato";
    QTest::newRow("field in a sum") << "<ds.\"VALOR\"> + 1"
                                    << "1";
    QTest::newRow("field formatted") << "FormatFloat('00', <ds.\"SEQUENCIA\">)"
                                     << "00";
    QTest::newRow("SUM over no data") << "SUM(<ds.\"VALOR\">, MasterData1)"
                                      << "0";
    // A third argument to SUM is accepted and the result over no rows is still 0.
    QTest::newRow("SUM with flags") << "SUM(<ds.\"VALOR\">, MasterData1, 2)"
                                    << "0";
    QTest::newRow("COUNT over no data") << "COUNT(MasterData1)"
                                        << "0";
    // An aggregate may sit in angle brackets like a variable: 0 * (10 / 100) = 0, shown as 0.00.
    QTest::newRow("aggregate in angle brackets")
        << "FormatFloat('#,###,##0.00',<SUM(<ds.\"SUB_TOTAL\">,MasterData1)> * ( "
           "<perc_comissao>/100))"
        << "0.00";
    QTest::newRow("SUM over rows") << "SUM(<Line#>, Filas)"
                                   << "6";
    QTest::newRow("AVG over rows") << "AVG(<Line> * 2, Filas)"
                                   << "4";
    QTest::newRow("MAX over rows") << "MAX(10 - <Line>, Filas)"
                                   << "9";
    QTest::newRow("COUNT over rows") << "COUNT(Filas, 1)"
                                     << "3";
    // With two numbers and no band, MAX behaves as the Max function.
    QTest::newRow("MAX of two numbers") << "MAX(2, 7)"
                                        << "7";
}

// Each row is evaluated in a fresh context and its value turned into text.
void TestExpressionRules::evaluatesAsTheEngine()
{
    QFETCH(QString, expression);
    QFETCH(QString, shown);
    QCOMPARE(valueToText(evaluate(expression, reportContext())), shown);
}

// Checks the value types behind the text: a boolean, a `DateTimeValue`, and an invalid `QVariant`
// for an empty field.
void TestExpressionRules::valueTypes()
{
    const EvaluationContext context = reportContext();
    QCOMPARE(evaluate(QStringLiteral("1 < 2"), context), QVariant(true));
    QCOMPARE(evaluate(QStringLiteral("Date + 7"), context),
             QVariant::fromValue(DateTimeValue::fromDate(QDate(2026, 12, 20))));
    // TDateTime: days since 1899-12-30, the time as the fraction.
    QCOMPARE(DateTimeValue::fromDateTime(QDateTime(QDate(1900, 1, 1), QTime(18, 0))).days, 2.75);
    // Before the epoch the sign covers the whole number: day -1 at 06:00 is -1.25, not -1 + 0.25 =
    // -0.75, and the next line reads it back the same way.
    QCOMPARE(DateTimeValue::fromDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))).days, -1.25);
    QCOMPARE(DateTimeValue {-1.25}.toDateTime(), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // A field of a known dataset with no data is an invalid `QVariant`, which `valueToText` shows
    // as an empty text.
    QVERIFY(!evaluate(QStringLiteral("<ds.\"X\">"), context).isValid());
}

// Rows give the expression and the reason text that must appear in its error.
void TestExpressionRules::refusals_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown dataset") << "<Otro.\"CAMPO\">"
                                     << "el conjunto de datos «Otro» no existe";
    QTest::newRow("unknown bare dataset") << "Otro.\"CAMPO\""
                                          << "el conjunto de datos «Otro» no existe";
    QTest::newRow("unknown band") << "SUM(<ds.\"V\">, NoHay)"
                                  << "SUM: la banda de datos «NoHay» no existe";
    QTest::newRow("IIF condition") << "IIF('quizá', 1, 2)"
                                   << "la condición de IIF debe ser verdadera o falsa, no «quizá»";
    QTest::newRow("IIF arguments") << "IIF(1 = 1, 2)"
                                   << "IIF necesita 3 argumentos, no 2";
    QTest::newRow("div by zero") << "7 div 0"
                                 << "división entre cero";
    QTest::newRow("not a date") << "StrToDate('31/02/2026')"
                                << "«31/02/2026» no es una fecha válida (StrToDate)";
    QTest::newRow("date argument") << "FormatDateTime('dd', 'mañana')"
                                   << "el argumento 2 de FormatDateTime debe ser una fecha";
    QTest::newRow("and on texts") << "'a' and 'b'"
                                  << "«and» necesita condiciones (verdadero o falso)";
    QTest::newRow("Format missing value") << "Format('%d %d', [1])"
                                          << "al formato «%d» le faltan valores en la lista";
    QTest::newRow("Format bad") << "Format('%q', [1])"
                                << "el formato «%q» no es válido";
    // Width and precision are both capped at 1000, and both report the cap as a width.
    QTest::newRow("Format huge width") << "Format('%999999999d', [1])"
                                       << "el formato «%999999999d» pide un ancho mayor que 1000";
    QTest::newRow("Format huge precision") << "Format('%.5000f', [1])"
                                           << "el formato «%.5000f» pide un ancho mayor que 1000";
    // The computed date falls outside years 1 to 9999 and is refused instead of wrapping.
    QTest::newRow("IncMonth far")
        << "IncMonth(Date, 100000000)"
        << "la fecha resultante está fuera del intervalo de años 1 a 9999";
}

void TestExpressionRules::refusals()
{
    QFETCH(QString, expression);
    QFETCH(QString, reason);
    // `errorOf` turns what the call raises into its message; each full message wraps the reason in
    // the "Error en la expresión" prefix and ends it with a period.
    QCOMPARE(errorOf([&] { evaluate(expression, reportContext()); }),
             QStringLiteral("Error en la expresión «%1»: %2.").arg(expression, reason));
}

// Rows give text with bracketed expressions and the text `expandText` must make of it.
void TestExpressionRules::textObjects_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("page of pages") << "Página [Page#] de [TotalPages#]"
                                   << "Página 2 de 5";
    // "[Value]" repeats the value of the last expression before it in the same text; before any
    // expression it is empty.
    QTest::newRow("Value repeats the previous value") << "[<PRECIO_ART>] / [Value]"
                                                      << "35.50 / 35.50";
    QTest::newRow("Value before any") << "[Value]x"
                                      << "x";
    // After "#n" comes the object's own numeric format, in Format style (%2,3f makes 1.500) or in
    // FormatFloat style.
    QTest::newRow("own numeric format, Format style") << "[<PESO> #n%2,3f] kg"
                                                      << "1.500 kg";
    // With `namesDataset` cleared in `textObjects`, a field of any dataset comes out empty instead
    // of being refused.
    QTest::newRow("own numeric format, FormatFloat style") << "[ds.\"Serie\" #n#000]"
                                                           << "";
    QTest::newRow("own numeric format on a number") << "[<N> * 1000 #n#,##0.00]"
                                                    << "2,000.00";
    // "#d" takes a date format and "#b" the false,true texts, in that order.
    QTest::newRow("own date format") << "Caduca: [Date + <DIAS> #ddd/mm/yyyy]"
                                     << "Caduca: 20/12/2026";
    QTest::newRow("own boolean format") << "[<N> = 2 #bNo,Sí]"
                                        << "Sí";
    // "#32" after an operator is a character code (a blank), not a format.
    QTest::newRow("character codes are no format") << "[<FONE> + #32 + 'x']"
                                                   << "555-0101 x";
    QTest::newRow("dataset field bare") << "[Identificacao.\"Serie\"]"
                                        << "";
}

void TestExpressionRules::textObjects()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    EvaluationContext context = reportContext();
    // Clearing `namesDataset` lets the bare dataset fields in these rows expand to empty text.
    context.namesDataset = {};
    QCOMPARE(expandText(text, context), shown);
}

// A text object's DisplayFormat over the value of each of its expressions.
void TestExpressionRules::displayFormats_data()
{
    // The kind is stored as an int and cast back to `DisplayKind` in `displayFormats`.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    const auto date = QVariant::fromValue(DateTimeValue::fromDate(QDate(2026, 12, 20)));
    const int numeric = int(DisplayKind::Numeric);
    const int dateTime = int(DisplayKind::DateTime);
    const int boolean = int(DisplayKind::Boolean);
    QTest::newRow("Format style") << numeric << "%2.2f" << QVariant(2.675) << "2.68";
    QTest::newRow("comma as point") << numeric << "%2,3f" << QVariant(1.5) << "1.500";
    // "m" formats money: a "$" sign, thousands separators and the given decimals.
    QTest::newRow("money") << numeric << "%2.2m" << QVariant(1234.5) << "$1,234.50";
    QTest::newRow("FormatFloat style") << numeric << "#,##0.00" << QVariant(1234.5) << "1,234.50";
    QTest::newRow("text that reads as a number")
        << numeric << "#0.000" << QVariant(QStringLiteral("1.5")) << "1.500";
    // A text that does not read as a number is shown unchanged, and no value shows as an empty
    // text.
    QTest::newRow("text that does not")
        << numeric << "#0.000" << QVariant(QStringLiteral("kg")) << "kg";
    QTest::newRow("no data") << numeric << "#0.000" << QVariant() << "";
    QTest::newRow("date") << dateTime << "dd mmm yyyy" << date << "20 dic 2026";
    // A text in dd/mm/yyyy is read as a date before the format applies.
    QTest::newRow("date from text")
        << dateTime << "yyyy-mm-dd" << QVariant(QStringLiteral("20/12/2026")) << "2026-12-20";
    QTest::newRow("boolean true") << boolean << "No,Sí" << QVariant(true) << "Sí";
    QTest::newRow("boolean false") << boolean << "No,Sí" << QVariant(false) << "No";
    // The Text kind ignores the format and shows the value as it is.
    QTest::newRow("text kind shows as is")
        << int(DisplayKind::Text) << "%2.2f" << QVariant(2.675) << "2.675";
}

void TestExpressionRules::displayFormats()
{
    QFETCH(int, kind);
    QFETCH(QString, format);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    QCOMPARE(applyDisplayFormat(DisplayKind(kind), format, value), shown);
}

void TestExpressionRules::hostileExpressionsEndCleanly()
{
    // Each variable twice the next one, 30 levels: each is evaluated once.
    QStringList chain;
    // V0 to V29 are each twice the next one; V30 is the value passed to `lookup`. With V30 = 1, V0
    // = 2^30 = 1073741824; this stays under the time limit only if each variable is worked out
    // once, not 2^30 times.
    for (int i = 0; i < 30; ++i)
        chain += QStringLiteral("V%1=<V%2>+<V%2>").arg(i).arg(i + 1);
    // Builds a variable lookup for a given V30; the inner function holds its own copy of the
    // chain.
    const auto lookup = [&chain](const QString &last) {
        return [chain, last](const QString &name) -> std::optional<QString> {
            if (name.compare(QLatin1String("V30"), Qt::CaseInsensitive) == 0)
                return last;
            for (const QString &definition : chain) {
                const qsizetype equals = definition.indexOf(QLatin1Char('='));
                if (definition.left(equals).compare(name, Qt::CaseInsensitive) == 0)
                    return definition.mid(equals + 1);
            }
            return std::nullopt;
        };
    };
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(evaluate(QStringLiteral("<V0>"), lookup(QStringLiteral("1"))), QVariant(1073741824.0));
    // As text it would be a gigabyte: refused at the size limit.
    QCOMPARE(errorOf([&] { evaluate(QStringLiteral("<V0>"), lookup(QStringLiteral("'x'"))); }),
             QStringLiteral("Error en la expresión «<V0>»: en la variable V10 («<V11>+<V11>»): el "
                            "texto pasa de 1000000 caracteres."));
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));

    // Work that grows as a product of rows ends at the work limit.
    EvaluationContext context;
    // Every band has 100000 rows, so the nested SUM would need 10^10 evaluations; it must stop at
    // the work limit within the time allowed.
    context.bandRows = [](const QString &) -> std::optional<int> { return 100000; };
    timer.restart();
    const QString message
        = errorOf([&] { evaluate(QStringLiteral("SUM(SUM(<Line>, B), B)"), context); });
    QVERIFY2(message.endsWith(QStringLiteral("la expresión necesita demasiado trabajo; revise "
                                             "las variables que se refieren unas a otras.")),
             qPrintable(message));
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));

    // Long runs of names and blanks are read in linear time.
    timer.restart();
    // 200000 copies of "a " take 400000 characters, so the quote sits at position 400001, counted
    // from 1.
    const QString names = QStringLiteral("a ").repeated(200000) + QStringLiteral("\"x\"");
    QVERIFY(errorOf([&] {
                evaluate(names, reportContext());
            }).endsWith(QStringLiteral("el carácter «\"» no se esperaba (posición 400001).")));
    // 300000 blanks inside a field reference; any error will do, as long as it comes within the
    // time limit.
    const QString blanks
        = QStringLiteral("<d") + QString(300000, QLatin1Char(' ')) + QStringLiteral(".\"x\">");
    QVERIFY(!errorOf([&] { evaluate(blanks, reportContext()); }).isEmpty());
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));

    // A text object that would grow past the limit.
    const QString many = QStringLiteral("[Format('%1000s', ['x'])]").repeated(1001);
    QVERIFY(errorOf([&] {
                expandText(many, reportContext());
            }).endsWith(QStringLiteral("el resultado pasa de 1000000 caracteres.")));
}

namespace {

// A template made in memory: one page of 60 x 40 mm with the given bands.
QByteArray reportXml(const QString &bands, const QString &variables = {})
{
    // `%1` takes the band XML and `%2` the variables; the page is 60 × 40 with no margins and
    // declares a single dataset, `frxDBDataset1`.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<TfrxReport Version=\"5.0.4\">\n"
               "  <Datasets><item DataSet=\"frxDBDataset1\" DataSetName=\"frxDBDataset1\"/>"
               "</Datasets>\n"
               "  <Variables>%2</Variables>\n"
               "  <TfrxReportPage Name=\"Page1\" PaperWidth=\"60\" PaperHeight=\"40\" "
               "LeftMargin=\"0\" RightMargin=\"0\" TopMargin=\"0\" BottomMargin=\"0\">\n%1"
               "  </TfrxReportPage>\n"
               "</TfrxReport>\n")
        .arg(bands, variables)
        .toUtf8();
}

// Collects the text of every prepared object, page by page, in the order they were placed.
QStringList textsOf(const PreparedReport &report)
{
    QStringList texts;
    for (const PreparedPage &page : report.pages) {
        for (const PreparedObject &object : page.objects)
            texts += object.object.text;
    }
    return texts;
}

} // namespace

// Rows of height 56.7 fit two to the first page and the third to the second; each row shows its
// line, its page of 2, and the SUM over the band's three lines, 1 + 2 + 3 = 6.
void TestExpressionRules::preparedReportsKnowTheirPages()
{
    // Three rows of 15 mm on a 40 mm label: two pages, each told its number
    // and the total, each row its line.
    const Template t = Template::fromXml(
        reportXml(QStringLiteral(
            "    <TfrxMasterData Name=\"Filas\" Top=\"0\" Height=\"56.7\" RowCount=\"3\">\n"
            "      <TfrxMemoView Name=\"Fila\" Left=\"0\" Top=\"0\" Width=\"200\" Height=\"20\" "
            "Text=\"[Line#]: [Page#]/[TotalPages#] [SUM(&#60;Line&#62;, Filas)]\"/>\n"
            "    </TfrxMasterData>\n")),
        QStringLiteral("paginas.fr3"));
    const PreparedReport report = prepareReport(t, variablesOf(t));
    // The errors are joined into the failure message so a broken run shows why.
    QVERIFY2(report.errors.isEmpty(), qPrintable(report.errors.join(QLatin1Char('\n'))));
    QCOMPARE(report.pages.size(), std::size_t(2));
    QCOMPARE(textsOf(report),
             QStringList({QStringLiteral("1: 1/2 6"), QStringLiteral("2: 1/2 6"),
                          QStringLiteral("3: 2/2 6")}));
}

void TestExpressionRules::dataBandsWithoutDataPrintNothing()
{
    // The band bound to a dataset prints no row, and its expressions (here
    // an unknown variable) are never evaluated; outside it a field of the
    // dataset is empty, one of an unknown dataset is refused by name, and
    // aggregates over the band are 0.
    const Template t = Template::fromXml(
        reportXml(QStringLiteral(
            "    <TfrxReportTitle Name=\"Titulo\" Top=\"0\" Height=\"40\">\n"
            "      <TfrxMemoView Name=\"Campo\" Left=\"0\" Top=\"0\" Width=\"200\" "
            "Height=\"20\" Text=\"«[frxDBDataset1.&#34;NOMBRE&#34;]»\"/>\n"
            "      <TfrxMemoView Name=\"Total\" Left=\"0\" Top=\"20\" Width=\"200\" "
            "Height=\"20\" Text=\"[SUM(&#60;frxDBDataset1.&#34;V&#34;&#62;,MasterData1)] "
            "[COUNT(MasterData1)]\"/>\n"
            "    </TfrxReportTitle>\n"
            "    <TfrxMasterData Name=\"MasterData1\" Top=\"60\" Height=\"40\" "
            "DataSet=\"frxDBDataset1\" DataSetName=\"frxDBDataset1\" RowCount=\"0\">\n"
            "      <TfrxMemoView Name=\"Fila\" Left=\"0\" Top=\"0\" Width=\"200\" "
            "Height=\"20\" Text=\"[NADIE_LA_DA]\"/>\n"
            "    </TfrxMasterData>\n"
            "    <TfrxReportSummary Name=\"Resumen\" Top=\"120\" Height=\"20\">\n"
            "      <TfrxMemoView Name=\"Otro\" Left=\"0\" Top=\"0\" Width=\"200\" "
            "Height=\"20\" Text=\"[Clientes.&#34;NOMBRE&#34;]\"/>\n"
            "    </TfrxReportSummary>\n")),
        QStringLiteral("datos.fr3"));
    const PreparedReport report = prepareReport(t, variablesOf(t));
    // The first two texts are the title's empty field between «» and "0 0" for SUM and COUNT. The
    // band's row, whose text names an undefined variable, adds no text and no error.
    QCOMPARE(textsOf(report).mid(0, 2), QStringList({QStringLiteral("«»"), QStringLiteral("0 0")}));
    // An error names the object and its kind before the expression's message, and the summary's
    // unknown dataset is the only one reported.
    QCOMPARE(report.errors,
             QStringList(QStringLiteral(
                 "Objeto «Otro» (texto): Error en la expresión «Clientes.\"NOMBRE\"»: "
                 "el conjunto de datos «Clientes» no existe.")));
}

// Registers the class with the suite's test registry.
PESAVANTI_REGISTER_TEST(TestExpressionRules)
#include "tst_expressionrules.moc"
