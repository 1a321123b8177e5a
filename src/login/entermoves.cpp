#include "login/entermoves.h"

#include <QKeyEvent>
#include <QWidget>

namespace pesavanti::login {

namespace {

class EnterFilter : public QObject {
public:
    EnterFilter(std::function<QWidget *()> destino, QObject *parent)
        : QObject(parent), m_destino(std::move(destino))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (QWidget *target = m_destino(); target && target->isEnabled())
                    target->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<QWidget *()> m_destino;
};

} // namespace

void moverConEnter(QWidget *control, std::function<QWidget *()> destino)
{
    control->installEventFilter(new EnterFilter(std::move(destino), control));
}

} // namespace pesavanti::login
