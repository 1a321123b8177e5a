#pragma once

#include "designer/objectref.h"
#include "labels/model/template.h"

#include <QRectF>
#include <QUndoCommand>

#include <memory>
#include <vector>

namespace pesavanti::labels {
class XmlElement;
}

// Undo steps that act on several objects, or move one between containers;
// several of them make one step inside a QUndoStack macro.
namespace pesavanti::designer {

class LabelDocument;

// Sets the selection, done and undone alike: the last step of a macro
// selects what the macro made, the first one what was selected before it.
class SelectionCommand : public QUndoCommand {
public:
    SelectionCommand(LabelDocument &document, std::vector<ObjectRef> refs,
                     QUndoCommand *parent = nullptr);
    void redo() override;
    void undo() override;

private:
    LabelDocument &m_document;
    std::vector<ObjectRef> m_refs;
};

// Replaces the properties of several objects at once and selects
// `selection` (the objects changed and any left as they were).
class ChangeObjectsCommand : public QUndoCommand {
public:
    struct Change {
        ObjectRef ref;
        labels::ReportObject before;
        labels::ReportObject after;
    };
    ChangeObjectsCommand(LabelDocument &document, std::vector<Change> changes,
                         std::vector<ObjectRef> selection, const QString &description,
                         QUndoCommand *parent = nullptr);
    void redo() override;
    void undo() override;

private:
    void apply(bool after);

    LabelDocument &m_document;
    std::vector<Change> m_changes;
    std::vector<ObjectRef> m_selection;
};

// Moves an object to another place in the painting order or to another
// container, with its box there (relative to the new container). `to` is
// the place once the object has left `from`. Its file element goes along.
class MoveObjectCommand : public QUndoCommand {
public:
    MoveObjectCommand(LabelDocument &document, const ObjectRef &from, const ObjectRef &to,
                      const QRectF &geometry, QUndoCommand *parent = nullptr);
    ~MoveObjectCommand() override;
    void redo() override;
    void undo() override;

private:
    void move(const ObjectRef &from, const ObjectRef &to, const QRectF &geometry);

    LabelDocument &m_document;
    ObjectRef m_from;
    ObjectRef m_to;
    QRectF m_before;
    QRectF m_after;
};

// Adds an object that comes with its own file element (pasted, duplicated).
class AddObjectCommand : public QUndoCommand {
public:
    AddObjectCommand(LabelDocument &document, const ObjectRef &ref, labels::ReportObject object,
                     std::unique_ptr<labels::XmlElement> element, QUndoCommand *parent = nullptr);
    ~AddObjectCommand() override;
    void redo() override;
    void undo() override;

private:
    LabelDocument &m_document;
    ObjectRef m_ref;
    labels::ReportObject m_object; // while it is out of the template
    std::unique_ptr<labels::XmlElement> m_element;
};

} // namespace pesavanti::designer
