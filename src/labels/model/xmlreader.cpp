/*
 * Parses template text into an XmlDocument that keeps the source text itself. Each element's start
 * tag is split into attributes with their spacing, quotes and undecoded values, and end tags,
 * comments and text between tags are kept as raw pieces. QXmlStreamReader checks the XML and
 * decodes entities, while XmlReader follows its tokens and cuts the matching spans from the text
 * by character offset. Before parsing, a quick scan refuses tags with too many attributes, and
 * nesting is capped while reading. Errors come back as FormatError with a line and a Spanish
 * reason.
 */
#include "labels/model/xmltree.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace pesavanti::labels {

namespace {

// Templates nest a few levels (report, page, band, object, table cells);
// the bound keeps the tree's recursive parts (writing, copying,
// destroying) far from the stack's end.
constexpr std::size_t maxDepth = 200;

// Real elements carry a few dozen attributes. The XML reader compares each
// attribute with the ones before it, so an element with hundreds of
// thousands would take hours; such a file is refused before it is read.
constexpr int maxAttributes = 5000;

// The line of the first start tag with more attributes than that, or 0.
int lineOfCrowdedTag(const QString &text)
{
    // A tag counts as open only at "<" followed by a letter, so end tags, comments and
    // declarations are never counted. Each opening quote inside a tag counts one attribute, and
    // quotes and ">" inside a value are skipped, so <a x='1' y="2"> counts 2.
    int line = 1;
    int attributes = 0;
    bool inTag = false;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n'))
            ++line;
        if (!inTag) {
            inTag = c == QLatin1Char('<') && i + 1 < text.size() && text[i + 1].isLetter();
            attributes = 0;
        } else if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            // Returns the line of the quote that opens attribute 5001.
            if (++attributes > maxAttributes)
                return line;
        } else if (c == QLatin1Char('>')) {
            inTag = false;
        }
    }
    return 0;
}

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
        || c == QLatin1Char('\n');
}

// The reader's own messages are English; the user reads Spanish.
QString spanishReason(const QXmlStreamReader &reader)
{
    if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        return QStringLiteral("el archivo termina antes de tiempo (está incompleto)");

    const QString english = reader.errorString();
    const auto has = [&english](const char *text) {
        return english.contains(QLatin1String(text), Qt::CaseInsensitive);
    };
    // The checks run in order and the first match wins, so the broad words Expected and Unexpected
    // come last; a message matching none gets the general reason.
    if (has("tag mismatch"))
        return QStringLiteral("una etiqueta de cierre no corresponde a la etiqueta abierta");
    if (has("Extra content"))
        return QStringLiteral("hay contenido después del final del documento");
    if (has("Premature end"))
        return QStringLiteral("el archivo termina antes de tiempo (está incompleto)");
    if (has("redefined")) {
        // The attribute's name is taken from the first quoted part of the message; without one,
        // the reason names no attribute.
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("'([^']*)'")).match(english);
        return QStringLiteral("el atributo %1 está repetido").arg(m.captured(1));
    }
    if (has("character reference"))
        return QStringLiteral("contiene una referencia de carácter no válida");
    if (has("Invalid XML character"))
        return QStringLiteral("contiene un carácter no permitido en XML");
    if (has("not declared") || has("entity"))
        return QStringLiteral("usa una entidad que no está declarada");
    if (has("incorrectly encoded"))
        return QStringLiteral("contiene texto mal codificado");
    if (has("Start tag expected"))
        return QStringLiteral("no contiene un elemento XML donde se esperaba");
    if (has("Invalid XML name") || has("processing instruction name"))
        return QStringLiteral("contiene un nombre XML no válido");
    if (has("XML declaration") || has("version") || has("encoding") || has("standalone"))
        return QStringLiteral("la declaración XML no es válida");
    if (has("]]>"))
        return QStringLiteral("contiene la secuencia «]]>» fuera de lugar");
    if (has("Expected") || has("Unexpected"))
        return QStringLiteral("contiene un carácter inesperado");
    return QStringLiteral("el XML está mal formado");
}

} // namespace

// Builds the tree from the reader's tokens. The reader validates and
// decodes; the text of each tag is taken from the source itself, so nothing
// is rewritten. A start or end tag holds no "<" but its first, so the tag
// that ends at the reader's offset starts at the last "<" before it.
class XmlReader {
public:
    explicit XmlReader(const QString &text) : m_text(text) { }

    XmlDocument read()
    {
        // This runs on the whole text before the reader sees it, since the reader's own cost grows
        // with the attribute count.
        if (const int line = lineOfCrowdedTag(m_text))
            throw FormatError {
                line, QStringLiteral("un elemento tiene más de %1 atributos").arg(maxAttributes)};
        QXmlStreamReader reader(m_text);
        // Without namespace processing, qualifiedName is the name exactly as written, prefix
        // included, and readStartTag relies on its length to skip it.
        reader.setNamespaceProcessing(false);
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (reader.hasError())
                break;
            // The offset lies just past the token just read, which for a tag is its ">".
            const qsizetype end = reader.characterOffset();
            if (token == QXmlStreamReader::StartElement) {
                // This is checked before the element is made, so the 201st level is refused.
                if (m_open.size() >= maxDepth)
                    throw FormatError {int(reader.lineNumber()),
                                       QStringLiteral("los elementos están anidados en más de %1 "
                                                      "niveles")
                                           .arg(maxDepth)};
                startElement(reader, end);
            } else if (token == QXmlStreamReader::EndElement) {
                endElement(end);
                // What follows the report's element (some tools append
                // elements of their own) is kept as it is, unread.
                if (m_open.empty())
                    break;
            }
        }
        if (reader.hasError())
            throw FormatError {int(reader.lineNumber()), spanishReason(reader)};
        if (!m_document.m_root)
            throw FormatError {int(reader.lineNumber()),
                               QStringLiteral("no contiene ningún elemento XML")};
        // Everything after the last tag taken, including anything left after the root, becomes the
        // epilog.
        appendText(m_lastEnd, m_text.size());
        return std::move(m_document);
    }

