#include "station/exitevents.h"

#include <QApplication>
#include <QFocusEvent>
#include <QScopeGuard>
#include <QWidget>

namespace pesavanti::station {

void ExitEvents::watch(QWidget *control, std::function<void()> onExit)
{
    m_handlers.insert(control, std::move(onExit));
    control->installEventFilter(this);
}

void ExitEvents::passOverFor(QWidget *target)
{
    m_passOverFor.append(target);
}

bool ExitEvents::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        m_active = qobject_cast<QWidget *>(watched);
    } else if (event->type() == QEvent::FocusOut && watched == m_active) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            m_active = nullptr;
            // A handler that disables or refocuses controls moves the focus
            // itself; those moves are the handler's doing, not the clerk's.
            if (m_handling)
                return QObject::eventFilter(watched, event);
            // The focus widget is already the new one when the old one
            // hears that it lost the focus.
            if (m_passOverFor.contains(QApplication::focusWidget()))
                return QObject::eventFilter(watched, event);
            if (const auto handler = m_handlers.value(watched)) {
                m_handling = true;
                const auto done = qScopeGuard([this] { m_handling = false; });
                handler();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pesavanti::station
