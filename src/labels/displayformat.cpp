#include "labels/displayformat.h"

#include "labels/expression.h"
#include "labels/formatfloat.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace pesavanti::labels {

namespace {

std::optional<double> numberOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double)
        return value.toDouble();
    bool ok = false;
    const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

QString decimals(int precision)
{
    return precision > 0 ? QStringLiteral(".") + QString(precision, QLatin1Char('0')) : QString();
}

// One Delphi Format() conversion of a number.
QString convert(QChar type, int precision, double number)
{
    switch (type.toLower().unicode()) {
    case 'd': {
        const QString digits = QString::number(std::llabs(std::llround(number)));
        const QString padded = precision > digits.size()
            ? QString(precision - digits.size(), QLatin1Char('0')) + digits
            : digits;
        return std::llround(number) < 0 ? QLatin1Char('-') + padded : padded;
    }
    case 'f':
        return formatFloat(QStringLiteral("0") + decimals(precision < 0 ? 2 : precision), number);
    case 'n':
        return formatFloat(QStringLiteral("#,##0") + decimals(precision < 0 ? 2 : precision),
                           number);
    case 'm':
        return formatFloat(QStringLiteral("\"$\"#,##0") + decimals(precision < 0 ? 2 : precision),
                           number);
    case 'e':
        return QString::number(number, 'E', precision < 0 ? 14 : std::max(0, precision - 1));
    default: // 'g'
        return QString::number(number, 'g', precision < 0 ? 15 : std::max(1, precision));
    }
}

QString delphiFormat(const QString &format, double number)
{
    static const QRegularExpression spec(
        QStringLiteral("%%|%(-)?(\\d+)?(?:\\.(\\d+))?([dfnmegDFNMEG])"));
    QString result;
    qsizetype last = 0;
    auto it = spec.globalMatch(format);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += format.mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        if (match.captured() == QLatin1String("%%")) {
            result += QLatin1Char('%');
            continue;
        }
        const int width = match.captured(2).toInt();
        const int precision
            = match.hasCaptured(3) && !match.captured(3).isEmpty() ? match.captured(3).toInt() : -1;
        const QString text = convert(match.captured(4).at(0), precision, number);
        result += match.hasCaptured(1) && !match.captured(1).isEmpty() ? text.leftJustified(width)
                                                                       : text.rightJustified(width);
    }
    return result + format.mid(last);
}

} // namespace

QString applyDisplayFormat(DisplayKind kind, const QString &format, const QVariant &value)
{
    if (kind != DisplayKind::Numeric || format.isEmpty())
        return valueToText(value);
    const std::optional<double> number = numberOf(value);
    if (!number || !std::isfinite(*number))
        return valueToText(value);
    return format.contains(QLatin1Char('%')) ? delphiFormat(format, *number)
                                             : formatFloat(format, *number);
}

} // namespace pesavanti::labels
