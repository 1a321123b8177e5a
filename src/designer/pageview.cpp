#include "designer/pageview.h"

#include "designer/designpage.h"
#include "designer/labeldocument.h"
#include "designer/ruler.h"
#include "designer/samplevariables.h"
#include "labels/renderer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <array>

namespace pesavanti::designer {

namespace {

constexpr double PaddingPx = 16; // grey space around the sheet
constexpr double HandleSizePx = 7;
constexpr double HitTolerancePx = 3; // lines are thin: a click this close takes them
constexpr double FineStepMm = 0.1; // an arrow key's step with snapping off
constexpr double MinZoom = 0.25;
constexpr double MaxZoom = 8;

struct HandlePoint {
    Handle handle;
    QPointF at;
};

std::array<HandlePoint, 8> handlePoints(const QRectF &r)
{
    const QPointF c = r.center();
    return {{{Handle::TopLeft, r.topLeft()},
             {Handle::TopRight, r.topRight()},
             {Handle::BottomRight, r.bottomRight()},
             {Handle::BottomLeft, r.bottomLeft()},
             {Handle::Top, {c.x(), r.top()}},
             {Handle::Right, {r.right(), c.y()}},
             {Handle::Bottom, {c.x(), r.bottom()}},
             {Handle::Left, {r.left(), c.y()}}}};
}

QRectF handleRect(QPointF at)
{
    return QRectF(at.x() - HandleSizePx / 2, at.y() - HandleSizePx / 2, HandleSizePx, HandleSizePx);
}

Qt::CursorShape cursorFor(Handle handle)
{
    switch (handle) {
    case Handle::TopLeft:
    case Handle::BottomRight:
        return Qt::SizeFDiagCursor;
    case Handle::TopRight:
    case Handle::BottomLeft:
        return Qt::SizeBDiagCursor;
    case Handle::Top:
    case Handle::Bottom:
        return Qt::SizeVerCursor;
    case Handle::Left:
    case Handle::Right:
        return Qt::SizeHorCursor;
    case Handle::Move:
        return Qt::SizeAllCursor;
    case Handle::None:
        break;
    }
    return Qt::ArrowCursor;
}

} // namespace

PageView::PageView(LabelDocument &document, QWidget *parent)
    : QAbstractScrollArea(parent), m_document(document)
{
    m_horizontalRuler = new Ruler(Qt::Horizontal, this);
    m_verticalRuler = new Ruler(Qt::Vertical, this);
    setViewportMargins(Ruler::Thickness, Ruler::Thickness, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    connect(&m_document, &LabelDocument::changed, this, &PageView::layoutContents);
    connect(&m_document, &LabelDocument::selectionChanged, viewport(),
            qOverload<>(&QWidget::update));
    layoutContents();
}

void PageView::setZoom(double zoom)
{
    zoom = std::clamp(zoom, MinZoom, MaxZoom);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    layoutContents();
    emit zoomChanged(m_zoom);
}

void PageView::beginInsert(labels::ObjectKind kind)
{
    m_pendingInsert = kind;
    viewport()->setCursor(Qt::CrossCursor);
    setFocus();
}

QSizeF PageView::defaultSize(labels::ObjectKind kind)
{
    switch (kind) {
    case labels::ObjectKind::Text:
        return {40, 6};
    case labels::ObjectKind::Barcode:
        return {40, 20};
    case labels::ObjectKind::Line:
        return {40, 0};
    case labels::ObjectKind::Shape:
        return {30, 20};
    case labels::ObjectKind::Picture:
    case labels::ObjectKind::CheckBox:
    case labels::ObjectKind::Gradient:
    case labels::ObjectKind::RichText:
    case labels::ObjectKind::Table:
    case labels::ObjectKind::Other:
        break;
    }
    return {20, 20};
}

ObjectRef PageView::placeObject(labels::ObjectKind kind, QPointF paperMm)
{
    const int page = m_document.currentPage();
    const Container container = m_document.containerAt(page, paperMm);
    const QPointF local = paperMm - m_document.containerOrigin(container);
    const QPointF topLeft(snap(local.x(), gridMm()), snap(local.y(), gridMm()));
    return m_document.addObject(kind, container, QRectF(topLeft, defaultSize(kind)));
}

ViewTransform PageView::transform() const
{
    const QSizeF paperMm = m_document.page(m_document.currentPage()).paperMm;
    ViewTransform view;
    view.dotsPerInch = logicalDpiX() * m_zoom;
    const QSizeF paperPx = paperMm * view.dotsPerMm();
    double x = PaddingPx - horizontalScrollBar()->value();
    if (paperPx.width() + 2 * PaddingPx < viewport()->width())
        x = (viewport()->width() - paperPx.width()) / 2;
    view.originPx = QPointF(x, PaddingPx - verticalScrollBar()->value());
    return view;
}

void PageView::layoutContents()
{
    ViewTransform view = transform();
    const QSizeF paperMm = m_document.page(m_document.currentPage()).paperMm;
    const QSizeF paperPx = paperMm * view.dotsPerMm();
    const QSize area = viewport()->size();
    horizontalScrollBar()->setRange(
        0, std::max(0, int(paperPx.width() + 2 * PaddingPx) - area.width()));
    verticalScrollBar()->setRange(
        0, std::max(0, int(paperPx.height() + 2 * PaddingPx) - area.height()));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setPageStep(area.height());

    const QRect inside = viewport()->geometry();
    m_horizontalRuler->setGeometry(inside.left(), inside.top() - Ruler::Thickness, inside.width(),
                                   Ruler::Thickness);
    m_verticalRuler->setGeometry(inside.left() - Ruler::Thickness, inside.top(), Ruler::Thickness,
                                 inside.height());
    view = transform(); // the ranges may have moved the scroll position
    m_horizontalRuler->setScale(view.originPx.x(), view.dotsPerMm(), paperMm.width());
    m_verticalRuler->setScale(view.originPx.y(), view.dotsPerMm(), paperMm.height());
    viewport()->update();
}

void PageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutContents();
}

void PageView::scrollContentsBy(int, int)
{
    layoutContents();
}

void PageView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const ViewTransform view = transform();
    const int page = m_document.currentPage();
    const QRectF sheet = view.toPx(QRectF(QPointF(), m_document.page(page).paperMm));
    painter.fillRect(sheet.translated(3, 3), QColor(0, 0, 0, 60));
    painter.fillRect(sheet, Qt::white);
    paintDecorations(painter, view);

