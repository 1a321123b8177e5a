/*
 * Reads a gradient's colours and style into a ReportObject.
 */
#include "labels/model/kindreaders.h"

#include "labels/model/propertyvalues.h"
#include "labels/model/xmltree.h"

namespace pesavanti::labels::gradient {

void read(const XmlElement &e, ReportObject &object)
{
    // The begin colour falls back to Color, then to white. The style is set only when its
    // attribute is present.
    object.fill = fr3::color(e, u"BeginColor", fr3::color(e, u"Color", QColor(Qt::white)));
    object.endColor = fr3::color(e, u"EndColor", QColor(Qt::black));
    if (e.hasAttribute(u"Style"))
        object.gradientStyle = e.attribute(u"Style");
}

} // namespace pesavanti::labels::gradient
