#pragma once

#include "designer/objectref.h"
#include "designer/snapping.h"
#include "designer/viewtransform.h"
#include "labels/template.h"

#include <QAbstractScrollArea>

#include <optional>

namespace pesavanti::designer {

class LabelDocument;
class Ruler;

// The page being designed, drawn to scale with rulers in mm: the sheet, its
// margins, the bands at their designer positions and the objects painted by
// the label renderer, with the selection's handles on top. Objects are
// selected, moved and resized with the mouse (one drag, one undo step) and
// the arrow keys (Shift: resize); a pending insertion places a new object
// where the page is clicked.
class PageView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit PageView(LabelDocument &document, QWidget *parent = nullptr);

    // Snapping to the 1 mm grid, on by default.
    void setSnapToGrid(bool on) { m_snap = on; }
    bool snapToGrid() const { return m_snap; }
    double gridMm() const { return m_snap ? GridMm : 0; }

    // 1 is the sheet's real size on the screen.
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }

    // The next click on the page places a new object of `kind` there.
    void beginInsert(labels::ObjectKind kind);
    std::optional<labels::ObjectKind> pendingInsert() const { return m_pendingInsert; }
    // Places a new object of `kind` with its top-left corner at a point of
    // the sheet, in the band there (or on the page), and selects it.
    ObjectRef placeObject(labels::ObjectKind kind, QPointF paperMm);
    // A new object's size (mm).
    static QSizeF defaultSize(labels::ObjectKind kind);

    // Where the sheet is drawn on the viewport.
    ViewTransform transform() const;

signals:
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void layoutContents();
    Handle handleAt(QPointF px) const;
    ObjectRef objectAt(QPointF px) const;
    void paintDecorations(QPainter &painter, const ViewTransform &view);
    void paintSelection(QPainter &painter, const ViewTransform &view);
    // Moves (or with `resize`, grows) the selection by one key step.
    void nudge(QPointF direction, bool resize);
    double minimumSizeMm(const ObjectRef &ref) const;

    LabelDocument &m_document;
    Ruler *m_horizontalRuler = nullptr;
    Ruler *m_verticalRuler = nullptr;
    bool m_snap = true;
    double m_zoom = 1;
    std::optional<labels::ObjectKind> m_pendingInsert;

    // The drag in progress.
    Handle m_dragHandle = Handle::None;
    QPointF m_dragStartMm;
    QRectF m_dragStartRect; // the object's box relative to its container
    int m_dragKey = 0;
};

} // namespace pesavanti::designer
