#pragma once

#include "labels/model/template.h"

#include <QList>
#include <QSizeF>
#include <QString>

namespace pesavanti::designer {

struct LabelStock;

// Labels across and down a sheet (mm): the sheet is the page, and one label
// is a data band printed in columns, `gapMm` apart across and down (the gap
// down is a child band of that height), one label a data row.
struct LabelGrid {
    int columns = 1;
    int rows = 1;
    QSizeF labelMm;
    QSizeF gapMm {0, 0};

    bool isSheet() const { return columns * rows > 1; }
    bool operator==(const LabelGrid &) const = default;
};

// A page's paper and margins, as the page setup dialog edits them (mm).
// `paperMm` is the sheet as printed: already turned for landscape, and
// `landscape` says what its sides say (wider than tall).
struct PageSetup {
    QSizeF paperMm {210, 297};
    int paperSize = 9; // Windows paper code; CustomPaperSize for a size of the user's own
    bool landscape = false;
    double leftMm = 10, topMm = 10, rightMm = 10, bottomMm = 10;
    LabelGrid grid; // one label a page unless a sheet of several

    bool operator==(const PageSetup &) const = default;
};

inline constexpr int CustomPaperSize = 256;

// A named paper size; `portraitMm` is its size standing upright.
struct PaperKind {
    int code = CustomPaperSize;
    QString name;
    QSizeF portraitMm;
};

// The paper sizes offered by name, the custom size last.
const QList<PaperKind> &paperKinds();

// The page's setup; its grid from the data band that prints in columns.
PageSetup pageSetupOf(const labels::Page &page);
// Sets the paper and margins. A sheet of several labels puts the page's
// objects into the label band (made when there is none: "Etiquetas", over
// the dataset "Etiquetas", kept inside one label) and sets its columns, its
// height and the gap down; back to one label a page, a band made so gives
// its objects back to the page and goes.
void applyPageSetup(labels::Page &page, const PageSetup &setup);

// The dataset a sheet's label band made here prints from.
inline const QString SheetDataset = QStringLiteral("Etiquetas");

// The setup in an orientation: the sheet's sides swap when they say the other
// one (a square sheet stays portrait).
PageSetup withOrientation(PageSetup setup, bool landscape);
// The setup with sides of the user's own; the orientation follows them.
PageSetup withSize(PageSetup setup, const QSizeF &paperMm);
// The setup with a named paper size (its sides in the setup's orientation);
// the custom size keeps the current sides.
PageSetup withPaperSize(PageSetup setup, int code);

// The setup for a label of a roll or sheet: its sides, custom paper, no
// margins (a label is printed to its edges).
PageSetup withLabelSize(PageSetup setup, const QSizeF &paperMm);

// The setup for a product of the catalogue: a roll or a single label as
// withLabelSize(); a sheet of several labels takes the sheet as the page
// (named by its paper code when it has one), the first label's corner as
// the left and top margins and the labels as the grid.
PageSetup withLabelStock(PageSetup setup, const LabelStock &stock);

// Empty when the setup is usable, else the user's message: the printable area
// must keep at least one millimetre each way.
QString pageSetupProblem(const PageSetup &setup);

} // namespace pesavanti::designer
