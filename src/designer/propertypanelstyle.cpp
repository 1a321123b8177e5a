// The property panel's appearance group: colours of text, fill and line,
// rotation, word wrap and the display format of a text.
#include "designer/propertypanel.h"

#include "designer/labeldocument.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSpinBox>
#include <QToolButton>

namespace pesavanti::designer {

using labels::ObjectKind;
using labels::ReportObject;

namespace {

// The colours a label maker picks most, then "Otro color…".
const std::pair<const char *, QColor> CommonColours[] = {
    {"Negro", Qt::black},           {"Blanco", Qt::white},        {"Rojo", QColor(200, 0, 0)},
    {"Verde", QColor(0, 130, 0)},   {"Azul", QColor(0, 60, 180)}, {"Amarillo", QColor(250, 210, 0)},
    {"Naranja", QColor(240, 120, 0)}, {"Gris", Qt::gray}};

// Draws a 16 px square icon for a colour menu entry or button: the colour fills it inside a dark
// grey frame, and an invalid QColor, meaning no colour, is drawn as transparent.
QIcon swatch(const QColor &colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour.isValid() ? colour : QColor(Qt::transparent));
    QPainter painter(&pixmap);
    painter.setPen(Qt::darkGray);
    // With a 1 px pen, a rectangle from 0,0 to 15,15 fills the outer ring of the 16 px pixmap
    // exactly.
    painter.drawRect(0, 0, 15, 15);
    if (!colour.isValid())
        painter.drawLine(0, 15, 15, 0); // no colour: crossed out
    return QIcon(pixmap);
}

} // namespace

// Builds the menu with an optional "Sin color" entry, the common colours, then a dialog for any
// other colour. Every entry goes through apply with the same description. The edit returns false
// when the target already holds the choice, so picking the current colour records nothing. The
// accessor returns a reference into the object that apply edits, which is how one builder serves
// the text, fill and line colours.
QToolButton *PropertyPanel::colourButton(const QString &description, bool allowsNone,
                                         const std::function<QColor &(ReportObject &)> &colour)
{
    auto *button = new QToolButton;
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *menu = new QMenu(button);
    // Captures description and colour by value because set lives on in each action's slot after
    // this call returns.
    auto set = [this, description, colour](const QColor &chosen) {
        apply(description, [&](ReportObject &o) {
            QColor &target = colour(o);
            if (target == chosen)
                return false;
            target = chosen;
            return true;
        });
    };
    if (allowsNone)
        connect(menu->addAction(swatch(QColor()), QStringLiteral("Sin color")), &QAction::triggered,
                this, [set] { set(QColor()); });
    for (const auto &[name, value] : CommonColours)
        connect(menu->addAction(swatch(value), QString::fromUtf8(name)), &QAction::triggered, this,
                [set, value = value] { set(value); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Otro color…")), &QAction::triggered, this,
            [this, set, button] {
                // The dialog opens on the colour that showColour last stored in the button's
                // "colour" property. Cancelling returns an invalid colour, which is ignored, so
                // cancelling never clears the colour.
                const QColor chosen = QColorDialog::getColor(
                    button->property("colour").value<QColor>(), this, QStringLiteral("Color"));
                if (chosen.isValid())
                    set(chosen);
            });
    button->setMenu(menu);
    return button;
}

// Stores the colour for the dialog and shows its swatch and a name: the Spanish caption of a
// matching common colour, otherwise its #rrggbb name, or "Sin color" when invalid.
void PropertyPanel::showColour(QToolButton *button, const QColor &colour)
{
    button->setProperty("colour", colour);
    button->setIcon(swatch(colour));
    QString name = colour.isValid() ? colour.name() : QStringLiteral("Sin color");
    // For example, QColor(200, 0, 0) reads "Rojo", while (201, 0, 0) reads "#c90000".
    for (const auto &[caption, value] : CommonColours) {
        if (value == colour)
            name = QString::fromUtf8(caption);
    }
    button->setText(name);
}

QGroupBox *PropertyPanel::buildAppearanceGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Apariencia"));
    auto *form = new QFormLayout(group);
    // Text and line colours pass false, so only the fill offers "Sin color".
    m_textColour = colourButton(QStringLiteral("Cambiar color del texto"), false,
                                [](ReportObject &o) -> QColor & { return o.font.color; });
    form->addRow(QStringLiteral("Texto:"), m_textColour);
    m_fillColour = colourButton(QStringLiteral("Cambiar relleno"), true,
                                [](ReportObject &o) -> QColor & { return o.fill; });
    form->addRow(QStringLiteral("Relleno:"), m_fillColour);
    m_lineColour = colourButton(QStringLiteral("Cambiar color de línea"), false,
                                [](ReportObject &o) -> QColor & { return o.frame.color; });
    form->addRow(QStringLiteral("Línea:"), m_lineColour);

    // Quarter turns by name; any other angle typed.
    m_rotation = new QComboBox;
    m_rotation->setEditable(true);
    m_rotation->addItems({QStringLiteral("0"), QStringLiteral("90"), QStringLiteral("180"),
                          QStringLiteral("270")});
    m_rotation->setValidator(new QIntValidator(0, 359, m_rotation));
    form->addRow(QStringLiteral("Rotación:"), m_rotation);
    // Fires on every keystroke and on setCurrentText in reloadAppearance. Typing 270 applies 2, 27
    // and then 270 in turn. A reload writes nothing because the edit returns false when the angle
    // is unchanged.
    connect(m_rotation, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        bool ok = false;
        const int degrees = text.toInt(&ok);
        // Empty or partly typed text fails toInt and changes nothing.
        if (!ok || degrees < 0 || degrees > 359)
            return;
        apply(QStringLiteral("Cambiar rotación"), [degrees](ReportObject &o) {
            if (o.rotation == degrees)
                return false;
            o.rotation = degrees;
            return true;
        });
    });

    m_wordWrap = new QCheckBox(QStringLiteral("Varias líneas"));
    m_wordWrap->setToolTip(QStringLiteral("El texto pasa a la línea siguiente al llegar al borde."));
    form->addRow(m_wordWrap);
    bindFlag(m_wordWrap, QStringLiteral("Cambiar ajuste de línea"),
             [](ReportObject &o) -> bool & { return o.wordWrap; });

    // The engine's display formats: a number with two decimals, a date...
    m_format = new QComboBox;
    m_format->setEditable(true);
    // Each item carries the engine's kind and format string. The empty list of "Sin formato"
    // becomes DisplayKind::Text with an empty format.
    m_format->addItem(QStringLiteral("Sin formato"), QStringList {});
    m_format->addItem(QStringLiteral("Número con 2 decimales"),
                      QStringList {QStringLiteral("fkNumeric"), QStringLiteral("%2.2f")});
    m_format->addItem(QStringLiteral("Número con 3 decimales"),
                      QStringList {QStringLiteral("fkNumeric"), QStringLiteral("%2.3f")});
    m_format->addItem(QStringLiteral("Fecha dd/mm/aaaa"),
                      QStringList {QStringLiteral("fkDateTime"), QStringLiteral("dd/mm/yyyy")});
    m_format->addItem(QStringLiteral("Hora hh:nn"),
                      QStringList {QStringLiteral("fkDateTime"), QStringLiteral("hh:nn")});
    // Text typed into the editable box is not added as a new item.
    m_format->setInsertPolicy(QComboBox::NoInsert);
    // Narrow: the panel keeps its width.
    m_format->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_format->setMinimumContentsLength(10);
    m_rotation->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_rotation->setMinimumContentsLength(4);
    form->addRow(QStringLiteral("Formato:"), m_format);
    // activated is emitted only for the user's choice, not for setCurrentIndex during a reload.
    connect(m_format, &QComboBox::activated, this, [this](int index) {
        const QStringList chosen = m_format->itemData(index).toStringList();
        // Any kind other than "fkNumeric" is taken as DateTime.
        const labels::DisplayKind kind = chosen.isEmpty() ? labels::DisplayKind::Text
            : chosen.first() == QLatin1String("fkNumeric") ? labels::DisplayKind::Numeric
                                                           : labels::DisplayKind::DateTime;
        // value(1) yields an empty string when the list has fewer than two entries.
        const QString format = chosen.value(1);
        apply(QStringLiteral("Cambiar formato"), [kind, format](ReportObject &o) {
            if (o.displayFormatKind == kind && o.displayFormat == format)
                return false;
            o.displayFormatKind = kind;
            o.displayFormat = format;
            return true;
        });
    });
    return group;
}

