#pragma once

#include "labels/template.h"

#include <QString>
#include <QVariant>

namespace pesavanti::labels {

// The text a text object shows for the value of one of its [expressions]
// under its DisplayFormat. Numeric formats apply to numbers and to texts that
// read as numbers ("35.50"); other values, other kinds and an empty format
// show the value as it is. A format with "%" is a Delphi Format() pattern
// (%d, %f, %n, %m, %e, %g with width and precision: "%2.2f"); any other is a
// FormatFloat pattern ("#,##0.00"). The decimal separator is ".".
QString applyDisplayFormat(DisplayKind kind, const QString &format, const QVariant &value);

} // namespace pesavanti::labels
