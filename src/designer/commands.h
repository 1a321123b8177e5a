#pragma once

#include "designer/objectref.h"
#include "designer/pagesetup.h"
#include "labels/model/template.h"

#include <QUndoCommand>

#include <functional>
#include <memory>
#include <vector>

namespace pesavanti::labels {
class XmlElement;
}

// The designer's undo steps. Each one changes the document only through its
// step functions, and selects the object it touched.
namespace pesavanti::designer {

class LabelDocument;

// Adds an object (or, built with `remove`, removes one): the two are each
// other's undo. The object's file element travels with it.
class InsertRemoveCommand : public QUndoCommand {
public:
    enum class Action { Insert, Remove };
    // Insert: `object` goes to `ref`. Remove: the object at `ref` goes.
    InsertRemoveCommand(LabelDocument &document, Action action, const ObjectRef &ref,
                        labels::ReportObject object = {});
    ~InsertRemoveCommand() override;

    void redo() override;
    void undo() override;

private:
    void insert();
    void take();

    LabelDocument &m_document;
    Action m_action;
    ObjectRef m_ref;
    labels::ReportObject m_object; // while it is out of the template
    std::unique_ptr<labels::XmlElement> m_element;
};

// One object's properties before and after a change.
struct ObjectChange {
    ObjectRef ref;
    labels::ReportObject before;
    labels::ReportObject after;
};

// Replaces the properties of one or several objects (several selected,
// edited as one); changes with the same merge key on the same objects merge.
class ChangeObjectCommand : public QUndoCommand {
public:
    ChangeObjectCommand(LabelDocument &document, std::vector<ObjectChange> changes,
                        const QString &description, int mergeKey);

    void redo() override;
    void undo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;

private:
    void show();

    LabelDocument &m_document;
    std::vector<ObjectChange> m_changes;
    int m_mergeKey;
};

// A page's setup changed: the page as it was and as it is after (a sheet
// of labels also moves objects between the page and its label band).
class PageSetupCommand : public QUndoCommand {
public:
    PageSetupCommand(LabelDocument &document, int page, labels::Page before, labels::Page after);

    void redo() override;
    void undo() override;

private:
    LabelDocument &m_document;
    int m_page;
    labels::Page m_before;
    labels::Page m_after;
};

// A step given as its two halves (edits of the template's variables).
class FunctionCommand : public QUndoCommand {
public:
    FunctionCommand(const QString &description, std::function<void()> redo,
                    std::function<void()> undo)
        : m_redo(std::move(redo)), m_undo(std::move(undo))
    {
        setText(description);
    }
    void redo() override { m_redo(); }
    void undo() override { m_undo(); }

private:
    std::function<void()> m_redo;
    std::function<void()> m_undo;
};

} // namespace pesavanti::designer
