#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace pesavanti::labels {
class Report;
}

namespace pesavanti::config {

// Runs a print or export of a report from data with a window of its
// progress over the rows, whose "Cancelar" stops the batch (a cancelled
// batch prints nothing and says so). The report's hook of labels printed
// (the journal's) stays as it was.
void ConProgresoDeLote(labels::Report &report, QWidget *parent, const QString &titulo,
                       const std::function<void()> &accion);

} // namespace pesavanti::config
