#pragma once

#include <QString>

namespace pesavanti::labels {

class XmlElement;

// Texts of files written before the report engine stored UTF-8: they hold
// the bytes of the writer's code page, with no declaration saying which.
// The code page is taken from the template's own hints, the Charset of its
// fonts (GB2312 → GBK, Russian → 1251, Arabic → 1256, ...): an object's
// own when it names one, else the one the template's fonts name most, else
// Windows-1252. The file's bytes are never changed: saving writes them as
// they were read.
namespace legacytext {

// How the file's bytes came to be text (templatefile.h): a file with no
// UTF-8 at all reads as Windows-1252; a mixed one keeps each stray byte as
// U+F700 + byte.
enum class FileForm { Unicode, Windows1252, Mixed };

// While alive, text objects read in this thread are read again in their
// code page; `root` gives the template's most named charset.
class Scope {
public:
    Scope(FileForm form, const XmlElement &root);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    FileForm m_previousForm;
    int m_previousCharset;
};

// The code page's name for QStringDecoder, or empty for Windows-1252 and
// charsets that name none.
QByteArray codePageOf(int charset);

// `text` of `element` (an attribute value as the file decoding gave it),
// read in the code page of the element's charset when a Scope is active and
// the file was not Unicode.
QString read(const QString &text, const XmlElement &element);

// The same for explicit inputs, for tests: `fallbackCharset` is the
// template's hint for an element whose charset is the default.
QString decode(const QString &text, FileForm form, int charset);

} // namespace legacytext
} // namespace pesavanti::labels
