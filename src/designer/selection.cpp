/*
 * Geometry for picking objects. It covers the boxes a click hits or a rubber band touches, index
 * shifts for references when an object is taken out or inserted, and the band under a dropped
 * box's centre. Later boxes count as drawn over earlier ones, so the point searches run from the
 * end of the vector.
 */
#include "designer/selection.h"

#include <algorithm>

namespace pesavanti::designer {

namespace {

bool overlaps(double a1, double a2, double b1, double b2)
{
    // Both intervals are closed and may come in either order. Shared ends count, so a flat box of
    // zero width still overlaps.
    return std::min(a1, a2) <= std::max(b1, b2) && std::min(b1, b2) <= std::max(a1, a2);
}

} // namespace

int topmostAt(const std::vector<QRectF> &boxes, QPointF point, double tolerance)
{
    // Walking from the last box back returns the topmost match first. Normalizing lets boxes with
    // negative sizes still be hit, and edges count as inside.
    for (int i = int(boxes.size()) - 1; i >= 0; --i) {
        const QRectF box
            = boxes[i].normalized().adjusted(-tolerance, -tolerance, tolerance, tolerance);
        if (point.x() >= box.left() && point.x() <= box.right() && point.y() >= box.top()
            && point.y() <= box.bottom())
            return i;
    }
    return -1;
}

std::vector<int> hitsAt(const std::vector<HitBox> &boxes, QPointF point, double tolerance)
{
    std::vector<int> hits;
    std::vector<int> framing; // hollow boxes around the point, under everything else
    for (int i = int(boxes.size()) - 1; i >= 0; --i) {
        const QRectF box = boxes[i].box.normalized();
        const QRectF outer = box.adjusted(-tolerance, -tolerance, tolerance, tolerance);
        if (!outer.contains(point))
            continue;
        // The inner rectangle is the box shrunk by the tolerance. A point there on a hollow box is
        // clear of its outline, so that box goes behind all others. A box thinner than twice the
        // tolerance gives an invalid inner rectangle and stays an ordinary hit.
        const QRectF inner = box.adjusted(tolerance, tolerance, -tolerance, -tolerance);
        if (boxes[i].hollow && inner.isValid() && inner.contains(point))
            framing.push_back(i);
        else
            hits.push_back(i);
    }
    hits.insert(hits.end(), framing.begin(), framing.end());
    return hits;
}

int pickHit(const std::vector<int> &hits, int current, bool cycle)
{
    if (hits.empty())
        return -1;
    if (cycle) {
        // With hits {4, 2, 0} and current 2 the result is 0; with current 0 it wraps to 4. A
        // current that is not among the hits falls back to the topmost.
        const auto found = std::find(hits.begin(), hits.end(), current);
        if (found != hits.end())
            return std::next(found) == hits.end() ? hits.front() : *std::next(found);
    }
    return hits.front();
}

std::vector<int> touching(const std::vector<QRectF> &boxes, const QRectF &area)
{
    std::vector<int> found;
    for (int i = 0; i < int(boxes.size()); ++i) {
        const QRectF &box = boxes[i];
        if (overlaps(box.left(), box.right(), area.left(), area.right())
            && overlaps(box.top(), box.bottom(), area.top(), area.bottom()))
            found.push_back(i);
    }
    return found;
}

ObjectRef afterTake(const ObjectRef &ref, const ObjectRef &taken)
{
    // References in another container, or before the taken index, keep their place; later ones
    // shift down by one, so taking index 2 turns 5 into 4.
    if (!ref.isValid() || !(ref.container == taken.container) || ref.index < taken.index)
        return ref;
    if (ref.index == taken.index)
        return {};
    return {ref.container, ref.index - 1};
}

ObjectRef afterInsert(const ObjectRef &ref, const ObjectRef &inserted)
{
    // Inserting at 2 moves a reference at 2 or beyond up by one, so it still names the same
    // object.
    if (!ref.isValid() || !(ref.container == inserted.container) || ref.index < inserted.index)
        return ref;
    return {ref.container, ref.index + 1};
}

int dropBand(const std::vector<QRectF> &bandBoxes, const QRectF &box, int current)
{
    const QPointF centre = box.normalized().center();
    for (int band = int(bandBoxes.size()) - 1; band >= 0; --band) {
        const QRectF &area = bandBoxes[band];
        // Right and bottom edges are open, so a centre exactly on the border between two stacked
        // bands belongs to the lower one.
        if (centre.x() >= area.left() && centre.x() < area.right() && centre.y() >= area.top()
            && centre.y() < area.bottom())
            return band;
    }
    return current;
}

} // namespace pesavanti::designer
