#pragma once

#include "labels/model/template.h"

#include <QList>
#include <QSizeF>
#include <QString>

namespace pesavanti::designer {

// A page's paper and margins, as the page setup dialog edits them (mm).
// `paperMm` is the sheet as printed: already turned for landscape, and
// `landscape` says what its sides say (wider than tall).
struct PageSetup {
    QSizeF paperMm {210, 297};
    int paperSize = 9; // Windows paper code; CustomPaperSize for a size of the user's own
    bool landscape = false;
    double leftMm = 10, topMm = 10, rightMm = 10, bottomMm = 10;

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

PageSetup pageSetupOf(const labels::Page &page);
void applyPageSetup(labels::Page &page, const PageSetup &setup);

// The setup in an orientation: the sheet's sides swap when they say the other
// one (a square sheet stays portrait).
PageSetup withOrientation(PageSetup setup, bool landscape);
// The setup with sides of the user's own; the orientation follows them.
PageSetup withSize(PageSetup setup, const QSizeF &paperMm);
// The setup with a named paper size (its sides in the setup's orientation);
// the custom size keeps the current sides.
PageSetup withPaperSize(PageSetup setup, int code);

// Empty when the setup is usable, else the user's message: the printable area
// must keep at least one millimetre each way.
QString pageSetupProblem(const PageSetup &setup);

} // namespace pesavanti::designer
