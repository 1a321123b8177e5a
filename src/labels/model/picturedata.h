#pragma once

#include <QByteArray>
#include <QString>

// Pictures in template files: a Picture.PropData attribute holds, hex-encoded,
// the Delphi stream of the picture's "Data" property: the graphic's class name
// and its data, which for most classes is the image file itself, for some
// preceded by its size.
namespace pesavanti::labels::fr3 {

struct StoredPicture {
    QByteArray image; // the image file's bytes (PNG, JPEG, BMP, GIF, ...)
    // Not empty when a picture is stored in a form this engine cannot draw
    // (a Windows metafile, an unknown graphic class): names the form.
    QString unreadableForm;
};

// The picture of a Picture.PropData stream in any of the forms the designers
// write: the VCL graphic classes (class name, then the file, some preceded by
// its size) and the FireMonkey bitmap stream (a binary property holding the
// PNG after its size). Nothing stored: both fields empty. Throws
// delphi::StreamError for a damaged stream.
StoredPicture readPicture(QStringView hex);
// The image file's bytes; empty when the stream holds no picture or one in a
// form this engine cannot draw. Throws delphi::StreamError for a damaged
// stream.
QByteArray pictureFromPropData(QStringView hex);
// Empty for no picture.
QString pictureToPropData(const QByteArray &image);

} // namespace pesavanti::labels::fr3
