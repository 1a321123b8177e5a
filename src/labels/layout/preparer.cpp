#include "labels/layout/preparer.h"

#include "common/error.h"
#include "labels/expr/displayformat.h"
#include "labels/layout/richtext.h"
#include "labels/layout/sourcedtotals.h"
#include "labels/layout/textfit.h"
#include "labels/model/objectalign.h"
#include "labels/model/variables.h"
#include "labels/model/xmltree.h"
#include "labels/script/templatescript.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <deque>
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

// Most labels printed from one data row: a copies column of 10 million
// would otherwise run for hours.
constexpr qint64 maxCopiesPerRow = 10'000;

// The dataset a band or object is bound to: DataSetName, or failing it the
// DataSet it names (a component's name, "Form.Component", whose dataset
// keeps the component's short name).
QString datasetOf(const QString &dataSetName, const XmlElement *element)
{
    if (!dataSetName.isEmpty())
        return dataSetName;
    if (!element)
        return {};
    const QString name = element->attribute(u"DataSetName");
    if (!name.isEmpty())
        return name;
    const QString component = element->attribute(u"DataSet");
    return component.mid(component.lastIndexOf(QLatin1Char('.')) + 1);
}

// A data band bound to a dataset prints one row per record of the dataset's
// source; without a source it prints nothing (and its expressions are not
// evaluated). Without a dataset it prints RowCount rows.
bool boundToData(const Band &band)
{
    return !datasetOf(band.dataSetName, band.element).isEmpty();
}

int rowsOf(const Band &band)
{
    return boundToData(band) ? 0 : band.repeatCount();
}

// The current row of every dataset that has a source, as the layout moves
// through them; expressions and the script read it.
class CurrentRows final : public DatasetRows {
public:
    explicit CurrentRows(const data::DataSources *sources) : m_sources(sources) {}

    const data::DataSource *source(const QString &dataset) const
    {
        return m_sources ? m_sources->find(dataset) : nullptr;
    }

    bool hasSource(const QString &dataset) const override { return source(dataset) != nullptr; }

    std::optional<QVariant> field(const QString &dataset, const QString &name) const override
    {
        const data::DataSource *found = source(dataset);
        if (!found)
            return QVariant();
        const State &state = m_states[dataset.toLower()];
        if (!state.fields)
            state.fields = found->fields();
        const qsizetype column = indexOf(*state.fields, name);
        if (column < 0)
            return std::nullopt;
        if (!state.cursor || state.eof)
            return QVariant();
        return state.cursor->value(int(column));
    }

    std::optional<QVariant> column(const QString &name) const override
    {
        // The innermost band printing first.
        for (auto printing = m_printing.crbegin(); printing != m_printing.crend(); ++printing) {
            const State &state = m_states[*printing];
            const qsizetype column = indexOf(*state.fields, name);
            if (column >= 0 && state.cursor && !state.eof)
                return QVariant(state.cursor->value(int(column)));
        }
        return std::nullopt;
    }

    int recNo(const QString &dataset) const override
    {
        const auto found = m_states.constFind(dataset.toLower());
        return found == m_states.constEnd() ? 0 : found->recNo;
    }

    bool eof(const QString &dataset) const override
    {
        const auto found = m_states.constFind(dataset.toLower());
        return found == m_states.constEnd() ? !hasSource(dataset) : found->eof;
    }

    // A data band starts printing the dataset's rows from the first.
    void enter(const QString &dataset, data::RowCursor &cursor)
    {
        State &state = m_states[dataset.toLower()];
        state.fields = source(dataset)->fields();
        state.cursor = &cursor;
        state.recNo = -1;
        state.eof = false;
        m_printing << dataset.toLower();
    }

    bool next(const QString &dataset)
    {
        State &state = m_states[dataset.toLower()];
        state.eof = !state.cursor->next();
        if (!state.eof)
            ++state.recNo;
        return !state.eof;
    }

    // The band is done: the dataset stays past its last row.
    void leave(const QString &dataset)
    {
        State &state = m_states[dataset.toLower()];
        state.cursor = nullptr;
        state.eof = true;
        m_printing.removeLast();
    }

