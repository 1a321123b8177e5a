#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace pesavanti::labels {

// A fault in a template's text: the line (1-based, 0 when unknown) and a
// Spanish reason. The template loader turns it into the user's message.
struct FormatError {
    int line = 0;
    QString reason;
};

// An XML element that writes itself back exactly as it was read: attribute
// order, quotes, spacing, character references and the text between child
// elements (indentation, comments) are kept. Only what is changed through
// this interface is written anew, in the layout template files use: double
// quotes and numeric character references (&#13;&#10;, &#34;, ...).
class XmlElement {
public:
    explicit XmlElement(QString name);
    ~XmlElement();
    XmlElement(const XmlElement &) = delete;
    XmlElement &operator=(const XmlElement &) = delete;

    const QString &name() const { return m_name; }
    int line() const { return m_line; } // of the start tag; 0 for elements made in memory
    XmlElement *parent() const { return m_parent; }

    bool hasAttribute(QStringView name) const;
    // The decoded value; an empty text when absent.
    QString attribute(QStringView name) const;
    QStringList attributeNames() const;
    // Replaces the value of an attribute or appends a new one. Setting the
    // value it already has keeps the text as it was written.
    void setAttribute(const QString &name, const QString &value);
    void removeAttribute(QStringView name);

    // Child elements in document order.
    std::vector<XmlElement *> children() const;
    XmlElement *firstChild(QStringView name) const;
    // Inserts a child before the element child at `index` (-1 or past the end:
    // after the last one), indented like its siblings.
    XmlElement *insertChild(std::unique_ptr<XmlElement> child, int index = -1);
    // Removes a child element together with the line break and indentation
    // that placed it.
    std::unique_ptr<XmlElement> takeChild(XmlElement *child);
    // Puts the given children, in the given order, into the places they hold
    // now; the other children and the text between stay where they are.
    void arrangeChildren(const std::vector<XmlElement *> &order);
    // A deep copy without parent.
    std::unique_ptr<XmlElement> clone() const;

    // The element's text with its children, as it stands in the file.
    QString toString() const;

private:
    friend class XmlReader;
    friend class XmlDocument;

    struct Attribute {
        QString name;
        QString value; // decoded
        QString raw; // as written between the quotes
        QString before = QStringLiteral(" "); // spacing before the name
        QString equals = QStringLiteral("=");
        QChar quote = QLatin1Char('"');
    };
    // A child: an element, or (element null) text as written: spacing,
    // character data, comments.
    struct Node {
        std::unique_ptr<XmlElement> element;
        QString text;
    };

    Attribute *findAttribute(QStringView name);
    const Attribute *findAttribute(QStringView name) const;
    int nodeIndexOf(const XmlElement *child) const;
    QString indentation() const;
    QString newline() const;
    void write(QString &out) const;

    QString m_name;
    int m_line = 0;
    XmlElement *m_parent = nullptr;
    std::vector<Attribute> m_attributes;
    QString m_tagEnd; // spacing before ">" or "/>"
    bool m_selfClosing = true;
    QString m_endTag; // "</name>" as written
    std::vector<Node> m_nodes;
};

// A whole XML document: the text before and after the root element is kept
// as written (declaration, comments, line breaks).
class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(XmlDocument &&) noexcept;
    XmlDocument &operator=(XmlDocument &&) noexcept;

    // Throws FormatError for text that is not well-formed XML.
    static XmlDocument parse(const QString &text);

    XmlElement *root() const { return m_root.get(); }
    QString toString() const;

private:
    friend class XmlReader;
    QString m_prolog;
    std::unique_ptr<XmlElement> m_root;
    QString m_epilog;
};

// An attribute value written the way template files write it.
QString escapeAttribute(const QString &value);

} // namespace pesavanti::labels
