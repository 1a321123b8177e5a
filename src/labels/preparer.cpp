#include "labels/preparer.h"

#include "common/error.h"
#include "labels/displayformat.h"
#include "labels/richtext.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>

namespace pesavanti::labels {

namespace {

// A barcode's data as text: whole numbers without exponent or decimals.
QString dataText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
    }
    return valueToText(value);
}

// A check box's state from its expression's value: a boolean, a number
// other than zero, or the text "True" (as a variable set to a text gives it).
bool isTrue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toDouble() != 0;
    default: {
        const QString text = value.toString().trimmed();
        return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
            || text == QLatin1String("1");
    }
    }
}

// Whether Qt reads the image file's bytes.
bool isReadableImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead() && reader.size().isValid();
}

// How the user names an object's kind in a message.
QString kindName(const ReportObject &object)
{
    switch (object.kind) {
    case ObjectKind::Text:
        return QStringLiteral("texto");
    case ObjectKind::Barcode:
        return QStringLiteral("código de barras");
    case ObjectKind::Line:
        return QStringLiteral("línea");
    case ObjectKind::Shape:
        return QStringLiteral("figura");
    case ObjectKind::Picture:
        return QStringLiteral("imagen");
    case ObjectKind::CheckBox:
        return QStringLiteral("casilla");
    case ObjectKind::Gradient:
        return QStringLiteral("degradado");
    case ObjectKind::RichText:
        return QStringLiteral("texto enriquecido");
    case ObjectKind::Table:
        return QStringLiteral("tabla");
    case ObjectKind::Other:
        break;
    }
    return object.className;
}

} // namespace

QStringList subreportPages(const Template &reportTemplate)
{
    QStringList names;
    auto collect = [&names](const std::vector<ReportObject> &objects) {
        for (const ReportObject &object : objects) {
            if (!object.subreportPage.isEmpty())
                names << object.subreportPage;
        }
    };
    for (const Page &page : reportTemplate.pages()) {
        collect(page.objects);
        for (const Band &band : page.bands)
            collect(band.objects);
    }
    return names;
}

namespace {

class Preparer {
public:
    Preparer(const Template &reportTemplate, const VariableLookup &lookup)
        : m_template(reportTemplate), m_lookup(lookup)
    {
    }

    void preparePage(const Page &page)
    {
        m_page = &page;
        m_top = page.topMarginMm;
        m_bottom = page.paperMm.height() - page.bottomMarginMm;
        m_footerHeight = 0;
        for (const Band &band : page.bands) {
            if (band.kind == BandKind::PageFooter && band.visible)
                m_footerHeight += band.heightMm;
        }

        // The report title comes first, above the first page's header.
        startPage(false);
        for (BandKind kind : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::MasterData,
                              BandKind::Summary}) {
            for (const Band &band : page.bands) {
                if (band.kind != kind || !band.visible)
                    continue;
                for (int copy = 0; copy < band.repeatCount(); ++copy)
                    stackWithChildren(band);
            }
        }
    }

    PreparedReport take() { return std::move(m_report); }

private:
    // A new sheet: the objects placed on the page, the page footer at the foot
    // and, on a continuation sheet, the page header at the top.
    void startPage(bool withHeader)
    {
        m_report.pages.push_back(PreparedPage {m_page->paperMm, {}});
        const QPointF origin(m_page->leftMarginMm, m_page->topMarginMm);
        for (const ReportObject &object : m_page->objects)
            add(object, origin);
        double footerTop = m_bottom - m_footerHeight;
        for (const Band &band : m_page->bands) {
            if (band.kind == BandKind::PageFooter && band.visible) {
                addBand(band, footerTop);
                footerTop += band.heightMm;
            }
        }
        m_y = m_top;
        m_pageHasBands = false;
        for (const Band &band : m_page->bands) {
            if (withHeader && band.kind == BandKind::PageHeader && band.visible)
                stackWithChildren(band);
        }
    }

    void stackWithChildren(const Band &band)
    {
        stack(band);
        // A child band prints right after the band that names it (and a child
        // may name a child of its own); the guard stops a chain that loops.
        QString childName = band.childName;
        for (int depth = 0; !childName.isEmpty() && depth < 100; ++depth) {
            const Band *child = findBand(childName);
            if (!child || !child->visible)
                break;
            stack(*child);
            childName = child->childName;
        }
    }

    void stack(const Band &band)
    {
        if (m_pageHasBands && band.kind != BandKind::PageHeader
            && m_y + band.heightMm > m_bottom - m_footerHeight + 1e-6)
            startPage(true);
        addBand(band, m_y);
        m_y += band.heightMm;
        if (band.kind != BandKind::PageHeader)
            m_pageHasBands = true;
    }

    const Band *findBand(const QString &name) const
    {
        for (const Band &band : m_page->bands) {
            if (band.name.compare(name, Qt::CaseInsensitive) == 0)
                return &band;
        }
        return nullptr;
    }

    void addBand(const Band &band, double top)
    {
        for (const ReportObject &object : band.objects)
            add(object, QPointF(m_page->leftMarginMm, top));
    }

