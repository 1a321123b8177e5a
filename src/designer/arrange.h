#pragma once

#include "designer/alignment.h"
#include "designer/objectref.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

// Edits on the selected objects, free of widgets: each call is one undo step
// of the document (or none when it changes nothing) and leaves the objects it
// touched selected.
namespace pesavanti::designer {

class LabelDocument;

// The selected objects' boxes on the sheet (mm from its corner), in
// selection order.
std::vector<QRectF> selectedPaperRects(const LabelDocument &document);

// Gives the selected objects these boxes on the sheet; with `changeBands`,
// an object whose centre now lies in another band moves into that band (its
// box made relative to it). `before` are the objects' boxes (relative to
// their containers) before the edit when the document already shows the new
// ones (a drag), empty otherwise.
void placeSelection(LabelDocument &document, const std::vector<QRectF> &paperRects,
                    const QString &description, bool changeBands = false,
                    const std::vector<QRectF> &before = {});

void moveSelection(LabelDocument &document, QPointF deltaMm);
void alignSelection(LabelDocument &document, Alignment alignment);
void distributeSelection(LabelDocument &document, Qt::Orientation orientation);

// Painting order within each object's container (bands paint in file order,
// so an object never rises above another band's objects).
void bringSelectionToFront(LabelDocument &document);
void sendSelectionToBack(LabelDocument &document);

// `description`: the undo step's text ("Eliminar ..." when empty).
void removeSelection(LabelDocument &document, const QString &description = {});

// The selected objects as the clipboard holds them; empty when nothing is
// selected.
QString selectionXml(const LabelDocument &document);
// Adds the objects of `xml` to `target` (their boxes relative to it), moved
// by `offsetMm`, and then on by 2 mm both ways while one of them would lie
// exactly over an object of the container; renamed where their names are taken. Selects
// them. Throws pesavanti::Error for text that holds no objects.
void pasteObjects(LabelDocument &document, const QString &xml, const Container &target,
                  QPointF offsetMm, const QString &description);
// Where pasted objects go: the selected object's container, else the current
// page's first band, else the page.
Container pasteTarget(const LabelDocument &document);
// Copies of the selected objects in their containers, a little lower right.
void duplicateSelection(LabelDocument &document);

} // namespace pesavanti::designer
