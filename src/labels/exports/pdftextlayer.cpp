/*
 * Rewrites a PDF's ToUnicode maps so that presentation-form codes map to plain letters, then moves
 * the cross-reference offsets to match. withLogicalText() finds each map stream and checks its
 * /Length. logicalMap() walks its bfchar and bfrange lines, handing each destination to logical().
 * Any layout it does not expect returns the input unchanged.
 */
#include "labels/exports/pdftextlayer.h"

#include <QRegularExpression>
#include <QString>

#include <vector>

namespace pesavanti::labels::exports {

namespace {

bool isPresentationForm(uint code)
{
    return (code >= 0xFB50 && code <= 0xFDFF) || (code >= 0xFE70 && code <= 0xFEFF);
}

// "<FEDF>" → "<0644>"; other codes as they are.
QByteArray logical(const QByteArray &hex)
{
    bool ok = false;
    const uint code = hex.toUInt(&ok, 16);
    // `hex` comes without its angle brackets, and only a single four-digit code in the
    // presentation ranges is changed. Longer destinations, already several codes, pass through.
    if (!ok || hex.size() != 4 || !isPresentationForm(code))
        return hex;
    const QString letters = QChar(char16_t(code)).decomposition();
    if (letters.isEmpty())
        return hex;
    QByteArray out;
    // Each letter becomes four upper-case hex digits, so a two-letter ligature gives eight digits,
    // which a ToUnicode map reads as two code units.
    for (const QChar c : letters)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out;
}

// The map's destinations with presentation forms replaced: the values of
// bfchar pairs and of bfrange arrays, and the start of a one-code bfrange.
QByteArray logicalMap(const QByteArray &map)
{
    QByteArray out;
    const QList<QByteArray> lines = map.split('\n');
    bool inChars = false;
    bool inRanges = false;
    static const QRegularExpression code(QStringLiteral("<([0-9A-Fa-f]+)>"));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        if (line.endsWith("beginbfchar"))
            inChars = true;
        else if (line.startsWith("endbfchar"))
            inChars = false;
        else if (line.endsWith("beginbfrange"))
            inRanges = true;
        else if (line.startsWith("endbfrange"))
            inRanges = false;
        else if (inChars || inRanges) {
            QRegularExpressionMatchIterator it = code.globalMatch(QString::fromLatin1(line));
            std::vector<QRegularExpressionMatch> codes;
            while (it.hasNext())
                codes.push_back(it.next());
            // bfchar: <src> <dst>; bfrange: <lo> <hi> [<dst>...] or <lo> <hi> <dst>.
            const std::size_t first = inChars ? 1 : 2;
            const bool oneCode = inRanges && codes.size() == 3 && !line.contains('[')
                && codes[0].captured(1) == codes[1].captured(1);
            // A range over several codes maps them to consecutive destinations counted from its
            // start, which no single replacement can stand for, so the line is kept.
            if (inRanges && !line.contains('[') && !oneCode)
                codes.clear(); // a run of codes: left as it is
            QByteArray rebuilt;
            qsizetype from = 0;
            // The text between codes is copied and each destination replaced: "<0003> <FEDF>"
            // becomes "<0003> <0644>". A line with no destination stays as read.
            for (std::size_t i = first; i < codes.size(); ++i) {
                rebuilt += line.mid(from, codes[i].capturedStart(1) - from);
                rebuilt += logical(codes[i].captured(1).toLatin1());
                from = codes[i].capturedEnd(1);
            }
            if (!rebuilt.isEmpty())
                line = rebuilt + line.mid(from);
        }
        out += line;
        if (n + 1 < lines.size())
            out += '\n';
    }
    return out;
}

} // namespace

