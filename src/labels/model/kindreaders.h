#pragma once

#include "labels/model/template.h"

#include <QByteArray>

// Readers of the object kinds that keep more than the common properties: each
// fills the kind's fields of a ReportObject from its element. Throw
// FormatError for malformed values.
namespace pesavanti::labels {

class XmlElement;

namespace checkbox {
// Reads a check box's state, styles and colour into `object`.
void read(const XmlElement &e, ReportObject &object);
} // namespace checkbox

namespace gradient {
// Reads the begin colour (into `fill`), end colour and style into `object`.
void read(const XmlElement &e, ReportObject &object);
} // namespace gradient

namespace richtext {
// The RTF document of a rich text object (its RichEdit stream, kept
// hex-encoded in PropData); empty when it has none.
QByteArray readRtf(const XmlElement &e);
} // namespace richtext

namespace tableobject {
// Reads a table's columns, rows and cells: each cell becomes a text object in
// `table.cells`, placed by its column and row (a joined cell spans ColSpan
// columns and RowSpan rows; the cells it covers are not drawn). The table's
// size is the sum of its columns' widths and rows' heights.
void read(XmlElement &e, ReportObject &table, const FontSpec &inherited);
} // namespace tableobject

} // namespace pesavanti::labels