    painter.save();
    painter.translate(view.originPx);
    painter.setClipRect(QRectF(QPointF(), sheet.size()));
    labels::paintPage(painter,
                      designPage(m_document, page, sampleLookup(m_document.reportTemplate())),
                      view.dotsPerInch);
    painter.restore();
    paintSelection(painter, view);
}

void PageView::paintDecorations(QPainter &painter, const ViewTransform &view)
{
    const int page = m_document.currentPage();
    painter.save();
    QPen margin(QColor(160, 160, 160), 1, Qt::DashLine);
    painter.setPen(margin);
    painter.drawRect(view.toPx(m_document.printableRect(page)));

    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    const labels::Page &p = m_document.page(page);
    for (int band = 0; band < int(p.bands.size()); ++band) {
        const QRectF area = view.toPx(m_document.bandRect(page, band));
        painter.fillRect(area, QColor(235, 240, 250));
        painter.setPen(QColor(170, 180, 200));
        painter.drawRect(area);
        painter.setPen(QColor(120, 130, 150));
        painter.drawText(area.adjusted(2, 1, -2, -1), Qt::AlignRight | Qt::AlignTop,
                         p.bands[band].name);
    }
    // Every object's box, so that empty texts and pictures can be found.
    painter.setPen(QPen(QColor(190, 190, 190), 1, Qt::DotLine));
    for (const ObjectRef &ref : m_document.objectsOf(page))
        painter.drawRect(view.toPx(m_document.paperRect(ref)));
    painter.restore();
}

void PageView::paintSelection(QPainter &painter, const ViewTransform &view)
{
    const ObjectRef selected = m_document.selection();
    if (!selected.isValid() || selected.container.page != m_document.currentPage())
        return;
    const QRectF box = view.toPx(m_document.paperRect(selected));
    painter.save();
    painter.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.setPen(QColor(0, 60, 160));
    painter.setBrush(Qt::white);
    for (const HandlePoint &point : handlePoints(box))
        painter.drawRect(handleRect(point.at));
    painter.restore();
}

Handle PageView::handleAt(QPointF px) const
{
    const ObjectRef selected = m_document.selection();
    if (!selected.isValid() || selected.container.page != m_document.currentPage())
        return Handle::None;
    const QRectF box = transform().toPx(m_document.paperRect(selected));
    for (const HandlePoint &point : handlePoints(box)) {
        if (handleRect(point.at).adjusted(-1, -1, 1, 1).contains(px))
            return point.handle;
    }
    return Handle::None;
}

