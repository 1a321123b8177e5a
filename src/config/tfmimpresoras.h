#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace pesavanti {
class Registry;
}

namespace pesavanti::config {

// "Lista de Impresoras": the printer for labels, chosen among the installed
// printers and stored as the registry string "Impresora" spelled as the
// system spells it.
class TfmImpresoras : public QDialog {
    Q_OBJECT

public:
    // The names of the installed printers, in the system's order.
    using ListaDeImpresoras = std::function<QStringList()>;

    explicit TfmImpresoras(Registry &registry, QWidget *parent = nullptr);
    // With another source of printer names than the system's (a machine
    // without printers can be shown this way).
    TfmImpresoras(Registry &registry, ListaDeImpresoras impresoras, QWidget *parent = nullptr);

    QLabel *lblTitulo = nullptr;
    QComboBox *cbImpresoras = nullptr;
    QPushButton *btnAceptar = nullptr;
    QPushButton *btnCancelar = nullptr;

    // Runs each time the window is shown: the printer list and the stored choice.
    void FormShow();
    void btnAceptarClick();
    void btnCancelarClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Registry &m_registry;
    ListaDeImpresoras m_impresoras;
};

} // namespace pesavanti::config
