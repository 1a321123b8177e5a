#pragma once

#include <QLineEdit>

namespace pesavanti::station {

// A text field with a search button at its end (a down arrow). F4, Alt+Down,
// Alt+Up and the button raise searchRequested(); a click in the field selects
// its whole text.
class SearchEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit SearchEdit(QWidget *parent = nullptr);

signals:
    void searchRequested();
    void clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace pesavanti::station
