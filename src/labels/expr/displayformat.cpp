/*
 * Turns an expression's value into the text a text object shows. The display kind picks a numeric,
 * date-time or boolean formatter, and the code falls back to valueToText whenever the value does
 * not fit that kind.
 */
#include "labels/expr/displayformat.h"

#include "common/error.h"
#include "labels/expr/datetimevalue.h"
#include "labels/expr/expression.h"
#include "labels/expr/expressionfunctions.h"
#include "labels/expr/formatfloat.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace pesavanti::labels {

namespace {

std::optional<double> numberOf(const QVariant &value)
{
    if (expr::isNumber(value))
        return value.toDouble();
    if (!expr::isText(value))
        return std::nullopt;
    bool ok = false;
    // Texts are trimmed and read with "." as the decimal point: " 35.50 " gives 35.5.
    const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

QString numeric(const QString &format, const QVariant &value)
{
    const std::optional<double> number = numberOf(value);
    // Infinite and NaN numbers show as plain text rather than through a pattern.
    if (!number || !std::isfinite(*number))
        return valueToText(value);
    if (!format.contains(QLatin1Char('%')))
        return formatFloat(format, *number);
    try {
        // The number is the pattern's only argument; the evaluator's error is thrown again as
        // pesavanti::Error naming the pattern.
        return expr::format(format, {*number});
    } catch (const expr::EvalError &error) {
        throw Error(QStringLiteral("El formato de presentación «%1» no se puede aplicar: %2.")
                        .arg(format, error.reason));
    }
}

QString dateTime(const QString &format, const QVariant &value)
{
    // Bools and lists are never shown as dates, whatever toDate would make of them.
    if (expr::isBool(value) || expr::isList(value))
        return valueToText(value);
    const std::optional<DateTimeValue> date = expr::toDate(value);
    return date ? dates::formatDateTime(format, *date) : valueToText(value);
}

QString boolean(const QString &format, const QVariant &value)
{
    const std::optional<bool> truth = expr::isNull(value) ? std::nullopt : expr::toBool(value);
    // Splits at the first comma, with the false text before it: "No,Sí" gives "Sí" for true and
    // "No" for false.
    const qsizetype comma = format.indexOf(QLatin1Char(','));
    if (!truth || comma < 0)
        return valueToText(value);
    return *truth ? format.mid(comma + 1) : format.left(comma);
}

} // namespace

QString applyDisplayFormat(DisplayKind kind, const QString &format, const QVariant &value)
{
    if (format.isEmpty() || expr::isNull(value))
        return valueToText(value);
    switch (kind) {
    case DisplayKind::Numeric:
        return numeric(format, value);
    case DisplayKind::DateTime:
        return dateTime(format, value);
    case DisplayKind::Boolean:
        return boolean(format, value);
    default:
        return valueToText(value);
    }
}

} // namespace pesavanti::labels
