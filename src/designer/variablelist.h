#pragma once

#include <QWidget>

class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pesavanti::designer {

class LabelDocument;

// The variables a label can use: the nine the station fills at each print,
// then the template's own, each with the value the preview uses. Choosing one
// (double click or "Insertar") asks for a reference to it in the selected
// object, or in a new text when nothing is selected. "Nueva" and "Eliminar"
// add and remove the template's own variables; a selected name or value is
// edited in place (the station's names are fixed). A variable or a field
// dragged onto the page becomes a new text there. Under them, the date and time fields (today's date, the time, a
// best-before date): choosing one asks for a new text object holding it.
// The MIME type of a text dragged from the lists onto the page.
inline const QString FieldTextMime = QStringLiteral("application/x-pesavanti-texto");

class VariableList : public QWidget {
    Q_OBJECT

public:
    explicit VariableList(LabelDocument &document, QWidget *parent = nullptr);

    QTreeWidget *tree() const { return m_tree; }
    QPushButton *insertButton() const { return m_insert; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }
    QListWidget *fieldList() const { return m_fields; }
    QPushButton *insertFieldButton() const { return m_insertField; }
    // Selects the row of a variable; false when it is not listed.
    bool selectVariable(const QString &name);

signals:
    void insertRequested(const QString &name);
    // An edit of a variable was refused: the reason, in Spanish.
    void problem(const QString &message);
    // The id of a date field's insert choice ("fecha", "hora", "caducidad").
    void fieldRequested(const QString &id);

private:
    void reload();
    void insertCurrent();
    void addVariable();
    void removeCurrent();
    void itemEdited(QTreeWidgetItem *item, int column);

    LabelDocument &m_document;
    QTreeWidget *m_tree = nullptr;
    QPushButton *m_insert = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QListWidget *m_fields = nullptr;
    QPushButton *m_insertField = nullptr;
    bool m_inItemEdit = false;
};

} // namespace pesavanti::designer
