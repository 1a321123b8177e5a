/*
 * Shows the open template's script read-only, with its language, and lists the faults that would
 * stop a print; choosing a fault jumps to its line. A document reset reloads at once, while each
 * change restarts a 300 ms single-shot timer, so a burst of edits causes one reload. reload stops
 * that timer first, so a reload already done is not repeated when the pause ends.
 */
#include "designer/scriptpanel.h"

#include "designer/labeldocument.h"
#include "labels/script/templatescript.h"

#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace pesavanti::designer {

ScriptPanel::ScriptPanel(LabelDocument &document, QWidget *parent)
    : QWidget(parent), m_document(document)
{
    auto *layout = new QVBoxLayout(this);
    m_language = new QLabel;
    m_language->setWordWrap(true);
    layout->addWidget(m_language);
    m_text = new QPlainTextEdit;
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(m_text, 3);
    m_faultsTitle = new QLabel;
    layout->addWidget(m_faultsTitle);
    m_faults = new QListWidget;
    m_faults->setWordWrap(true);
    layout->addWidget(m_faults, 1);
    // Choosing a fault shows its line.
    connect(m_faults, &QListWidget::currentRowChanged, this, [this](int row) {
        // Clearing the list on reload reports row -1, which has no fault to show.
        if (row < 0)
            return;
        // Faults give their place as "línea N", counting from 1, while text blocks count from 0:
        // "línea 12" selects block 11. A fault without that wording, or one naming a line past the
        // end, leaves the cursor where it was.
        static const QRegularExpression place(QStringLiteral("línea (\\d+)"));
        const QRegularExpressionMatch match = place.match(m_faults->item(row)->text());
        if (!match.hasMatch())
            return;
        const QTextBlock block
            = m_text->document()->findBlockByNumber(match.captured(1).toInt() - 1);
        if (!block.isValid())
            return;
        QTextCursor cursor(block);
        cursor.select(QTextCursor::LineUnderCursor);
        m_text->setTextCursor(cursor);
        m_text->centerCursor();
    });
    // The designer does not edit the script: it changes when a template is
    // opened. Its faults name objects, which edits add, rename and remove.
    connect(&m_document, &LabelDocument::documentReset, this, &ScriptPanel::reload);
    m_pending = new QTimer(this);
    m_pending->setSingleShot(true);
    m_pending->setInterval(300);
    connect(m_pending, &QTimer::timeout, this, &ScriptPanel::reload);
    connect(&m_document, &LabelDocument::changed, m_pending, qOverload<>(&QTimer::start));
    reload();
}

void ScriptPanel::reload()
{
    m_pending->stop();
    const labels::Template &reportTemplate = m_document.reportTemplate();
    QString text = reportTemplate.scriptText();
    // Turning CRLF into LF keeps block numbers in step with the faults' line numbers and lets the
    // comparison below match the shown text.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_language->setText(QStringLiteral("Lenguaje: %1. El script se ejecuta al preparar cada "
                                       "etiqueta; aquí solo se muestra.")
                            .arg(reportTemplate.scriptLanguage()));
    // Replacing the text only when it differs keeps the scroll position and cursor across reloads
    // caused by edits.
    if (m_text->toPlainText() != text)
        m_text->setPlainText(text);
    const QStringList faults = labels::scriptFaults(reportTemplate);
    m_faults->clear();
    m_faults->addItems(faults);
    m_faultsTitle->setText(
        faults.isEmpty() ? QStringLiteral("Sin errores en el script.")
                         : QStringLiteral("Errores que impiden imprimir (%1):").arg(faults.size()));
    m_faults->setVisible(!faults.isEmpty());
}

} // namespace pesavanti::designer
