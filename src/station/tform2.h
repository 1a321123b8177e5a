#pragma once

#include <QDialog>

namespace pesavanti::station {

// The about window: borderless, one picture (the product card); a click on
// the picture closes it.
class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);

    // The product card shown by the window.
    static QImage productCard();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace pesavanti::station
