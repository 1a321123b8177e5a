/*
 * Builds the "Imprimir con datos" window around its own labels::Report, which the constructor
 * loads from the template path. Control runs in two steps. First, leerOrigen reads the chosen CSV
 * file or ERP selection into m_origen, fills the preview table and the copies list, and enables
 * the output buttons only when there are rows. Then each output calls aplicarOrigen, which binds
 * m_origen to the chosen dataset and sets the copies column and the first label on the report.
 * Printing and PDF export then run inside ConProgresoDeLote; the preview does not. Every button
 * except "Examinar…" and "Cerrar" runs its handler through runHandler.
 */
#include "config/tfmimprimircondatos.h"

#include "common/error.h"
#include "config/progresolote.h"
#include "config/vistaprevia.h"
#include "labels/data/csvsource.h"
#include "labels/layout/preparer.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pesavanti::config {

namespace {

// This is always item 0 of cbCopias, so an index above 0 means a field was chosen as the copies
// column.
const QString UnaPorFila = QStringLiteral("(una etiqueta por fila)");

} // namespace

TfmImprimirConDatos::TfmImprimirConDatos(const QString &rutaPlantilla, ArticulosErp articulos,
                                         QWidget *parent)
    : QDialog(parent), m_articulos(std::move(articulos))
{
    setObjectName(QStringLiteral("TfmImprimirConDatos"));
    setWindowTitle(QStringLiteral("Imprimir con datos"));
    m_report.loadFromFile(rutaPlantilla);

    cbConjunto = new QComboBox(this);
    // A template without datasets leaves this box empty, and leerOrigen then refuses to read.
    cbConjunto->addItems(m_report.reportTemplate().datasetNames());
    rbArchivo = new QRadioButton(QStringLiteral("Archivo CSV:"), this);
    edArchivo = new QLineEdit(this);
    btnExaminar = new QPushButton(QStringLiteral("Examinar…"), this);
    rbErp = new QRadioButton(QStringLiteral("Artículos del ERP:"), this);
    edSeleccion = new QLineEdit(this);
    edSeleccion->setPlaceholderText(
        QStringLiteral("claves 1001,1002 · rango 1001-1050 · parte del nombre · vacío: todos"));
    rbArchivo->setChecked(true);
    // An empty std::function tests false, so without an ERP reader only the CSV option can be
    // chosen.
    rbErp->setEnabled(bool(m_articulos));
    edSeleccion->setEnabled(bool(m_articulos));
    btnLeer = new QPushButton(QStringLiteral("Leer datos"), this);
    lblFilas = new QLabel(QStringLiteral("Elija un origen de datos."), this);
    twFilas = new QTableWidget(this);
    twFilas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    twFilas->verticalHeader()->setVisible(false);
    twFilas->horizontalHeader()->setStretchLastSection(true);
    cbCopias = new QComboBox(this);
    cbCopias->addItem(UnaPorFila);
    spEmpezar = new QSpinBox(this);
    spEmpezar->setRange(1, 10000);
    btnVistaPrevia = new QPushButton(QStringLiteral("Vista previa"), this);
    btnImprimir = new QPushButton(QStringLiteral("Imprimir"), this);
    btnExportarPdf = new QPushButton(QStringLiteral("Exportar a PDF…"), this);
    auto *btnCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    // With auto-default off, no button becomes the dialog's default, so Enter in a line edit
    // presses none of them.
    for (QPushButton *boton : {btnExaminar, btnLeer, btnVistaPrevia, btnImprimir, btnExportarPdf,
                               btnCerrar})
        boton->setAutoDefault(false);
    for (QPushButton *boton : {btnVistaPrevia, btnImprimir, btnExportarPdf})
        boton->setEnabled(false);

    auto *archivo = new QHBoxLayout;
    archivo->addWidget(edArchivo);
    archivo->addWidget(btnExaminar);
    auto *formulario = new QFormLayout;
    formulario->addRow(QStringLiteral("Conjunto de datos:"), cbConjunto);
    formulario->addRow(rbArchivo, archivo);
    formulario->addRow(rbErp, edSeleccion);
    formulario->addRow(QString(), btnLeer);
    auto *opciones = new QFormLayout;
    opciones->addRow(QStringLiteral("Copias por fila:"), cbCopias);
    opciones->addRow(QStringLiteral("Empezar en la etiqueta:"), spEmpezar);
    auto *botones = new QHBoxLayout;
    botones->addWidget(btnVistaPrevia);
    botones->addWidget(btnImprimir);
    botones->addWidget(btnExportarPdf);
    botones->addStretch();
    botones->addWidget(btnCerrar);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(formulario);
    layout->addWidget(lblFilas);
    layout->addWidget(twFilas, 1);
    layout->addLayout(opciones);
    layout->addLayout(botones);
    resize(640, 480);

    // Wraps a handler so that it runs through runHandler with this window.
    const auto guardado = [this](std::function<void()> accion) {
        return [this, accion] { runHandler(this, accion); };
    };
    connect(btnExaminar, &QPushButton::clicked, this, [this] {
        const QString ruta = QFileDialog::getOpenFileName(
            this, QStringLiteral("Archivo de datos"), QString(),
            QStringLiteral("Archivos CSV (*.csv *.txt);;Todos los archivos (*)"));
        if (!ruta.isEmpty()) {
            edArchivo->setText(ruta);
            rbArchivo->setChecked(true);
        }
    });
    connect(btnLeer, &QPushButton::clicked, this, guardado([this] { leerOrigen(); }));
    connect(btnVistaPrevia, &QPushButton::clicked, this, guardado([this] { vistaPrevia(); }));
    // Uses whatever printer name the report already holds, such as one the report centre set
    // before showing the window.
    connect(btnImprimir, &QPushButton::clicked, this,
            guardado([this] { imprimir(m_report.printerName()); }));
    connect(btnExportarPdf, &QPushButton::clicked, this, guardado([this] {
                const QString ruta = QFileDialog::getSaveFileName(
                    this, QStringLiteral("Exportar a PDF"), QString(),
                    QStringLiteral("Documentos PDF (*.pdf)"));
                // A cancelled save dialog gives an empty path, and nothing is exported.
                if (!ruta.isEmpty())
                    exportarPdf(ruta);
            }));
    connect(btnCerrar, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmImprimirConDatos::leerOrigen()
{
    if (cbConjunto->currentText().isEmpty())
        throw Error(QStringLiteral("La plantilla no tiene conjuntos de datos."));
    if (rbErp->isChecked()) {
        m_origen = m_articulos(edSeleccion->text().trimmed());
    } else {
        if (edArchivo->text().trimmed().isEmpty())
            throw Error(QStringLiteral("Elija el archivo de datos."));
        m_origen = std::make_shared<labels::data::CsvSource>(edArchivo->text().trimmed());
    }
    const QStringList campos = m_origen->fields();
    // Singular for one row; otherwise %L1 formats the count with the locale's digit grouping.
    lblFilas->setText(m_origen->rowCount() == 1
                          ? QStringLiteral("1 fila en %1.").arg(m_origen->description())
                          : QStringLiteral("%L1 filas en %2.")
                                .arg(m_origen->rowCount())
                                .arg(m_origen->description()));
    // clear() drops the items and headers, and setRowCount(0) drops the rows left by an earlier
    // read.
    twFilas->clear();
    twFilas->setColumnCount(int(campos.size()));
    twFilas->setHorizontalHeaderLabels(campos);
    twFilas->setRowCount(0);
    const auto filas = m_origen->rows();
    // The limit is tested before next(), so at most FilasMostradas rows are taken from the cursor
    // and no row past them is read.
    for (int fila = 0; fila < FilasMostradas && filas->next(); ++fila) {
        twFilas->insertRow(fila);
        for (int columna = 0; columna < campos.size(); ++columna)
            twFilas->setItem(fila, columna, new QTableWidgetItem(filas->value(columna)));
    }
    twFilas->resizeColumnsToContents();
    // Rebuilt with one item per field after UnaPorFila, so field i is item i + 1.
    cbCopias->clear();
    cbCopias->addItem(UnaPorFila);
    cbCopias->addItems(campos);
    // A field named COPIAS is preselected: at field index 2 it becomes item 3.
    if (const auto copias = m_origen->fieldIndex(QStringLiteral("COPIAS")))
        cbCopias->setCurrentIndex(*copias + 1);
    const bool hayFilas = m_origen->rowCount() > 0;
    // An empty source leaves the output buttons off, while a source with rows turns them back on
    // after an earlier empty read.
    for (QPushButton *boton : {btnVistaPrevia, btnImprimir, btnExportarPdf})
        boton->setEnabled(hayFilas);
}

void TfmImprimirConDatos::aplicarOrigen()
{
    // Checked here too because vistaPrevia, imprimir and exportarPdf are public and can be called
    // without the buttons.
    if (!m_origen)
        throw Error(QStringLiteral("Elija un origen de datos y léalo antes de continuar."));
    if (m_origen->rowCount() == 0)
        throw Error(QStringLiteral("El origen de datos no tiene filas: no hay etiquetas que "
                                   "imprimir."));
    // Only the chosen dataset gets a source, and each call replaces the report's whole set.
    labels::data::DataSources origenes;
    origenes.set(cbConjunto->currentText(), m_origen);
    m_report.setDataSources(std::move(origenes));
    // The column name is empty when UnaPorFila is chosen; the first label comes from the spin box,
    // in the range 1 to 10000.
    m_report.setDataPrintOptions(
        {cbCopias->currentIndex() > 0 ? cbCopias->currentText() : QString(), spEmpezar->value()});
}

// Runs a batch with a progress window over the rows; its cancel stops the
// batch, which then prints nothing.
void TfmImprimirConDatos::porLotes(const std::function<void()> &accion)
{
    aplicarOrigen();
    // aplicarOrigen runs first, so a missing or empty source throws before any progress window
    // opens.
    ConProgresoDeLote(m_report, this, windowTitle(), accion);
}

void TfmImprimirConDatos::vistaPrevia()
{
    // The preview lays its pages out as the user goes to them: the first
    // page of a long batch shows at once; printing and exporting from it
    // take every row.
    aplicarOrigen();
    ShowReport(m_report, this);
}

void TfmImprimirConDatos::imprimir(const QString &impresora)
{
    // The report's dialog is turned off, so the printer set next is the one used.
    m_report.setShowDialog(false);
    m_report.setPrinterName(impresora);
    porLotes([this] { m_report.print(); });
}

void TfmImprimirConDatos::exportarPdf(const QString &ruta)
{
    porLotes([this, &ruta] { m_report.exportPdf(ruta); });
}

} // namespace pesavanti::config
