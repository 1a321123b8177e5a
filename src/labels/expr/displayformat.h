#pragma once

#include "labels/model/template.h"

#include <QString>
#include <QVariant>

namespace pesavanti::labels {

// The text a text object shows for the value of one of its [expressions]
// under its DisplayFormat; an empty format, the Text kind and values the
// kind does not apply to show the value as it is (valueToText).
// - Numeric: numbers and texts that read as numbers ("35.50"). A format with
//   "%" is a Delphi Format() pattern ("%2.2f", "%d", "%2,2f" as "%2.2f"),
//   any other a FormatFloat pattern ("#,##0.00"). The decimal separator is
//   ".".
// - DateTime: dates, numbers of days and texts that read as a date, under a
//   FormatDateTime pattern ("dd/mm/yyyy").
// - Boolean: "text if false,text if true" ("No,Sí").
// Throws pesavanti::Error for a Format() pattern that cannot be applied
// (e.g. a width over 1000).
QString applyDisplayFormat(DisplayKind kind, const QString &format, const QVariant &value);

} // namespace pesavanti::labels
