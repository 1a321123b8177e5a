/*
 * Holds the library of named functions that expressions call, the Format routine, and the value
 * tests and conversions shared with other code. functions() builds one static table that pairs
 * each name with its parameter types, a body and a count of required arguments. call looks up a
 * name in that table without regard to case and checks the argument count. It then converts each
 * argument to its parameter type through convert, which relies on toNumber, toDate and
 * valueToText. Last, it runs the body with the evaluation's start time and refuses text results
 * longer than MaxExpressionText. Every error is an EvalError with a Spanish message.
 */
#include "labels/expr/expressionfunctions.h"

#include "common/error.h"
#include "common/numberformat.h"
#include "labels/expr/expression.h"
#include "labels/expr/formatfloat.h"

#include <QDate>

#include <cmath>
#include <functional>
#include <limits>

namespace pesavanti::labels::expr {

namespace {

// The parameter types a function declares. Any passes a value unchanged, and typeName gives the
// phrase used when an argument is refused.
enum class Type { Text, Number, Date, Any, List };

struct Function {
    QString name; // as it is spelled in messages
    std::vector<Type> parameters;
    std::function<QVariant(const QVariantList &, const QDateTime &now)> body;
    // Only IncDay, IncMonth and IncYear set 1 here, which makes their second argument optional.
    // Their bodies check a.size() before reading it.
    int required = -1; // arguments that must be given; -1: all
};

// The Spanish phrase that convert puts in its message. Any falls to the default phrase.
QString typeName(Type type)
{
    switch (type) {
    case Type::Text:
        return QStringLiteral("un texto");
    case Type::Number:
        return QStringLiteral("un número");
    case Type::Date:
        return QStringLiteral("una fecha");
    case Type::List:
        return QStringLiteral("una lista entre corchetes");
    default:
        return QStringLiteral("un valor");
    }
}

// A whole number that fits the engine's integers.
qint64 wholeNumber(const QString &function, int position, double value)
{
    // Refuses NaN, infinities, fractions and magnitudes beyond 9e15, which lies below 2^53, where
    // a double still holds each integer exactly. This keeps the qint64 cast exact: 3.0 gives 3,
    // 2.5 throws.
    if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) > 9.0e15)
        throw EvalError {QStringLiteral("el argumento %1 de %2 debe ser un número entero, no %3")
                             .arg(position)
                             .arg(function, numbers::formatGeneral(value))};
    return qint64(value);
}

double days(const QVariant &value)
{
    // The day count that the date holds. IncDay treats its whole part as the day and its fraction
    // as the time of day.
    return value.value<DateTimeValue>().days;
}

QVariant dateValue(double d)
{
    return QVariant::fromValue(DateTimeValue {d});
}

// The date part moved, the time of day kept.
QVariant shiftDate(const QVariant &date, const std::function<QDate(const QDate &)> &shift)
{
    // An empty conversion is reported as a date outside the years 1 to 9999.
    const std::optional<QDateTime> dateTime = date.value<DateTimeValue>().toDateTime();
    if (!dateTime)
        throw EvalError {QStringLiteral("la fecha está fuera del intervalo de años 1 a 9999")};
    // `shift` may return an invalid QDate; IncMonth and IncYear do so for counts too large. That
    // date is refused below, just like a result outside the years 1 to 9999.
    const QDate moved = shift(dateTime->date());
    if (!moved.isValid() || moved.year() < 1 || moved.year() > 9999)
        throw EvalError {QStringLiteral("la fecha resultante está fuera del intervalo de años 1 a "
                                        "9999")};
    // Rebuilds the value from the moved date and the original time of day.
    return QVariant::fromValue(DateTimeValue::fromDateTime(QDateTime(moved, dateTime->time())));
}

QDate dateOf(const QVariant &date)
{
    const std::optional<QDateTime> dateTime = date.value<DateTimeValue>().toDateTime();
    if (!dateTime)
        throw EvalError {QStringLiteral("la fecha está fuera del intervalo de años 1 a 9999")};
    return dateTime->date();
}

// Delphi's Copy: a start before 1 counts as 1, a count past the end stops
// there, a negative count gives nothing.
QVariant copy(const QVariantList &a)
{
    // Example: Copy('Hola', 0, 2) counts start 0 as 1 and gives "Ho". Copy('Hola', 2, 10) gives
    // "ola", because mid stops at the end of the text.
    const QString text = a[0].toString();
    const qint64 start
        = std::max<qint64>(wholeNumber(QStringLiteral("Copy"), 2, a[1].toDouble()), 1);
    const qint64 count
        = std::max<qint64>(wholeNumber(QStringLiteral("Copy"), 3, a[2].toDouble()), 0);
    // A start past the last character gives an empty text before mid is reached; Copy('Hola', 5,
    // 1) is "".
    if (start > text.size())
        return QString();
    // Capping the count at the text size keeps the qint64 within qsizetype before the cast.
    return text.mid(start - 1, qsizetype(std::min<qint64>(count, text.size())));
}

