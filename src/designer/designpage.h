#pragma once

#include "labels/expr/expression.h"
#include "labels/model/template.h"
#include "labels/paint/preparedpage.h"

namespace pesavanti::designer {

class LabelDocument;

// A page as the designer shows it, ready for the renderer: every object at
// its designer position (bands where the designer places them, not stacked
// as printing does), hidden ones included; text objects show their text as
// written, with their [expressions]; barcodes are encoded from `lookup` so
// that they show a symbol, or the encoder's error in their place.
labels::PreparedPage designPage(const LabelDocument &document, int page,
                                const labels::VariableLookup &lookup);

} // namespace pesavanti::designer
