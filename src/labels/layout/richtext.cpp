#include "labels/layout/richtext.h"

#include "labels/model/ansitext.h"
#include "labels/paint/fontmapping.h"

#include <QColor>
#include <QStringDecoder>
#include <QStringList>

#include <cmath>
#include <vector>

namespace pesavanti::labels::richtext {

namespace {

// The format of a run. Equality decides whether new text extends the last run or starts a new one.
// The defaults (no font, 24 half points, that is 12 pt, colour 0) match what \plain restores.
struct CharFormat {
    int font = -1; // index into the font table
    int halfPoints = 24; // \fs: size in half points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int color = 0; // index into the colour table; 0: automatic (black)

    bool operator==(const CharFormat &) const = default;
};

// A stretch of text in one format. appendText merges consecutive text with an equal format into a
// single run.
struct Run {
    CharFormat format;
    QString text;
};

struct Paragraph {
    QString align = QStringLiteral("left");
    std::vector<Run> runs;
};

// The state of the current group. It is pushed on '{' and restored on '}', so \b, \f, \ql and the
// like set inside a group end with that group.
struct State {
    CharFormat format;
    QString align = QStringLiteral("left");
    int skipAfterUnicode = 1; // \ucN
    // Where the group's text goes.
    enum class Destination { Text, FontTable, ColorTable, Skip } destination = Destination::Text;
};

// Destinations whose contents are not text of the document.
bool isSkippedDestination(const QString &word)
{
    // Built once and compared exactly, letter case included, against the control word's letters.
    static const QStringList skipped
        = {QStringLiteral("stylesheet"),   QStringLiteral("info"),
           QStringLiteral("pict"),         QStringLiteral("header"),
           QStringLiteral("footer"),       QStringLiteral("headerl"),
           QStringLiteral("headerr"),      QStringLiteral("footerl"),
           QStringLiteral("footerr"),      QStringLiteral("object"),
           QStringLiteral("field"),        QStringLiteral("fldinst"),
           QStringLiteral("listtable"),    QStringLiteral("xmlnstbl"),
           QStringLiteral("themedata"),    QStringLiteral("generator"),
           QStringLiteral("latentstyles"), QStringLiteral("rsidtbl"),
           QStringLiteral("mmathPr"),      QStringLiteral("listoverridetable")};
    return skipped.contains(word);
}

// Keeps a reference to the RTF bytes, so the array must outlive the reader. read() must run before
// paragraphs() gives anything.
class RtfReader {
public:
    explicit RtfReader(const QByteArray &rtf) : m_rtf(rtf) { }

    void read()
    {
        // States of the enclosing groups; its size is the current group depth.
        std::vector<State> stack;
        State state;
        // There is always at least one paragraph, so appendText, setAlign and newParagraph can use
        // back() without a check.
        m_paragraphs.emplace_back();
        qsizetype i = 0;
        // The first group is the document; anything after it is ignored.
        while (i < m_rtf.size()) {
            const char c = m_rtf[i];
            // Bytes read before the brace are flushed first, so they take the outer group's format
            // and destination, not the new group's.
            if (c == '{') {
                flushBytes(state);
                stack.push_back(state);
                ++i;
                // {\*\destination ...}: a destination a reader may ignore.
                if (m_rtf.mid(i, 2) == "\\*")
                    state.destination = State::Destination::Skip;
                continue;
            }
            if (c == '}') {
                flushBytes(state);
                // A '}' with no open group stops reading.
                if (stack.empty())
                    break;
                // A font entry that lacks its closing ';' is still recorded when its group closes.
                if (state.destination == State::Destination::FontTable && !m_fontName.isEmpty())
                    endFont();
                state = stack.back();
                stack.pop_back();
                ++i;
                // The stack is empty once the outermost group has closed, so the document ends
                // here.
                if (stack.empty())
                    break;
                continue;
            }
            if (c == '\\') {
                i = controlWord(i + 1, state);
                continue;
            }
            // Raw line breaks only lay out the file. Paragraphs come from \par or from a backslash
            // followed by a line break.
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            // Bytes stay undecoded until a flush, so the characters of a multi-byte code page are
            // decoded together.
            m_bytes.append(c);
            ++i;
        }
        flushBytes(state);
        // A document ends with \par: that last paragraph is not a blank line.
        if (m_paragraphs.size() > 1 && m_paragraphs.back().runs.empty())
            m_paragraphs.pop_back();
    }

