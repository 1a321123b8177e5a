/*
 * The designer's main window: menus, tool bars, docks and a status bar around a PageView of its
 * LabelDocument, with each action wired to the document, the arrange helpers or the clipboard
 * functions. Its dialogs for the save name, the page setup and the description are reached through
 * function members set in the constructor and buildActions, not called directly. An
 * application-wide event filter decides whether an undo or redo key goes to the focused text field
 * or to the document's undo stack. The build steps run in a fixed order, because later ones find
 * menus and actions made by earlier ones; failed saves are shown through Prompts.
 */
#include "designer/designerwindow.h"

#include "common/error.h"
#include "designer/arrange.h"
#include "designer/clipboard.h"
#include "designer/insertpalette.h"
#include "designer/pagesetupdialog.h"
#include "designer/pageview.h"
#include "designer/previewpanel.h"
#include "designer/propertypanel.h"
#include "designer/scriptpanel.h"
#include "designer/variablelist.h"
#include "platform/prompts.h"

#include <QAction>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolBar>

namespace pesavanti::designer {

using labels::ObjectKind;

namespace {

const QString TemplateExtension = QStringLiteral("fr3");

} // namespace

DesignerWindow::DesignerWindow(QWidget *parent) : QMainWindow(parent)
{
    // The lambda returns an empty string when the dialog is cancelled, which saveAs takes as no
    // save; setDefaultSuffix adds fr3 when the typed name has no suffix.
    askSaveFileName = [](QWidget *owner, const QString &suggested) {
        QFileDialog dialog(owner, QStringLiteral("Guardar reporte como"), suggested,
                           QStringLiteral("Reportes (*.fr3);;Todos los archivos (*)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(TemplateExtension);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
    // std::nullopt stands for a cancelled dialog, and editPageSetup then changes nothing.
    askPageSetup = [](QWidget *owner, const PageSetup &current) -> std::optional<PageSetup> {
        PageSetupDialog dialog(current, owner);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.setup();
    };

    // The view must exist before buildActions, because the snap action reads its setting and
    // connects to it.
    m_view = new PageView(m_document);
    setCentralWidget(m_view);
    // Order matters: buildMenus places actions and tools made in buildActions, and
    // buildArrangeActions finds the Edición and Ver menus by title and uses m_delete, m_snap and
    // the zoom actions.
    buildActions();
    buildMenus();
    buildDocks();
    buildArrangeActions();
    resize(1100, 750);

    connect(&m_document, &LabelDocument::modifiedChanged, this, &DesignerWindow::updateTitle);
    connect(&m_document, &LabelDocument::documentReset, this, &DesignerWindow::updateTitle);
    // The page combo is refilled on each reset, since an opened or new template may have a
    // different set of pages.
    connect(&m_document, &LabelDocument::documentReset, this, &DesignerWindow::reloadPages);
    connect(&m_document, &LabelDocument::selectionChanged, this,
            [this] { m_delete->setEnabled(m_document.selection().isValid()); });
    // Delete starts disabled, because nothing is selected yet and selectionChanged has not fired.
    m_delete->setEnabled(false);
    updateTitle();
    reloadPages();
    // Filtering the whole application lets the ShortcutOverride of any focused widget, docks
    // included, pass through eventFilter before a window shortcut fires.
    qApp->installEventFilter(this);
}

DesignerWindow::~DesignerWindow() = default;

namespace {

// The line edit of a field (a spin box's or an editable combo box's own).
QLineEdit *lineEditOf(QWidget *widget)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit;
    // findChild returns the first QLineEdit below the widget, which for a spin box or an editable
    // combo box is its editor; a combo box without one gives nullptr.
    if (qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QComboBox *>(widget))
        return widget->findChild<QLineEdit *>();
    return nullptr;
}

} // namespace

bool DesignerWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only ShortcutOverride is handled: an accepted one lets the focused widget take the key as
    // typing, an ignored one lets the window's shortcut run.
    if (event->type() != QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const QKeyCombination pressed = key->keyCombination();
    const bool undo = key->matches(QKeySequence::Undo);
    // Ctrl+Y counts as redo even on desktops whose Redo binding does not list it.
    const bool redo = key->matches(QKeySequence::Redo)
        || pressed == QKeyCombination(Qt::ControlModifier, Qt::Key_Y);
    // The widget the key goes to: the focus widget, or one a test names.
    auto *focus = qobject_cast<QWidget *>(watched);
    // Other keys, non-widget targets and widgets of other top-level windows, such as dialogs, keep
    // the default handling.
    if (!(undo || redo) || !focus || focus->window() != this)
        return QMainWindow::eventFilter(watched, event);
    bool fieldTakes = false;
    std::function<void()> fieldRedo;
    if (QLineEdit *edit = lineEditOf(focus)) {
        // A field takes the key only while it is editable and has something to undo or redo; a
        // freshly focused field has no undo history, so Ctrl+Z there undoes the document's last
        // step.
        fieldTakes = !edit->isReadOnly()
            && (undo ? edit->isUndoAvailable() : edit->isRedoAvailable());
        fieldRedo = [edit] { edit->redo(); };
    } else if (auto *text = qobject_cast<QPlainTextEdit *>(focus)) {
        const QTextDocument *document = text->document();
        fieldTakes = !text->isReadOnly()
            && (undo ? document->isUndoAvailable() : document->isRedoAvailable());
        fieldRedo = [text] { text->redo(); };
    } else {
        return QMainWindow::eventFilter(watched, event);
    }
    if (fieldTakes) {
        // The field itself reacts only to the platform's Redo binding, so for Ctrl+Y the filter
        // runs the field's redo and stops the event.
        if (redo && !key->matches(QKeySequence::Redo)) {
            // Ctrl+Y is no redo key of a field on every desktop.
            fieldRedo();
            event->accept();
            return true;
        }
        // Returning false lets the ShortcutOverride reach the field, which accepts it and handles
        // the key itself.
        return false; // the field undoes or redoes its own typing
    }
    // Not accepted: the key goes to the window's undo or redo.
    event->ignore();
    // Returning true keeps the event from the field; because it is left ignored, Qt's shortcut
    // handling goes on to run the window's undo or redo action.
    return true;
}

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
    // A cancelled dialog gives std::nullopt; otherwise the text comes back as typed, empty text
    // included.
    askDescription = [](QWidget *owner, const QString &current) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getMultiLineText(
            owner, QStringLiteral("Descripción del reporte"),
            QStringLiteral("Descripción (el centro de reportes la muestra):"), current, &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    m_description = new QAction(QStringLiteral("&Descripción..."), this);
    connect(m_description, &QAction::triggered, this, [this] {
        QString current = m_document.reportTemplate().description();
        // The stored description uses CRLF line ends while the dialog edits plain LF, so "a\r\nb"
        // is shown as two lines and stored again as "a\r\nb".
        current.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (const std::optional<QString> text = askDescription(this, current))
            m_document.setDescription(QString(*text).replace(QLatin1Char('\n'), QLatin1String("\r\n")));
    });
    m_close = new QAction(QStringLiteral("C&errar"), this);
    connect(m_close, &QAction::triggered, this, &QWidget::close);

    // The stack's own actions enable and disable themselves and follow the text of the next undo
    // step; the tool bar uses m_undoTool and m_redoTool instead.
    m_undo = m_document.undoStack().createUndoAction(this, QStringLiteral("Deshacer"));
    m_undo->setShortcut(QKeySequence::Undo);
    m_redo = m_document.undoStack().createRedoAction(this, QStringLiteral("Rehacer"));
    // The desktop's redo keys and Ctrl+Y, each once (a key given twice would
    // be ambiguous and do nothing).
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redoKeys << QKeySequence(Qt::CTRL | Qt::Key_Y);
    m_redo->setShortcuts(redoKeys);
    m_delete = new QAction(QStringLiteral("&Eliminar"), this);
    connect(m_delete, &QAction::triggered, this, [this] { removeSelection(m_document); });
    m_snap = new QAction(QStringLiteral("&Ajustar a la cuadrícula (1 mm)"), this);
    m_snap->setCheckable(true);
    // The check starts from the view's current snap setting, and toggling goes straight to the
    // view, with no undo step.
    m_snap->setChecked(m_view->snapToGrid());
    connect(m_snap, &QAction::toggled, m_view, &PageView::setSnapToGrid);

    buildInsertActions();
    buildUndoTools();

    m_zoomIn = new QAction(QStringLiteral("A&cercar"), this);
    m_zoomIn->setShortcut(QKeySequence::ZoomIn);
    // Zooming in multiplies and zooming out divides by the same 1.25, so in then out returns to
    // the same zoom: 100 % goes to 125 % and back to 100 %.
    connect(m_zoomIn, &QAction::triggered, this,
            [this] { m_view->setZoom(m_view->zoom() * 1.25); });
    m_zoomOut = new QAction(QStringLiteral("A&lejar"), this);
    m_zoomOut->setShortcut(QKeySequence::ZoomOut);
    connect(m_zoomOut, &QAction::triggered, this,
            [this] { m_view->setZoom(m_view->zoom() / 1.25); });
    m_zoomReal = new QAction(QStringLiteral("100 %"), this);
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
    file->addAction(m_description);
    file->addSeparator();
    file->addAction(m_close);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edición"));
    edit->addAction(m_undo);
    edit->addAction(m_redo);
    edit->addSeparator();
    edit->addAction(m_delete);
    edit->addSeparator();
    edit->addAction(m_snap);

    // buildInsertMenu fills the menu created here, so Insertar sits between Edición and Ver.
    buildInsertMenu(menuBar()->addMenu(QStringLiteral("&Insertar")));

    QMenu *view = menuBar()->addMenu(QStringLiteral("&Ver"));
    view->addAction(m_zoomIn);
    view->addAction(m_zoomOut);
    view->addAction(m_zoomReal);

    QToolBar *tools = addToolBar(QStringLiteral("Herramientas"));
    // Tool bars and docks get object names, which QMainWindow::saveState needs to tell them apart.
    tools->setObjectName(QStringLiteral("herramientas"));
    tools->addAction(m_save);
    tools->addAction(m_undoTool);
    tools->addAction(m_redoTool);
    tools->addSeparator();
    addInsertTools(tools);
    tools->addSeparator();
    tools->addAction(m_snap);
    m_pages = new QComboBox;
    // addWidget returns the action that stands for the combo box; reloadPages shows or hides the
    // box through this action.
    m_pagesAction = tools->addWidget(m_pages);
    // The combo's index is passed on as the page number; reloadPages blocks the combo's signals
    // while refilling, so clearing it does not change the current page.
    connect(m_pages, &QComboBox::currentIndexChanged, &m_document, &LabelDocument::setCurrentPage);
}

void DesignerWindow::buildDocks()
{
    auto dock = [this](const QString &title, const QString &name, QWidget *content,
                       Qt::DockWidgetArea area) {
        auto *widget = new QDockWidget(title, this);
        widget->setObjectName(name);
        // Docks can be moved and floated but have no close button.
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
    // A text dropped on the page becomes a text object: the "texto" preset with the dropped text,
    // placed at the drop point in paper millimetres; findInsertChoice is dereferenced unchecked,
    // so that choice must exist.
    connect(m_view, &PageView::textDropped, this, [this](const QString &text, QPointF paperMm) {
        labels::ReportObject preset = findInsertChoice(QStringLiteral("texto"))->preset;
        preset.text = text;
        m_document.setInsertPreset(preset);
        m_view->placeObject(ObjectKind::Text, paperMm);
    });
    connect(m_variables, &VariableList::problem, this,
            [this](const QString &message) { statusBar()->showMessage(message, 8000); });

    m_preview = new PreviewPanel(m_document);
    dock(QStringLiteral("Vista previa"), QStringLiteral("vistaPrevia"), m_preview,
         Qt::LeftDockWidgetArea);

    // The script beside the properties, in a tab of its own.
    m_script = new ScriptPanel(m_document);
    QDockWidget *scriptDock = dock(QStringLiteral("Script"), QStringLiteral("script"), m_script,
                                   Qt::RightDockWidgetArea);
    // Tabifying puts the script behind the properties, and raise() brings the properties tab to
    // the front.
    tabifyDockWidget(propertiesDock, scriptDock);
    propertiesDock->raise();

    // The properties open wide enough for their widest fields; the dock's
    // edge still drags either way.
    const int fieldsWidth = m_properties->fullWidthHint()
        + scroll->verticalScrollBar()->sizeHint().width() + 2 * scroll->frameWidth();
    resizeDocks({propertiesDock}, {fieldsWidth}, Qt::Horizontal);
}

void DesignerWindow::buildArrangeActions()
{
    auto action
        = [this](const QString &text, const QKeySequence &shortcut, int minSelected, auto slot) {
              auto *made = new QAction(text, this);
              made->setObjectName(QString(text).remove(QLatin1Char('&')));
              if (!shortcut.isEmpty())
                  made->setShortcut(shortcut);
              connect(made, &QAction::triggered, this, slot);
              if (minSelected > 0)
                  m_selectionActions.emplace_back(made, minSelected);
              return made;
          };
    QAction *cut
        = action(QStringLiteral("Cor&tar"), QKeySequence::Cut, 1, [this] { cutSelection(); });
    QAction *copy
        = action(QStringLiteral("&Copiar"), QKeySequence::Copy, 1, [this] { copySelection(); });
    // Paste needs no selection (0), so it stays enabled and reports an empty clipboard in the
    // status bar instead.
    m_paste = action(QStringLiteral("&Pegar"), QKeySequence::Paste, 0, [this] { paste(); });
    QAction *duplicate = action(QStringLiteral("&Duplicar"), QKeySequence(Qt::CTRL | Qt::Key_D), 1,
                                [this] { duplicateSelection(m_document); });
    // Select all takes only the objects of the current page, not those of other pages.
    QAction *selectAll
        = action(QStringLiteral("&Seleccionar todo"), QKeySequence::SelectAll, 0, [this] {
              m_document.setSelection(m_document.objectsOf(m_document.currentPage()));
          });
    // Delete gets its shortcut here; its enabled state follows the selection through the
    // constructor's connection, not m_selectionActions.
    m_delete->setShortcut(QKeySequence::Delete);

    QAction *front = action(QStringLiteral("&Traer al frente"),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp), 1,
                            [this] { bringSelectionToFront(m_document); });
    QAction *back = action(QStringLiteral("&Enviar al fondo"),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown), 1,
                           [this] { sendSelectionToBack(m_document); });
    const std::pair<QString, Alignment> alignments[]
        = {{QStringLiteral("Alinear a la &izquierda"), Alignment::Left},
           {QStringLiteral("Alinear a la &derecha"), Alignment::Right},
           {QStringLiteral("Alinear &arriba"), Alignment::Top},
           {QStringLiteral("Alinear a&bajo"), Alignment::Bottom},
           {QStringLiteral("Centrar &horizontalmente"), Alignment::HorizontalCentres},
           {QStringLiteral("Centrar &verticalmente"), Alignment::VerticalCentres}};
    std::vector<QAction *> aligns;
    for (const auto &[text, alignment] : alignments) {
        // The init-capture copies the structured binding into the lambda; a C++17 lambda cannot
        // capture a structured binding directly.
        aligns.push_back(action(text, QKeySequence(), 2, [this, alignment = alignment] {
            alignSelection(m_document, alignment);
        }));
    }
    // Aligning needs two objects and distributing three: with only two there is no inner gap to
    // share out.
    QAction *spreadAcross = action(QStringLiteral("Distribuir hori&zontalmente"), QKeySequence(), 3,
                                   [this] { distributeSelection(m_document, Qt::Horizontal); });
    QAction *spreadDown = action(QStringLiteral("Distribuir vertica&lmente"), QKeySequence(), 3,
                                 [this] { distributeSelection(m_document, Qt::Vertical); });

    QAction *fit = action(QStringLiteral("&Ajustar a la ventana"),
                          QKeySequence(Qt::CTRL | Qt::Key_9), 0, [this] { m_view->fitToWindow(); });
    // These actions were not made by action(), so they are named here for actionNamed to find.
    m_zoomIn->setObjectName(QStringLiteral("Acercar"));
    m_zoomOut->setObjectName(QStringLiteral("Alejar"));
    m_zoomReal->setObjectName(QStringLiteral("100 %"));

    // Into the menus buildMenus() made.
    for (QMenu *menu : menuBar()->findChildren<QMenu *>(Qt::FindDirectChildrenOnly)) {
        if (menu->title() == QStringLiteral("&Edición")) {
            // Inserted before m_delete, the Edición menu reads Cortar, Copiar, Pegar, Duplicar,
            // Eliminar.
            menu->insertActions(m_delete, {cut, copy, m_paste, duplicate});
            menu->insertAction(m_snap, selectAll);
            menu->insertSeparator(m_snap);
        } else if (menu->title() == QStringLiteral("&Ver")) {
            menu->insertAction(m_zoomIn, fit);
        }
    }
    QMenu *arrange = new QMenu(QStringLiteral("&Organizar"), menuBar());
    arrange->addAction(front);
    arrange->addAction(back);
    arrange->addSeparator();
    for (QAction *align : aligns)
        arrange->addAction(align);
    arrange->addSeparator();
    arrange->addAction(spreadAcross);
    arrange->addAction(spreadDown);
    QAction *viewMenu = nullptr;
    // The Ver menu's action is found by its text; insertMenu then places Organizar before it, and
    // with a null viewMenu it would be appended at the end.
    for (QAction *each : menuBar()->actions()) {
        if (each->text() == QStringLiteral("&Ver"))
            viewMenu = each;
    }
    menuBar()->insertMenu(viewMenu, arrange);

    // The zoom's buttons sit by its figure in the status bar, off the
    // crowded tool bar.
    auto *zoomBar = new QToolBar(QStringLiteral("Zoom"));
    zoomBar->setObjectName(QStringLiteral("zoom"));
    zoomBar->setIconSize(QSize(16, 16));
    zoomBar->setStyleSheet(QStringLiteral("QToolBar { border: none; padding: 0; }"));
    zoomBar->addAction(fit);
    zoomBar->addAction(m_zoomReal);
    zoomBar->addAction(m_zoomOut);
    zoomBar->addAction(m_zoomIn);

    m_zoomLabel = new QLabel;
    statusBar()->addPermanentWidget(m_zoomLabel);
    statusBar()->addPermanentWidget(zoomBar);
    // The zoom factor is shown as a rounded percentage: a zoom of 1.25 reads "Zoom: 125 %".
    const auto showZoom = [this] {
        m_zoomLabel->setText(QStringLiteral("Zoom: %1 %").arg(qRound(m_view->zoom() * 100)));
    };
    connect(m_view, &PageView::zoomChanged, this, showZoom);
    showZoom();
    connect(&m_document, &LabelDocument::selectionChanged, this,
            &DesignerWindow::updateArrangeActions);
    // Called once here so the actions start in the right state before any selection change.
    updateArrangeActions();

    // The right click's menu: the edits of the selection and its arranging.
    auto *context = new QMenu(this);
    context->setObjectName(QStringLiteral("menuContextual"));
    context->addActions({cut, copy, m_paste, duplicate, m_delete});
    context->addSeparator();
    context->addActions({front, back});
    QMenu *alignMenu = context->addMenu(QStringLiteral("&Alinear"));
    for (QAction *align : aligns)
        alignMenu->addAction(align);
    alignMenu->addSeparator();
    alignMenu->addActions({spreadAcross, spreadDown});
    // The view gives the point in global coordinates, where popup() expects it.
    connect(m_view, &PageView::contextMenuRequested, context,
            [context](QPoint at) { context->popup(at); });
}

void DesignerWindow::updateArrangeActions()
{
    // The count of selected objects, checked against each action's minimum: two selected enables
    // the alignments but not the distributions.
    const int selected = int(m_document.selectedObjects().size());
    for (const auto &[each, minSelected] : m_selectionActions)
        each->setEnabled(selected >= minSelected);
}

QAction *DesignerWindow::actionNamed(const QString &text) const
{
    // Only direct children are searched, by object name; every action named in buildArrangeActions
    // has this window as its parent.
    return findChild<QAction *>(text, Qt::FindDirectChildrenOnly);
}

void DesignerWindow::copySelection()
{
    std::vector<labels::ReportObject> objects;
    for (const ObjectRef &ref : m_document.selectedObjects())
        objects.push_back(m_document.object(ref));
    // With nothing selected the clipboard keeps what it had.
    if (objects.empty())
        return;
    // release() passes the QMimeData to the clipboard, which takes ownership of it.
    QGuiApplication::clipboard()->setMimeData(objectsToMimeData(objects).release());
}

void DesignerWindow::cutSelection()
{
    // The copy runs first, so the removed objects are already on the clipboard; the removal is one
    // undo step named "Cortar".
    copySelection();
    removeSelection(m_document, QStringLiteral("Cortar"));
}

void DesignerWindow::paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // No clipboard data and no recognisable XML both end in the same error, shown for five seconds
    // in the status bar; pasteObjects may throw its own Error, shown the same way.
    const QString xml = data ? objectsXmlOf(*data) : QString();
    try {
        if (xml.isEmpty())
            throw Error(QStringLiteral("El portapapeles no contiene objetos del diseñador."));
        pasteObjects(m_document, xml, pasteTarget(m_document), QPointF(), QStringLiteral("Pegar"));
    } catch (const Error &error) {
        statusBar()->showMessage(error.message(), 5000);
    }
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
    // An empty path starts a new template instead of opening a file.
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
    // Blocking keeps the clearing and refilling from sending currentIndexChanged to
    // setCurrentPage.
    const QSignalBlocker blocker(m_pages);
    m_pages->clear();
    for (int page = 0; page < m_document.pageCount(); ++page)
        m_pages->addItem(m_document.page(page).name);
    m_pages->setCurrentIndex(m_document.currentPage());
    m_pagesAction->setVisible(m_document.pageCount() > 1);
}

QString DesignerWindow::withTemplateExtension(const QString &path)
{
    // A path with any suffix is kept as it is: "a.txt" stays, while "Etiqueta" becomes
    // "Etiqueta.fr3"; an empty path stays empty.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + TemplateExtension;
}

bool DesignerWindow::save()
{
    // A template that has never been saved gets its name through saveAs first.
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

QString DesignerWindow::suggestedSavePath() const
{
    const QDir folder(m_templateFolder.isEmpty() ? QDir::currentPath() : m_templateFolder);
    // The first free name wins: with Etiqueta1.fr3 and Etiqueta2.fr3 already in the folder,
    // Etiqueta3.fr3 is suggested; the loop has no upper bound.
    for (int number = 1;; ++number) {
        const QString path
            = folder.filePath(QStringLiteral("Etiqueta%1.%2").arg(number).arg(TemplateExtension));
        if (!QFileInfo::exists(path))
            return path;
    }
}

bool DesignerWindow::saveAs()
{
    const QString suggested
        = m_document.filePath().isEmpty() ? suggestedSavePath() : m_document.filePath();
    // A cancelled dialog gives an empty string, which stays empty after the extension check, so
    // nothing is saved and false is returned.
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
    // The dialog starts from the current page's setup; a cancel leaves the document as it was.
    if (const std::optional<PageSetup> setup
        = askPageSetup(this, pageSetupOf(m_document.page(page))))
        m_document.setPageSetup(page, *setup);
}

void DesignerWindow::insertVariable(const QString &name)
{
    // The property panel has first chance at the variable; only when it declines is a new text
    // object made.
    if (m_properties->insertVariable(name))
        return;
    // Nothing to put it in: it goes into a new text, placed by the next click.
    InsertChoice choice = *findInsertChoice(QStringLiteral("texto"));
    // A variable named Peso gives the text "[Peso]", the bracketed expression form that text
    // objects fill in.
    choice.preset.text = QStringLiteral("[%1]").arg(name);
    beginInsertChoice(choice);
}

void DesignerWindow::closeEvent(QCloseEvent *event)
{
    if (m_document.isModified()) {
        switch (Prompts::askYesNoCancel(
            this, QStringLiteral("¿Desea guardar los cambios del reporte?"))) {
        case Prompts::Answer::Yes:
            // A failed or cancelled save keeps the window open, so no changes are lost.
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
    // closed is emitted only once the close has been accepted.
    emit closed();
}

} // namespace pesavanti::designer