// Shows only the fields that suit the object's kind. Texts show all three colours, word wrap and
// format; barcodes show the text colour; shapes show fill and line; lines show the line colour.
// Rotation always shows.
void PropertyPanel::reloadAppearance(const ReportObject &object)
{
    const ObjectKind kind = object.kind;
    const bool text = kind == ObjectKind::Text;
    m_textColour->setVisible(text || kind == ObjectKind::Barcode);
    m_fillColour->setVisible(kind == ObjectKind::Text || kind == ObjectKind::Shape);
    m_lineColour->setVisible(kind == ObjectKind::Line || kind == ObjectKind::Shape || text);
    for (QWidget *textOnly : {static_cast<QWidget *>(m_wordWrap), static_cast<QWidget *>(m_format)})
        textOnly->setVisible(text);
    // A QFormLayout does not hide a row's label with its field, so each label follows its field.
    // isVisibleTo(m_appearanceGroup) keeps this right while the group itself is hidden. Word wrap
    // has no label.
    auto *form = static_cast<QFormLayout *>(m_appearanceGroup->layout());
    for (QWidget *field : {static_cast<QWidget *>(m_textColour), static_cast<QWidget *>(m_fillColour),
                           static_cast<QWidget *>(m_lineColour), static_cast<QWidget *>(m_format)}) {
        if (QWidget *label = form->labelForField(field))
            label->setVisible(field->isVisibleTo(m_appearanceGroup));
    }
    showColour(m_textColour, object.font.color);
    showColour(m_fillColour, object.fill);
    showColour(m_lineColour, object.frame.color);
    // This emits currentTextChanged, and the resulting apply records nothing because the angle is
    // equal.
    m_rotation->setCurrentText(QString::number(object.rotation));
    m_wordWrap->setChecked(object.wordWrap);
    // Picks the last item whose format string matches, without comparing the kind. It stays at 0,
    // "Sin formato", for a Text kind or an unlisted format. For example, "%2.2f" with a Numeric
    // kind selects item 1.
    int format = 0;
    for (int i = 1; i < m_format->count(); ++i) {
        if (m_format->itemData(i).toStringList().value(1) == object.displayFormat
            && object.displayFormatKind != labels::DisplayKind::Text)
            format = i;
    }
    m_format->setCurrentIndex(format);
}

} // namespace pesavanti::designer
