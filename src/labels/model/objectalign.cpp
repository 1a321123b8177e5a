/*
 * Places each aligned report object inside its container, in three passes over one free rectangle
 * that shrinks as objects dock to its sides. The first pass docks side objects in file order. The
 * second stretches Width and Height objects over what is left and centres Center objects. The
 * third gives every Client object the final free rectangle. Boxes start as each object's own
 * geometry, so unaligned objects come back unchanged.
 */
#include "labels/model/objectalign.h"

#include <algorithm>

namespace pesavanti::labels {

std::vector<QRectF> alignedBoxes(const std::vector<ReportObject> &objects, QSizeF area)
{
    std::vector<QRectF> boxes;
    boxes.reserve(objects.size());
    for (const ReportObject &object : objects)
        boxes.push_back(object.geometry);
    // The free area is kept as four edges; e.g. in an area 100 wide, a 20-wide Left object then a
    // 30-wide Right one leave left 20 and right 70.
    double left = 0, top = 0, right = area.width(), bottom = area.height();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        QRectF &box = boxes[i];
        switch (objects[i].align) {
        case ObjectAlign::Left:
            box.moveLeft(left);
            left += box.width();
            break;
        case ObjectAlign::Right:
            box.moveLeft(right - box.width());
            right -= box.width();
            break;
        case ObjectAlign::Top:
            box.moveTop(top);
            top += box.height();
            break;
        case ObjectAlign::Bottom:
            box.moveTop(bottom - box.height());
            bottom -= box.height();
            break;
        default:
            break;
        }
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        QRectF &box = boxes[i];
        if (objects[i].align == ObjectAlign::Width) {
            box.setLeft(left);
            box.setWidth(std::max(0.0, right - left));
        } else if (objects[i].align == ObjectAlign::Height) {
            box.setTop(top);
            box.setHeight(std::max(0.0, bottom - top));
        } else if (objects[i].align == ObjectAlign::Center) {
            box.moveLeft((area.width() - box.width()) / 2);
        }
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].align == ObjectAlign::Client)
            boxes[i] = QRectF(left, top, std::max(0.0, right - left), std::max(0.0, bottom - top));
    }
    return boxes;
}

} // namespace pesavanti::labels
