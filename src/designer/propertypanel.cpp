/*
 * Edits the selected object's properties from one panel of grouped editors. Every editor's change
 * goes through apply. apply runs a small edit function on a copy of each selected object of the
 * current object's kind and hands the changed ones to the document as one undoable step. The
 * document's changed and selectionChanged signals call reload, which refills the editors with
 * their signals blocked and shows only the groups that fit the object's kind. Text and expression
 * editors share a merge key for a typing session. The session begins at the first keystroke and
 * ends on leaving the editor or changing the selection.
 */
#include "designer/propertypanel.h"

#include "common/error.h"
#include "designer/barcodetypes.h"
#include "designer/commands.h"
#include "designer/decimalspinbox.h"
#include "designer/expressiondialog.h"
#include "designer/insertpalette.h"
#include "designer/labeldocument.h"
#include "labels/paint/barcode.h"
#include "platform/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

namespace pesavanti::designer {

using labels::ObjectKind;
using labels::ReportObject;

namespace {

// Texts keep Windows line breaks in the file; the editor shows plain ones.
QString forEditor(QString text)
{
    // Example: "A\r\nB" shows as two lines joined by a plain break, and fromEditor turns that back
    // into "A\r\nB" when it is written to the object.
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QString fromEditor(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

// Its lowest value stands for "the selected objects differ": shown blank.
QDoubleSpinBox *millimetreBox(double minimum)
{
    // The box goes one below the real minimum. That lowest value is the blank marker, which reload
    // sets for values that differ and which the geometry handlers ignore.
    DecimalSpinBox *box = newMillimetreBox(minimum - 1, 2000);
    box->setSpecialValueText(QStringLiteral(" "));
    return box;
}

// The line styles offered, as the file names them.
const std::pair<const char *, const char *> FrameStyles[] = {
    {"Continua", "fsSolid"},         {"Guiones", "fsDash"},
    {"Puntos", "fsDot"},             {"Guion y punto", "fsDashDot"},
    {"Guion y dos puntos", "fsDashDotDot"}, {"Doble", "fsDouble"}};

// Kinds without a name of their own fall through to "Objeto".
QString kindName(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text:
        return QStringLiteral("Texto");
    case ObjectKind::Barcode:
        return QStringLiteral("Código de barras");
    case ObjectKind::Line:
        return QStringLiteral("Línea");
    case ObjectKind::Shape:
        return QStringLiteral("Forma");
    case ObjectKind::Picture:
        return QStringLiteral("Imagen");
    case ObjectKind::CheckBox:
        return QStringLiteral("Casilla");
    case ObjectKind::Gradient:
    case ObjectKind::RichText:
    case ObjectKind::Table:
    case ObjectKind::Other:
        break;
    }
    return QStringLiteral("Objeto");
}

} // namespace

PropertyPanel::PropertyPanel(LabelDocument &document, QWidget *parent)
    : QWidget(parent), m_document(document)
{
    // A replaceable member. By default it asks for a picture with a file dialog, which gives an
    // empty string when cancelled.
    askPictureFile = [](QWidget *owner) {
        return QFileDialog::getOpenFileName(
            owner, QStringLiteral("Cargar imagen"), QString(),
            QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.bmp *.gif)"));
    };
    // The editors must exist before the signals that reload them are connected. The final reload
    // fills them for the current selection.
    build();
    connect(&m_document, &LabelDocument::changed, this, &PropertyPanel::reload);
    connect(&m_document, &LabelDocument::selectionChanged, this, [this] {
        // Typing into a newly selected object starts a new step instead of merging into the
        // previous object's step.
        m_typingKey = 0;
        reload();
    });
    reload();
}

void PropertyPanel::build()
{
    // Every group is built once here; reload later shows or hides each group by kind.
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel;
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    layout->addWidget(m_title);

    m_geometryGroup = new QGroupBox(QStringLiteral("Posición y tamaño"));
    auto *geometry = new QFormLayout(m_geometryGroup);
    const QStringList names {QStringLiteral("Izquierda:"), QStringLiteral("Arriba:"),
                             QStringLiteral("Ancho:"), QStringLiteral("Alto:")};
    for (int i = 0; i < 4; ++i) {
        // Left and top may go down to -2000, while width and height start at 0.
        m_geometry[i] = millimetreBox(i < 2 ? -2000 : 0);
        geometry->addRow(names[i], m_geometry[i]);
        connect(m_geometry[i], &QDoubleSpinBox::valueChanged, this, [this, i](double value) {
            // The blank marker, or anything below it, is never written.
            if (value <= m_geometry[i]->minimum())
                return;
            apply(QStringLiteral("Cambiar posición"), [i, value](ReportObject &o) {
                QRectF r = o.geometry;
                const double current[4] = {r.left(), r.top(), r.width(), r.height()};
                // Adding 1 to both sides lets qFuzzyCompare handle zero. A value equal to the
                // current one makes no step.
                if (qFuzzyCompare(1 + current[i], 1 + value))
                    return false;
                // Moving keeps the size, and setting a size keeps the left and top edges.
                if (i == 0)
                    r.moveLeft(value);
                else if (i == 1)
                    r.moveTop(value);
                else if (i == 2)
                    r.setWidth(value);
                else
                    r.setHeight(value);
                o.geometry = r;
                return true;
            });
        });
    }
    // In the order of labels::ObjectAlign, as a label maker reads them.
    m_align = new QComboBox;
    // Each item carries its enum value as data, so reload finds it with findData rather than by
    // index.
    const std::pair<const char *, labels::ObjectAlign> aligns[] = {
        {"Ninguno", labels::ObjectAlign::None},
        {"A la izquierda", labels::ObjectAlign::Left},
        {"A la derecha", labels::ObjectAlign::Right},
        {"Arriba", labels::ObjectAlign::Top},
        {"Abajo", labels::ObjectAlign::Bottom},
        {"Todo el ancho", labels::ObjectAlign::Width},
        {"Todo el alto", labels::ObjectAlign::Height},
        {"Todo el espacio libre", labels::ObjectAlign::Client},
        {"Centrado", labels::ObjectAlign::Center}};
    for (const auto &[name, align] : aligns)
        m_align->addItem(QString::fromUtf8(name), int(align));
    m_align->setToolTip(QStringLiteral("Dónde va el objeto en su banda o en la etiqueta, "
                                       "como lo coloca el motor al imprimir."));
    geometry->addRow(QStringLiteral("Ajuste:"), m_align);
    connect(m_align, &QComboBox::currentIndexChanged, this, [this](int index) {
        // No item (index -1) changes nothing.
        if (index < 0)
            return;
        const auto align = labels::ObjectAlign(m_align->itemData(index).toInt());
        apply(QStringLiteral("Cambiar ajuste"), [align](ReportObject &o) {
            if (o.align == align)
                return false;
            o.align = align;
            return true;
        });
    });
    layout->addWidget(m_geometryGroup);
    layout->addWidget(m_textGroup = buildTextGroup());
    layout->addWidget(m_barcodeGroup = buildBarcodeGroup());
    layout->addWidget(m_frameGroup = buildFrameGroup());
    layout->addWidget(m_pictureGroup = buildPictureGroup());
    layout->addWidget(m_shapeGroup = buildShapeGroup());
    layout->addWidget(m_checkBoxGroup = buildCheckBoxGroup());
    layout->addWidget(m_appearanceGroup = buildAppearanceGroup());
    layout->addStretch();
}

QGroupBox *PropertyPanel::buildTextGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Texto"));
    auto *form = new QFormLayout(group);
    m_text = new QPlainTextEdit;
    m_text->setTabChangesFocus(true);
    m_text->setMaximumHeight(90);
    // As wide as the group, whatever its own preference.
    m_text->setSizePolicy(QSizePolicy::Ignored, m_text->sizePolicy().verticalPolicy());
    // The filter ends the typing session when this editor loses focus.
    m_text->installEventFilter(this);
    // The text takes the group's whole width, under its label.
    form->addRow(new QLabel(QStringLiteral("Texto o expresión:")));
    form->addRow(m_text);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // Each keystroke applies at once, and all keystrokes of one session pass the same
        // m_typingKey with their change.
        typingStarted();
        const QString text = fromEditor(m_text->toPlainText());
        apply(
            QStringLiteral("Cambiar texto"),
            [&text](ReportObject &o) {
                if (o.text == text)
                    return false;
                o.text = text;
                return true;
            },
            m_typingKey);
    });

    m_fontName = new QFontComboBox;
    // Font names are long: the box need not fit the longest.
    m_fontName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_fontName->setMinimumContentsLength(14);
    form->addRow(QStringLiteral("Fuente:"), m_fontName);
    connect(m_fontName, &QFontComboBox::currentFontChanged, this, [this](const QFont &font) {
        apply(QStringLiteral("Cambiar fuente"), [&font](ReportObject &o) {
            // The font is stored by family name, so choosing the family already stored makes no
            // step.
            if (o.font.name == font.family())
                return false;
            o.font.name = font.family();
            return true;
        });
    });
    m_fontSize = new QSpinBox;
    m_fontSize->setRange(1, 500);
    m_fontSize->setSuffix(QStringLiteral(" pt"));
    // With keyboard tracking off, a typed size applies only when confirmed, so typing 12 makes no
    // step at size 1.
    m_fontSize->setKeyboardTracking(false);
    form->addRow(QStringLiteral("Tamaño:"), m_fontSize);
    connect(m_fontSize, &QSpinBox::valueChanged, this, [this](int points) {
        // Files keep whole pixels of 96 dpi.
        const double pixels = std::round(points * 96.0 / 72.0);
        // Example: 10 pt gives 13.33, stored as 13 px. Reload shows round(13 × 72 / 96) = 10 pt
        // again.
        apply(QStringLiteral("Cambiar tamaño de letra"), [pixels](ReportObject &o) {
            if (o.font.heightPx == pixels)
                return false;
            o.font.heightPx = pixels;
            return true;
        });
    });
    m_bold = new QCheckBox(QStringLiteral("Negrita"));
    m_italic = new QCheckBox(QStringLiteral("Cursiva"));
    form->addRow(m_bold);
    form->addRow(m_italic);
    // Captureless lambdas that return a reference to the flag convert to the function pointer
    // bindFlag takes.
    bindFlag(m_bold, QStringLiteral("Cambiar negrita"),
             [](ReportObject &o) -> bool & { return o.font.bold; });
    bindFlag(m_italic, QStringLiteral("Cambiar cursiva"),
             [](ReportObject &o) -> bool & { return o.font.italic; });

    // In the order of the model's alignments.
    m_hAlign = new QComboBox;
    // bindIndex stores an item's index as the value, so this order must match the model's.
    m_hAlign->addItems({QStringLiteral("Izquierda"), QStringLiteral("Derecha"),
                        QStringLiteral("Centro"), QStringLiteral("Justificado")});
    // Long labels go above their boxes, to keep the panel narrow.
    form->addRow(new QLabel(QStringLiteral("Alineación horizontal:")));
    form->addRow(m_hAlign);
    bindIndex(m_hAlign, QStringLiteral("Cambiar alineación"), &ReportObject::hAlign);
    m_vAlign = new QComboBox;
    m_vAlign->addItems(
        {QStringLiteral("Arriba"), QStringLiteral("Abajo"), QStringLiteral("Centro")});
    form->addRow(new QLabel(QStringLiteral("Alineación vertical:")));
    form->addRow(m_vAlign);
    bindIndex(m_vAlign, QStringLiteral("Cambiar alineación"), &ReportObject::vAlign);

    // In the order of labels::StretchMode.
    m_stretch = new QComboBox;
    m_stretch->addItems({QStringLiteral("Fijo"), QStringLiteral("Crece con el texto"),
                         QStringLiteral("Hasta el pie")});
    m_stretch->setToolTip(QStringLiteral(
        "«Crece con el texto»: el cuadro toma el alto del texto y baja lo que está debajo, "
        "sin sacar nada de la etiqueta. «Hasta el pie»: llega al pie de su banda."));
    form->addRow(new QLabel(QStringLiteral("Alto del cuadro:")));
    form->addRow(m_stretch);
    bindIndex(m_stretch, QStringLiteral("Cambiar alto del cuadro"), &ReportObject::stretchMode);
    m_shrink = new QCheckBox(QStringLiteral("Reducir la letra hasta que quepa"));
    m_shrink->setToolTip(QStringLiteral("Un texto que no cabe en su cuadro se imprime con una "
                                        "letra más pequeña; el cuadro no cambia."));
    form->addRow(m_shrink);
    connect(m_shrink, &QCheckBox::toggled, this, [this](bool on) {
        // The model keeps the mode as a string, and only FontSize or None is written here.
        const QString shrink = on ? QStringLiteral("FontSize") : QStringLiteral("None");
        apply(QStringLiteral("Cambiar reducción de letra"), [&shrink](ReportObject &o) {
            // The comparison ignores case. An object already shrinking under another spelling, or
            // off under any other value, is left as it is.
            const bool shrinks
                = o.autoShrink.compare(QLatin1String("FontSize"), Qt::CaseInsensitive) == 0;
            if (shrinks == (shrink == QLatin1String("FontSize")))
                return false;
            o.autoShrink = shrink;
            return true;
        });
    });
    return group;
}

