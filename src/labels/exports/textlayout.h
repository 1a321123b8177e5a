#pragma once

#include "labels/paint/preparedpage.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

namespace pesavanti::labels::exports {

// One text object of a page as plain text: lines joined by '\n', trailing
// spaces of each line dropped.
struct TextCell {
    QString text;
    QRectF mm; // the object's box, mm from the paper's top-left corner
    const PreparedObject *object = nullptr;
};

// The text objects that stand on one line of the page, left to right.
struct TextRow {
    double topMm = 0;
    double bottomMm = 0;
    std::vector<TextCell> cells;
};

// The page's text and rich-text objects in reading order: one row per line of
// objects (objects whose tops lie within half the lower one's height of each
// other share a row), rows top to bottom. Empty texts are left out.
std::vector<TextRow> textRows(const PreparedPage &page);

// The page laid out on a character grid: each row of textRows() on lines of
// its own, each text at the column of its left edge (right and centred texts
// at theirs), wrapped to its box when the object wraps words; no frames, no
// empty lines, no trailing spaces, and runs of columns empty on every line
// shrunk to one (leading ones removed).
QStringList characterLines(const PreparedPage &page);

} // namespace pesavanti::labels::exports
