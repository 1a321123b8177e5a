/*
 * Turns a text with a small set of HTML tags and entities into plain text plus styled runs. Reader
 * walks the text once, keeping a current Style and a stack of open tags, each holding the style in
 * force before it. append() adds characters to plain and lengthens the last run while the style
 * stays the same, and a closing tag restores the saved style. Anything that is neither a known tag
 * nor a valid entity is kept as literal characters.
 */
#include "labels/model/htmltags.h"

#include <QHash>
#include <QRegularExpression>

#include <optional>

namespace pesavanti::labels::htmltags {

namespace {

// An entry of the open-tag stack. `outer` lets a closing tag undo everything its opening tag, and
// any tag opened after it, changed.
struct Open {
    QString tag;
    Style outer; // the style before the tag
};

// The value of attribute `name` in a tag's inside (`font color="#FF0000"`).
QString attribute(const QString &inside, const char *name)
{
    // One cache a thread: a preview lays its pages out in a thread of its own.
    thread_local QHash<QString, QRegularExpression> patterns;
    // Patterns are built once per attribute name and thread. A value may be double-quoted,
    // single-quoted or bare: in `font color="#FF0000" size=12`, color gives #FF0000 from group 1
    // and size gives 12 from group 3. A missing attribute gives an empty string.
    const QString key = QString::fromLatin1(name);
    auto it = patterns.find(key);
    if (it == patterns.end())
        it = patterns.insert(
            key, QRegularExpression(QStringLiteral(R"re(\b%1\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re")
                                        .arg(key),
                                    QRegularExpression::CaseInsensitiveOption));
    const QRegularExpressionMatch match = it->match(inside);
    if (!match.hasMatch())
        return {};
    for (int group = 1; group <= 3; ++group) {
        if (match.capturedStart(group) >= 0)
            return match.captured(group);
    }
    return {};
}

// Accepts what QColor::fromString takes, Delphi names with a "cl" prefix ("clRed" is read as
// "Red"), and six hex digits without '#' ("FF0000"). An invalid result means the tag leaves the
// colour as it was.
QColor colorOf(const QString &value)
{
    QString text = value.trimmed();
    if (text.startsWith(QLatin1String("cl"), Qt::CaseInsensitive))
        text = text.mid(2); // clRed, as Delphi names colours
    QColor color = QColor::fromString(text);
    if (!color.isValid() && text.size() == 6 && !text.startsWith(QLatin1Char('#')))
        color = QColor::fromString(QLatin1Char('#') + text);
    return color;
}

// An entity at `at` ("&amp;"): the character and the length read, or
// nothing when it is none.
std::optional<std::pair<QString, qsizetype>> entity(QStringView text, qsizetype at)
{
    const qsizetype end = text.indexOf(QLatin1Char(';'), at);
    // The ';' must lie within ten characters of the '&', so a stray '&' far from any ';' is not
    // read as an entity.
    if (end < 0 || end - at > 10)
        return std::nullopt;
    const QStringView name = text.mid(at + 1, end - at - 1);
    const qsizetype length = end - at + 1;
    static const std::pair<const char *, char16_t> named[]
        = {{"amp", u'&'}, {"lt", u'<'},  {"gt", u'>'},    {"quot", u'"'},
           {"apos", u'\''}, {"nbsp", u'\u00A0'}, {"copy", u'\u00A9'}, {"reg", u'\u00AE'},
           {"euro", u'\u20AC'}};
    // Named entities are matched regardless of letter case.
    for (const auto &[entityName, character] : named) {
        if (name.compare(QLatin1String(entityName), Qt::CaseInsensitive) == 0)
            return std::make_pair(QString(QChar(character)), length);
    }
    // "&#322;" reads as the name "#322", giving code 322 and length 6; "&#x41;" gives 'A'. Zero,
    // values above 0x10FFFF and surrogate codes are refused, and the '&' then stays as text.
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'))
            ? name.mid(2).toUInt(&ok, 16)
            : name.mid(1).toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            const char32_t c = code;
            return std::make_pair(QString::fromUcs4(&c, 1), length);
        }
    }
    return std::nullopt;
}

class Reader {
public:
    explicit Reader(const Style &base) : m_style(base) { }

