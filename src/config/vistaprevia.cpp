/*
 * Shows a label report's pages in a modal preview window and sends them to printers and export
 * files. ShowReport prepares a report that has no data sources and collects its faults, then runs
 * TfmVistaPrevia. A report with data sources is not prepared first: a PreviewPages batch lays its
 * pages out on demand and signals changed. irAPagina, loteAvanzo and actualizarControles share
 * m_pagina, m_pendiente and m_imprimible, which keep the shown page, the page label and the output
 * actions consistent. The zoom state (m_zoom, m_ajuste) is set by aplicarZoom and refitted by
 * reajustar on show, on resize and on each page change; printing sets the report's printer name
 * for the call and restores it on every exit.
 */
#include "config/vistaprevia.h"

#include "common/error.h"
#include "config/hojavista.h"
#include "config/progresolote.h"
#include "labels/previewpages.h"
#include "labels/report.h"
#include "platform/prompts.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

namespace pesavanti::config {

namespace {

// Ascending steps shared by the combo box, acercar and alejar. The order matters because acercar
// takes the first step above the current zoom and alejar scans from the end; the last step equals
// ZoomMaximo.
constexpr std::array NivelesDeZoom {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0};
// Below the first step so that a fitted zoom can go under 25 %: a large page fitted at 0.12 is
// shown, and Alejar is then disabled because 0.12 is under 0.25.
constexpr double ZoomMinimo = 0.1;
constexpr double ZoomMaximo = 8.0;

// Entries of the zoom box before the percentages.
enum EntradaZoom { EntradaPaginaCompleta = 0, EntradaAnchoDePagina = 1, PrimerPorcentaje = 2 };

// Rounds to a whole percent: 0.75 gives "75%", a fitted 0.333 gives "33%".
QString porcentaje(double zoom)
{
    return QStringLiteral("%1%").arg(qRound(zoom * 100));
}

using labels::exports::Format;

// What the export menu and its file dialog say about each format.
struct Exportacion {
    Format formato;
    const char *titulo;
    const char *filtro;
};

// The order here is not the menu's order, which comes from the constructor's calls; the first
// entry is the fallback of exportacion().
constexpr Exportacion Exportaciones[] {
    {Format::Pdf, "Exportar a PDF", "Documentos PDF (*.pdf)"},
    {Format::Csv, "Exportar a CSV", "Textos separados por punto y coma (*.csv)"},
    {Format::Text, "Exportar a texto", "Textos (*.txt)"},
    {Format::Jpeg, "Exportar a JPEG", "Imágenes JPEG (*.jpg *.jpeg)"},
    {Format::Png, "Exportar a PNG", "Imágenes PNG (*.png)"},
    {Format::Bmp, "Exportar a BMP", "Imágenes BMP (*.bmp)"},
    {Format::Tiff, "Exportar a TIFF", "Imágenes TIFF (*.tif *.tiff)"},
    {Format::Html, "Exportar a HTML", "Páginas HTML (*.html *.htm)"},
    {Format::XmlSpreadsheet, "Exportar a hoja de cálculo XML",
     "Hojas de cálculo XML de Excel 2003 (*.xml)"},
    {Format::Xlsx, "Exportar a Excel", "Libros de Excel (*.xlsx)"},
};

// Linear lookup by format; a format missing from the table gets the PDF entry.
const Exportacion &exportacion(Format formato)
{
    for (const Exportacion &conocida : Exportaciones) {
        if (conocida.formato == formato)
            return conocida;
    }
    return Exportaciones[0];
}

} // namespace

// Only a report without data sources is prepared here; a report from data is left to the window's
// batch. An Error with faults recorded by the report still opens the window with those faults;
// other exception types propagate.
void ShowReport(labels::Report &report, QWidget *parent, const QString &aviso)
{
    QStringList fallas;
    try {
        if (report.dataSources().isEmpty())
            report.prepare();
    } catch (const Error &) {
        // The pages are built all the same, each fault shown in its place.
        fallas = report.errors();
        // No per-object faults means there is nothing to show in place, so the error goes to the
        // caller.
        if (fallas.isEmpty())
            throw;
    }
    // Built on the stack: exec() blocks until the window closes, and the window holds the report
    // only by reference.
    TfmVistaPrevia vista(report, fallas, parent);
    // For example "Vista previa - caja.lbl (valores de muestra)".
    if (!aviso.isEmpty())
        vista.setWindowTitle(QStringLiteral("%1 (%2)").arg(vista.windowTitle(), aviso));
    vista.exec();
}

QString impresoraInicial(const QString &impresoraDelInforme, const QStringList &instaladas,
                         const QString &predeterminada)
{
    // Only the report's name is trimmed. For example, "  zebra " matches an installed "Zebra", and
    // "Zebra" is what is returned.
    for (const QString &nombre : instaladas) {
        if (nombre.compare(impresoraDelInforme.trimmed(), Qt::CaseInsensitive) == 0)
            return nombre;
    }
    if (!predeterminada.isEmpty())
        return predeterminada;
    // value(0) on an empty list gives an empty string, which the callers treat as no printer.
    return instaladas.value(0);
}

DlgImpresoraTexto::DlgImpresoraTexto(const QStringList &impresoras, const QString &inicial,
                                     QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgImpresoraTexto"));
    setWindowTitle(QStringLiteral("Imprimir como texto"));
    cbImpresora = new QComboBox(this);
    cbImpresora->addItems(impresoras);
    // indexOf gives -1 when `inicial` is not listed; max selects the first printer instead.
    cbImpresora->setCurrentIndex(std::max(0, int(impresoras.indexOf(inicial))));
    auto *botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    botones->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Imprimir"));
    // Without printers the dialog cannot be accepted. imprimirComoTexto also rejects an empty
    // name.
    botones->button(QDialogButtonBox::Ok)->setEnabled(!impresoras.isEmpty());
    connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *formulario = new QFormLayout(this);
    formulario->addRow(QStringLiteral("Impresora:"), cbImpresora);
    if (impresoras.isEmpty())
        formulario->addRow(new QLabel(QStringLiteral("No hay ninguna impresora instalada."), this));
    formulario->addRow(botones);
    // Wide enough for its title and a long queue name.
    setMinimumWidth(360);
}

QString DlgImpresoraTexto::impresora() const
{
    // The combo's text, empty when no printer is listed.
    return cbImpresora->currentText();
}

// Builds the toolbar, the export menu, the scroll area and the fault and notice labels, and
// connects every action. For a report from data it also creates the batch, so that irAPagina(0)
// asks for the first page.
TfmVistaPrevia::TfmVistaPrevia(labels::Report &report, const QStringList &fallas, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_report(report)
{
    setObjectName(QStringLiteral("TfmVistaPrevia"));
    const QString nombre = QFileInfo(report.fileName()).fileName();
    setWindowTitle(nombre.isEmpty() ? QStringLiteral("Vista previa")
                                    : QStringLiteral("Vista previa - %1").arg(nombre));

    auto *barra = new QToolBar(this);
    barra->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QStyle *estilo = style();
    // Each toolbar action takes its theme icon, or the style's pixmap when the theme has none. The
    // lambda captures barra and estilo by reference, so it is only called inside this constructor.
    auto accion = [&](const QString &texto, const char *tema, QStyle::StandardPixmap icono,
                      const QKeySequence &atajo) {
        QAction *nueva = barra->addAction(
            QIcon::fromTheme(QLatin1String(tema), estilo->standardIcon(icono)), texto);
        nueva->setShortcut(atajo);
        return nueva;
    };
    actImprimir = accion(QStringLiteral("Imprimir"), "document-print", QStyle::SP_DialogSaveButton,
                         QKeySequence::Print);
    // Every export, and the printing as text, in the menu of one button.
    menuExportar = new QMenu(this);
    // The menu text comes from the same table as the file dialog's title, so the two always agree.
    auto exportacionDelMenu = [&](Format formato) {
        return menuExportar->addAction(QString::fromUtf8(exportacion(formato).titulo));
    };
    actExportarPdf = exportacionDelMenu(Format::Pdf);
    actExportarPdf->setShortcut(QKeySequence::Save);
    actExportarCsv = exportacionDelMenu(Format::Csv);
    actExportarTexto = exportacionDelMenu(Format::Text);
    actExportarJpeg = exportacionDelMenu(Format::Jpeg);
    actExportarPng = exportacionDelMenu(Format::Png);
    actExportarBmp = exportacionDelMenu(Format::Bmp);
    actExportarTiff = exportacionDelMenu(Format::Tiff);
    actExportarHtml = exportacionDelMenu(Format::Html);
    actExportarHojaXml = exportacionDelMenu(Format::XmlSpreadsheet);
    actExportarExcel = exportacionDelMenu(Format::Xlsx);
    menuExportar->addSeparator();
    actImprimirMatriz = menuExportar->addAction(QStringLiteral("Imprimir en matriz de puntos"));
    actImprimirTexto = menuExportar->addAction(QStringLiteral("Imprimir como texto..."));
    // Added to the dialog as well as to the menu, so shortcuts such as Save for PDF work while the
    // menu is closed.
    addActions(menuExportar->actions()); // their shortcuts work from the window
    btnExportar = new QToolButton(this);
    btnExportar->setText(QStringLiteral("Exportar"));
    btnExportar->setToolTip(QStringLiteral("Exportar a un archivo o imprimir como texto"));
    btnExportar->setIcon(QIcon::fromTheme(QStringLiteral("document-save-as"),
                                          estilo->standardIcon(QStyle::SP_DialogSaveButton)));
    btnExportar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnExportar->setPopupMode(QToolButton::InstantPopup);
    btnExportar->setMenu(menuExportar);
    barra->addWidget(btnExportar);
    barra->addSeparator();
    actPrimera = accion(QStringLiteral("Primera página"), "go-first", QStyle::SP_MediaSkipBackward,
                        QKeySequence(Qt::CTRL | Qt::Key_Home));
    actAnterior = accion(QStringLiteral("Página anterior"), "go-previous",
                         QStyle::SP_MediaSeekBackward, QKeySequence(Qt::Key_PageUp));
    lblPagina = new QLabel(this);
    // These 6 + 6 margins are the 12 added to the width measured for the longest page label.
    lblPagina->setContentsMargins(6, 0, 6, 0);
    // The page count grows while a batch is laid out: the tools beside it
    // stay where they are.
    lblPagina->setMinimumWidth(
        lblPagina->fontMetrics().horizontalAdvance(QStringLiteral("Página 00000 de 00000 o más"))
        + 12);
    barra->addWidget(lblPagina);
    actSiguiente = accion(QStringLiteral("Página siguiente"), "go-next",
                          QStyle::SP_MediaSeekForward, QKeySequence(Qt::Key_PageDown));
    actUltima = accion(QStringLiteral("Última página"), "go-last", QStyle::SP_MediaSkipForward,
                       QKeySequence(Qt::CTRL | Qt::Key_End));
    barra->addSeparator();
    actAlejar
        = accion(QStringLiteral("Alejar"), "zoom-out", QStyle::SP_ArrowDown, QKeySequence::ZoomOut);
    cbZoom = new QComboBox(this);
    cbZoom->addItem(QStringLiteral("Página completa"));
    cbZoom->addItem(QStringLiteral("Ancho de página"));
    // Only the percentage entries carry their zoom as item data. The two fit entries come first,
    // matching the EntradaZoom indices.
    for (double nivel : NivelesDeZoom)
        cbZoom->addItem(porcentaje(nivel), nivel);
    barra->addWidget(cbZoom);
    actAcercar
        = accion(QStringLiteral("Acercar"), "zoom-in", QStyle::SP_ArrowUp, QKeySequence::ZoomIn);
    // Navigation and zoom show their icons only; their names are in the tips.
    for (QAction *soloIcono :
         {actPrimera, actAnterior, actSiguiente, actUltima, actAlejar, actAcercar}) {
        // widgetForAction gives the button the toolbar made for the action; the cast skips
        // anything else.
        if (auto *boton = qobject_cast<QToolButton *>(barra->widgetForAction(soloIcono)))
            boton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }

    // Made without a parent: setWidget below hands the sheet to the scroll area, which then owns
    // it.
    hoja = new HojaVista;
    m_desplazamiento = new QScrollArea(this);
    m_desplazamiento->setBackgroundRole(QPalette::Dark);
    m_desplazamiento->setAlignment(Qt::AlignCenter);
    m_desplazamiento->setWidget(hoja);

    lblFallas = new QLabel(this);
    lblFallas->setWordWrap(true);
    lblFallas->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette rojo = lblFallas->palette();
    rojo.setColor(QPalette::WindowText, Qt::red);
    lblFallas->setPalette(rojo);
    lblFallas->setText(fallas.isEmpty()
                           ? QString()
                           : QStringLiteral("La etiqueta tiene errores y no se puede imprimir:\n")
                               + fallas.join(QLatin1Char('\n')));
    lblFallas->setVisible(!fallas.isEmpty());
    // A preview of a batch's first rows is not the batch.
    m_imprimible = fallas.isEmpty() && (!report.isPartial() || !report.dataSources().isEmpty());
    // What prints but deserves a word: a barcode without data, a blank
    // label, a data band without data.
    lblAvisos = new QLabel(this);
    lblAvisos->setObjectName(QStringLiteral("lblAvisos"));
    lblAvisos->setWordWrap(true);
    lblAvisos->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A batch's notices come with its pages (loteAvanzo()).
    const QStringList avisos
        = report.dataSources().isEmpty() ? report.notices() : QStringList();
    // The header is set even when there are no notices; visibility decides whether it shows.
    // loteAvanzo rewrites both when a batch finishes.
    lblAvisos->setText(QStringLiteral("Avisos:\n") + avisos.join(QLatin1Char('\n')));
    lblAvisos->setVisible(!avisos.isEmpty());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(barra);
    layout->addWidget(m_desplazamiento, 1);
    layout->addWidget(lblFallas);
    layout->addWidget(lblAvisos);
    resize(760, 560);

    // Starts at the screen resolution, that is 100 %. Because m_ajuste starts as PaginaCompleta,
    // the first reajustar replaces it with a fitted zoom.
    hoja->setPuntosPorPulgada(hoja->logicalDpiX());
    // Turns a member function with no arguments into a slot that runs it through runHandler, as
    // the export slots below do with their format.
    auto guardado = [this](void (TfmVistaPrevia::*accion)()) {
        return [this, accion] { runHandler(this, [this, accion] { (this->*accion)(); }); };
    };
    connect(actImprimir, &QAction::triggered, this, guardado(&TfmVistaPrevia::imprimir));
    const std::pair<QAction *, Format> exportaciones[] {
        {actExportarPdf, Format::Pdf},
        {actExportarCsv, Format::Csv},
        {actExportarTexto, Format::Text},
        {actExportarJpeg, Format::Jpeg},
        {actExportarPng, Format::Png},
        {actExportarBmp, Format::Bmp},
        {actExportarTiff, Format::Tiff},
        {actExportarHtml, Format::Html},
        {actExportarHojaXml, Format::XmlSpreadsheet},
        {actExportarExcel, Format::Xlsx}};
    for (const auto &[accion, formato] : exportaciones) {
        // The init-capture copies the format into each slot, since structured bindings cannot be
        // captured directly under C++17.
        connect(accion, &QAction::triggered, this, [this, formato = formato] {
            runHandler(this, [this, formato] { exportar(formato); });
        });
    }
    connect(actImprimirMatriz, &QAction::triggered, this,
            guardado(&TfmVistaPrevia::imprimirEnMatriz));
    connect(actImprimirTexto, &QAction::triggered, this,
            guardado(&TfmVistaPrevia::imprimirComoTexto));
    connect(actPrimera, &QAction::triggered, this, [this] { irAPagina(0); });
    // Page 0 minus one is clamped back to 0 by irAPagina.
    connect(actAnterior, &QAction::triggered, this, [this] { irAPagina(m_pagina - 1); });
    connect(actSiguiente, &QAction::triggered, this, [this] { irAPagina(m_pagina + 1); });
    connect(actUltima, &QAction::triggered, this, [this] {
        // While the batch is still laying out, INT_MAX asks for the last page. irAPagina records
        // it as pending, and loteAvanzo retries it until the batch finishes, when the clamp lands
        // on the real last page.
        irAPagina(m_lote && !m_lote->finished() ? INT_MAX : paginas() - 1);
    });
    connect(actAlejar, &QAction::triggered, this, &TfmVistaPrevia::alejar);
    connect(actAcercar, &QAction::triggered, this, &TfmVistaPrevia::acercar);
    // activated fires only on the user's choice, so actualizarControles can set the index without
    // looping back here.
    connect(cbZoom, &QComboBox::activated, this, &TfmVistaPrevia::zoomElegido);

    if (!report.dataSources().isEmpty()) {
        // The batch's changed signal drives loteAvanzo. m_pendiente = 0 makes the first page show
        // as soon as it is laid out.
        m_lote = std::make_unique<labels::PreviewPages>(report);
        connect(m_lote.get(), &labels::PreviewPages::changed, this, &TfmVistaPrevia::loteAvanzo);
        m_pendiente = 0;
    }
    irAPagina(0);
}

TfmVistaPrevia::~TfmVistaPrevia() = default;

int TfmVistaPrevia::paginas() const
{
    // A batch counts in qint64; the count is capped to fit the int page numbers used by the
    // window.
    if (m_lote)
        return int(std::min<qint64>(m_lote->count(), INT_MAX));
    return int(m_report.preparedPages().size());
}

const labels::PreparedPage *TfmVistaPrevia::paginaEn(int pagina) const
{
    if (m_lote)
        return m_lote->page(pagina);
    // Out-of-range pages give null; for a batch, range handling is left to PreviewPages.
    return pagina >= 0 && pagina < paginas() ? &m_report.preparedPages()[std::size_t(pagina)]
                                             : nullptr;
}

void TfmVistaPrevia::irAPagina(int pagina)
{
    if (m_lote) {
        // The batch is asked to lay out up to the wanted page; a negative request, such as
        // Anterior on page 0, is asked as page 0.
        m_lote->want(std::max(0, pagina));
        // The wanted page is not laid out and may still come: it waits in m_pendiente, and the
        // shown page stays.
        if (pagina >= paginas() && !m_lote->finished()) {
            m_pendiente = pagina; // shown once it is laid out (loteAvanzo)
            actualizarControles();
            return;
        }
        m_pendiente = -1;
    }
    // For example, a request for page 7 of 5 shows page 4 (0-based). With no pages, max(0, -1)
    // gives 0 and paginaEn gives the sheet a null page.
    m_pagina = std::clamp(pagina, 0, std::max(0, paginas() - 1));
    hoja->setPagina(paginaEn(m_pagina));
    // reajustar runs after setPagina because the fit is measured on the new page's paper.
    reajustar(); // pages of one report may differ in size
    actualizarControles();
}

void TfmVistaPrevia::loteAvanzo()
{
    // Faults and notices of a batch are read only once it has finished; a fault then disables
    // every output through m_imprimible.
    if (m_lote->finished()) {
        const QStringList fallas = m_lote->errors();
        if (!fallas.isEmpty()) {
            m_imprimible = false;
            lblFallas->setText(QStringLiteral("La etiqueta tiene errores y no se puede imprimir:\n")
                               + fallas.join(QLatin1Char('\n')));
            lblFallas->setVisible(true);
        }
        const QStringList avisos = m_lote->notices();
        lblAvisos->setText(QStringLiteral("Avisos:\n") + avisos.join(QLatin1Char('\n')));
        lblAvisos->setVisible(!avisos.isEmpty());
    }
    // A pending page is retried: it either shows now or keeps waiting. Otherwise only the count
    // and the " o más" suffix change.
    if (m_pendiente >= 0)
        irAPagina(m_pendiente);
    else
        actualizarControles();
}

void TfmVistaPrevia::setZoom(double zoom)
{
    aplicarZoom(zoom, Ajuste::Ninguno);
}

// Picks the first step above the current zoom by more than the 1e-6 tolerance, so a zoom at a step
// is not chosen again. For example, a fitted 0.6 goes to 0.75; at 8.0 nothing changes.
void TfmVistaPrevia::acercar()
{
    for (double nivel : NivelesDeZoom) {
        if (nivel > m_zoom + 1e-6) {
            setZoom(nivel);
            return;
        }
    }
}

// Mirror of acercar, scanning from the largest step: 0.6 goes to 0.5, and at 0.25 or below nothing
// changes.
void TfmVistaPrevia::alejar()
{
    for (auto nivel = NivelesDeZoom.rbegin(); nivel != NivelesDeZoom.rend(); ++nivel) {
        if (*nivel < m_zoom - 1e-6) {
            setZoom(*nivel);
            return;
        }
    }
}

void TfmVistaPrevia::paginaCompleta()
{
    m_ajuste = Ajuste::PaginaCompleta;
    reajustar();
}

void TfmVistaPrevia::anchoDePagina()
{
    m_ajuste = Ajuste::AnchoDePagina;
    reajustar();
}

// Any zoom, fitted or not, becomes the sheet's resolution: screen dots per inch times the zoom, so
// 1.0 draws the paper at its real size. An explicit zoom passes Ajuste::Ninguno, which stops
// refitting on resize.
void TfmVistaPrevia::aplicarZoom(double zoom, Ajuste ajuste)
{
    m_ajuste = ajuste;
    m_zoom = std::clamp(zoom, ZoomMinimo, ZoomMaximo);
    hoja->setPuntosPorPulgada(hoja->logicalDpiX() * m_zoom);
    actualizarControles();
}

// A fitting zoom follows the window and the page shown.
void TfmVistaPrevia::reajustar()
{
    // Nothing to fit without a fit mode or a page; the mode stays set and applies once a page is
    // shown.
    if (m_ajuste == Ajuste::Ninguno || !hoja->pagina())
        return;
    // Paper in millimetres, converted to inches, then to pixels: 100 mm at 96 dpi is about 378 px.
    const QSizeF papel = hoja->pagina()->paperMm / 25.4 * hoja->logicalDpiX(); // px at 100 %
    const int barra = m_desplazamiento->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The viewport as it would be without scroll bars, less the sheet's margin on each side.
    QSizeF espacio = m_desplazamiento->maximumViewportSize()
        - QSize(2 * HojaVista::Margen, 2 * HojaVista::Margen);
    // A page fitted to its width may be taller than the window, so room is kept for a vertical
    // scroll bar; a whole-page fit never scrolls.
    if (m_ajuste == Ajuste::AnchoDePagina)
        espacio.rwidth() -= barra; // the page may run below the window
    const double ancho = espacio.width() / papel.width();
    const double alto = espacio.height() / papel.height();
    // For example, a space of 700×500 and paper of 378×567 give 1.85 and 0.88: the whole page uses
    // 0.88, the width fit 1.85. Passing m_ajuste keeps the fit mode.
    aplicarZoom(m_ajuste == Ajuste::AnchoDePagina ? ancho : std::min(ancho, alto), m_ajuste);
}

void TfmVistaPrevia::actualizarControles()
{
    const int total = paginas();
    // A batch still being laid out has more pages than those known.
    const bool hayMas = m_lote && !m_lote->finished();
    QString pagina = QStringLiteral("Página %1 de %2%3")
                         .arg(m_pagina + 1)
                         .arg(total)
                         .arg(hayMas ? QStringLiteral(" o más") : QString());
    // A request for the last page shows its own message; any other pending page is named only
    // while the batch may still produce it.
    if (m_pendiente == INT_MAX)
        pagina = QStringLiteral("Preparando la última página…");
    else if (m_pendiente >= 0 && hayMas)
        pagina = QStringLiteral("Preparando la página %1…").arg(m_pendiente + 1);
    // "Sin páginas" only when there are none and no more can come.
    lblPagina->setText(total == 0 && !hayMas ? QStringLiteral("Sin páginas") : pagina);
    actPrimera->setEnabled(m_pagina > 0);
    actAnterior->setEnabled(m_pagina > 0);
    actSiguiente->setEnabled(m_pagina + 1 < total || hayMas);
    actUltima->setEnabled(m_pagina + 1 < total || hayMas);
    // Output needs a printable report and at least one page, shown or still to come.
    const bool imprimible = m_imprimible && (total > 0 || hayMas);
    actImprimir->setEnabled(imprimible);
    btnExportar->setEnabled(imprimible);
    for (QAction *salida : menuExportar->actions())
        salida->setEnabled(imprimible);
    // The arrows disable at the end steps, and also whenever a fitted zoom falls outside the
    // steps.
    actAlejar->setEnabled(m_zoom > NivelesDeZoom.front() + 1e-6);
    actAcercar->setEnabled(m_zoom < NivelesDeZoom.back() - 1e-6);

    // Blocks the combo's signals, so the index changes below cause none.
    const QSignalBlocker quieto(cbZoom);
    switch (m_ajuste) {
    case Ajuste::PaginaCompleta:
        cbZoom->setCurrentIndex(EntradaPaginaCompleta);
        break;
    case Ajuste::AnchoDePagina:
        cbZoom->setCurrentIndex(EntradaAnchoDePagina);
        break;
    case Ajuste::Ninguno: {
        // Exact double comparison: only zooms taken from the steps, such as 1.5 reached by
        // Acercar, find their entry.
        const int nivel = cbZoom->findData(m_zoom);
        if (nivel >= 0) {
            cbZoom->setCurrentIndex(nivel);
        } else {
            // No entry selected; the placeholder shows the zoom instead, for example "33%".
            cbZoom->setCurrentIndex(-1);
            cbZoom->setPlaceholderText(porcentaje(m_zoom));
        }
        break;
    }
    }
}

void TfmVistaPrevia::zoomElegido(int indice)
{
    // Indices follow EntradaZoom; -1 (no entry) is ignored.
    if (indice == EntradaPaginaCompleta)
        paginaCompleta();
    else if (indice == EntradaAnchoDePagina)
        anchoDePagina();
    else if (indice >= PrimerPorcentaje)
        setZoom(cbZoom->itemData(indice).toDouble());
}

void TfmVistaPrevia::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The fit needs the window's real size.
    reajustar(); // the window has its size now
}

void TfmVistaPrevia::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    reajustar();
}

