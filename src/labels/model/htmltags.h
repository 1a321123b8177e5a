#pragma once

#include <QColor>
#include <QString>

#include <vector>

// The HTML tags a text object shows when its AllowHTMLTags is set, read as
// the report engine reads them: <b>, <i>, <u>, <s>, <sub>, <sup>,
// <font color=... size=... face=...> and their closing tags, <br>, and
// character entities (&amp; &lt; &gt; &quot; &apos; &nbsp; &#N; &#xH;). Tag
// names are compared without regard to letter case. Any other tag, and a
// "<" that starts no tag, is text as written.
namespace pesavanti::labels::htmltags {

struct Style {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int script = 0; // -1 subscript, 1 superscript
    QColor color; // invalid: the object's
    double sizePt = 0; // 0: the object's
    QString face; // empty: the object's
};

// A run of the text in one style: [start, start + length) of `plain`.
struct Run {
    qsizetype start = 0;
    qsizetype length = 0;
    Style style;
};

struct Text {
    QString plain; // the text without tags, entities read, <br> as "\n"
    std::vector<Run> runs; // in order, covering `plain`
};

// `base` is the object's own style (bold, italic, ... of its font).
Text read(QStringView text, const Style &base = {});

// The text without tags: what exports and measurements of width see.
QString plainText(QStringView text);

} // namespace pesavanti::labels::htmltags
