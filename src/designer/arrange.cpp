/*
 * Turns selection edits into steps on the document's QUndoStack. Geometry is gathered in sheet
 * millimetres through selectedPaperRects and reshaped by the alignment functions. placeSelection
 * then writes it back relative to each container, using a ChangeObjectsCommand plus
 * MoveObjectCommands for band changes. Multi-command edits run inside a macro, and most of them
 * close with a SelectionCommand. Because QUndoStack::push runs each command at once, later steps
 * read a document where earlier ones are already applied, and refs are shifted with
 * afterTake/afterInsert to keep in step. Paste and duplicate pass objects through their XML form.
 */
#include "designer/arrange.h"

#include "common/error.h"
#include "designer/arrangecommands.h"
#include "designer/clipboard.h"
#include "designer/commands.h"
#include "designer/labeldocument.h"
#include "designer/selection.h"
#include "labels/model/xmltree.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace pesavanti::designer {

using labels::ReportObject;

namespace {

// Millimetres added on both axes for a duplicate, and for each retry while a pasted copy would sit
// exactly on an existing object.
constexpr double DuplicateOffsetMm = 2;

// For one object, the undo text uses that object's name (e.g. "Mover Texto1"); otherwise it uses
// the count (e.g. "Mover 3 objetos").
QString countedText(const QString &verb, const LabelDocument &document,
                    const std::vector<ObjectRef> &refs)
{
    if (refs.size() == 1)
        return QStringLiteral("%1 %2").arg(verb, document.object(refs.front()).name);
    return QStringLiteral("%1 %2 objetos").arg(verb).arg(refs.size());
}

// Compares case-insensitively against every page, band and object name on all pages, so a pasted
// name differing only in case still counts as taken.
bool nameInUse(const LabelDocument &document, const QString &name)
{
    for (const labels::Page &page : document.reportTemplate().pages()) {
        if (page.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
        for (const labels::Band &band : page.bands) {
            if (band.name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
            for (const ReportObject &object : band.objects) {
                if (object.name.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            }
        }
        for (const ReportObject &object : page.objects) {
            if (object.name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// The objects of one band (or of the page itself), in painting order. Its size is the index that
// appends a new object at the end.
std::vector<ObjectRef> containerObjects(const LabelDocument &document, const Container &container)
{
    std::vector<ObjectRef> refs;
    for (const ObjectRef &ref : document.objectsOf(container.page)) {
        if (ref.container == container)
            refs.push_back(ref);
    }
    return refs;
}

// Applies afterTake to every ref, so a list planned before a move can be kept in step with it.
std::vector<ObjectRef> shiftedAfterTake(std::vector<ObjectRef> refs, const ObjectRef &taken)
{
    for (ObjectRef &ref : refs)
        ref = afterTake(ref, taken);
    return refs;
}

std::vector<ObjectRef> shiftedAfterInsert(std::vector<ObjectRef> refs, const ObjectRef &inserted)
{
    for (ObjectRef &ref : refs)
        ref = afterInsert(ref, inserted);
    return refs;
}

// Moves the selected objects, one by one, to the front or the back of
// their containers, keeping their order among themselves.
void restack(LabelDocument &document, bool toFront)
{
    // Sorting by band, then by index, groups each container's objects in painting order. Reversing
    // for the back lets the top-most object go to index 0 first, so the next lower one lands below
    // it and the relative order is kept. For the front, the lowest goes up first and each later
    // one lands above it.
    std::vector<ObjectRef> order = document.selectedObjects();
    if (order.empty())
        return;
    std::sort(order.begin(), order.end(), [](const ObjectRef &a, const ObjectRef &b) {
        return a.container.band != b.container.band ? a.container.band < b.container.band
                                                    : a.index < b.index;
    });
    if (!toFront)
        std::reverse(order.begin(), order.end());

    // The moves, planned first: objects already in place make no undo step.
    std::vector<std::pair<ObjectRef, ObjectRef>> moves;
    // Keyed by band only; the count fixes the top index, count−1, since a move within a container
    // leaves its size unchanged.
    std::map<int, int> counts;
    for (const ObjectRef &ref : order)
        counts[ref.container.band] = int(containerObjects(document, ref.container).size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        const ObjectRef from = order[k]; // where it is after the earlier moves
        // An object already at the target index is skipped. Otherwise the whole plan is shifted as
        // if this object had been taken and reinserted, so later entries name their positions
        // after this move.
        const ObjectRef to {from.container, toFront ? counts[from.container.band] - 1 : 0};
        if (to == from)
            continue;
        moves.emplace_back(from, to);
        order = shiftedAfterInsert(shiftedAfterTake(order, from), to);
        order[k] = to;
    }
    if (moves.empty())
        return;
    QUndoStack &undo = document.undoStack();
    undo.beginMacro(toFront ? QStringLiteral("Traer al frente")
                            : QStringLiteral("Enviar al fondo"));
    for (const auto &[from, to] : moves) {
        // Each command reads the object's current geometry; that read is correct because the
        // previous push already ran its move.
        undo.push(
            std::make_unique<MoveObjectCommand>(document, from, to, document.object(from).geometry)
                .release());
    }
    // Selects the moved objects at their new indices.
    undo.push(std::make_unique<SelectionCommand>(document, order).release());
    undo.endMacro();
}

} // namespace

std::vector<QRectF> selectedPaperRects(const LabelDocument &document)
{
    std::vector<QRectF> rects;
    for (const ObjectRef &ref : document.selectedObjects())
        rects.push_back(document.paperRect(ref));
    return rects;
}

// Compares each new box, made relative to its container, with the old one. Unchanged objects are
// left out of the changes, but they stay in the selection that the command restores.
void placeSelection(LabelDocument &document, const std::vector<QRectF> &paperRects,
                    const QString &description, bool changeBands, const std::vector<QRectF> &before)
{
    std::vector<ObjectRef> refs = document.selectedObjects();
    if (refs.empty() || paperRects.size() != refs.size())
        return;
    std::vector<ChangeObjectsCommand::Change> changes;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        ReportObject previous = document.object(refs[i]);
        // During a drag the document already holds the new boxes, so the caller's before boxes
        // stand in as the undo state.
        if (i < before.size())
            previous.geometry = before[i];
        ReportObject next = document.object(refs[i]);
        next.geometry = paperRects[i].translated(-document.containerOrigin(refs[i].container));
        if (next.geometry != previous.geometry)
            changes.push_back({refs[i], previous, next});
    }

    // The bands the objects land in.
    const int page = document.currentPage();
    std::vector<QRectF> bandRects;
    for (int band = 0; band < int(document.page(page).bands.size()); ++band)
        bandRects.push_back(document.bandRect(page, band));
    std::vector<int> targets;
    bool anyBandChange = false;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const int current = refs[i].container.band;
        // A band target is looked for only with changeBands and only for objects on the current
        // page; any other object keeps its band.
        targets.push_back(changeBands && refs[i].container.page == page
                              ? dropBand(bandRects, paperRects[i], current)
                              : current);
        anyBandChange = anyBandChange || targets.back() != current;
    }
    if (changes.empty() && !anyBandChange)
        return;

    QUndoStack &undo = document.undoStack();
    // Without a band change the edit is a single ChangeObjectsCommand, with no macro or extra
    // selection step.
    if (anyBandChange)
        undo.beginMacro(description);
    if (!changes.empty())
        undo.push(
            std::make_unique<ChangeObjectsCommand>(document, std::move(changes), refs, description)
                .release());
    if (anyBandChange) {
        for (std::size_t i = 0; i < refs.size(); ++i) {
            const ObjectRef from = refs[i];
            if (targets[i] == from.container.band)
                continue;
            const Container container {from.container.page, targets[i]};
            // A moved object is appended at the end of its new band. Its box is recomputed against
            // that band's origin, because the paper rect is absolute.
            const ObjectRef to {container, int(containerObjects(document, container).size())};
            undo.push(std::make_unique<MoveObjectCommand>(
                          document, from, to,
                          paperRects[i].translated(-document.containerOrigin(container)))
                          .release());
            // Keeps the remaining refs valid after this take and insert, so the next from and the
            // final selection name the right objects.
            refs = shiftedAfterInsert(shiftedAfterTake(refs, from), to);
            refs[i] = to;
        }
        undo.push(std::make_unique<SelectionCommand>(document, refs).release());
        undo.endMacro();
    }
}

void moveSelection(LabelDocument &document, QPointF deltaMm)
{
    std::vector<QRectF> rects = selectedPaperRects(document);
    for (QRectF &rect : rects)
        rect.translate(deltaMm);
    placeSelection(document, rects,
                   countedText(QStringLiteral("Mover"), document, document.selectedObjects()));
}

void alignSelection(LabelDocument &document, Alignment alignment)
{
    // With one object there is nothing to line it up with; the bounding box would be the box
    // itself.
    if (document.selectedObjects().size() < 2)
        return;
    placeSelection(document, aligned(selectedPaperRects(document), alignment),
                   countedText(QStringLiteral("Alinear"), document, document.selectedObjects()));
}

void distributeSelection(LabelDocument &document, Qt::Orientation orientation)
{
    // With fewer than three boxes, distributed returns them unchanged, so placeSelection finds no
    // change and pushes nothing.
    placeSelection(document, distributed(selectedPaperRects(document), orientation),
                   countedText(QStringLiteral("Distribuir"), document, document.selectedObjects()));
}

void bringSelectionToFront(LabelDocument &document)
{
    restack(document, true);
}

void sendSelectionToBack(LabelDocument &document)
{
    restack(document, false);
}

void removeSelection(LabelDocument &document, const QString &description)
{
    std::vector<ObjectRef> refs = document.selectedObjects();
    if (refs.empty())
        return;
    QUndoStack &undo = document.undoStack();
    undo.beginMacro(description.isEmpty() ? countedText(QStringLiteral("Eliminar"), document, refs)
                                          : description);
    // Undone last: the whole selection comes back.
    undo.push(std::make_unique<SelectionCommand>(document, refs).release());
    // Within each band, refs are removed from the highest index down, so removing one never shifts
    // the index of a ref still waiting. For example, indices 5 and 2 are removed as 5, then 2.
    std::sort(refs.begin(), refs.end(), [](const ObjectRef &a, const ObjectRef &b) {
        return a.container.band != b.container.band ? a.container.band < b.container.band
                                                    : a.index > b.index;
    });
    for (const ObjectRef &ref : refs) {
        undo.push(std::make_unique<InsertRemoveCommand>(document,
                                                        InsertRemoveCommand::Action::Remove, ref)
                      .release());
    }
    undo.endMacro();
}

QString selectionXml(const LabelDocument &document)
{
    std::vector<ReportObject> objects;
    for (const ObjectRef &ref : document.selectedObjects())
        objects.push_back(document.object(ref));
    return objects.empty() ? QString() : objectsToXml(objects);
}

Container pasteTarget(const LabelDocument &document)
{
    const ObjectRef selected = document.selection();
    if (selected.isValid())
        return selected.container;
    const int page = document.currentPage();
    // A band index of -1 names the page itself as the container, used when the page has no bands.
    return {page, document.page(page).bands.empty() ? -1 : 0};
}

void pasteObjects(LabelDocument &document, const QString &xml, const Container &target,
                  QPointF offsetMm, const QString &description)
{
    // This parse runs before any macro is opened, so text that throws leaves the undo stack
    // untouched.
    ClipboardObjects pasted = objectsFromXml(xml);
    // Moved on while a pasted object would lie exactly over one already there.
    QPointF offset = offsetMm;
    const std::vector<ObjectRef> existing = containerObjects(document, target);
    // True when some pasted box, shifted by at, would exactly equal an existing box in the target.
    // Duplicating twice, for example, finds the first copy at +2 mm and settles on +4 mm.
    const auto covers = [&](QPointF at) {
        return std::any_of(existing.begin(), existing.end(), [&](const ObjectRef &ref) {
            const QRectF there = document.object(ref).geometry;
            return std::any_of(pasted.objects.begin(), pasted.objects.end(),
                               [&](const ReportObject &object) {
                                   return object.geometry.translated(at) == there;
                               });
        });
    };
    // Stops after 50 tries, and then pastes at the last offset reached.
    for (int tries = 0; tries < 50 && covers(offset); ++tries)
        offset += QPointF(DuplicateOffsetMm, DuplicateOffsetMm);

    QUndoStack &undo = document.undoStack();
    undo.beginMacro(description);
    std::vector<ObjectRef> added;
    for (std::size_t i = 0; i < pasted.objects.size(); ++i) {
        ReportObject object = std::move(pasted.objects[i]);
        object.geometry.translate(offset);
        // Empty or taken names are replaced with the document's next free name for that kind.
        if (object.name.isEmpty() || nameInUse(document, object.name))
            object.name = document.freeName(object.kind);
        // Each pushed AddObjectCommand runs at once, so the container grows by one for each
        // object, and each ref appends after the previous one.
        const ObjectRef ref {target, int(containerObjects(document, target).size())};
        undo.push(std::make_unique<AddObjectCommand>(document, ref, std::move(object),
                                                     std::move(pasted.elements[i]))
                      .release());
        added.push_back(ref);
    }
    undo.push(std::make_unique<SelectionCommand>(document, added).release());
    undo.endMacro();
}

void duplicateSelection(LabelDocument &document)
{
    const std::vector<ObjectRef> refs = document.selectedObjects();
    if (refs.empty())
        return;
    // Each object stays in its own container.
    std::map<int, std::vector<ReportObject>> byBand;
    // std::map groups objects by band in ascending band order, so every band's copies are pasted
    // into that same band.
    for (const ObjectRef &ref : refs)
        byBand[ref.container.band].push_back(document.object(ref));
    QUndoStack &undo = document.undoStack();
    undo.beginMacro(countedText(QStringLiteral("Duplicar"), document, refs));
    std::vector<ObjectRef> added;
    for (const auto &[band, objects] : byBand) {
        const Container container {refs.front().container.page, band};
        // Each pasteObjects call opens a nested macro and selects only its own copies. Reading the
        // selection right after it collects them for the final selection of all copies.
        pasteObjects(document, objectsToXml(objects), container,
                     QPointF(DuplicateOffsetMm, DuplicateOffsetMm), QString());
        for (const ObjectRef &ref : document.selectedObjects())
            added.push_back(ref);
    }
    undo.push(std::make_unique<SelectionCommand>(document, added).release());
    undo.endMacro();
}

} // namespace pesavanti::designer
