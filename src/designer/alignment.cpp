/*
 * Pure rectangle geometry for the designer's arrange commands. aligned moves boxes onto an edge or
 * centre of their common bounding box. distributed spaces boxes evenly between the outermost two
 * along one axis. resizedLike replays one box's edge changes on another box. Results come back
 * indexed like the input, so result i still belongs to box i.
 */
#include "designer/alignment.h"

#include <algorithm>
#include <numeric>

namespace pesavanti::designer {

std::vector<QRectF> aligned(const std::vector<QRectF> &boxes, Alignment alignment)
{
    if (boxes.empty())
        return boxes;
    // The bounds start at the first box and widen to every box's extremes. For example, boxes
    // spanning x 10–20 and 30–50 give left 10, right 50 and centre x 30.
    QRectF bounds = boxes.front();
    for (const QRectF &box : boxes) {
        bounds.setLeft(std::min(bounds.left(), box.left()));
        bounds.setTop(std::min(bounds.top(), box.top()));
        bounds.setRight(std::max(bounds.right(), box.right()));
        bounds.setBottom(std::max(bounds.bottom(), box.bottom()));
    }
    std::vector<QRectF> result;
    for (QRectF box : boxes) {
        switch (alignment) {
        case Alignment::Left:
            box.moveLeft(bounds.left());
            break;
        case Alignment::Right:
            box.moveRight(bounds.right());
            break;
        case Alignment::Top:
            box.moveTop(bounds.top());
            break;
        case Alignment::Bottom:
            box.moveBottom(bounds.bottom());
            break;
        case Alignment::HorizontalCentres:
            // Centring keeps each width: a box 10 wide, with the bounds' centre at x 30, gets left
            // 25.
            box.moveLeft(bounds.center().x() - box.width() / 2);
            break;
        case Alignment::VerticalCentres:
            box.moveTop(bounds.center().y() - box.height() / 2);
            break;
        }
        result.push_back(box);
    }
    return result;
}

std::vector<QRectF> distributed(const std::vector<QRectF> &boxes, Qt::Orientation orientation)
{
    if (boxes.size() < 3)
        return boxes;
    const bool horizontal = orientation == Qt::Horizontal;
    const auto start = [horizontal](const QRectF &r) { return horizontal ? r.left() : r.top(); };
    const auto length
        = [horizontal](const QRectF &r) { return horizontal ? r.width() : r.height(); };
    // Indices are sorted instead of boxes, so each result can be written back at its box's
    // original position; stable_sort keeps boxes with equal starts in input order.
    std::vector<int> order(boxes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return start(boxes[a]) < start(boxes[b]); });

    const QRectF &first = boxes[order.front()];
    const QRectF &last = boxes[order.back()];
    double occupied = 0;
    for (const QRectF &box : boxes)
        occupied += length(box);
    // Span runs from the first box's start to the far end of the last-starting box. The gap is
    // what remains after all lengths, shared among size−1 gaps. For example, widths of 10 at
    // starts 0, 15 and 50 give span 60, occupied 30 and gap 15, so the starts become 0, 25 and 50.
    // Overlapping boxes can make the gap negative, and it is applied as it is.
    const double span = start(last) + length(last) - start(first);
    const double gap = (span - occupied) / double(boxes.size() - 1);

    std::vector<QRectF> result = boxes;
    double at = start(first);
    for (int index : order) {
        QRectF &box = result[index];
        if (horizontal)
            box.moveLeft(at);
        else
            box.moveTop(at);
        at += length(box) + gap;
    }
    result[order.back()] = last; // no rounding drift on the far one
    return result;
}

QRectF resizedLike(const QRectF &box, const QRectF &grabbedBefore, const QRectF &grabbedAfter,
                   double minSize)
{
    double x1 = box.left() + (grabbedAfter.left() - grabbedBefore.left());
    double x2 = box.right() + (grabbedAfter.right() - grabbedBefore.right());
    double y1 = box.top() + (grabbedAfter.top() - grabbedBefore.top());
    double y2 = box.bottom() + (grabbedAfter.bottom() - grabbedBefore.bottom());
    // The minimum is capped at the box's current size, so a box already smaller than minSize is
    // not grown past it.
    const double minWidth = std::min(minSize, box.width());
    const double minHeight = std::min(minSize, box.height());
    // When a box gets too narrow, the edge that the grab moved gives way. A box 0–10 whose left
    // edge is dragged +8 with minSize 5 gets x1 8 and width 2, so x1 becomes 5.
    if (x2 - x1 < minWidth) {
        if (grabbedAfter.left() != grabbedBefore.left())
            x1 = x2 - minWidth;
        else
            x2 = x1 + minWidth;
    }
    if (y2 - y1 < minHeight) {
        if (grabbedAfter.top() != grabbedBefore.top())
            y1 = y2 - minHeight;
        else
            y2 = y1 + minHeight;
    }
    return QRectF(QPointF(x1, y1), QPointF(x2, y2));
}

} // namespace pesavanti::designer
