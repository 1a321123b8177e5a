/*
 * Runs the report centre: a list of the template files in m_carpetaReportes, the selected
 * template's description, and actions to preview, design, create, delete or print one with data.
 * m_seleccionado holds the selected entry's name, and rutaPlantilla joins it to the folder; every
 * action that needs a selection uses that path. frxReport1 is reused: selecting an entry loads it
 * to read the description, the preview reloads it, and "Imprimir con datos…" borrows its print
 * wrapper. The list is refilled on each show started by the application and after creating,
 * deleting or refreshing, and each refill turns the selection-dependent actions off.
 */
#include "config/tfmreportes.h"

#include "config/plantillas.h"
#include "config/vistaprevia.h"
#include "designer/designreport.h"
#include "designer/samplesheet.h"
#include "designer/samplevariables.h"
#include "platform/prompts.h"

#include <QAction>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

namespace pesavanti::config {

namespace {

// Column heading: the label's own font, made bold.
QLabel *rotulo(const QString &texto, QWidget *parent)
{
    auto *label = new QLabel(texto, parent);
    QFont negrita = label->font();
    negrita.setBold(true);
    label->setFont(negrita);
    return label;
}

} // namespace

// Title bar, system menu and close button only; no minimise or maximise hints are given.
TfmReportes::TfmReportes(QString carpetaReportes, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint),
      m_carpetaReportes(std::move(carpetaReportes))
{
    setObjectName(QStringLiteral("TfmReportes"));
    // A new template is saved where this window lists templates.
    disenar = [this](QWidget *padre, const QString &ruta) {
        return designer::DesignReport(padre, ruta, m_carpetaReportes);
    };
    setWindowTitle(QStringLiteral("Reportes"));

    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setViewMode(QListView::ListMode);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The selection stays visible when the list loses the focus.
    QPalette colores = ListView1->palette();
    // The inactive highlight colours are copied from the active ones.
    for (QPalette::ColorRole rol : {QPalette::Highlight, QPalette::HighlightedText})
        colores.setColor(QPalette::Inactive, rol, colores.color(QPalette::Active, rol));
    ListView1->setPalette(colores);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));

    btnModificar = new QPushButton(QStringLiteral("Modificar"), this);
    btnCrearNuevo = new QPushButton(QStringLiteral("Crear Nuevo"), this);
    // With auto-default off, neither button becomes the dialog's default button for Enter.
    btnModificar->setAutoDefault(false);
    btnCrearNuevo->setAutoDefault(false);

    PopupMenu1 = new QMenu(this);
    ActualizarLista1 = PopupMenu1->addAction(QStringLiteral("Actualizar Lista"));
    VistaPrevia1 = PopupMenu1->addAction(QStringLiteral("Vista Previa"));
    EliminarReporte1 = PopupMenu1->addAction(QStringLiteral("Eliminar Reporte"));
    ImprimirConDatos1 = PopupMenu1->addAction(QStringLiteral("Imprimir con datos…"));

    auto *botones = new QHBoxLayout;
    botones->addWidget(btnModificar);
    botones->addWidget(btnCrearNuevo);
    botones->addStretch();
    auto *layout = new QGridLayout(this);
    layout->addWidget(rotulo(QStringLiteral("Reportes:"), this), 0, 0);
    layout->addWidget(rotulo(QStringLiteral("Descripción:"), this), 0, 1);
    layout->addWidget(ListView1, 1, 0);
    layout->addWidget(Memo1, 1, 1);
    layout->addLayout(botones, 2, 0);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    resize(620, 380);

    // Takes a member-function pointer and returns a slot that runs that member through runHandler.
    auto guardado = [this](void (TfmReportes::*handler)()) {
        return [this, handler] { runHandler(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ListView1, &QListWidget::itemSelectionChanged, this,
            guardado(&TfmReportes::seleccionCambiada));
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &punto) {
        // The request gives a position in viewport coordinates, so the position is mapped from the
        // viewport, not from the list.
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(punto));
    });
    connect(btnModificar, &QPushButton::clicked, this, guardado(&TfmReportes::btnModificarClick));
    connect(btnCrearNuevo, &QPushButton::clicked, this, guardado(&TfmReportes::btnCrearNuevoClick));
    connect(ActualizarLista1, &QAction::triggered, this,
            guardado(&TfmReportes::ActualizarLista1Click));
    connect(VistaPrevia1, &QAction::triggered, this, guardado(&TfmReportes::VistaPrevia1Click));
    connect(EliminarReporte1, &QAction::triggered, this,
            guardado(&TfmReportes::EliminarReporte1Click));
    connect(ImprimirConDatos1, &QAction::triggered, this,
            guardado(&TfmReportes::ImprimirConDatos1Click));

    // Nothing is selected yet, so the actions that need a selection start off.
    habilitarSeleccion(false);
}