QGroupBox *PropertyPanel::buildFrameGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Marco"));
    auto *form = new QFormLayout(group);
    const QStringList sides {QStringLiteral("Izquierdo"), QStringLiteral("Derecho"),
                             QStringLiteral("Superior"), QStringLiteral("Inferior")};
    for (int i = 0; i < 4; ++i) {
        m_frameLines[i] = new QCheckBox(sides[i]);
        form->addRow(m_frameLines[i]);
        connect(m_frameLines[i], &QCheckBox::toggled, this, [this, i](bool on) {
            apply(QStringLiteral("Cambiar marco"), [i, on](ReportObject &o) {
                const int bit = 1 << i;
                const int lines = on ? (o.frame.lines | bit) : (o.frame.lines & ~bit);
                if (lines == o.frame.lines)
                    return false;
                o.frame.lines = lines;
                return true;
            });
        });
    }
    m_frameWidth = new QDoubleSpinBox;
    // Widths run from 0.1 to 50 px in steps of 0.5 and apply only when confirmed.
    m_frameWidth->setRange(0.1, 50);
    m_frameWidth->setDecimals(1);
    m_frameWidth->setSingleStep(0.5);
    m_frameWidth->setSuffix(QStringLiteral(" px"));
    m_frameWidth->setKeyboardTracking(false);
    form->addRow(QStringLiteral("Grosor:"), m_frameWidth);
    connect(m_frameWidth, &QDoubleSpinBox::valueChanged, this, [this](double width) {
        apply(QStringLiteral("Cambiar grosor"), [width](ReportObject &o) {
            if (qFuzzyCompare(o.frame.widthPx, width))
                return false;
            o.frame.widthPx = width;
            return true;
        });
    });
    m_frameStyle = new QComboBox;
    for (const auto &[name, style] : FrameStyles)
        m_frameStyle->addItem(QString::fromUtf8(name), QString::fromLatin1(style));
    form->addRow(QStringLiteral("Estilo:"), m_frameStyle);
    connect(m_frameStyle, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        const QString style = m_frameStyle->itemData(index).toString();
        apply(QStringLiteral("Cambiar estilo de línea"), [&style](ReportObject &o) {
            if (o.frame.style == style)
                return false;
            o.frame.style = style;
            return true;
        });
    });
    return group;
}

