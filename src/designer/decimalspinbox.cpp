/*
 * A QDoubleSpinBox that reads a decimal comma as a point, plus a factory for millimetre boxes.
 */
#include "designer/decimalspinbox.h"

namespace pesavanti::designer {

DecimalSpinBox::DecimalSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    // In the C locale the point is the decimal separator, and with group separators hidden no
    // comma is shown.
    setLocale(QLocale::c());
    setGroupSeparatorShown(false);
}

QValidator::State DecimalSpinBox::validate(QString &input, int &pos) const
{
    // The replaced text is what the box keeps, so typing "6,5" shows "6.5".
    input.replace(QLatin1Char(','), QLatin1Char('.'));
    return QDoubleSpinBox::validate(input, pos);
}

double DecimalSpinBox::valueFromText(const QString &text) const
{
    return QDoubleSpinBox::valueFromText(QString(text).replace(QLatin1Char(','), QLatin1Char('.')));
}

DecimalSpinBox *newMillimetreBox(double minimum, double maximum)
{
    auto *box = new DecimalSpinBox;
    box->setRange(minimum, maximum);
    box->setDecimals(2);
    box->setSuffix(QStringLiteral(" mm"));
    box->setKeyboardTracking(false);
    return box;
}

} // namespace pesavanti::designer
