#include "labels/model/legacytext.h"

#include "labels/model/ansitext.h"
#include "labels/model/xmltree.h"

#include <QHash>
#include <QStringDecoder>

#include <vector>

namespace pesavanti::labels::legacytext {

namespace {

constexpr char16_t strayByteBase = 0xF700; // as templatefile.cpp keeps stray bytes

thread_local FileForm activeForm = FileForm::Unicode;
thread_local int templateCharset = 1;

bool isStray(QChar c)
{
    return c.unicode() >= strayByteBase + 0x80 && c.unicode() <= strayByteBase + 0xFF;
}

// The element's Font.Charset, or its parent's; 1 (the default) when none.
int charsetOf(const XmlElement &element)
{
    for (const XmlElement *e = &element; e; e = e->parent()) {
        bool ok = false;
        const int charset = e->attribute(u"Font.Charset").toInt(&ok);
        if (ok)
            return charset;
    }
    return 1;
}

// The charset (other than the default) the template's fonts name most.
int mostNamedCharset(const XmlElement &root)
{
    QHash<int, int> counts;
    std::vector<const XmlElement *> pending {&root};
    while (!pending.empty()) {
        const XmlElement *e = pending.back();
        pending.pop_back();
        bool ok = false;
        const int charset = e->attribute(u"Font.Charset").toInt(&ok);
        if (ok && charset > 1)
            ++counts[charset];
        for (const XmlElement *child : e->children())
            pending.push_back(child);
    }
    int best = 1;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount || (it.value() == bestCount && it.key() < best)) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

} // namespace

Scope::Scope(FileForm form, const XmlElement &root)
    : m_previousForm(activeForm), m_previousCharset(templateCharset)
{
    activeForm = form;
    templateCharset = form == FileForm::Unicode ? 1 : mostNamedCharset(root);
}

Scope::~Scope()
{
    activeForm = m_previousForm;
    templateCharset = m_previousCharset;
}

QByteArray codePageOf(int charset)
{
    switch (charset) {
    case 128:
        return "Shift_JIS";
    case 129:
        return "windows-949";
    case 134:
        return "GBK";
    case 136:
        return "Big5";
    case 161:
        return "windows-1253";
    case 162:
        return "windows-1254";
    case 163:
        return "windows-1258";
    case 177:
        return "windows-1255";
    case 178:
        return "windows-1256";
    case 186:
        return "windows-1257";
    case 204:
        return "windows-1251";
    case 222:
        return "windows-874";
    case 238:
        return "windows-1250";
    default:
        return {};
    }
}

QString decode(const QString &text, FileForm form, int charset)
{
    if (form == FileForm::Unicode)
        return text;
    const QByteArray codePage = codePageOf(charset);
    if (codePage.isEmpty())
        return text;
    bool legacy = false;
    for (const QChar c : text)
        legacy = legacy || (form == FileForm::Mixed ? isStray(c) : c.unicode() >= 0x80);
    if (!legacy)
        return text;
    QStringDecoder decoder(codePage.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return text;
    if (form == FileForm::Windows1252) {
        // A character outside Windows-1252 came from a character reference:
        // the text is Unicode already (written by this program).
        for (const QChar c : text) {
            if (c.unicode() >= 0x80 && toWindows1252Xml(QStringView(&c, 1)).size() != 1)
                return text;
        }
        return decoder(toWindows1252Xml(text));
    }
    // A text with stray bytes is the writer's bytes as a whole: pieces that
    // happened to be valid UTF-8 are bytes of the code page too (GBK's
    // 0xD0 0xA3 reads as UTF-8 "У").
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isStray(c)) {
            bytes += char(c.unicode() - strayByteBase);
        } else if (c.isHighSurrogate() && i + 1 < text.size()) {
            bytes += text.mid(i, 2).toUtf8();
            ++i;
        } else {
            bytes += QString(c).toUtf8();
        }
    }
    return decoder(bytes);
}

QString read(const QString &text, const XmlElement &element)
{
    if (activeForm == FileForm::Unicode)
        return text;
    int charset = charsetOf(element);
    if (charset == 1) // DEFAULT_CHARSET: the writer's system, as the template hints
        charset = templateCharset;
    return decode(text, activeForm, charset);
}

} // namespace pesavanti::labels::legacytext
