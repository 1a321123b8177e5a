#pragma once

#include <QPointF>
#include <QRectF>

// Moving and resizing an object's box (mm) by a pointer or key offset, with
// the edges that move snapped to a grid.
namespace pesavanti::designer {

inline constexpr double GridMm = 1.0;

// The grip of a selected box that a drag holds.
enum class Handle {
    None,
    Move,
    TopLeft,
    Top,
    TopRight,
    Right,
    BottomRight,
    Bottom,
    BottomLeft,
    Left
};

// `mm` on the nearest grid line; a grid of 0 or less leaves it as it is.
double snap(double mm, double gridMm);

// `start` moved by `deltaMm`: its top-left corner lands on the grid, its size stays.
QRectF movedRect(const QRectF &start, QPointF deltaMm, double gridMm);

// `start` with the edges that `handle` holds moved by `deltaMm` and snapped
// to the grid; the opposite edges stay. A side never gets shorter than
// `minSizeMm`: an edge dragged past that stops there.
QRectF resizedRect(const QRectF &start, Handle handle, QPointF deltaMm, double gridMm,
                   double minSizeMm);

} // namespace pesavanti::designer
