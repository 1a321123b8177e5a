/*
 * Turns a label template's stored bytes into text and back, and records how they were stored so
 * that saving keeps the same compression, byte order mark and encoding. decodeTemplate unwraps
 * gzip first, then looks for a byte order mark, then picks UTF-8, UTF-16, Windows-1252 or a mixed
 * form in which stray non-UTF-8 bytes are carried as private-use characters. encodeTemplate
 * applies the same layers in reverse, encoding before compressing. A file that is not XML is
 * refused with a message saying what it seems to be. Reading and inflating are both bounded by the
 * same 32 MB limit.
 */
#include "labels/model/templatefile.h"

#include "common/error.h"
#include "common/sharedfiles.h"
#include "labels/model/ansitext.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <zlib.h>

namespace pesavanti::labels {

namespace {

// A template never comes near this (pictures included); a larger file or
// inflated size means a damaged or hostile file.
constexpr qsizetype maxTemplateSize = 32 * 1024 * 1024;

// A lone first byte of the signature is a gzip file cut short.
bool isGzip(const QByteArray &bytes)
{
    // Both cases send the bytes to gunzip, so a one-byte file ends in the damaged-archive message
    // rather than a message about non-XML text.
    return bytes.startsWith("\x1F\x8B") || bytes == "\x1F";
}

QByteArray gunzip(const QByteArray &bytes, const QString &sourceName)
{
    z_stream stream {};
    // 15 + 16 asks zlib for the gzip wrapper only, so a zlib or raw deflate stream fails inside
    // inflate and ends in the damaged-file message.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        throw Error(QStringLiteral("No se pudo descomprimir la plantilla %1.").arg(sourceName));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream.avail_in = uInt(bytes.size());

    QByteArray out;
    int result = Z_OK;
    // Each pass grows the output by 64 KiB and lets inflate fill it. A 100 KiB result takes two
    // passes: the first returns Z_OK with 65536 bytes, and the second returns Z_STREAM_END with
    // 36864 more.
    while (result == Z_OK) {
        const qsizetype done = out.size();
        out.resize(done + 64 * 1024);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + done);
        stream.avail_out = 64 * 1024;
        result = inflate(&stream, Z_NO_FLUSH);
        // Trims the buffer back to what inflate actually wrote, so the next pass appends right
        // after real data.
        out.resize(done + (64 * 1024 - qsizetype(stream.avail_out)));
        // Z_BUF_ERROR with no input left means the stream ended early; the loop stops and the
        // Z_STREAM_END check below fails.
        if (result == Z_BUF_ERROR && stream.avail_in > 0)
            result = Z_OK; // more room was all it needed
        // Z_MEM_ERROR doubles as the marker for output past the limit, which stops the loop after
        // at most one 64 KiB pass beyond 32 MiB.
        if (out.size() > maxTemplateSize)
            result = Z_MEM_ERROR;
    }
    inflateEnd(&stream);
    if (result == Z_MEM_ERROR)
        throw Error(QStringLiteral("La plantilla %1 es demasiado grande al descomprimirla (más "
                                   "de %2 MB).")
                        .arg(sourceName)
                        .arg(maxTemplateSize / (1024 * 1024)));
    if (result != Z_STREAM_END)
        throw Error(invalidTemplateMessage(
            sourceName, {0, QStringLiteral("el archivo comprimido está dañado o incompleto")}));
    return out;
}

// Base of the private-use range that holds stray bytes. Only bytes 0x80 to 0xFF ever become stray,
// so the characters used run from U+F780 to U+F7FF.
constexpr char16_t strayByteBase = 0xF700;

// UTF-8 where it is valid; every other byte as U+F700 + byte. `utf8Seen`
// tells whether any character took more than one byte.
QString decodeMixed(QByteArrayView bytes, bool &utf8Seen)
{
    QString text;
    text.reserve(bytes.size());
    utf8Seen = false;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const uchar lead = uchar(bytes[i]);
        // The sequence length comes from the lead byte alone. Bytes 0x80–0xC1 and 0xF5 and above
        // give 0 and always become stray; whether the others really form valid UTF-8 is left to
        // the decoder.
        int length = lead < 0x80           ? 1
            : lead >= 0xC2 && lead <= 0xDF ? 2
            : lead >= 0xE0 && lead <= 0xEF ? 3
            : lead >= 0xF0 && lead <= 0xF4 ? 4
                                           : 0;
        // A stateless decoder judges each candidate on its own bytes. For Windows-1252 é (0xE9)
        // followed by "<a", the lead promises three bytes, the decoder reports an error, and 0xE9
        // becomes U+F7E9.
        if (length > 1 && i + length <= bytes.size()) {
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            const QString decoded = decoder(bytes.sliced(i, length));
            if (!decoder.hasError() && !decoded.isEmpty()) {
                text += decoded;
                utf8Seen = true;
                i += length;
                continue;
            }
        } else if (length == 1) {
            // ASCII maps to itself and does not set utf8Seen.
            text += QChar(char16_t(lead));
            ++i;
            continue;
        }
        // This is reached for a bad lead byte, a sequence cut off by the end of the data, or one
        // the decoder refused. Only this one byte is consumed, so decoding resumes at the next
        // byte.
        text += QChar(char16_t(strayByteBase + lead));
        ++i;
    }
    return text;
}

