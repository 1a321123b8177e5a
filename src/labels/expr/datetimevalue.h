#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace pesavanti::labels {

// A date and time as template expressions hold it: days since 1899-12-30
// 00:00, the fraction being the time of day (Date + 7 is a week later).
// Negative values count days before that date; their fraction is still the
// time of day after midnight.
struct DateTimeValue {
    double days = 0;

    static DateTimeValue fromDateTime(const QDateTime &dateTime);
    static DateTimeValue fromDate(const QDate &date);
    // Throws nothing; nothing for days outside the years 1 to 9999.
    std::optional<QDateTime> toDateTime() const;

    bool operator==(const DateTimeValue &) const = default;
};

// The regional settings dates and times are written and read with: the
// Spanish (Mexico) ones, with a 24-hour clock.
//   short date dd/mm/yyyy, long date "dddd, d 'de' mmmm 'de' yyyy",
//   short time hh:nn, long time hh:nn:ss, separators "/" and ":".
namespace dates {

// Delphi's FormatDateTime: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes
// right after h or hh), yy yyyy, h hh, n nn, s ss, z zzz, t tt, c, am/pm,
// a/p, ampm, "/" and ":" as the date and time separators, text in single or
// double quotes copied; letters in either case. Throws nothing: a value
// outside the years 1 to 9999 gives an empty text.
QString formatDateTime(const QString &format, const DateTimeValue &value);

// As a text object shows a date-time value without a format: the date, the
// time after it unless it is midnight, only the time when the date part is 0.
QString toText(const DateTimeValue &value);
QString dateToText(const DateTimeValue &value); // short date
QString timeToText(const DateTimeValue &value); // long time

// Delphi's StrToDate, StrToTime, StrToDateTime under the settings above:
// day/month/year in that order ("13/12/2026", "13/12/26", "13/12" this
// year; two-digit years 00 to 49 are 20xx), time h:n[:s[.z]] with an
// optional am/pm. Nothing for a text that is not one.
std::optional<DateTimeValue> readDate(const QString &text);
std::optional<DateTimeValue> readTime(const QString &text);
std::optional<DateTimeValue> readDateTime(const QString &text);

} // namespace dates

} // namespace pesavanti::labels

Q_DECLARE_METATYPE(pesavanti::labels::DateTimeValue)
