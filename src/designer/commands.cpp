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
    m_document.insertObject(m_ref, m_object, std::move(m_element));
    m_document.select(m_ref);
}

void InsertRemoveCommand::take()
{
    auto [object, element] = m_document.takeObject(m_ref);
    m_object = std::move(object);
    m_element = std::move(element);
}

ChangeObjectCommand::ChangeObjectCommand(LabelDocument &document, const ObjectRef &ref,
                                         const labels::ReportObject &before,
                                         const labels::ReportObject &after,
                                         const QString &description, int mergeKey)
    : m_document(document), m_ref(ref), m_before(before), m_after(after), m_mergeKey(mergeKey)
{
    setText(description);
}

void ChangeObjectCommand::redo()
{
    m_document.replaceObject(m_ref, m_after);
    m_document.select(m_ref);
}

void ChangeObjectCommand::undo()
{
    m_document.replaceObject(m_ref, m_before);
    m_document.select(m_ref);
}

int ChangeObjectCommand::id() const
{
    return m_mergeKey != 0 ? MergingChangeId : -1;
}

bool ChangeObjectCommand::mergeWith(const QUndoCommand *other)
{
    const auto *next = static_cast<const ChangeObjectCommand *>(other);
    if (next->m_mergeKey != m_mergeKey || !(next->m_ref == m_ref))
        return false;
    m_after = next->m_after;
    // A drag that ends where it started leaves nothing to undo.
    setObsolete(m_after.geometry == m_before.geometry && m_after.text == m_before.text
                && m_after.expression == m_before.expression);
    return true;
}

PageSetupCommand::PageSetupCommand(LabelDocument &document, int page, const PageSetup &before,
                                   const PageSetup &after)
    : m_document(document), m_page(page), m_before(before), m_after(after)
{
    setText(QStringLiteral("Configurar página"));
}

void PageSetupCommand::redo()
{
    m_document.applyPage(m_page, m_after);
}

void PageSetupCommand::undo()
{
    m_document.applyPage(m_page, m_before);
}

} // namespace pesavanti::designer
