/*
 * Undo steps for the label designer, each holding a reference to the LabelDocument and changing it
 * through its insert, take, replace and applyPage methods. Inserting and removing share one class
 * whose redo and undo swap roles, so the object and its detached file element pass back and forth
 * between the document and the command. Property changes keep copies before and after, and
 * adjacent changes with the same non-zero merge key on the same objects fold into one step. Page
 * setup keeps the whole page before and after.
 */
#include "designer/commands.h"

#include "designer/labeldocument.h"
#include "labels/model/xmltree.h"

namespace pesavanti::designer {

namespace {

// Merged changes of one drag or typing session carry this id.
constexpr int MergingChangeId = 1;

} // namespace

InsertRemoveCommand::InsertRemoveCommand(LabelDocument &document, Action action,
                                         const ObjectRef &ref, labels::ReportObject object)
    : m_document(document), m_action(action), m_ref(ref), m_object(std::move(object))
{
    // For a remove, the name is read from the document now, because m_object stays empty until
    // take() runs.
    const QString name = action == Action::Insert ? m_object.name : document.object(ref).name;
    setText(action == Action::Insert ? QStringLiteral("Agregar %1").arg(name)
                                     : QStringLiteral("Eliminar %1").arg(name));
}

InsertRemoveCommand::~InsertRemoveCommand() = default;

void InsertRemoveCommand::redo()
{
    if (m_action == Action::Insert)
        insert();
    else
        take();
}

void InsertRemoveCommand::undo()
{
    if (m_action == Action::Insert)
        take();
    else
        insert();
}

void InsertRemoveCommand::insert()
{
    // m_element is moved into the document and left null until take() returns it; on the first
    // Insert it is already null.
    m_document.insertObject(m_ref, m_object, std::move(m_element));
    m_document.select(m_ref);
}

void InsertRemoveCommand::take()
{
    // takeObject hands back both the object and its element; the command holds them until the next
    // insert puts them back.
    auto [object, element] = m_document.takeObject(m_ref);
    m_object = std::move(object);
    m_element = std::move(element);
}

ChangeObjectCommand::ChangeObjectCommand(LabelDocument &document,
                                         std::vector<ObjectChange> changes,
                                         const QString &description, int mergeKey)
    : m_document(document), m_changes(std::move(changes)), m_mergeKey(mergeKey)
{
    setText(description);
}

void ChangeObjectCommand::show()
{
    // The objects changed are selected, the first one current as before.
    std::vector<ObjectRef> refs;
    // The refs are collected last change first, so m_changes[0] ends up last in the list given to
    // setSelection.
    for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it)
        refs.push_back(it->ref);
    m_document.setSelection(refs);
}

void ChangeObjectCommand::redo()
{
    for (const ObjectChange &change : m_changes)
        m_document.replaceObject(change.ref, change.after);
    show();
}

void ChangeObjectCommand::undo()
{
    for (const ObjectChange &change : m_changes)
        m_document.replaceObject(change.ref, change.before);
    show();
}

int ChangeObjectCommand::id() const
{
    // Every merging change shares one id whatever its key, so QUndoStack offers any two adjacent
    // ones to mergeWith, which compares the keys itself; a key of 0 gives -1, which QUndoStack
    // never merges.
    return m_mergeKey != 0 ? MergingChangeId : -1;
}

bool ChangeObjectCommand::mergeWith(const QUndoCommand *other)
{
    // The cast holds because QUndoStack only calls mergeWith with a command of the same id, and in
    // this code only ChangeObjectCommand returns MergingChangeId.
    const auto *next = static_cast<const ChangeObjectCommand *>(other);
    // Both steps must touch the same objects in the same order: a drag of two objects followed by
    // a drag of just one of them stays two steps.
    if (next->m_mergeKey != m_mergeKey || next->m_changes.size() != m_changes.size())
        return false;
    for (std::size_t i = 0; i < m_changes.size(); ++i) {
        if (!(next->m_changes[i].ref == m_changes[i].ref))
            return false;
    }
    bool unchanged = true;
    for (std::size_t i = 0; i < m_changes.size(); ++i) {
        ObjectChange &change = m_changes[i];
        // Only `after` is taken from the newer step; `before` stays as the first step saw it, so
        // one undo returns to the state before the whole session.
        change.after = next->m_changes[i].after;
        unchanged = unchanged && change.after.geometry == change.before.geometry
            && change.after.text == change.before.text
            && change.after.expression == change.before.expression;
    }
    // A drag that ends where it started leaves nothing to undo.
    setObsolete(unchanged);
    return true;
}

PageSetupCommand::PageSetupCommand(LabelDocument &document, int page, labels::Page before,
                                   labels::Page after)
    : m_document(document), m_page(page), m_before(std::move(before)), m_after(std::move(after))
{
    setText(QStringLiteral("Configurar página"));
}

void PageSetupCommand::redo()
{
    // applyPage receives the whole page, so undo and redo also restore objects moved between the
    // page and its label band.
    m_document.applyPage(m_page, m_after);
}

void PageSetupCommand::undo()
{
    m_document.applyPage(m_page, m_before);
}

} // namespace pesavanti::designer
