#pragma once

#include "labels/model/template.h"

#include <QRectF>
#include <QSizeF>

#include <vector>

// How objects with an Align other than baNone take their place in their
// container (a band, or the page's printable area), as the report engine
// lays them out: objects docked to a side (baLeft, baRight, baTop, baBottom)
// in file order, each taking its strip off the free area; then baWidth (the
// free width), baHeight (the free height) and baCenter (centred across);
// baClient fills what is left.
namespace pesavanti::labels {

// The boxes of `objects` (relative to the container) in a container `area`
// large, in the objects' order; unaligned objects keep their own.
std::vector<QRectF> alignedBoxes(const std::vector<ReportObject> &objects, QSizeF area);

} // namespace pesavanti::labels
