/*
 * Reads label-stock products from the "*-templates.xml" files of a folder, with paper sizes from
 * its paper-sizes.xml, into LabelStock values. readFile() keeps each template's attributes, first
 * label shape and first layout as RawStock; readLabelStocks() then resolves products that only
 * name an equivalent, applies named paper sizes, turns rolls and single labels into one-label
 * pages, and sorts by brand and part. Lengths with units go through stockLengthMm(), and
 * findLabelStocks() matches search words against the result.
 */
#include "designer/labelstocks.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

namespace pesavanti::designer {

namespace {

// The attributes of one product as the file gives them.
struct RawStock {
    LabelStock stock;
    // Name of a paper size looked up in paper-sizes.xml; "Other" and "roll" are never looked up.
    QString paperId;
    // Part of another product of the same brand whose label and layout this one shares.
    QString equiv;
    // Set by the first Label-* element; products without it need equiv to be kept.
    bool hasLabel = false;
    // Set by the first Layout element, so later layouts are ignored.
    bool hasLayout = false;
};

QString lengthText(double mm)
{
    // Four significant digits: 101.6 stays "101.6", 33.867 becomes "33.87".
    return QString::number(mm, 'g', 4);
}

double lengthOr(const QXmlStreamAttributes &attributes, const char *name, double fallback = 0)
{
    // A missing or unparseable attribute gives the fallback, 0 unless given.
    return stockLengthMm(attributes.value(QLatin1String(name)).toString()).value_or(fallback);
}

QHash<QString, QSizeF> readPaperSizes(const QString &folder)
{
    QHash<QString, QSizeF> sizes;
    QFile file(QDir(folder).filePath(QStringLiteral("paper-sizes.xml")));
    // A missing file gives an empty table, so every product keeps its own width and height.
    if (!file.open(QIODevice::ReadOnly))
        return sizes;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Paper-size")) {
            const QXmlStreamAttributes a = xml.attributes();
            sizes.insert(a.value(QLatin1String("id")).toString(),
                         QSizeF(lengthOr(a, "width"), lengthOr(a, "height")));
        }
    }
    return sizes;
}

void readFile(const QString &path, QList<RawStock> &raws)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader xml(&file);
    RawStock *current = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        const QStringView name = xml.name();
        if (name == QLatin1String("Template")) {
            RawStock raw;
            raw.stock.brand = a.value(QLatin1String("brand")).toString();
            raw.stock.part = a.value(QLatin1String("part")).toString();
            raw.stock.description = a.value(QLatin1String("_description")).toString();
            if (raw.stock.description.isEmpty())
                raw.stock.description = a.value(QLatin1String("description")).toString();
            raw.paperId = a.value(QLatin1String("size")).toString();
            raw.equiv = a.value(QLatin1String("equiv")).toString();
            raw.stock.paperMm = QSizeF(lengthOr(a, "width"), lengthOr(a, "height"));
            // current is taken again after each append and is used only until the next one.
            raws.append(raw);
            current = &raws.last();
        } else if (current && name.startsWith(QLatin1String("Label-")) && !current->hasLabel) {
            current->hasLabel = true;
            if (a.hasAttribute(QLatin1String("radius"))) {
                // A round label gets a square box of its diameter: radius 10 gives 20 x 20.
                const double diameter = 2 * lengthOr(a, "radius");
                current->stock.labelMm = QSizeF(diameter, diameter);
            } else {
                current->stock.labelMm = QSizeF(lengthOr(a, "width"), lengthOr(a, "height"));
            }
        } else if (current && name == QLatin1String("Layout") && !current->hasLayout) {
            // The first layout; staggered sheets add more.
            current->hasLayout = true;
            // Missing, zero or negative counts become 1.
            current->stock.columns = std::max(1, a.value(QLatin1String("nx")).toInt());
            current->stock.rows = std::max(1, a.value(QLatin1String("ny")).toInt());
            current->stock.firstMm = QPointF(lengthOr(a, "x0"), lengthOr(a, "y0"));
            current->stock.stepMm = QSizeF(lengthOr(a, "dx"), lengthOr(a, "dy"));
        }
    }
}

} // namespace

