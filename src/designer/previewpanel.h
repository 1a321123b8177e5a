#pragma once

#include "labels/paint/preparedpage.h"

#include <QWidget>

class QLabel;
class QTimer;

namespace pesavanti::designer {

class LabelDocument;

// The label as it will print, filled with the sample values of the variable
// list, kept up to date with every edit: the first prepared page, scaled to
// fit, painted by the label renderer, and under it the faults that would
// stop the print.
class PreviewPanel : public QWidget {
    Q_OBJECT

public:
    explicit PreviewPanel(LabelDocument &document, QWidget *parent = nullptr);

    // The report as last prepared (the next preparation is pending until the
    // event loop runs; refresh() does it now).
    const labels::PreparedReport &prepared() const { return m_prepared; }
    void refresh();
    QLabel *faultsLabel() const { return m_faults; }

private:
    class Canvas;

    LabelDocument &m_document;
    labels::PreparedReport m_prepared;
    Canvas *m_canvas = nullptr;
    QLabel *m_faults = nullptr;
    QTimer *m_pending = nullptr;
};

} // namespace pesavanti::designer
