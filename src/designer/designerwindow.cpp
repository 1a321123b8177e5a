#include "designer/designerwindow.h"

#include "common/error.h"
#include "designer/pagesetupdialog.h"
#include "designer/pageview.h"
#include "designer/previewpanel.h"
#include "designer/propertypanel.h"
#include "designer/scriptpanel.h"
#include "designer/variablelist.h"
#include "platform/prompts.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>

namespace pesavanti::designer {

using labels::ObjectKind;

namespace {

const QString TemplateExtension = QStringLiteral("fr3");

} // namespace

DesignerWindow::DesignerWindow(QWidget *parent) : QMainWindow(parent)
{
    askSaveFileName = [](QWidget *owner, const QString &suggested) {
        QFileDialog dialog(owner, QStringLiteral("Guardar reporte como"), suggested,
                           QStringLiteral("Reportes (*.fr3);;Todos los archivos (*)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(TemplateExtension);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
    askPageSetup = [](QWidget *owner, const PageSetup &current) -> std::optional<PageSetup> {
        PageSetupDialog dialog(current, owner);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.setup();
    };

    m_view = new PageView(m_document);
    setCentralWidget(m_view);
    buildActions();
    buildMenus();
    buildDocks();
    resize(1100, 750);

    connect(&m_document, &LabelDocument::modifiedChanged, this, &DesignerWindow::updateTitle);
    connect(&m_document, &LabelDocument::documentReset, this, &DesignerWindow::updateTitle);
    connect(&m_document, &LabelDocument::documentReset, this, &DesignerWindow::reloadPages);
    connect(&m_document, &LabelDocument::selectionChanged, this,
            [this] { m_delete->setEnabled(m_document.selection().isValid()); });
    m_delete->setEnabled(false);
    updateTitle();
    reloadPages();
}

DesignerWindow::~DesignerWindow() = default;

void DesignerWindow::buildActions()
{
    m_save = new QAction(QStringLiteral("&Guardar"), this);
    m_save->setShortcut(QKeySequence::Save);
    connect(m_save, &QAction::triggered, this, &DesignerWindow::save);
    m_saveAs = new QAction(QStringLiteral("Guardar &como..."), this);
    m_saveAs->setShortcut(QKeySequence::SaveAs);
    connect(m_saveAs, &QAction::triggered, this, &DesignerWindow::saveAs);
    m_pageSetup = new QAction(QStringLiteral("Configurar &página..."), this);
    connect(m_pageSetup, &QAction::triggered, this, &DesignerWindow::editPageSetup);
    m_close = new QAction(QStringLiteral("C&errar"), this);
    connect(m_close, &QAction::triggered, this, &QWidget::close);

    m_undo = m_document.undoStack().createUndoAction(this, QStringLiteral("Deshacer"));
    m_undo->setShortcut(QKeySequence::Undo);
    m_redo = m_document.undoStack().createRedoAction(this, QStringLiteral("Rehacer"));
    m_redo->setShortcut(QKeySequence::Redo);
    m_delete = new QAction(QStringLiteral("&Eliminar"), this);
    connect(m_delete, &QAction::triggered, this, [this] {
        if (m_document.selection().isValid())
            m_document.removeObject(m_document.selection());
    });
    m_snap = new QAction(QStringLiteral("&Ajustar a la cuadrícula (1 mm)"), this);
    m_snap->setCheckable(true);
    m_snap->setChecked(m_view->snapToGrid());
    connect(m_snap, &QAction::toggled, m_view, &PageView::setSnapToGrid);

    buildInsertActions();
    buildUndoTools();

    m_zoomIn = new QAction(QStringLiteral("A&cercar"), this);
    m_zoomIn->setShortcut(QKeySequence::ZoomIn);
    connect(m_zoomIn, &QAction::triggered, this,
            [this] { m_view->setZoom(m_view->zoom() * 1.25); });
    m_zoomOut = new QAction(QStringLiteral("A&lejar"), this);
    m_zoomOut->setShortcut(QKeySequence::ZoomOut);
    connect(m_zoomOut, &QAction::triggered, this,
            [this] { m_view->setZoom(m_view->zoom() / 1.25); });
    m_zoomReal = new QAction(QStringLiteral("Tamaño &real"), this);
    m_zoomReal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(m_zoomReal, &QAction::triggered, this, [this] { m_view->setZoom(1); });
}

void DesignerWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&Archivo"));
    file->addAction(m_save);
    file->addAction(m_saveAs);
    file->addSeparator();
    file->addAction(m_pageSetup);
    file->addSeparator();
    file->addAction(m_close);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edición"));
    edit->addAction(m_undo);
    edit->addAction(m_redo);
    edit->addSeparator();
    edit->addAction(m_delete);
    edit->addSeparator();
    edit->addAction(m_snap);

    buildInsertMenu(menuBar()->addMenu(QStringLiteral("&Insertar")));

    QMenu *view = menuBar()->addMenu(QStringLiteral("&Ver"));
    view->addAction(m_zoomIn);
    view->addAction(m_zoomOut);
    view->addAction(m_zoomReal);

    QToolBar *tools = addToolBar(QStringLiteral("Herramientas"));
    tools->setObjectName(QStringLiteral("herramientas"));
    tools->addAction(m_save);
    tools->addAction(m_undoTool);
    tools->addAction(m_redoTool);
    tools->addSeparator();
    addInsertTools(tools);
    tools->addSeparator();
    tools->addAction(m_snap);
    m_pages = new QComboBox;
    m_pagesAction = tools->addWidget(m_pages);
    connect(m_pages, &QComboBox::currentIndexChanged, &m_document, &LabelDocument::setCurrentPage);
}

void DesignerWindow::buildDocks()
{
    auto dock = [this](const QString &title, const QString &name, QWidget *content,
                       Qt::DockWidgetArea area) {
        auto *widget = new QDockWidget(title, this);
        widget->setObjectName(name);
        widget->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        widget->setWidget(content);
        addDockWidget(area, widget);
        return widget;
    };
    m_properties = new PropertyPanel(m_document);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_properties);
    scroll->setMinimumWidth(180);
    QDockWidget *propertiesDock = dock(QStringLiteral("Propiedades"), QStringLiteral("propiedades"),
                                       scroll, Qt::RightDockWidgetArea);

    m_variables = new VariableList(m_document);
    dock(QStringLiteral("Variables"), QStringLiteral("variables"), m_variables,
         Qt::LeftDockWidgetArea);
    connect(m_variables, &VariableList::insertRequested, this, &DesignerWindow::insertVariable);
    connect(m_variables, &VariableList::fieldRequested, this, &DesignerWindow::insertField);

    m_preview = new PreviewPanel(m_document);
    dock(QStringLiteral("Vista previa"), QStringLiteral("vistaPrevia"), m_preview,
         Qt::LeftDockWidgetArea);

    // The script beside the properties, in a tab of its own.
    m_script = new ScriptPanel(m_document);
    QDockWidget *scriptDock = dock(QStringLiteral("Script"), QStringLiteral("script"), m_script,
                                   Qt::RightDockWidgetArea);
    tabifyDockWidget(propertiesDock, scriptDock);
    propertiesDock->raise();

    // The properties open wide enough for their widest fields; the dock's
    // edge still drags either way.
    const int fieldsWidth = m_properties->fullWidthHint()
        + scroll->verticalScrollBar()->sizeHint().width() + 2 * scroll->frameWidth();
    resizeDocks({propertiesDock}, {fieldsWidth}, Qt::Horizontal);
}

QAction *DesignerWindow::insertAction(ObjectKind kind) const
{
    for (const auto &[each, action] : m_inserts) {
        if (each == kind)
            return action;
    }
    return nullptr;
}

void DesignerWindow::openTemplate(const QString &path)
{
    if (path.isEmpty())
        m_document.startNew();
    else
        m_document.open(path);
}

void DesignerWindow::updateTitle()
{
    const QString path = m_document.filePath();
    const QString name
        = path.isEmpty() ? QStringLiteral("Nuevo reporte") : QFileInfo(path).fileName();
    setWindowTitle(QStringLiteral("Diseñador de reportes - %1[*]").arg(name));
    setWindowModified(m_document.isModified());
}

void DesignerWindow::reloadPages()
{
    const QSignalBlocker blocker(m_pages);
    m_pages->clear();
    for (int page = 0; page < m_document.pageCount(); ++page)
        m_pages->addItem(m_document.page(page).name);
    m_pages->setCurrentIndex(m_document.currentPage());
    m_pagesAction->setVisible(m_document.pageCount() > 1);
}

QString DesignerWindow::withTemplateExtension(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + TemplateExtension;
}

bool DesignerWindow::save()
{
    if (m_document.filePath().isEmpty())
        return saveAs();
    try {
        m_document.save();
    } catch (const Error &error) {
        Prompts::error(this, error.message());
        return false;
    }
    m_lastSavedPath = m_document.filePath();
    return true;
}

bool DesignerWindow::saveAs()
{
    const QString suggested = m_document.filePath().isEmpty()
        ? QStringLiteral("Etiqueta.") + TemplateExtension
        : m_document.filePath();
    const QString path = withTemplateExtension(askSaveFileName(this, suggested));
    if (path.isEmpty())
        return false;
    try {
        m_document.saveAs(path);
    } catch (const Error &error) {
        Prompts::error(this, error.message());
        return false;
    }
    m_lastSavedPath = path;
    return true;
}

void DesignerWindow::editPageSetup()
{
    const int page = m_document.currentPage();
    if (const std::optional<PageSetup> setup
        = askPageSetup(this, pageSetupOf(m_document.page(page))))
        m_document.setPageSetup(page, *setup);
}

void DesignerWindow::insertVariable(const QString &name)
{
    if (!m_properties->insertVariable(name))
        statusBar()->showMessage(
            QStringLiteral("Seleccione un texto o un código de barras para insertar la variable."),
            5000);
}

void DesignerWindow::closeEvent(QCloseEvent *event)
{
    if (m_document.isModified()) {
        switch (Prompts::askYesNoCancel(
            this, QStringLiteral("¿Desea guardar los cambios del reporte?"))) {
        case Prompts::Answer::Yes:
            if (!save()) {
                event->ignore();
                return;
            }
            break;
        case Prompts::Answer::No:
            break;
        case Prompts::Answer::Cancel:
            event->ignore();
            return;
        }
    }
    event->accept();
    emit closed();
}

} // namespace pesavanti::designer
