#include "common/numberformat.h"

#include "common/error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace pesavanti::numbers {

namespace {

constexpr int significantDigits = 15;

// A finite double written with 15 significant digits:
// value = (negative ? -1 : 1) * d.ddddddddddddd * 10^exponent.
struct Decimal15 {
    bool negative = false;
    std::string digits; // exactly 15 digits; all zeros for 0
    int exponent = 0;
};

Decimal15 toDecimal15(double value)
{
    // "-d.dddddddddddddde-308" and a terminator fit easily.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.*e", significantDigits - 1, value);
    const std::string text(buffer);

    Decimal15 result;
    std::size_t pos = 0;
    if (text[pos] == '-') {
        result.negative = true;
        ++pos;
    }
    // The radix character printf writes depends on the C locale (a Qt
    // application takes it from the environment), so only the digits are kept.
    const std::size_t e = text.find('e', pos);
    for (std::size_t i = pos; i < e; ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            result.digits += text[i];
    }
    result.exponent = std::stoi(text.substr(e + 1));
    return result;
}

bool isZero(const std::string &digits)
{
    return digits.find_first_not_of('0') == std::string::npos;
}

// Texts of values that the station's arithmetic never produces; written as
// the classic Windows number formatting writes them.
QString nonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

} // namespace

Fixed toFixed(double value, int decimals)
{
    const Decimal15 d = toDecimal15(value);

    // All digits in one string, with the decimal point after `pointAt` of them.
    std::string digits = d.digits;
    int pointAt = d.exponent + 1;
    if (pointAt < 1) {
        digits.insert(0, std::size_t(1 - pointAt), '0');
        pointAt = 1;
    }
    const std::size_t keep = std::size_t(pointAt + decimals);
    if (digits.size() < keep)
        digits.append(keep - digits.size(), '0');

    const bool roundUp = digits.size() > keep && digits[keep] >= '5';
    digits.resize(keep);
    if (roundUp) {
        std::size_t i = keep;
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i > 0) {
            ++digits[i - 1];
        } else {
            digits.insert(0, 1, '1');
            ++pointAt;
        }
    }

    Fixed result;
    result.negative = d.negative && !isZero(digits);
    result.integerDigits = digits.substr(0, std::size_t(pointAt));
    result.fractionDigits = digits.substr(std::size_t(pointAt));
    // Leading zeros of the integer part come only from the padding above.
    const std::size_t firstSignificant = result.integerDigits.find_first_not_of('0');
    if (firstSignificant == std::string::npos)
        result.integerDigits = "0";
    else
        result.integerDigits.erase(0, firstSignificant);
    return result;
}

namespace {

std::string groupThousands(const std::string &integerDigits)
{
    std::string grouped;
    const std::size_t n = integerDigits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            grouped += ',';
        grouped += integerDigits[i];
    }
    return grouped;
}

[[noreturn]] void throwNotANumber(const QString &text)
{
    throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QString formatAmount(double value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    const Fixed f = toFixed(value, 2);
    const std::string text
        = (f.negative ? "-" : "") + groupThousands(f.integerDigits) + '.' + f.fractionDigits;
    return QString::fromLatin1(text);
}

QString formatWeight(double value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    const Fixed f = toFixed(value, 3);
    const std::string text = (f.negative ? "-" : "") + f.integerDigits + '.' + f.fractionDigits;
    return QString::fromLatin1(text);
}

QString formatGeneral(double value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    Decimal15 d = toDecimal15(value);
    if (isZero(d.digits))
        return QStringLiteral("0");

    d.digits.erase(d.digits.find_last_not_of('0') + 1);
    std::string text = d.negative ? "-" : "";
    if (d.exponent < -5 || d.exponent >= significantDigits) {
        text += d.digits[0];
        if (d.digits.size() > 1)
            text += '.' + d.digits.substr(1);
        text += 'E' + std::to_string(d.exponent);
    } else if (d.exponent < 0) {
        text += "0." + std::string(std::size_t(-d.exponent - 1), '0') + d.digits;
    } else {
        const std::size_t integerCount = std::size_t(d.exponent + 1);
        if (d.digits.size() <= integerCount) {
            text += d.digits + std::string(integerCount - d.digits.size(), '0');
        } else {
            text += d.digits.substr(0, integerCount) + '.' + d.digits.substr(integerCount);
        }
    }
    return QString::fromLatin1(text);
}

double readNumber(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
    };
    const auto takeDigits = [&] {
        std::string digits;
        while (i < n && isAsciiDigit(text[i]))
            digits += char(text[i++].unicode());
        return digits;
    };

    skipBlanks();
    std::string number;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        if (text[i] == QLatin1Char('-'))
            number += '-';
        ++i;
    }
    const std::string integerDigits = takeDigits();
    bool hasSeparator = false;
    std::string fractionDigits;
    if (i < n && text[i] == QLatin1Char('.')) {
        hasSeparator = true;
        ++i;
        fractionDigits = takeDigits();
    }
    if (integerDigits.empty() && !hasSeparator && fractionDigits.empty())
        throwNotANumber(text);

    long exponent = 0;
    if (i < n && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e'))) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            negativeExponent = text[i] == QLatin1Char('-');
            ++i;
        }
        const std::string exponentDigits = takeDigits();
        if (exponentDigits.empty())
            throwNotANumber(text);
        // Saturated: any exponent beyond this is out of range either way.
        for (const char c : exponentDigits)
            exponent = std::min(exponent * 10 + (c - '0'), 100000L);
        if (negativeExponent)
            exponent = -exponent;
    }
    skipBlanks();
    if (i != n)
        throwNotANumber(text);

    // A lone separator, with or without sign, reads as 0.
    number += integerDigits.empty() ? std::string("0") : integerDigits;
    if (!fractionDigits.empty())
        number += '.' + fractionDigits;
    number += 'e' + std::to_string(exponent);

    double value = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Out of range is either too large (an error) or too small (reads as 0):
        // decide by the position of the first significant digit.
        const std::string mantissa = integerDigits + fractionDigits;
        const long firstSignificant = long(mantissa.find_first_not_of('0'));
        const long magnitude = long(integerDigits.size()) - firstSignificant + exponent;
        if (magnitude > 0)
            throwNotANumber(text);
        return 0.0;
    }
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        throwNotANumber(text);
    // Keeps "-0" and "-." from giving a negative zero.
    return value + 0.0;
}

} // namespace pesavanti::numbers
