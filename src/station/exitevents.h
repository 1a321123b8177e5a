#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace pesavanti::station {

// Calls a control's exit handler when the focus leaves it for another control
// of the same window, the way the station's handlers expect: only a control
// that really had the focus is exited (a control that is passed over while a
// handler moves the focus elsewhere is not), and the focus moving to another
// window (a message box, a dialog) is no exit. A focus move made while an
// exit handler runs is never an exit of its own.
class ExitEvents : public QObject {
    Q_OBJECT

public:
    explicit ExitEvents(QObject *parent = nullptr) : QObject(parent) { }

    void watch(QWidget *control, std::function<void()> onExit);
    // The focus going to `target` is no exit of the control it leaves: the
    // target discards whatever the controls hold (the "Nuevo artículo"
    // button), so the exit's checks and messages must not stand in its way.
    void passOverFor(QWidget *target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHash<QObject *, std::function<void()>> m_handlers;
    QList<QPointer<QWidget>> m_passOverFor;
    QPointer<QWidget> m_active;
    bool m_handling = false;
};

} // namespace pesavanti::station
