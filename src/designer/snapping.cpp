/*
 * Snaps the edges of a dragged box to a millimetre grid. A move keeps the size; a resize moves
 * only the held edges and keeps each side at least a minimum length.
 */
#include "designer/snapping.h"

#include <algorithm>
#include <cmath>

namespace pesavanti::designer {

double snap(double mm, double gridMm)
{
    if (gridMm <= 0)
        return mm;
    // With a 1 mm grid, 3.4 becomes 3 and 3.5 becomes 4, since std::round rounds halves away from
    // zero.
    return std::round(mm / gridMm) * gridMm;
}

QRectF movedRect(const QRectF &start, QPointF deltaMm, double gridMm)
{
    QRectF moved = start;
    moved.moveTopLeft(
        QPointF(snap(start.left() + deltaMm.x(), gridMm), snap(start.top() + deltaMm.y(), gridMm)));
    return moved;
}

QRectF resizedRect(const QRectF &start, Handle handle, QPointF deltaMm, double gridMm,
                   double minSizeMm)
{
    const bool left
        = handle == Handle::TopLeft || handle == Handle::Left || handle == Handle::BottomLeft;
    const bool right
        = handle == Handle::TopRight || handle == Handle::Right || handle == Handle::BottomRight;
    const bool top
        = handle == Handle::TopLeft || handle == Handle::Top || handle == Handle::TopRight;
    const bool bottom
        = handle == Handle::BottomLeft || handle == Handle::Bottom || handle == Handle::BottomRight;

    double x1 = start.left(), x2 = start.right(), y1 = start.top(), y2 = start.bottom();
    // Each held edge is snapped, then kept minSizeMm from the opposite edge. With x1 = 10, x2 = 30
    // and a minimum of 2, dragging the left edge by +25 gives min(35, 28) = 28. Move and None hold
    // no edge and return the start box.
    if (left)
        x1 = std::min(snap(x1 + deltaMm.x(), gridMm), x2 - minSizeMm);
    if (right)
        x2 = std::max(snap(x2 + deltaMm.x(), gridMm), x1 + minSizeMm);
    if (top)
        y1 = std::min(snap(y1 + deltaMm.y(), gridMm), y2 - minSizeMm);
    if (bottom)
        y2 = std::max(snap(y2 + deltaMm.y(), gridMm), y1 + minSizeMm);
    return QRectF(QPointF(x1, y1), QPointF(x2, y2));
}

} // namespace pesavanti::designer