QGroupBox *PropertyPanel::buildBarcodeGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Código de barras"));
    auto *form = new QFormLayout(group);
    m_barType = new QComboBox;
    form->addRow(QStringLiteral("Tipo:"), m_barType);
    connect(m_barType, &QComboBox::currentIndexChanged, this, [this] {
        const QString type = m_barType->currentData().toString();
        apply(QStringLiteral("Cambiar tipo de código"), [&type](ReportObject &o) {
            // A list with no current item gives an empty type, which is never written.
            if (o.barType == type || type.isEmpty())
                return false;
            o.barType = type;
            return true;
        });
    });
    m_barcodeCheck = new QLabel;
    m_barcodeCheck->setWordWrap(true);
    m_barcodeCheck->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(m_barcodeCheck);
    m_expression = new QLineEdit;
    m_expression->installEventFilter(this);
    // A long expression is edited in a box of several lines, checked as typed.
    m_expressionButton = new QToolButton;
    m_expressionButton->setText(QStringLiteral("…"));
    m_expressionButton->setToolTip(QStringLiteral("Editar la expresión en varias líneas"));
    connect(m_expressionButton, &QToolButton::clicked, this, [this] {
        const ObjectRef selected = m_document.selection();
        if (!selected.isValid())
            return;
        // The dialog gets the selected object and the template. An accepted expression is set on
        // the line edit, whose textChanged handler applies it.
        ExpressionDialog dialog(m_document.object(selected), m_document.reportTemplate(), this);
        if (dialog.exec() == QDialog::Accepted)
            m_expression->setText(dialog.expression());
    });
    auto *expressionRow = new QHBoxLayout;
    expressionRow->addWidget(m_expression);
    expressionRow->addWidget(m_expressionButton);
    form->addRow(QStringLiteral("Expresión:"), expressionRow);
    bindExpression(m_expression, QStringLiteral("Cambiar expresión"));
    m_checkDigit = new QCheckBox(QStringLiteral("Calcular dígito verificador"));
    m_showText = new QCheckBox(QStringLiteral("Mostrar texto legible"));
    form->addRow(m_checkDigit);
    form->addRow(m_showText);
    bindFlag(m_checkDigit, QStringLiteral("Cambiar dígito verificador"),
             [](ReportObject &o) -> bool & { return o.calcCheckSum; });
    bindFlag(m_showText, QStringLiteral("Cambiar texto legible"),
             [](ReportObject &o) -> bool & { return o.showText; });
    return group;
}

