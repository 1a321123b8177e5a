#include "labels/preparer.h"

#include "common/error.h"
#include "labels/displayformat.h"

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

class Preparer {
public:
    explicit Preparer(const VariableLookup &lookup) : m_lookup(lookup) { }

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
        try {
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
            m_report.errors << QStringLiteral("Objeto «%1»: %2").arg(object.name, error.message());
        }
        m_report.pages.back().objects.push_back(std::move(prepared));
    }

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
    Preparer preparer(lookup);
    for (const Page &page : reportTemplate.pages())
        preparer.preparePage(page);
    return preparer.take();
}

} // namespace pesavanti::labels