    DataLabel label(const QString &dataset) const
    {
        const State &state = m_states[dataset.toLower()];
        DataLabel label {dataset, state.cursor->origin(), *state.fields, {}, {}};
        for (int column = 0; column < state.fields->size(); ++column)
            label.values << state.cursor->value(column);
        return label;
    }

private:
    static qsizetype indexOf(const QStringList &fields, const QString &name)
    {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    struct State {
        mutable std::optional<QStringList> fields;
        data::RowCursor *cursor = nullptr;
        int recNo = 0;
        bool eof = true;
    };
    const data::DataSources *m_sources;
    mutable QHash<QString, State> m_states; // by dataset name in lower case
    QStringList m_printing; // datasets whose bands are printing, outermost first
};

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
    Preparer(ReportScript &script, const EvaluationContext &context, CurrentRows &rows,
             const PrepareOptions &options, SourcedTotals &totals)
        : m_pages(script.pages()), m_script(script), m_context(context), m_rows(rows),
          m_options(options), m_totals(totals)
    {
        m_budget.remaining = reportWork;
        m_context.budget = &m_budget;
        m_context.sourcedAggregate = [this](const AggregateCall &call) {
            return m_totals.value(call, m_totalsOfSheet);
        };
        m_blankPlaces = std::max(0, options.data.startAt - 1);
    }

    void preparePage(const Page &page)
    {
        if (!page.visible)
            return;
        // The page's event sees the number of the sheet it begins.
        m_context.page = int(pageCount()) + 1;
        fire(page.element, u"OnBeforePrint", page.name);
        if (!page.visible)
            return;
        m_page = &page;
        alignObjects(page);
        m_top = page.topMarginMm;
        m_bottom = page.paperMm.height() - page.bottomMarginMm;
        m_footerHeight = 0;
        for (const Band &band : page.bands) {
            if (band.kind == BandKind::PageFooter && band.visible && !band.vertical)
                m_footerHeight += band.heightMm;
        }
        const std::size_t firstSheet = pageCount();
        m_firstSheet = firstSheet;
        m_firstUnfinished = firstSheet;
        const qsizetype firstError = m_report.errors.size();
        m_dataCopies = 0;
        m_hasDataBands = false;
        m_streams = m_options.pageDone != nullptr;
        for (const Band &band : page.bands)
            m_streams = m_streams && !band.vertical;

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
            m_pending.resize(firstSheet - m_emitted);
            m_report.errors.resize(firstError);
            return;
        }
        finishSheets(firstSheet);
        fire(page.element, u"OnAfterPrint", page.name);
        emitFinished(pageCount());
    }

    PreparedReport take()
    {
        m_report.pageCount = qint64(pageCount());
        for (Sheet &sheet : m_pending)
            m_report.pages.push_back(std::move(sheet.page));
        m_pending.clear();
        return std::move(m_report);
    }

