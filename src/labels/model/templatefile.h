#pragma once

#include "labels/model/xmltree.h"

#include <QByteArray>
#include <QString>

namespace pesavanti::labels {

// The text of a template and how its bytes held it, so that saving writes it
// back in the same encoding.
struct TemplateText {
    // MixedUtf8: UTF-8 with stray single-byte text (from a designer that
    // wrote some values in the system code page); each stray byte is held as
    // the private-use character U+F700 + byte and written back as that byte.
    enum class Encoding { Utf8, Utf16LE, Utf16BE, Windows1252, MixedUtf8 };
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

// Decodes a template's bytes: gzip-compressed or plain XML, in UTF-8 (a file
// without any UTF-8 text is read as Windows-1252, as old designers wrote
// them; one with UTF-8 text and stray bytes as MixedUtf8) or UTF-16 with a
// byte order mark. Throws pesavanti::Error naming `sourceName`: "La
// plantilla <file> está cifrada y no se puede abrir." only for the engine's
// encrypted reports, "El archivo <file> no es una plantilla de etiqueta que
// la estación pueda leer: <what it is>." for any other file that is not XML
// (a text file, binary data, the designer's older object text).
TemplateText decodeTemplate(const QByteArray &bytes, const QString &sourceName);
QByteArray encodeTemplate(const QString &text, const TemplateText &layout);

QByteArray gzipCompress(const QByteArray &bytes);

// "La plantilla <file> no es válida (línea N): <reason>."
QString invalidTemplateMessage(const QString &sourceName, const FormatError &error);

} // namespace pesavanti::labels
