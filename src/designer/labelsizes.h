#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

namespace pesavanti::designer {

// A label-roll size offered by name, as the label is read: width across,
// height down (mm).
struct LabelSize {
    QString name;
    QSizeF sizeMm;
};

// Common thermal label sizes, smallest first.
const QList<LabelSize> &commonLabelSizes();
// The common size with these sides (0.05 mm tolerance), or -1.
int commonLabelSizeIndex(const QSizeF &sizeMm);

// A sheet wider than it is tall is landscape; a square one is portrait.
bool isLandscape(const QSizeF &sizeMm);

} // namespace pesavanti::designer
