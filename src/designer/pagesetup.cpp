#include "designer/pagesetup.h"

#include "designer/labelsizes.h"
#include "designer/labelstocks.h"
#include "designer/placement.h"

#include <cmath>

namespace pesavanti::designer {

const QList<PaperKind> &paperKinds()
{
    static const QList<PaperKind> kinds {
        {9, QStringLiteral("A4"), {210, 297}},
        {11, QStringLiteral("A5"), {148, 210}},
        {70, QStringLiteral("A6"), {105, 148}},
        {1, QStringLiteral("Carta"), {215.9, 279.4}},
        {5, QStringLiteral("Oficio"), {215.9, 355.6}},
        {CustomPaperSize, QStringLiteral("Personalizado"), {}},
    };
    return kinds;
}

namespace {

// Lengths closer than this are the same (mm).
constexpr double SameMm = 0.01;
// A sheet's last row counts when margins rounded to a tenth cut it this much (mm).
constexpr double RowSlackMm = 0.5;

const QString SheetBandName = QStringLiteral("Etiquetas");
const QString GapBandName = QStringLiteral("EtiquetasSeparacion");

// The band of a sheet's labels made here: its objects go back to the page.
bool madeHere(const labels::Band &band)
{
    return band.name == SheetBandName && band.dataSetName == SheetDataset;
}

// The data band that prints the labels of a sheet: the first master data
// band printed in columns (or made here, also for a sheet of one column).
labels::Band *labelBand(labels::Page &page)
{
    for (labels::Band &band : page.bands) {
        if (band.kind == labels::BandKind::MasterData && (band.columns > 1 || madeHere(band)))
            return &band;
    }
    return nullptr;
}

const labels::Band *labelBand(const labels::Page &page)
{
    return labelBand(const_cast<labels::Page &>(page));
}

// The child band that only keeps the gap below a label: no objects of its own.
labels::Band *gapBand(labels::Page &page, const labels::Band &label)
{
    for (labels::Band &band : page.bands) {
        if (!label.childName.isEmpty()
            && band.name.compare(label.childName, Qt::CaseInsensitive) == 0
            && band.kind == labels::BandKind::Child && band.objects.empty())
            return &band;
    }
    return nullptr;
}

void removeBand(labels::Page &page, const QString &name)
{
    std::erase_if(page.bands, [&name](const labels::Band &band) { return band.name == name; });
}

labels::Band newBand(labels::BandKind kind, const QString &name)
{
    labels::Band band;
    band.kind = kind;
    band.name = name;
    return band; // its class follows its kind when saved
}

void applyGrid(labels::Page &page, const LabelGrid &grid)
{
    labels::Band *band = labelBand(page);
    if (!grid.isSheet()) {
        if (!band)
            return;
        if (madeHere(*band)) {
            for (labels::ReportObject &object : band->objects)
                page.objects.push_back(std::move(object));
            const QString name = band->name;
            if (const labels::Band *gap = gapBand(page, *band))
                removeBand(page, gap->name);
            removeBand(page, name);
        } else {
            band->columns = 1;
        }
        return;
    }
    if (!band) {
        // The labels come from data: the page's objects make one label.
        labels::Band made = newBand(labels::BandKind::MasterData, SheetBandName);
        made.dataSetName = SheetDataset;
        made.objects = std::move(page.objects);
        page.objects.clear();
        page.bands.insert(page.bands.begin(), std::move(made));
        band = &page.bands.front();
        band->columnWidthMm = band->heightMm = -1; // its objects are put in the label below
    }
    // What lies outside a label of a new size is brought inside it.
    const bool resized = band->columnWidthMm != grid.labelMm.width()
        || band->heightMm != grid.labelMm.height();
    band->columns = grid.columns;
    band->columnWidthMm = grid.labelMm.width();
    band->columnGapMm = grid.gapMm.width();
    band->heightMm = grid.labelMm.height();
    const QRectF cell(QPointF(), grid.labelMm);
    for (labels::ReportObject &object : band->objects) {
        if (resized)
            object.geometry = keptInside(object.geometry.normalized(), cell);
    }
    // The gap down: a child band of that height after each row's labels.
    labels::Band *gap = gapBand(page, *band);
    if (grid.gapMm.height() <= SameMm) {
        if (gap) {
            const QString name = gap->name;
            band->childName.clear();
            removeBand(page, name);
        }
        return;
    }
    if (!gap) {
        labels::Band made = newBand(labels::BandKind::Child, GapBandName);
        band->childName = made.name;
        page.bands.push_back(std::move(made));
        band = labelBand(page);
        gap = &page.bands.back();
    }
    gap->heightMm = grid.gapMm.height();
    gap->topMm = band->heightMm;
}

} // namespace

PageSetup pageSetupOf(const labels::Page &page)
{
    // The orientation is what the sheet's sides say, whatever flag the file
    // carries: the sides are what prints.
    PageSetup setup {page.paperMm,     page.paperSize,     isLandscape(page.paperMm),
                     page.leftMarginMm, page.topMarginMm, page.rightMarginMm,
                     page.bottomMarginMm, {}};
    if (const labels::Band *band = labelBand(page)) {
        LabelGrid &grid = setup.grid;
        grid.columns = band->columns;
        grid.labelMm = QSizeF(band->columnWidthMm, band->heightMm);
        grid.gapMm.setWidth(band->columnGapMm);
        if (const labels::Band *gap = gapBand(const_cast<labels::Page &>(page), *band))
            grid.gapMm.setHeight(gap->heightMm);
        const double step = grid.labelMm.height() + grid.gapMm.height();
        const double printable = page.paperMm.height() - page.topMarginMm - page.bottomMarginMm;
        grid.rows = step > 0 ? std::max(1, int(std::floor((printable + RowSlackMm) / step))) : 1;
    }
    return setup;
}

void applyPageSetup(labels::Page &page, const PageSetup &setup)
{
    page.paperMm = setup.paperMm;
    page.paperSize = setup.paperSize;
    page.landscape = isLandscape(setup.paperMm);
    page.leftMarginMm = setup.leftMm;
    page.topMarginMm = setup.topMm;
    page.rightMarginMm = setup.rightMm;
    page.bottomMarginMm = setup.bottomMm;
    applyGrid(page, setup.grid);
}

PageSetup withOrientation(PageSetup setup, bool landscape)
{
    if (isLandscape(setup.paperMm) != landscape && setup.paperMm.width() != setup.paperMm.height())
        setup.paperMm.transpose();
    setup.landscape = isLandscape(setup.paperMm);
    return setup;
}

PageSetup withSize(PageSetup setup, const QSizeF &paperMm)
{
    setup.paperMm = paperMm;
    setup.landscape = isLandscape(paperMm);
    return setup;
}

PageSetup withPaperSize(PageSetup setup, int code)
{
    setup.paperSize = code;
    for (const PaperKind &kind : paperKinds()) {
        if (kind.code == code && code != CustomPaperSize)
            setup.paperMm = setup.landscape ? kind.portraitMm.transposed() : kind.portraitMm;
    }
    return setup;
}

PageSetup withLabelSize(PageSetup setup, const QSizeF &paperMm)
{
    setup = withSize(withPaperSize(setup, CustomPaperSize), paperMm);
    setup.leftMm = setup.topMm = setup.rightMm = setup.bottomMm = 0;
    setup.grid = {};
    return setup;
}

PageSetup withLabelStock(PageSetup setup, const LabelStock &stock)
{
    if (stock.isSingle())
        return withLabelSize(setup, stock.labelMm);
    setup = withSize(withPaperSize(setup, CustomPaperSize), stock.paperMm);
    for (const PaperKind &kind : paperKinds()) {
        const QSizeF upright = setup.landscape ? kind.portraitMm.transposed() : kind.portraitMm;
        if (kind.code != CustomPaperSize && std::abs(upright.width() - stock.paperMm.width()) < 0.5
            && std::abs(upright.height() - stock.paperMm.height()) < 0.5)
            setup.paperSize = kind.code;
    }
    LabelGrid &grid = setup.grid;
    grid.columns = stock.columns;
    grid.rows = stock.rows;
    grid.labelMm = stock.labelMm;
    grid.gapMm = QSizeF(std::max(0.0, stock.stepMm.width() - stock.labelMm.width()),
                        std::max(0.0, stock.stepMm.height() - stock.labelMm.height()));
    setup.leftMm = std::max(0.0, stock.firstMm.x());
    setup.topMm = std::max(0.0, stock.firstMm.y());
    // Down, the gap after the last row too: it is printed after each row,
    // and must not start a sheet of its own.
    const QSizeF used(grid.columns * stock.labelMm.width() + (grid.columns - 1) * grid.gapMm.width(),
                      grid.rows * (stock.labelMm.height() + grid.gapMm.height()));
    setup.rightMm = std::max(0.0, stock.paperMm.width() - setup.leftMm - used.width());
    setup.bottomMm = std::max(0.0, stock.paperMm.height() - setup.topMm - used.height());
    return setup;
}

QString pageSetupProblem(const PageSetup &setup)
{
    if (setup.leftMm < 0 || setup.rightMm < 0 || setup.topMm < 0 || setup.bottomMm < 0)
        return QStringLiteral("Los márgenes no pueden ser negativos.");
    if (setup.paperMm.width() - setup.leftMm - setup.rightMm < 1
        || setup.paperMm.height() - setup.topMm - setup.bottomMm < 1)
        return QStringLiteral("Los márgenes no dejan espacio para la etiqueta en el papel.");
    return {};
}

} // namespace pesavanti::designer