private:
    void startElement(const QXmlStreamReader &reader, qsizetype end)
    {
        // The text between the previous tag and this one, comments, CDATA and processing
        // instructions included, goes in unchanged as a text node.
        const qsizetype start = m_text.lastIndexOf(QLatin1Char('<'), end - 1);
        appendText(m_lastEnd, start);
        auto element = std::make_unique<XmlElement>(reader.qualifiedName().toString());
        // lineAt needs rising positions, which holds because tags are met in order.
        element->m_line = lineAt(start);
        readStartTag(QStringView(m_text).mid(start, end - start), reader.attributes(), *element);
        m_lastEnd = end;

        XmlElement *added = element.get();
        // The first element becomes the root and has no parent; each later one is owned by the
        // innermost open element.
        if (m_open.empty()) {
            m_document.m_root = std::move(element);
        } else {
            element->m_parent = m_open.back();
            m_open.back()->m_nodes.push_back(XmlElement::Node {std::move(element), {}});
        }
        m_open.push_back(added);
    }

    void endElement(qsizetype end)
    {
        XmlElement *element = m_open.back();
        // A self-closing element has no end tag text of its own, so nothing is cut and m_lastEnd
        // stays where its start tag ended.
        if (!element->m_selfClosing) {
            const qsizetype start = m_text.lastIndexOf(QLatin1Char('<'), end - 1);
            appendText(m_lastEnd, start);
            element->m_endTag = m_text.mid(start, end - start);
            m_lastEnd = end;
        }
        m_open.pop_back();
    }

    void appendText(qsizetype from, qsizetype to)
    {
        // An empty gap adds no node. Text goes to the innermost open element, to the prolog before
        // the root, or to the epilog after it.
        if (to <= from)
            return;
        QString text = m_text.mid(from, to - from);
        if (!m_open.empty())
            m_open.back()->m_nodes.push_back(XmlElement::Node {nullptr, std::move(text)});
        else if (m_document.m_root)
            m_document.m_epilog += text;
        else
            m_document.m_prolog += text;
    }

    // Line numbers are counted forward only, so reading stays linear.
    int lineAt(qsizetype position)
    {
        // m_linePosition never moves back, so each character is counted once over the whole read.
        for (; m_linePosition < position; ++m_linePosition) {
            if (m_text[m_linePosition] == QLatin1Char('\n'))
                ++m_line;
        }
        return m_line;
    }

    static void readStartTag(QStringView tag, const QXmlStreamAttributes &decoded,
                             XmlElement &element)
    {
        // Starts right after "<" and the name. Each loop iteration first takes the whitespace
        // before an attribute or before the tag's end.
        qsizetype i = 1 + element.m_name.size();
        const qsizetype n = tag.size();
        std::size_t index = 0;
        while (i < n) {
            const qsizetype spaceStart = i;
            while (i < n && isSpace(tag[i]))
                ++i;
            // At "/", ">" or the end of the tag, the gathered whitespace becomes m_tagEnd, and "/"
            // marks the element self-closing.
            if (i >= n || tag[i] == QLatin1Char('/') || tag[i] == QLatin1Char('>')) {
                element.m_tagEnd = tag.mid(spaceStart, i - spaceStart).toString();
                element.m_selfClosing = i < n && tag[i] == QLatin1Char('/');
                return;
            }
            XmlElement::Attribute a;
            a.before = tag.mid(spaceStart, i - spaceStart).toString();
            const qsizetype nameStart = i;
            while (i < n && !isSpace(tag[i]) && tag[i] != QLatin1Char('='))
                ++i;
            a.name = tag.mid(nameStart, i - nameStart).toString();
            // Everything from the name to the opening quote is kept as written. Tracing <Page
            // Name = "A&amp;B"/> gives before "  ", name Name, equals " = ", raw A&amp;B and value
            // A&B, then an empty m_tagEnd and a self-closing element.
            const qsizetype equalsStart = i;
            while (i < n && tag[i] != QLatin1Char('"') && tag[i] != QLatin1Char('\''))
                ++i;
            a.equals = tag.mid(equalsStart, i - equalsStart).toString();
            a.quote = i < n ? tag[i] : QLatin1Char('"');
            const qsizetype valueStart = ++i;
            while (i < n && tag[i] != a.quote)
                ++i;
            a.raw = tag.mid(valueStart, i - valueStart).toString();
            ++i;
            // The decoded value comes from the reader's attribute at the same position when the
            // names agree, and is looked up by name otherwise.
            if (index < std::size_t(decoded.size())
                && decoded[qsizetype(index)].qualifiedName() == a.name)
                a.value = decoded[qsizetype(index)].value().toString();
            else
                a.value = decoded.value(a.name).toString();
            ++index;
            element.m_attributes.push_back(std::move(a));
        }
    }

    // Refers to the caller's text, which must outlive the reader; parse keeps it alive for the
    // whole call.
    const QString &m_text;
    XmlDocument m_document;
    // The stack of open elements, innermost last; its size is the current depth.
    std::vector<XmlElement *> m_open;
    // Offset just past the last tag taken into the tree; all text before it has already been
    // placed.
    qsizetype m_lastEnd = 0;
    qsizetype m_linePosition = 0;
    int m_line = 1;
};

XmlDocument XmlDocument::parse(const QString &text)
{
    return XmlReader(text).read();
}

} // namespace pesavanti::labels
