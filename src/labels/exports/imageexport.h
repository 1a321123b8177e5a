#pragma once

#include "labels/exports/exportformat.h"
#include "labels/paint/preparedpage.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

namespace pesavanti::labels::exports {

// A page painted through the label painting path onto a white image of
// `dotsPerInch`, the resolution recorded in the image.
QImage pageImage(const PreparedPage &page, int dotsPerInch);

// One object painted alone, as the page would paint it, on a transparent
// image; `mm` is the part of the paper the image covers (the object's box
// with a small margin, so that frames and lines on its edges are whole).
struct ObjectPicture {
    QImage image;
    QRectF mm;
};
ObjectPicture objectPicture(const PreparedObject &object, int dotsPerInch);

// Writes one image per page in `format` (Png, Jpeg, Bmp or Tiff): the first
// to `path`, the next ones to NAME-2.EXT, NAME-3.EXT, ... beside it.
void exportImages(const std::vector<PreparedPage> &pages, const QString &path, Format format,
                  const Options &options = {});

// Writes one page's image to `path` in `format`; throws pesavanti::Error when
// this machine cannot write the format or the file.
void writeImage(const QImage &image, const QString &path, Format format);

// The file of the page at `index` (from 0): `path` for the first, NAME-2.EXT
// and on for the next ones; `extension` names them when `path` has none.
QString imageFileName(const QString &path, int index, const QString &extension);

// The files exportImages() writes for `pages` pages.
QStringList imageFileNames(const QString &path, int pages, const QString &extension);

} // namespace pesavanti::labels::exports
