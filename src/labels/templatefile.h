#pragma once

#include "labels/xmltree.h"

#include <QByteArray>
#include <QString>

namespace pesavanti::labels {

// The text of a template and how its bytes held it, so that saving writes it
// back in the same encoding.
struct TemplateText {
    enum class Encoding { Utf8, Utf16LE, Utf16BE, Windows1252 };
    QString text;
    Encoding encoding = Encoding::Utf8;
    bool byteOrderMark = false;
    bool compressed = false; // the bytes were gzip-compressed
};

// Reads a file's bytes. Throws pesavanti::Error "No se encontró la plantilla
// <file>." when there is no such file.
QByteArray readTemplateBytes(const QString &filePath);
// Replaces the file in one step. Throws pesavanti::Error.
void writeTemplateBytes(const QString &filePath, const QByteArray &bytes);

// Decodes a template's bytes: gzip-compressed or plain XML, in UTF-8 (bytes
// that are not UTF-8 are read as Windows-1252, as old designers wrote them)
// or UTF-16 with a byte order mark. Refuses encrypted templates. Throws
// pesavanti::Error naming `sourceName`.
TemplateText decodeTemplate(const QByteArray &bytes, const QString &sourceName);
QByteArray encodeTemplate(const QString &text, const TemplateText &layout);

QByteArray gzipCompress(const QByteArray &bytes);

// "La plantilla <file> no es válida (línea N): <reason>."
QString invalidTemplateMessage(const QString &sourceName, const FormatError &error);

} // namespace pesavanti::labels
