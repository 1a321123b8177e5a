/*
 * Shows the current page of a LabelDocument as a white sheet on grey, with a ruler above and one
 * to the left, and turns mouse, key, wheel and drop events into edits of the document. transform()
 * maps millimetres to viewport pixels from the zoom, the screen's logical DPI and the scroll
 * position, and centres the sheet along any direction in which it fits. layoutContents() sets the
 * scroll ranges and the rulers from it, and runs after each zoom, scroll, resize and document
 * change. A left press starts one of four gestures: drawing a box for a pending insert, dragging a
 * handle or moving the selection, a rubber-band selection, or a click that may step to the object
 * below. A drag writes geometry into the document on each move; on release finishDrag() records it
 * as one undo step from the geometries saved at the press, and Escape puts those geometries back
 * instead.
 */
#include "designer/pageview.h"

#include "designer/arrange.h"
#include "designer/designpage.h"
#include "designer/labeldocument.h"
#include "designer/placement.h"
#include "designer/ruler.h"
#include "designer/samplevariables.h"
#include "designer/selection.h"
#include "designer/variablelist.h"
#include "labels/paint/renderer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <array>

namespace pesavanti::designer {

namespace {

constexpr double PaddingPx = 16; // grey space around the sheet
// Side of the square handle, centred on each of the eight points of a selected box.
constexpr double HandleSizePx = 7;
constexpr double HitTolerancePx = 3; // lines are thin: a click this close takes them
// A template pixel (the unit files store positions in): an arrow key's step.
constexpr double PixelMm = 1 / labels::PixelsPerMillimetre;
// One wheel notch multiplies or divides the zoom by this; two notches in give 1.25 x 1.25 =
// 1.5625.
constexpr double ZoomStep = 1.25;

struct HandlePoint {
    Handle handle;
    QPointF at;
};

// Corners come first, then the middles of the sides. handleAt() tests them in this order, so on a
// box too small to separate them, such as a line of zero height, a corner wins.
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
    // For a point at (100, 100) this gives the square from (96.5, 96.5), 7 px on each side.
    return QRectF(at.x() - HandleSizePx / 2, at.y() - HandleSizePx / 2, HandleSizePx, HandleSizePx);
}

Qt::CursorShape cursorFor(Handle handle)
{
    // Opposite corners share a diagonal cursor; Move shows the four-way arrows and None the plain
    // arrow.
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
    // The left and top margins leave room for the rulers, which are children of the view and are
    // placed in the strips by layoutContents().
    setViewportMargins(Ruler::Thickness, Ruler::Thickness, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
    // Tracking delivers moves with no button held, so the rulers' pointer marks and the hover
    // cursor follow the mouse.
    viewport()->setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    connect(&m_document, &LabelDocument::changed, this, [this] {
        // Another page or another paper size: still the whole sheet in view.
        if (m_autoFit)
            applyZoom(fittingZoom(), std::nullopt);
        layoutContents();
    });
    connect(&m_document, &LabelDocument::selectionChanged, viewport(),
            qOverload<>(&QWidget::update));
    // The rulers mark the extent of the selection as it changes.
    connect(&m_document, &LabelDocument::selectionChanged, this, &PageView::showSelectionOnRulers);
    connect(&m_document, &LabelDocument::documentReset, this, [this] {
        // A report opened or started: its whole sheet in view (not when the
        // file was merely saved under another name).
        if (m_document.undoStack().count() == 0)
            fitToWindow();
    });
    layoutContents();
}

void PageView::setZoom(double zoom, std::optional<QPointF> anchorPx)
{
    // Any explicit zoom ends auto-fit; fitToWindow() turns it back on, so later resizes and
    // document changes fit the sheet again.
    m_autoFit = false;
    applyZoom(zoom, anchorPx);
}

void PageView::fitToWindow()
{
    m_autoFit = true;
    applyZoom(fittingZoom(), std::nullopt);
}

double PageView::fittingZoom() const
{
    const QSizeF paperMm = m_document.page(m_document.currentPage()).paperMm;
    // Screen dots per millimetre at zoom 1; at 96 dpi about 3.78.
    const double dotsPerMm = logicalDpiX() / 25.4;
    const QSizeF area = QSizeF(viewport()->size()) - QSizeF(2 * PaddingPx, 2 * PaddingPx);
    // An empty paper or a viewport smaller than the padding keeps the current zoom.
    if (paperMm.isEmpty() || area.width() <= 0 || area.height() <= 0)
        return m_zoom;
    // The smaller of the two ratios, so the whole sheet fits. For example, A4 (210 x 297 mm) at 96
    // dpi in a 600 x 800 px viewport leaves 568 x 768 px: 568 / 793.7 is about 0.716 and 768 /
    // 1122.5 is about 0.684, so the zoom is 0.684.
    return std::min(area.width() / (paperMm.width() * dotsPerMm),
                    area.height() / (paperMm.height() * dotsPerMm));
}

void PageView::applyZoom(double zoom, std::optional<QPointF> anchorPx)
{
    zoom = std::clamp(zoom, MinZoom, MaxZoom);
    // An unchanged zoom returns before any scrolling and emits nothing.
    if (zoom == m_zoom)
        return;
    const QPointF anchor
        = anchorPx.value_or(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
    // The point of the sheet under the anchor, taken at the old zoom.
    const QPointF anchorMm = transform().toMm(anchor);
    m_zoom = zoom;
    // The scroll ranges must fit the new size before scrolling, or the new scroll values would be
    // clamped to the old ranges.
    layoutContents();
    // Scrolled so that the same place of the sheet lies under the anchor.
    const QPointF drift = transform().toPx(anchorMm) - anchor;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(drift.x()));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(drift.y()));
    // Laid out again for the final scroll position, so the rulers match it.
    layoutContents();
    emit zoomChanged(m_zoom);
}

void PageView::beginInsert(labels::ObjectKind kind)
{
    // The next left press draws this kind's box instead of selecting. The cross cursor shows it,
    // and focus lets Escape cancel it.
    m_pendingInsert = kind;
    viewport()->setCursor(Qt::CrossCursor);
    setFocus();
}

QSizeF PageView::defaultSize(labels::ObjectKind kind)
{
    // Sizes in mm. A line's zero height lays it along its width; the kinds listed without a size
    // take 20 x 20 mm.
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
    // A click beside the sheet places the object at the sheet's nearest
    // edge: an object off the paper would print nothing.
    const QRectF paper(QPointF(), m_document.page(page).paperMm);
    // For example, on a sheet 100 mm wide a click at x = -5 places the object at x = 0.
    paperMm.setX(std::clamp(paperMm.x(), 0.0, paper.width()));
    paperMm.setY(std::clamp(paperMm.y(), 0.0, paper.height()));
    // The object goes into the band under the point, or the page itself. It snaps to the grid in
    // that container's own coordinates, and is then shifted back to page coordinates.
    const Container container = m_document.containerAt(page, paperMm);
    const QPointF origin = m_document.containerOrigin(container);
    const QPointF local = paperMm - origin;
    const QPointF corner
        = QPointF(snap(local.x(), gridMm()), snap(local.y(), gridMm())) + origin;
    // The boxes of all objects already on the page, in page millimetres, go to clickBox().
    std::vector<QRectF> others;
    for (const ObjectRef &ref : m_document.objectsOf(page))
        others.push_back(m_document.paperRect(ref));
    const QSizeF wanted = m_document.insertPresetSize(kind).value_or(defaultSize(kind));
    // The minimum is at most 10 x 4 mm, and smaller when the wanted size is: a 40 x 0 line gives
    // 10 x 0.
    const QSizeF minimum(std::min(wanted.width(), 10.0), std::min(wanted.height(), 4.0));
    return placeObjectIn(kind,
                         clickBox(corner, wanted, m_document.placeArea(container), others, minimum),
                         container);
}

ObjectRef PageView::placeObjectIn(labels::ObjectKind kind, const QRectF &paperBox,
                                  std::optional<Container> container)
{
    const int page = m_document.currentPage();
    // Without a given container, the one under the box's centre takes the object.
    const Container into = container.value_or(
        m_document.containerAt(page, paperBox.normalized().center()));
    // On the sheet, and on a sheet of labels inside the one label.
    const QRectF box = keptInside(paperBox.normalized(), m_document.placeArea(into));
    // addObject() takes the box in the container's own coordinates, hence the shift by its origin.
    return m_document.addObject(kind, into, box.translated(-m_document.containerOrigin(into)),
                                true);
}

ViewTransform PageView::transform() const
{
    const QSizeF paperMm = m_document.page(m_document.currentPage()).paperMm;
    ViewTransform view;
    // Dots per inch include the zoom, so dotsPerMm() is screen pixels per millimetre at this zoom.
    view.dotsPerInch = logicalDpiX() * m_zoom;
    const QSizeF paperPx = paperMm * view.dotsPerMm();
    double x = PaddingPx - horizontalScrollBar()->value();
    // A sheet that fits with its padding is centred and ignores the scroll bar. For example, a
    // sheet 500 px wide in an 800 px viewport starts at x = (800 - 500) / 2 = 150.
    if (paperPx.width() + 2 * PaddingPx < viewport()->width())
        x = (viewport()->width() - paperPx.width()) / 2;
    double y = PaddingPx - verticalScrollBar()->value();
    if (paperPx.height() + 2 * PaddingPx < viewport()->height())
        y = (viewport()->height() - paperPx.height()) / 2;
    view.originPx = QPointF(x, y);
    return view;
}

void PageView::layoutContents()
{
    ViewTransform view = transform();
    const QSizeF paperMm = m_document.page(m_document.currentPage()).paperMm;
    const QSizeF paperPx = paperMm * view.dotsPerMm();
    const QSize area = viewport()->size();
    // The range covers the sheet plus padding on both sides, less the viewport, and is never
    // negative. For example, a sheet 1000 px wide in a 600 px viewport scrolls from 0 to 1032 -
    // 600 = 432.
    horizontalScrollBar()->setRange(
        0, std::max(0, int(std::ceil(paperPx.width() + 2 * PaddingPx)) - area.width()));
    verticalScrollBar()->setRange(
        0, std::max(0, int(std::ceil(paperPx.height() + 2 * PaddingPx)) - area.height()));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setPageStep(area.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);

    // The rulers sit in the margin strips just above and left of the viewport.
    const QRect inside = viewport()->geometry();
    m_horizontalRuler->setGeometry(inside.left(), inside.top() - Ruler::Thickness, inside.width(),
                                   Ruler::Thickness);
    m_verticalRuler->setGeometry(inside.left() - Ruler::Thickness, inside.top(), Ruler::Thickness,
                                 inside.height());
    view = transform(); // the ranges may have moved the scroll position
    m_horizontalRuler->setScale(view.originPx.x(), view.dotsPerMm(), paperMm.width());
    m_verticalRuler->setScale(view.originPx.y(), view.dotsPerMm(), paperMm.height());
    showSelectionOnRulers();
    viewport()->update();
}

void PageView::showSelectionOnRulers()
{
    QRectF extent;
    for (const ObjectRef &ref : m_document.selectedObjects()) {
        // Only selected objects on the page shown count; the others lie on other sheets.
        if (ref.container.page == m_document.currentPage())
            extent = extent.isNull() ? m_document.paperRect(ref).normalized()
                                     : extent.united(m_document.paperRect(ref).normalized());
    }
    m_horizontalRuler->setHighlight(extent.left(), extent.right());
    m_verticalRuler->setHighlight(extent.top(), extent.bottom());
}

void PageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Auto-fit follows the window's size.
    if (m_autoFit)
        applyZoom(fittingZoom(), std::nullopt);
    layoutContents();
}

