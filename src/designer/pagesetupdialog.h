#pragma once

#include "designer/pagesetup.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

namespace pesavanti::designer {

// Paper size, orientation and margins of a page. Works on a PageSetup only:
// the caller applies the result.
class PageSetupDialog : public QDialog {
    Q_OBJECT

public:
    explicit PageSetupDialog(const PageSetup &setup, QWidget *parent = nullptr);

    PageSetup setup() const { return m_setup; }

    // The editors, for tests.
    QComboBox *paperBox() const { return m_paper; }
    QDoubleSpinBox *widthBox() const { return m_width; }
    QDoubleSpinBox *heightBox() const { return m_height; }
    QRadioButton *landscapeButton() const { return m_landscape; }
    QDoubleSpinBox *marginBox(int index) const
    {
        return m_margins[index];
    } // left, top, right, bottom

    void accept() override;

private:
    void display(const PageSetup &setup);
    void readEditors();

    PageSetup m_setup;
    QComboBox *m_paper = nullptr;
    QDoubleSpinBox *m_width = nullptr;
    QDoubleSpinBox *m_height = nullptr;
    QRadioButton *m_portrait = nullptr;
    QRadioButton *m_landscape = nullptr;
    QDoubleSpinBox *m_margins[4] = {};
};

} // namespace pesavanti::designer
