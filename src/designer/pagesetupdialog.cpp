/*
 * Builds the editors for paper, margins and the label catalogue, and keeps the setup being edited
 * in m_setup. Each editor's handler first pulls the editors' values into m_setup with
 * readEditors(), then passes m_setup through one of the with...() functions of the page setup and
 * shows the result with display(). display() blocks the editors' signals while it writes them, so
 * showing a setup never starts another round of handlers. The catalogue list is filled by
 * listStocks() from the search text, and each item carries its product's index in m_stocks.
 * accept() checks the setup with pageSetupProblem() and keeps the dialog open with a message when
 * the setup is not usable.
 */
#include "designer/pagesetupdialog.h"

#include "designer/decimalspinbox.h"
#include "designer/labelsizes.h"
#include "platform/prompts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pesavanti::designer {

namespace {

QDoubleSpinBox *millimetreBox(double maximum)
{
    // One decimal shows tenths of a millimetre. Keyboard tracking makes valueChanged fire on each
    // keystroke, so a side being typed updates the setup as it is typed.
    DecimalSpinBox *box = newMillimetreBox(0, maximum);
    box->setDecimals(1);
    box->setKeyboardTracking(true);
    return box;
}

} // namespace

PageSetupDialog::PageSetupDialog(const PageSetup &setup, QWidget *parent,
                                 const QString &stockFolder)
    : QDialog(parent), m_setup(setup), m_stocks(readLabelStocks(stockFolder))
{
    setWindowTitle(QStringLiteral("Configurar página"));
    auto *layout = new QVBoxLayout(this);

    auto *paperGroup = new QGroupBox(QStringLiteral("Papel"));
    auto *paper = new QFormLayout(paperGroup);
    // Named papers (by their code), then the common label rolls (by -1 - their
    // index), then the size of the user's own.
    m_paper = new QComboBox;
    // The custom size is skipped here and added after the rolls, so it comes last.
    for (const PaperKind &kind : paperKinds()) {
        if (kind.code != CustomPaperSize)
            m_paper->addItem(kind.name, kind.code);
    }
    m_paper->insertSeparator(m_paper->count());
    const QList<LabelSize> &labels = commonLabelSizes();
    // A roll's data is -1 - i, so the rolls are all negative and never clash with a paper code.
    // For example, the third roll (i = 2) is stored as -3, and the handler on currentIndexChanged
    // turns it back into -1 - (-3) = 2.
    for (int i = 0; i < labels.size(); ++i)
        m_paper->addItem(labels[i].name, -1 - i);
    m_paper->insertSeparator(m_paper->count());
    for (const PaperKind &kind : paperKinds()) {
        if (kind.code == CustomPaperSize)
            m_paper->addItem(kind.name, kind.code);
    }
    paper->addRow(QStringLiteral("Tamaño:"), m_paper);
    m_width = millimetreBox(5000);
    m_height = millimetreBox(5000);
    paper->addRow(QStringLiteral("Ancho:"), m_width);
    paper->addRow(QStringLiteral("Alto:"), m_height);
    auto *orientation = new QHBoxLayout;
    m_portrait = new QRadioButton(QStringLiteral("Vertical"));
    m_landscape = new QRadioButton(QStringLiteral("Horizontal"));
    orientation->addWidget(m_portrait);
    orientation->addWidget(m_landscape);
    paper->addRow(QStringLiteral("Orientación:"), orientation);
    layout->addWidget(paperGroup);

    auto *marginGroup = new QGroupBox(QStringLiteral("Márgenes"));
    auto *margins = new QFormLayout(marginGroup);
    const QStringList names {QStringLiteral("Izquierdo:"), QStringLiteral("Superior:"),
                             QStringLiteral("Derecho:"), QStringLiteral("Inferior:")};
    // Index order is left, top, right, bottom, matching the arrays in display() and readEditors().
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = millimetreBox(1000);
        margins->addRow(names[i], m_margins[i]);
    }
    layout->addWidget(marginGroup);

    // The label makers' products, when their catalogue is installed.
    auto *stockGroup = new QGroupBox(QStringLiteral("Catálogo de etiquetas"));
    auto *stock = new QVBoxLayout(stockGroup);
    m_stockSearch = new QLineEdit;
    m_stockSearch->setPlaceholderText(QStringLiteral("Fabricante, número de parte o descripción"));
    m_stockSearch->setClearButtonEnabled(true);
    stock->addWidget(m_stockSearch);
    m_stockList = new QListWidget;
    m_stockList->setMinimumHeight(120);
    m_stockList->setMinimumWidth(420); // a product's whole title
    stock->addWidget(m_stockList);
    // With no catalogue the search and list are disabled and a note is shown instead; the grid
    // line below still shows a sheet's labels.
    if (m_stocks.isEmpty()) {
        m_stockSearch->setEnabled(false);
        m_stockList->setEnabled(false);
        stock->addWidget(new QLabel(
            QStringLiteral("El catálogo no está instalado (paquete glabels-data).")));
    }
    m_gridInfo = new QLabel;
    m_gridInfo->setWordWrap(true);
    stock->addWidget(m_gridInfo);
    layout->addWidget(stockGroup);
    connect(m_stockSearch, &QLineEdit::textChanged, this, &PageSetupDialog::listStocks);
    connect(m_stockList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0)
            return;
        // The item's data is the product's index in m_stocks, not the row, because the list shows
        // only the products that match the search.
        const int index = m_stockList->item(row)->data(Qt::UserRole).toInt();
        // The editors' current values go into m_setup first; withLabelStock() takes its
        // orientation from them when it names the sheet's paper code.
        readEditors();
        // A roll: one label a page, printed to its edges; a sheet: the
        // sheet, its labels in columns and rows.
        display(withLabelStock(m_setup, m_stocks.at(index)));
    });
    // The list starts out filled from an empty search.
    listStocks(QString());

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PageSetupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PageSetupDialog::reject);

    // A code of 0 or more is a named paper, set by withPaperSize(), where the custom size keeps
    // the current sides. A negative code is a roll, set by withLabelSize(), which also clears the
    // margins and the grid.
    connect(m_paper, &QComboBox::currentIndexChanged, this, [this] {
        readEditors();
        const int choice = m_paper->currentData().toInt();
        if (choice >= 0)
            display(withPaperSize(m_setup, choice));
        else
            display(withLabelSize(m_setup, commonLabelSizes().at(-1 - choice).sizeMm));
    });
    // Only the landscape button is connected: toggled reports both its checking and its
    // unchecking. withOrientation() swaps the sides only when they disagree with the choice.
    connect(m_landscape, &QRadioButton::toggled, this, [this](bool on) {
        readEditors();
        display(withOrientation(m_setup, on));
    });
    // Typing a size of one's own makes the paper custom; the orientation
    // follows the sides.
    for (QDoubleSpinBox *side : {m_width, m_height}) {
        // For example, typing 300 as the width of an upright A4 gives 300 x 297: the paper becomes
        // custom and, the sheet now being wider than tall, landscape.
        connect(side, &QDoubleSpinBox::valueChanged, this, [this] {
            readEditors();
            display(withSize(withPaperSize(m_setup, CustomPaperSize), m_setup.paperMm));
        });
    }
    // Passed through withSize() so the orientation shown comes from the sides, not from the flag
    // the caller's setup carried.
    display(withSize(setup, setup.paperMm)); // the orientation its sides say
}

