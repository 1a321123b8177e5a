#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace pesavanti::labels {

// Gives the expression text stored for a variable name (compared without
// regard to letter case), or nothing when no such variable exists.
using VariableLookup = std::function<std::optional<QString>(const QString &name)>;

// Evaluates one expression of a template: text constants in apostrophes (a
// doubled apostrophe inside stands for one; #13 and the like add a character
// by its code), numbers with "." as decimal separator, variable references
// (<NAME> and bare NAME; a variable's stored value is itself an expression,
// an empty one gives an empty text), "+" (concatenation of texts, addition of
// numbers; a text and a number do not mix), "-", "*", "/" on numbers,
// parentheses, and the functions Copy, Length, Trim, UpperCase, LowerCase,
// Pos, FormatFloat, IntToStr, FloatToStr, StrToFloat, StrToInt, Round, Trunc
// and Date (today as dd/mm/yyyy). The result is a QString or a double.
// Throws pesavanti::Error with a Spanish message naming the expression on any
// error, a variable that refers to itself included.
QVariant evaluate(const QString &expression, const VariableLookup &lookup);

// A value as a text object shows it: texts as they are, numbers in the
// general format (shortest form, up to 15 significant digits).
QString valueToText(const QVariant &value);

// Turns the value of one [expression] into the text shown, e.g. to apply a
// text object's display format.
using ValueFormatter = std::function<QString(const QVariant &value)>;

// The text of a text object with every [expression] replaced by its value as
// text (through `format` when given, else valueToText). Brackets inside text
// constants and nested brackets belong to the expression. Throws
// pesavanti::Error on the first expression that cannot be evaluated and on a
// "[" without its "]".
QString expandText(const QString &text, const VariableLookup &lookup,
                   const ValueFormatter &format = {});

} // namespace pesavanti::labels
