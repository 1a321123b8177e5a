#pragma once

#include "labels/data/datasource.h"
#include "labels/model/template.h"

namespace pesavanti::designer {

// Sample rows for a sheet of labels designed here (its label band prints
// from the dataset "Etiquetas"): as many as the sheet holds, without fields,
// so that each label shows the variables' samples. None for other templates
// (their texts read fields that samples do not have).
labels::data::DataSources sampleSheetRows(const labels::Template &reportTemplate);

} // namespace pesavanti::designer
