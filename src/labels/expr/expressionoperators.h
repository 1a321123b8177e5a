#pragma once

#include <QString>
#include <QVariant>

// The operators of template expressions, for other evaluators of the same
// values (the template's script).
namespace pesavanti::labels::expr {

// Applies a binary operator as expressions do: "+" "-" "*" "/" "div" "mod"
// "and" "or" "xor" "=" "<>" "<" ">" "<=" ">=" (word operators in lower
// case). Throws EvalError for values the operator refuses.
QVariant applyBinary(const QString &op, const QVariant &left, const QVariant &right);
// "not", "-" or "+" applied to a value. Throws EvalError.
QVariant applyUnary(const QString &op, const QVariant &value);

} // namespace pesavanti::labels::expr
