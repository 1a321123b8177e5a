#pragma once

#include "labels/model/template.h"
#include "labels/model/xmltree.h"

#include <QString>

#include <memory>
#include <vector>

class QMimeData;

// Objects on the clipboard, free of widgets: written as the template's own
// XML (a report page holding the objects' elements, everything the model
// does not describe kept), under the designer's MIME type and as plain text.
namespace pesavanti::designer {

inline const QString ObjectsMimeType = QStringLiteral("application/x-pesavanti-objects+xml");

// The objects read back, each with the element it came from (object.element
// points into `elements`).
struct ClipboardObjects {
    std::vector<labels::ReportObject> objects;
    std::vector<std::unique_ptr<labels::XmlElement>> elements;
};

QString objectsToXml(const std::vector<labels::ReportObject> &objects);
// Also takes a whole template's text: the objects of its first page, its
// bands' included. Throws pesavanti::Error (Spanish) for text that holds no
// objects.
ClipboardObjects objectsFromXml(const QString &text);

std::unique_ptr<QMimeData> objectsToMimeData(const std::vector<labels::ReportObject> &objects);
// The objects' XML on the clipboard (the designer's type, else text that
// looks like it or like a template); empty when there is none.
QString objectsXmlOf(const QMimeData &data);

} // namespace pesavanti::designer