QGroupBox *PropertyPanel::buildPictureGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Imagen"));
    auto *form = new QFormLayout(group);
    m_loadPicture = new QPushButton(QStringLiteral("Cargar imagen..."));
    form->addRow(m_loadPicture);
    connect(m_loadPicture, &QPushButton::clicked, this, [this] {
        const QString path = askPictureFile(this);
        // An empty path means the dialog was cancelled, so nothing loads.
        if (path.isEmpty())
            return;
        runHandler(this, [this, &path] { loadPicture(path); });
    });
    m_keepAspect = new QCheckBox(QStringLiteral("Mantener proporción"));
    form->addRow(m_keepAspect);
    bindFlag(m_keepAspect, QStringLiteral("Cambiar proporción"),
             [](ReportObject &o) -> bool & { return o.keepAspectRatio; });
    return group;
}

QGroupBox *PropertyPanel::buildShapeGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Forma"));
    auto *form = new QFormLayout(group);
    // In the order of the file's Shape values.
    m_shape = new QComboBox;
    m_shape->addItems({QStringLiteral("Rectángulo"), QStringLiteral("Rectángulo redondeado"),
                       QStringLiteral("Elipse"), QStringLiteral("Triángulo"),
                       QStringLiteral("Rombo"), QStringLiteral("Diagonal descendente"),
                       QStringLiteral("Diagonal ascendente")});
    form->addRow(QStringLiteral("Forma:"), m_shape);
    bindIndex(m_shape, QStringLiteral("Cambiar forma"), &ReportObject::shape);
    return group;
}

