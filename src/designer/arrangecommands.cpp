/*
 * Undo commands that act on a LabelDocument held by reference, so the document must outlive them.
 * SelectionCommand and ChangeObjectsCommand restore a stored selection. MoveObjectCommand and
 * AddObjectCommand move objects, together with their file elements, between the template and the
 * command using takeObject and insertObject. MoveObjectCommand records the object's box when it is
 * constructed, so it has to be built while the object still sits at from.
 */
#include "designer/arrangecommands.h"

#include "designer/labeldocument.h"
#include "labels/model/xmltree.h"

namespace pesavanti::designer {

SelectionCommand::SelectionCommand(LabelDocument &document, std::vector<ObjectRef> refs,
                                   QUndoCommand *parent)
    : QUndoCommand(parent), m_document(document), m_refs(std::move(refs))
{
}

void SelectionCommand::redo()
{
    // Doing and undoing set the same selection; its place in the macro decides which state it
    // restores.
    m_document.setSelection(m_refs);
}

void SelectionCommand::undo()
{
    m_document.setSelection(m_refs);
}

ChangeObjectsCommand::ChangeObjectsCommand(LabelDocument &document, std::vector<Change> changes,
                                           std::vector<ObjectRef> selection,
                                           const QString &description, QUndoCommand *parent)
    : QUndoCommand(description, parent), m_document(document), m_changes(std::move(changes)),
      m_selection(std::move(selection))
{
}

void ChangeObjectsCommand::redo()
{
    apply(true);
}

void ChangeObjectsCommand::undo()
{
    apply(false);
}

void ChangeObjectsCommand::apply(bool after)
{
    // Undo replays the stored before copies. Both directions end by selecting m_selection.
    for (const Change &change : m_changes)
        m_document.replaceObject(change.ref, after ? change.after : change.before);
    m_document.setSelection(m_selection);
}

MoveObjectCommand::MoveObjectCommand(LabelDocument &document, const ObjectRef &from,
                                     const ObjectRef &to, const QRectF &geometry,
                                     QUndoCommand *parent)
    : QUndoCommand(parent), m_document(document), m_from(from), m_to(to),
      m_before(document.object(from).geometry), m_after(geometry)
{
    setText(QStringLiteral("Mover %1").arg(document.object(from).name));
}

MoveObjectCommand::~MoveObjectCommand() = default;

void MoveObjectCommand::redo()
{
    move(m_from, m_to, m_after);
}

void MoveObjectCommand::undo()
{
    // Undo takes the object from its new place and reinserts it at the old index with the old box.
    move(m_to, m_from, m_before);
}

void MoveObjectCommand::move(const ObjectRef &from, const ObjectRef &to, const QRectF &geometry)
{
    auto [object, element] = m_document.takeObject(from);
    object.geometry = geometry;
    m_document.insertObject(to, std::move(object), std::move(element));
}

AddObjectCommand::AddObjectCommand(LabelDocument &document, const ObjectRef &ref,
                                   labels::ReportObject object,
                                   std::unique_ptr<labels::XmlElement> element,
                                   QUndoCommand *parent)
    : QUndoCommand(parent), m_document(document), m_ref(ref), m_object(std::move(object)),
      m_element(std::move(element))
{
    // With no element to carry, the object's own element pointer is cleared.
    if (!m_element)
        m_object.element = nullptr;
    setText(QStringLiteral("Agregar %1").arg(m_object.name));
}

AddObjectCommand::~AddObjectCommand() = default;

void AddObjectCommand::redo()
{
    // Redo hands the element over to the document; undo takes it and the object back, so the
    // command holds them only while the object is out of the template.
    m_document.insertObject(m_ref, m_object, std::move(m_element));
}

void AddObjectCommand::undo()
{
    auto [object, element] = m_document.takeObject(m_ref);
    m_object = std::move(object);
    m_element = std::move(element);
}

} // namespace pesavanti::designer
