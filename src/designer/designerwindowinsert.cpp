// The designer window's inserting of objects and fields, and its tool bar's
// undo and redo buttons.
#include "designer/designerwindow.h"

#include "common/error.h"
#include "designer/insertpalette.h"
#include "designer/pageview.h"
#include "designer/variablelist.h"
#include "platform/prompts.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace pesavanti::designer {

using labels::ObjectKind;

namespace {

// The choices that insertAction() gives for an object kind.
const std::pair<ObjectKind, const char *> KindChoices[]
    = {{ObjectKind::Text, "texto"},     {ObjectKind::Barcode, "codigo"},
       {ObjectKind::Line, "linea"},     {ObjectKind::Shape, "rectangulo"},
       {ObjectKind::Picture, "imagen"}, {ObjectKind::CheckBox, "casilla"}};

} // namespace

// Makes one action per choice of both lists, named "insertar-" plus its id, and then fills
// m_inserts from KindChoices. That second step must come after the loop, because
// insertChoiceAction searches m_insertChoices; an id not found would store nullptr.
void DesignerWindow::buildInsertActions()
{
    // The default picture question is an open-file dialog filtered to common image types.
    // Assigning it here replaces any question set earlier, so tests set theirs after construction.
    askPictureFile = [](QWidget *owner) {
        return QFileDialog::getOpenFileName(
            owner, QStringLiteral("Insertar imagen"), QString(),
            QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.bmp *.gif);;Todos los archivos (*)"));
    };
    for (const QList<InsertChoice> *list : {&objectChoices(), &dateFieldChoices()}) {
        for (const InsertChoice &choice : *list) {
            auto *action = new QAction(choice.caption, this);
            action->setObjectName(QStringLiteral("insertar-") + choice.id);
            // Without a short caption, the action keeps Qt's default icon text, taken from its
            // text.
            if (!choice.shortCaption.isEmpty())
                action->setIconText(choice.shortCaption);
            // The tool tip drops the accelerator mark, so "&Texto" shows as "Texto".
            action->setToolTip(QString(choice.caption).remove(QLatin1Char('&')));
            // Captures the id rather than the choice and looks it up when triggered. The id came
            // from the same static lists, so the lookup finds it.
            connect(action, &QAction::triggered, this,
                    [this, id = choice.id] { beginInsertChoice(*findInsertChoice(id)); });
            m_insertChoices.emplace_back(choice.id, action);
        }
    }
    for (const auto &[kind, id] : KindChoices)
        m_inserts.emplace_back(kind, insertChoiceAction(QLatin1String(id)));
}

// An unknown id is ignored, and nothing is inserted.
void DesignerWindow::insertField(const QString &id)
{
    if (const InsertChoice *choice = findInsertChoice(id))
        beginInsertChoice(*choice);
}

// A linear search in build order; null when no action has that id.
QAction *DesignerWindow::insertChoiceAction(const QString &id) const
{
    for (const auto &[each, action] : m_insertChoices) {
        if (each == id)
            return action;
    }
    return nullptr;
}

// Copies the preset so the shared static choice stays untouched. For a picture, a cancelled dialog
// or an unreadable file (whose error is shown) returns before the document or the view changes.
void DesignerWindow::beginInsertChoice(const InsertChoice &choice)
{
    labels::ReportObject preset = choice.preset;
    if (choice.asksForImage) {
        const QString path = askPictureFile(this);
        if (path.isEmpty())
            return;
        try {
            preset.picture = readImageFile(path);
        } catch (const Error &error) {
            Prompts::error(this, error.message());
            return;
        }
        // The box starts at the origin with the image's proportions, since placing it sets the
        // position: a 600 × 300 px image starts at 30 × 15 mm.
        preset.geometry = QRectF(QPointF(), pictureSizeMm(preset.picture));
    }
    // The document gets the preset before the view enters insert mode for that kind.
    m_document.setInsertPreset(preset);
    m_view->beginInsert(preset.kind);
    // The hint stays on the status bar for 5000 ms.
    statusBar()->showMessage(
        QStringLiteral("Arrastre en la página el recuadro del objeto, o haga clic donde irá "
                       "(Esc cancela)."), 5000);
}

