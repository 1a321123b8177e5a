#pragma once

#include "erp/articulos.h"
#include "erp/columnatexto.h"
#include "erp/firebirddatabase.h"
#include "erp/statement.h"
#include "journal/printqueue.h"
#include "labels/report.h"
#include "scale/scalelink.h"
#include "station/codigoembebido.h"

#include <QMainWindow>
#include <QTimer>

#include <optional>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace pesavanti {
class Registry;
}

namespace pesavanti::journal {
class Journal;
}

namespace pesavanti::station {

class ExitEvents;
class SearchEdit;

// The label station: the clerk names an article by key or by name, the price
// with tax comes from the company database, the weight from the scale, and the
// total follows. It owns the company database connection and everything that
// works on it.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(Registry &registry, QWidget *parent = nullptr);
    ~TForm1() override;

    // The windows opened from the menu and by F4; the entry points set those
    // that exist (a null one opens nothing).
    struct Windows {
        QDialog *reportes = nullptr; // "Centro de reportes"
        QDialog *impresoras = nullptr; // "Configurar impresora"
        QDialog *preferencias = nullptr; // "Preferencias del módulo"
        QDialog *acercaDe = nullptr; // "Información"
    };
    void setWindows(const Windows &windows) { m_windows = windows; }

    // Opens the search dialogs; when unset, F4 and the search buttons do only
    // what needs no dialog.
    std::function<void()> onBuscarPorClave;
    std::function<void()> onBuscarPorNombre;

    // Components that the login and the company selection fill before the
    // station is shown.
    erp::FirebirdDatabase IBDatabase1 {QStringLiteral("IBDatabase1")};
    // The lookups' statements, prepared once on the connection.
    erp::ConsultasArticulos consultas {IBDatabase1};
    QStatusBar *statusBar() const;
    void setStatusPanels(const QString &empresa, const QString &usuario);

    // Controls (read by the search dialogs and the label printing).
    SearchEdit *clave = nullptr;
    SearchEdit *articulo = nullptr;
    QLineEdit *precio = nullptr;
    QLineEdit *DescInc = nullptr;
    QLineEdit *PreDescInc = nullptr;
    QLineEdit *peso = nullptr;
    QLineEdit *total = nullptr;
    QLineEdit *prueba = nullptr; // the scale's reply buffer, never visible
    QLabel *avisoPeso = nullptr; // what the scale is awaited for, in the weight's place
    QPushButton *actualizar = nullptr;
    QPushButton *imprimir = nullptr;
    QPushButton *limpiar = nullptr;

    // Working values.
    int articuloId = 0;
    double precioBase = 0;
    double precioFinal = 0;
    double pesoActual = 0;
    double totalActual = 0;
    int capturaManual = 0;
    int contadorRespuesta = 0;
    QString carpetaPrograma;

    ScaleLink ComPort;
    labels::Report frxReport1;

    // Embedded-code settings, read from the ERP at each print.
    CodigoEmbebido codigoPrecio;
    CodigoEmbebido codigoPeso;
    // The template name and the code fields of the last print.
    QString etiqueta;
    QString campoCodigoPrecio;
    QString campoCodigoPeso;

    // Operations.
    void FormShow();
    void NuevoArticulo();
    void LimpiarImportes();
    void CalcularTotal();
    void PedirPeso();

    // Handlers, public so that tests and the other windows can drive them.
    void ClaveExit();
    void NombreExit();
    void claveCustomDlg();
    void nombreCustomDlg();
    void precioChange();
    void precioExit();
    void DescIncExit();
    void totalExit();
    void actualizarClick();
    void limpiarClick();
    void pesoChange();
    void imprimirClick();
    void ImprimirEtiqueta();

    // The journal of printed labels, opened at first use where the module
    // preferences say, as the user of the login. Throws when it cannot be
    // opened (nothing is printed then).
    journal::Journal &diario();
    // The window "Etiquetas impresas".
    void mostrarEtiquetasImpresas();
    // Records a print of the report centre (its template, printer and
    // variables) around `imprimir`, as this station's user and company.
    bool imprimirDesdeCentro(labels::Report &report, const std::function<bool()> &imprimir);
    // Waits until every label handed to the print system has its outcome
    // recorded (and told, when it failed).
    void esperarImpresiones() { m_colaImpresion.waitForDone(); }

signals:
    // The clerk confirmed leaving, or a print found the ERP's code settings
    // unusable: the application ends (once the action that asked has returned).
    void terminarAplicacion();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildWindow();
    void buildMenu();
    void watchEvents();
    void showModal(QDialog *window);
    bool esUsuarioPrivilegiado(const QString &usuario) const;
    // Prints the label prepared in frxReport1 with its journal entry around it.
    void imprimirRegistrada();
    void articuloResuelto(bool porClave);
    void enfocarTrasPrecio();
    void FormCloseQuery();
    bool ConfirmarSalida();
    void leerColumnas();
    // The scale's protocol, line, stable wait and zero return, as stored.
    void leerAjustesBascula();
    // Why no label can be printed for the weight shown; empty when it can.
    QString motivoSinPeso() const;
    // While the scale answers: what the print needs that does not depend on
    // the weight (the template read and checked, the ERP's code settings).
    void prepararImpresion();
    void leerConfigCodigos();
    // Runs reads of the station's statements as one action of the clerk, in
    // a short transaction of its own (see erp::inShortTransaction).
    template<typename Action> decltype(auto) enBase(Action &&action);
    template<typename Action> decltype(auto) enConsultas(Action &&action);

    Registry &m_registry;
    Windows m_windows;
    erp::Statement Qbusqueda {QStringLiteral("IBDatabase1")};
    ExitEvents *m_exitEvents = nullptr;
    QLabel *m_empresaPanel = nullptr;
    QLabel *m_usuarioPanel = nullptr;
    // What the key and name columns can hold: a text they cannot hold is
    // no article of the ERP.
    erp::ColumnaTexto m_columnaClave;
    erp::ColumnaTexto m_columnaNombre;
    // Set by a print that must end the application; acted on once it returns.
    bool m_terminarTrasImprimir = false;
    // Why the stored scale settings cannot be used; empty when they can.
    QString m_errorAjustesBascula;
    std::unique_ptr<journal::Journal> m_diario;
    // The code settings read while the scale answered, for the next print.
    struct ConfigCodigos {
        CodigoEmbebido precio;
        CodigoEmbebido peso;
        QStringList avisos;
    };
    std::optional<ConfigCodigos> m_configLeida;
    QTimer m_preparar;
    bool m_cerrando = false;
    // Declared after the journal: destroyed first, its last outcomes still
    // recorded in it.
    journal::PrintQueue m_colaImpresion;
};

} // namespace pesavanti::station
