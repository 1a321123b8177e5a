#include "labels/picturedata.h"

#include "labels/delphistream.h"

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

QByteArray pictureFromPropData(QStringView hex)
{
    const std::optional<QByteArray> stream = delphi::fromHex(hex);
    if (!stream)
        throw delphi::StreamError {QStringLiteral("Picture.PropData no es hexadecimal")};
    for (const delphi::PropertyRange &property : delphi::properties(*stream)) {
        if (property.name != QLatin1String("Data"))
            continue;
        delphi::StreamReader reader(*stream, property.valueStart);
        const QByteArray data = reader.readValue().toByteArray();
        if (data.isEmpty())
            return {};
        const qsizetype classLength = quint8(data[0]);
        QByteArrayView payload = QByteArrayView(data).sliced(qMin(data.size(), 1 + classLength));
        if (!isImageFile(payload) && payload.size() >= 4) {
            quint32 size = 0;
            for (int i = 3; i >= 0; --i)
                size = (size << 8) | quint8(payload[i]);
            if (size == quint32(payload.size() - 4))
                payload = payload.sliced(4);
        }
        return payload.toByteArray();
    }
    return {};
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
