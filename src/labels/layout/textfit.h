#pragma once

#include "labels/paint/preparedpage.h"

#include <vector>

// Texts fitted to their boxes once their values are in: a text whose box
// grows with it (StretchMode) and one printed smaller until it fits
// (AutoShrink="FontSize"). Measured as the painting path lays texts out, so
// the preview, the PDF and the printer show the same.
namespace pesavanti::labels::textfit {

// The object's font made smaller, when it asks so, until its text fits its
// box (down to its AutoShrinkMinSize, or 1 pt). The box stays as it is.
void shrinkToFit(ReportObject &object);

// Fits the texts of one container: `objects` from `first` on are its
// objects as prepared (mm from the paper's corner), `bottomMm` its foot on
// the paper. A text that grows with its text (smActualHeight: as tall as
// its text; smMaxHeight: down to the container's foot) moves the objects
// below it down by as much; it grows only as far as those objects, and
// itself, stay inside the container, so nothing is pushed off the label.
// Texts turned a quarter keep their boxes. Then every text that asks so is
// shrunk to fit its box.
void fitTexts(std::vector<PreparedObject> &objects, std::size_t first, double bottomMm);

} // namespace pesavanti::labels::textfit
