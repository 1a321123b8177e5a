#pragma once

#include <QString>

namespace pesavanti {

// One cell of a CSV file separated by ";": quoted where it holds a ";", a
// quote or a line end (line ends inside it become CR LF, as those of the
// rows); a text a spreadsheet would run as a formula ("=", "+", "-", "@",
// tab, CR first) gets a leading apostrophe, while plain numbers such as
// "-5.00" stay numbers.
QString csvField(const QString &original);

} // namespace pesavanti
