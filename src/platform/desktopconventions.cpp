#include "platform/desktopconventions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QSet>
#include <QTranslator>

#include <memory>

namespace pesavanti {

namespace {

class DesktopConventions : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            return pressFocusedButton(watched, static_cast<QKeyEvent *>(event));
        case QEvent::Show:
            if (auto *window = qobject_cast<QWidget *>(watched); window && window->isWindow())
                m_freshWindows.insert(window);
            return false;
        case QEvent::FocusIn:
            selectOnEntry(watched, static_cast<QFocusEvent *>(event));
            return false;
        default:
            return false;
        }
    }

private:
    static bool pressFocusedButton(QObject *watched, const QKeyEvent *key)
    {
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled())
            return false;
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }

    void selectOnEntry(QObject *watched, const QFocusEvent *focus)
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return;
        // The first focus of a window just shown is an entry; a window that
        // comes back (after a message box) keeps its selection.
        const bool fresh = m_freshWindows.remove(widget->window());
        auto *edit = qobject_cast<QLineEdit *>(widget);
        if (!edit)
            return;
        switch (focus->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason:
            edit->selectAll();
            break;
        case Qt::ActiveWindowFocusReason:
            if (fresh)
                edit->selectAll();
            break;
        default:
            // A click places the caret.
            break;
        }
    }

    QSet<QWidget *> m_freshWindows; // shown, not yet focused; compared only
};

} // namespace

void installDesktopConventions(QApplication &application)
{
    application.installEventFilter(new DesktopConventions(&application));
}

bool installSpanishToolkitTexts(QApplication &application)
{
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Spanish, QLocale::Mexico), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder))
        return false;
    QApplication::installTranslator(translator.get());
    translator.release()->setParent(&application);
    return true;
}

} // namespace pesavanti
