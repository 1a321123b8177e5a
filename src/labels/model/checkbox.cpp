/*
 * Reads a check box's checked state (true when absent), its check and uncheck styles, and its
 * check colour into a ReportObject.
 */
#include "labels/model/kindreaders.h"

#include "labels/model/propertyvalues.h"
#include "labels/model/xmltree.h"

namespace pesavanti::labels::checkbox {

void read(const XmlElement &e, ReportObject &object)
{
    object.checked = fr3::boolean(e, u"Checked", true);
    // Styles are set only when their attribute is present, so an absent one leaves the object's
    // existing value.
    if (e.hasAttribute(u"CheckStyle"))
        object.checkStyle = e.attribute(u"CheckStyle");
    if (e.hasAttribute(u"UncheckStyle"))
        object.uncheckStyle = e.attribute(u"UncheckStyle");
    object.checkColor = fr3::color(e, u"CheckColor", QColor(Qt::black));
    // A colour that does not parse also falls back to black.
    if (!object.checkColor.isValid())
        object.checkColor = Qt::black;
}

} // namespace pesavanti::labels::checkbox
