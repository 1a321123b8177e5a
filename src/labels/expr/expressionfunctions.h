#pragma once

#include "labels/expr/datetimevalue.h"

#include <QString>
#include <QVariant>

#include <optional>

// The built-in functions of template expressions and the value rules they
// share with the operators.
namespace pesavanti::labels::expr {

// An evaluation error; the evaluator adds the expression to the reason.
struct EvalError {
    QString reason; // Spanish, starting in lower case
};

bool isNull(const QVariant &value); // a field without data
bool isText(const QVariant &value);
bool isNumber(const QVariant &value);
bool isBool(const QVariant &value);
bool isDate(const QVariant &value);
bool isList(const QVariant &value);

// A value as a number: numbers, texts that read as one ("35.50"), dates as
// their days, nothing as 0; nothing for other values.
std::optional<double> toNumber(const QVariant &value);
// A value as true or false: booleans, numbers (not 0), the texts "True" and
// "False" in any case, nothing as false; nothing for other values.
std::optional<bool> toBool(const QVariant &value);
// A value as a date: dates, numbers of days, texts that read as a date or
// time (dates.h); nothing for other values.
std::optional<DateTimeValue> toDate(const QVariant &value);

// Rounds half to even, as the engine's Round does: Round(2.5) = 2.
double bankersRound(double value);

bool isFunction(const QString &name);
// Calls the function of that name (compared without regard to letter case)
// with evaluated arguments. `now` is the report's Date/Time/Now. Throws
// EvalError for a wrong number or type of arguments and for values the
// function refuses; texts it would build beyond MaxExpressionText included.
QVariant call(const QString &name, const QVariantList &arguments, const QDateTime &now);

// Delphi's Format over a list of values: %d %u %x %e %f %g %n %m %s with
// an optional index "n:", "-", width and ".precision" ("*" takes them from
// the list); "%2,2f" reads as "%2.2f". Widths and precisions above 1000 are
// refused.
QString format(const QString &pattern, const QVariantList &arguments);

} // namespace pesavanti::labels::expr
