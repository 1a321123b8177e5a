#include "designer/variablelist.h"

#include "designer/insertpalette.h"
#include "designer/labeldocument.h"
#include "designer/samplevariables.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pesavanti::designer {

VariableList::VariableList(LabelDocument &document, QWidget *parent)
    : QWidget(parent), m_document(document)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget;
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("Variable"), QStringLiteral("Valor de ejemplo")});
    m_tree->setRootIsDecorated(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(m_tree);
    m_insert = new QPushButton(QStringLiteral("Insertar"));
    layout->addWidget(m_insert);
    connect(m_insert, &QPushButton::clicked, this, &VariableList::insertCurrent);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &VariableList::insertCurrent);

    layout->addWidget(new QLabel(QStringLiteral("Fecha y hora (nuevo texto):")));
    m_fields = new QListWidget;
    for (const InsertChoice &choice : dateFieldChoices()) {
        auto *item
            = new QListWidgetItem(QString(choice.caption).remove(QLatin1Char('&')), m_fields);
        item->setData(Qt::UserRole, choice.id);
        item->setToolTip(choice.preset.text);
    }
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
    // Variables change only when a template is opened: the designer does not edit them.
    connect(&m_document, &LabelDocument::documentReset, this, &VariableList::reload);
    reload();
}

void VariableList::reload()
{
    m_tree->clear();
    for (const ListedVariable &variable : listedVariables(m_document.reportTemplate())) {
        auto *item = new QTreeWidgetItem(m_tree, {variable.name, variable.value});
        if (variable.station)
            item->setToolTip(0, QStringLiteral("La estación la llena al imprimir."));
    }
}

bool VariableList::selectVariable(const QString &name)
{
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