private:
    // A sheet being made, and where its footers go among its objects.
    struct Sheet {
        PreparedPage page;
        std::size_t footerPlace = 0;
        SourcedTotals::Totals totals; // of the data bands printed on it
    };

    // Sheets made so far, those already handed out included.
    std::size_t pageCount() const { return m_emitted + std::size_t(m_pending.size()); }
    Sheet &sheetAt(std::size_t index) { return m_pending[index - m_emitted]; }

    // Hands out the sheets before `end` that are finished.
    void emitFinished(std::size_t end)
    {
        // A cancelled batch hands out nothing more: its output is dropped.
        if (!m_options.pageDone || m_report.cancelled)
            return;
        while (m_emitted < end && m_emitted < m_firstUnfinished && !m_pending.empty()) {
            m_options.pageDone(std::move(m_pending.front().page));
            m_pending.pop_front();
            ++m_emitted;
        }
    }

    // While a page streams, the sheets before the current one are finished
    // (footers, overlays) and handed out as soon as the page surely prints.
    void finishEarlySheets()
    {
        if (!m_streams || (m_dataCopies == 0 && !m_page->printIfEmpty))
            return;
        const std::size_t current = pageCount() - 1;
        if (m_firstUnfinished >= current)
            return;
        const double x = m_x;
        const bool inColumns = m_inColumns;
        const qsizetype column = m_column;
        const std::size_t sheet = m_sheet;
        m_x = 0;
        m_inColumns = false;
        for (std::size_t index = m_firstUnfinished; index < current; ++index)
            finishSheet(index, index == m_firstSheet, false);
        m_firstUnfinished = current;
        m_x = x;
        m_inColumns = inColumns;
        m_column = column;
        m_sheet = sheet;
        m_context.page = int(pageCount());
        emitFinished(current);
    }

    // How many times a band without a source prints: none when it is bound
    // to a dataset, else its RowCount.
    int copiesOf(const Band &band) const { return rowsOf(band); }

    // The source of a band's dataset, or none.
    const data::DataSource *sourceOf(const Band &band) const
    {
        const QString dataset = datasetOf(band.dataSetName, band.element);
        return dataset.isEmpty() ? nullptr : m_rows.source(dataset);
    }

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
        const data::DataSource *source = sourceOf(band);
        if (!source && boundToData(band)) {
            const QString notice
                = QStringLiteral("«%1» no tiene datos: elija un origen de datos").arg(band.name);
            if (!m_report.notices.contains(notice))
                m_report.notices << notice;
        }
        const qint64 copies = source ? source->rowCount() : copiesOf(band);
        if (copies > 0) {
            for (const Band *header : attached(band, BandKind::Header))
                stackWithChildren(*header);
        }
        m_inColumns = !m_page->columnLeftsMm.isEmpty();
        m_columnTop = m_y;
        m_column = 0;
        m_place = 0;
        if (source)
            stackRows(band, *source);
        else {
            m_dataCopies += copies;
            setCursor(band, 0, int(copies));
            for (int copy = 0; copy < copies && !m_stopped; ++copy) {
                m_context.line = copy + 1;
                setCursor(band, copy, int(copies));
                placeCopy(band);
            }
            setCursor(band, int(copies), int(copies));
        }
        m_y = std::max(m_rowBottom, m_y);
        m_rowBottom = 0;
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

    // One copy of a data band in the next place: beside the previous copy in
    // the band's columns, else below it.
    void placeCopy(const Band &band, bool blank = false)
    {
        const int across = band.columns > 1 ? int(m_place % band.columns) : 0;
        ++m_place;
        if (across > 0) {
            // Beside the previous copy, on the same row.
            m_x = across * (band.columnWidthMm + band.columnGapMm);
            m_y = m_rowTop;
        } else {
            m_y = std::max(m_rowBottom, m_y);
            m_rowBottom = 0;
            m_x = 0;
            if (band.startNewPage && m_pageHasBands && !blank)
                startPage(true);
        }
        m_rowTop = m_y;
        if (blank) {
            skip(band);
        } else {
            stackWithChildren(band);
            for (const Band &detail : m_page->bands) {
                if (detail.kind == BandKind::DetailData && detail.visible && !detail.vertical) {
                    for (int row = 0; row < copiesOf(detail); ++row)
                        stackWithChildren(detail);
                }
            }
        }
        if (band.columns > 1 && across < band.columns - 1)
            m_rowBottom = std::max(m_rowBottom, m_y);
    }

    // The band's place taken without printing it: the labels of a partly used
    // sheet before the one to start at.
    void skip(const Band &band)
    {
        const double limit = m_bottom - m_footerHeight + 1e-6;
        if (m_pageHasBands && m_y + band.heightMm > limit) {
            if (m_inColumns && m_column + 1 < m_page->columnLeftsMm.size()) {
                m_columnsBottom = std::max(m_columnsBottom, m_y);
                ++m_column;
                m_y = m_columnTop;
            } else {
                startPage(true);
            }
            m_rowTop = m_y;
        }
        m_y += band.heightMm;
        m_pageHasBands = true;
    }

    // A data band over its dataset's rows: each row as many times as its
    // copies column says, after the blank places the user asked for.
    void stackRows(const Band &band, const data::DataSource &source)
    {
        const QString dataset = datasetOf(band.dataSetName, band.element);
        std::optional<int> copiesColumn;
        if (!m_options.data.copiesColumn.isEmpty()) {
            copiesColumn = source.fieldIndex(m_options.data.copiesColumn);
            if (!copiesColumn) {
                stop(QStringLiteral("El origen de datos de «%1» no tiene la columna de copias "
                                    "«%2».")
                         .arg(dataset, m_options.data.copiesColumn));
                return;
            }
        } else {
            copiesColumn = source.fieldIndex(QStringLiteral("COPIAS"));
        }
        std::unique_ptr<data::RowCursor> cursor;
        try {
            cursor = source.rows();
        } catch (const Error &error) {
            stop(error.message());
            return;
        }
        m_rows.enter(dataset, *cursor);
        m_totals.start(band.name);
        m_countedBand = &band;
        qint64 done = 0;
        try {
            while (!m_stopped) {
                if (m_options.cancelled && m_options.cancelled()) {
                    m_report.cancelled = true;
                    stop(QStringLiteral("Impresión cancelada: no se terminó de preparar."));
                    break;
                }
                if (m_options.data.maxRows > 0 && done >= m_options.data.maxRows) {
                    m_report.partial = true;
                    m_report.notices << QStringLiteral("Vista previa de las primeras %L1 filas de "
                                                       "%L2; al imprimir salen todas.")
                                            .arg(done)
                                            .arg(source.rowCount());
                    break;
                }
                if (!m_rows.next(dataset))
                    break;
                const qint64 copies = labelsOf(*cursor, copiesColumn);
                for (; m_blankPlaces > 0 && copies > 0; --m_blankPlaces)
                    placeCopy(band, true);
                m_context.line = m_rows.recNo(dataset) + 1;
                setCursor(band, int(m_rows.recNo(dataset)), int(source.rowCount()));
                for (qint64 copy = 0; copy < copies && !m_stopped; ++copy) {
                    startRowBudget();
                    QStringList barcodes;
                    m_labelBarcodes = m_options.labelPrinted ? &barcodes : nullptr;
                    placeCopy(band);
                    m_labelBarcodes = nullptr;
                    ++m_dataCopies;
                    ++m_report.dataLabels;
                    if (m_options.labelPrinted) {
                        DataLabel label = m_rows.label(dataset);
                        label.barcodes = std::move(barcodes);
                        m_options.labelPrinted(label);
                    }
                }
                ++done;
                if (m_options.progress)
                    m_options.progress(done);
            }
        } catch (const Error &error) {
            stop(error.message());
        }
        m_countedBand = nullptr;
        setCursor(band, int(source.rowCount()), int(source.rowCount()));
        m_rows.leave(dataset);
    }

    // The number of labels a row asks for in the copies column.
    qint64 copiesOf(const data::RowCursor &cursor, int column)
    {
        const QString text = cursor.value(column).trimmed();
        bool ok = false;
        const qint64 copies = text.isEmpty() ? 1 : text.toLongLong(&ok);
        if (!text.isEmpty() && (!ok || copies < 0 || copies > maxCopiesPerRow))
            throw Error(QStringLiteral("Las copias de la %1 deben ser un número entero de 0 a "
                                       "%2, no «%3».")
                            .arg(cursor.origin())
                            .arg(maxCopiesPerRow)
                            .arg(text));
        return copies;
    }

    // The labels of the current row: its copies column times the report's
    // own copy count (when printing).
    qint64 labelsOf(const data::RowCursor &cursor, std::optional<int> copiesColumn)
    {
        const qint64 copies = copiesColumn ? copiesOf(cursor, *copiesColumn) : 1;
        const qint64 each = std::max(1, m_options.data.reportCopies);
        if (copies * each > maxCopiesPerRow)
            throw Error(QStringLiteral("La %1 pide %2 etiquetas (%3 por %4 copias de la "
                                       "plantilla); el máximo es %5.")
                            .arg(cursor.origin())
                            .arg(copies * each)
                            .arg(copies)
                            .arg(each)
                            .arg(maxCopiesPerRow));
        return copies * each;
    }

    // Each label printed from data gets the bounds a whole report has.
    void startRowBudget()
    {
        m_bandsPrinted = 0;
        m_objects = 0;
        m_text = 0;
        m_budget.remaining = reportWork;
        m_pagesAtRowStart = pageCount();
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
        if (pageCount() - m_pagesAtRowStart >= std::size_t(maxPages)) {
            stop(QStringLiteral("La etiqueta pasa de %1 páginas; no se preparó el resto (revise "
                                "RowCount y la altura de las bandas).")
                     .arg(maxPages));
            return;
        }
        m_pending.push_back(Sheet {PreparedPage {m_page->paperMm, {}}, 0, {}});
        m_context.page = int(pageCount());
        m_sheet = pageCount() - 1;
        const QPointF origin(m_page->leftMarginMm, m_page->topMarginMm);
        for (const ReportObject &object : m_page->objects)
            add(object, origin);
        textfit::fitTexts(sheetAt(m_sheet).page.objects, 0,
                          m_page->paperMm.height() - m_page->bottomMarginMm);
        sheetAt(m_sheet).footerPlace = sheetAt(m_sheet).page.objects.size();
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
        if (withHeader)
            finishEarlySheets();
    }

    // Page footers at the foot of each sheet of the page (as their first- and
    // last-sheet rules say), and overlays at their own place on every sheet.
    void finishSheets(std::size_t firstSheet)
    {
        const std::size_t lastSheet = pageCount() - 1;
        for (std::size_t sheet = m_firstUnfinished; sheet <= lastSheet; ++sheet)
            finishSheet(sheet, sheet == firstSheet, sheet == lastSheet);
        m_firstUnfinished = lastSheet + 1;
        m_sheet = lastSheet;
        m_context.page = int(pageCount());
    }

    void finishSheet(std::size_t sheet, bool first, bool last)
    {
        m_sheet = sheet;
        m_context.page = int(sheet) + 1;
        // Footers are painted where the sheet began: after the page's own
        // objects, before the bands.
        std::vector<PreparedObject> &objects = sheetAt(sheet).page.objects;
        const auto place = objects.begin() + qsizetype(sheetAt(sheet).footerPlace);
        std::vector<PreparedObject> bands(std::make_move_iterator(place),
                                          std::make_move_iterator(objects.end()));
        objects.erase(place, objects.end());
        double footerTop = m_bottom - m_footerHeight;
        m_totalsOfSheet = &sheetAt(sheet).totals; // a page footer totals its sheet
        for (const Band &band : m_page->bands) {
            if (band.kind != BandKind::PageFooter || !band.visible || band.vertical)
                continue;
            const bool skip = (first && !band.printOnFirstPage) || (last && !band.printOnLastPage);
            if (!skip && beforeBand(band))
                printBand(band, footerTop);
            footerTop += band.heightMm;
        }
        m_totalsOfSheet = nullptr;
        std::vector<PreparedObject> &after = sheetAt(sheet).page.objects;
        after.insert(after.end(), std::make_move_iterator(bands.begin()),
                     std::make_move_iterator(bands.end()));
        for (const Band &band : m_page->bands) {
            if (band.kind == BandKind::Overlay && band.visible && beforeBand(band))
                printBand(band, m_top + band.topMm);
        }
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
        if (&band == m_countedBand)
            m_totals.add(band.name, m_context, sheetAt(m_sheet).totals);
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
        if (!m_script.handles(element, event))
            return;
        ReportState &state = m_script.state();
        if (m_page) {
            state.printableMm = QSizeF(
                m_page->paperMm.width() - m_page->leftMarginMm - m_page->rightMarginMm,
                m_bottom - m_top);
            state.curXMm = m_x;
            state.curYMm = m_y - m_top;
            state.freeSpaceMm = m_bottom - m_footerHeight - m_y;
            state.curColumn = int(m_column) + 1;
        }
        state.totalPages = m_context.totalPages;
        m_script.fire(element, event, sender, m_context.page, m_context.line);
    }

    // Where a data band's rows are, for the script's RecNo and Eof: by its
    // dataset's name, or its own without one.
    void setCursor(const Band &band, int recNo, int count)
    {
        if (!m_script.running())
            return;
        m_script.state().cursors.insert(
            (band.dataSetName.isEmpty() ? band.name : band.dataSetName).toLower(),
            ReportState::Cursor {recNo, count});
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
        const std::size_t first = sheetAt(m_sheet).page.objects.size();
        for (const ReportObject &object : band.objects)
            add(object, QPointF(left, top));
        textfit::fitTexts(sheetAt(m_sheet).page.objects, first, top + band.heightMm);
    }

    // Objects with an Align take their place in their band or on the page.
    void alignObjects(const Page &page)
    {
        const QSizeF printable(page.paperMm.width() - page.leftMarginMm - page.rightMarginMm,
                               page.paperMm.height() - page.topMarginMm - page.bottomMarginMm);
        const auto place = [this](const std::vector<ReportObject> &objects, QSizeF area) {
            const std::vector<QRectF> boxes = alignedBoxes(objects, area);
            for (std::size_t i = 0; i < objects.size(); ++i) {
                if (objects[i].align != ObjectAlign::None)
                    m_aligned.insert(&objects[i], boxes[i]);
            }
        };
        place(page.objects, printable);
        for (const Band &band : page.bands) {
            // A band in columns: one column's width (a label of a sheet).
            const double across = band.columns > 1 && band.columnWidthMm > 0 ? band.columnWidthMm
                                                                             : printable.width();
            place(band.objects, band.vertical ? QSizeF(band.widthMm, printable.height())
                                              : QSizeF(across, band.heightMm));
        }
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
        PreparedObject prepared {source, std::nullopt, {}, {}};
        ReportObject &object = prepared.object;
        bindDataField(object);
        object.element = nullptr;
        object.geometry = m_aligned.value(&source, object.geometry).translated(origin);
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
            if (object.kind == ObjectKind::Picture && !object.picture.isEmpty())
                prepared.image = decodedPicture(object.picture);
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
                if (data.isEmpty() && !m_options.refuseEmptyBarcodes) {
                    // Once, however many labels of a batch have it.
                    const QString notice = QStringLiteral("Objeto «%1» (código de barras): no "
                                                          "tiene datos y no se dibuja.")
                                               .arg(object.name);
                    if (!m_report.notices.contains(notice))
                        m_report.notices << notice;
                } else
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
        if (m_labelBarcodes && prepared.barcode)
            m_labelBarcodes->append(prepared.barcode->encodedData());
        sheetAt(m_sheet).page.objects.push_back(std::move(prepared));
        fire(source.element, u"OnAfterPrint", source.name);
    }

    // An object bound to a field of a dataset with a source (DataSet and
    // DataField) shows the field of the current row.
    void bindDataField(ReportObject &object) const
    {
        if (!object.element)
            return;
        const QString field = object.element->attribute(u"DataField");
        const QString dataset = datasetOf(QString(), object.element);
        if (field.isEmpty() || dataset.isEmpty() || !m_rows.source(dataset))
            return;
        const QString reference = QStringLiteral("%1.\"%2\"").arg(dataset, field);
        if (object.kind == ObjectKind::Barcode)
            object.expression = QLatin1Char('<') + reference + QLatin1Char('>');
        else if (object.kind == ObjectKind::Text || object.kind == ObjectKind::CheckBox)
            object.text = QLatin1Char('[') + reference + QLatin1Char(']');
        if (object.kind == ObjectKind::CheckBox)
            object.expression = QLatin1Char('<') + reference + QLatin1Char('>');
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
        printed.geometry = m_aligned.value(&source, printed.geometry).translated(origin);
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
        alignObjects(*page);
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
    CurrentRows &m_rows;
    const PrepareOptions &m_options;
    SourcedTotals &m_totals;
    // The data band printing its source's rows, and the sheet whose page
    // footers are being printed (their aggregates total that sheet).
    const Band *m_countedBand = nullptr;
    const SourcedTotals::Totals *m_totalsOfSheet = nullptr;
    WorkBudget m_budget;
    PreparedReport m_report;
    // Sheets not yet handed out; m_emitted were handed out before them.
    std::deque<Sheet> m_pending;
    std::size_t m_emitted = 0;
    std::size_t m_firstSheet = 0; // the current page's first sheet
    std::size_t m_firstUnfinished = 0; // sheets before it have their footers
    bool m_streams = false; // the current page's sheets go out as they are done
    std::size_t m_pagesAtRowStart = 0;
    qint64 m_place = 0; // the data band's copies placed so far, blanks included
    int m_blankPlaces = 0; // places still to leave blank before the first label
    bool m_stopped = false;
    int m_bandsPrinted = 0;
    std::size_t m_objects = 0;
    int m_faults = 0;
    // Pictures decoded so far, each once a report: found by the buffer that
    // holds the file (every copy of a page shares its template's), with the
    // bytes kept alongside so that buffer stays alive and is not reused. A
    // lookup costs neither a hash nor a comparison of the file.
    struct DecodedPicture {
        QByteArray bytes;
        QImage image;
    };
    QHash<const char *, DecodedPicture> m_pictures;

    // The picture of an object's image file; a file Qt cannot decode (damaged,
    // or larger than it will decode) is the object's fault.
    QImage decodedPicture(const QByteArray &bytes)
    {
        if (const auto it = m_pictures.constFind(bytes.constData());
            it != m_pictures.constEnd() && it->bytes.size() == bytes.size())
            return it->image;
        if (!isReadableImage(bytes))
            throw Error(QStringLiteral("la imagen guardada no se puede leer."));
        QImage image;
        if (!image.loadFromData(bytes))
            throw Error(QStringLiteral("la imagen guardada no se puede dibujar: está dañada o es "
                                       "demasiado grande."));
        m_pictures.insert(bytes.constData(), DecodedPicture {bytes, image});
        return image;
    }
    qsizetype m_text = 0;
    const Page *m_page = nullptr;
    QHash<const ReportObject *, QRectF> m_aligned;
    double m_top = 0;
    double m_bottom = 0;
    double m_footerHeight = 0;
    double m_y = 0;
    double m_x = 0; // across the printable area: a band column's offset
    bool m_pageHasBands = false;
    std::size_t m_sheet = 0; // the sheet objects are added to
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
    qint64 m_dataCopies = 0;
    // While a row's label is placed: where its barcodes' data go.
    QStringList *m_labelBarcodes = nullptr;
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
    for (const QString &name : reportTemplate.datasetNames())
        datasets.insert(name.toLower());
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

// Whether any text, expression or the script of the template names
// TotalPages.
bool mentionsTotalPages(const Template &reportTemplate)
{
    const auto mentions = [](const QString &text) {
        return text.contains(QLatin1String("TotalPages"), Qt::CaseInsensitive);
    };
    if (mentions(reportTemplate.scriptText()))
        return true;
    const std::function<bool(const std::vector<ReportObject> &)> inObjects =
        [&](const std::vector<ReportObject> &objects) {
            for (const ReportObject &object : objects) {
                if (mentions(object.text) || mentions(object.expression)
                    || inObjects(object.cells))
                    return true;
            }
            return false;
        };
    for (const Page &page : reportTemplate.pages()) {
        if (inObjects(page.objects))
            return true;
        for (const Band &band : page.bands) {
            if (inObjects(band.objects))
                return true;
        }
    }
    return false;
}

} // namespace