QString TfmReportes::rutaPlantilla() const
{
    return QDir(m_carpetaReportes).filePath(m_seleccionado);
}

void TfmReportes::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows started by the application refill the list; a restore from the window system
    // keeps the current selection.
    if (!event->spontaneous())
        runHandler(this, [this] { FormShow(); });
}

void TfmReportes::FormShow()
{
    LlenarLista();
    // Refreshing needs no selection, so this action stays on while the others are off.
    ActualizarLista1->setEnabled(true);
}

void TfmReportes::LlenarLista()
{
    {
        // Emptying the list is no deselection by the user.
        const QSignalBlocker callado(ListView1);
        ListView1->clear();
        const QIcon icono = style()->standardIcon(QStyle::SP_FileIcon);
        for (const QString &nombre : ordenAlfabetico(plantillasEnCarpeta(m_carpetaReportes)))
            new QListWidgetItem(icono, nombre, ListView1);
    }
    // With signals blocked, seleccionCambiada never ran, so the actions are turned off here.
    // m_seleccionado keeps the old name, but nothing that uses it stays enabled.
    habilitarSeleccion(false);
}

void TfmReportes::habilitarSeleccion(bool habilitar)
{
    btnModificar->setEnabled(habilitar);
    VistaPrevia1->setEnabled(habilitar);
    EliminarReporte1->setEnabled(habilitar);
    ImprimirConDatos1->setEnabled(habilitar);
}

void TfmReportes::seleccionCambiada()
{
    const QList<QListWidgetItem *> elegidos = ListView1->selectedItems();
    // The list allows a single selection, so there is at most one item, and the first is taken.
    if (elegidos.isEmpty())
        ListView1Deselect();
    else
        ListView1SelectItem(elegidos.constFirst()->text());
}

void TfmReportes::ListView1SelectItem(const QString &nombre)
{
    m_seleccionado = nombre;
    habilitarSeleccion(true);
    // A file that cannot be read leaves no stale description behind.
    Memo1->clear();
    frxReport1.loadFromFile(rutaPlantilla());
    QString descripcion = frxReport1.reportTemplate().description();
    descripcion.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Memo1->setPlainText(descripcion);
}

void TfmReportes::ListView1Deselect()
{
    habilitarSeleccion(false);
}

void TfmReportes::btnModificarClick()
{
    // The path the designer returns is not used here.
    disenar(this, rutaPlantilla());
}

void TfmReportes::btnCrearNuevoClick()
{
    // Emptied so that the window's report holds no template while a new one is designed.
    frxReport1.clear();
    disenar(this, QString());
    // A template saved into the folder shows up.
    LlenarLista();
}

void TfmReportes::VistaPrevia1Click()
{
    frxReport1.loadFromFile(rutaPlantilla());
    // Without the station, its variables show the designer's sample values.
    for (const designer::ListedVariable &muestra :
         designer::missingStationSamples(frxReport1.reportTemplate()))
        frxReport1.setVariable(muestra.name, muestra.value);
    // A sheet of labels made in the designer shows one sheet of samples; its
    // data come with "Imprimir con datos…".
    const labels::data::DataSources hoja = designer::sampleSheetRows(frxReport1.reportTemplate());
    // The caption "valores de muestra" appears when sample rows or station variables are used; a
    // template with neither is previewed with an empty caption.
    const bool conMuestras = !hoja.isEmpty()
        || !designer::stationVariablesUsed(frxReport1.reportTemplate()).isEmpty();
    frxReport1.setDataSources(hoja);
    ShowReport(frxReport1, this,
               conMuestras ? QStringLiteral("valores de muestra") : QString());
}

void TfmReportes::ImprimirConDatos1Click()
{
    // A local modal window with its own report, loaded from the same path; an unset articulosErp
    // leaves its ERP option off.
    TfmImprimirConDatos ventana(rutaPlantilla(), articulosErp, this);
    // Its labels are recorded like the centre's other prints, one per label.
    ventana.report().setPrintWrapper(frxReport1.printWrapper());
    // Called only when set; the printer name it returns is set before the window is shown.
    if (impresoraDeEtiquetas)
        ventana.report().setPrinterName(impresoraDeEtiquetas());
    ventana.exec();
}

void TfmReportes::EliminarReporte1Click()
{
    // A declined confirmation leaves the file and the list as they are.
    if (!Prompts::confirm(
            this, QStringLiteral("Esta seguro que desea eliminar el reporte seleccionado?")))
        return;
    // A template that cannot be deleted simply stays listed.
    eliminarPlantilla(rutaPlantilla());
    // The list is refilled whether or not the deletion succeeded.
    LlenarLista();
}

void TfmReportes::ActualizarLista1Click()
{
    LlenarLista();
}

} // namespace pesavanti::config
