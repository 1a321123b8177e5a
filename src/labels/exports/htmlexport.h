#pragma once

#include "labels/exports/exportformat.h"
#include "labels/paint/preparedpage.h"

#include <QString>

#include <vector>

namespace pesavanti::labels::exports {

// HTML: each page a box of the paper's size in mm (fixed width, no
// background, not centred), text objects as text placed where they print,
// everything else (barcodes, pictures, lines, shapes, turned texts) painted as
// PNG files into the folder NAME_files beside the page.
void exportHtml(const std::vector<PreparedPage> &pages, const QString &path, const QString &title,
                const Options &options = {});

// The folder of the pictures of the HTML file `path`.
QString htmlPicturesFolder(const QString &path);

} // namespace pesavanti::labels::exports
