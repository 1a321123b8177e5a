#pragma once

#include "designer/labeldocument.h"
#include "designer/pagesetup.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class QMenu;
class QToolBar;
class QAction;
class QComboBox;
class QLabel;

namespace pesavanti::designer {

class PageView;
class PreviewPanel;
class PropertyPanel;
class ScriptPanel;
class VariableList;
struct InsertChoice;

// The label designer's window: the page view in the middle, the properties,
// the variables and the live preview beside it, menus and a tool bar for
// saving, page setup, undo and redo, inserting objects, snapping and zoom.
class DesignerWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit DesignerWindow(QWidget *parent = nullptr);
    ~DesignerWindow() override;

    // Opens a template file; an empty path starts a new report. Throws
    // pesavanti::Error for a file that cannot be read.
    void openTemplate(const QString &path);
    // The folder a new template is saved in (the report centre's templates);
    // "Guardar" of a new label suggests a free name there.
    void setTemplateFolder(const QString &folder) { m_templateFolder = folder; }
    QString templateFolder() const { return m_templateFolder; }
    // The name the first save of a new label suggests: a free "EtiquetaN.fr3"
    // in the templates' folder.
    QString suggestedSavePath() const;

    // Saves to the template's file (a new report asks for one first). False
    // when the user cancelled or the file could not be written (the error is
    // shown and the changes are kept).
    bool save();
    // Asks for a file name (default extension "fr3") and saves there.
    bool saveAs();
    // The file last saved to; empty when nothing was saved.
    QString lastSavedPath() const { return m_lastSavedPath; }

    // A path with no extension gets ".fr3".
    static QString withTemplateExtension(const QString &path);

    // The questions the window asks; tests replace them. A file name to save
    // to (given the suggested one), empty when cancelled; a page setup,
    // nothing when cancelled.
    std::function<QString(QWidget *parent, const QString &suggested)> askSaveFileName;
    std::function<std::optional<PageSetup>(QWidget *parent, const PageSetup &current)> askPageSetup;
    // An image file for a new picture, empty when cancelled.
    std::function<QString(QWidget *parent)> askPictureFile;

    LabelDocument &document() { return m_document; }
    PageView *pageView() const { return m_view; }
    PropertyPanel *properties() const { return m_properties; }
    VariableList *variables() const { return m_variables; }
    PreviewPanel *preview() const { return m_preview; }
    ScriptPanel *scriptPanel() const { return m_script; }
    // The "Insertar" menu's action of an insert choice's id ("elipse",
    // "codigo2d", "fecha", ...), or nullptr.
    QAction *insertChoiceAction(const QString &id) const;
    // The tool bar's undo and redo buttons: a fixed text, the step they undo
    // or redo in their tool tip.
    QAction *undoToolAction() const { return m_undoTool; }
    QAction *redoToolAction() const { return m_redoTool; }

    QAction *saveAction() const { return m_save; }
    QAction *saveAsAction() const { return m_saveAs; }
    QAction *pageSetupAction() const { return m_pageSetup; }
    QAction *descriptionAction() const { return m_description; }
    // Asks for the template's description, lines as typed (tests replace
    // it); nothing when cancelled.
    std::function<std::optional<QString>(QWidget *parent, const QString &current)> askDescription;
    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }
    QAction *deleteAction() const { return m_delete; }
    QAction *snapAction() const { return m_snap; }
    QAction *insertAction(labels::ObjectKind kind) const;
    // The editing, arranging and zoom actions by their text without "&"
    // ("Copiar", "Alinear a la izquierda", "100 %", ...); null when none.
    QAction *actionNamed(const QString &text) const;

    // Cut, copy and paste through the system clipboard.
    void copySelection();
    void cutSelection();
    void paste();

signals:
    // The window closed (after any question about unsaved changes).
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Undo and redo keys reach the document wherever the focus is: a field
    // with edits of its own to undo or redo takes them first.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildActions();
    void buildMenus();
    void buildDocks();
    void buildInsertActions();
    void buildInsertMenu(QMenu *menu);
    void addInsertTools(QToolBar *tools);
    void beginInsertChoice(const InsertChoice &choice);
    void insertField(const QString &id);
    void buildUndoTools();
    void updateTitle();
    void reloadPages();
    void editPageSetup();
    void insertVariable(const QString &name);
    // Clipboard, selection, arranging and zoom: actions, menus ("Organizar")
    // and their tool bar.
    void buildArrangeActions();
    void updateArrangeActions();

    LabelDocument m_document;
    QString m_lastSavedPath;
    QString m_templateFolder;
    QAction *m_description = nullptr;
    PageView *m_view = nullptr;
    PropertyPanel *m_properties = nullptr;
    VariableList *m_variables = nullptr;
    PreviewPanel *m_preview = nullptr;
    std::vector<std::pair<QString, QAction *>> m_insertChoices;
    ScriptPanel *m_script = nullptr;
    QAction *m_undoTool = nullptr;
    QAction *m_redoTool = nullptr;
    QComboBox *m_pages = nullptr;
    QAction *m_pagesAction = nullptr;

    QAction *m_save = nullptr;
    QAction *m_saveAs = nullptr;
    QAction *m_pageSetup = nullptr;
    QAction *m_close = nullptr;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_snap = nullptr;
    QAction *m_zoomIn = nullptr;
    QAction *m_zoomOut = nullptr;
    QAction *m_zoomReal = nullptr;
    std::vector<std::pair<labels::ObjectKind, QAction *>> m_inserts;
    // Enabled when at least that many objects are selected.
    std::vector<std::pair<QAction *, int>> m_selectionActions;
    QAction *m_paste = nullptr;
    QLabel *m_zoomLabel = nullptr;
};

} // namespace pesavanti::designer
