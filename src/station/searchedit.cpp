#include "station/searchedit.h"

#include <QAction>
#include <QKeyEvent>
#include <QStyle>

namespace pesavanti::station {

SearchEdit::SearchEdit(QWidget *parent) : QLineEdit(parent)
{
    QAction *button
        = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(button, &QAction::triggered, this, &SearchEdit::searchRequested);
}

void SearchEdit::keyPressEvent(QKeyEvent *event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (event->key() == Qt::Key_F4
        || (alt && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up))) {
        event->accept();
        emit searchRequested();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SearchEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    emit clicked();
}

} // namespace pesavanti::station
