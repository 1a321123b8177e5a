#pragma once

#include <QWidget>

class QListWidget;
class QPushButton;
class QTreeWidget;

namespace pesavanti::designer {

class LabelDocument;

// The variables a label can use: the nine the station fills at each print,
// then the template's own, each with the value the preview uses. Choosing one
// (double click or "Insertar") asks for a reference to it in the selected
// object. Under them, the date and time fields (today's date, the time, a
// best-before date): choosing one asks for a new text object holding it.
class VariableList : public QWidget {
    Q_OBJECT

public:
    explicit VariableList(LabelDocument &document, QWidget *parent = nullptr);

    QTreeWidget *tree() const { return m_tree; }
    QPushButton *insertButton() const { return m_insert; }
    QListWidget *fieldList() const { return m_fields; }
    QPushButton *insertFieldButton() const { return m_insertField; }
    // Selects the row of a variable; false when it is not listed.
    bool selectVariable(const QString &name);

signals:
    void insertRequested(const QString &name);
    // The id of a date field's insert choice ("fecha", "hora", "caducidad").
    void fieldRequested(const QString &id);

private:
    void reload();
    void insertCurrent();

    LabelDocument &m_document;
    QTreeWidget *m_tree = nullptr;
    QPushButton *m_insert = nullptr;
    QListWidget *m_fields = nullptr;
    QPushButton *m_insertField = nullptr;
};

} // namespace pesavanti::designer
