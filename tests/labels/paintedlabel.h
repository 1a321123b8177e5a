#pragma once

// A prepared label painted into an image through the one painting path, and
// what tests measure on it.

#include "labels/paint/preparedpage.h"
#include "labels/paint/renderer.h"

#include <QImage>
#include <QPainter>
#include <QtMath>

namespace pesavanti::test {

// The page painted at the given resolution on white.
inline QImage paintToImage(const labels::PreparedPage &page, double dpi)
{
    const double dotsPerMm = dpi / 25.4;
    QImage image(qCeil(page.paperMm.width() * dotsPerMm), qCeil(page.paperMm.height() * dotsPerMm),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    labels::paintPage(painter, page, dpi);
    return image;
}

// The bounding box of the dots darker than the threshold (a grey level).
inline QRect inkBounds(const QImage &image, int threshold = 128)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < threshold)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace pesavanti::test
