#pragma once

#include <QByteArray>

namespace pesavanti::labels::exports {

// How a PDF viewer opens the labels we write: tool bar, menu bar and window
// controls shown, the window neither fitted nor centred, and no print
// scaling, so that a label printed from the viewer keeps its size.
//
// Returns the bytes to append to `pdf` (an incremental update that gives its
// catalogue these viewer preferences), or nothing when the file already has
// them or is not laid out as a PDF with a classic cross-reference table,
// whose catalogue can be read.
QByteArray viewerPreferencesUpdate(const QByteArray &pdf);

} // namespace pesavanti::labels::exports
