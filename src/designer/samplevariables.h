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

// The station's variables that the template's texts, barcodes, check boxes or
// script name, in the station's order.
QStringList stationVariablesUsed(const labels::Template &reportTemplate);
// Those of them that the template does not declare.
QStringList undeclaredStationVariables(const labels::Template &reportTemplate);
// The sample of each station variable the template uses and does not
// declare, for a preview without the station.
QList<ListedVariable> missingStationSamples(const labels::Template &reportTemplate);

// Declares every station variable the template uses and does not declare,
// with its sample value, so that the file previews and prints by itself (the
// station sets them at each print all the same). Gives the names declared.
QStringList declareStationVariables(labels::Template &reportTemplate);

} // namespace pesavanti::designer
