#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace pesavanti::login {

// Enter (key-down) in a control moves the focus to the control the function
// names; other keys behave normally. The target is only focused, never pressed.
void moverConEnter(QWidget *control, std::function<QWidget *()> destino);

} // namespace pesavanti::login
