#include "designer/pagesetup.h"

#include "designer/labelsizes.h"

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

PageSetup pageSetupOf(const labels::Page &page)
{
    // The orientation is what the sheet's sides say, whatever flag the file
    // carries: the sides are what prints.
    return {page.paperMm,     page.paperSize,     isLandscape(page.paperMm), page.leftMarginMm,
            page.topMarginMm, page.rightMarginMm, page.bottomMarginMm};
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