void PageView::scrollContentsBy(int, int)
{
    // Nothing is scrolled by pixels: painting and the rulers are recomputed from transform(),
    // which reads the scroll bars.
    layoutContents();
}

void PageView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const ViewTransform view = transform();
    const int page = m_document.currentPage();
    const QRectF sheet = view.toPx(QRectF(QPointF(), m_document.page(page).paperMm));
    // A shadow offset 3 px right and down, then the white sheet over it.
    painter.fillRect(sheet.translated(3, 3), QColor(0, 0, 0, 60));
    painter.fillRect(sheet, Qt::white);
    // Margins, bands and object boxes go under the content, so the content covers them.
    paintDecorations(painter, view);

    painter.save();
    painter.translate(view.originPx);
    // With the origin moved to the sheet's corner, content is clipped to the sheet and printing
    // beyond it does not show.
    painter.setClipRect(QRectF(QPointF(), sheet.size()));
    labels::paintPageOnScreen(painter,
                      designPage(m_document, page, sampleLookup(m_document.reportTemplate())),
                      view.dotsPerInch);
    painter.restore();
    // Selection marks and the rubber band are drawn last, over everything.
    paintSelection(painter, view);
}

void PageView::paintDecorations(QPainter &painter, const ViewTransform &view)
{
    const int page = m_document.currentPage();
    painter.save();
    QPen margin(QColor(160, 160, 160), 1, Qt::DashLine);
    painter.setPen(margin);
    // The dashed rectangle is the printable area inside the margins.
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
        // Each band's name is written at its top right corner.
        painter.drawText(area.adjusted(2, 1, -2, -1), Qt::AlignRight | Qt::AlignTop,
                         p.bands[band].name);
        paintLabelCells(painter, view, band);
    }
    // Every object's box, so that empty texts and pictures can be found.
    painter.setPen(QPen(QColor(190, 190, 190), 1, Qt::DotLine));
    for (const ObjectRef &ref : m_document.objectsOf(page))
        painter.drawRect(view.toPx(m_document.paperRect(ref)));
    painter.restore();
}

