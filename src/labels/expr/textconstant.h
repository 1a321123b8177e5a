#pragma once

#include <QString>
#include <QStringView>

// Pieces of Pascal text that template expressions and scripts read alike.
namespace pesavanti::labels {

// A malformed text constant: where it went wrong and why (Spanish, lower
// case).
struct TextConstantError {
    qsizetype position;
    QString reason;
};

// Reads a text constant as Pascal writes it, starting at `pos` (an
// apostrophe or "#"): 'abc' with '' for an apostrophe, and #13 or #$0D
// character codes, in any sequence without blanks between them. Leaves
// `pos` past the constant. A text that reaches the end (or, when
// `endsAtLineBreak`, a line break) before its closing apostrophe, and a "#"
// without a character code, throw TextConstantError.
QString readTextConstant(QStringView text, qsizetype &pos, bool endsAtLineBreak);

// Reads what stands between the "<" at `pos` and the ">" that matches it
// (<NAME>, <DS."FIELD">, <expression>), past nested <...> and quoted texts,
// without the blanks around it. Leaves `pos` past the ">". Throws
// TextConstantError at `pos` when no ">" closes it (on the same line, when
// `endsAtLineBreak`) and when nothing stands between.
QString readAngleBracketed(QStringView text, qsizetype &pos, bool endsAtLineBreak);

} // namespace pesavanti::labels
