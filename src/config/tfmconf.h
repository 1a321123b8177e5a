#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pesavanti {
class Registry;
class ScaleLink;
struct ScaleSettingsText;
}

namespace pesavanti::config {

// "Configuración": the serial port of the scale and the label template, both
// stored as registry strings ("puerto", "etiqueta"), and where the journal of
// printed labels lives. Either box takes a choice
// from its list or typed text; what a box shows is what "Aceptar" stores.
// The group "Báscula" holds the scale's protocol, line, stable wait and zero
// return (stored beside the port), and "Probar báscula" asks the scale once
// with what the window shows and tells the raw reply and the weight read.
class TfmConf : public QDialog {
    Q_OBJECT

public:
    // `carpetaReportes`: the folder whose "*.fr3" files are offered.
    TfmConf(Registry &registry, QString carpetaReportes, QWidget *parent = nullptr);

    QComboBox *cbPuerto = nullptr;
    QComboBox *cbEtiqueta = nullptr;
    QComboBox *cbProtocolo = nullptr;
    QLineEdit *edLinea = nullptr;
    QLineEdit *edEspera = nullptr; // seconds
    QCheckBox *chkRetornoCero = nullptr;
    QPushButton *btnProbar = nullptr;
    QLabel *lblPrueba = nullptr; // what the scale answered to "Probar báscula"
    // Where the journal of printed labels lives: a shop's Firebird server and
    // the database's path there; no server: an embedded file (the path, or
    // the default one beside the settings store when empty).
    QLineEdit *edServidorDiario = nullptr;
    QLineEdit *edRutaDiario = nullptr;
    QPushButton *btnAceptar = nullptr;
    QPushButton *btnCancelar = nullptr;

    // Runs each time the window is shown: the stored values and a fresh
    // template list.
    void FormShow();
    void btnAceptarClick();
    void btnCancelarClick();
    void btnProbarClick();

    ~TfmConf() override;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QString leerValor(const QString &clave, const QString &nombre, const QString &aviso) const;
    ScaleSettingsText textosBascula() const;
    void mostrarProtocolo(const QString &nombre);
    void lineaUsual();
    void mostrarPrueba(const QString &resultado);
    void terminarPrueba();

    Registry &m_registry;
    QString m_carpetaReportes;
    std::unique_ptr<ScaleLink> m_prueba;
    QTimer m_limitePrueba;
};

} // namespace pesavanti::config
