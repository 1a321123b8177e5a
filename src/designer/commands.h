#pragma once

#include "designer/objectref.h"
#include "designer/pagesetup.h"
#include "labels/model/template.h"

#include <QUndoCommand>

#include <memory>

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

// Replaces an object's properties; changes with the same merge key merge.
class ChangeObjectCommand : public QUndoCommand {
public:
    ChangeObjectCommand(LabelDocument &document, const ObjectRef &ref,
                        const labels::ReportObject &before, const labels::ReportObject &after,
                        const QString &description, int mergeKey);

    void redo() override;
    void undo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;

private:
    LabelDocument &m_document;
    ObjectRef m_ref;
    labels::ReportObject m_before;
    labels::ReportObject m_after;
    int m_mergeKey;
};

class PageSetupCommand : public QUndoCommand {
public:
    PageSetupCommand(LabelDocument &document, int page, const PageSetup &before,
                     const PageSetup &after);

    void redo() override;
    void undo() override;

private:
    LabelDocument &m_document;
    int m_page;
    PageSetup m_before;
    PageSetup m_after;
};

} // namespace pesavanti::designer