QByteArray encodeMixed(QStringView text)
{
    QByteArray bytes;
    qsizetype runStart = 0;
    // The loop runs one step past the end so the last run of ordinary text is flushed. Runs of
    // normal characters go out as UTF-8, and each stray character goes out as its single byte, so
    // U+F7E9 writes 0xE9.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        // Characters from U+F700 to U+F77F are not treated as stray and are written as ordinary
        // UTF-8.
        const bool stray = i < text.size() && text[i].unicode() >= strayByteBase + 0x80
            && text[i].unicode() <= strayByteBase + 0xFF;
        if (i < text.size() && !stray)
            continue;
        bytes += text.mid(runStart, i - runStart).toUtf8();
        if (stray)
            bytes += char(text[i].unicode() - strayByteBase);
        runStart = i + 1;
    }
    return bytes;
}

// What a file that is not XML is, for the user's message.
[[noreturn]] void refuseNonXml(QByteArrayView body, const QString &sourceName)
{
    // This is checked on the whole body before anything else, so such a file gets the encrypted
    // message even if it also looks binary.
    if (body.startsWith("rij"))
        throw Error(
            QStringLiteral("La plantilla %1 está cifrada y no se puede abrir.").arg(sourceName));
    QString what;
    const QByteArrayView head = body.first(std::min<qsizetype>(body.size(), 512));
    static const QRegularExpression objectText(
        QStringLiteral(R"(^\s*(object|inherited)\s+[\w.]*\s*:\s*T\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    bool binary = false;
    // Any control byte other than tab, CR or LF within the first 512 bytes marks the file as
    // binary, and the object-text pattern is then never tried.
    for (const char c : head)
        binary = binary || (uchar(c) < 0x20 && c != '\t' && c != '\r' && c != '\n');
    // The order decides the message: the binary signature first, then the old object text, which
    // must be text starting with something like "object Report1: TReport", then plain text, then
    // binary.
    if (head.startsWith("TPF0"))
        what = QStringLiteral("está en el formato binario antiguo del diseñador; ábrala en el "
                              "diseñador de reportes y guárdela de nuevo");
    else if (!binary && objectText.match(QString::fromLatin1(head)).hasMatch())
        what = QStringLiteral("está en el formato de texto antiguo del diseñador (object … end); "
                              "ábrala en el diseñador de reportes y guárdela de nuevo");
    else if (!binary)
        what = QStringLiteral("es un archivo de texto, no un reporte en XML");
    else
        what = QStringLiteral("contiene datos binarios, no un reporte en XML");
    throw Error(QStringLiteral("El archivo %1 no es una plantilla de etiqueta que la estación "
                               "pueda leer: %2.")
                    .arg(sourceName, what));
}

// The encoding the XML declaration names, lower case; empty when none.
QString declaredEncoding(const QByteArray &bytes)
{
    // Only the first 200 bytes are searched, read as Latin-1 so that each byte is one character.
    // The declaration must open the data after optional whitespace, so bytes before it, such as a
    // UTF-8 byte order mark, hide it and the result is empty.
    const QByteArray head = bytes.left(200);
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9._-]+)["'])"));
    return pattern.match(QString::fromLatin1(head)).captured(1).toLower();
}

} // namespace

QString invalidTemplateMessage(const QString &sourceName, const FormatError &error)
{
    // A line of 0 or less means the error has no place in the file, and the message leaves the
    // line out.
    if (error.line > 0)
        return QStringLiteral("La plantilla %1 no es válida (línea %2): %3.")
            .arg(sourceName)
            .arg(error.line)
            .arg(error.reason);
    return QStringLiteral("La plantilla %1 no es válida: %2.").arg(sourceName, error.reason);
}

QByteArray readTemplateBytes(const QString &filePath)
{
    const QFileInfo info(filePath);
    if (!info.exists() || info.isDir())
        throw Error(QStringLiteral("No se encontró la plantilla %1.").arg(filePath));
    if (info.size() > maxTemplateSize)
        throw Error(QStringLiteral("La plantilla %1 es demasiado grande (más de %2 MB).")
                        .arg(filePath)
                        .arg(maxTemplateSize / (1024 * 1024)));
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se pudo leer la plantilla %1.").arg(filePath));
    // Reads at most one byte more than the limit, so memory stays bounded even if the file grew
    // after the size check.
    return file.read(maxTemplateSize + 1);
}