ObjectRef PageView::objectAt(QPointF px) const
{
    const ViewTransform view = transform();
    const std::vector<ObjectRef> refs = m_document.objectsOf(m_document.currentPage());
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        const QRectF box = view.toPx(m_document.paperRect(*it)).normalized();
        if (box.adjusted(-HitTolerancePx, -HitTolerancePx, HitTolerancePx, HitTolerancePx)
                .contains(px))
            return *it;
    }
    return {};
}

double PageView::minimumSizeMm(const ObjectRef &ref) const
{
    // A line is drawn along one side of its box when the other is zero.
    return m_document.object(ref).kind == labels::ObjectKind::Line ? 0 : GridMm;
}

void PageView::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF px = event->position();
    const ViewTransform view = transform();
    if (m_pendingInsert) {
        const labels::ObjectKind kind = *m_pendingInsert;
        m_pendingInsert.reset();
        viewport()->unsetCursor();
        placeObject(kind, view.toMm(px));
        return;
    }
    Handle handle = handleAt(px);
    if (handle == Handle::None) {
        const ObjectRef hit = objectAt(px);
        m_document.select(hit);
        handle = hit.isValid() ? Handle::Move : Handle::None;
    }
    m_dragHandle = handle;
    if (handle == Handle::None)
        return;
    m_dragStartMm = view.toMm(px);
    m_dragStartRect = m_document.object(m_document.selection()).geometry;
    m_dragKey = 0; // the drag begins once the pointer has travelled a little
}

void PageView::mouseMoveEvent(QMouseEvent *event)
{
    const ViewTransform view = transform();
    if (m_dragHandle == Handle::None || !(event->buttons() & Qt::LeftButton)) {
        if (!m_pendingInsert)
            viewport()->setCursor(cursorFor(handleAt(event->position())));
        return;
    }
    const QPointF delta = view.toMm(event->position()) - m_dragStartMm;
    if (m_dragKey == 0) {
        if ((delta * view.dotsPerMm()).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragKey = m_document.newMergeKey();
    }
    const ObjectRef selected = m_document.selection();
    if (!selected.isValid())
        return;
    const QRectF next = m_dragHandle == Handle::Move
        ? movedRect(m_dragStartRect, delta, gridMm())
        : resizedRect(m_dragStartRect, m_dragHandle, delta, gridMm(), minimumSizeMm(selected));
    labels::ReportObject changed = m_document.object(selected);
    if (changed.geometry == next)
        return;
    changed.geometry = next;
    m_document.changeObject(selected, changed,
                            m_dragHandle == Handle::Move
                                ? QStringLiteral("Mover %1").arg(changed.name)
                                : QStringLiteral("Cambiar tamaño de %1").arg(changed.name),
                            m_dragKey);
}

void PageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragHandle = Handle::None;
        m_dragKey = 0;
    }
}

void PageView::nudge(QPointF direction, bool resize)
{
    const ObjectRef selected = m_document.selection();
    if (!selected.isValid())
        return;
    const QPointF step = direction * (m_snap ? GridMm : FineStepMm);
    labels::ReportObject changed = m_document.object(selected);
    const QRectF next = resize ? resizedRect(changed.geometry, Handle::BottomRight, step, gridMm(),
                                             minimumSizeMm(selected))
                               : movedRect(changed.geometry, step, gridMm());
    if (next == changed.geometry)
        return;
    changed.geometry = next;
    m_document.changeObject(selected, changed,
                            resize ? QStringLiteral("Cambiar tamaño de %1").arg(changed.name)
                                   : QStringLiteral("Mover %1").arg(changed.name));
}

void PageView::keyPressEvent(QKeyEvent *event)
{
    const bool resize = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        nudge({-1, 0}, resize);
        break;
    case Qt::Key_Right:
        nudge({1, 0}, resize);
        break;
    case Qt::Key_Up:
        nudge({0, -1}, resize);
        break;
    case Qt::Key_Down:
        nudge({0, 1}, resize);
        break;
    case Qt::Key_Delete:
        if (m_document.selection().isValid())
            m_document.removeObject(m_document.selection());
        break;
    case Qt::Key_Escape:
        if (m_pendingInsert) {
            m_pendingInsert.reset();
            viewport()->unsetCursor();
        } else {
            m_document.select({});
        }
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PageView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        setZoom(m_zoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

} // namespace pesavanti::designer