    Text run(QStringView text)
    {
        qsizetype i = 0;
        while (i < text.size()) {
            const QChar c = text[i];
            if (c == QLatin1Char('<')) {
                // With no '>' after it, or when the text between is not a known tag, the '<' falls
                // through and is added as a character, and scanning goes on from the next one.
                const qsizetype close = text.indexOf(QLatin1Char('>'), i + 1);
                if (close > i && tag(text.mid(i + 1, close - i - 1).toString())) {
                    i = close + 1;
                    continue;
                }
            } else if (c == QLatin1Char('&')) {
                if (const auto found = entity(text, i)) {
                    append(found->first);
                    i += found->second;
                    continue;
                }
            }
            append(QString(c));
            ++i;
        }
        return std::move(m_text);
    }

private:
    void append(const QString &piece)
    {
        // Starts a new run when there is none yet or the style has changed since the last one.
        // Otherwise the piece lengthens the last run, so runs stay in order and cover plain
        // without gaps.
        if (m_text.runs.empty() || !sameStyle(m_text.runs.back().style, m_style)
            || m_text.runs.back().start + m_text.runs.back().length != m_text.plain.size())
            m_text.runs.push_back(Run {m_text.plain.size(), 0, m_style});
        m_text.plain += piece;
        m_text.runs.back().length += piece.size();
    }

    static bool sameStyle(const Style &a, const Style &b)
    {
        return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline
            && a.strikeOut == b.strikeOut && a.script == b.script && a.color == b.color
            && a.sizePt == b.sizePt && a.face == b.face;
    }

    // Applies a tag; false when it is not one this reader knows (it is
    // then text).
    bool tag(const QString &inside)
    {
        const QString trimmed = inside.trimmed();
        const bool closing = trimmed.startsWith(QLatin1Char('/'));
        // The tag name is the first space-separated word, lower-cased, with a trailing '/'
        // removed, so "<br/>" and "<BR>" both count as br.
        QString name = (closing ? trimmed.mid(1) : trimmed).section(QLatin1Char(' '), 0, 0);
        if (name.endsWith(QLatin1Char('/')))
            name.chop(1);
        name = name.toLower();
        static const QStringList known = {QStringLiteral("b"),   QStringLiteral("i"),
                                          QStringLiteral("u"),   QStringLiteral("s"),
                                          QStringLiteral("sub"), QStringLiteral("sup"),
                                          QStringLiteral("font"), QStringLiteral("br")};
        if (!known.contains(name))
            return false;
        // Checked before the closing case, so "</br>" also adds a line break.
        if (name == QLatin1String("br")) {
            append(QStringLiteral("\n"));
            return true;
        }
        if (closing) {
            // Back to the style before the matching opening tag; a closing
            // tag that matches none changes nothing.
            for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
                if (m_open[k].tag == name) {
                    // Restoring the saved outer style also drops the tags opened after the matched
                    // one: in "<b><i>x</b>y" the y is neither bold nor italic.
                    m_style = m_open[k].outer;
                    m_open.resize(k);
                    break;
                }
            }
            return true;
        }
        // The style before the tag is pushed first, so its closing tag restores it whatever the
        // tag changes.
        m_open.push_back(Open {name, m_style});
        if (name == QLatin1String("b"))
            m_style.bold = true;
        else if (name == QLatin1String("i"))
            m_style.italic = true;
        else if (name == QLatin1String("u"))
            m_style.underline = true;
        else if (name == QLatin1String("s"))
            m_style.strikeOut = true;
        else if (name == QLatin1String("sub"))
            m_style.script = -1;
        else if (name == QLatin1String("sup"))
            m_style.script = 1;
        else {
            // In font, each attribute changes the style only when present and valid. A size
            // outside (0, 500] points is ignored, so size=0 keeps the current size.
            const QColor color = colorOf(attribute(trimmed, "color"));
            if (color.isValid())
                m_style.color = color;
            bool ok = false;
            const double size = attribute(trimmed, "size").toDouble(&ok);
            if (ok && size > 0 && size <= 500)
                m_style.sizePt = size;
            const QString face = attribute(trimmed, "face");
            if (!face.isEmpty())
                m_style.face = face;
        }
        return true;
    }

    Style m_style;
    std::vector<Open> m_open;
    Text m_text;
};

} // namespace

// A fresh Reader is made for each call, so no style or open tag carries over between texts.
Text read(QStringView text, const Style &base)
{
    return Reader(base).run(text);
}

QString plainText(QStringView text)
{
    return read(text).plain;
}

} // namespace pesavanti::labels::htmltags
