#pragma once

#include <QByteArray>

namespace pesavanti::labels::exports {

// The text layer of a PDF that Qt wrote, as readers search and copy it:
// the glyphs of shaped Arabic text are drawn in their presentation forms
// (initial, medial, final, ligatures), and the fonts' ToUnicode maps give
// those forms. Each such form is mapped to the letters it shows (U+FEDF to
// U+0644, the lam-alef ligature to lam and alef), so the layer carries the
// logical text; readers already give it in reading order.
//
// Returns the PDF with its maps so changed and its cross-reference table
// moved to match, or `pdf` unchanged when no map names a presentation form
// or the file is not laid out as Qt writes it (one classic table).
QByteArray withLogicalText(const QByteArray &pdf);

} // namespace pesavanti::labels::exports
