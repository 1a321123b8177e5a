#pragma once

#include <QDialog>

class QAbstractItemModel;
class QPushButton;
class QTableView;

namespace pesavanti::login {

// The company selection: a grid of the companies open to the user; the choice
// goes into the login window's `Empresa` (a short name, "_NINGUNA_" when
// cancelled, empty when the list was empty).
class TfmEmpresas : public QDialog {
    Q_OBJECT

public:
    explicit TfmEmpresas(QWidget *parent = nullptr);

    // The company list (one column, NOMBRE_CORTO) and where the choice goes.
    void setEmpresas(QAbstractItemModel *empresas, QString *empresa);

    QTableView *wwDBGrid1 = nullptr;
    QPushButton *btnAceptar = nullptr;
    QPushButton *btnCancelar = nullptr;

    void btnAceptarClick();
    void btnCancelarClick();
    // Moves to the first company whose short name begins with the character.
    void buscar(QChar caracter);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QAbstractItemModel *m_empresas = nullptr;
    QString *m_empresa = nullptr;
};

} // namespace pesavanti::login