QGroupBox *PropertyPanel::buildCheckBoxGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Casilla"));
    auto *form = new QFormLayout(group);
    m_checked = new QCheckBox(QStringLiteral("Marcada"));
    form->addRow(m_checked);
    bindFlag(m_checked, QStringLiteral("Cambiar casilla"),
             [](ReportObject &o) -> bool & { return o.checked; });
    m_checkExpression = new QLineEdit;
    m_checkExpression->setPlaceholderText(QStringLiteral("p. ej. <PESO_ART> > 1"));
    m_checkExpression->setToolTip(
        QStringLiteral("Si se escribe, la condición decide al imprimir si la casilla va marcada."));
    m_checkExpression->installEventFilter(this);
    form->addRow(QStringLiteral("Condición:"), m_checkExpression);
    // The condition uses the same expression field as barcodes. Reload fills this editor only for
    // check boxes.
    bindExpression(m_checkExpression, QStringLiteral("Cambiar condición"));
    return group;
}

int PropertyPanel::fullWidthHint() const
{
    // Every group counts, shown or not, so the hint does not depend on the selected object's kind.
    int widest = m_title->sizeHint().width();
    for (const QGroupBox *group : {m_geometryGroup, m_textGroup, m_barcodeGroup, m_frameGroup,
                                   m_pictureGroup, m_shapeGroup, m_checkBoxGroup,
                                   m_appearanceGroup})
        widest = std::max(widest, group->sizeHint().width());
    const QMargins margins = layout()->contentsMargins();
    return widest + margins.left() + margins.right();
}

void PropertyPanel::bindExpression(QLineEdit *edit, const QString &description)
{
    // Same typing-session rule as the text editor: every change applies at once under the shared
    // merge key.
    connect(edit, &QLineEdit::textChanged, this, [this, description](const QString &expression) {
        typingStarted();
        apply(
            description,
            [&expression](ReportObject &o) {
                if (o.expression == expression)
                    return false;
                o.expression = expression;
                return true;
            },
            m_typingKey);
    });
}

template<typename Value>
void PropertyPanel::bindIndex(QComboBox *box, const QString &description,
                              Value ReportObject::*property)
{
    connect(box, &QComboBox::currentIndexChanged, this,
            [this, description, property](int index) {
                apply(description, [property, index](ReportObject &o) {
                    // The combo index is taken as the enum value. Index -1 (no item) and the
                    // current value make no step.
                    if (int(o.*property) == index || index < 0)
                        return false;
                    // Value(index) relies on the items following the enum's order.
                    o.*property = Value(index);
                    return true;
                });
            });
}

