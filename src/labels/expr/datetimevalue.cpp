/*
 * Converts DateTimeValue day counts to and from QDateTime, writes them under Delphi-style patterns
 * with Spanish month and day names, and reads day-month-year and clock texts back into day counts.
 * split resolves a value to its date and clock fields through toDateTime. Formatter walks a
 * pattern once, copying quoted and unknown characters and expanding each run of pattern letters.
 * For letters that stand for a whole regional pattern it re-enters itself. toText chooses among
 * the regional patterns, and readDateTime joins readDate and readTime with the same sign rule
 * fromDateTime uses.
 */
#include "labels/expr/datetimevalue.h"

#include <QRegularExpression>

#include <cmath>

namespace pesavanti::labels {

namespace {

// Day 0 of every DateTimeValue; fromDate(1900-01-01) gives 2 because daysTo counts the days after
// this one.
const QDate epoch(1899, 12, 30);
// 24 × 60 × 60 × 1000, the milliseconds in one whole unit of the value.
constexpr double msecsPerDay = 86400000.0;

// Indexed by month - 1, since QDate months run 1 to 12.
const char16_t *const longMonths[]
    = {u"enero", u"febrero", u"marzo",      u"abril",   u"mayo",      u"junio",
       u"julio", u"agosto",  u"septiembre", u"octubre", u"noviembre", u"diciembre"};
const char16_t *const shortMonths[] = {u"ene", u"feb", u"mar", u"abr", u"may", u"jun",
                                       u"jul", u"ago", u"sep", u"oct", u"nov", u"dic"};
// Sunday first, as the engine's DayOfWeek counts.
const char16_t *const longDays[]
    = {u"domingo", u"lunes", u"martes", u"miércoles", u"jueves", u"viernes", u"sábado"};
const char16_t *const shortDays[] = {u"dom", u"lun", u"mar", u"mié", u"jue", u"vie", u"sáb"};

// The regional patterns: "ddddd", "dddddd", "t", "tt" and "c" expand to these, and toText,
// dateToText and timeToText use them directly.
const QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
const QString longDateFormat = QStringLiteral("dddd, d 'de' mmmm 'de' yyyy");
const QString shortTimeFormat = QStringLiteral("hh:nn");
const QString longTimeFormat = QStringLiteral("hh:nn:ss");
// Written only for the "ampm" marker; "am/pm" and "a/p" copy the pattern's own letters instead.
const QString amText = QStringLiteral("a.m.");
const QString pmText = QStringLiteral("p.m.");

// A value broken into calendar date and clock fields, filled only from a QDateTime that toDateTime
// accepted.
struct Parts {
    QDate date;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

// Nothing when the value lies outside the years toDateTime accepts, so every formatter then gives
// an empty text.
std::optional<Parts> split(const DateTimeValue &value)
{
    const std::optional<QDateTime> dateTime = value.toDateTime();
    if (!dateTime)
        return std::nullopt;
    const QTime time = dateTime->time();
    return Parts {dateTime->date(), time.hour(), time.minute(), time.second(), time.msec()};
}

// Pads to at least two digits: 7 gives "07", while 123 stays "123".
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Whether the format asks for a 12-hour clock.
bool hasAmPm(const QString &format)
{
    return format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive)
        || format.contains(QLatin1String("a/p"), Qt::CaseInsensitive)
        || format.contains(QLatin1String("ampm"), Qt::CaseInsensitive);
}

// Keeps a reference to the parts, so it must not outlive the Parts it was built from;
// formatDateTime builds one per call.
class Formatter {
public:
    explicit Formatter(const Parts &parts) : m_parts(parts) { }

