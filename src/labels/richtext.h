#pragma once

#include "labels/template.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QPainter;

namespace pesavanti::labels {

class XmlElement;

namespace richtext {

// The RTF document of a rich text object (its RichEdit stream, kept
// hex-encoded in PropData); empty when it has none. Throws FormatError for a
// stream that does not follow the format.
QByteArray readRtf(const XmlElement &e);

// The document's text with its basic formatting (font, size, bold, italic,
// underline, colour; paragraphs and their alignment) as HTML for Qt's text
// layout, sizes in pixels at 96 dpi. `expand` receives each paragraph's runs
// of equally formatted text (a run with an open '[' takes the following runs
// in until it closes) and gives their text with [expressions] replaced; it
// may throw. Destinations that draw nothing (font and colour tables, styles,
// document information, embedded pictures) are read and left out.
QString toHtml(const QByteArray &rtf, const std::function<QString(const QString &)> &expand);

// Paints `html` (from toHtml) in `box`, inside the object's gaps. The
// painter's units are dots; `dotsPerPx` dots make one 96-dpi pixel.
void paint(QPainter &painter, const ReportObject &object, const QString &html, const QRectF &box,
           double dotsPerPx);

} // namespace richtext
} // namespace pesavanti::labels