void PageView::paintLabelCells(QPainter &painter, const ViewTransform &view, int band)
{
    // A band printed in columns: its first label is the one to design; the
    // others, greyed, are where the next rows of data go.
    const labels::Band &b = m_document.page(m_document.currentPage()).bands.at(band);
    if (b.columns <= 1)
        return;
    const QRectF area = m_document.bandRect(m_document.currentPage(), band);
    const QSizeF cell(b.columnWidthMm, b.heightMm);
    for (int column = 0; column < b.columns; ++column) {
        // Column n starts n x (width + gap) from the band's left. For example, with labels 63.5 mm
        // wide and a 2.5 mm gap, the third column (n = 2) starts at 132 mm.
        const QRectF place = view.toPx(QRectF(
            area.topLeft() + QPointF(column * (b.columnWidthMm + b.columnGapMm), 0), cell));
        if (column == 0) {
            painter.fillRect(place, Qt::white);
            painter.setPen(QPen(QColor(0, 90, 200), 1));
        } else {
            painter.fillRect(place, QColor(225, 225, 225));
            painter.setPen(QColor(150, 150, 150));
            // Cells are numbered from 1, so the second column reads "Etiqueta 2".
            painter.drawText(place, Qt::AlignCenter,
                             QStringLiteral("Etiqueta %1").arg(column + 1));
        }
        painter.drawRect(place);
    }
}

