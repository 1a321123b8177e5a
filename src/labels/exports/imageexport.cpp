#include "labels/exports/imageexport.h"

#include "common/error.h"
#include "labels/exports/pagesink.h"
#include "labels/paint/renderer.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace pesavanti::labels::exports {

namespace {

// Room around an object painted alone (mm): frames are drawn centred on the
// box's edges.
constexpr double ObjectMarginMm = 0.5;
// JPEG quality (0-100) of the image export.
constexpr int JpegQuality = 90;

QImage blankImage(const QSizeF &mm, int dotsPerInch, QImage::Format format)
{
    const double dotsPerMm = dotsPerInch / 25.4;
    QImage image(std::max(1, int(std::ceil(mm.width() * dotsPerMm - 1e-6))),
                 std::max(1, int(std::ceil(mm.height() * dotsPerMm - 1e-6))), format);
    if (image.isNull())
        throw Error(QStringLiteral("No hay memoria suficiente para una imagen de %1 ppp.")
                        .arg(dotsPerInch));
    const int dotsPerMetre = int(std::lround(dotsPerInch / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    return image;
}

const char *writerFormat(Format format)
{
    switch (format) {
    case Format::Png:
        return "png";
    case Format::Jpeg:
        return "jpeg";
    case Format::Bmp:
        return "bmp";
    case Format::Tiff:
        return "tiff";
    default:
        throw Error(QStringLiteral("Ese formato no es un formato de imagen."));
    }
}

} // namespace

QImage pageImage(const PreparedPage &page, int dotsPerInch)
{
    QImage image = blankImage(page.paperMm, dotsPerInch, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, page, dotsPerInch);
    return image;
}

ObjectPicture objectPicture(const PreparedObject &object, int dotsPerInch)
{
    const QRectF box = object.object.geometry.normalized().adjusted(
        -ObjectMarginMm, -ObjectMarginMm, ObjectMarginMm, ObjectMarginMm);
    PreparedPage alone;
    alone.paperMm = box.size();
    alone.objects.push_back(object);
    QRectF &geometry = alone.objects.back().object.geometry;
    geometry.translate(-box.topLeft());
    QImage image = blankImage(box.size(), dotsPerInch, QImage::Format_ARGB32_Premultiplied);
    // A barcode keeps its light background: scanners need the quiet zone.
    image.fill(object.object.kind == ObjectKind::Barcode ? QColor(Qt::white)
                                                         : QColor(Qt::transparent));
    {
        QPainter painter(&image);
        paintPage(painter, alone, dotsPerInch);
    }
    return {image, box};
}

QString imageFileName(const QString &path, int index, const QString &extension)
{
    if (index == 0)
        return path;
    const QFileInfo target(path);
    return target.dir().filePath(QStringLiteral("%1-%2.%3")
                                     .arg(target.completeBaseName())
                                     .arg(index + 1)
                                     .arg(target.suffix().isEmpty() ? extension : target.suffix()));
}

QStringList imageFileNames(const QString &path, int pages, const QString &extension)
{
    QStringList names;
    for (int index = 0; index < pages; ++index)
        names << imageFileName(path, index, extension);
    return names;
}

void writeImage(const QImage &image, const QString &path, Format format)
{
    const QByteArray name = writerFormat(format);
    if (!QImageWriter::supportedImageFormats().contains(name))
        throw Error(QStringLiteral("Este equipo no puede escribir imágenes %1: falta el "
                                   "complemento de formatos de imagen de Qt.")
                        .arg(QString::fromLatin1(name).toUpper()));
    writeFile(path, [&](QIODevice &output) {
        QImageWriter writer(&output, name);
        if (format == Format::Jpeg)
            writer.setQuality(JpegQuality);
        if (format == Format::Tiff)
            writer.setCompression(1); // LZW: barcodes compress well
        return writer.write(image);
    });
}

void exportImages(const std::vector<PreparedPage> &pages, const QString &path, Format format,
                  const Options &options)
{
    checkResolution(options.dotsPerInch);
    writerFormat(format); // refuses a format that is not an image's
    for (const QString &file : imageFileNames(path, int(pages.size()), extensionOf(format)))
        checkOutputPath(file);
    const std::unique_ptr<PageSink> sink = pageSink(format, path, QString(), options);
    int done = 0;
    for (const PreparedPage &page : pages) {
        sink->add(page);
        report(options, ++done, int(pages.size()));
    }
    sink->finish();
}

} // namespace pesavanti::labels::exports
