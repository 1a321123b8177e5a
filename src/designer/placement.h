#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

// Where a new object goes, free of widgets (mm, one frame for all boxes).
namespace pesavanti::designer {

// A box moved (and, when larger, shrunk) so that it lies inside `area`.
QRectF keptInside(QRectF box, const QRectF &area);

// The box a click at `at` gives a new object: the `wanted` size cut to the
// free space right of and below the click (up to the area's edge or the
// nearest object in the way), but where less than `minimum` is free there,
// the wanted size moved back inside the area.
QRectF clickBox(QPointF at, QSizeF wanted, const QRectF &area, const std::vector<QRectF> &others,
                QSizeF minimum);

} // namespace pesavanti::designer