    const std::vector<Paragraph> &paragraphs() const { return m_paragraphs; }
    QString fontName(int index) const
    {
        // An unknown index gives an empty name, and spanStyle then leaves out font-family.
        return index >= 0 && index < int(m_fonts.size()) ? m_fonts[index] : QString();
    }
    QColor color(int index) const
    {
        // Index 0 (\cf0, automatic) and any index outside the table give black.
        return index > 0 && index < int(m_colors.size()) ? m_colors[index] : QColor(Qt::black);
    }

private:
    // Takes the position just after a backslash and returns the position of the first byte not
    // consumed.
    qsizetype controlWord(qsizetype i, State &state)
    {
        if (i >= m_rtf.size())
            return i;
        const char first = m_rtf[i];
        if (!std::isalpha(static_cast<unsigned char>(first))) {
            // Control symbols.
            switch (first) {
            // \'hh adds one raw byte, decoded later with the code page. For example, \'e9 is byte
            // 0xE9, which Windows-1252 decodes as é. Three characters are skipped even when the
            // hex does not parse, and then nothing is added.
            case '\'': {
                bool ok = false;
                const int byte = m_rtf.mid(i + 1, 2).toInt(&ok, 16);
                if (ok)
                    m_bytes.append(char(byte));
                return i + 3;
            }
            case '~':
                // \~ is a non-breaking space.
                appendText(state, QString(QChar(0xA0)));
                return i + 1;
            case '\\':
            case '{':
            case '}':
                // Escaped braces and backslashes are literal text bytes.
                m_bytes.append(first);
                return i + 1;
            case '\r':
            case '\n':
                newParagraph(state);
                return i + 1;
            default: // \- \_ \| \: \* and others: nothing to draw
                return i + 1;
            }
        }
        qsizetype end = i;
        while (end < m_rtf.size() && std::isalpha(static_cast<unsigned char>(m_rtf[end])))
            ++end;
        const QString word = QString::fromLatin1(m_rtf.mid(i, end - i));
        qsizetype numberEnd = end;
        if (numberEnd < m_rtf.size() && m_rtf[numberEnd] == '-')
            ++numberEnd;
        while (numberEnd < m_rtf.size()
               && std::isdigit(static_cast<unsigned char>(m_rtf[numberEnd])))
            ++numberEnd;
        // A lone '-' is not a parameter. For "\fs20 " the word is "fs", the number is 20, and next
        // points past the delimiter space. For "\fs-" hasNumber is false and next stays at the
        // '-'.
        const bool hasNumber = numberEnd > end && m_rtf.mid(end, numberEnd - end) != "-";
        const int number = hasNumber ? m_rtf.mid(end, numberEnd - end).toInt() : 0;
        qsizetype next = hasNumber ? numberEnd : end;
        if (next < m_rtf.size() && m_rtf[next] == ' ')
            ++next; // the delimiter space belongs to the control word
        apply(word, hasNumber, number, state, next);
        return next;
    }

