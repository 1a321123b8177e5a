/*
 * Places a new object: clickBox clamps the click into the area, cuts the wanted width at the
 * nearest object to its right, then the height at the nearest object below that cut width, and
 * keptInside moves the result back inside the area.
 */
#include "designer/placement.h"

#include <algorithm>

namespace pesavanti::designer {

QRectF keptInside(QRectF box, const QRectF &area)
{
    box = box.normalized();
    // Shrinking first keeps area.right() minus the width at or above area.left(), as std::clamp
    // requires.
    box.setWidth(std::min(box.width(), area.width()));
    box.setHeight(std::min(box.height(), area.height()));
    box.moveLeft(std::clamp(box.left(), area.left(), area.right() - box.width()));
    box.moveTop(std::clamp(box.top(), area.top(), area.bottom() - box.height()));
    return box;
}

QRectF clickBox(QPointF at, QSizeF wanted, const QRectF &area, const std::vector<QRectF> &others,
                QSizeF minimum)
{
    at.setX(std::clamp(at.x(), area.left(), area.right()));
    at.setY(std::clamp(at.y(), area.top(), area.bottom()));
    double right = area.right();
    double bottom = area.bottom();
    // At least 0.1 high, so a zero wanted height still finds objects level with the click.
    const double wantedBottom = at.y() + std::max(wanted.height(), 0.1);
    for (const QRectF &other : others) {
        const QRectF box = other.normalized();
        // Frames around the click (a border of the whole label) are no obstacle.
        if (box.left() > at.x() && box.top() < wantedBottom && box.bottom() > at.y())
            right = std::min(right, box.left());
    }
    for (const QRectF &other : others) {
        const QRectF box = other.normalized();
        if (box.top() > at.y() && box.left() < at.x() + std::min(wanted.width(), right - at.x())
            && box.right() > at.x())
            bottom = std::min(bottom, box.top());
    }
    QSizeF size(std::min(wanted.width(), right - at.x()), std::min(wanted.height(), bottom - at.y()));
    // Example: click x 90, area right 100, wanted 50, minimum 20: only 10 is free, so the width
    // stays 50 and keptInside moves the box's left edge to 50.
    if (size.width() < minimum.width())
        size.setWidth(wanted.width());
    if (size.height() < minimum.height())
        size.setHeight(wanted.height());
    return keptInside(QRectF(at, size), area);
}

} // namespace pesavanti::designer