void PageView::paintSelection(QPainter &painter, const ViewTransform &view)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const ObjectRef current = m_document.selection();
    for (const ObjectRef &selected : m_document.selectedObjects()) {
        // Only the current page's selected objects have boxes on this sheet.
        if (selected.container.page != m_document.currentPage())
            continue;
        const QRectF box = view.toPx(m_document.paperRect(selected));
        painter.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        painter.setPen(QColor(0, 60, 160));
        // The current object (the one the properties show) has filled handles.
        painter.setBrush(selected == current ? QColor(0, 90, 200) : QColor(Qt::white));
        for (const HandlePoint &point : handlePoints(box))
            painter.drawRect(handleRect(point.at));
    }
    // The rubber band and the insert box are already in viewport pixels, so they are drawn without
    // the transform.
    for (const std::optional<QRectF> &band : {m_rubber, m_insertBox}) {
        if (!band)
            continue;
        painter.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
        painter.setBrush(QColor(0, 90, 200, 40));
        painter.drawRect(band->normalized());
    }
    painter.restore();
}

PageView::HandleHit PageView::handleAt(QPointF px) const
{
    const ViewTransform view = transform();
    const std::vector<ObjectRef> &selected = m_document.selectedObjects();
    // The selection is searched from its end, so the objects selected last, including the current
    // one a click moves to the end, take a shared handle.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        if (it->container.page != m_document.currentPage())
            continue;
        const QRectF box = view.toPx(m_document.paperRect(*it));
        for (const HandlePoint &point : handlePoints(box)) {
            // The handle's square is grown by one pixel each way, to 9 x 9 px, to be easier to
            // hit.
            if (handleRect(point.at).adjusted(-1, -1, 1, 1).contains(px))
                return {point.handle, *it};
        }
    }
    return {};
}

