#pragma once

#include "designer/objectref.h"

#include <QPointF>
#include <QRectF>

#include <vector>

// Choosing objects on the page, free of widgets: what a click or a rubber
// band takes, how references move when objects come and go, and which band a
// dropped object belongs to. Rectangles are in one unit (mm or px) and may be
// flat (lines).
namespace pesavanti::designer {

// The index of the topmost box (the last one) within `tolerance` of `point`;
// -1 when none is.
int topmostAt(const std::vector<QRectF> &boxes, QPointF point, double tolerance);

// The indices of the boxes that touch `area` (edges included, flat boxes too).
std::vector<int> touching(const std::vector<QRectF> &boxes, const QRectF &area);

// A box as a click sees it: `hollow` ones (unfilled shapes) are taken inside
// only when nothing else lies under the pointer, so that what they frame can
// be picked.
struct HitBox {
    QRectF box;
    bool hollow = false;
};

// The indices of the boxes within `tolerance` of `point`, topmost (last)
// first, hollow boxes the point is inside of after all others.
std::vector<int> hitsAt(const std::vector<HitBox> &boxes, QPointF point, double tolerance);

// What a click picks among `hits` (topmost first): the topmost, or, when
// cycling (Alt+click, a second click in place), the one under `current`
// (round to the top again). -1 when there is no hit.
int pickHit(const std::vector<int> &hits, int current, bool cycle);

// A reference after the object at `taken` left its container (invalid when
// it was that object).
ObjectRef afterTake(const ObjectRef &ref, const ObjectRef &taken);
// A reference after an object was inserted at `inserted`.
ObjectRef afterInsert(const ObjectRef &ref, const ObjectRef &inserted);

// The band a box dropped on the page belongs to: the one under its centre
// (the last in file order where bands overlap); `current` (a band or -1 for
// the page) when the centre lies under no band.
int dropBand(const std::vector<QRectF> &bandBoxes, const QRectF &box, int current);

} // namespace pesavanti::designer