QString TfmVistaPrevia::impresoraDelInforme() const
{
    const QString elegida = m_report.printerName();
    // The report's own printer first, else its template's, then resolved against the installed
    // printers by impresoraInicial.
    return impresoraInicial(elegida.isEmpty() ? m_report.reportTemplate().printerName() : elegida,
                            QPrinterInfo::availablePrinterNames(),
                            QPrinterInfo::defaultPrinterName());
}

void TfmVistaPrevia::imprimir()
{
    const QString anterior = m_report.printerName();
    // The resolved printer is set only for this print; the report's own name comes back
    // afterwards, also when printing throws.
    m_report.setPrinterName(impresoraDelInforme());
    m_report.setShowDialog(true);
    try {
        // A batch prints every row through the batch progress window, not only the pages already
        // laid out.
        if (m_lote)
            ConProgresoDeLote(m_report, this, QStringLiteral("Imprimir"),
                              [this] { m_report.print(); });
        else
            m_report.print();
    } catch (...) {
        m_report.setPrinterName(anterior);
        throw;
    }
    m_report.setPrinterName(anterior);
}

QString TfmVistaPrevia::pedirArchivo(const QString &titulo, const QString &filtro,
                                     const QString &extension)
{
    QFileDialog dialogo(this, titulo);
    dialogo.setAcceptMode(QFileDialog::AcceptSave);
    dialogo.setFileMode(QFileDialog::AnyFile);
    dialogo.setNameFilter(filtro);
    dialogo.setDefaultSuffix(extension);
    // An existing file is replaced: a label export is made again, not kept.
    dialogo.setOption(QFileDialog::DontConfirmOverwrite);
    dialogo.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QString base = QFileInfo(m_report.fileName()).completeBaseName();
    // Default name from the report file, for example "caja.lbl" gives "caja.pdf"; without a file
    // it is "etiqueta.pdf".
    dialogo.selectFile((base.isEmpty() ? QStringLiteral("etiqueta") : base) + QLatin1Char('.')
                       + extension);
    // An empty result means cancelled; exportar then does nothing.
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return {};
    return dialogo.selectedFiles().constFirst();
}

