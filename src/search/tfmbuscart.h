#pragma once

#include "search/armarbusqueda.h"
#include "search/variantebusqueda.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;

namespace pesavanti::search {

class CajaLineas;
class ModeloBusqueda;
class TransaccionLectura;

// A modal article search dialog, by key or by name as its variant says. It is
// created once and reused: its options, the text of its line box and its
// last search statement survive from one opening to the next; callers set
// the search text, `Origen` and `DeptoId`, call ArmarBusqueda and show it.
// Accepting a row writes the row's key (or name) into the destination field
// when `Origen` is "3".
class TfmBuscArt : public QDialog {
    Q_OBJECT

public:
    explicit TfmBuscArt(const VarianteBusqueda &variante, QWidget *parent = nullptr);
    ~TfmBuscArt() override;

    const VarianteBusqueda &variante() const { return m_variante; }

    // Where the dialog reads: the Qt SQL connection of the station's company
    // database, which its own read transaction connects to as well.
    void setConexion(const QString &nombreConexion) { m_conexion = nombreConexion; }
    // The field that an accepted row is written into when `Origen` is "3".
    void setDestino(QLineEdit *campo) { m_destino = campo; }

    // Inputs set by the caller before showing.
    QString Origen; // "3": the label station
    int DeptoId = 0; // above 0: only the department's articles and lines

    // Rebuilds the search statement from the options and inputs; runs the
    // department probes when DeptoId is above 0. Does not run the search.
    void ArmarBusqueda();
    // Runs the statement as last built (closing the previous result first).
    void AbrirBusqueda();
    // Accepts the current row and closes.
    void Seleccionar();
    // Focus to the grid's first row, or to the search field when nothing was
    // found; the line box is enabled exactly when the line filter is on.
    void AjustarControles();

    // Handlers, public so that tests and callers can drive them.
    void FormShow();
    void bttnBuscarClick();
    void bttnAceptarClick();
    void dbgBuscDblClick();
    void bttnCancelarClick();
    void cbLineasClick();

    const SentenciaBusqueda &sentencia() const { return m_sentencia; }
    ModeloBusqueda *dsBusca() const { return m_dsBusca; }
    TransaccionLectura &trRead() const { return *m_trRead; }

    // Controls.
    QGroupBox *gbPrincipal = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *eClave = nullptr;
    QPushButton *bttnBuscar = nullptr;
    QCheckBox *cbFiltro1 = nullptr;
    QCheckBox *cbFiltro2 = nullptr;
    QCheckBox *cbLineas = nullptr;
    CajaLineas *dblLineas = nullptr;
    QLabel *Label2 = nullptr;
    QTableView *dbgBusc = nullptr;
    QPushButton *bttnAceptar = nullptr;
    QPushButton *bttnCancelar = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void construirVentana();
    void configurarRejilla();
    void ajustarColumnas();
    void cerrarBusqueda();
    OpcionesBusqueda opciones() const;

    const VarianteBusqueda &m_variante;
    QString m_conexion;
    QPointer<QLineEdit> m_destino;
    std::unique_ptr<TransaccionLectura> m_trRead;
    ModeloBusqueda *m_dsBusca = nullptr;
    bool m_abierta = false; // dsBusca holds an open result
    SentenciaBusqueda m_sentencia;
};

// The two dialogs of the label station.
class TfmBuscArtClave : public TfmBuscArt {
public:
    explicit TfmBuscArtClave(QWidget *parent = nullptr) : TfmBuscArt(variantePorClave(), parent) { }
};

class TfmBuscArtNom : public TfmBuscArt {
public:
    explicit TfmBuscArtNom(QWidget *parent = nullptr) : TfmBuscArt(variantePorNombre(), parent) { }
};

} // namespace pesavanti::search
