#pragma once

#include <QString>

namespace pesavanti::labels {

// Delphi's FormatFloat for the patterns label templates use: "0" a digit,
// "#" a digit shown only when significant, "." the decimal point (the
// first one), "," anywhere: thousands grouped, up to three sections
// "positive;negative;zero", text in quotes and other characters copied. The
// value is rounded half away from zero on its decimal text (15 significant
// digits), so 2.675 with "0.00" gives "2.68". Separators: "." and ",".
// An empty pattern gives the general format.
QString formatFloat(const QString &pattern, double value);

} // namespace pesavanti::labels
