#include "labels/preparer.h"

#include "common/error.h"
#include "labels/displayformat.h"
#include "labels/variables.h"
#include "labels/xmltree.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <memory>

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

// Bounds on what one report may make: a hostile or broken template
// (RowCount="100000000", a band without height) stops with a message
// instead of exhausting memory.
constexpr int maxPages = 1000;
constexpr int maxBandsPrinted = 100'000;
constexpr std::size_t maxObjects = 200'000;
constexpr qint64 reportWork = 50'000'000; // evaluation steps (WorkBudget)
constexpr qsizetype maxReportText = 10'000'000; // characters of all texts together
constexpr int maxListedErrors = 50;

// A data band bound to a dataset prints one row per record; the station
// supplies no dataset, so it prints nothing (and its expressions are not
// evaluated). Without a dataset it prints RowCount rows.
bool boundToData(const Band &band)
{
    return !band.dataSetName.isEmpty()
        || (band.element && !band.element->attribute(u"DataSet").isEmpty());
}

int rowsOf(const Band &band)
{
    return boundToData(band) ? 0 : band.repeatCount();
}

class Preparer {
public:
    explicit Preparer(const EvaluationContext &context) : m_context(context)
    {
        m_budget.remaining = reportWork;
        m_context.budget = &m_budget;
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

        if (m_stopped)
            return;
        // The report title comes first, above the first page's header.
        startPage(false);
        for (BandKind kind : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::MasterData,
                              BandKind::Summary}) {
            for (const Band &band : page.bands) {
                if (band.kind != kind || !band.visible)
                    continue;
                if (kind != BandKind::MasterData) {
                    stackWithChildren(band);
                    continue;
                }
                const int rows = rowsOf(band);
                for (int row = 1; row <= rows && !m_stopped; ++row) {
                    m_context.line = row;
                    stackWithChildren(band);
                }
            }
        }
    }

    PreparedReport take() { return std::move(m_report); }

private:
    // Ends the preparation with a message for the whole report.
    void stop(const QString &message)
    {
        if (m_stopped)
            return;
        m_stopped = true;
        m_report.errors << message;
    }

    // A new sheet: the objects placed on the page, the page footer at the foot
    // and, on a continuation sheet, the page header at the top.
    void startPage(bool withHeader)
    {
        if (int(m_report.pages.size()) >= maxPages) {
            stop(QStringLiteral("La etiqueta pasa de %1 páginas; no se preparó el resto (revise "
                                "RowCount y la altura de las bandas).")
                     .arg(maxPages));
            return;
        }
        m_report.pages.push_back(PreparedPage {m_page->paperMm, {}});
        m_context.page = int(m_report.pages.size());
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
        if (m_stopped)
            return;
        if (++m_bandsPrinted > maxBandsPrinted) {
            stop(QStringLiteral("La etiqueta imprime más de %1 bandas; no se preparó el resto "
                                "(revise RowCount).")
                     .arg(maxBandsPrinted));
            return;
        }
        if (m_pageHasBands && band.kind != BandKind::PageHeader
            && m_y + band.heightMm > m_bottom - m_footerHeight + 1e-6)
            startPage(true);
        if (m_stopped)
            return;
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
        if (!source.visible || m_stopped)
            return;
        if (++m_objects > maxObjects) {
            stop(QStringLiteral("La etiqueta tiene más de %1 objetos; no se preparó el resto.")
                     .arg(maxObjects));
            return;
        }
        PreparedObject prepared {source, std::nullopt, {}};
        ReportObject &object = prepared.object;
        object.element = nullptr;
        object.geometry.translate(origin);
        try {
            if (object.kind == ObjectKind::Text && object.allowExpressions) {
                object.text = expandText(object.text, m_context, [&object](const QVariant &value) {
                    return applyDisplayFormat(object.displayFormatKind, object.displayFormat,
                                              value);
                });
            } else if (object.kind == ObjectKind::Barcode) {
                const QString data = object.expression.trimmed().isEmpty()
                    ? expandText(object.text, m_context)
                    : dataText(evaluate(object.expression, m_context));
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
            if (++m_faults <= maxListedErrors)
                m_report.errors
                    << QStringLiteral("Objeto «%1»: %2").arg(object.name, error.message());
            else if (m_faults == maxListedErrors + 1)
                m_report.errors << QStringLiteral("… y más objetos con errores.");
        }
        m_text += prepared.object.text.size();
        if (m_text > maxReportText) {
            stop(QStringLiteral("La etiqueta produce más de %1 caracteres de texto; no se "
                                "preparó el resto.")
                     .arg(maxReportText));
            return;
        }
        m_report.pages.back().objects.push_back(std::move(prepared));
    }

    EvaluationContext m_context;
    WorkBudget m_budget;
    PreparedReport m_report;
    bool m_stopped = false;
    int m_bandsPrinted = 0;
    std::size_t m_objects = 0;
    int m_faults = 0;
    qsizetype m_text = 0;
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
    // Looked up by hash: a template may declare many variables and refer to
    // them many times.
    auto values = std::make_shared<QHash<QString, QString>>();
    for (const Variable &variable : reportTemplate.variables()) {
        if (!variable.isCategory() && !values->contains(variable.name.toLower()))
            values->insert(variable.name.toLower(), variable.value);
    }
    return [values](const QString &name) -> std::optional<QString> {
        const auto found = values->constFind(name.toLower());
        if (found == values->constEnd())
            return std::nullopt;
        return *found;
    };
}

namespace {

// The context every expression of one report is evaluated in: the
// template's datasets and data bands, one start time for Date, Time and Now.
EvaluationContext reportContext(const Template &reportTemplate, const VariableLookup &lookup)
{
    EvaluationContext context;
    context.variables = lookup;
    QSet<QString> datasets; // in lower case
    for (const Page &page : reportTemplate.pages()) {
        const XmlElement *root = page.element;
        while (root && root->parent())
            root = root->parent();
        if (root) {
            for (const QString &name : datasets::names(*root))
                datasets.insert(name.toLower());
            break;
        }
    }
    context.namesDataset
        = [datasets](const QString &name) { return datasets.contains(name.toLower()); };
    context.bandRows = [&reportTemplate](const QString &name) -> std::optional<int> {
        for (const Page &page : reportTemplate.pages()) {
            for (const Band &band : page.bands) {
                if (band.name.compare(name, Qt::CaseInsensitive) != 0)
                    continue;
                return band.kind == BandKind::MasterData && band.visible ? rowsOf(band) : 0;
            }
        }
        return std::nullopt;
    };
    return context;
}

} // namespace

PreparedReport prepareReport(const Template &reportTemplate, const VariableLookup &lookup)
{
    EvaluationContext context = reportContext(reportTemplate, lookup);
    bool readsTotalPages = false;
    context.readsTotalPages = &readsTotalPages;
    context.totalPages = 0;
    const auto pass = [&reportTemplate](const EvaluationContext &passContext) {
        Preparer preparer(passContext);
        for (const Page &page : reportTemplate.pages())
            preparer.preparePage(page);
        return preparer.take();
    };
    PreparedReport report = pass(context);
    // TotalPages is known once the pages are laid out: a second pass shows it.
    if (readsTotalPages) {
        context.totalPages = int(report.pages.size());
        context.readsTotalPages = nullptr;
        report = pass(context);
    }
    return report;
}

} // namespace pesavanti::labels