void writeTemplateBytes(const QString &filePath, const QByteArray &bytes)
{
    // This is checked before writing, because after commit the file always exists.
    const bool isNew = !QFileInfo::exists(filePath);
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("No se pudo guardar la plantilla %1.").arg(filePath));
    // A new template in the clerks' shared folder stays editable by all of them.
    if (isNew)
        shareWithFolderGroup(filePath);
}

TemplateText decodeTemplate(const QByteArray &stored, const QString &sourceName)
{
    TemplateText result;
    QByteArray bytes = stored;
    // Gzip is unwrapped first, because the byte order mark and the XML lie inside the compressed
    // data; encodeTemplate compresses last to match.
    if (isGzip(bytes)) {
        bytes = gunzip(bytes, sourceName);
        result.compressed = true;
    }

    QByteArrayView body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) {
        result.byteOrderMark = true;
        body = body.sliced(3);
    } else if (body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF")) {
        result.byteOrderMark = true;
        result.encoding = body.startsWith("\xFF\xFE") ? TemplateText::Encoding::Utf16LE
                                                      : TemplateText::Encoding::Utf16BE;
        QStringDecoder decoder(result.encoding == TemplateText::Encoding::Utf16LE
                                   ? QStringConverter::Utf16LE
                                   : QStringConverter::Utf16BE);
        result.text = decoder(body.sliced(2));
    }

    if (result.encoding == TemplateText::Encoding::Utf8) {
        // Whitespace is skipped byte by byte, so an empty or blank file is told apart from one
        // that does not start with a tag.
        qsizetype first = 0;
        while (first < body.size() && QChar::isSpace(uchar(body[first])))
            ++first;
        if (first == body.size())
            throw Error(invalidTemplateMessage(sourceName, {0, QStringLiteral("está vacía")}));
        if (body[first] != '<')
            refuseNonXml(body.sliced(first), sourceName);

        const QString declared = declaredEncoding(bytes);
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        // A declared encoding other than UTF-8 leaves result.text null, which sends the file to
        // the fallback below even if its bytes are valid UTF-8.
        if (declared.isEmpty() || declared == QLatin1String("utf-8")
            || declared == QLatin1String("utf8"))
            result.text = utf8(body);
        // The fallback keeps the mixed reading only when at least one valid multibyte sequence was
        // found; a file of ASCII plus stray bytes is read as Windows-1252 instead.
        if (result.text.isNull() || utf8.hasError()) {
            bool utf8Seen = false;
            const QString mixed = decodeMixed(body, utf8Seen);
            result.encoding = utf8Seen ? TemplateText::Encoding::MixedUtf8
                                       : TemplateText::Encoding::Windows1252;
            result.text = utf8Seen ? mixed : fromWindows1252(body);
        }
    } else {
        // For UTF-16, the same emptiness and first-tag checks run on the decoded text.
        const QString trimmed = result.text.trimmed();
        if (trimmed.isEmpty())
            throw Error(invalidTemplateMessage(sourceName, {0, QStringLiteral("está vacía")}));
        if (!trimmed.startsWith(QLatin1Char('<')))
            refuseNonXml(trimmed.toUtf8(), sourceName);
    }
    return result;
}

QByteArray encodeTemplate(const QString &text, const TemplateText &layout)
{
    QByteArray bytes;
    switch (layout.encoding) {
    case TemplateText::Encoding::Utf8:
        if (layout.byteOrderMark)
            bytes = "\xEF\xBB\xBF";
        bytes += text.toUtf8();
        break;
    case TemplateText::Encoding::Utf16LE:
    case TemplateText::Encoding::Utf16BE: {
        // WriteBom makes UTF-16 output always start with a byte order mark, which decodeTemplate
        // needs in order to recognise UTF-16 at all.
        QStringEncoder encoder(layout.encoding == TemplateText::Encoding::Utf16LE
                                   ? QStringConverter::Utf16LE
                                   : QStringConverter::Utf16BE,
                               QStringConverter::Flag::WriteBom);
        bytes = encoder(text);
        break;
    }
    case TemplateText::Encoding::Windows1252:
        bytes = toWindows1252Xml(text);
        break;
    case TemplateText::Encoding::MixedUtf8:
        if (layout.byteOrderMark)
            bytes = "\xEF\xBB\xBF";
        bytes += encodeMixed(text);
        break;
    }
    return layout.compressed ? gzipCompress(bytes) : bytes;
}

QByteArray gzipCompress(const QByteArray &bytes)
{
    z_stream stream {};
    // 15 + 16: a gzip header with no name and no time, so equal input gives equal bytes.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the whole input can compress to, so one deflate call
    // with Z_FINISH fits in this buffer.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // total_out is the count actually written, and the buffer is cut down to it.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace pesavanti::labels
