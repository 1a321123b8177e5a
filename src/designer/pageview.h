#pragma once

#include "designer/objectref.h"
#include "designer/snapping.h"
#include "designer/viewtransform.h"
#include "labels/model/template.h"

#include <QAbstractScrollArea>

#include <optional>

namespace pesavanti::designer {

class LabelDocument;
class Ruler;

// The page being designed, drawn to scale with rulers in mm that follow the
// zoom and the scrolling: the sheet, its margins, the bands at their
// designer positions and the objects painted by the label renderer (texts
// filled with the variables' sample values), with the selection's handles on
// top. A click selects an object, Shift+click adds or takes one, a drag on
// the empty page selects what its rectangle touches. The selected objects
// are moved and resized together with the mouse (one drag, one undo step;
// an object dropped in another band moves into it) and the arrow keys (one
// pixel; Shift: the grid; Ctrl: resize). A pending insertion places a new
// object where the page is clicked.
class PageView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit PageView(LabelDocument &document, QWidget *parent = nullptr);

    // Snapping to the 1 mm grid, on by default.
    void setSnapToGrid(bool on) { m_snap = on; }
    bool snapToGrid() const { return m_snap; }
    double gridMm() const { return m_snap ? GridMm : 0; }

    // 1 is the sheet's real size on the screen. `anchorPx`, a point of the
    // viewport, keeps the place of the sheet under it.
    void setZoom(double zoom, std::optional<QPointF> anchorPx = std::nullopt);
    double zoom() const { return m_zoom; }
    // The whole sheet in the window, as large as it fits; kept fitting as
    // the window changes size until the zoom is set otherwise. An opened
    // report starts so.
    void fitToWindow();
    bool fitsToWindow() const { return m_autoFit; }
    static constexpr double MinZoom = 0.25;
    static constexpr double MaxZoom = 16;

    // The next click or drag on the page places a new object of `kind`
    // there: a drag gives its box, a click the size that fits the free space.
    void beginInsert(labels::ObjectKind kind);
    std::optional<labels::ObjectKind> pendingInsert() const { return m_pendingInsert; }
    // Places a new object of `kind` with its top-left corner at a point of
    // the sheet, in the band there (or on the page), as large as fits there
    // up to its default size, on the sheet, and selects it.
    ObjectRef placeObject(labels::ObjectKind kind, QPointF paperMm);
    // Places a new object of `kind` in a box of the sheet (kept on it), in
    // `container`, else in the band under the box's centre (or on the page).
    ObjectRef placeObjectIn(labels::ObjectKind kind, const QRectF &paperBox,
                            std::optional<Container> container = std::nullopt);
    // A new object's size (mm).
    static QSizeF defaultSize(labels::ObjectKind kind);

    // Where the sheet is drawn on the viewport.
    ViewTransform transform() const;
    Ruler *horizontalRuler() const { return m_horizontalRuler; }
    Ruler *verticalRuler() const { return m_verticalRuler; }

signals:
    void zoomChanged(double zoom);
    // A right click on the page (the object under it selected first, unless
    // it already was): the window shows its menu at `globalPos`.
    void contextMenuRequested(QPoint globalPos);
    // A variable or field (its text) dropped on the page at a point of the sheet.
    void textDropped(const QString &text, QPointF paperMm);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct HandleHit {
        Handle handle = Handle::None;
        ObjectRef ref;
    };

    void layoutContents();
    void showSelectionOnRulers();
    double fittingZoom() const;
    void applyZoom(double zoom, std::optional<QPointF> anchorPx);
    HandleHit handleAt(QPointF px) const;
    // The object a click at `px` takes: the topmost, or with `cycle` the one
    // under the current selection.
    ObjectRef objectAt(QPointF px, bool cycle = false) const;
    std::vector<ObjectRef> objectsTouching(const QRectF &areaPx) const;
    void paintDecorations(QPainter &painter, const ViewTransform &view);
    void paintLabelCells(QPainter &painter, const ViewTransform &view, int band);
    void paintSelection(QPainter &painter, const ViewTransform &view);
    void dragTo(QPointF px);
    void finishDrag();
    void finishInsert();
    void cancelDrag();
    // Moves (or with `resize`, grows) the selection by one key step.
    void nudge(QPointF directionMm, bool resize);
    double minimumSizeMm(const ObjectRef &ref) const;

    LabelDocument &m_document;
    Ruler *m_horizontalRuler = nullptr;
    Ruler *m_verticalRuler = nullptr;
    bool m_snap = true;
    double m_zoom = 1;
    bool m_autoFit = true;
    std::optional<labels::ObjectKind> m_pendingInsert;

    // The drag in progress: the selected objects' boxes (relative to their
    // containers) when it began; the object held and its box on the sheet.
    Handle m_dragHandle = Handle::None;
    bool m_dragging = false; // the pointer has travelled far enough
    QPointF m_dragStartMm;
    ObjectRef m_dragRef;
    QRectF m_dragStartPaper;
    std::vector<QRectF> m_dragStartGeometry;
    std::vector<QRectF> m_dragStartPapers;
    // The rubber band, in viewport pixels; `m_rubberBase` the selection it adds to.
    std::optional<QRectF> m_rubber;
    std::vector<ObjectRef> m_rubberBase;
    // The box of a new object being drawn (viewport pixels).
    std::optional<QRectF> m_insertBox;
    // A click on the only selected object selects the one under it when the
    // button comes up without a drag.
    bool m_cycleOnRelease = false;
    QPointF m_pressPx;
};

} // namespace pesavanti::designer
