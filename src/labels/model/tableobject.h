#pragma once

#include "labels/model/template.h"

namespace pesavanti::labels {

class XmlElement;

namespace tableobject {

// Reads a table's columns, rows and cells: each cell becomes a text object in
// `table.cells`, placed by its column and row (a joined cell spans ColSpan
// columns and RowSpan rows; the cells it covers are not drawn). The table's
// size is the sum of its columns' widths and rows' heights. Throws
// FormatError for malformed values.
void read(XmlElement &e, ReportObject &table, const FontSpec &inherited);

} // namespace tableobject
} // namespace pesavanti::labels
