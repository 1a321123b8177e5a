/*
 * Converts designer objects to a report page's XML and back, and carries that XML on the
 * clipboard. Writing builds a TfrxReport root with one page element, clones each object's element
 * under it, and lets syncPages write the model's values into those clones. Reading parses the
 * text, finds a report page (the root itself or its first page child), reads it, and detaches
 * every object's element from the parsed document so the result owns it. The MIME helpers store
 * the XML both under the designer's type and as plain text, and accept plain text that begins like
 * a page or a template.
 */
#include "designer/clipboard.h"

#include "common/error.h"
#include "labels/model/reportitems.h"

#include <QMimeData>

#include <iterator>

namespace pesavanti::designer {

using labels::ReportObject;
using labels::XmlElement;

namespace {

const QString PageName = QStringLiteral("Portapapeles");

} // namespace

QString objectsToXml(const std::vector<ReportObject> &objects)
{
    XmlElement root(QStringLiteral("TfrxReport"));
    XmlElement *pageElement
        = root.insertChild(std::make_unique<XmlElement>(labels::items::reportPageClass()));
    std::vector<labels::Page> pages(1);
    labels::Page &page = pages.front();
    page.name = PageName;
    page.element = pageElement;
    // The object is taken by value, so re-pointing its element at the clone changes only this
    // copy; the caller's objects stay on their own elements.
    for (ReportObject object : objects) {
        // A copy of the object's element keeps what the model does not describe.
        object.element
            = object.element ? pageElement->insertChild(object.element->clone()) : nullptr;
        page.objects.push_back(std::move(object));
    }
    // syncPages writes the model's properties into the cloned elements; only the page element's
    // text is returned, without the TfrxReport root around it.
    labels::items::syncPages(pages, root);
    return pageElement->toString();
}

ClipboardObjects objectsFromXml(const QString &text)
{
    const QString noObjects = QStringLiteral("El portapapeles no contiene objetos del diseñador.");
    labels::XmlDocument document;
    try {
        document = labels::XmlDocument::parse(text);
    } catch (const labels::FormatError &) {
        throw Error(noObjects);
    }
    // Our own text is a report page; a whole template's text gives its first page.
    XmlElement *pageElement = document.root();
    if (pageElement && pageElement->name() != labels::items::reportPageClass())
        pageElement = pageElement->firstChild(labels::items::reportPageClass());
    if (!pageElement)
        throw Error(noObjects);
    labels::Page page;
    try {
        page = labels::items::readPage(*pageElement);
    } catch (const labels::FormatError &error) {
        throw Error(
            QStringLiteral("Los objetos del portapapeles no se pueden leer: %1").arg(error.reason));
    }
    // The page's own objects, then those of its bands (their boxes relative
    // to their bands).
    std::vector<ReportObject> objects = std::move(page.objects);
    for (labels::Band &band : page.bands)
        std::move(band.objects.begin(), band.objects.end(), std::back_inserter(objects));
    ClipboardObjects result;
    for (ReportObject &object : objects) {
        // Each element is detached from the parsed document and kept in result.elements, so it
        // outlives `document`, which is destroyed on return; object.element is then re-pointed at
        // that kept element.
        result.elements.push_back(object.element->parent()->takeChild(object.element));
        object.element = result.elements.back().get();
        result.objects.push_back(std::move(object));
    }
    // A page that reads but holds no objects gets the same message as text that is not XML.
    if (result.objects.empty())
        throw Error(noObjects);
    return result;
}

std::unique_ptr<QMimeData> objectsToMimeData(const std::vector<ReportObject> &objects)
{
    auto data = std::make_unique<QMimeData>();
    const QString xml = objectsToXml(objects);
    data->setData(ObjectsMimeType, xml.toUtf8());
    data->setText(xml);
    return data;
}

QString objectsXmlOf(const QMimeData &data)
{
    if (data.hasFormat(ObjectsMimeType))
        return QString::fromUtf8(data.data(ObjectsMimeType));
    const QString text = data.text().trimmed();
    if (text.startsWith(QLatin1Char('<') + labels::items::reportPageClass())
        || text.startsWith(QStringLiteral("<TfrxReport"))
        || (text.startsWith(QStringLiteral("<?xml"))
            && text.contains(QStringLiteral("<TfrxReport"))))
        return text;
    return QString();
}

} // namespace pesavanti::designer