ObjectRef PageView::objectAt(QPointF px, bool cycle) const
{
    const ViewTransform view = transform();
    const std::vector<ObjectRef> refs = m_document.objectsOf(m_document.currentPage());
    std::vector<HitBox> boxes;
    int current = -1;
    for (const ObjectRef &ref : refs) {
        const labels::ReportObject &object = m_document.object(ref);
        // An unfilled shape (a frame around the label) is taken by its outline.
        const bool hollow = object.kind == labels::ObjectKind::Shape
            && (!object.fill.isValid() || object.fill.alpha() == 0
                || object.brushStyle.compare(QLatin1String("bsClear"), Qt::CaseInsensitive) == 0);
        // Remembers where the current object sits in the box list, for pickHit() to step from when
        // cycling.
        if (ref == m_document.selection())
            current = int(boxes.size());
        boxes.push_back({view.toPx(m_document.paperRect(ref)), hollow});
    }
    // hitsAt() and pickHit() choose among the boxes in page order; -1 means nothing was hit.
    const int hit = pickHit(hitsAt(boxes, px, HitTolerancePx), current, cycle);
    return hit < 0 ? ObjectRef {} : refs[hit];
}

std::vector<ObjectRef> PageView::objectsTouching(const QRectF &areaPx) const
{
    const ViewTransform view = transform();
    const std::vector<ObjectRef> refs = m_document.objectsOf(m_document.currentPage());
    std::vector<QRectF> boxes;
    for (const ObjectRef &ref : refs)
        boxes.push_back(view.toPx(m_document.paperRect(ref)).normalized());
    std::vector<ObjectRef> found;
    // touching() returns indices into boxes, which are in the same order as refs.
    for (int index : touching(boxes, areaPx.normalized()))
        found.push_back(refs[index]);
    return found;
}

double PageView::minimumSizeMm(const ObjectRef &ref) const
{
    // A line is drawn along one side of its box when the other is zero.
    return m_document.object(ref).kind == labels::ObjectKind::Line ? 0 : GridMm;
}

void PageView::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    // Only the left button starts a gesture; the right one reaches contextMenuEvent().
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF px = event->position();
    const ViewTransform view = transform();
    if (m_pendingInsert) {
        // Drawn while the button is down; placed when it comes up.
        m_insertBox = QRectF(px, px);
        return;
    }
    // Shift adds to or takes from the selection, and Alt steps to another object under the
    // pointer. Either one skips the handles, so a click on a handle also reaches the object.
    const bool adding = event->modifiers() & Qt::ShiftModifier;
    const bool cycle = event->modifiers() & Qt::AltModifier;
    m_pressPx = px;
    m_cycleOnRelease = false;
    HandleHit hit = adding || cycle ? HandleHit {} : handleAt(px);
    if (hit.handle == Handle::None) {
        const ObjectRef object = objectAt(px, cycle);
        // Set only for a plain click on the sole selected object: if the button comes up without a
        // drag, the object below it is selected.
        m_cycleOnRelease = !adding && !cycle && object.isValid()
            && m_document.selectedObjects().size() == 1 && m_document.isSelected(object);
        if (!object.isValid()) {
            // The rubber band: what it touches is selected (added to with Shift).
            m_rubberBase = adding ? m_document.selectedObjects() : std::vector<ObjectRef> {};
            // Without Shift, a press on empty space clears the selection first.
            if (!adding)
                m_document.select({});
            m_rubber = QRectF(px, px);
            return;
        }
        std::vector<ObjectRef> selection = m_document.selectedObjects();
        if (adding) {
            const auto found = std::find(selection.begin(), selection.end(), object);
            // Shift on a selected object takes it out, and the press ends there without a drag.
            if (found != selection.end()) {
                selection.erase(found);
                m_document.setSelection(selection);
                return;
            }
            selection.push_back(object);
            m_document.setSelection(selection);
        } else if (!m_document.isSelected(object)) {
            m_document.select(object);
        } else {
            // A click on one of several selected objects keeps them all and
            // makes it the current one.
            selection.erase(std::find(selection.begin(), selection.end(), object));
            selection.push_back(object);
            m_document.setSelection(selection);
        }
        // A press on an object, not on a handle, moves it.
        hit = {Handle::Move, object};
    }
    m_dragHandle = hit.handle;
    m_dragRef = hit.ref;
    m_dragging = false; // the drag begins once the pointer has travelled a little
    // The saved start geometries (in container coordinates) and paper rects are in selection
    // order. dragTo(), finishDrag() and cancelDrag() match them to the selection by position and
    // need its count unchanged.
    m_dragStartMm = view.toMm(px);
    m_dragStartPaper = m_document.paperRect(hit.ref);
    m_dragStartGeometry.clear();
    m_dragStartPapers.clear();
    for (const ObjectRef &ref : m_document.selectedObjects()) {
        m_dragStartGeometry.push_back(m_document.object(ref).geometry);
        m_dragStartPapers.push_back(m_document.paperRect(ref));
    }
}