    void add(const ReportObject &source, QPointF origin)
    {
        if (!source.visible)
            return;
        PreparedObject prepared {source, std::nullopt, {}};
        ReportObject &object = prepared.object;
        object.element = nullptr;
        object.geometry.translate(origin);
        if (object.drawsNothing)
            return;
        if (object.kind == ObjectKind::Table) {
            // The cells print as the text objects they are.
            for (const ReportObject &cell : source.cells)
                add(cell, object.geometry.topLeft());
            return;
        }
        if (!object.subreportPage.isEmpty()) {
            addSubreport(object);
            return;
        }
        try {
            if (object.kind == ObjectKind::Other)
                throw Error(QStringLiteral("los objetos de tipo «%1» no se pueden dibujar.")
                                .arg(object.className));
            if (object.kind == ObjectKind::Picture && !object.unreadablePicture.isEmpty())
                throw Error(QStringLiteral("la imagen está guardada en un formato que no se "
                                           "puede dibujar (%1).")
                                .arg(object.unreadablePicture));
            if (object.kind == ObjectKind::Picture && !object.picture.isEmpty()
                && !isReadableImage(object.picture))
                throw Error(QStringLiteral("la imagen guardada no se puede leer."));
            if (object.kind == ObjectKind::CheckBox && !object.expression.trimmed().isEmpty())
                object.checked = isTrue(evaluate(object.expression, m_lookup));
            if (object.kind == ObjectKind::RichText) {
                const bool expand = object.allowExpressions;
                object.text = richtext::toHtml(object.rtf, [&](const QString &text) {
                    return expand ? expandText(text, m_lookup) : text;
                });
            }
            if (object.kind == ObjectKind::Text && object.allowExpressions) {
                object.text = expandText(object.text, m_lookup, [&object](const QVariant &value) {
                    return applyDisplayFormat(object.displayFormatKind, object.displayFormat,
                                              value);
                });
            } else if (object.kind == ObjectKind::Barcode) {
                const QString data = object.expression.trimmed().isEmpty()
                    ? expandText(object.text, m_lookup)
                    : dataText(evaluate(object.expression, m_lookup));
                object.text = data;
                BarcodeOptions options;
                options.showText = object.showText;
                options.calcCheckSum = object.calcCheckSum;
                options.zoom = object.zoom > 0 ? object.zoom : 1;
                options.fontFamily = object.font.name;
                prepared.barcode = Barcode::encode(object.barType, data, options);
            }
        } catch (const Error &error) {
            prepared.error = error.message();
            m_report.errors << QStringLiteral("Objeto «%1» (%2): %3")
                                   .arg(object.name, kindName(object), error.message());
        }
        m_report.pages.back().objects.push_back(std::move(prepared));
    }

    // A subreport prints the bands of its page in its own place, stacked from
    // its top: the report title, the master data (RowCount times) and the
    // summary, each with its child.
    void addSubreport(const ReportObject &subreport)
    {
        const Page *page = nullptr;
        for (const Page &candidate : m_template.pages()) {
            if (candidate.name.compare(subreport.subreportPage, Qt::CaseInsensitive) == 0)
                page = &candidate;
        }
        if (!page || m_subreportDepth > 8)
            return;
        ++m_subreportDepth;
        const Page *outer = m_page;
        double y = subreport.geometry.top();
        auto place = [&](const Band &band) {
            for (const ReportObject &object : band.objects)
                add(object, QPointF(subreport.geometry.left(), y));
            y += band.heightMm;
        };
        for (BandKind kind : {BandKind::ReportTitle, BandKind::MasterData, BandKind::Summary}) {
            for (const Band &band : page->bands) {
                if (band.kind != kind || !band.visible)
                    continue;
                for (int copy = 0; copy < band.repeatCount(); ++copy) {
                    m_page = page;
                    place(band);
                    QString childName = band.childName;
                    for (int depth = 0; !childName.isEmpty() && depth < 100; ++depth) {
                        const Band *child = findBand(childName);
                        if (!child || !child->visible)
                            break;
                        place(*child);
                        childName = child->childName;
                    }
                }
            }
        }
        m_page = outer;
        --m_subreportDepth;
    }

    const Template &m_template;
    int m_subreportDepth = 0;
    const VariableLookup &m_lookup;
    PreparedReport m_report;
    const Page *m_page = nullptr;
    double m_top = 0;
    double m_bottom = 0;
    double m_footerHeight = 0;
    double m_y = 0;
    bool m_pageHasBands = false;
};

} // namespace

VariableLookup variablesOf(const Template &reportTemplate)
{
    return [&reportTemplate](const QString &name) { return reportTemplate.variableValue(name); };
}

PreparedReport prepareReport(const Template &reportTemplate, const VariableLookup &lookup)
{
    Preparer preparer(reportTemplate, lookup);
    const QStringList subreports = subreportPages(reportTemplate);
    for (const Page &page : reportTemplate.pages()) {
        if (!subreports.contains(page.name, Qt::CaseInsensitive))
            preparer.preparePage(page);
    }
    return preparer.take();
}

} // namespace pesavanti::labels