    void apply(const QString &word, bool hasNumber, int number, State &state, qsizetype &next)
    {
        if (word == QLatin1String("u") && hasNumber) {
            flushBytes(state);
            appendText(state, QString(QChar(char16_t(number < 0 ? number + 65536 : number))));
            // The replacement characters for readers without Unicode follow.
            for (int skip = 0; skip < state.skipAfterUnicode && next < m_rtf.size(); ++skip) {
                if (m_rtf[next] == '\\' && m_rtf.mid(next + 1, 1) == "'")
                    next += 4;
                else if (m_rtf[next] == '{' || m_rtf[next] == '}')
                    break;
                else
                    ++next;
            }
            return;
        }
        // Inside a skipped destination no other control word has any effect, \par included.
        if (state.destination == State::Destination::Skip)
            return;
        // Flushing before any change keeps the bytes already read in the format they were typed
        // in.
        flushBytes(state);
        if (isSkippedDestination(word)) {
            state.destination = State::Destination::Skip;
            return;
        }
        // Toggle words: \b and \b1 turn bold on, and \b0 turns it off.
        const bool on = !hasNumber || number != 0;
        if (word == QLatin1String("fonttbl"))
            state.destination = State::Destination::FontTable;
        else if (word == QLatin1String("colortbl")) {
            state.destination = State::Destination::ColorTable;
            // Each \colortbl starts a fresh table, with the colour being built reset to black.
            m_colors.clear();
            m_color = QColor(0, 0, 0);
        } else if (word == QLatin1String("ansicpg") && hasNumber)
            m_codePage = number;
        else if (word == QLatin1String("f") && state.destination == State::Destination::FontTable)
            m_fontIndex = number;
        else if (word == QLatin1String("f"))
            state.format.font = number;
        else if (word == QLatin1String("red"))
            m_color.setRed(std::clamp(number, 0, 255));
        else if (word == QLatin1String("green"))
            m_color.setGreen(std::clamp(number, 0, 255));
        else if (word == QLatin1String("blue"))
            m_color.setBlue(std::clamp(number, 0, 255));
        else if (word == QLatin1String("fs") && hasNumber && number > 0)
            state.format.halfPoints = number;
        else if (word == QLatin1String("b"))
            state.format.bold = on;
        else if (word == QLatin1String("i"))
            state.format.italic = on;
        else if (word == QLatin1String("ul"))
            state.format.underline = on;
        else if (word == QLatin1String("ulnone"))
            state.format.underline = false;
        else if (word == QLatin1String("cf"))
            state.format.color = number;
        else if (word == QLatin1String("plain"))
            state.format = CharFormat {-1, 24, false, false, false, 0};
        else if (word == QLatin1String("uc"))
            state.skipAfterUnicode = std::max(0, number);
        else if (word == QLatin1String("pard"))
            setAlign(state, QStringLiteral("left"));
        else if (word == QLatin1String("ql"))
            setAlign(state, QStringLiteral("left"));
        else if (word == QLatin1String("qr"))
            setAlign(state, QStringLiteral("right"));
        else if (word == QLatin1String("qc"))
            setAlign(state, QStringLiteral("center"));
        else if (word == QLatin1String("qj"))
            setAlign(state, QStringLiteral("justify"));
        else if (word == QLatin1String("par"))
            newParagraph(state);
        else if (word == QLatin1String("line"))
            appendText(state, QString(QChar::LineSeparator));
        else if (word == QLatin1String("tab"))
            appendText(state, QStringLiteral("\t"));
        else if (word == QLatin1String("emdash"))
            appendText(state, QString(QChar(0x2014)));
        else if (word == QLatin1String("endash"))
            appendText(state, QString(QChar(0x2013)));
        else if (word == QLatin1String("bullet"))
            appendText(state, QString(QChar(0x2022)));
        else if (word == QLatin1String("lquote"))
            appendText(state, QString(QChar(0x2018)));
        else if (word == QLatin1String("rquote"))
            appendText(state, QString(QChar(0x2019)));
        else if (word == QLatin1String("ldblquote"))
            appendText(state, QString(QChar(0x201C)));
        else if (word == QLatin1String("rdblquote"))
            appendText(state, QString(QChar(0x201D)));
    }

    // Also updates the paragraph being written, so an alignment given after some of its text still
    // applies to the whole paragraph.
    void setAlign(State &state, const QString &align)
    {
        state.align = align;
        // The paragraph being written takes the alignment it is given.
        m_paragraphs.back().align = align;
    }

    // Closes the current paragraph and opens a new one; both take the state's alignment.
    void newParagraph(const State &state)
    {
        m_paragraphs.back().align = state.align;
        // An empty paragraph keeps the size of its line.
        if (m_paragraphs.back().runs.empty())
            m_paragraphs.back().runs.push_back(Run {state.format, QString()});
        m_paragraphs.emplace_back();
        m_paragraphs.back().align = state.align;
    }

    QString decode(const QByteArray &bytes) const
    {
        // Code page 0 or 1252 uses fromWindows1252. Any other page asks QStringDecoder for
        // "windows-N" (for example \ansicpg1251 gives "windows-1251") and falls back to 1252 when
        // no such codec exists.
        if (m_codePage == 1252 || m_codePage == 0)
            return fromWindows1252(bytes);
        QStringDecoder decoder(QStringLiteral("windows-%1").arg(m_codePage).toLatin1().constData());
        if (!decoder.isValid())
            return fromWindows1252(bytes);
        return decoder.decode(bytes);
    }

    // Decodes the pending bytes and hands them to appendText under the given state.
    void flushBytes(const State &state)
    {
        if (m_bytes.isEmpty())
            return;
        const QString text = decode(m_bytes);
        m_bytes.clear();
        appendText(state, text);
    }

