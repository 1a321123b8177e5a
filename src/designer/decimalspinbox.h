#pragma once

#include <QDoubleSpinBox>

namespace pesavanti::designer {

// A number box that reads "6,5" and "6.5" alike (a comma is never taken for
// a thousands separator): a decimal comma is typed as often as a point.
class DecimalSpinBox : public QDoubleSpinBox {
public:
    explicit DecimalSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    double valueFromText(const QString &text) const override;
};

// A box in millimetres, two decimals, from `minimum` to `maximum`, that
// reports its value once it is typed in (not at each key).
DecimalSpinBox *newMillimetreBox(double minimum, double maximum);

} // namespace pesavanti::designer
