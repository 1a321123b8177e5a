#pragma once

#include "labels/exports/exportformat.h"
#include "labels/exports/textexports.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;

namespace pesavanti::labels {
class PreviewPages;
class Report;
struct PreparedPage;
}

namespace pesavanti::config {

class HojaVista;

// Prepares the report anew (dropping pages prepared before) and shows its
// pages in the preview window, modally. Objects that could not be made show
// their fault in their place and the window lists the faults; such a report,
// or one without pages, cannot be printed or exported from the window. An
// `aviso` (e.g. "valores de muestra") follows the window's title. A report
// from data is not prepared here: the window lays its pages out as they are
// wanted.
void ShowReport(labels::Report &report, QWidget *parent, const QString &aviso = QString());

// The printer that the print dialog of the preview starts on: the report's
// printer when it is installed (spelled as installed; names compared without
// regard to letter case), else the system's default printer, else the first
// installed one; empty when there is none.
QString impresoraInicial(const QString &impresoraDelInforme, const QStringList &instaladas,
                         const QString &predeterminada);

// The printer choice of "Imprimir como texto": the installed printers, starting
// on `inicial`.
class DlgImpresoraTexto : public QDialog {
    Q_OBJECT

public:
    DlgImpresoraTexto(const QStringList &impresoras, const QString &inicial,
                      QWidget *parent = nullptr);
    QString impresora() const;

    QComboBox *cbImpresora = nullptr;
};

// The preview window: one page at a time, zoom, page navigation, print with
// the printer dialog, export to every file format the label engine writes,
// and printing as plain text on text and dot-matrix printers. Pages are
// painted by the label engine's painting path, the same as on paper.
class TfmVistaPrevia : public QDialog {
    Q_OBJECT

public:
    // The report must be prepared; `fallas` are the faults of its preparation.
    // A report from data need not be: its pages are laid out in the
    // background, the first at once, the next ones as the user goes to them,
    // and printing and exporting take every row, with a progress window
    // that can cancel them.
    TfmVistaPrevia(labels::Report &report, const QStringList &fallas, QWidget *parent = nullptr);
    ~TfmVistaPrevia() override;

    QAction *actImprimir = nullptr;
    QAction *actExportarPdf = nullptr;
    QAction *actExportarPng = nullptr;
    QAction *actExportarJpeg = nullptr;
    QAction *actExportarBmp = nullptr;
    QAction *actExportarTiff = nullptr;
    QAction *actExportarCsv = nullptr;
    QAction *actExportarTexto = nullptr;
    QAction *actExportarHtml = nullptr;
    QAction *actExportarHojaXml = nullptr;
    QAction *actExportarExcel = nullptr;
    QAction *actImprimirMatriz = nullptr;
    QAction *actImprimirTexto = nullptr;
    // "Exportar": a menu of every export and the text printing.
    QToolButton *btnExportar = nullptr;
    QMenu *menuExportar = nullptr;
    QAction *actPrimera = nullptr;
    QAction *actAnterior = nullptr;
    QAction *actSiguiente = nullptr;
    QAction *actUltima = nullptr;
    QAction *actAlejar = nullptr;
    QAction *actAcercar = nullptr;
    QComboBox *cbZoom = nullptr;
    QLabel *lblPagina = nullptr;
    QLabel *lblFallas = nullptr;
    // Notices of the report, such as "«MasterData1» no tiene datos: elija un
    // origen de datos"; they do not stop printing.
    QLabel *lblAvisos = nullptr;
    HojaVista *hoja = nullptr;

    // Pages laid out (for a report from data, so far).
    int paginas() const;
    int paginaActual() const { return m_pagina; } // 0-based; 0 when there are no pages
    // A page beyond those laid out shows once it is.
    void irAPagina(int pagina);
    // The pages of a report from data as they are laid out; null otherwise.
    const labels::PreviewPages *lote() const { return m_lote.get(); }

    // 1.0 shows the paper at its real size on screen.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void acercar();
    void alejar();
    // Fits the whole page, or its width, into the window.
    void paginaCompleta();
    void anchoDePagina();

    void imprimir();
    void exportarPdf();
    void exportarPng();
    // Asks for the file (an existing one is replaced without asking) and
    // exports; a progress window follows exports of many pages.
    void exportar(labels::exports::Format formato);
    // Plain text sent raw to a printer: the text printer is chosen in a
    // dialog; the dot-matrix printer is the report's, as for printing.
    void imprimirComoTexto();
    void imprimirEnMatriz();

    // Resolution of the image exports (dots per inch).
    static constexpr int PuntosPng = 300;
    // Exports of this many pages or more show a progress window.
    static constexpr int PaginasConProgreso = 10;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Ajuste { Ninguno, PaginaCompleta, AnchoDePagina };

    void aplicarZoom(double zoom, Ajuste ajuste);
    void reajustar();
    void actualizarControles();
    void zoomElegido(int indice);
    QString pedirArchivo(const QString &titulo, const QString &filtro, const QString &extension);
    QString impresoraDelInforme() const;
    void enviarComoTexto(const QString &impresora, labels::exports::TextPrinter tipo,
                         const QString &titulo);
    const labels::PreparedPage *paginaEn(int pagina) const;
    // More pages of the batch were laid out, or all are.
    void loteAvanzo();
    // Runs `trabajo` with a progress callback, shown in a window for many pages.
    void conProgreso(const QString &titulo,
                     const std::function<void(const labels::exports::Options &)> &trabajo);

    labels::Report &m_report;
    std::unique_ptr<labels::PreviewPages> m_lote;
    QScrollArea *m_desplazamiento = nullptr;
    int m_pagina = 0;
    int m_pendiente = -1; // a page asked for that is not laid out yet
    double m_zoom = 1;
    bool m_imprimible = true;
    Ajuste m_ajuste = Ajuste::PaginaCompleta;
};

} // namespace pesavanti::config
