#pragma once

#include <QByteArray>
#include <QString>

// Pictures in template files: a Picture.PropData attribute holds, hex-encoded,
// the Delphi stream of the picture's "Data" property: the graphic's class name
// and its data, which for most classes is the image file itself, for some
// preceded by its size.
namespace pesavanti::labels::fr3 {

// The image file's bytes; empty when the stream holds no picture. Throws
// delphi::StreamError for a damaged stream.
QByteArray pictureFromPropData(QStringView hex);
// Empty for no picture.
QString pictureToPropData(const QByteArray &image);

} // namespace pesavanti::labels::fr3
