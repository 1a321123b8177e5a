/*
 * Extracts the RTF of a rich text element. A hex RichEdit attribute is decoded directly. Otherwise
 * the hex PropData Delphi stream is scanned for a RichEdit property, and stream errors become
 * FormatError with the element's line.
 */
#include "labels/model/kindreaders.h"

#include "common/error.h"
#include "labels/model/delphistream.h"
#include "labels/model/xmltree.h"

namespace pesavanti::labels::richtext {

QByteArray readRtf(const XmlElement &e)
{
    // Some writers keep the RTF itself hex-encoded in a RichEdit attribute.
    if (e.hasAttribute(u"RichEdit")) {
        const std::optional<QByteArray> rtf = delphi::fromHex(e.attribute(u"RichEdit"));
        if (!rtf)
            throw FormatError {e.line(), QStringLiteral("RichEdit no es hexadecimal")};
        return *rtf;
    }
    const QString hex = e.attribute(u"PropData");
    if (hex.isEmpty())
        return {};
    const std::optional<QByteArray> stream = delphi::fromHex(hex);
    if (!stream)
        throw FormatError {e.line(), QStringLiteral("PropData no es hexadecimal")};
    try {
        for (const delphi::PropertyRange &property : delphi::properties(*stream)) {
            if (property.name != QLatin1String("RichEdit"))
                continue;
            delphi::StreamReader reader(*stream, property.valueStart);
            // Returns at the first property named RichEdit; any later one is ignored.
            return reader.readValue().toByteArray();
        }
    } catch (const delphi::StreamError &error) {
        throw FormatError {e.line(), error.reason};
    }
    // A PropData stream without a RichEdit property yields an empty document, the same as a
    // missing PropData.
    return {};
}

} // namespace pesavanti::labels::richtext
