#pragma once

#include "labels/expr/expression.h"
#include "labels/model/template.h"

#include <QList>
#include <QString>

namespace pesavanti::designer {

// A variable as the designer lists it: its name and the expression that
// stands for its value in the preview.
struct ListedVariable {
    QString name;
    QString value;
    bool station = false; // one of the variables the station fills at each print
};

// The nine variables the station fills, in the order it sets them, each with
// a sample value (a text constant) for the preview.
const QList<ListedVariable> &stationVariables();

// The station's nine (with the template's own value where it declares one,
// else the sample), then the template's other variables, categories left out.
QList<ListedVariable> listedVariables(const labels::Template &reportTemplate);

// Looks a name up among the template's variables, then among the station's
// samples. The template must outlive the lookup.
labels::VariableLookup sampleLookup(const labels::Template &reportTemplate);

} // namespace pesavanti::designer
