/*
 * Edits a barcode's expression in a box of several lines and checks it on every keystroke. The
 * dialog keeps its own copy of the barcode and writes each edit into that copy. checkSample then
 * tries the copy against the template's sample values, and showSampleCheck colours the verdict.
 * The template is held by reference, so it must outlive the dialog.
 */
#include "designer/expressiondialog.h"

#include "designer/barcodetypes.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pesavanti::designer {

ExpressionDialog::ExpressionDialog(const labels::ReportObject &barcode,
                                   const labels::Template &reportTemplate, QWidget *parent)
    : QDialog(parent), m_barcode(barcode), m_template(reportTemplate)
{
    setWindowTitle(QStringLiteral("Expresión del código de barras"));
    auto *layout = new QVBoxLayout(this);
    m_editor = new QPlainTextEdit;
    m_editor->setPlainText(barcode.expression);
    // Tab moves the focus on instead of typing a tab into the expression.
    m_editor->setTabChangesFocus(true);
    layout->addWidget(m_editor);
    m_check = new QLabel;
    m_check->setWordWrap(true);
    m_check->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_check);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &ExpressionDialog::check);
    resize(520, 260);
    // Checked once before any edit, so the label shows the current expression's verdict when the
    // dialog opens.
    check();
}

QString ExpressionDialog::expression() const
{
    return m_editor->toPlainText();
}

// Only the dialog's copy changes; the caller reads the result through expression().
void ExpressionDialog::check()
{
    m_barcode.expression = expression();
    showSampleCheck(m_check, checkSample(m_barcode, m_template));
}

void showSampleCheck(QLabel *label, const SampleCheck &check)
{
    // An empty problem means the sample data encoded, and `encoded` holds what it gave.
    if (check.problem.isEmpty()) {
        label->setText(
            QStringLiteral("Con los valores de ejemplo se codifica «%1».").arg(check.encoded));
        label->setStyleSheet(QStringLiteral("color: #1b6e20;"));
    } else {
        label->setText(check.problem);
        label->setStyleSheet(QStringLiteral("color: #b00020;"));
    }
}

} // namespace pesavanti::designer