void PageView::mouseMoveEvent(QMouseEvent *event)
{
    // The rulers' pointer marks follow the mouse in every gesture.
    const QPointF pointerMm = transform().toMm(event->position());
    m_horizontalRuler->setPointer(pointerMm.x());
    m_verticalRuler->setPointer(pointerMm.y());
    if (m_insertBox) {
        m_insertBox->setBottomRight(event->position());
        viewport()->update();
        return;
    }
    if (m_rubber) {
        m_rubber->setBottomRight(event->position());
        // The selection is rebuilt from the base on each move, so shrinking the band deselects
        // what it no longer touches.
        std::vector<ObjectRef> selection = m_rubberBase;
        for (const ObjectRef &ref : objectsTouching(*m_rubber)) {
            if (std::find(selection.begin(), selection.end(), ref) == selection.end())
                selection.push_back(ref);
        }
        m_document.setSelection(selection);
        viewport()->update();
        return;
    }
    // With no drag in progress, only the cursor changes: resize arrows over a handle, four-way
    // arrows over an object.
    if (m_dragHandle == Handle::None || !(event->buttons() & Qt::LeftButton)) {
        if (!m_pendingInsert) {
            const Handle handle = handleAt(event->position()).handle;
            viewport()->setCursor(handle == Handle::None && objectAt(event->position()).isValid()
                                      ? Qt::SizeAllCursor
                                      : cursorFor(handle));
        }
        return;
    }
    dragTo(event->position());
}

void PageView::dragTo(QPointF px)
{
    const ViewTransform view = transform();
    const QPointF delta = view.toMm(px) - m_dragStartMm;
    if (!m_dragging) {
        // The distance is measured in screen pixels, so a tremble of the hand on a click does not
        // move anything.
        if ((delta * view.dotsPerMm()).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
    }
    const std::vector<ObjectRef> &selected = m_document.selectedObjects();
    // If the selection changed during the drag, the saved start geometries no longer match it and
    // nothing is moved.
    if (selected.size() != m_dragStartPapers.size())
        return;
    // The object held snaps to the grid (in its container's coordinates, as
    // a single object always did); the others follow it by as much.
    const QPointF origin = m_document.containerOrigin(m_dragRef.container);
    const QRectF heldStart = m_dragStartPaper.translated(-origin);
    QRectF heldNext = m_dragHandle == Handle::Move
        ? movedRect(heldStart, delta, gridMm())
        : resizedRect(heldStart, m_dragHandle, delta, gridMm(), minimumSizeMm(m_dragRef));
    // The object held stays on the sheet: off it, it would print nothing.
    const QRectF sheet = m_document.placeArea(m_dragRef.container).translated(-origin);
    // A move keeps the whole box on the sheet. A resize is clipped to the sheet, unless clipping
    // would leave nothing.
    if (m_dragHandle == Handle::Move)
        heldNext = keptInside(heldNext, sheet);
    else if (const QRectF clipped = heldNext.normalized().intersected(sheet); !clipped.isEmpty())
        heldNext = clipped;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const QRectF &start = m_dragStartGeometry[i];
        // Each object is computed from its start geometry, not from the last move, so rounding
        // does not build up over a long drag. A move shifts every object by the held object's
        // offset; a resize scales each one as the held box changed.
        const QRectF next = m_dragHandle == Handle::Move
            ? start.translated(heldNext.topLeft() - heldStart.topLeft())
            : resizedLike(start, heldStart, heldNext, minimumSizeMm(selected[i]));
        labels::ReportObject changed = m_document.object(selected[i]);
        if (changed.geometry == next)
            continue;
        // Shown as it goes; finishDrag() records the whole drag as one step.
        changed.geometry = next;
        m_document.replaceObject(selected[i], changed);
    }
}

