#pragma once

#include <QByteArray>

namespace pesavanti::labels {

class XmlElement;

namespace richtext {

// The RTF document of a rich text object (its RichEdit stream, kept
// hex-encoded in PropData); empty when it has none. Throws FormatError for a
// stream that does not follow the format.
QByteArray readRtf(const XmlElement &e);

} // namespace richtext
} // namespace pesavanti::labels
