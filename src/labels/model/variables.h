#pragma once

#include "labels/model/template.h"
#include "labels/model/xmltree.h"

// The report's variables in a template file: the items of the root's
// <Variables> element (Name, and Value when not empty), or, in older files,
// the "Variables" collection of the Delphi stream hex-encoded in the root's
// PropData attribute.
namespace pesavanti::labels::variables {

// Throws FormatError for a damaged PropData.
QList<Variable> read(const XmlElement &root);

// Sets the variable in the tree and in `list` (as read() gave it): replaces
// the value of the variable of that name, compared without regard to letter
// case, or appends a new item. Variables still kept in PropData move to a
// new <Variables> element first, and leave PropData.
void set(XmlElement &root, QList<Variable> &list, const QString &name, const QString &value);

} // namespace pesavanti::labels::variables

namespace pesavanti::labels::datasets {

// The datasets a template names: the items of the root's <Datasets> element
// (or of an old file's PropData) and every DataSetName of its bands and
// objects, each once, in the order met.
QStringList names(const XmlElement &root);

} // namespace pesavanti::labels::datasets
