#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The built-in functions of template expressions.
namespace pesavanti::labels::expr {

// An evaluation error; the evaluator adds the expression to the reason.
struct EvalError {
    QString reason; // Spanish, starting in lower case
};

bool isFunction(const QString &name);
// Calls the function of that name (compared without regard to letter case)
// with evaluated arguments (QString or double). Throws EvalError for a wrong
// number or type of arguments and for values the function refuses.
QVariant call(const QString &name, const QVariantList &arguments);

} // namespace pesavanti::labels::expr