QByteArray withLogicalText(const QByteArray &pdf)
{
    // Every ToUnicode map Qt writes is an uncompressed stream of its own.
    struct Change {
        qsizetype at; // where the replaced bytes began
        qsizetype length; // how many bytes were replaced
        QByteArray bytes;
    };
    std::vector<Change> changes;
    const QByteArray marker = "/CMapName /Adobe-Identity-UCS def";
    // Searching again from one byte past the marker visits the maps in file order, so `changes`
    // stays sorted by position.
    for (qsizetype at = pdf.indexOf(marker); at >= 0; at = pdf.indexOf(marker, at + 1)) {
        const qsizetype streamAt = pdf.lastIndexOf("stream\n", at);
        // The last "<<" before the stream keyword opens the stream's dictionary, which is
        // rewritten along with the data.
        const qsizetype dictAt = pdf.lastIndexOf("<<", streamAt);
        const qsizetype end = pdf.indexOf("endstream", at);
        if (streamAt < 0 || dictAt < 0 || end < 0)
            return pdf;
        const qsizetype dataAt = streamAt + 7;
        const QByteArray dict = pdf.mid(dictAt, streamAt - dictAt);
        static const QRegularExpression length(QStringLiteral("/Length (\\d+)"));
        const QRegularExpressionMatch lengthMatch = length.match(QString::fromLatin1(dict));
        const qsizetype size = lengthMatch.hasMatch() ? lengthMatch.captured(1).toLongLong() : -1;
        // The data, then an end of line before "endstream".
        if (size < 0 || dataAt + size > end
            || !pdf.mid(dataAt + size, end - dataAt - size).trimmed().isEmpty())
            return pdf;
        const QByteArray map = pdf.mid(dataAt, size);
        const QByteArray changed = logicalMap(map);
        if (changed == map)
            continue;
        QByteArray newDict = dict;
        newDict.replace(lengthMatch.capturedStart(1), lengthMatch.capturedLength(1),
                        QByteArray::number(changed.size()));
        // The replacement spans the dictionary and the data, not the line end or "endstream", so
        // the new /Length matches the bytes written.
        changes.push_back({dictAt, dataAt + size - dictAt, newDict + "stream\n" + changed});
    }
    if (changes.empty())
        return pdf;

    // The cross-reference table: one section from object 0, as Qt writes it.
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    if (startxref < 0)
        return pdf;
    bool ok = false;
    const qsizetype xref = pdf.mid(startxref + 9).trimmed().split('\n').value(0).toLongLong(&ok);
    // The table has to follow every changed stream, because the copy below puts all replacements
    // before it.
    if (!ok || xref <= changes.back().at || !pdf.mid(xref).startsWith("xref\n0 "))
        return pdf;
    const qsizetype countEnd = pdf.indexOf('\n', xref + 5);
    const qsizetype count = pdf.mid(xref + 7, countEnd - xref - 7).trimmed().toLongLong(&ok);
    if (!ok || count <= 0 || countEnd + 1 + count * 20 > startxref)
        return pdf;
    // An offset moves by the growth of every change that starts before it. For example, a map at
    // 500 that grows by 6 bytes moves an object at 900 to 906 and leaves one at 300.
    const auto moved = [&changes](qsizetype offset) {
        qsizetype delta = 0;
        for (const Change &change : changes) {
            if (change.at < offset)
                delta += change.bytes.size() - change.length;
        }
        return offset + delta;
    };

    QByteArray out;
    out.reserve(pdf.size() + 1024);
    qsizetype from = 0;
    for (const Change &change : changes) {
        out += pdf.mid(from, change.at - from);
        out += change.bytes;
        from = change.at + change.length;
    }
    out += pdf.mid(from, countEnd + 1 - from);
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray entry = pdf.mid(countEnd + 1 + i * 20, 20);
        if (entry.size() != 20)
            return pdf;
        // Byte 17 holds the entry type; only in-use entries carry an offset to move, and free ones
        // are copied unchanged.
        if (entry.at(17) == 'n') {
            const qsizetype offset = entry.left(10).toLongLong(&ok);
            if (!ok)
                return pdf;
            entry.replace(0, 10, QByteArray::number(moved(offset)).rightJustified(10, '0'));
        }
        out += entry;
    }
    const qsizetype tableEnd = countEnd + 1 + count * 20;
    // The trailer is copied as it was, and the startxref value is moved like any other offset.
    out += pdf.mid(tableEnd, startxref - tableEnd);
    out += "startxref\n" + QByteArray::number(moved(xref)) + "\n%%EOF\n";
    return out;
}

} // namespace pesavanti::labels::exports