void PropertyPanel::bindFlag(QCheckBox *box, const QString &description,
                             bool &(*flag)(ReportObject &object))
{
    connect(box, &QCheckBox::toggled, this, [this, description, flag](bool on) {
        apply(description, [flag, on](ReportObject &o) {
            // flag returns a reference into the copy, so setting it changes the copy that apply
            // compares.
            bool &value = flag(o);
            if (value == on)
                return false;
            value = on;
            return true;
        });
    });
}

void PropertyPanel::loadPicture(const QString &path)
{
    // The file's bytes are stored as they are, and loading the same bytes again makes no step.
    const QByteArray bytes = readImageFile(path);
    apply(QStringLiteral("Cargar imagen"), [&bytes](ReportObject &o) {
        if (o.picture == bytes)
            return false;
        o.picture = bytes;
        return true;
    });
}

bool PropertyPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the editor ends a typing session: the next typing is a new step.
    if ((watched == m_text || watched == m_expression || watched == m_checkExpression)
        && event->type() == QEvent::FocusOut)
        m_typingKey = 0;
    // The event still goes on to the editor.
    return QWidget::eventFilter(watched, event);
}

void PropertyPanel::typingStarted()
{
    // Zero means no session. The first keystroke gets a fresh key from the document, and later
    // ones reuse it.
    if (m_typingKey == 0)
        m_typingKey = m_document.newMergeKey();
}

void PropertyPanel::apply(const QString &description,
                          const std::function<bool(ReportObject &)> &edit, int mergeKey)
{
    // With no selection there is nothing to edit.
    const ObjectRef current = m_document.selection();
    if (!current.isValid())
        return;
    // Every selected object of the current one's kind takes the edit, as
    // one step; the current one first.
    const ObjectKind kind = m_document.object(current).kind;
    // The current object is listed first and skipped in the loop, so it is not listed twice.
    std::vector<ObjectRef> refs {current};
    // Only objects of the current kind join, since the visible editors belong to that kind.
    for (const ObjectRef &ref : m_document.selectedObjects()) {
        if (!(ref == current) && m_document.object(ref).kind == kind)
            refs.push_back(ref);
    }
    std::vector<ObjectChange> changes;
    for (const ObjectRef &ref : refs) {
        ReportObject changed = m_document.object(ref);
        // The edit works on a copy. Only objects it reports as changed go in, each with its old
        // and new state.
        if (edit(changed))
            changes.push_back({ref, m_document.object(ref), changed});
    }
    // When nothing changed, as when a value is chosen again, no undo step is made.
    if (changes.empty())
        return;
    // Example: text objects A (current) and B plus barcode C are selected. refs holds A and B, and
    // the step reads "Cambiar texto (2 objetos)" even when only A changed.
    const QString what = refs.size() == 1 ? m_document.object(current).name
                                          : QStringLiteral("%1 objetos").arg(refs.size());
    m_document.changeObjects(std::move(changes), QStringLiteral("%1 (%2)").arg(description, what),
                             mergeKey);
}

// Puts a variable reference into the selected object's editable text and reports whether it could.
bool PropertyPanel::insertVariable(const QString &name)
{
    const ObjectRef selected = m_document.selection();
    if (!selected.isValid())
        return false;
    const ObjectKind kind = m_document.object(selected).kind;
    if (kind == ObjectKind::Text) {
        // Text objects take the variable as [name] at the cursor, and the editor's textChanged
        // handler then applies it.
        m_text->insertPlainText(QStringLiteral("[%1]").arg(name));
        // Focus goes to the editor so typing can go on after the inserted name.
        m_text->setFocus();
        return true;
    }
    if (kind == ObjectKind::Barcode) {
        const QString before = m_expression->text().left(m_expression->cursorPosition()).trimmed();
        // Example: with "<CODE>" before the cursor, inserting PRICE gives "<CODE> + <PRICE>".
        // After "(" or at an empty start it gives just "<PRICE>".
        const bool join = !before.isEmpty() && !before.endsWith(QLatin1Char('+'))
            && !before.endsWith(QLatin1Char('('));
        m_expression->insert((join ? QStringLiteral(" + <%1>") : QStringLiteral("<%1>")).arg(name));
        m_expression->setFocus();
        return true;
    }
    // Other kinds take no variable, and false tells the caller nothing was inserted.
    return false;
}

