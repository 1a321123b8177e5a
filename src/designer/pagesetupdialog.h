#pragma once

#include "designer/labelstocks.h"
#include "designer/pagesetup.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QDoubleSpinBox;
class QRadioButton;

namespace pesavanti::designer {

// Paper size, orientation and margins of a page; a label of the label
// makers' catalogue, searched by maker, part number or description, sets
// the page to its label (a roll) or to its sheet of labels. Works on a PageSetup only:
// the caller applies the result.
class PageSetupDialog : public QDialog {
    Q_OBJECT

public:
    // `stockFolder`: where the catalogue is read from.
    explicit PageSetupDialog(const PageSetup &setup, QWidget *parent = nullptr,
                             const QString &stockFolder = LabelStockFolder);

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

    QLineEdit *stockSearch() const { return m_stockSearch; }
    QListWidget *stockList() const { return m_stockList; }

    void accept() override;

private:
    void display(const PageSetup &setup);
    void readEditors();
    void listStocks(const QString &search);

    PageSetup m_setup;
    QComboBox *m_paper = nullptr;
    QDoubleSpinBox *m_width = nullptr;
    QDoubleSpinBox *m_height = nullptr;
    QRadioButton *m_portrait = nullptr;
    QRadioButton *m_landscape = nullptr;
    QDoubleSpinBox *m_margins[4] = {};
    QList<LabelStock> m_stocks;
    QLineEdit *m_stockSearch = nullptr;
    QListWidget *m_stockList = nullptr;
    QLabel *m_gridInfo = nullptr; // the sheet's labels, when several
};

} // namespace pesavanti::designer