namespace {

// Why a report whose pages hold nothing prints blank, when the template
// says: every page hidden, or its content only in data bands without rows.
QString blankReason(const Template &reportTemplate, const QStringList &subreports)
{
    bool anyVisible = false;
    QStringList emptyBands;
    for (const Page &page : reportTemplate.pages()) {
        if (subreports.contains(page.name, Qt::CaseInsensitive))
            continue;
        anyVisible = anyVisible || page.visible;
        if (!page.visible)
            continue;
        for (const Band &band : page.bands) {
            if ((band.kind == BandKind::MasterData || band.kind == BandKind::DetailData)
                && band.visible && !band.objects.empty() && rowsOf(band) == 0)
                emptyBands << (band.dataSetName.isEmpty()
                                   ? band.name
                                   : QStringLiteral("%1 (datos de %2)").arg(band.name,
                                                                            band.dataSetName));
        }
    }
    if (!anyVisible && !reportTemplate.pages().empty())
        return QStringLiteral("La etiqueta sale en blanco: todas sus páginas están ocultas.");
    if (!emptyBands.isEmpty())
        return QStringLiteral("La etiqueta sale en blanco: su contenido está en bandas de datos "
                              "sin filas: %1.")
            .arg(emptyBands.join(QStringLiteral(", ")));
    return {};
}

} // namespace