    void appendText(const State &state, const QString &text)
    {
        switch (state.destination) {
        case State::Destination::Skip:
            return;
        // Font-table text builds up until a ';' closes the entry.
        case State::Destination::FontTable:
            m_fontName += text;
            if (m_fontName.contains(QLatin1Char(';')))
                endFont();
            return;
        case State::Destination::ColorTable:
            // Each ';' stores the colour built from the \red, \green and \blue words before it and
            // then resets to black. The usual leading ';' of "\colortbl;" therefore fills index 0.
            for (QChar c : text) {
                if (c == QLatin1Char(';')) {
                    m_colors.push_back(m_color);
                    m_color = QColor(0, 0, 0);
                }
            }
            return;
        case State::Destination::Text:
            break;
        }
        std::vector<Run> &runs = m_paragraphs.back().runs;
        // Text with the same format as the last run extends that run.
        if (!runs.empty() && runs.back().format == state.format)
            runs.back().text += text;
        else
            runs.push_back(Run {state.format, text});
    }

    void endFont()
    {
        // The name is the text before the first ';', trimmed. A negative index or one above 10000
        // drops the entry, which bounds how far the table can be resized.
        QString name = m_fontName.section(QLatin1Char(';'), 0, 0).trimmed();
        m_fontName.clear();
        if (m_fontIndex < 0 || m_fontIndex > 10000)
            return;
        if (int(m_fonts.size()) <= m_fontIndex)
            m_fonts.resize(m_fontIndex + 1);
        m_fonts[m_fontIndex] = name;
    }

    const QByteArray &m_rtf;
    QByteArray m_bytes; // text bytes not yet decoded
    int m_codePage = 1252;
    std::vector<Paragraph> m_paragraphs;
    std::vector<QString> m_fonts;
    QString m_fontName;
    int m_fontIndex = -1;
    std::vector<QColor> m_colors;
    QColor m_color {0, 0, 0};
};

// Builds the CSS for one run. The colour is always written, and the font family only when the
// table names one.
QString spanStyle(const RtfReader &reader, const CharFormat &format)
{
    QString style;
    const QString family = reader.fontName(format.font);
    if (!family.isEmpty())
        style += QStringLiteral("font-family:'%1';").arg(metricFamily(family).toHtmlEscaped());
    // Half points to pixels at 96 dpi.
    style += QStringLiteral("font-size:%1px;").arg(format.halfPoints / 2.0 * 96 / 72, 0, 'f', 2);
    if (format.bold)
        style += QStringLiteral("font-weight:bold;");
    if (format.italic)
        style += QStringLiteral("font-style:italic;");
    if (format.underline)
        style += QStringLiteral("text-decoration:underline;");
    // Black is written explicitly for automatic colour.
    style += QStringLiteral("color:%1;").arg(reader.color(format.color).name());
    return style;
}

// Escapes HTML. A line separator becomes <br>, and a tab becomes four non-breaking spaces.
QString escaped(const QString &text)
{
    QString html = text.toHtmlEscaped();
    html.replace(QChar::LineSeparator, QLatin1String("<br>"));
    html.replace(QLatin1Char('\t'), QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;"));
    return html;
}

} // namespace

// Reads the whole document first and then writes one <p> per paragraph, with a zero margin so that
// paragraphs stack without gaps.
QString toHtml(const QByteArray &rtf, const std::function<QString(const QString &)> &expand)
{
    RtfReader reader(rtf);
    reader.read();
    QString html = QStringLiteral("<html><body>");
    for (const Paragraph &paragraph : reader.paragraphs()) {
        html += QStringLiteral("<p align=\"%1\" style=\"margin:0;\">").arg(paragraph.align);
        const std::vector<Run> &runs = paragraph.runs;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // An expression split by a change of format is read whole, in the
            // format of its start.
            QString text = runs[i].text;
            // Joins following runs while the text has more '[' than ']'. For example, runs "[Pes"
            // (bold) and "o]" (plain) are expanded once as "[Peso]". An unmatched '[' takes in the
            // rest of the paragraph.
            while (text.count(QLatin1Char('[')) > text.count(QLatin1Char(']'))
                   && i + 1 < runs.size())
                text += runs[++i].text;
            // Without expand the text passes through unchanged. An exception from expand leaves
            // toHtml.
            const QString expanded = expand ? expand(text) : text;
            html += QStringLiteral("<span style=\"%1\">%2</span>")
                        .arg(spanStyle(reader, runs[i].format),
                             expanded.isEmpty() ? QStringLiteral("&nbsp;") : escaped(expanded));
        }
        html += QStringLiteral("</p>");
    }
    html += QStringLiteral("</body></html>");
    return html;
}

} // namespace pesavanti::labels::richtext
