#include "station/keyfilter.h"

#include <QKeyEvent>

namespace pesavanti::station {

bool KeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        const bool navigation = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (!text.isEmpty() && !navigation && key->key() != Qt::Key_Backspace) {
            for (const QChar c : text) {
                if (!m_allowed.contains(c))
                    return true; // dropped
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pesavanti::station
