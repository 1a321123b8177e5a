#pragma once

#include <QPointF>
#include <QRectF>

#include <vector>

// Lining objects up and spacing them out, free of widgets. Boxes are in one
// unit (mm on the sheet); each function gives the boxes in the order it got
// them.
namespace pesavanti::designer {

enum class Alignment { Left, Right, Top, Bottom, HorizontalCentres, VerticalCentres };

// Every box moved (never resized) onto the selection's outer edge: the
// leftmost left edge, the rightmost right edge, ...; centres onto the
// centre of the boxes' bounding box (horizontal centres: one vertical line
// through them).
std::vector<QRectF> aligned(const std::vector<QRectF> &boxes, Alignment alignment);

// The boxes spread evenly along one direction: the first and the last (by
// position) stay, the others move so that the gaps between neighbours are
// equal. Fewer than three boxes stay as they are.
std::vector<QRectF> distributed(const std::vector<QRectF> &boxes, Qt::Orientation orientation);

// One resize applied to several boxes: `grabbedBefore` became `grabbedAfter`
// (some of its edges moved); each box's same edges move by as much, a side
// never shorter than `minSize`.
QRectF resizedLike(const QRectF &box, const QRectF &grabbedBefore, const QRectF &grabbedAfter,
                   double minSize);

} // namespace pesavanti::designer
