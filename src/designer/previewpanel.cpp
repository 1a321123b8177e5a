/*
 * Shows a live print preview. Each document change or reset starts a zero-interval single-shot
 * timer. When it fires, refresh prepares the report with one sheet of sample rows and sample
 * values, stores it in m_prepared and lists its errors under the canvas. The canvas then paints
 * the stored first page. The canvas holds a reference to m_prepared, so each paint reads the
 * latest preparation.
 */
#include "designer/previewpanel.h"

#include "designer/labeldocument.h"
#include "designer/samplevariables.h"
#include "designer/samplesheet.h"
#include "labels/layout/preparer.h"
#include "labels/paint/renderer.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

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
        // A widget no wider or taller than the two margins gives zero or less, and nothing is
        // painted.
        if (dotsPerMm <= 0)
            return;
        const QSizeF sheet = page.paperMm * dotsPerMm;
        const QPointF origin((width() - sheet.width()) / 2, (height() - sheet.height()) / 2);
        QPainter painter(this);
        painter.fillRect(QRectF(origin, sheet), Qt::white);
        painter.translate(origin);
        painter.setClipRect(QRectF(QPointF(), sheet));
        // The renderer takes dots per inch, and an inch is 25.4 mm.
        labels::paintPageOnScreen(painter, page, dotsPerMm * 25.4);
    }

private:
    const labels::PreparedReport &m_prepared;
};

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
    // Several changes before the event loop runs restart the one timer, so they cost a single
    // preparation.
    m_pending->setInterval(0);
    connect(m_pending, &QTimer::timeout, this, &PreviewPanel::refresh);
    connect(&m_document, &LabelDocument::changed, m_pending, qOverload<>(&QTimer::start));
    connect(&m_document, &LabelDocument::documentReset, m_pending, qOverload<>(&QTimer::start));
    refresh();
}

void PreviewPanel::refresh()
{
    // Stopping the timer lets a direct call cancel the pending one.
    m_pending->stop();
    const labels::Template &reportTemplate = m_document.reportTemplate();
    // A sheet of labels printed from data shows one sheet of samples.
    labels::PrepareOptions options;
    const labels::data::DataSources sources = sampleSheetRows(reportTemplate);
    // The options point at a local, so they serve only during this call.
    options.sources = &sources;
    m_prepared = labels::prepareReport(reportTemplate, sampleLookup(reportTemplate), options);
    m_faults->setText(m_prepared.errors.join(QLatin1Char('\n')));
    m_faults->setVisible(!m_prepared.errors.isEmpty());
    m_canvas->update();
}

} // namespace pesavanti::designer