std::optional<double> stockLengthMm(const QString &text)
{
    static const QRegularExpression length(
        QStringLiteral("^\\s*([0-9]*\\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\\s*(mm|cm|in|pt|pc)?\\s*$"));
    const QRegularExpressionMatch match = length.match(text);
    // Signs, empty text and unknown units do not match, giving nullopt.
    if (!match.hasMatch())
        return std::nullopt;
    const double value = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    if (unit == QLatin1String("mm"))
        return value;
    if (unit == QLatin1String("cm"))
        return value * 10;
    if (unit == QLatin1String("in"))
        return value * 25.4;
    if (unit == QLatin1String("pc"))
        return value * 25.4 / 6;
    // Text without a unit is in points: "72" gives 25.4 mm, "1.5in" gives 38.1, "2 cm" gives 20.
    return value * 25.4 / 72; // points, glabels' own unit
}

QString LabelStock::title() const
{
    // Example: brand B, part P, description D, a 25.4 x 66.68 mm label in 3 columns and 10 rows
    // gives "B P: D (25.4 x 66.68 mm, 3 x 10)".
    QString text = QStringLiteral("%1 %2").arg(brand, part);
    if (!description.isEmpty())
        text += QStringLiteral(": ") + description;
    text += QStringLiteral(" (%1 x %2 mm").arg(lengthText(labelMm.width()), lengthText(labelMm.height()));
    if (!isSingle())
        text += QStringLiteral(", %1 x %2").arg(columns).arg(rows);
    return text + QLatin1Char(')');
}

QList<LabelStock> readLabelStocks(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    const QHash<QString, QSizeF> papers = readPaperSizes(folder);
    QList<RawStock> raws;
    // Files are read in name order; for a brand and part seen twice, the later one wins in byName.
    for (const QString &name : dir.entryList({QStringLiteral("*-templates.xml")}, QDir::Files, QDir::Name))
        readFile(dir.filePath(name), raws);

    QHash<QString, int> byName;
    for (int i = 0; i < raws.size(); ++i) {
        if (raws[i].hasLabel)
            byName.insert(raws[i].stock.brand + QLatin1Char('\n') + raws[i].stock.part, i);
    }
    QList<LabelStock> stocks;
    // Taken by value so an equivalent's resolved data can replace it in place.
    for (RawStock raw : raws) {
        if (!raw.hasLabel) {
            // Equivalents are looked up within the same brand; one without equiv or with an
            // unknown target is skipped.
            const auto found = byName.constFind(raw.stock.brand + QLatin1Char('\n') + raw.equiv);
            if (raw.equiv.isEmpty() || found == byName.constEnd())
                continue;
            const RawStock &model = raws[*found];
            LabelStock stock = model.stock;
            stock.part = raw.stock.part;
            if (!raw.stock.description.isEmpty())
                stock.description = raw.stock.description;
            // The copy keeps the model's label, layout and paper but its own part and, when
            // present, its description.
            raw = RawStock {stock, model.paperId, QString(), true, true};
        }
        LabelStock &stock = raw.stock;
        // A named paper size overrides the template's width and height; "Other" and "roll" keep
        // them.
        if (raw.paperId != QLatin1String("Other") && raw.paperId != QLatin1String("roll")
            && papers.contains(raw.paperId))
            stock.paperMm = papers.value(raw.paperId);
        // Products with no label size are dropped.
        if (stock.labelMm.isEmpty())
            continue;
        if (stock.isSingle() || stock.paperMm.isEmpty()) {
            // A roll or a single label: the page is the label.
            stock.columns = stock.rows = 1;
            stock.paperMm = stock.labelMm;
            stock.firstMm = QPointF();
            stock.stepMm = QSizeF(0, 0);
        }
        stocks.append(stock);
    }
    // Ordered by brand, then part, both ignoring case.
    std::sort(stocks.begin(), stocks.end(), [](const LabelStock &a, const LabelStock &b) {
        const int brand = a.brand.compare(b.brand, Qt::CaseInsensitive);
        return brand != 0 ? brand < 0 : a.part.compare(b.part, Qt::CaseInsensitive) < 0;
    });
    return stocks;
}

QList<int> findLabelStocks(const QList<LabelStock> &stocks, const QString &search)
{
    const QStringList words = search.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<int> found;
    for (int index = 0; index < stocks.size(); ++index) {
        const LabelStock &stock = stocks[index];
        const QString text = stock.brand + QLatin1Char(' ') + stock.part + QLatin1Char(' ')
            + stock.description;
        // Every word must occur, ignoring case, in the brand, part and description; an empty
        // search matches every stock.
        if (std::all_of(words.cbegin(), words.cend(), [&text](const QString &word) {
                return text.contains(word, Qt::CaseInsensitive);
            }))
            found.append(index);
    }
    return found;
}

} // namespace pesavanti::designer
