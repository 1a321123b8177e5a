#include "labels/model/picturedata.h"

#include "labels/model/delphistream.h"

#include <optional>

namespace pesavanti::labels::fr3 {

namespace {

bool isImageFile(QByteArrayView data)
{
    return data.startsWith("\x89PNG") || data.startsWith("\xFF\xD8") || data.startsWith("BM")
        || data.startsWith("GIF8");
}

QByteArray littleEndian32(qsizetype value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((quint32(value) >> (8 * i)) & 0xFF);
    return bytes;
}

} // namespace

namespace {

bool isMetafile(QByteArrayView data)
{
    // Placeable WMF, or an EMF header (record type 1 with " EMF" at 40).
    return data.startsWith("\xD7\xCD\xC6\x9A")
        || (data.startsWith(QByteArrayView("\x01\x00\x00\x00", 4)) && data.size() > 44
            && data.sliced(40, 4) == " EMF");
}

// The image inside a graphic's data: the file itself or the file after a
// size field (4 bytes in VCL streams, 8 in FireMonkey's).
std::optional<QByteArrayView> findImage(QByteArrayView data)
{
    for (qsizetype offset : {0, 4, 8}) {
        if (data.size() > offset && isImageFile(data.sliced(offset)))
            return data.sliced(offset);
    }
    return std::nullopt;
}

StoredPicture pictureFromGraphic(const QByteArray &data, bool withClassName)
{
    if (data.isEmpty())
        return {};
    QString className;
    QByteArrayView payload(data);
    if (withClassName && !isImageFile(payload)) {
        const qsizetype classLength = quint8(data[0]);
        className = QString::fromLatin1(data.mid(1, classLength));
        payload = payload.sliced(qMin(data.size(), 1 + classLength));
    }
    if (payload.isEmpty())
        return {};
    if (const std::optional<QByteArrayView> image = findImage(payload))
        return {image->toByteArray(), {}};
    if (isMetafile(payload) || isMetafile(payload.sliced(qMin(payload.size(), 4)))
        || className.contains(QLatin1String("Metafile"), Qt::CaseInsensitive))
        return {{}, QStringLiteral("metarchivo de Windows")};
    return {{},
            className.isEmpty() ? QStringLiteral("formato desconocido")
                                : QStringLiteral("formato «%1»").arg(className)};
}

} // namespace

StoredPicture readPicture(QStringView hex)
{
    if (hex.isEmpty())
        return {};
    const std::optional<QByteArray> stream = delphi::fromHex(hex);
    if (!stream)
        throw delphi::StreamError {QStringLiteral("Picture.PropData no es hexadecimal")};
    if (isImageFile(*stream))
        return {*stream, {}};
    for (const delphi::PropertyRange &property : delphi::properties(*stream)) {
        delphi::StreamReader reader(*stream, property.valueStart);
        const QVariant value = reader.readValue();
        if (value.typeId() != QMetaType::QByteArray)
            continue;
        // VCL: "Data" holds the class name first; FireMonkey's bitmap
        // properties ("PNG", "Bitmap", ...) hold the file after its size.
        return pictureFromGraphic(value.toByteArray(), property.name == QLatin1String("Data"));
    }
    return {};
}

QByteArray pictureFromPropData(QStringView hex)
{
    return readPicture(hex).image;
}

QString pictureToPropData(const QByteArray &image)
{
    if (image.isEmpty())
        return {};
    // The class that the designer's own image types use; JPEG and bitmap data
    // carry their size first.
    QByteArray graphic;
    if (image.startsWith("\xFF\xD8"))
        graphic = "\x0ATJPEGImage" + littleEndian32(image.size()) + image;
    else if (image.startsWith("BM"))
        graphic = "\x07TBitmap" + littleEndian32(image.size()) + image;
    else if (image.startsWith("GIF8"))
        graphic = "\x09TGIFImage" + image;
    else
        graphic = "\x09TPngImage" + image;
    const QByteArray stream = "\x04"
                              "Data"
                              "\x0A"
        + littleEndian32(graphic.size()) + graphic;
    return delphi::toHex(stream);
}

} // namespace pesavanti::labels::fr3
