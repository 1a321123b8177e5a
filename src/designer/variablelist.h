#pragma once

#include <QWidget>

class QPushButton;
class QTreeWidget;

namespace pesavanti::designer {

class LabelDocument;

// The variables a label can use: the nine the station fills at each print,
// then the template's own, each with the value the preview uses. Choosing one
// (double click or "Insertar") asks for a reference to it in the selected
// object.
class VariableList : public QWidget {
    Q_OBJECT

public:
    explicit VariableList(LabelDocument &document, QWidget *parent = nullptr);

    QTreeWidget *tree() const { return m_tree; }
    QPushButton *insertButton() const { return m_insert; }
    // Selects the row of a variable; false when it is not listed.
    bool selectVariable(const QString &name);

signals:
    void insertRequested(const QString &name);

private:
    void reload();
    void insertCurrent();

    LabelDocument &m_document;
    QTreeWidget *m_tree = nullptr;
    QPushButton *m_insert = nullptr;
};

} // namespace pesavanti::designer
