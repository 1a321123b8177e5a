#pragma once

#include "labels/paint/preparedpage.h"

#include <QString>

#include <optional>
#include <vector>

namespace pesavanti::labels::exports {

// The pages placed on one spreadsheet, one under the other: text objects in
// cells by position (a column starts at every left edge of a text, a row at
// every line of texts, rows in between keep the empty space), other objects
// as pictures over the cells where they print.
struct SheetCell {
    int row = 0;
    int column = 0;
    QString text;
    std::optional<double> number; // the text when it is a plain decimal number
    QString numberFormat; // shows the number as the text did: "0", "0.00"
    const PreparedObject *object = nullptr;
};

struct SheetPicture {
    int row = 0; // the cell the picture's top-left corner lies in
    int column = 0;
    double offsetXMm = 0; // from that cell's top-left corner
    double offsetYMm = 0;
    const PreparedObject *object = nullptr;
};

struct SheetLayout {
    std::vector<double> columnWidthsMm;
    std::vector<double> rowHeightsMm; // at most MaxRowHeightMm
    std::vector<SheetCell> cells; // row by row, left to right
    std::vector<SheetPicture> pictures;
    std::vector<int> pageFirstRows; // the first row of each page
};

// Spreadsheets take rows up to 409 points high; a taller stretch of empty
// paper is cut to that.
constexpr double MaxRowHeightMm = 409 * 25.4 / 72;

SheetLayout sheetLayout(const std::vector<PreparedPage> &pages);

// A text that a spreadsheet may hold as a number without changing what it
// shows: "12", "-3.5", "0.25"; not "007" (a code), "1,5", "$3" nor "1e5".
std::optional<double> plainNumber(const QString &text);
// The spreadsheet number format that shows a plain number with the text's
// decimals: "0" for "12", "0.00" for "35.50".
QString numberFormatOf(const QString &text);

} // namespace pesavanti::labels::exports
