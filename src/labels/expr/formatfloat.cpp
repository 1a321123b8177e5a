/*
 * Formats a number by a FormatFloat-style pattern. formatFloat picks one of up to three
 * ';'-separated sections by the sign of the unrounded value. parseSection turns that section into
 * digit placeholders, a decimal point and literal pieces. apply rounds the absolute value to as
 * many places as there are fraction placeholders and then lays the digits into the placeholders
 * from the right. Quoted text is kept whole through the split and the parsing, and apply adds a
 * minus sign only when the first section serves a negative value whose rounded digits are not all
 * zero.
 */
#include "labels/expr/formatfloat.h"

#include "common/numberformat.h"

#include <QStringList>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace pesavanti::labels {

namespace {

// The absolute value's digits after rounding. An empty integer part lets a leading '#' show
// nothing, so 0.5 with "#.0" gives ".5".
struct Digits {
    std::string integer; // no leading zeros; empty for 0
    std::string fraction;
};

// |value| rounded half away from zero to `decimals` places on its decimal text.
Digits roundedDigits(double value, int decimals)
{
    const numbers::Fixed fixed = numbers::toFixed(std::fabs(value), decimals);
    return {fixed.integerDigits == "0" ? std::string() : fixed.integerDigits, fixed.fractionDigits};
}

struct Item {
    enum Kind { Zero, Hash, Point, Literal } kind;
    QString text;
};

// grouping is set by a ',' anywhere in the section, and the comma itself produces no item.
struct Section {
    std::vector<Item> items;
    bool grouping = false;
};

// Splits on ';' only outside quotes. The quote characters stay in the section text for
// parseSection to read, and an unclosed quote runs to the end of the pattern.
QStringList splitSections(const QString &pattern)
{
    QStringList sections(1);
    QChar quote;
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections.append(QString());
            continue;
        }
        sections.last() += c;
    }
    return sections;
}

Section parseSection(const QString &text)
{
    Section section;
    bool seenPoint = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quoted run becomes one literal without its quotes; an unclosed quote takes the
            // rest of the section.
            const qsizetype end = text.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? text.size() : end;
            section.items.push_back({Item::Literal, text.mid(i + 1, stop - i - 1)});
            i = stop;
        } else if (c == QLatin1Char('0')) {
            section.items.push_back({Item::Zero, {}});
        } else if (c == QLatin1Char('#')) {
            section.items.push_back({Item::Hash, {}});
        } else if (c == QLatin1Char('.')) {
            // Only the first '.' becomes the point; later ones are dropped, not copied.
            if (!seenPoint)
                section.items.push_back({Item::Point, {}});
            seenPoint = true;
        } else if (c == QLatin1Char(',')) {
            section.grouping = true;
        } else {
            section.items.push_back({Item::Literal, QString(c)});
        }
    }
    return section;
}

QString apply(const Section &section, double value, bool minus)
{
    int integerPlaces = 0;
    int minimumInteger = -1;
    int fractionPlaces = 0;
    int minimumFraction = 0;
    bool afterPoint = false;
    for (const Item &item : section.items) {
        if (item.kind == Item::Point) {
            afterPoint = true;
        } else if (item.kind == Item::Zero || item.kind == Item::Hash) {
            if (afterPoint) {
                ++fractionPlaces;
                // minimumFraction ends at the last '0' after the point, so "0.0#" keeps at least
                // one fraction digit: 2.5 gives "2.5" and 2 gives "2.0".
                if (item.kind == Item::Zero)
                    minimumFraction = fractionPlaces;
            } else {
                if (item.kind == Item::Zero && minimumInteger < 0)
                    minimumInteger = integerPlaces;
                ++integerPlaces;
            }
        }
    }
    // This becomes the count of places from the first '0' up to the point. "#,##0.00" has four
    // integer places with its first '0' in the fourth, which gives 1, so 0.5 shows as "0.50".
    minimumInteger = minimumInteger < 0 ? 0 : integerPlaces - minimumInteger;

    Digits digits = roundedDigits(value, fractionPlaces);
    // Trailing zeros beyond the last required '0' are dropped. A fraction emptied this way also
    // drops the decimal point in the output pass.
    while (int(digits.fraction.size()) > minimumFraction && digits.fraction.back() == '0')
        digits.fraction.pop_back();
    if (int(digits.integer.size()) < minimumInteger)
        digits.integer.insert(0, std::size_t(minimumInteger) - digits.integer.size(), '0');
    // Tested after rounding, so a negative value that rounds to all zeros, like -0.001 with
    // "0.00", prints without a minus.
    const bool isZero = digits.integer.find_first_not_of('0') == std::string::npos
        && digits.fraction.find_first_not_of('0') == std::string::npos;

    QString out;
    if (minus && !isZero)
        out += QLatin1Char('-');
    const int length = int(digits.integer.size());
    // Writes one integer digit and, with grouping, a ',' whenever a positive multiple of three
    // digits remains to its right.
    const auto putDigit = [&](int index) {
        out += QLatin1Char(digits.integer[std::size_t(index)]);
        const int fromRight = length - 1 - index;
        if (section.grouping && fromRight > 0 && fromRight % 3 == 0)
            out += QLatin1Char(',');
    };
    // Integer digits fill the integer places from the right; the first place
    // takes every digit beyond them.
    int integerPlace = 0;
    int fractionPlace = 0;
    afterPoint = false;
    for (const Item &item : section.items) {
        switch (item.kind) {
        case Item::Literal:
            out += item.text;
            break;
        case Item::Point:
            afterPoint = true;
            // With no integer placeholders the whole integer part is written at the point, so 12.5
            // with ".00" gives "12.50".
            for (int i = 0; integerPlaces == 0 && i < length; ++i)
                putDigit(i);
            if (!digits.fraction.empty())
                out += QLatin1Char('.');
            break;
        case Item::Zero:
        case Item::Hash:
            if (afterPoint) {
                // Rounding produced at most fractionPlaces digits and trimming may leave fewer;
                // placeholders beyond them write nothing.
                if (fractionPlace < int(digits.fraction.size()))
                    out += QLatin1Char(digits.fraction[std::size_t(fractionPlace)]);
                ++fractionPlace;
                break;
            }
            {
                // Placeholders map to digits from the right. For 12345 with "#,##0" there are four
                // places: the first writes the overflow "12," and the others write "3", "4" and
                // "5".
                const int fromRight = integerPlaces - 1 - integerPlace;
                const int index = length - 1 - fromRight;
                if (integerPlace == 0) {
                    for (int i = 0; i <= index; ++i)
                        putDigit(i);
                } else if (index >= 0) {
                    putDigit(index);
                }
                ++integerPlace;
            }
            break;
        }
    }
    return out;
}

} // namespace

QString formatFloat(const QString &pattern, double value)
{
    // Infinities and NaN ignore the pattern.
    if (pattern.isEmpty() || !std::isfinite(value))
        return numbers::formatGeneral(value);
    const QStringList sections = splitSections(pattern);
    // The section is chosen on the unrounded value, and -0.0 counts as zero. A negative or zero
    // section writes its own signs, so apply gets minus false. An empty second or third section
    // falls back to the first.
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return apply(parseSection(sections[1]), value, false);
    if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty())
        return apply(parseSection(sections[2]), value, false);
    return apply(parseSection(sections[0]), value, value < 0);
}

} // namespace pesavanti::labels