void PageView::finishDrag()
{
    const bool moved = m_dragging;
    const Handle handle = m_dragHandle;
    // The gesture ends even when nothing moved, so the next hover shows ordinary cursors.
    m_dragHandle = Handle::None;
    m_dragging = false;
    // A press without a drag was a click and records no step.
    if (!moved)
        return;
    const std::vector<ObjectRef> &selected = m_document.selectedObjects();
    if (selected.size() != m_dragStartGeometry.size())
        return;
    std::vector<QRectF> rects;
    for (const ObjectRef &ref : selected)
        rects.push_back(m_document.paperRect(ref));
    const bool move = handle == Handle::Move;
    // The step is named after the single object, or after the count, as "3 objetos".
    const QString what = selected.size() == 1 ? m_document.object(selected.front()).name
                                              : QStringLiteral("%1 objetos").arg(selected.size());
    placeSelection(m_document, rects,
                   move ? QStringLiteral("Mover %1").arg(what)
                        : QStringLiteral("Cambiar tamaño de %1").arg(what),
                   move, m_dragStartGeometry);
}

void PageView::cancelDrag()
{
    const std::vector<ObjectRef> &selected = m_document.selectedObjects();
    // Start geometries are put back only once the drag has begun and while they still match the
    // selection.
    if (m_dragging && selected.size() == m_dragStartGeometry.size()) {
        for (std::size_t i = 0; i < selected.size(); ++i) {
            labels::ReportObject object = m_document.object(selected[i]);
            object.geometry = m_dragStartGeometry[i];
            m_document.replaceObject(selected[i], object);
        }
    }
    m_dragHandle = Handle::None;
    m_dragging = false;
}

void PageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_insertBox) {
        finishInsert();
        return;
    }
    if (m_rubber) {
        m_rubber.reset();
        m_rubberBase.clear();
        viewport()->update();
        return;
    }
    // Read before finishDrag() resets m_dragging.
    const bool clicked = !m_dragging;
    if (m_dragHandle != Handle::None)
        finishDrag();
    // A second click in place on the selected object takes the one under it.
    if (clicked && m_cycleOnRelease) {
        const ObjectRef below = objectAt(m_pressPx, true);
        if (below.isValid())
            m_document.select(below);
    }
    m_cycleOnRelease = false;
}

void PageView::finishInsert()
{
    const QRectF drawn = m_insertBox->normalized();
    const labels::ObjectKind kind = *m_pendingInsert;
    // The insert state is cleared first, so placing the object starts from a plain view.
    m_insertBox.reset();
    m_pendingInsert.reset();
    viewport()->unsetCursor();
    viewport()->update();
    const ViewTransform view = transform();
    // A box with a width plus height under the drag distance counts as a click, and places the
    // object at that point at its preset or default size. A 3 x 2 px box is one such click.
    if (drawn.width() + drawn.height() < QApplication::startDragDistance()) {
        placeObject(kind, view.toMm(drawn.topLeft()));
        return;
    }
    const auto snapped = [this](double mm) { return snap(mm, gridMm()); };
    // All four edges snap to the grid.
    QRectF box = view.toMm(drawn);
    box = QRectF(QPointF(snapped(box.left()), snapped(box.top())),
                 QPointF(snapped(box.right()), snapped(box.bottom())));
    if (kind == labels::ObjectKind::Line) {
        // A drawn line lies along the way it was drawn, across or down.
        if (box.width() >= box.height())
            box.setHeight(0);
        else
            box.setWidth(0);
    } else {
        // A drawn box is at least one grid step each way.
        box.setWidth(std::max(box.width(), gridMm()));
        box.setHeight(std::max(box.height(), gridMm()));
    }
    placeObjectIn(kind, box);
}

