#include "designer/previewpanel.h"

#include "designer/labeldocument.h"
#include "designer/samplevariables.h"
#include "designer/pagesetup.h"
#include "labels/layout/preparer.h"
#include "labels/paint/renderer.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace pesavanti::designer {

namespace {

constexpr double MarginPx = 8; // grey space around the sheet

} // namespace

// Paints the first prepared page as large as the widget allows.
class PreviewPanel::Canvas : public QWidget {
public:
    explicit Canvas(const labels::PreparedReport &prepared) : m_prepared(prepared)
    {
        setMinimumSize(120, 90);
        setBackgroundRole(QPalette::Dark);
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_prepared.pages.empty())
            return;
        const labels::PreparedPage &page = m_prepared.pages.front();
        if (page.paperMm.isEmpty())
            return;
        const QSizeF room(width() - 2 * MarginPx, height() - 2 * MarginPx);
        // The resolution at which the sheet just fits the widget.
        const double dotsPerMm
            = std::min(room.width() / page.paperMm.width(), room.height() / page.paperMm.height());
        if (dotsPerMm <= 0)
            return;
        const QSizeF sheet = page.paperMm * dotsPerMm;
        const QPointF origin((width() - sheet.width()) / 2, (height() - sheet.height()) / 2);
        QPainter painter(this);
        painter.fillRect(QRectF(origin, sheet), Qt::white);
        painter.translate(origin);
        painter.setClipRect(QRectF(QPointF(), sheet));
        labels::paintPageOnScreen(painter, page, dotsPerMm * 25.4);
    }

private:
    const labels::PreparedReport &m_prepared;
};

namespace {

// Rows without fields: each label of a data band shows the variables'
// samples.
class BlankRows final : public labels::data::DataSource {
public:
    explicit BlankRows(qint64 count) : m_count(count) {}
    QStringList fields() const override { return {}; }
    qint64 rowCount() const override { return m_count; }
    QString description() const override { return QStringLiteral("valores de muestra"); }
    std::unique_ptr<labels::data::RowCursor> rows() const override
    {
        return std::make_unique<Cursor>(m_count);
    }

private:
    class Cursor final : public labels::data::RowCursor {
    public:
        explicit Cursor(qint64 count) : m_left(count) {}
        bool next() override { return m_left-- > 0; }
        QString value(int) const override { return {}; }
        QString origin() const override { return QStringLiteral("muestra"); }

    private:
        qint64 m_left;
    };
    qint64 m_count;
};

// A sheet's worth of sample rows for the labels of a sheet made here (their
// texts read the variables; a template of other datasets reads fields that
// samples do not have).
labels::data::DataSources sampleRows(const labels::Template &reportTemplate)
{
    labels::data::DataSources sources;
    if (!labels::datasetNames(reportTemplate).contains(SheetDataset, Qt::CaseInsensitive))
        return sources;
    qint64 perSheet = 1;
    for (const labels::Page &page : reportTemplate.pages()) {
        const LabelGrid grid = pageSetupOf(page).grid;
        perSheet = std::max<qint64>(perSheet, qint64(grid.columns) * grid.rows);
    }
    sources.set(SheetDataset, std::make_shared<BlankRows>(perSheet));
    return sources;
}

} // namespace

PreviewPanel::PreviewPanel(LabelDocument &document, QWidget *parent)
    : QWidget(parent), m_document(document)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_canvas = new Canvas(m_prepared);
    layout->addWidget(m_canvas, 1);
    m_faults = new QLabel;
    m_faults->setWordWrap(true);
    m_faults->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(m_faults);

    // Preparing once per turn of the event loop: a drag changes the model often.
    m_pending = new QTimer(this);
    m_pending->setSingleShot(true);
    m_pending->setInterval(0);
    connect(m_pending, &QTimer::timeout, this, &PreviewPanel::refresh);
    connect(&m_document, &LabelDocument::changed, m_pending, qOverload<>(&QTimer::start));
    connect(&m_document, &LabelDocument::documentReset, m_pending, qOverload<>(&QTimer::start));
    refresh();
}

void PreviewPanel::refresh()
{
    m_pending->stop();
    const labels::Template &reportTemplate = m_document.reportTemplate();
    // A sheet of labels printed from data shows one sheet of samples.
    labels::PrepareOptions options;
    const labels::data::DataSources sources = sampleRows(reportTemplate);
    options.sources = &sources;
    m_prepared = labels::prepareReport(reportTemplate, sampleLookup(reportTemplate), options);
    m_faults->setText(m_prepared.errors.join(QLatin1Char('\n')));
    m_faults->setVisible(!m_prepared.errors.isEmpty());
    m_canvas->update();
}

} // namespace pesavanti::designer