// Each object choice appears once in the menu. Separators before "linea" and "imagen" split the
// list into three groups: text and barcodes, then line and shapes, then picture and check box.
void DesignerWindow::buildInsertMenu(QMenu *menu)
{
    const QList<InsertChoice> &objects = objectChoices();
    for (const InsertChoice &choice : objects) {
        // Lines and shapes, then pictures and check boxes, each in a group.
        if (choice.id == QLatin1String("linea") || choice.id == QLatin1String("imagen"))
            menu->addSeparator();
        menu->addAction(insertChoiceAction(choice.id));
    }
    menu->addSeparator();
    // The date and time fields go in a submenu of their own.
    QMenu *fields = menu->addMenu(QStringLiteral("Campos de &fecha y hora"));
    for (const InsertChoice &choice : dateFieldChoices())
        fields->addAction(insertChoiceAction(choice.id));
}

void DesignerWindow::addInsertTools(QToolBar *tools)
{
    // Some choices go straight on the tool bar. The shapes and the date fields each share one
    // drop-down button.
    for (const char *id : {"texto", "codigo", "codigo2d", "linea"})
        tools->addAction(insertChoiceAction(QLatin1String(id)));
    // The shapes share one button, whose menu offers each.
    auto *shapes = new QToolButton;
    shapes->setText(QStringLiteral("Formas"));
    shapes->setToolTip(
        QStringLiteral("Insertar un rectángulo, una elipse, un triángulo o un rombo"));
    // InstantPopup opens the menu on a click, since the button has no action of its own to
    // trigger.
    shapes->setPopupMode(QToolButton::InstantPopup);
    auto *shapeMenu = new QMenu(shapes);
    for (const char *id : {"rectangulo", "rectanguloRedondeado", "elipse", "triangulo", "rombo"})
        shapeMenu->addAction(insertChoiceAction(QLatin1String(id)));
    shapes->setMenu(shapeMenu);
    tools->addWidget(shapes)->setObjectName(QStringLiteral("formas"));
    for (const char *id : {"imagen", "casilla"})
        tools->addAction(insertChoiceAction(QLatin1String(id)));
    auto *dates = new QToolButton;
    dates->setText(QStringLiteral("Fecha"));
    dates->setToolTip(QStringLiteral("Insertar la fecha, la hora o una fecha de caducidad"));
    dates->setPopupMode(QToolButton::InstantPopup);
    auto *dateMenu = new QMenu(dates);
    for (const InsertChoice &choice : dateFieldChoices())
        dateMenu->addAction(insertChoiceAction(choice.id));
    dates->setMenu(dateMenu);
    tools->addWidget(dates);
}

void DesignerWindow::buildUndoTools()
{
    // The menu's actions name the step ("Deshacer Agregar Memo1"); on the tool
    // bar that would make the buttons grow and shift the others, so the
    // tool bar has buttons of its own with the step in their tool tip.
    QUndoStack &stack = m_document.undoStack();
    // `stack` is the document's own stack, which outlives this function, so capturing it by
    // reference is valid.
    auto tool = [this, &stack](const QString &text, const char *theme, QStyle::StandardPixmap icon,
                               bool undo) {
        auto *action = new QAction(
            QIcon::fromTheme(QLatin1String(theme), style()->standardIcon(icon)), text, this);
        action->setObjectName(undo ? QStringLiteral("deshacer") : QStringLiteral("rehacer"));
        action->setToolTip(text);
        // The signals below only report changes, so the starting state is read from the stack
        // here.
        action->setEnabled(undo ? stack.canUndo() : stack.canRedo());
        connect(action, &QAction::triggered, &stack, undo ? &QUndoStack::undo : &QUndoStack::redo);
        connect(&stack, undo ? &QUndoStack::canUndoChanged : &QUndoStack::canRedoChanged, action,
                &QAction::setEnabled);
        connect(&stack, undo ? &QUndoStack::undoTextChanged : &QUndoStack::redoTextChanged, action,
                [action, text](const QString &step) {
                    // The tool tip reads "Deshacer: Agregar Memo1" while there is a step, and
                    // plain "Deshacer" when none.
                    action->setToolTip(step.isEmpty() ? text
                                                      : QStringLiteral("%1: %2").arg(text, step));
                });
        return action;
    };
    m_undoTool = tool(QStringLiteral("Deshacer"), "edit-undo", QStyle::SP_ArrowBack, true);
    m_redoTool = tool(QStringLiteral("Rehacer"), "edit-redo", QStyle::SP_ArrowForward, false);
}

} // namespace pesavanti::designer
