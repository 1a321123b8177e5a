#pragma once

#include "labels/script/scriptast.h"

#include <QString>

namespace pesavanti::labels::script {

// A fault in a script: where it is and a Spanish reason starting in lower case.
struct ScriptFault {
    SourcePos pos;
    QString reason;
    // The step or call-depth budget ran out: no except part catches it.
    bool budget = false;
};

// "Script, línea 12, columna 5: <reason>."
QString faultMessage(const ScriptFault &fault);

// Reads a PascalScript program of the subset templates use: global `var` and
// `const` sections, procedures and functions (value and `var` parameters,
// local `var` and `const`), the statements :=, if, case, for to/downto,
// while, repeat, begin/end, try/except, try/finally, with, exit, break,
// continue, the operators "is" and "as" on objects, and the main block
// closed by "end."; comments //, { } and (* *); names in any letter case.
// Text after the final "end." is ignored, as the engine does. Throws
// ScriptFault for text outside the subset ("uses", types, classes, goto,
// raise, ...).
Program parseScript(const QString &text);

} // namespace pesavanti::labels::script
