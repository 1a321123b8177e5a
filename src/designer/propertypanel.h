#pragma once

#include "labels/model/template.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace pesavanti::designer {

class LabelDocument;

// The properties of the selected object: position and size in mm for every
// kind; text, font, size in points, bold, alignment and frame for text
// objects; colours, rotation, word wrap and display format; type,
// expression, check digit and human-readable text for barcodes; line width
// and style for lines and shapes; where the object goes in its container
// (Align); whether a text's box grows with it and its letter shrinks to fit
// it; the form of shapes; the image for pictures; the state
// and condition of check boxes. Each edit is an undo
// step; typing into the text or the expression is one step per session.
class PropertyPanel : public QWidget {
    Q_OBJECT

public:
    explicit PropertyPanel(LabelDocument &document, QWidget *parent = nullptr);

    // Puts a reference to a variable into the selected object: "[NAME]" at
    // the text cursor of a text object, "<NAME>" at the cursor of a barcode's
    // expression (joined with " + " to an expression before it). False when
    // neither kind of object is selected.
    bool insertVariable(const QString &name);

    // Asks for an image file to load into a picture (tests replace it);
    // empty when cancelled.
    std::function<QString(QWidget *parent)> askPictureFile;
    // Loads an image file into the selected picture. Throws pesavanti::Error
    // for a file that is not an image Qt can read.
    void loadPicture(const QString &path);

    // The editors, for tests.
    QPlainTextEdit *textEdit() const { return m_text; }
    QLineEdit *expressionEdit() const { return m_expression; }
    // Opens the expression in a box of several lines.
    QToolButton *expressionButton() const { return m_expressionButton; }
    // Barcode types by readable name, the stored name as item data; only the
    // family of the object (linear, or 2D).
    QComboBox *barTypeBox() const { return m_barType; }
    // Beside the type: whether the barcode's data, with the sample values,
    // encodes (the reason when not).
    QLabel *barcodeCheckLabel() const { return m_barcodeCheck; }
    QComboBox *shapeBox() const { return m_shape; }
    QCheckBox *checkedBox() const { return m_checked; }
    // The width that shows the widest group's fields whole (px).
    int fullWidthHint() const;
    QDoubleSpinBox *geometryBox(int index) const { return m_geometry[index]; }
    // The font's size in points (the file keeps pixels of 96 dpi).
    QSpinBox *fontSizeBox() const { return m_fontSize; }
    QComboBox *rotationBox() const { return m_rotation; }
    QCheckBox *wordWrapBox() const { return m_wordWrap; }
    QComboBox *formatBox() const { return m_format; }
    QToolButton *fillColourButton() const { return m_fillColour; }
    QToolButton *textColourButton() const { return m_textColour; }
    QCheckBox *boldBox() const { return m_bold; }
    // The frame's or line's style; a style this engine does not draw is
    // listed by its stored name.
    QComboBox *frameStyleBox() const { return m_frameStyle; }
    // Where the object goes in its band or on the page (Align), in the
    // order of labels::ObjectAlign as item data.
    QComboBox *alignBox() const { return m_align; }
    // Texts: the box grows with the text (StretchMode, in its order) and
    // the letter shrinks until the text fits (AutoShrink).
    QComboBox *stretchBox() const { return m_stretch; }
    QCheckBox *shrinkBox() const { return m_shrink; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QGroupBox *buildTextGroup();
    QGroupBox *buildFrameGroup();
    QGroupBox *buildBarcodeGroup();
    QGroupBox *buildPictureGroup();
    QGroupBox *buildShapeGroup();
    QGroupBox *buildCheckBoxGroup();
    QGroupBox *buildAppearanceGroup();
    void reloadAppearance(const labels::ReportObject &object);
    // A button whose menu sets one colour of the selected objects.
    QToolButton *colourButton(const QString &description, bool allowsNone,
                              const std::function<QColor &(labels::ReportObject &)> &colour);
    static void showColour(QToolButton *button, const QColor &colour);
    void reloadBarcode(const labels::ReportObject &object);
    void reloadFrameStyle(const labels::ReportObject &object);
    void reload();
    // Applies `edit` to a copy of the selected object and records it when it
    // changed something (edit returns true).
    void apply(const QString &description,
               const std::function<bool(labels::ReportObject &object)> &edit, int mergeKey = 0);
    // Makes the edit set the selected object's expression as it is typed
    // (one undo step for a run of typing).
    void bindExpression(QLineEdit *edit, const QString &description);
    // Makes the box set one property of the selected objects from its index
    // (the box lists the property's values in their order), as one undo step.
    template<typename Value>
    void bindIndex(QComboBox *box, const QString &description,
                   Value labels::ReportObject::*property);
    // Makes the box set one flag of the selected object, as one undo step.
    void bindFlag(QCheckBox *box, const QString &description,
                  bool &(*flag)(labels::ReportObject &object));
    void typingStarted();

    LabelDocument &m_document;
    int m_typingKey = 0;

    QLabel *m_title = nullptr;
    QGroupBox *m_geometryGroup = nullptr;
    QDoubleSpinBox *m_geometry[4] = {}; // left, top, width, height
    QGroupBox *m_textGroup = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QFontComboBox *m_fontName = nullptr;
    QSpinBox *m_fontSize = nullptr;
    QCheckBox *m_bold = nullptr;
    QCheckBox *m_italic = nullptr;
    QComboBox *m_hAlign = nullptr;
    QComboBox *m_vAlign = nullptr;
    QGroupBox *m_frameGroup = nullptr;
    QCheckBox *m_frameLines[4] = {}; // left, right, top, bottom: the file's bits 1, 2, 4, 8
    QDoubleSpinBox *m_frameWidth = nullptr;
    QComboBox *m_frameStyle = nullptr;
    QComboBox *m_align = nullptr;
    QComboBox *m_stretch = nullptr;
    QCheckBox *m_shrink = nullptr;
    QGroupBox *m_barcodeGroup = nullptr;
    QComboBox *m_barType = nullptr;
    QLineEdit *m_expression = nullptr;
    QToolButton *m_expressionButton = nullptr;
    QCheckBox *m_checkDigit = nullptr;
    QCheckBox *m_showText = nullptr;
    QGroupBox *m_pictureGroup = nullptr;
    QPushButton *m_loadPicture = nullptr;
    QCheckBox *m_keepAspect = nullptr;
    QLabel *m_barcodeCheck = nullptr;
    QString m_listedBarTypes; // the family listed in m_barType, and any extra type
    QGroupBox *m_shapeGroup = nullptr;
    QComboBox *m_shape = nullptr;
    QGroupBox *m_checkBoxGroup = nullptr;
    QCheckBox *m_checked = nullptr;
    QGroupBox *m_appearanceGroup = nullptr;
    QToolButton *m_textColour = nullptr;
    QToolButton *m_fillColour = nullptr;
    QToolButton *m_lineColour = nullptr;
    QComboBox *m_rotation = nullptr;
    QCheckBox *m_wordWrap = nullptr;
    QComboBox *m_format = nullptr;
    QLineEdit *m_checkExpression = nullptr;
};

} // namespace pesavanti::designer