    // A single left-to-right pass. Quoted texts are copied without their quotes. Each run of a
    // pattern letter, in any case, is consumed up to that letter's longest form and written.
    // Anything else is copied as it is. depth counts the regional patterns this run is nested in.
    QString run(const QString &format, int depth = 0)
    {
        QString out;
        // Decided for the whole pattern, so "hh:nn am/pm" at 15:05 writes "03:05 pm" even though
        // the hour comes before the marker.
        const bool twelveHours = hasAmPm(format);
        qsizetype i = 0;
        // Length of the run of `letter` starting at i, case ignored; it captures i by reference,
        // so it always sees the current position.
        const auto runOf = [&](QChar letter) {
            qsizetype n = 0;
            while (i + n < format.size() && format[i + n].toLower() == letter)
                ++n;
            return n;
        };
        while (i < format.size()) {
            const QChar c = format[i];
            const QChar lower = c.toLower();
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                // An unclosed quote copies the rest of the pattern: "'de" gives "de".
                const qsizetype end = format.indexOf(c, i + 1);
                const qsizetype stop = end < 0 ? format.size() : end;
                out += format.mid(i + 1, stop - i - 1);
                i = stop + 1;
                continue;
            }
            if (lower == QLatin1Char('d')) {
                const qsizetype n = runOf(lower);
                // Runs longer than the longest form are split: seven d's give "dddddd" and then a
                // single "d".
                i += std::min<qsizetype>(n, 6);
                // QDate numbers Monday 1 to Sunday 7; the remainder makes Sunday 0 to match the
                // day-name arrays.
                const int weekday = m_parts.date.dayOfWeek() % 7; // Sunday 0
                switch (std::min<qsizetype>(n, 6)) {
                case 1:
                    out += QString::number(m_parts.date.day());
                    break;
                case 2:
                    out += twoDigits(m_parts.date.day());
                    break;
                case 3:
                    out += QString::fromUtf16(shortDays[weekday]);
                    break;
                case 4:
                    out += QString::fromUtf16(longDays[weekday]);
                    break;
                case 5:
                    out += nested(shortDateFormat, depth);
                    break;
                default:
                    out += nested(longDateFormat, depth);
                }
                m_lastWasHour = false;
                continue;
            }
            if (lower == QLatin1Char('m')) {
                const qsizetype n = runOf(lower);
                i += std::min<qsizetype>(n, 4);
                // After h or hh, even past copied separators such as ":", m means minutes: "hh:mm"
                // writes "14:05", while "dd/mm" writes the month. mmm and mmmm after an hour still
                // give two-digit minutes.
                if (m_lastWasHour) {
                    out += n == 1 ? QString::number(m_parts.minute) : twoDigits(m_parts.minute);
                } else {
                    const int month = m_parts.date.month();
                    switch (std::min<qsizetype>(n, 4)) {
                    case 1:
                        out += QString::number(month);
                        break;
                    case 2:
                        out += twoDigits(month);
                        break;
                    case 3:
                        out += QString::fromUtf16(shortMonths[month - 1]);
                        break;
                    default:
                        out += QString::fromUtf16(longMonths[month - 1]);
                    }
                }
                m_lastWasHour = false;
                continue;
            }
            if (lower == QLatin1Char('y')) {
                const qsizetype n = runOf(lower);
                i += std::min<qsizetype>(n, 4);
                // y and yy give the last two digits (2026 gives "26"); yyy and yyyy give four,
                // zero-padded (999 gives "0999").
                out += n <= 2
                    ? twoDigits(m_parts.date.year() % 100)
                    : QStringLiteral("%1").arg(m_parts.date.year(), 4, 10, QLatin1Char('0'));
                m_lastWasHour = false;
                continue;
            }
            if (lower == QLatin1Char('h')) {
                const qsizetype n = runOf(lower);
                i += std::min<qsizetype>(n, 2);
                int hour = m_parts.hour;
                // Only when the pattern holds an am/pm marker: 0 becomes 12, 13 becomes 1, and 12
                // stays 12.
                if (twelveHours) {
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                out += n == 1 ? QString::number(hour) : twoDigits(hour);
                // Marks the hour so that a following m reads as minutes.
                m_lastWasHour = true;
                continue;
            }
            if (lower == QLatin1Char('n') || lower == QLatin1Char('s')) {
                const qsizetype n = runOf(lower);
                i += std::min<qsizetype>(n, 2);
                const int number = lower == QLatin1Char('n') ? m_parts.minute : m_parts.second;
                out += n == 1 ? QString::number(number) : twoDigits(number);
                m_lastWasHour = false;
                continue;
            }
            if (lower == QLatin1Char('z')) {
                const qsizetype n = runOf(lower);
                i += std::min<qsizetype>(n, 3);
                // z and zz write the milliseconds unpadded (5 gives "5"); zzz pads them to three
                // digits ("005").
                out += n < 3 ? QString::number(m_parts.msec)
                             : QStringLiteral("%1").arg(m_parts.msec, 3, 10, QLatin1Char('0'));
                m_lastWasHour = false;
                continue;
            }
            if (lower == QLatin1Char('t')) {
                const qsizetype n = runOf(lower);
                i += std::min<qsizetype>(n, 2);
                // A single t is the short time; tt is the long time.
                out += nested(n == 1 ? shortTimeFormat : longTimeFormat, depth);
                m_lastWasHour = false;
                continue;
            }
            // Writes the short date, then the long time only when hours, minutes or seconds are
            // set; milliseconds alone do not add it.
            if (lower == QLatin1Char('c')) {
                ++i;
                out += nested(shortDateFormat, depth);
                if (m_parts.hour != 0 || m_parts.minute != 0 || m_parts.second != 0)
                    out += QLatin1Char(' ') + nested(longTimeFormat, depth);
                m_lastWasHour = false;
                continue;
            }
            // If none of the three markers starts here, the "a" falls through and is copied as
            // text.
            if (lower == QLatin1Char('a')) {
                const QStringView rest = QStringView(format).mid(i);
                const bool pm = m_parts.hour >= 12;
                if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)) {
                    // Copies the pattern's own letters, keeping their case: "AM/PM" at 14:00 gives
                    // "PM", and "am/pm" at 09:00 gives "am".
                    const QStringView written = rest.mid(pm ? 3 : 0, 2);
                    out += written.toString();
                    i += 5;
                    continue;
                }
                if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)) {
                    // Gives the "a" or the "p" exactly as written in the pattern.
                    out += rest.mid(pm ? 2 : 0, 1).toString();
                    i += 3;
                    continue;
                }
                if (rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive)) {
                    out += pm ? pmText : amText;
                    i += 4;
                    continue;
                }
            }
            // "/" and ":" are the regional separators, which are these.
            out += c;
            ++i;
        }
        return out;
    }