void TfmVistaPrevia::exportarPdf()
{
    exportar(Format::Pdf);
}

void TfmVistaPrevia::exportarPng()
{
    exportar(Format::Png);
}

void TfmVistaPrevia::conProgreso(
    const QString &titulo, const std::function<void(const labels::exports::Options &)> &trabajo)
{
    labels::exports::Options opciones;
    // Image exports use 300 dpi whatever the screen zoom.
    opciones.dotsPerInch = PuntosPng;
    if (m_lote) {
        // Every row of the batch, laid out again as it is written.
        ConProgresoDeLote(m_report, this, titulo, [&] { trabajo(opciones); });
        return;
    }
    // Local: the progress callback captures it by reference, so the callback is valid only while
    // trabajo runs here.
    std::unique_ptr<QProgressDialog> progreso;
    // For example, 9 pages export without a window and with no progress callback; 10 pages or more
    // show one.
    if (paginas() >= PaginasConProgreso) {
        // The empty cancel text leaves the window without a cancel button.
        progreso = std::make_unique<QProgressDialog>(
            QStringLiteral("%1: página 0 de %2").arg(titulo).arg(paginas()), QString(), 0,
            paginas(), this);
        progreso->setObjectName(QStringLiteral("progresoExportacion"));
        progreso->setWindowTitle(titulo);
        progreso->setWindowModality(Qt::WindowModal);
        progreso->setMinimumDuration(0);
        progreso->setAutoClose(false);
        progreso->setValue(0);
        // Called by the export with pages done and pages in total; it moves the bar and rewrites
        // the label.
        opciones.progress = [&progreso, titulo](int hechas, int total) {
            progreso->setLabelText(
                QStringLiteral("%1: página %2 de %3").arg(titulo).arg(hechas).arg(total));
            progreso->setValue(hechas);
        };
    }
    trabajo(opciones);
}

