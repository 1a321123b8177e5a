#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace pesavanti::labels::richtext {

// The document's text with its basic formatting (font, size, bold, italic,
// underline, colour; paragraphs and their alignment) as HTML for Qt's text
// layout, sizes in pixels at 96 dpi. `expand` receives each paragraph's runs
// of equally formatted text (a run with an open '[' takes the following runs
// in until it closes) and gives their text with [expressions] replaced; it
// may throw. Destinations that draw nothing (font and colour tables, styles,
// document information, embedded pictures) are read and left out.
QString toHtml(const QByteArray &rtf, const std::function<QString(const QString &)> &expand);

} // namespace pesavanti::labels::richtext
