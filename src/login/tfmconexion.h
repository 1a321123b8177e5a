#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace pesavanti {
class Error;
class Registry;
}

namespace pesavanti::login {

// The editor of one saved ERP connection: opens an existing one (mode "A")
// or creates a new one (mode "I"), saves it, or deletes it.
class TfmConexion : public QDialog {
    Q_OBJECT

public:
    explicit TfmConexion(Registry &registry, QWidget *parent = nullptr);

    QString Modo; // "A" open an existing connection, "I" create one
    QString NombreConexion; // the connection opened in mode "A"

    // Re-lists the login window's connections (after saving a new one or deleting).
    std::function<void()> onConexionesCambiadas;

    QComboBox *cbTipoConexion = nullptr;
    QLineEdit *EditNombre = nullptr;
    QLineEdit *EditServidor = nullptr;
    QComboBox *cbProtocolo = nullptr;
    QLineEdit *EditCarpetaDatos = nullptr;
    QPushButton *btnAceptar = nullptr;
    QPushButton *btnCancelar = nullptr;
    QPushButton *btnEliminar = nullptr;

    void FormShow();
    void cbTipoConexionClick();
    void btnAceptarClick();
    void btnEliminarClick();
    void btnCancelarClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool esRemota() const;
    bool nombreUtilizable(const QString &nombre, bool paraEliminar);
    void mostrarSoloElNombre();
    QString conexionIlegible(const Error &error, const QString &clave,
                             const QString &valor) const;
    QString ilegible(const QString &porQue) const;

    Registry &m_registry;
    bool m_cargada = false; // mode "A": the connection was read completely
};

} // namespace pesavanti::login
