/*
 * Reads and edits a report's variables and lists the datasets a template names. Variables live
 * either as item children of a <Variables> element or, in older files, as one property of a Delphi
 * stream hex-encoded in the root's PropData attribute. read prefers the element and parses the
 * stream only when there is none. set works through variablesElement, which on first use creates
 * the element, moves the stream's variables into it and cuts them from PropData; set then keeps
 * the tree and the caller's list in step.
 */
#include "labels/model/variables.h"

#include "common/numberformat.h"
#include "labels/model/delphistream.h"

#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

namespace pesavanti::labels::variables {

namespace {

const QString propData = QStringLiteral("PropData");

// The expression text of a value streamed as a Delphi variant.
QString valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return numbers::formatGeneral(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

// Some designer versions stream each item as the text of its XML
// attributes ("Name="X" Value="'1'"") instead of a collection.
Variable fromAttributeText(const QString &text)
{
    // Wrapping the text in an element lets QXmlStreamReader decode the attributes and their
    // entities. For example, Name="X" Value="'1'" gives the name X and the value '1' with its
    // quotes.
    QXmlStreamReader reader(QStringLiteral("<item %1/>").arg(text));
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) { }
    if (reader.hasError())
        throw delphi::StreamError {QStringLiteral("una variable de PropData no es válida")};
    return {reader.attributes().value(QLatin1String("Name")).toString(),
            reader.attributes().value(QLatin1String("Value")).toString()};
}

QList<Variable> fromStream(const QByteArray &stream, qsizetype valueStart)
{
    QList<Variable> list;
    delphi::StreamReader reader(stream, valueStart);
    // Type 14 starts the collection form; anything else is read as a list of attribute strings.
    if (reader.nextType() == 14) { // a collection of items with Name and Value
        reader.readCollectionBegin();
        while (!reader.endOfList()) {
            if (reader.nextType() >= 2 && reader.nextType() <= 4)
                reader.skipValue(); // the item's order
            reader.readListBegin();
            Variable variable;
            while (!reader.endOfList()) {
                const QString property = reader.readPropertyName();
                // Each property's value is read even when unused, so the reader stays positioned
                // at the next property. Names match regardless of case, and a later Name or Value
                // replaces an earlier one.
                const QVariant value = reader.readValue();
                if (property.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                    variable.name = valueText(value);
                else if (property.compare(QLatin1String("Value"), Qt::CaseInsensitive) == 0)
                    variable.value = valueText(value);
            }
            reader.readListEnd();
            // Each item adds one variable, even one without Name or Value.
            list += variable;
        }
        reader.readListEnd();
    } else {
        reader.readListBegin();
        while (!reader.endOfList())
            list += fromAttributeText(reader.readValue().toString());
        reader.readListEnd();
    }
    return list;
}

struct StreamVariables {
    QByteArray stream;
    delphi::PropertyRange range;
};

std::optional<StreamVariables> findInPropData(const XmlElement &root)
{
    if (!root.hasAttribute(propData))
        return std::nullopt;
    // PropData that is not hex, or whose stream cannot be walked, raises FormatError at the root's
    // line. The result keeps the whole stream plus the byte range of its Variables property, so
    // callers can either parse that property or cut it out.
    const std::optional<QByteArray> stream = delphi::fromHex(root.attribute(propData));
    if (!stream)
        throw FormatError {root.line(), QStringLiteral("PropData no es hexadecimal")};
    try {
        for (const delphi::PropertyRange &range : delphi::properties(*stream)) {
            if (range.name == QLatin1String("Variables"))
                return StreamVariables {*stream, range};
        }
    } catch (const delphi::StreamError &error) {
        throw FormatError {root.line(), error.reason};
    }
    return std::nullopt;
}

XmlElement &createElement(XmlElement &root)
{
    // The report's own lists come first, in this order, before the pages.
    const std::vector<XmlElement *> children = root.children();
    // The new element goes right after the last Datasets child, or first when there is none; with
    // the children Datasets and Page it lands at index 1.
    int index = 0;
    for (int i = 0; i < int(children.size()); ++i) {
        if (children[i]->name() == QLatin1String("Datasets"))
            index = i + 1;
    }
    return *root.insertChild(std::make_unique<XmlElement>(QStringLiteral("Variables")), index);
}

XmlElement &appendItem(XmlElement &list, const Variable &variable)
{
    auto item = std::make_unique<XmlElement>(QStringLiteral("item"));
    item->setAttribute(QStringLiteral("Name"), variable.name);
    // An empty value writes no Value attribute.
    if (!variable.value.isEmpty())
        item->setAttribute(QStringLiteral("Value"), variable.value);
    return *list.insertChild(std::move(item));
}

// Moves the variables of an old file's PropData into a <Variables> element.
XmlElement &variablesElement(XmlElement &root, const QList<Variable> &list)
{
    // An existing element is used as it is, and PropData is left untouched in that case.
    if (XmlElement *existing = root.firstChild(u"Variables"))
        return *existing;
    XmlElement &element = createElement(root);
    // The items are copied from `list`, which must be what read() gave, rather than re-read from
    // the stream. The Variables property's bytes are then cut out, and PropData is removed once no
    // property is left in it.
    if (const std::optional<StreamVariables> old = findInPropData(root)) {
        for (const Variable &variable : list)
            appendItem(element, variable);
        QByteArray rest = old->stream;
        rest.remove(old->range.start, old->range.end - old->range.start);
        if (delphi::properties(rest).empty())
            root.removeAttribute(propData);
        else
            root.setAttribute(propData, delphi::toHex(rest));
    }
    return element;
}

} // namespace

QList<Variable> read(const XmlElement &root)
{
    // The element takes precedence over PropData; only children named item that carry a Name
    // attribute count.
    if (const XmlElement *element = root.firstChild(u"Variables")) {
        QList<Variable> list;
        for (const XmlElement *item : element->children()) {
            if (item->name() == QLatin1String("item") && item->hasAttribute(u"Name"))
                list += Variable {item->attribute(u"Name"), item->attribute(u"Value")};
        }
        return list;
    }
    const std::optional<StreamVariables> old = findInPropData(root);
    if (!old)
        return {};
    // Stream errors become FormatError at the root's line.
    try {
        return fromStream(old->stream, old->range.valueStart);
    } catch (const delphi::StreamError &error) {
        throw FormatError {root.line(), error.reason};
    }
}

void set(XmlElement &root, QList<Variable> &list, const QString &name, const QString &value)
{
    XmlElement &element = variablesElement(root, list);
    // Only the first item whose Name matches without regard to case is changed, and items whose
    // Name begins with a space are never matched.
    for (XmlElement *item : element.children()) {
        const QString itemName = item->attribute(u"Name");
        if (item->name() != QLatin1String("item") || itemName.startsWith(QLatin1Char(' '))
            || itemName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // An empty value removes the attribute, as appendItem writes none.
        if (value.isEmpty())
            item->removeAttribute(u"Value");
        else
            item->setAttribute(QStringLiteral("Value"), value);
        // Every matching non-category entry in the list takes the new value.
        for (Variable &variable : list) {
            if (!variable.isCategory() && variable.name.compare(name, Qt::CaseInsensitive) == 0)
                variable.value = value;
        }
        return;
    }
    // With no match, the variable is added at the end of both the element and the list.
    appendItem(element, Variable {name, value});
    list += Variable {name, value};
}

} // namespace pesavanti::labels::variables

namespace pesavanti::labels::datasets {

QStringList names(const XmlElement &root)
{
    QStringList result;
    QSet<QString> seen; // in lower case
    const auto add = [&result, &seen](const QString &name) {
        // Duplicates are found through the lower-cased name, so the first spelling met is kept;
        // empty names are ignored.
        if (!name.isEmpty() && !seen.contains(name.toLower())) {
            seen.insert(name.toLower());
            result += name;
        }
    };
    // Old files list them as the text of each item's attributes.
    if (const std::optional<QByteArray> stream = delphi::fromHex(root.attribute(u"PropData"))) {
        static const QRegularExpression item(QStringLiteral(R"re(DataSetName="([^"]*)")re"));
        auto it = item.globalMatch(QString::fromUtf8(*stream));
        while (it.hasNext())
            add(it.next().captured(1));
    }
    // Depth first without recursion: the tree's depth is the file's.
    std::vector<const XmlElement *> pending {&root};
    while (!pending.empty()) {
        const XmlElement *element = pending.back();
        pending.pop_back();
        add(element->attribute(u"DataSetName"));
        const std::vector<XmlElement *> children = element->children();
        // Children are pushed in reverse so the first child is popped first. This gives document
        // order: the root, then each subtree in turn.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(*child);
    }
    return result;
}

} // namespace pesavanti::labels::datasets
