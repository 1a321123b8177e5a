#pragma once

#include "designer/barcodetypes.h"
#include "labels/model/template.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace pesavanti::designer {

// A barcode's expression in a box of several lines, with the live check of
// the property panel: what the sample values encode, or why they do not.
class ExpressionDialog : public QDialog {
    Q_OBJECT

public:
    ExpressionDialog(const labels::ReportObject &barcode, const labels::Template &reportTemplate,
                     QWidget *parent = nullptr);

    QString expression() const;
    QPlainTextEdit *editor() const { return m_editor; }
    QLabel *checkLabel() const { return m_check; }

private:
    void check();

    labels::ReportObject m_barcode;
    const labels::Template &m_template;
    QPlainTextEdit *m_editor = nullptr;
    QLabel *m_check = nullptr;
};

// Shows in `label` whether a barcode's sample data encodes: what it encodes,
// in green, or why not, in red.
void showSampleCheck(QLabel *label, const SampleCheck &check);

} // namespace pesavanti::designer
