#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace pesavanti {
class Registry;
}

namespace pesavanti::config {

// "Configuración": the serial port of the scale and the label template, both
// stored as registry strings ("puerto", "etiqueta"), and where the journal of
// printed labels lives. Either box takes a choice
// from its list or typed text; what a box shows is what "Aceptar" stores.
class TfmConf : public QDialog {
    Q_OBJECT

public:
    // `carpetaReportes`: the folder whose "*.fr3" files are offered.
    TfmConf(Registry &registry, QString carpetaReportes, QWidget *parent = nullptr);

    QComboBox *cbPuerto = nullptr;
    QComboBox *cbEtiqueta = nullptr;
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

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString leerValor(const QString &clave, const QString &nombre, const QString &aviso) const;

    Registry &m_registry;
    QString m_carpetaReportes;
};

} // namespace pesavanti::config