void PropertyPanel::reload()
{
    const ObjectRef selected = m_document.selection();
    const bool any = selected.isValid();
    // With nothing selected the whole panel is disabled, and every group below is hidden.
    setEnabled(any);
    // A default object supplies the kind and name, so the visibility tests below run either way.
    const ReportObject object = any ? m_document.object(selected) : ReportObject {};
    const ObjectKind kind = object.kind;
    m_title->setText(any ? QStringLiteral("%1: %2").arg(kindName(kind), object.name)
                         : QStringLiteral("Ningún objeto seleccionado"));
    m_geometryGroup->setVisible(any);
    m_textGroup->setVisible(any && kind == ObjectKind::Text);
    m_barcodeGroup->setVisible(any && kind == ObjectKind::Barcode);
    // 2D symbols carry no human-readable line and no optional check digit.
    const bool linear = kind == ObjectKind::Barcode && !isTwoDimensional(object);
    m_checkDigit->setVisible(linear);
    m_showText->setVisible(linear);
    // These tests rely on the declared order of ObjectKind: the frame group shows for kinds up to
    // Picture, the appearance group for kinds up to Shape.
    m_frameGroup->setVisible(any && kind <= ObjectKind::Picture);
    m_pictureGroup->setVisible(any && kind == ObjectKind::Picture);
    m_shapeGroup->setVisible(any && kind == ObjectKind::Shape);
    m_checkBoxGroup->setVisible(any && kind == ObjectKind::CheckBox);
    m_appearanceGroup->setVisible(any && kind <= ObjectKind::Shape);
    // Lines and rectangles draw their outline whatever the frame's sides say.
    const bool sides
        = kind == ObjectKind::Text || kind == ObjectKind::Barcode || kind == ObjectKind::Picture;
    for (QCheckBox *side : m_frameLines)
        side->setVisible(sides);
    if (!any)
        return;

    const QList<QWidget *> editors {
        m_geometry[0], m_geometry[1],   m_geometry[2],   m_geometry[3],    m_text,
        m_fontName,    m_fontSize,      m_bold,          m_italic,         m_hAlign,
        m_vAlign,      m_frameLines[0], m_frameLines[1], m_frameLines[2],  m_frameLines[3],
        m_frameWidth,  m_barType,       m_expression,    m_checkDigit,     m_showText,
        m_keepAspect,  m_shape,         m_checked,       m_checkExpression, m_rotation,
        m_wordWrap,    m_format,        m_frameStyle,    m_align,          m_stretch,
        m_shrink};
    // Every editor stays blocked until the blockers are destroyed at the end of reload, so setting
    // values here never calls apply. An editor left out of this list would call it.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QWidget *editor : editors)
        blockers.push_back(std::make_unique<QSignalBlocker>(editor));

    // With several objects of a kind selected, a value they do not share
    // shows blank.
    std::vector<ReportObject> alike;
    // Objects of another kind in the selection are ignored for the blank test.
    for (const ObjectRef &ref : m_document.selectedObjects()) {
        if (m_document.object(ref).kind == kind)
            alike.push_back(m_document.object(ref));
    }
    // True when every selected object of this kind gives the same value as the first.
    const auto shared = [&alike](auto value) {
        for (const ReportObject &other : alike) {
            if (value(other) != value(alike.front()))
                return false;
        }
        return true;
    };
    const QRectF r = object.geometry;
    const double values[4] = {r.left(), r.top(), r.width(), r.height()};
    for (int i = 0; i < 4; ++i) {
        const bool same = shared([i](const ReportObject &o) {
            const QRectF g = o.geometry;
            const double sides[4] = {g.left(), g.top(), g.width(), g.height()};
            // Positions are compared to 0.01 mm: 10.004 and 10.001 both round to 1000. Differing
            // values show the blank marker.
            return qRound(sides[i] * 100);
        });
        m_geometry[i]->setValue(same ? values[i] : m_geometry[i]->minimum());
    }
    const QString text
        = shared([](const ReportObject &o) { return o.text; }) ? forEditor(object.text) : QString();
    // Rewriting the editor's text would move its cursor while the user types.
    if (text != m_text->toPlainText())
        m_text->setPlainText(text);
    // From here on, most editors show the current object's value, whether shared or not.
    m_fontName->setCurrentFont(QFont(object.font.name));
    // A font this machine draws with a substitute (Arial with Liberation
    // Sans) is shown by the name the template stores.
    if (m_fontName->currentText() != object.font.name)
        m_fontName->setEditText(object.font.name);
    // Stored pixels at 96 dpi go back to points: 16 px shows as 12 pt.
    m_fontSize->setValue(int(std::lround(object.font.heightPx * 72.0 / 96.0)));
    m_bold->setChecked(object.font.bold);
    m_italic->setChecked(object.font.italic);
    m_hAlign->setCurrentIndex(int(object.hAlign));
    m_vAlign->setCurrentIndex(int(object.vAlign));
    // Bit i of lines checks side box i.
    for (int i = 0; i < 4; ++i)
        m_frameLines[i]->setChecked(object.frame.lines & (1 << i));
    // A stored width outside 0.1 to 50 shows clamped by the spin box, and with signals blocked
    // nothing is written back.
    m_frameWidth->setValue(object.frame.widthPx);
    reloadFrameStyle(object);
    // Index -1 leaves the box blank when the aligns differ. findData is used because the items
    // carry their enum values.
    m_align->setCurrentIndex(shared([](const ReportObject &o) { return int(o.align); })
                                 ? m_align->findData(int(object.align))
                                 : -1);
    m_stretch->setCurrentIndex(int(object.stretchMode));
    m_shrink->setChecked(
        object.autoShrink.compare(QLatin1String("FontSize"), Qt::CaseInsensitive) == 0);
    // Only barcodes rebuild the type list. For other kinds it keeps its last content while hidden.
    if (kind == ObjectKind::Barcode)
        reloadBarcode(object);
    // The text is set only when it differs, so the cursor of an expression being typed stays put.
    if (kind == ObjectKind::Barcode && m_expression->text() != object.expression)
        m_expression->setText(object.expression);
    m_checkDigit->setChecked(object.calcCheckSum);
    m_showText->setChecked(object.showText);
    m_keepAspect->setChecked(object.keepAspectRatio);
    // The shape index is the stored value itself, as bindIndex writes it.
    m_shape->setCurrentIndex(object.shape);
    m_checked->setChecked(object.checked);
    if (kind == ObjectKind::CheckBox && m_checkExpression->text() != object.expression)
        m_checkExpression->setText(object.expression);
    // The appearance editors are refilled last, still under the blockers.
    reloadAppearance(object);
}

