#pragma once

#include "labels/exports/exportformat.h"
#include "labels/paint/preparedpage.h"

#include <QString>

#include <vector>

namespace pesavanti::labels::exports {

// XML spreadsheet (the Excel 2003 XML format): all pages on one worksheet (not
// split), texts in cells by position (see sheetLayout()) with their font,
// alignment, frame and fill, empty rows kept, a page break before each page
// after the first. The format holds no pictures: barcodes and images are
// left out.
void exportXmlSpreadsheet(const std::vector<PreparedPage> &pages, const QString &path,
                          const QString &title, const Options &options = {});

// Excel workbook (.xlsx): the same sheet, with the pictures (barcodes
// included) embedded as PNG images where they print; cells not merged,
// numbers as numbers.
void exportXlsx(const std::vector<PreparedPage> &pages, const QString &path, const QString &title,
                const Options &options = {});

} // namespace pesavanti::labels::exports