bool isBlank(QChar c)
{
    // Control characters count as blanks along with the space, since every code unit up to U+0020
    // passes.
    return c.unicode() <= ' ';
}

// Delphi's Trim: characters up to the blank count as blanks.
QString trimmed(const QString &text, bool left, bool right)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // The right-hand loop stops at `first`, so an all-blank text gives an empty one.
    while (left && first < last && isBlank(text[first]))
        ++first;
    while (right && last > first && isBlank(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

// Each word with a capital first letter and the rest in small letters.
QVariant nameCase(const QVariantList &a)
{
    // The text is made lower case first, so only word starts become capitals. Trace: "JUAN o'NEIL
    // 3ER" becomes "juan o'neil 3er", then "Juan O'neil 3er". An apostrophe or a digit does not
    // start a new word.
    QString text = a[0].toString().toLower();
    bool wordStart = true;
    for (QChar &c : text) {
        if (c.isLetter()) {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        } else {
            // Any other non-letter, such as a space or a hyphen, makes the next letter a word
            // start.
            wordStart = !c.isDigit() && c != QLatin1Char('\'');
        }
    }
    return text;
}

QVariant strToFloat(const QVariantList &a)
{
    try {
        // readNumber throws Error on a text it cannot read. The Error is rethrown as an EvalError
        // that quotes the text.
        return numbers::readNumber(a[0].toString());
    } catch (const Error &) {
        throw EvalError {QStringLiteral("«%1» no es un número válido").arg(a[0].toString())};
    }
}

// Leading blanks, an optional sign and digits, as Delphi's StrToInt reads them.
std::optional<qint64> readInteger(const QString &text)
{
    // Only spaces are skipped, not tabs. Trailing characters of any kind make the text invalid.
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    const qsizetype signEnd
        = i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')) ? i + 1
                                                                                          : i;
    // Starts false when nothing follows the sign, so "" and "-" are refused. Then every character
    // after the sign must be a digit.
    bool digits = signEnd < text.size();
    for (qsizetype j = signEnd; j < text.size(); ++j)
        digits = digits && text[j] >= QLatin1Char('0') && text[j] <= QLatin1Char('9');
    bool ok = false;
    // Parsing starts at `i`, so the sign is included. toLongLong clears `ok` on 64-bit overflow,
    // and the check below limits the result to the 32-bit range. Trace: " -42" gives -42, while
    // "42 " and "3000000000" give nothing.
    const qint64 value = digits ? text.mid(i).toLongLong(&ok) : 0;
    if (!ok || value < std::numeric_limits<qint32>::min()
        || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return value;
}

QVariant strToInt(const QVariantList &a)
{
    const std::optional<qint64> value = readInteger(a[0].toString());
    if (!value)
        throw EvalError {QStringLiteral("«%1» no es un número entero válido").arg(a[0].toString())};
    // Returned as a double, the type every number takes in the engine.
    return double(*value);
}

QVariant strToDate(const QString &function,
                   const std::function<std::optional<DateTimeValue>(const QString &)> &read,
                   const QVariantList &a)
{
    // `read` is the dates reader that fits the function. The message calls the text a time only
    // for StrToTime.
    const std::optional<DateTimeValue> value = read(a[0].toString());
    if (!value)
        throw EvalError {QStringLiteral("«%1» no es una %2 válida (%3)")
                             .arg(a[0].toString(),
                                  function == QLatin1String("StrToTime") ? QStringLiteral("hora")
                                                                         : QStringLiteral("fecha"),
                                  function)};
    return QVariant::fromValue(*value);
}

QVariant encodeDate(const QVariantList &a)
{
    // Each part must be whole. QDate then refuses impossible days such as EncodeDate(2023, 2, 29).
    const QDate date(int(wholeNumber(QStringLiteral("EncodeDate"), 1, a[0].toDouble())),
                     int(wholeNumber(QStringLiteral("EncodeDate"), 2, a[1].toDouble())),
                     int(wholeNumber(QStringLiteral("EncodeDate"), 3, a[2].toDouble())));
    // QDate accepts years outside 1 to 9999, so the range is checked here as well.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        throw EvalError {QStringLiteral("EncodeDate: la fecha no es válida")};
    return QVariant::fromValue(DateTimeValue::fromDate(date));
}

QVariant encodeTime(const QVariantList &a)
{
    // Clamping to -1 through 100000 keeps the int cast in range. Any value out of range still
    // makes the QTime invalid, for example a minute of 60 or -1.
    int parts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        parts[i] = int(std::clamp<qint64>(
            wholeNumber(QStringLiteral("EncodeTime"), i + 1, a[i].toDouble()), -1, 100000));
    const QTime time(parts[0], parts[1], parts[2], parts[3]);
    if (!time.isValid())
        throw EvalError {QStringLiteral("EncodeTime: la hora no es válida")};
    // The time becomes a fraction of a day: EncodeTime(12, 0, 0, 0) gives 43200000 / 86400000 =
    // 0.5.
    return dateValue(double(time.msecsSinceStartOfDay()) / 86400000.0);
}

int yearArgument(const QString &function, const QVariant &value)
{
    // The year arrives as argument 1 in each function that uses this helper, so messages name
    // position 1.
    const qint64 year = wholeNumber(function, 1, value.toDouble());
    if (year < 1 || year > 9999)
        throw EvalError {QStringLiteral("%1: el año %2 no es válido").arg(function).arg(year)};
    return int(year);
}

// The table is built on the first call and shared by every later one. `text` and `number` wrap
// one-argument functions so each table entry needs only the core operation.
const std::vector<Function> &functions()
{
    using T = Type;
    using L = const QVariantList &;
    using N = const QDateTime &;
    const auto text = [](QString (*f)(const QString &)) {
        return [f](L a, N) { return QVariant(f(a[0].toString())); };
    };
    const auto number = [](double (*f)(double)) {
        // Adding 0.0 turns a negative zero into zero, so Trunc(-0.5) gives 0 rather than -0.
        return [f](L a, N) { return QVariant(f(a[0].toDouble()) + 0.0); };
    };
    // find walks this list in order and returns the first name that matches without regard to
    // case. Names must therefore stay distinct whatever their case.
    static const std::vector<Function> list = {
        // Texts.
        {QStringLiteral("Copy"), {T::Text, T::Number, T::Number}, [](L a, N) { return copy(a); }},
        {QStringLiteral("Length"),
         {T::Text},
         [](L a, N) { return QVariant(double(a[0].toString().size())); }},
        {QStringLiteral("Trim"),
         {T::Text},
         [](L a, N) { return QVariant(trimmed(a[0].toString(), true, true)); }},
        {QStringLiteral("TrimLeft"),
         {T::Text},
         [](L a, N) { return QVariant(trimmed(a[0].toString(), true, false)); }},
        {QStringLiteral("TrimRight"),
         {T::Text},
         [](L a, N) { return QVariant(trimmed(a[0].toString(), false, true)); }},
        {QStringLiteral("UpperCase"), {T::Text}, text([](const QString &s) {
             return s.toUpper();
         })},
        {QStringLiteral("LowerCase"), {T::Text}, text([](const QString &s) {
             return s.toLower();
         })},
        {QStringLiteral("AnsiUpperCase"), {T::Text}, text([](const QString &s) {
             // The Ansi forms give the same results as UpperCase and LowerCase, because QString
             // maps case over all of Unicode.
             return s.toUpper();
         })},
        {QStringLiteral("AnsiLowerCase"), {T::Text}, text([](const QString &s) {
             return s.toLower();
         })},
        {QStringLiteral("NameCase"), {T::Text}, [](L a, N) { return nameCase(a); }},
        {QStringLiteral("Pos"),
         {T::Text, T::Text},
         [](L a, N) { return QVariant(double(a[1].toString().indexOf(a[0].toString()) + 1)); }},
        {QStringLiteral("Chr"),
         {T::Number},
         [](L a, N) {
             // Only codes 0 to 0xFFFF are accepted, each giving one UTF-16 unit: Chr(65) is "A".
             const qint64 code = wholeNumber(QStringLiteral("Chr"), 1, a[0].toDouble());
             if (code < 0 || code > 0xFFFF)
                 throw EvalError {
                     QStringLiteral("Chr: %1 no es el código de un carácter").arg(code)};
             return QVariant(QString(QChar(char16_t(code))));
         }},
        {QStringLiteral("Ord"),
         {T::Text},
         [](L a, N) {
             const QString s = a[0].toString();
             // An empty text gives 0. Otherwise the result is the code of the first UTF-16 unit.
             return QVariant(s.isEmpty() ? 0.0 : double(s[0].unicode()));
         }},
        {QStringLiteral("QuotedStr"),
         {T::Text},
         [](L a, N) {
             QString s = a[0].toString();
             // Apostrophes are doubled as text constants in expressions write them, so O'Neil
             // becomes 'O''Neil'.
             s.replace(QLatin1Char('\''), QLatin1String("''"));
             return QVariant(QLatin1Char('\'') + s + QLatin1Char('\''));
         }},
        {QStringLiteral("SameText"),
         {T::Text, T::Text},
         [](L a, N) {
             return QVariant(a[0].toString().compare(a[1].toString(), Qt::CaseInsensitive) == 0);
         }},
        {QStringLiteral("CompareText"),
         {T::Text, T::Text},
         [](L a, N) {
             const int c = a[0].toString().compare(a[1].toString(), Qt::CaseInsensitive);
             // Qt's compare result is reduced to its sign: -1, 0 or 1.
             return QVariant(double(c < 0 ? -1 : c > 0 ? 1 : 0));
         }},
        {QStringLiteral("VarToStr"), {T::Any}, [](L a, N) { return QVariant(valueToText(a[0])); }},
        // Numbers and texts.
        {QStringLiteral("FormatFloat"),
         {T::Text, T::Number},
         [](L a, N) { return QVariant(formatFloat(a[0].toString(), a[1].toDouble())); }},
        {QStringLiteral("Format"),
         {T::Text, T::List},
         [](L a, N) { return QVariant(format(a[0].toString(), a[1].toList())); }},
        {QStringLiteral("IntToStr"),
         {T::Number},
         [](L a, N) {
             // Fractions are refused: IntToStr(7) is "7", while IntToStr(2.5) throws.
             return QVariant(
                 QString::number(wholeNumber(QStringLiteral("IntToStr"), 1, a[0].toDouble())));
         }},
        {QStringLiteral("IntToHex"),
         {T::Number, T::Number},
         [](L a, N) {
             // A negative number is shown as its 64-bit two's complement. The digit count pads
             // with zeros but never cuts, and it is clamped to 0 through 32. IntToHex(255, 4) is
             // "00FF"; IntToHex(-1, 4) is sixteen F's.
             const qint64 n = wholeNumber(QStringLiteral("IntToHex"), 1, a[0].toDouble());
             const qint64 digits = wholeNumber(QStringLiteral("IntToHex"), 2, a[1].toDouble());
             return QVariant(
                 QString::number(quint64(n), 16)
                     .toUpper()
                     .rightJustified(int(std::clamp<qint64>(digits, 0, 32)), QLatin1Char('0')));
         }},
        {QStringLiteral("FloatToStr"),
         {T::Number},
         [](L a, N) { return QVariant(numbers::formatGeneral(a[0].toDouble())); }},
        {QStringLiteral("StrToFloat"), {T::Text}, [](L a, N) { return strToFloat(a); }},
        {QStringLiteral("StrToInt"), {T::Text}, [](L a, N) { return strToInt(a); }},
        {QStringLiteral("ValidInt"),
         {T::Text},
         [](L a, N) { return QVariant(readInteger(a[0].toString()).has_value()); }},
        {QStringLiteral("ValidFloat"),
         {T::Text},
         [](L a, N) {
             // True exactly when StrToFloat would accept the same text.
             try {
                 numbers::readNumber(a[0].toString());
                 return QVariant(true);
             } catch (const Error &) {
                 return QVariant(false);
             }
         }},
        // Arithmetic.
        {QStringLiteral("Round"),
         {T::Number},
         [](L a, N) { return QVariant(bankersRound(a[0].toDouble()) + 0.0); }},
        {QStringLiteral("Trunc"), {T::Number}, number([](double x) { return std::trunc(x); })},
        {QStringLiteral("Int"), {T::Number}, number([](double x) { return std::trunc(x); })},
        {QStringLiteral("Frac"), {T::Number}, number([](double x) {
             // Infinities and NaN are returned as they are, since infinity minus its trunc would
             // be NaN. Frac(-2.75) is -0.75.
             return std::isfinite(x) ? x - std::trunc(x) : x;
         })},
        {QStringLiteral("Abs"), {T::Number}, number([](double x) { return std::fabs(x); })},
        {QStringLiteral("Sqrt"),
         {T::Number},
         [](L a, N) {
             // Negatives are refused rather than giving NaN.
             if (a[0].toDouble() < 0)
                 throw EvalError {QStringLiteral("Sqrt de un número negativo")};
             return QVariant(std::sqrt(a[0].toDouble()));
         }},
        {QStringLiteral("Max"),
         {T::Number, T::Number},
         [](L a, N) { return QVariant(std::max(a[0].toDouble(), a[1].toDouble())); }},
        {QStringLiteral("Min"),
         {T::Number, T::Number},
         [](L a, N) { return QVariant(std::min(a[0].toDouble(), a[1].toDouble())); }},
        // Dates and times.
        {QStringLiteral("Date"),
         {},
         [](L, N now) { return QVariant::fromValue(DateTimeValue::fromDate(now.date())); }},
        {QStringLiteral("Time"),
         {},
         [](L, N now) {
             // The time of day becomes a fraction of a day, using the evaluation's start time;
             // 18:00 gives 0.75.
             return dateValue(double(now.time().msecsSinceStartOfDay()) / 86400000.0);
         }},
        {QStringLiteral("Now"),
         {},
         [](L, N now) { return QVariant::fromValue(DateTimeValue::fromDateTime(now)); }},
        {QStringLiteral("FormatDateTime"),
         {T::Text, T::Date},
         [](L a, N) {
             // a[1] is already a DateTimeValue, because convert turns numbers and texts into
             // dates.
             return QVariant(dates::formatDateTime(a[0].toString(), a[1].value<DateTimeValue>()));
         }},
        {QStringLiteral("DateToStr"),
         {T::Date},
         [](L a, N) { return QVariant(dates::dateToText(a[0].value<DateTimeValue>())); }},
        {QStringLiteral("TimeToStr"),
         {T::Date},
         [](L a, N) { return QVariant(dates::timeToText(a[0].value<DateTimeValue>())); }},
        {QStringLiteral("DateTimeToStr"),
         {T::Date},
         [](L a, N) {
             return QVariant(
                 dates::formatDateTime(QStringLiteral("c"), a[0].value<DateTimeValue>()));
         }},
        {QStringLiteral("StrToDate"),
         {T::Text},
         [](L a, N) { return strToDate(QStringLiteral("StrToDate"), dates::readDate, a); }},
        {QStringLiteral("StrToTime"),
         {T::Text},
         [](L a, N) { return strToDate(QStringLiteral("StrToTime"), dates::readTime, a); }},
        {QStringLiteral("StrToDateTime"),
         {T::Text},
         [](L a, N) { return strToDate(QStringLiteral("StrToDateTime"), dates::readDateTime, a); }},
        {QStringLiteral("ValidDate"),
         {T::Text},
         [](L a, N) { return QVariant(dates::readDateTime(a[0].toString()).has_value()); }},
        {QStringLiteral("IncDay"),
         {T::Date, T::Number},
         [](L a, N) {
             // When the count is left out, `a` has one element and the date moves by one day.
             const double n = a.size() > 1 ? a[1].toDouble() : 1;
             const double d = days(a[0]);
             // The time of day stays as it was, on either side of 1899-12-30.
             const double date = std::trunc(d) + wholeNumber(QStringLiteral("IncDay"), 2, n);
             const double time = std::fabs(d - std::trunc(d));
             return dateValue(date < 0 ? date - time : date + time);
         },
         1},
        {QStringLiteral("IncMonth"),
         {T::Date, T::Number},
         [](L a, N) {
             const qint64 n
                 = a.size() > 1 ? wholeNumber(QStringLiteral("IncMonth"), 2, a[1].toDouble()) : 1;
             return shiftDate(a[0], [n](const QDate &d) {
                 // No count beyond 120000 months can stay within the years 1 to 9999. Returning an
                 // invalid QDate makes shiftDate refuse such a count, and it keeps int(n) from
                 // overflowing.
                 return std::llabs(n) > 120000 ? QDate() : d.addMonths(int(n));
             });
         },
         1},
        {QStringLiteral("IncYear"),
         {T::Date, T::Number},
         [](L a, N) {
             const qint64 n
                 = a.size() > 1 ? wholeNumber(QStringLiteral("IncYear"), 2, a[1].toDouble()) : 1;
             return shiftDate(a[0], [n](const QDate &d) {
                 // The same guard as IncMonth's, for years.
                 return std::llabs(n) > 10000 ? QDate() : d.addYears(int(n));
             });
         },
         1},
        {QStringLiteral("DayOf"),
         {T::Date},
         [](L a, N) { return QVariant(double(dateOf(a[0]).day())); }},
        {QStringLiteral("MonthOf"),
         {T::Date},
         [](L a, N) { return QVariant(double(dateOf(a[0]).month())); }},
        {QStringLiteral("YearOf"),
         {T::Date},
         [](L a, N) { return QVariant(double(dateOf(a[0]).year())); }},
        {QStringLiteral("DayOfWeek"),
         {T::Date},
         [](L a, N) { return QVariant(double(dateOf(a[0]).dayOfWeek() % 7 + 1)); }},
        {QStringLiteral("EncodeDate"),
         {T::Number, T::Number, T::Number},
         [](L a, N) { return encodeDate(a); }},
        {QStringLiteral("EncodeTime"),
         {T::Number, T::Number, T::Number, T::Number},
         [](L a, N) { return encodeTime(a); }},
        {QStringLiteral("IsLeapYear"),
         {T::Number},
         [](L a, N) {
             // Years outside 1 to 9999 throw before QDate is asked.
             return QVariant(QDate::isLeapYear(yearArgument(QStringLiteral("IsLeapYear"), a[0])));
         }},
        {QStringLiteral("DaysInMonth"),
         {T::Number, T::Number},
         [](L a, N) {
             const int year = yearArgument(QStringLiteral("DaysInMonth"), a[0]);
             const qint64 month = wholeNumber(QStringLiteral("DaysInMonth"), 2, a[1].toDouble());
             // Once year and month are checked, day 1 of that month always makes a valid QDate
             // below.
             if (month < 1 || month > 12)
                 throw EvalError {QStringLiteral("DaysInMonth: el mes %1 no es válido").arg(month)};
             return QVariant(double(QDate(year, int(month), 1).daysInMonth()));
         }},
    };
    return list;
}

// The returned pointer is into the static table, so it stays valid for the life of the program.
const Function *find(const QString &name)
{
    for (const Function &f : functions()) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

// Turns an argument into the type the function takes, as the engine
// converts values it passes to functions.
QVariant convert(const Function &f, int position, Type type, const QVariant &value)
{
    // Always throws. The QVariant return type only lets it stand in the return statements below.
    const auto refuse = [&]() -> QVariant {
        throw EvalError {QStringLiteral("el argumento %1 de %2 debe ser %3")
                             .arg(position)
                             .arg(f.name, typeName(type))};
    };
    switch (type) {
    case Type::Text:
        // Everything except a list becomes the text a text object shows: 2.50 gives "2.5", and a
        // field without data gives "".
        if (isList(value))
            return refuse();
        return valueToText(value);
    case Type::Number:
        // Bools and lists are refused, and a text must read as a number. A field without data
        // becomes 0, and a date becomes its day count.
        if (isBool(value) || isList(value) || (isText(value) && !toNumber(value)))
            return refuse();
        return *toNumber(value);
    case Type::Date:
        // A field without data is refused. A number becomes a date with that many days, and a text
        // is read by dates::readDateTime.
        if (const std::optional<DateTimeValue> date = isNull(value) ? std::nullopt : toDate(value))
            return QVariant::fromValue(*date);
        return refuse();
    case Type::List:
        return isList(value) ? value : refuse();
    default:
        // Any passes the value unchanged.
        return value;
    }
}

// One conversion of Format.
QString convertOne(QChar type, int precision, const QVariant &argument, const QString &spec)
{
    // %s accepts any value, and a precision cuts the text: Format('%.3s', ['Hola']) gives "Hol".
    const QChar lower = type.toLower();
    if (lower == QLatin1Char('s'))
        return precision >= 0 ? valueToText(argument).left(precision) : valueToText(argument);
    // Unlike function arguments, texts and bools are refused here even when a text reads as a
    // number. A field without data gives 0, and a date gives its day count.
    const std::optional<double> number
        = isText(argument) || isBool(argument) ? std::nullopt : toNumber(argument);
    if (!number)
        throw EvalError {QStringLiteral("el formato «%1» necesita un número, no «%2»")
                             .arg(spec, valueToText(argument))};
    const double x = *number;
    const auto decimals = [&](int fallback) {
        const int places = precision < 0 ? fallback : precision;
        return places > 0 ? QStringLiteral(".") + QString(places, QLatin1Char('0')) : QString();
    };
    switch (lower.unicode()) {
    case 'd':
    case 'u':
    case 'x': {
        // The limit keeps llround within qint64.
        if (!std::isfinite(x) || std::fabs(x) > 9.0e18)
            throw EvalError {QStringLiteral("el formato «%1» necesita un número entero").arg(spec)};
        // llround rounds halves away from zero. Precision pads with zeros after the sign:
        // Format('%.4d', [-7]) gives "-0007". With %x a negative number shows as its two's
        // complement, with no sign.
        const qint64 whole = std::llround(x);
        QString digits = lower == QLatin1Char('x') ? QString::number(quint64(whole), 16).toUpper()
                                                   : QString::number(std::llabs(whole));
        if (precision > digits.size())
            digits = QString(precision - digits.size(), QLatin1Char('0')) + digits;
        return whole < 0 && lower != QLatin1Char('x') ? QLatin1Char('-') + digits : digits;
    }
    case 'f':
        // The precision picks the decimal places, 2 by default; %.1f builds the pattern "0.0". The
        // n and m forms add grouping, and m also adds the "$" sign.
        return formatFloat(QStringLiteral("0") + decimals(2), x);
    case 'n':
        return formatFloat(QStringLiteral("#,##0") + decimals(2), x);
    case 'm':
        return formatFloat(QStringLiteral("\"$\"#,##0") + decimals(2), x);
    case 'e':
        // The precision counts significant digits, so the exponent form keeps one fewer after the
        // point. It defaults to 15 significant digits.
        return QString::number(x, 'E', precision < 0 ? 14 : std::max(0, precision - 1));
    default: // 'g'
        // A precision of 0 counts as 1 significant digit; no precision gives 15.
        return QString::number(x, 'g', precision < 0 ? 15 : std::max(1, precision));
    }
}

} // namespace

// These tests compare exact type ids, so a QVariant that holds an int or a float passes none of
// them.
bool isNull(const QVariant &value)
{
    return !value.isValid();
}

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

bool isNumber(const QVariant &value)
{
    return value.typeId() == QMetaType::Double;
}

bool isBool(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool;
}

bool isDate(const QVariant &value)
{
    return value.typeId() == qMetaTypeId<DateTimeValue>();
}

bool isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList;
}

std::optional<double> toNumber(const QVariant &value)
{
    // A field without data reads as 0 and a date as its day count. A text must be readable by
    // readNumber; bools, lists and unreadable texts give nothing.
    if (isNumber(value))
        return value.toDouble();
    if (isNull(value))
        return 0.0;
    if (isDate(value))
        return days(value);
    if (isText(value)) {
        try {
            return numbers::readNumber(value.toString());
        } catch (const Error &) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<bool> toBool(const QVariant &value)
{
    // A field without data is false and a number is true when nonzero. Texts count only as True or
    // False, in any case and with blanks around them; a text such as "1" gives nothing.
    if (isBool(value))
        return value.toBool();
    if (isNull(value))
        return false;
    if (isNumber(value))
        return value.toDouble() != 0;
    if (isText(value)) {
        // This is QString's trimmed, not the local trimmed(text, left, right).
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return std::nullopt;
}

std::optional<DateTimeValue> toDate(const QVariant &value)
{
    // A number is taken as a day count and a text is read as a date and time. A field without
    // data, a bool or a list gives nothing.
    if (isDate(value))
        return value.value<DateTimeValue>();
    if (isNumber(value))
        return DateTimeValue {value.toDouble()};
    if (isText(value))
        return dates::readDateTime(value.toString());
    return std::nullopt;
}

// Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4, and 2.6 gives 3. Infinities and
// NaN come back unchanged.
double bankersRound(double value)
{
    if (!std::isfinite(value))
        return value;
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5)
        return floor + 1;
    if (diff < 0.5)
        return floor;
    // fmod keeps the sign, so the test also works below zero. For -2.5, floor is -3 and fmod(-3,
    // 2) is -1, so the result is -2.
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

bool isFunction(const QString &name)
{
    return find(name) != nullptr;
}

QVariant call(const QString &name, const QVariantList &arguments, const QDateTime &now)
{
    const Function *f = find(name);
    if (!f)
        throw EvalError {QStringLiteral("la función %1 no existe").arg(name)};
    const qsizetype expected = qsizetype(f->parameters.size());
    const qsizetype required = f->required < 0 ? expected : f->required;
    // The count must lie between required and the number of parameters. IncDay() fails with
    // "IncDay necesita 1 o 2 argumentos, no 0".
    if (arguments.size() < required || arguments.size() > expected) {
        const QString count = required == expected
            ? QString::number(expected)
            : QStringLiteral("%1 o %2").arg(required).arg(expected);
        throw EvalError {
            QStringLiteral("%1 necesita %2 %3, no %4")
                .arg(f->name, count,
                     expected == 1 ? QStringLiteral("argumento") : QStringLiteral("argumentos"))
                .arg(arguments.size())};
    }
    QVariantList converted;
    // Each argument is converted to its parameter's type, with positions counted from 1 for
    // messages. The indexing stays within `parameters` because the count was checked above.
    for (qsizetype i = 0; i < arguments.size(); ++i)
        converted += convert(*f, int(i + 1), f->parameters[std::size_t(i)], arguments[i]);
    QVariant result = f->body(converted, now);
    // Text results are capped after the body builds them, so no function can hand on a text longer
    // than MaxExpressionText.
    if (isText(result) && result.toString().size() > MaxExpressionText)
        throw EvalError {QStringLiteral("%1 daría un texto de más de %2 caracteres")
                             .arg(f->name)
                             .arg(MaxExpressionText)};
    return result;
}

// Each % specification has the form [index:][-][width][.precision]type, and "%%" gives "%". A "*"
// takes the width or precision from the list. An index moves the next argument to be taken. Trace:
// Format('%1:s %0:s', ['a', 'b']) reads "1:", takes 'b', then reads "0:" and takes 'a', giving "b
// a".
QString format(const QString &pattern, const QVariantList &arguments)
{
    constexpr int maxWidth = 1000;
    QString out;
    // The position in `arguments` of the next value a conversion or a "*" takes. It advances by
    // one with each value taken.
    int next = 0;
    qsizetype i = 0;
    // Throws when the list runs out of values before the pattern does.
    const auto takeArgument = [&](const QString &spec) -> QVariant {
        if (next >= arguments.size())
            throw EvalError {
                QStringLiteral("al formato «%1» le faltan valores en la lista").arg(spec)};
        return arguments[next++];
    };
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i += 2;
            continue;
        }
        const qsizetype start = i++;
        // A number written in the pattern or taken from the list ("*"); -1: none.
        const auto readNumberAt = [&]() -> qint64 {
            if (i < pattern.size() && pattern[i] == QLatin1Char('*')) {
                ++i;
                const std::optional<double> n
                    = toNumber(takeArgument(pattern.mid(start, i - start)));
                return n ? qint64(std::clamp(*n, 0.0, 1e9)) : -1;
            }
            const qsizetype from = i;
            while (i < pattern.size() && pattern[i].isDigit() && i - from < 10)
                ++i;
            return i == from ? -1 : pattern.mid(from, i - from).toLongLong();
        };
        qint64 width = readNumberAt();
        // A number followed by ":" is an argument index, not a width. It is capped at 1 << 20
        // before the int cast.
        if (width >= 0 && i < pattern.size() && pattern[i] == QLatin1Char(':')) {
            ++i;
            next = int(std::min<qint64>(width, 1 << 20));
            width = -1;
        }
        const bool left = i < pattern.size() && pattern[i] == QLatin1Char('-');
        if (left)
            ++i;
        // The width is read here when the first number was an index, or when it was absent before
        // the "-".
        if (width < 0)
            width = readNumberAt();
        qint64 precision = -1;
        // A "." or a "," starts the precision. A precision with no digits counts as 0, so "%.d"
        // has precision 0.
        if (i < pattern.size()
            && (pattern[i] == QLatin1Char('.') || pattern[i] == QLatin1Char(','))) {
            ++i;
            precision = std::max<qint64>(readNumberAt(), 0);
        }
        // The type letter may be either case. A pattern that ends inside a specification is
        // refused too.
        if (i >= pattern.size() || !QStringLiteral("dDuUxXeEfFgGnNmMsS").contains(pattern[i]))
            throw EvalError {QStringLiteral("el formato «%1» no es válido")
                                 .arg(pattern.mid(start, i - start + 1))};
        const QString spec = pattern.mid(start, i - start + 1);
        // Widths and precisions above 1000 are refused, including "*" values that were clamped to
        // 1e9. This also keeps the int casts below in range.
        if (width > maxWidth || precision > maxWidth)
            throw EvalError {QStringLiteral("el formato «%1» pide un ancho mayor que %2")
                                 .arg(spec)
                                 .arg(maxWidth)};
        const QString text = convertOne(pattern[i], int(precision), takeArgument(spec), spec);
        ++i;
        const int w = int(std::max<qint64>(0, width));
        // Padding uses spaces, and a text longer than the width is never cut.
        out += left ? text.leftJustified(w) : text.rightJustified(w);
        // The total length is checked after each conversion, so a long pattern fails once its
        // output passes the limit.
        if (out.size() > MaxExpressionText)
            throw EvalError {QStringLiteral("el formato daría un texto de más de %1 caracteres")
                                 .arg(MaxExpressionText)};
    }
    return out;
}

} // namespace pesavanti::labels::expr