private:
    // Runs a regional pattern with m_lastWasHour cleared, so its m is a month, then restores the
    // caller's state. Past depth 2 it writes nothing, which bounds the recursion.
    QString nested(const QString &format, int depth)
    {
        const bool lastWasHour = m_lastWasHour;
        m_lastWasHour = false;
        QString text = depth < 2 ? run(format, depth + 1) : QString();
        m_lastWasHour = lastWasHour;
        return text;
    }

    // A reference to the caller's parts; they are never copied.
    const Parts &m_parts;
    // Whether the last pattern letter written was an hour, which turns the next m into minutes.
    bool m_lastWasHour = false;
};

// Two or fewer digits give a year near the present: "26" gives 2026, "49" gives 2049, "50" gives
// 1950, "7" gives 2007. Three or four digits are taken as written ("026" is year 26).
int fullYear(const QString &digits)
{
    const int year = digits.toInt();
    if (digits.size() > 2)
        return year;
    return year < 50 ? 2000 + year : 1900 + year;
}

} // namespace

DateTimeValue DateTimeValue::fromDateTime(const QDateTime &dateTime)
{
    // Whole days between the epoch and the date, negative before it.
    const double date = double(epoch.daysTo(dateTime.date()));
    const double time = double(dateTime.time().msecsSinceStartOfDay()) / msecsPerDay;
    // A date before the epoch subtracts the time, so the fraction still reads as time after
    // midnight: 1899-12-29 06:00 gives -1 - 0.25 = -1.25.
    return {date < 0 ? date - time : date + time};
}

DateTimeValue DateTimeValue::fromDate(const QDate &date)
{
    // Whole days only, so the time of day is midnight.
    return {double(epoch.daysTo(date))};
}