void PageSetupDialog::listStocks(const QString &search)
{
    // Clearing and refilling would otherwise emit currentRowChanged, and that handler applies a
    // product to the setup.
    const QSignalBlocker quiet(m_stockList);
    m_stockList->clear();
    // A long list is of no use before a word narrows it.
    constexpr int MaxListed = 300;
    // At most 300 matches are listed; any further matches are left out until the search narrows
    // them.
    for (int index : findLabelStocks(m_stocks, search).mid(0, MaxListed)) {
        auto *item = new QListWidgetItem(m_stocks.at(index).title(), m_stockList);
        item->setData(Qt::UserRole, index);
    }
}

void PageSetupDialog::display(const PageSetup &setup)
{
    // m_setup takes the shown setup first; readEditors() later reads it back from the editors.
    m_setup = setup;
    const QList<QWidget *> editors {m_paper,      m_width,      m_height,
                                    m_portrait,   m_landscape,  m_margins[0],
                                    m_margins[1], m_margins[2], m_margins[3]};
    // The blockers live until display() returns, so writing the editors here does not call back
    // into the handlers that call display().
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QWidget *editor : editors)
        blockers.push_back(std::make_unique<QSignalBlocker>(editor));
    // A custom paper whose sides equal a common roll is shown as that roll's entry.
    int index = m_paper->findData(setup.paperSize);
    if (setup.paperSize == CustomPaperSize) {
        const int label = commonLabelSizeIndex(setup.paperMm);
        if (label >= 0)
            index = m_paper->findData(-1 - label);
    }
    if (index < 0) {
        // A paper code not offered by name keeps its sides, shown as custom.
        index = m_paper->findData(CustomPaperSize);
    }
    m_paper->setCurrentIndex(index);
    // A side being typed keeps its text as typed.
    if (m_width->value() != setup.paperMm.width())
        m_width->setValue(setup.paperMm.width());
    if (m_height->value() != setup.paperMm.height())
        m_height->setValue(setup.paperMm.height());
    // Both buttons are set because, with signals blocked, nothing else would keep them in step.
    m_portrait->setChecked(!setup.landscape);
    m_landscape->setChecked(setup.landscape);
    const double margins[4] = {setup.leftMm, setup.topMm, setup.rightMm, setup.bottomMm};
    for (int i = 0; i < 4; ++i)
        m_margins[i]->setValue(margins[i]);
    const LabelGrid &grid = setup.grid;
    // Label sizes are shown to four significant digits and gaps to three, with the locale's
    // decimal sign.
    m_gridInfo->setText(
        grid.isSheet()
            ? QStringLiteral("Hoja de %1 x %2 etiquetas de %3 x %4 mm (separación %5 x %6 mm): "
                             "se diseña una etiqueta y se imprime con datos, una por fila.")
                  .arg(grid.columns)
                  .arg(grid.rows)
                  .arg(QLocale().toString(grid.labelMm.width(), 'g', 4),
                       QLocale().toString(grid.labelMm.height(), 'g', 4),
                       QLocale().toString(grid.gapMm.width(), 'g', 3),
                       QLocale().toString(grid.gapMm.height(), 'g', 3))
            : QString());
    m_gridInfo->setVisible(grid.isSheet());
}

void PageSetupDialog::readEditors()
{
    // The paper code and orientation are kept in m_setup as they change.
    m_setup.paperMm = QSizeF(m_width->value(), m_height->value());
    m_setup.leftMm = m_margins[0]->value();
    m_setup.topMm = m_margins[1]->value();
    m_setup.rightMm = m_margins[2]->value();
    m_setup.bottomMm = m_margins[3]->value();
    // The orientation always follows the sides read back, whatever the radio buttons say.
    m_setup.landscape = isLandscape(m_setup.paperMm);
}

void PageSetupDialog::accept()
{
    // The margin boxes have no handler of their own, so a margin just typed reaches m_setup only
    // through this call.
    readEditors();
    const QString problem = pageSetupProblem(m_setup);
    if (!problem.isEmpty()) {
        // The dialog stays open so the user can correct the setup.
        Prompts::information(this, problem);
        return;
    }
    QDialog::accept();
}

} // namespace pesavanti::designer
