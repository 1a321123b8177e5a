#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTimer;

namespace pesavanti::designer {

class LabelDocument;

// The template's script, read-only, so that whoever makes a template sees
// what runs when it prints: its language, its text with line numbers in the
// faults, and the faults that would stop a print. Follows the document as it
// is opened.
class ScriptPanel : public QWidget {
    Q_OBJECT

public:
    explicit ScriptPanel(LabelDocument &document, QWidget *parent = nullptr);

    QLabel *languageLabel() const { return m_language; }
    QPlainTextEdit *textView() const { return m_text; }
    QListWidget *faultList() const { return m_faults; }
    // Reads the script and its faults again now (edits do it after a pause).
    void reload();

private:
    LabelDocument &m_document;
    QLabel *m_language = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_faultsTitle = nullptr;
    QListWidget *m_faults = nullptr;
    QTimer *m_pending = nullptr;
};

} // namespace pesavanti::designer
