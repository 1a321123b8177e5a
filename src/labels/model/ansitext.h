#pragma once

#include <QByteArray>
#include <QString>

namespace pesavanti::labels {

// Windows-1252, the code page of texts written by the report designer on
// Western Windows systems without Unicode (old templates, Delphi streams).
// Every byte maps to one character and back, so decoding then encoding an
// unchanged text gives the same bytes.
QString fromWindows1252(QByteArrayView bytes);

// Characters the code page lacks are written as XML character references
// ("&#322;"), which is what they stand for inside attribute values.
QByteArray toWindows1252Xml(QStringView text);

} // namespace pesavanti::labels
