#include "labels/layout/preparer.h"

#include "common/error.h"
#include "labels/expr/displayformat.h"
#include "labels/layout/richtext.h"
#include "labels/model/variables.h"
#include "labels/model/xmltree.h"
#include "labels/script/templatescript.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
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
    Preparer(ReportScript &script, const EvaluationContext &context)
        : m_pages(script.pages()), m_script(script), m_context(context)
    {
        m_budget.remaining = reportWork;
        m_context.budget = &m_budget;
    }

    void preparePage(const Page &page)
    {
        if (!page.visible)
            return;
        // The page's event sees the number of the sheet it begins.
        m_context.page = int(m_report.pages.size()) + 1;
        fire(page.element, u"OnBeforePrint", page.name);
        if (!page.visible)
            return;
        m_page = &page;
        m_top = page.topMarginMm;
        m_bottom = page.paperMm.height() - page.bottomMarginMm;
        m_footerHeight = 0;
        for (const Band &band : page.bands) {
            if (band.kind == BandKind::PageFooter && band.visible && !band.vertical)
                m_footerHeight += band.heightMm;
        }
        const std::size_t firstSheet = m_report.pages.size();
        const qsizetype firstError = m_report.errors.size();
        m_dataCopies = 0;
        m_hasDataBands = false;

        if (m_stopped)
            return;
        // The report title comes first, above the first page's header.
        startPage(false);
        for (BandKind kind : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::MasterData,
                              BandKind::Summary}) {
            for (const Band &band : page.bands) {
                if (band.kind != kind || !band.visible || band.vertical)
                    continue;
                if (kind == BandKind::PageHeader && !band.printOnFirstPage)
                    continue;
                if (kind == BandKind::MasterData)
                    stackData(band);
                else
                    stackWithChildren(band);
            }
        }
        placeVerticalBands(firstSheet);

        // A page whose data bands printed nothing is dropped when it asks so.
        if (!page.printIfEmpty && m_hasDataBands && m_dataCopies == 0) {
            m_report.pages.resize(firstSheet);
            m_footerPlace.resize(firstSheet);
            m_report.errors.resize(firstError);
            return;
        }
        finishSheets(firstSheet);
        fire(page.element, u"OnAfterPrint", page.name);
    }

    PreparedReport take() { return std::move(m_report); }

