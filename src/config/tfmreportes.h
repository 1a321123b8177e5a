#pragma once

#include "config/tfmimprimircondatos.h"
#include "labels/report.h"

#include <QDialog>

#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace pesavanti::config {

// "Reportes": the report centre. Lists the label templates ("*.fr3") of the
// `Reportes` folder, shows a template's description, previews it, opens it in
// the designer, creates a new one there and deletes one.
class TfmReportes : public QDialog {
    Q_OBJECT

public:
    // Opens the designer, modal, on a template file (empty: a new report);
    // gives the path the report was last saved to (empty when never saved).
    using Disenador = std::function<QString(QWidget *parent, const QString &rutaPlantilla)>;

    // `carpetaReportes`: the folder of the templates.
    explicit TfmReportes(QString carpetaReportes, QWidget *parent = nullptr);

    // The designer "Modificar" and "Crear Nuevo" open: the label designer,
    // unless replaced.
    Disenador disenar;
    // The ERP's articles for "Imprimir con datos…" (the station's company);
    // unset: only files are offered.
    TfmImprimirConDatos::ArticulosErp articulosErp;
    // The printer "Imprimir con datos…" prints on (the station's label
    // printer); unset or empty: the template's, else the system's default.
    std::function<QString()> impresoraDeEtiquetas;

    QListWidget *ListView1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *btnModificar = nullptr;
    QPushButton *btnCrearNuevo = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *ActualizarLista1 = nullptr;
    QAction *VistaPrevia1 = nullptr;
    QAction *EliminarReporte1 = nullptr;
    QAction *ImprimirConDatos1 = nullptr;

    // The window's own report: the template last loaded.
    labels::Report frxReport1;

    // The name of the entry last selected and the file it stands for.
    QString nombreSeleccionado() const { return m_seleccionado; }
    QString rutaPlantilla() const;

    void FormShow();
    // Fills the list anew from the folder, in alphabetical order. The
    // selection goes, and with it what needs one.
    void LlenarLista();

    void ListView1SelectItem(const QString &nombre);
    void ListView1Deselect();
    void btnModificarClick();
    void btnCrearNuevoClick();
    void VistaPrevia1Click();
    void EliminarReporte1Click();
    // One label per row of a CSV file or of the ERP's articles.
    void ImprimirConDatos1Click();
    void ActualizarLista1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void seleccionCambiada();
    void habilitarSeleccion(bool habilitar);

    QString m_carpetaReportes;
    QString m_seleccionado;
};

} // namespace pesavanti::config
