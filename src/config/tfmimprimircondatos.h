#pragma once

#include "labels/data/datasource.h"
#include "labels/report.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace pesavanti::config {

// "Imprimir con datos": one label per row of a data source for a template's
// dataset. The user chooses the dataset and its source (a CSV file, or the
// ERP's articles when the window is given a way to read them), sees the row
// count and the first rows, chooses the copies column and the first label on
// the sheet, then previews, prints or exports to PDF with a progress window
// that can be cancelled. A batch that fails or is cancelled prints nothing.
class TfmImprimirConDatos : public QDialog {
    Q_OBJECT

public:
    // Reads the ERP's articles for a selection text typed by the user
    // ("1001,1002", "1001-1050", "queso" or empty for all active articles
    // with a price); unset: the ERP option is not offered.
    using ArticulosErp
        = std::function<std::shared_ptr<const labels::data::DataSource>(const QString &seleccion)>;

    TfmImprimirConDatos(const QString &rutaPlantilla, ArticulosErp articulos = {},
                        QWidget *parent = nullptr);

    QComboBox *cbConjunto = nullptr;
    QRadioButton *rbArchivo = nullptr;
    QLineEdit *edArchivo = nullptr;
    QPushButton *btnExaminar = nullptr;
    QRadioButton *rbErp = nullptr;
    QLineEdit *edSeleccion = nullptr;
    QPushButton *btnLeer = nullptr;
    QLabel *lblFilas = nullptr;
    QTableWidget *twFilas = nullptr;
    QComboBox *cbCopias = nullptr;
    QSpinBox *spEmpezar = nullptr;
    QPushButton *btnVistaPrevia = nullptr;
    QPushButton *btnImprimir = nullptr;
    QPushButton *btnExportarPdf = nullptr;

    labels::Report &report() { return m_report; }
    const labels::data::DataSource *origen() const { return m_origen.get(); }

    // Reads the source chosen (the file named, or the ERP's articles) and
    // shows its row count and first rows. Throws with a Spanish message.
    void leerOrigen();
    void vistaPrevia();
    // Prints on the printer given (the report centre's printer choice) or
    // exports to a PDF file; a progress window follows the rows.
    void imprimir(const QString &impresora);
    void exportarPdf(const QString &ruta);

    // The rows of the table of first rows.
    static constexpr int FilasMostradas = 20;

private:
    void aplicarOrigen();
    void porLotes(const std::function<void()> &accion);

    labels::Report m_report;
    ArticulosErp m_articulos;
    std::shared_ptr<const labels::data::DataSource> m_origen;
};

} // namespace pesavanti::config