private:
    // How many times a data band prints: none when it is bound to a dataset
    // (the station supplies no data), else its RowCount.
    int copiesOf(const Band &band) const { return rowsOf(band); }

    // Ends the preparation with a message for the whole report.
    void stop(const QString &message)
    {
        if (m_stopped)
            return;
        m_stopped = true;
        m_report.errors << message;
    }

    // A master data band with its details, in the band's own columns when it
    // has them, in the page's columns when the page has them.
    void stackData(const Band &band)
    {
        m_hasDataBands = true;
        const int copies = copiesOf(band);
        m_dataCopies += copies;
        if (copies > 0) {
            for (const Band *header : attached(band, BandKind::Header))
                stackWithChildren(*header);
        }
        m_inColumns = !m_page->columnLeftsMm.isEmpty();
        m_columnTop = m_y;
        m_column = 0;
        for (int copy = 0; copy < copies && !m_stopped; ++copy) {
            m_context.line = copy + 1;
            const int across = band.columns > 1 ? copy % band.columns : 0;
            if (across > 0) {
                // Beside the previous copy, on the same row.
                m_x = across * (band.columnWidthMm + band.columnGapMm);
                m_y = m_rowTop;
            } else {
                m_x = 0;
                if (band.startNewPage && m_pageHasBands)
                    startPage(true);
            }
            m_rowTop = m_y;
            stackWithChildren(band);
            for (const Band &detail : m_page->bands) {
                if (detail.kind == BandKind::DetailData && detail.visible && !detail.vertical) {
                    for (int row = 0; row < copiesOf(detail); ++row)
                        stackWithChildren(detail);
                }
            }
            if (band.columns > 1 && across < band.columns - 1 && copy + 1 < copies)
                m_rowBottom = std::max(m_rowBottom, m_y);
            else {
                m_y = std::max(m_rowBottom, m_y);
                m_rowBottom = 0;
            }
        }
        m_x = 0;
        if (m_inColumns) {
            m_y = std::max(m_y, m_columnsBottom);
            m_columnsBottom = 0;
        }
        m_inColumns = false;
        if (copies > 0) {
            for (const Band *footer : attached(band, BandKind::Footer))
                stackWithChildren(*footer);
        }
    }

    // The headers (above) or footers (below) that belong to a master data
    // band: those nearest to it in the designer, with no other master data
    // band between.
    std::vector<const Band *> attached(const Band &master, BandKind kind) const
    {
        std::vector<const Band *> bands;
        for (const Band &band : m_page->bands) {
            if (band.kind != kind || !band.visible || band.vertical)
                continue;
            const bool above = kind == BandKind::Header;
            if (above ? band.topMm >= master.topMm : band.topMm <= master.topMm)
                continue;
            bool between = false;
            for (const Band &other : m_page->bands) {
                if (&other == &master || other.kind != BandKind::MasterData || other.vertical)
                    continue;
                between = between
                    || (above ? other.topMm > band.topMm && other.topMm < master.topMm
                              : other.topMm < band.topMm && other.topMm > master.topMm);
            }
            if (!between)
                bands.push_back(&band);
        }
        return bands;
    }

    // A new sheet: the objects placed on the page and, on a continuation
    // sheet, the page header at the top. Footers and overlays are placed when
    // the page's sheets are all known (finishSheets).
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
        m_sheet = m_report.pages.size() - 1;
        const QPointF origin(m_page->leftMarginMm, m_page->topMarginMm);
        for (const ReportObject &object : m_page->objects)
            add(object, origin);
        m_footerPlace.push_back(m_report.pages[m_sheet].objects.size());
        m_y = m_top;
        m_columnTop = m_top;
        m_column = 0;
        m_pageHasBands = false;
        const double x = m_x;
        m_x = 0;
        const bool inColumns = m_inColumns;
        m_inColumns = false;
        for (const Band &band : m_page->bands) {
            if (withHeader && band.kind == BandKind::PageHeader && band.visible && !band.vertical)
                stackWithChildren(band);
        }
        m_inColumns = inColumns;
        m_columnTop = m_y;
        m_x = x;
    }

    // Page footers at the foot of each sheet of the page (as their first- and
    // last-sheet rules say), and overlays at their own place on every sheet.
    void finishSheets(std::size_t firstSheet)
    {
        const std::size_t lastSheet = m_report.pages.size() - 1;
        for (std::size_t sheet = firstSheet; sheet <= lastSheet; ++sheet) {
            m_sheet = sheet;
            // Footers are painted where the sheet began: after the page's own
            // objects, before the bands.
            std::vector<PreparedObject> &objects = m_report.pages[sheet].objects;
            const auto place = objects.begin() + qsizetype(m_footerPlace.at(sheet));
            std::vector<PreparedObject> bands(std::make_move_iterator(place),
                                              std::make_move_iterator(objects.end()));
            objects.erase(place, objects.end());
            double footerTop = m_bottom - m_footerHeight;
            for (const Band &band : m_page->bands) {
                if (band.kind != BandKind::PageFooter || !band.visible || band.vertical)
                    continue;
                const bool skip = (sheet == firstSheet && !band.printOnFirstPage)
                    || (sheet == lastSheet && !band.printOnLastPage);
                if (!skip && beforeBand(band))
                    printBand(band, footerTop);
                footerTop += band.heightMm;
            }
            objects.insert(objects.end(), std::make_move_iterator(bands.begin()),
                           std::make_move_iterator(bands.end()));
            for (const Band &band : m_page->bands) {
                if (band.kind == BandKind::Overlay && band.visible && beforeBand(band))
                    printBand(band, m_top + band.topMm);
            }
        }
        m_sheet = lastSheet;
    }

    // Vertical bands go across the first sheet of the page, left to right
    // from the left margin, at their own height on the page: a band that does
    // not fit the width is not printed rather than starting a sheet.
    void placeVerticalBands(std::size_t firstSheet)
    {
        const std::size_t sheet = m_sheet;
        m_sheet = firstSheet;
        const double right = m_page->paperMm.width() - m_page->rightMarginMm;
        double x = m_page->leftMarginMm;
        for (BandKind kind : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::MasterData,
                              BandKind::DetailData, BandKind::Summary}) {
            for (const Band &band : m_page->bands) {
                if (band.kind != kind || !band.visible || !band.vertical)
                    continue;
                const int copies = kind == BandKind::MasterData || kind == BandKind::DetailData
                    ? copiesOf(band)
                    : 1;
                for (int copy = 0; copy < copies && x + band.widthMm <= right + 1e-6; ++copy) {
                    for (const ReportObject &object : band.objects)
                        add(object, QPointF(x, m_top + band.topMm));
                    x += band.widthMm;
                }
            }
        }
        m_sheet = sheet;
    }

    void stackWithChildren(const Band &band)
    {
        if (m_stopped)
            return;
        if (++m_bandsPrinted > maxBandsPrinted) {
            stop(QStringLiteral("La etiqueta imprime más de %1 bandas; no se preparó el resto "
                                "(revise RowCount).")
                     .arg(maxBandsPrinted));
            return;
        }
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
        if (m_stopped || !beforeBand(band))
            return;
        const double limit = m_bottom - m_footerHeight + 1e-6;
        if (m_pageHasBands && band.kind != BandKind::PageHeader && m_y + band.heightMm > limit) {
            if (m_inColumns && m_column + 1 < m_page->columnLeftsMm.size()) {
                // The next page column, from the top the columns share.
                m_columnsBottom = std::max(m_columnsBottom, m_y);
                ++m_column;
                m_y = m_columnTop;
                m_rowTop = m_y;
            } else {
                startPage(true);
                m_rowTop = m_y;
            }
        }
        printBand(band, m_y);
        m_y += band.heightMm;
        if (band.kind != BandKind::PageHeader)
            m_pageHasBands = true;
    }

    // The script's events of a band about to print (a data band's data
    // first); whether the band still prints.
    bool beforeBand(const Band &band)
    {
        if (band.kind == BandKind::MasterData || band.kind == BandKind::DetailData)
            fire(band.element, u"OnAfterData", band.name);
        fire(band.element, u"OnBeforePrint", band.name);
        return band.visible;
    }

    // The band's objects at `top`, then the script's event after it printed.
    void printBand(const Band &band, double top)
    {
        addBand(band, top);
        fire(band.element, u"OnAfterPrint", band.name);
    }

    void fire(const XmlElement *element, QStringView event, const QString &sender)
    {
        m_script.fire(element, event, sender, m_context.page, m_context.line);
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
        double left = m_page->leftMarginMm + m_x;
        if (m_inColumns && m_column < m_page->columnLeftsMm.size())
            left += m_page->columnLeftsMm[m_column];
        for (const ReportObject &object : band.objects)
            add(object, QPointF(left, top));
    }

    void add(const ReportObject &source, QPointF origin)
    {
        if (!source.visible || m_stopped)
            return;
        // The script may change the object (its text, visibility, font, ...)
        // before it is copied. A text it gives prints this once: the designed
        // text comes back after the object printed, as the report engine does.
        const QString designedText = source.text;
        const TextRestorer restorer(source, designedText);
        fire(source.element, u"OnBeforePrint", source.name);
        if (!source.visible)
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
                object.checked = isTrue(evaluate(object.expression, m_context));
            if (object.kind == ObjectKind::RichText) {
                const bool expand = object.allowExpressions;
                object.text = richtext::toHtml(object.rtf, [&](const QString &text) {
                    return expand ? expandText(text, m_context) : text;
                });
            }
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
                m_report.errors << QStringLiteral("Objeto «%1» (%2): %3")
                                       .arg(object.name, kindName(object), error.message());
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
        if (object.kind == ObjectKind::Text && prepared.error.isEmpty()
            && m_script.handles(source.element, u"OnAfterData")) {
            afterData(source, prepared.object, origin);
            if (!prepared.object.visible)
                return;
        }
        m_report.pages[m_sheet].objects.push_back(std::move(prepared));
        fire(source.element, u"OnAfterPrint", source.name);
    }

    // While a script runs, the pages are its own working copy, which it
    // changes; only then does an object's text differ from the designed one.
    class TextRestorer {
    public:
        TextRestorer(const ReportObject &object, const QString &designed)
            : m_object(object), m_designed(designed)
        {
        }
        ~TextRestorer()
        {
            if (m_object.text != m_designed)
                const_cast<ReportObject &>(m_object).text = m_designed;
        }
        TextRestorer(const TextRestorer &) = delete;
        TextRestorer &operator=(const TextRestorer &) = delete;

    private:
        const ReportObject &m_object;
        const QString &m_designed;
    };

    // A text's OnAfterData sees the text with its values in place, and what
    // it leaves of the object is what prints.
    void afterData(const ReportObject &source, ReportObject &printed, QPointF origin)
    {
        auto &live = const_cast<ReportObject &>(source); // the script's working copy
        live.text = printed.text;
        fire(source.element, u"OnAfterData", source.name);
        printed = live;
        printed.element = nullptr;
        printed.geometry.translate(origin);
    }

    // A subreport prints the bands of its page in its own place, stacked from
    // its top: the report title, the master data (RowCount times) and the
    // summary, each with its child.
    void addSubreport(const ReportObject &subreport)
    {
        const Page *page = nullptr;
        for (const Page &candidate : m_pages) {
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
                for (int copy = 0; copy < rowsOf(band) && !m_stopped; ++copy) {
                    m_context.line = copy + 1;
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

    const std::vector<Page> &m_pages;
    ReportScript &m_script;
    int m_subreportDepth = 0;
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
    double m_x = 0; // across the printable area: a band column's offset
    bool m_pageHasBands = false;
    std::size_t m_sheet = 0; // the sheet objects are added to
    std::vector<std::size_t> m_footerPlace; // per sheet: where its footers go
    // Page columns while data bands print.
    bool m_inColumns = false;
    qsizetype m_column = 0;
    double m_columnTop = 0;
    double m_columnsBottom = 0;
    // Band columns: the current row's top and the lowest bottom of its copies.
    double m_rowTop = 0;
    double m_rowBottom = 0;
    // Whether the page has data bands and how many copies of them printed.
    bool m_hasDataBands = false;
    int m_dataCopies = 0;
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
    const QStringList subreports = subreportPages(reportTemplate);
    // Each pass runs the script afresh on a copy of the template's pages.
    const auto pass = [&reportTemplate, &subreports](EvaluationContext passContext) {
        ReportScript script(reportTemplate, passContext);
        passContext.variables = script.variables();
        Preparer preparer(script, passContext);
        script.start();
        for (const Page &page : script.pages()) {
            if (!subreports.contains(page.name, Qt::CaseInsensitive))
                preparer.preparePage(page);
        }
        script.finish();
        PreparedReport prepared = preparer.take();
        prepared.errors = script.errors() + prepared.errors;
        return prepared;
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