void PageView::nudge(QPointF directionMm, bool resize)
{
    if (m_document.selectedObjects().empty())
        return;
    if (!resize) {
        // A plain nudge moves the selection; a nudge with Ctrl grows or shrinks it from its
        // top-left corner.
        moveSelection(m_document, directionMm);
        return;
    }
    std::vector<QRectF> rects;
    for (const ObjectRef &ref : m_document.selectedObjects()) {
        const QRectF box = m_document.paperRect(ref);
        const double min = minimumSizeMm(ref);
        rects.push_back(
            QRectF(box.topLeft(),
                   QSizeF(std::max(std::min(min, box.width()), box.width() + directionMm.x()),
                          std::max(std::min(min, box.height()), box.height() + directionMm.y()))));
    }
    const std::vector<ObjectRef> &selected = m_document.selectedObjects();
    placeSelection(
        m_document, rects,
        selected.size() == 1
            ? QStringLiteral("Cambiar tamaño de %1").arg(m_document.object(selected.front()).name)
            : QStringLiteral("Cambiar tamaño de %1 objetos").arg(selected.size()));
}

void PageView::keyPressEvent(QKeyEvent *event)
{
    // Arrows: one template pixel; Shift: one grid step; Ctrl: resize.
    const double step = (event->modifiers() & Qt::ShiftModifier) ? GridMm : PixelMm;
    const bool resize = event->modifiers() & Qt::ControlModifier;
    // Each arrow nudges by the step; Ctrl turns the nudge into a resize.
    switch (event->key()) {
    case Qt::Key_Left:
        nudge({-step, 0}, resize);
        break;
    case Qt::Key_Right:
        nudge({step, 0}, resize);
        break;
    case Qt::Key_Up:
        nudge({0, -step}, resize);
        break;
    case Qt::Key_Down:
        nudge({0, step}, resize);
        break;
    case Qt::Key_Delete:
        removeSelection(m_document);
        break;
    // Escape undoes the innermost state only: a pending insert, else a drag in progress, else the
    // selection.
    case Qt::Key_Escape:
        if (m_pendingInsert) {
            m_pendingInsert.reset();
            m_insertBox.reset();
            viewport()->unsetCursor();
            viewport()->update();
        } else if (m_dragHandle != Handle::None) {
            cancelDrag();
        } else {
            m_document.select({});
        }
        break;
    default:
        // Other keys go to the scroll area, which scrolls with them.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PageView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl and the wheel zoom around the pointer. A Ctrl turn with no vertical part is
        // accepted and does nothing, so it does not scroll.
        if (event->angleDelta().y() != 0)
            setZoom(m_zoom * (event->angleDelta().y() > 0 ? ZoomStep : 1 / ZoomStep),
                    event->position());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool PageView::viewportEvent(QEvent *event)
{
    // When the pointer leaves the viewport, the rulers' pointer marks are hidden.
    if (event->type() == QEvent::Leave) {
        m_horizontalRuler->setPointer(std::nullopt);
        m_verticalRuler->setPointer(std::nullopt);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PageView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry field text are accepted.
    if (event->mimeData()->hasFormat(FieldTextMime))
        event->acceptProposedAction();
}

void PageView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(FieldTextMime))
        event->acceptProposedAction();
}

void PageView::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(FieldTextMime))
        return;
    event->acceptProposedAction();
    // The text and the drop point in page millimetres are handed on; the object is made by whoever
    // receives the signal.
    emit textDropped(QString::fromUtf8(event->mimeData()->data(FieldTextMime)),
                     transform().toMm(event->position()));
}

void PageView::contextMenuEvent(QContextMenuEvent *event)
{
    // No menu while a gesture is in progress.
    if (m_pendingInsert || m_dragHandle != Handle::None || m_rubber || m_insertBox)
        return;
    // Viewport coordinates, as the scroll area hands on its viewport's events.
    const ObjectRef hit = objectAt(event->pos());
    // A right click on empty space clears the selection; on an unselected object it selects that
    // object alone; on a selected one it keeps the whole selection for the menu.
    if (!hit.isValid())
        m_document.select({});
    else if (!m_document.isSelected(hit))
        m_document.select(hit);
    emit contextMenuRequested(event->globalPos());
    event->accept();
}

} // namespace pesavanti::designer