PreparedReport prepareReport(const Template &reportTemplate, const VariableLookup &lookup,
                             const PrepareOptions &options)
{
    EvaluationContext context = reportContext(reportTemplate, lookup);
    bool readsTotalPages = false;
    context.readsTotalPages = &readsTotalPages;
    context.totalPages = 0;
    const QStringList subreports = subreportPages(reportTemplate);
    // Each pass runs the script afresh on a copy of the template's pages.
    const bool doublePass = reportTemplate.doublePass();
    bool scriptReadsTotalPages = false;
    const auto pass = [&](EvaluationContext passContext, const PrepareOptions &passOptions,
                          bool finalPass) {
        CurrentRows rows(passOptions.sources);
        passContext.rows = &rows;
        ReportScript script(reportTemplate, passContext);
        script.state().doublePass = doublePass;
        script.state().finalPass = finalPass;
        passContext.variables = script.variables();
        SourcedTotals totals(script.pages(), reportTemplate.variables());
        Preparer preparer(script, passContext, rows, passOptions, totals);
        script.start();
        for (const Page &page : script.pages()) {
            if (!subreports.contains(page.name, Qt::CaseInsensitive))
                preparer.preparePage(page);
        }
        script.finish();
        scriptReadsTotalPages = script.state().totalPagesRead;
        PreparedReport prepared = preparer.take();
        prepared.errors = script.errors() + prepared.errors;
        return prepared;
    };
    // Pages handed out one by one cannot be taken back: when the template
    // reads TotalPages (or asks for two passes), a first pass only counts them.
    const bool countFirst
        = options.pageDone && (doublePass || mentionsTotalPages(reportTemplate));
    PrepareOptions counting = options;
    if (countFirst) {
        counting.pageDone = [](PreparedPage &&) {};
        counting.labelPrinted = nullptr;
    }
    PreparedReport report = pass(context, counting, !doublePass && !countFirst);
    if (report.cancelled)
        return report;
    // TotalPages is known once the pages are laid out: a second pass shows it.
    if (readsTotalPages || scriptReadsTotalPages || doublePass) {
        context.totalPages = int(report.pageCount);
        context.readsTotalPages = nullptr;
        report = pass(context, options, true);
    } else if (countFirst) {
        report = pass(context, options, true); // counted, but no expression read the count
    }
    // Blank: nothing on paper, or only texts that came out empty, without
    // frame or fill (a title whose variable is empty). Pages handed out as
    // they were done are not looked at again.
    const auto showsNothing = [](const PreparedObject &prepared) {
        const ReportObject &o = prepared.object;
        return prepared.error.isEmpty() && o.kind == ObjectKind::Text
            && o.text.trimmed().isEmpty() && o.frame.lines == 0
            && (!o.fill.isValid() || o.fill.alpha() == 0 || o.brushStyle == QLatin1String("bsClear"));
    };
    const bool blank
        = !options.pageDone
        && std::all_of(report.pages.begin(), report.pages.end(), [&](const PreparedPage &page) {
              return std::all_of(page.objects.begin(), page.objects.end(), showsNothing);
          });
    if (blank && report.errors.isEmpty()) {
        const QString reason = blankReason(reportTemplate, subreports);
        if (!reason.isEmpty())
            report.notices << reason;
    }
    return report;
}

} // namespace pesavanti::labels