void TfmVistaPrevia::exportar(Format formato)
{
    const Exportacion &cual = exportacion(formato);
    const QString titulo = QString::fromUtf8(cual.titulo);
    const QString ruta = pedirArchivo(titulo, QString::fromUtf8(cual.filtro),
                                      labels::exports::extensionOf(formato));
    if (ruta.isEmpty())
        return;
    // Runs at once inside conProgreso, so capturing ruta and formato by reference holds.
    conProgreso(titulo, [&](const labels::exports::Options &opciones) {
        m_report.exportTo(formato, ruta, opciones);
    });
}

void TfmVistaPrevia::imprimirComoTexto()
{
    const QStringList impresoras = QPrinterInfo::availablePrinterNames();
    DlgImpresoraTexto dialogo(impresoras, impresoraDelInforme(), this);
    // Cancelled, or accepted with no printer: nothing is sent.
    if (dialogo.exec() != QDialog::Accepted || dialogo.impresora().isEmpty())
        return;
    enviarComoTexto(dialogo.impresora(), labels::exports::TextPrinter::Plain,
                    QStringLiteral("Imprimir como texto"));
}

void TfmVistaPrevia::imprimirEnMatriz()
{
    const QString impresora = impresoraDelInforme();
    // The dot-matrix path asks nothing: it uses the report's printer, and fails when none is
    // installed.
    if (impresora.isEmpty())
        throw Error(QStringLiteral("No hay ninguna impresora instalada."));
    enviarComoTexto(impresora, labels::exports::TextPrinter::DotMatrix,
                    QStringLiteral("Imprimir en matriz de puntos"));
}

void TfmVistaPrevia::enviarComoTexto(const QString &impresora, labels::exports::TextPrinter tipo,
                                     const QString &titulo)
{
    // Through the report's print wrapper, as its other prints (the journal
    // records them), with the text printer as the report's printer meanwhile.
    const QString anterior = m_report.printerName();
    m_report.setPrinterName(impresora);
    try {
        conProgreso(titulo, [&](const labels::exports::Options &opciones) {
            // The wrapper takes a function returning bool; returning true follows that signature.
            const std::function<bool()> enviar = [&] {
                m_report.printAsText(impresora, tipo, opciones);
                return true;
            };
            // With no wrapper set, the text is sent directly.
            if (m_report.printWrapper())
                m_report.printWrapper()(m_report, enviar);
            else
                enviar();
        });
    } catch (...) {
        m_report.setPrinterName(anterior);
        throw;
    }
    m_report.setPrinterName(anterior);
}

} // namespace pesavanti::config
