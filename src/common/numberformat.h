#pragma once

#include <QString>

#include <string>

// Number texts shown and read by every window. The station is built for
// regional settings whose decimal separator is "." and thousands separator ",".
//
// The formatters first write the value with 15 significant digits and round
// that decimal text half away from zero (2.675 shows as "2.68"); a value that
// rounds to zero has no sign. NaN and infinities show as "NAN", "INF", "-INF".
namespace pesavanti::numbers {

// Money: "###,##0.00" (thousands grouped with ",", two decimals, at least
// one integer digit, leading "-" for negatives).
QString formatAmount(double value);

// Weight in kg: "#0.000" (no grouping, three decimals).
QString formatWeight(double value);

// The general format: the shortest text of the value rounded to 15
// significant digits, no grouping, no trailing zeros, exponent ("1E-6") only
// below 0.00001 (other than 0) or with more than 15 integer digits.
QString formatGeneral(double value);

// A finite value written with 15 significant digits, then rounded half away
// from zero to `decimals` places: the integer digits ("0" for none) and
// exactly `decimals` fraction digits; `negative` is false when the rounded
// value is zero. The formats above and the templates' FormatFloat build on it.
struct Fixed {
    bool negative = false;
    std::string integerDigits;
    std::string fractionDigits;
};
Fixed toFixed(double value, int decimals);

// Reads a typed number: optional blanks, optional sign, digits and/or "."
// with digits, optional exponent, optional blanks. Blanks are spaces only;
// digits are ASCII only. A lone "." reads as 0; a value too small for a
// double reads as 0, one too large is an error.
// Throws pesavanti::Error("'<text>' is not a valid floating point value").
double readNumber(const QString &text);

} // namespace pesavanti::numbers
