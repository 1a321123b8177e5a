#include "station/keyfilter.h"

#include <QKeyEvent>

namespace pesavanti::station {

bool KeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Only typed characters are filtered: editing and moving keys
        // (Backspace, Delete, Tab, Enter...) carry control codes or nothing.
        const bool typed = !text.isEmpty() && text.front().isPrint();
        if (typed) {
            for (const QChar c : text) {
                if (!m_allowed.contains(c))
                    return true; // dropped
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pesavanti::station
