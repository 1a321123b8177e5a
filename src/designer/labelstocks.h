#pragma once

#include <QList>
#include <QSizeF>
#include <QPointF>
#include <QString>

#include <optional>

// The label makers' stock catalogue (the glabels-data package's XML files),
// read at run time, free of widgets: each product's label size and how the
// labels sit on their sheet or roll.
namespace pesavanti::designer {

// Where Debian's glabels-data installs the catalogue.
inline const QString LabelStockFolder = QStringLiteral("/usr/share/libglabels-3.0/templates");

struct LabelStock {
    QString brand;
    QString part;
    QString description;
    QSizeF labelMm; // one label: width across, height down
    QSizeF paperMm; // the sheet; a roll or a single label: the label itself
    // Labels across and down, the first one's corner and the step from one
    // to the next (mm).
    int columns = 1;
    int rows = 1;
    QPointF firstMm;
    QSizeF stepMm {0, 0};

    // "Avery L7160: Address Labels (63.5 x 38.1 mm, 3 x 7)".
    QString title() const;
    // One label a sheet (rolls, single labels).
    bool isSingle() const { return columns * rows <= 1; }
};

// Every product of the catalogue in `folder`, makers and parts in
// alphabetical order; products given as equal to another ("equiv") take its
// sizes. A missing folder (glabels-data not installed) gives none; a file
// that cannot be read is skipped.
QList<LabelStock> readLabelStocks(const QString &folder = LabelStockFolder);

// The indices of the products whose maker, part number or description hold
// every word of `search` (letter case aside).
QList<int> findLabelStocks(const QList<LabelStock> &stocks, const QString &search);

// A length of the catalogue ("63.5mm", "0.5in", "12pt", a bare number in
// points) in mm; nothing for a text that is no length.
std::optional<double> stockLengthMm(const QString &text);

} // namespace pesavanti::designer