void PropertyPanel::reloadFrameStyle(const ReportObject &object)
{
    // A style the engine does not offer is listed by its own name, last.
    while (m_frameStyle->count() > int(std::size(FrameStyles)))
        m_frameStyle->removeItem(m_frameStyle->count() - 1);
    // Extras from an earlier object are removed first, so at most one extra item is listed. Its
    // text and its data are both the style's own name.
    if (m_frameStyle->findData(object.frame.style) < 0)
        m_frameStyle->addItem(object.frame.style, object.frame.style);
    // After the extra is added, findData finds the style, so the current item is the object's
    // style.
    m_frameStyle->setCurrentIndex(m_frameStyle->findData(object.frame.style));
}

void PropertyPanel::reloadBarcode(const ReportObject &object)
{
    // The list offers the object's family: files keep 2D symbols in objects
    // of their own.
    const bool twoDimensional = isTwoDimensional(object);
    // A null result counts as a type this list does not know.
    const BarcodeType *known = findBarcodeType(object.barType);
    // A type of the other family or one this engine does not draw is listed
    // too, kept as it is.
    const QString extra
        = known && known->twoDimensional == twoDimensional ? QString() : object.barType;
    // The key names the family and the extra type. The list is rebuilt only when the key changes,
    // not on every reload. Example: a 1D barcode of a known 1D type gives "1D:".
    const QString listed = (twoDimensional ? QStringLiteral("2D:") : QStringLiteral("1D:")) + extra;
    if (listed != m_listedBarTypes) {
        // Clearing happens under reload's blockers, so no type change is applied.
        m_barType->clear();
        for (const BarcodeType &type : barcodeTypes()) {
            if (type.twoDimensional == twoDimensional)
                m_barType->addItem(type.name, type.barType);
        }
        // The extra type keeps its stored code as data, with a display name from barcodeTypeName.
        if (!extra.isEmpty())
            m_barType->addItem(barcodeTypeName(extra), extra);
        m_listedBarTypes = listed;
    }
    // MatchFixedString matches ignoring case. A type not in the list gives -1 and no current item.
    const int index = m_barType->findData(object.barType, Qt::UserRole, Qt::MatchFixedString);
    m_barType->setCurrentIndex(index);

    // The label under the type shows checkSample's result for this object within the template.
    showSampleCheck(m_barcodeCheck, checkSample(object, m_document.reportTemplate()));
}

} // namespace pesavanti::designer
