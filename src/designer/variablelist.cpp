/*
 * Lists the template's variables after the station's, with the date fields below, turning choices
 * into signals and edits into document calls. The tree is rebuilt from listedVariables on every
 * document reset or variable change. Each row keeps its original name in UserRole and the station
 * flag in UserRole + 1, so an edited row can still be matched to its variable. itemEdited blocks
 * reloads while it calls the document and queues one reload afterwards.
 */
#include "designer/variablelist.h"

#include "common/error.h"
#include "designer/insertpalette.h"
#include "designer/labeldocument.h"
#include "designer/samplevariables.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pesavanti::designer {

namespace {

// The text goes under FieldTextMime as UTF-8 and also as plain text, so a target that does not
// know the custom type still receives it.
QMimeData *fieldMime(const QString &text)
{
    auto *data = new QMimeData;
    data->setData(FieldTextMime, text.toUtf8());
    data->setText(text);
    return data;
}

// The variables, dragged as "[NAME]".
class VariableTree : public QTreeWidget {
protected:
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        // Only the first dragged row counts. The name comes from UserRole, not from the row's
        // shown text.
        return items.isEmpty()
            ? nullptr
            : fieldMime(QStringLiteral("[%1]").arg(items.first()->data(0, Qt::UserRole).toString()));
    }
};

// The date fields, dragged as their text.
class FieldList : public QListWidget {
protected:
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override
    {
        // An id that names no insert choice yields no MIME data at all.
        const InsertChoice *choice
            = items.isEmpty() ? nullptr : findInsertChoice(items.first()->data(Qt::UserRole).toString());
        return choice ? fieldMime(choice->preset.text) : nullptr;
    }
};

} // namespace

VariableList::VariableList(LabelDocument &document, QWidget *parent)
    : QWidget(parent), m_document(document)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new VariableTree;
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("Variable"), QStringLiteral("Valor de ejemplo")});
    m_tree->setRootIsDecorated(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(m_tree);
    // Editing starts on a click in an already selected row or on the edit key, because a double
    // click inserts instead.
    m_tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    m_insert = new QPushButton(QStringLiteral("Insertar"));
    m_add = new QPushButton(QStringLiteral("Nueva"));
    m_remove = new QPushButton(QStringLiteral("Eliminar"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_insert);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    layout->addLayout(buttons);
    connect(m_add, &QPushButton::clicked, this, &VariableList::addVariable);
    connect(m_remove, &QPushButton::clicked, this, &VariableList::removeCurrent);
    connect(m_tree, &QTreeWidget::itemChanged, this, &VariableList::itemEdited);
    connect(m_insert, &QPushButton::clicked, this, &VariableList::insertCurrent);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &VariableList::insertCurrent);

    layout->addWidget(new QLabel(QStringLiteral("Fecha y hora (nuevo texto):")));
    m_fields = new FieldList;
    m_fields->setDragEnabled(true);
    m_fields->setDragDropMode(QAbstractItemView::DragOnly);
    for (const InsertChoice &choice : dateFieldChoices()) {
        auto *item
            = new QListWidgetItem(QString(choice.caption).remove(QLatin1Char('&')), m_fields);
        item->setData(Qt::UserRole, choice.id);
        item->setToolTip(choice.preset.text);
    }
    // Caps the list at one row more than it holds, so the short field list takes little room.
    m_fields->setMaximumHeight(m_fields->sizeHintForRow(0) * (m_fields->count() + 1));
    layout->addWidget(m_fields);
    m_insertField = new QPushButton(QStringLiteral("Insertar campo"));
    layout->addWidget(m_insertField);
    auto requestField = [this] {
        if (const QListWidgetItem *item = m_fields->currentItem())
            emit fieldRequested(item->data(Qt::UserRole).toString());
    };
    connect(m_insertField, &QPushButton::clicked, this, requestField);
    connect(m_fields, &QListWidget::itemDoubleClicked, this, requestField);
    connect(&m_document, &LabelDocument::documentReset, this, &VariableList::reload);
    connect(&m_document, &LabelDocument::variablesChanged, this, &VariableList::reload);
    reload();
}

