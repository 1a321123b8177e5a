/*
 * Keeps an XML element tree that writes back the exact text it was read from. Each element stores
 * its attributes with their raw spelling, quote and spacing, and an ordered list of nodes; each
 * node is either a child element or literal text. The edits setAttribute, insertChild, takeChild
 * and arrangeChildren change only the pieces they touch. New line breaks and indentation are
 * copied from the surrounding text, so write() reproduces everything else unchanged. Parent
 * pointers are set on insert and clone and cleared on take, and nodeIndexOf, indentation and
 * newline walk them. XmlDocument adds the prolog and epilog text around one root.
 */
#include "labels/model/xmltree.h"

#include <QStringList>

#include <algorithm>

namespace pesavanti::labels {

namespace {

// Only space, tab, CR and LF count as blank. An empty text is blank, because the loop never runs;
// element nodes have empty text, which is why callers test node.element separately where that
// matters.
bool isBlank(QStringView text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r')
            && c != QLatin1Char('\n'))
            return false;
    }
    return true;
}

// New documents get the line breaks of the files the report designer writes.
QString defaultNewline()
{
    return QStringLiteral("\r\n");
}

} // namespace

// Each of & < > " tab LF CR becomes a decimal character reference, so "a\r\n" turns into
// "a&#13;&#10;". Other characters below 0x20, and U+FFFE and U+FFFF, are dropped. The apostrophe
// is kept as is; setAttribute escapes it when the value sits in single quotes.
QString escapeAttribute(const QString &value)
{
    QString out;
    // This is only a lower bound, since every escape grows the text.
    out.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'&':
        case u'<':
        case u'>':
        case u'"':
        case u'\t':
        case u'\n':
        case u'\r':
            out += QStringLiteral("&#%1;").arg(int(u));
            break;
        default:
            // Other control characters cannot appear in XML 1.0 at all.
            if (u >= 0x20 && u != 0xFFFE && u != 0xFFFF)
                out += c;
        }
    }
    return out;
}

XmlElement::XmlElement(QString name) : m_name(std::move(name)) { }

XmlElement::~XmlElement() = default;

// A linear search that returns the first attribute with that name; a later duplicate is never
// found.
XmlElement::Attribute *XmlElement::findAttribute(QStringView name)
{
    for (Attribute &a : m_attributes) {
        if (a.name == name)
            return &a;
    }
    return nullptr;
}

const XmlElement::Attribute *XmlElement::findAttribute(QStringView name) const
{
    // Delegates to the non-const overload, which only reads.
    return const_cast<XmlElement *>(this)->findAttribute(name);
}

bool XmlElement::hasAttribute(QStringView name) const
{
    return findAttribute(name) != nullptr;
}

QString XmlElement::attribute(QStringView name) const
{
    const Attribute *a = findAttribute(name);
    // An absent attribute and an empty value both give an empty text; use hasAttribute to tell
    // them apart.
    return a ? a->value : QString();
}

QStringList XmlElement::attributeNames() const
{
    QStringList names;
    for (const Attribute &a : m_attributes)
        names += a.name;
    return names;
}

void XmlElement::setAttribute(const QString &name, const QString &value)
{
    Attribute *a = findAttribute(name);
    if (!a) {
        // A new attribute gets the defaults of Attribute: one space before it, a bare "=" and
        // double quotes.
        m_attributes.push_back(Attribute {name, value, escapeAttribute(value)});
        return;
    }
    // Leaving raw alone keeps the original spelling, for example a hexadecimal character
    // reference.
    if (a->value == value)
        return;
    a->value = value;
    a->raw = escapeAttribute(value);
    // The attribute keeps its single quotes, so apostrophes in the value, which escapeAttribute
    // leaves alone, must become &#39; here.
    if (a->quote == QLatin1Char('\''))
        a->raw.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

void XmlElement::removeAttribute(QStringView name)
{
    // Removes every attribute with that name. The spacing before each one goes with it, because it
    // is stored in the attribute.
    std::erase_if(m_attributes, [name](const Attribute &a) { return a.name == name; });
}

// The pointers are borrowed; m_nodes owns the elements, and a pointer dangles once its element is
// taken out and dropped.
std::vector<XmlElement *> XmlElement::children() const
{
    std::vector<XmlElement *> result;
    for (const Node &node : m_nodes) {
        if (node.element)
            result.push_back(node.element.get());
    }
    return result;
}

XmlElement *XmlElement::firstChild(QStringView name) const
{
    for (const Node &node : m_nodes) {
        if (node.element && node.element->m_name == name)
            return node.element.get();
    }
    return nullptr;
}

// Returns the position among all nodes, text included, not among children(); it is -1 when the
// element is not a direct child.
int XmlElement::nodeIndexOf(const XmlElement *child) const
{
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i].element.get() == child)
            return int(i);
    }
    return -1;
}

