/*
 * Runs a report action while a window-modal progress dialog tracks the rows of the largest
 * dataset. For the run, the report gets a copy of its batch control with two hooks replaced. The
 * cancelled hook processes events and reports the Cancel button, and the progress hook moves the
 * bar. The previous control is put back whether the action returns or throws.
 */
#include "config/progresolote.h"

#include "labels/report.h"

#include <QApplication>
#include <QProgressDialog>

#include <algorithm>
#include <climits>

namespace pesavanti::config {

void ConProgresoDeLote(labels::Report &report, QWidget *parent, const QString &titulo,
                       const std::function<void()> &accion)
{
    qint64 filas = 0;
    for (const QString &conjunto : report.dataSources().datasets())
        filas = std::max(filas, report.dataSources().find(conjunto)->rowCount());
    QProgressDialog progreso(QStringLiteral("Preparando las etiquetas…"),
                             QStringLiteral("Cancelar"), 0, int(std::min<qint64>(filas, INT_MAX)),
                             parent);
    progreso.setObjectName(QStringLiteral("progresoLote"));
    progreso.setWindowTitle(titulo);
    progreso.setWindowModality(Qt::WindowModal);
    progreso.setMinimumDuration(500);
    // Not shown before the batch begins: a print dialog may come first, and
    // its Enter must not land on "Cancelar".
    progreso.reset();
    bool empezado = false;
    const labels::BatchControl anterior = report.batchControl();
    labels::BatchControl control = anterior;
    // The first poll of cancelled marks the start of the batch. Only then does setValue(0) bring
    // the dialog back from its reset, so it can appear once its 500 ms minimum duration has
    // passed.
    control.cancelled = [&progreso, &empezado] {
        if (!empezado) {
            empezado = true;
            progreso.setValue(0);
        }
        QApplication::processEvents();
        return progreso.wasCanceled();
    };
    control.progress = [&progreso, filas](qint64 hechas) {
        // The label text changes only every 100 rows and at the last one. For 250 rows it changes
        // at rows 100, 200 and 250, while the bar moves at every row.
        if (hechas % 100 == 0 || hechas == filas)
            progreso.setLabelText(QStringLiteral("Preparando las etiquetas: fila %L1 de %L2…")
                                      .arg(hechas)
                                      .arg(filas));
        progreso.setValue(int(std::min<qint64>(hechas, INT_MAX)));
    };
    report.setBatchControl(control);
    try {
        accion();
    } catch (...) {
        report.setBatchControl(anterior);
        throw;
    }
    report.setBatchControl(anterior);
}

} // namespace pesavanti::config
