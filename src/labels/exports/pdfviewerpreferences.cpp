#include "labels/exports/pdfviewerpreferences.h"

#include <QRegularExpression>

namespace pesavanti::labels::exports {

namespace {

const QByteArray preferences = "/ViewerPreferences << /HideToolbar false /HideMenubar false "
                               "/HideWindowUI false /FitWindow false /CenterWindow false "
                               "/PrintScaling /None >>";

// The value after the last "startxref": where the last cross-reference
// table starts.
qsizetype lastCrossReference(const QByteArray &pdf)
{
    const qsizetype at = pdf.lastIndexOf("startxref");
    if (at < 0)
        return -1;
    bool ok = false;
    const qsizetype offset
        = pdf.mid(at + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    return ok && offset > 0 && offset < at ? offset : -1;
}

// Where object `number` starts, from the cross-reference table at `xref`
// when its first subsection lists it (as Qt writes it: "0 N" and entries of
// 20 bytes); -1 when the table does not say. Reading only that entry keeps
// a large file's pages untouched.
qsizetype offsetFromTable(const QByteArray &pdf, qsizetype xref, qint64 number)
{
    const qsizetype lineAt = pdf.indexOf('\n', xref) + 1;
    const qsizetype lineEnd = lineAt > 0 ? pdf.indexOf('\n', lineAt) : -1;
    if (lineEnd < 0)
        return -1;
    const QList<QByteArray> subsection = pdf.mid(lineAt, lineEnd - lineAt).simplified().split(' ');
    bool firstOk = false, countOk = false;
    const qint64 first = subsection.value(0).toLongLong(&firstOk);
    const qint64 count = subsection.value(1).toLongLong(&countOk);
    if (!firstOk || !countOk || number < first || number >= first + count)
        return -1;
    const qsizetype entry = lineEnd + 1 + qsizetype(number - first) * 20;
    bool ok = false;
    const qsizetype offset = pdf.mid(entry, 10).toLongLong(&ok);
    return ok && offset >= 0 && offset < pdf.size() ? offset : -1;
}

} // namespace

QByteArray viewerPreferencesUpdate(const QByteArray &pdf)
{
    const qsizetype xref = lastCrossReference(pdf);
    if (xref < 0 || !pdf.mid(xref, 4).startsWith("xref"))
        return {};
    // The trailer follows the table: looked for from the end, so that a
    // long table is not read through.
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    if (trailerAt < xref)
        return {};
    const qsizetype trailerEnd = trailerAt < 0 ? -1 : pdf.indexOf(">>", trailerAt);
    if (trailerEnd < 0)
        return {};
    const QString trailer = QString::fromLatin1(pdf.mid(trailerAt, trailerEnd - trailerAt));
    static const QRegularExpression root(QStringLiteral("/Root\\s+(\\d+)\\s+(\\d+)\\s+R"));
    static const QRegularExpression size(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression info(QStringLiteral("/Info\\s+\\d+\\s+\\d+\\s+R"));
    const QRegularExpressionMatch rootMatch = root.match(trailer);
    const QRegularExpressionMatch sizeMatch = size.match(trailer);
    if (!rootMatch.hasMatch() || !sizeMatch.hasMatch())
        return {};

    // The catalogue as written: "N G obj << ... >> endobj", without nested
    // dictionaries of its own (as Qt writes it).
    const QByteArray number = rootMatch.captured(1).toLatin1();
    const QByteArray generation = rootMatch.captured(2).toLatin1();
    const QByteArray header = number + ' ' + generation + " obj";
    qsizetype objectAt = offsetFromTable(pdf, xref, number.toLongLong());
    if (objectAt < 0 || !pdf.mid(objectAt, header.size()).startsWith(header)) {
        objectAt = -1;
        for (qsizetype at = pdf.indexOf(header); at >= 0; at = pdf.indexOf(header, at + 1)) {
            if (at == 0 || pdf.at(at - 1) == '\n' || pdf.at(at - 1) == '\r')
                objectAt = at;
        }
    }
    if (objectAt < 0)
        return {};
    const qsizetype open = pdf.indexOf("<<", objectAt);
    const qsizetype end = pdf.indexOf("endobj", objectAt);
    const qsizetype close = end < 0 ? -1 : pdf.lastIndexOf(">>", end);
    const qsizetype nested = open < 0 ? -1 : pdf.indexOf("<<", open + 2);
    if (open < 0 || close < open || (nested >= 0 && nested < close))
        return {};
    const QByteArray catalogue = pdf.mid(open + 2, close - open - 2);
    if (catalogue.contains("/ViewerPreferences") || !catalogue.contains("/Catalog"))
        return {};

    QByteArray update;
    if (!pdf.endsWith('\n'))
        update += '\n';
    const qsizetype objectOffset = pdf.size() + update.size();
    update += header + "\n<<" + catalogue.trimmed() + '\n' + preferences + "\n>>\nendobj\n";
    const qsizetype xrefOffset = pdf.size() + update.size();
    // One entry of 20 bytes: offset, generation, "n", blank and line feed.
    update += "xref\n" + number + " 1\n" + QByteArray::number(objectOffset).rightJustified(10, '0')
        + ' ' + generation.rightJustified(5, '0') + " n \n";
    update += "trailer\n<<\n/Size " + sizeMatch.captured(1).toLatin1() + "\n/Root " + number + ' '
        + generation + " R\n";
    const QRegularExpressionMatch infoMatch = info.match(trailer);
    if (infoMatch.hasMatch())
        update += infoMatch.captured(0).toLatin1() + '\n';
    update += "/Prev " + QByteArray::number(xref) + "\n>>\nstartxref\n"
        + QByteArray::number(xrefOffset) + "\n%%EOF\n";
    return update;
}

} // namespace pesavanti::labels::exports