// The spacing after the last line break before this element's start tag.
QString XmlElement::indentation() const
{
    // Returns the tail after the last '\n' of the text node just before this element, but only
    // when that tail is blank. With "\r\n    " before the element it gives "    ". With "\n
    // <!--x-->" it gives nothing. With no '\n', lastIndexOf gives -1, so the whole text is the
    // tail.
    if (!m_parent)
        return {};
    const int index = m_parent->nodeIndexOf(this);
    if (index <= 0 || m_parent->m_nodes[index - 1].element)
        return {};
    const QString &text = m_parent->m_nodes[index - 1].text;
    const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n')) + 1;
    const QString tail = text.mid(lineStart);
    return isBlank(tail) ? tail : QString();
}

QString XmlElement::newline() const
{
    // The first text node with a '\n', searching this element and then its ancestors, decides the
    // result. A '\n' right after '\r' gives CRLF. A '\n' at the very start of a node gives LF.
    for (const XmlElement *e = this; e; e = e->m_parent) {
        for (const Node &node : e->m_nodes) {
            const qsizetype at = node.element ? -1 : node.text.indexOf(QLatin1Char('\n'));
            if (at > 0 && node.text[at - 1] == QLatin1Char('\r'))
                return QStringLiteral("\r\n");
            if (at >= 0)
                return QStringLiteral("\n");
        }
    }
    return defaultNewline();
}

// Without children the new element is put on its own line, two spaces deeper than this element.
// Nodes ["\n", "</x>"-less] become ["\n  ", child, "\n"], and any blank text is dropped first.
XmlElement *XmlElement::insertChild(std::unique_ptr<XmlElement> child, int index)
{
    XmlElement *added = child.get();
    child->m_parent = this;
    const QString nl = newline();
    const std::vector<XmlElement *> siblings = children();
    // Setting m_selfClosing to false makes write() emit a start tag and an end tag. An empty
    // m_endTag makes it build "</name>".
    m_selfClosing = false;

    if (index >= 0 && index < int(siblings.size())) {
        const XmlElement *next = siblings[index];
        const QString nextIndent = next->indentation();
        // The child takes next's current slot, after the spacing that placed next. Then nl plus
        // next's indentation goes between them, so next keeps its own line. With ["\n  ", A, "\n"]
        // and index 0 the nodes become ["\n  ", child, "\n  ", A, "\n"].
        const auto at = m_nodes.begin() + nodeIndexOf(next);
        const auto inserted = m_nodes.insert(at, Node {std::move(child), {}});
        m_nodes.insert(inserted + 1, Node {nullptr, nl + nextIndent});
        return added;
    }
    if (!siblings.empty()) {
        const XmlElement *last = siblings.back();
        const QString indent = last->indentation();
        // When appending, the new spacing and then the child go right after the last sibling. The
        // closing text before the end tag stays last.
        const auto after = m_nodes.begin() + nodeIndexOf(last) + 1;
        const auto text = m_nodes.insert(after, Node {nullptr, nl + indent});
        m_nodes.insert(text + 1, Node {std::move(child), {}});
        return added;
    }
    const QString indent = indentation();
    bool blank = true;
    for (const Node &node : m_nodes)
        blank = blank && isBlank(node.text);
    // Non-blank text, such as a comment or character data, is kept in front of the new child.
    if (blank)
        m_nodes.clear();
    m_nodes.push_back(Node {nullptr, nl + indent + QStringLiteral("  ")});
    m_nodes.push_back(Node {std::move(child), {}});
    m_nodes.push_back(Node {nullptr, nl + indent});
    return added;
}

