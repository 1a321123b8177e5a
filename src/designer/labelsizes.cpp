/*
 * Lists named common thermal label sizes, finds a size among them within a small tolerance, and
 * tells landscape from portrait.
 */
#include "designer/labelsizes.h"

#include <cmath>

namespace pesavanti::designer {

const QList<LabelSize> &commonLabelSizes()
{
    // Built once on first call; later calls return the same list.
    static const QList<LabelSize> sizes = [] {
        const QSizeF sides[] = {{40, 30}, {50, 30}, {58, 40}, {60, 40}, {100, 50}, {100, 150}};
        QList<LabelSize> named;
        for (const QSizeF &size : sides)
            named << LabelSize {
                QStringLiteral("Etiqueta %1 x %2 mm").arg(size.width()).arg(size.height()), size};
        return named;
    }();
    return sizes;
}

int commonLabelSizeIndex(const QSizeF &sizeMm)
{
    const QList<LabelSize> &sizes = commonLabelSizes();
    for (int i = 0; i < sizes.size(); ++i) {
        // Each side must be within 0.05 mm: 40.03 x 30 matches "Etiqueta 40 x 30 mm" at index 0;
        // 40.1 x 30 gives -1.
        if (std::abs(sizes[i].sizeMm.width() - sizeMm.width()) < 0.05
            && std::abs(sizes[i].sizeMm.height() - sizeMm.height()) < 0.05)
            return i;
    }
    return -1;
}

bool isLandscape(const QSizeF &sizeMm)
{
    // Equal sides count as portrait.
    return sizeMm.width() > sizeMm.height();
}

} // namespace pesavanti::designer