std::optional<QDateTime> DateTimeValue::toDateTime() const
{
    // Years 1 to 9999: about -693593 to 2958465 days.
    if (!std::isfinite(days) || days < -693594 || days >= 2958466)
        return std::nullopt;
    // The integer part is the date, and the fraction's size is the time of day on either side of
    // zero: -1.25 gives day -1 at 06:00.
    double datePart = std::trunc(days);
    qint64 msecs = std::llround(std::fabs(days - datePart) * msecsPerDay);
    // Rounding to whole milliseconds can reach a full day (a fraction of 0.99999999999 gives
    // 86400000 ms). The excess day moves into the date, away from zero for negative values.
    if (msecs >= qint64(msecsPerDay)) {
        msecs -= qint64(msecsPerDay);
        datePart += days < 0 ? -1 : 1;
    }
    const QDate date = epoch.addDays(qint64(datePart));
    // The range test above is only approximate, so the year is checked again on the actual date.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    // msecs is below one day here, so it fits an int.
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

namespace dates {

QString formatDateTime(const QString &format, const DateTimeValue &value)
{
    const std::optional<Parts> parts = split(value);
    if (!parts)
        return {};
    // An empty pattern shows the value as toText does; toText always passes a pattern, so the two
    // cannot call each other endlessly.
    if (format.isEmpty())
        return toText(value);
    return Formatter(*parts).run(format);
}

QString toText(const DateTimeValue &value)
{
    const std::optional<Parts> parts = split(value);
    if (!parts)
        return {};
    const bool hasTime = parts->hour != 0 || parts->minute != 0 || parts->second != 0;
    // Day 0 with a time is a plain time: 0.5 gives "12:00:00". Values between -1 and 0 also have
    // whole part 0.
    if (std::trunc(value.days) == 0 && hasTime)
        return formatDateTime(longTimeFormat, value);
    // "c" writes the short date and the long time; a midnight value writes the short date only.
    return formatDateTime(hasTime ? QStringLiteral("c") : shortDateFormat, value);
}

QString dateToText(const DateTimeValue &value)
{
    return formatDateTime(shortDateFormat, value);
}

QString timeToText(const DateTimeValue &value)
{
    return formatDateTime(longTimeFormat, value);
}

std::optional<DateTimeValue> readDate(const QString &text)
{
    // Day, then month, then an optional year of 1 to 4 digits, separated by "/", "." or "-" with
    // blanks allowed around them: "13-12-26", " 5/1 ".
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d{1,2})\s*[/.-]\s*(\d{1,2})(?:\s*[/.-]\s*(\d{1,4}))?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Without a year the current year is used, so the same text can give different values on
    // different days.
    const int year
        = match.captured(3).isEmpty() ? QDate::currentDate().year() : fullYear(match.captured(3));
    // QDate rejects impossible dates such as 31/02 or month 13, which then read as nothing.
    const QDate date(year, match.captured(2).toInt(), match.captured(1).toInt());
    if (!date.isValid())
        return std::nullopt;
    return DateTimeValue::fromDate(date);
}

std::optional<DateTimeValue> readTime(const QString &text)
{
    // Hour and minute, then optional seconds and milliseconds after "." or ",". An optional suffix
    // such as "am", "a.m." or "P. M." may follow, in any case.
    static const QRegularExpression pattern(
        QStringLiteral(
            R"(^\s*(\d{1,2})\s*:\s*(\d{1,2})(?:\s*:\s*(\d{1,2})(?:[.,](\d{1,3}))?)?\s*(a\.?\s*m\.?|p\.?\s*m\.?)?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    int hour = match.captured(1).toInt();
    const QString half = match.captured(5).toLower();
    if (!half.isEmpty()) {
        // With a suffix the hour must be a 12-hour one, so "0:30 am" and "13:00 pm" read as
        // nothing.
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // 12 am gives 0, 12 pm gives 12, and 3 pm gives 15.
        hour = hour % 12 + (half.startsWith(QLatin1Char('p')) ? 12 : 0);
    }
    // Milliseconds are read as a decimal fraction: ".5" becomes "500", which is 500 ms. Missing
    // seconds or milliseconds count as 0. QTime then rejects hours past 23 and minutes or seconds
    // past 59.
    const QTime time(hour, match.captured(2).toInt(), match.captured(3).toInt(),
                     match.captured(4).leftJustified(3, QLatin1Char('0')).toInt());
    if (!time.isValid())
        return std::nullopt;
    // A plain time on day 0: 18:00 gives 0.75.
    return DateTimeValue {double(time.msecsSinceStartOfDay()) / msecsPerDay};
}

std::optional<DateTimeValue> readDateTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Only the first blank separates the date from the time.
    const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
    if (space < 0) {
        // Without a blank the text is read as a date or, failing that, as a time.
        if (const std::optional<DateTimeValue> date = readDate(trimmed))
            return date;
        return readTime(trimmed);
    }
    const std::optional<DateTimeValue> date = readDate(trimmed.left(space));
    const std::optional<DateTimeValue> time = readTime(trimmed.mid(space + 1));
    if (!date || !time)
        return std::nullopt;
    // Uses the sign rule of fromDateTime: "13/12/1899 06:00" gives -17 - 0.25 = -17.25.
    return DateTimeValue {date->days < 0 ? date->days - time->days : date->days + time->days};
}

} // namespace dates

} // namespace pesavanti::labels