std::unique_ptr<XmlElement> XmlElement::takeChild(XmlElement *child)
{
    // Returns nullptr when the child is not a direct one.
    const int index = nodeIndexOf(child);
    if (index < 0)
        return nullptr;
    // The siblings are taken before the element is moved out, so the test against front() still
    // sees the child.
    const std::vector<XmlElement *> siblings = children();
    std::unique_ptr<XmlElement> taken = std::move(m_nodes[index].element);
    taken->m_parent = nullptr;

    // The spacing before an element places it; the first child's place is
    // taken by the spacing of the one after it.
    int first = index;
    int last = index;
    // Only blank text is removed, so comments stay. With ["\n  ", A, "\n  ", B, "\n"], taking A
    // removes A and the spacing after it, leaving ["\n  ", B, "\n"]. Taking B removes the spacing
    // before it, leaving ["\n  ", A, "\n"].
    if (siblings.front() == child) {
        if (index + 1 < int(m_nodes.size()) && !m_nodes[index + 1].element
            && isBlank(m_nodes[index + 1].text))
            last = index + 1;
    } else if (index > 0 && !m_nodes[index - 1].element && isBlank(m_nodes[index - 1].text)) {
        first = index - 1;
    }
    m_nodes.erase(m_nodes.begin() + first, m_nodes.begin() + last + 1);

    bool blank = true;
    for (const Node &node : m_nodes)
        blank = blank && !node.element && isBlank(node.text);
    // With only blank text left, the element is written as "<name .../>" again; its old end tag is
    // forgotten.
    if (blank) {
        m_nodes.clear();
        m_selfClosing = true;
        m_endTag.clear();
    }
    return taken;
}

void XmlElement::arrangeChildren(const std::vector<XmlElement *> &order)
{
    std::vector<int> places;
    // The whole call is a no-op if any listed element is not a direct child.
    for (const XmlElement *child : order) {
        const int index = nodeIndexOf(child);
        if (index < 0)
            return;
        places.push_back(index);
    }
    std::vector<std::unique_ptr<XmlElement>> taken;
    for (const int index : places)
        taken.push_back(std::move(m_nodes[index].element));
    // The order[i] element goes into the i-th lowest slot. For A at node 1, B at node 3 and order
    // {B, A}: places are {3,1}, taken is {B,A}, and sorted places {1,3} put B at 1 and A at 3.
    // Text nodes never move.
    std::sort(places.begin(), places.end());
    for (std::size_t i = 0; i < places.size(); ++i)
        m_nodes[places[i]].element = std::move(taken[i]);
}

// The copy keeps the source line, the raw attributes and the end tag, so it writes out the same
// text. Only its children point to a parent.
std::unique_ptr<XmlElement> XmlElement::clone() const
{
    auto copy = std::make_unique<XmlElement>(m_name);
    copy->m_line = m_line;
    copy->m_attributes = m_attributes;
    copy->m_tagEnd = m_tagEnd;
    copy->m_selfClosing = m_selfClosing;
    copy->m_endTag = m_endTag;
    for (const Node &node : m_nodes) {
        if (node.element) {
            std::unique_ptr<XmlElement> child = node.element->clone();
            child->m_parent = copy.get();
            copy->m_nodes.push_back(Node {std::move(child), {}});
        } else {
            copy->m_nodes.push_back(Node {nullptr, node.text});
        }
    }
    return copy;
}

void XmlElement::write(QString &out) const
{
    out += QLatin1Char('<');
    out += m_name;
    for (const Attribute &a : m_attributes) {
        out += a.before;
        out += a.name;
        out += a.equals;
        out += a.quote;
        out += a.raw;
        out += a.quote;
    }
    out += m_tagEnd;
    // A self-closing form is written only when there are no nodes and m_selfClosing is set. An
    // element emptied in another way is written as "<x></x>".
    if (m_nodes.empty() && m_selfClosing) {
        out += QLatin1String("/>");
        return;
    }
    out += QLatin1Char('>');
    for (const Node &node : m_nodes) {
        if (node.element)
            node.element->write(out);
        else
            out += node.text;
    }
    out += m_endTag.isEmpty() ? QStringLiteral("</%1>").arg(m_name) : m_endTag;
}

QString XmlElement::toString() const
{
    QString out;
    write(out);
    return out;
}

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument &&) noexcept = default;
XmlDocument &XmlDocument::operator=(XmlDocument &&) noexcept = default;

QString XmlDocument::toString() const
{
    // Without a root the prolog and epilog are joined directly.
    QString out = m_prolog;
    if (m_root)
        m_root->write(out);
    out += m_epilog;
    return out;
}

} // namespace pesavanti::labels