void VariableList::reload()
{
    // Not under an item being edited: once the edit is through.
    if (m_inItemEdit)
        return;
    // The current row is remembered by its shown name and found again case-insensitively, so the
    // selection survives the rebuild, including after a rename typed into the row.
    const QString current = m_tree->currentItem() ? m_tree->currentItem()->text(0) : QString();
    // Blocking signals keeps the new rows from firing itemChanged and reaching itemEdited as if
    // they were edits.
    const QSignalBlocker quiet(m_tree);
    m_tree->clear();
    for (const ListedVariable &variable : listedVariables(m_document.reportTemplate())) {
        auto *item = new QTreeWidgetItem(m_tree, {variable.name, variable.value});
        item->setData(0, Qt::UserRole, variable.name);
        item->setData(0, Qt::UserRole + 1, variable.station);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (variable.station)
            item->setToolTip(0, QStringLiteral("La estación la llena al imprimir."));
        if (variable.name.compare(current, Qt::CaseInsensitive) == 0)
            m_tree->setCurrentItem(item);
    }
}

void VariableList::addVariable()
{
    int number = 1;
    // Picks the first name of the form VariableN that the template does not declare: with
    // Variable1 and Variable2 taken, it adds Variable3.
    while (m_document.reportTemplate().variableValue(QStringLiteral("Variable%1").arg(number)))
        ++number;
    const QString name = QStringLiteral("Variable%1").arg(number);
    m_document.addVariable(name, QStringLiteral("''")); // the list reloads on variablesChanged
    selectVariable(name);
    m_tree->editItem(m_tree->currentItem(), 0);
}

void VariableList::removeCurrent()
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    const QString name = item->data(0, Qt::UserRole).toString();
    // A listed name that the template does not declare is one of the station's samples, which
    // cannot be removed.
    if (!m_document.reportTemplate().variableValue(name)) {
        emit problem(QStringLiteral("La variable %1 es de la estación y no está declarada en el "
                                    "reporte.")
                         .arg(name));
        return;
    }
    m_document.removeVariable(name);
}

void VariableList::itemEdited(QTreeWidgetItem *item, int column)
{
    const QString name = item->data(0, Qt::UserRole).toString();
    // The flag keeps reload from rebuilding the tree while the document signals changes during
    // this call, because a rebuild would delete the item handled here.
    m_inItemEdit = true;
    try {
        if (column == 0) {
            // Any new text in a station row's name column is refused, and the queued reload writes
            // the name back.
            if (item->data(0, Qt::UserRole + 1).toBool()) {
                if (item->text(0) != name)
                    throw Error(QStringLiteral("La estación llena la variable %1 por su nombre: "
                                               "no se puede renombrar.")
                                    .arg(name));
            } else {
                m_document.renameVariable(name, item->text(0));
            }
        } else {
            // The trimmed text goes to the document, which may refuse it. Any Error thrown is
            // reported through problem.
            m_document.setVariableValue(name, item->text(1).trimmed());
        }
    } catch (const Error &error) {
        emit problem(error.message());
    }
    m_inItemEdit = false;
    // Whatever was refused shows as it is.
    QMetaObject::invokeMethod(this, &VariableList::reload, Qt::QueuedConnection);
}

bool VariableList::selectVariable(const QString &name)
{
    // MatchFixedString compares the whole text case-insensitively, so "variable1" finds the row
    // "Variable1".
    const QList<QTreeWidgetItem *> found = m_tree->findItems(name, Qt::MatchFixedString, 0);
    if (found.isEmpty())
        return false;
    m_tree->setCurrentItem(found.first());
    return true;
}

void VariableList::insertCurrent()
{
    if (const QTreeWidgetItem *item = m_tree->currentItem())
        emit insertRequested(item->text(0));
}

} // namespace pesavanti::designer
