#include "labels/exports/exportformat.h"

#include "common/error.h"

#include <QSaveFile>

#include <array>
#include <utility>

namespace pesavanti::labels::exports {

namespace {

constexpr std::array<std::pair<Format, const char *>, 10> Extensions {{
    {Format::Pdf, "pdf"},
    {Format::Png, "png"},
    {Format::Jpeg, "jpg"},
    {Format::Bmp, "bmp"},
    {Format::Tiff, "tif"},
    {Format::Csv, "csv"},
    {Format::Text, "txt"},
    {Format::Html, "html"},
    {Format::XmlSpreadsheet, "xml"},
    {Format::Xlsx, "xlsx"},
}};

} // namespace

QString extensionOf(Format format)
{
    for (const auto &[known, extension] : Extensions) {
        if (known == format)
            return QLatin1String(extension);
    }
    return {};
}

bool isImage(Format format)
{
    return format == Format::Png || format == Format::Jpeg || format == Format::Bmp
        || format == Format::Tiff;
}

void checkResolution(int dotsPerInch)
{
    if (dotsPerInch < 1 || dotsPerInch > MaxDotsPerInch)
        throw Error(QStringLiteral("La resolución %1 no es válida: debe estar entre 1 y %2 ppp.")
                        .arg(dotsPerInch)
                        .arg(MaxDotsPerInch));
}

void writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(
            QStringLiteral("No se pudo crear el archivo «%1»: %2.").arg(path, file.errorString()));
    file.write(bytes);
    if (!file.commit())
        throw Error(QStringLiteral("No se pudo escribir el archivo «%1»: %2.")
                        .arg(path, file.errorString()));
}

} // namespace pesavanti::labels::exports
