#pragma once

// The template model, the engine's lowest layer (labels/model/): the
// template's pages, bands, objects, variables and pictures, and reading and
// writing the file they come from (the XML tree, the binary property streams
// of older writers, code pages, gzip). Saving rewrites only what changed.
// Nothing here evaluates an expression or paints; it uses only Qt and common/.

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace pesavanti::labels {

class XmlElement; // the element as it was read; keeps every attribute and child
class XmlDocument;

// Lengths in the model are millimetres. Template files store object positions
// and sizes in pixels at 96 per inch and paper sizes and margins in
// millimetres. The files' own factor is 3.77953 px per mm (96 / 25.4 rounded),
// so a length drawn in whole millimetres keeps a short number in the file.
inline constexpr double PixelsPerMillimetre = 3.77953;

struct FontSpec {
    QString name = QStringLiteral("Arial");
    double heightPx = 13; // character height in pixels at 96 dpi (Font.Height is its negative)
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor color = Qt::black;

    bool operator==(const FontSpec &) const = default;
};

enum class HAlign { Left, Right, Center, Block };
enum class VAlign { Top, Bottom, Center };

struct FrameSpec {
    int lines = 0; // bits: 1 left, 2 right, 4 top, 8 bottom
    double widthPx = 1;
    QColor color = Qt::black;
    // The line's style as stored (fsSolid, fsDash, fsDot, fsDashDot,
    // fsDashDotDot, fsDouble; fsAltDot, fsSquare): one the engine does not
    // know is drawn solid and saved back as it was.
    QString style = QStringLiteral("fsSolid");

    bool operator==(const FrameSpec &) const = default;
};

// CheckBox, Gradient, RichText and Table are drawn but not edited in the
// designer. Other: an object this engine cannot draw (or one that draws
// nothing on paper: see ReportObject::drawsNothing).
enum class ObjectKind {
    Text,
    Barcode,
    Line,
    Shape,
    Picture,
    Other,
    CheckBox,
    Gradient,
    RichText,
    Table
};

// How a text object's DisplayFormat applies to the values of its expressions.
enum class DisplayKind { Text, Numeric, DateTime, Boolean };

// Align as stored (baNone, baLeft, baRight, baCenter, baWidth, baBottom,
// baClient; baTop and baHeight read as well): where the object goes in its
// container.
enum class ObjectAlign { None, Left, Right, Center, Width, Bottom, Client, Top, Height };

// How a text's box follows its text (StretchMode): kept as designed, as tall
// as the text (growing or shrinking), or down to its container's bottom.
enum class StretchMode { DontStretch, ActualHeight, MaxHeight };

// One object of a page or band. `geometry` is in mm, relative to the band that
// holds it (objects directly on a page: relative to the page's printable area,
// inside the margins).
struct ReportObject {
    ObjectKind kind = ObjectKind::Other;
    QString className; // TfrxMemoView, TfrxBarCodeView, TfrxLineView, ...
    QString name;
    QRectF geometry;
    ObjectAlign align = ObjectAlign::None;

    // Text objects: the text with [expressions] inside.
    QString text;
    FontSpec font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    FrameSpec frame;
    QColor fill; // invalid: transparent
    // The fill's pattern as stored (bsSolid, bsClear, bsHorizontal,
    // bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross): a hatch is
    // drawn in the fill colour, black when there is none.
    QString brushStyle = QStringLiteral("bsSolid");
    // A drop shadow right and below the frame, `shadowWidthPx` wide.
    bool shadow = false;
    double shadowWidthPx = 4;
    QColor shadowColor = Qt::black;
    bool visible = true;
    bool wordWrap = true;
    int rotation = 0; // degrees, counter-clockwise
    DisplayKind displayFormatKind = DisplayKind::Text; // Text: no format applied
    QString displayFormat; // e.g. "%2.2f", empty when none
    bool allowExpressions = true; // false: [ ] are plain text
    bool allowHtml = false; // AllowHTMLTags: <b>, <font ...> ... are drawn (htmltags.h)
    double gapXPx = 2; // inner padding left and right (px at 96 dpi)
    double gapYPx = 1; // inner padding top and bottom (px at 96 dpi)
    // Texts: the box grows with its text (layout/textfit.h).
    StretchMode stretchMode = StretchMode::DontStretch;
    // Texts: AutoShrink as stored ("None", "FontSize", "FontWidth"); with
    // "FontSize" a text too large for its box is printed in a smaller font
    // until it fits, down to `autoShrinkMinPt` points (0: the engine's least).
    QString autoShrink = QStringLiteral("None");
    double autoShrinkMinPt = 0;

    // Barcode objects.
    QString barType; // e.g. "bcCodeEAN13"
    QString expression; // evaluated to the data (or, when empty, `text` is the data)
    bool calcCheckSum = false;
    bool showText = true;
    double zoom = 1;

    // Shapes: the Shape kind (skRectangle = 0, skRoundRectangle, skEllipse,
    // skTriangle, skDiamond, skDiagonal1, skDiagonal2).
    int shape = 0;
    // Lines: drawn with the frame's colour and width; horizontal or vertical
    // when the width or the height is zero, otherwise from corner to corner
    // when `diagonal`.
    bool diagonal = false;
    // Pictures: the image file's bytes (PNG, JPEG, BMP, ...), empty when none.
    QByteArray picture;
    bool stretched = true; // scaled to the object's box
    bool keepAspectRatio = true;
    bool center = false;
    // Pictures: bytes were stored but are in a form this engine cannot read
    // (e.g. a Windows metafile); names the form.
    QString unreadablePicture;

    // Check boxes: `expression`, when not empty, decides the state; else
    // `checked`. Styles as stored (csCross, csCheck, csLineCross, csPlus;
    // usEmpty, usCross, usLineCross, usMinus).
    bool checked = true;
    QString checkStyle = QStringLiteral("csCross");
    QString uncheckStyle = QStringLiteral("usEmpty");
    QColor checkColor = Qt::black;

    // Gradients: from `fill` (the begin colour) to `endColor`, in the style
    // stored (gsHorizontal, gsVertical, gsElliptic, gsRectangle,
    // gsVertCenter, gsHorizCenter).
    QColor endColor;
    QString gradientStyle = QStringLiteral("gsHorizontal");

    // Rich text: the RTF document, [expressions] inside its text.
    QByteArray rtf;

    // Tables: the cells as text objects, geometry relative to the table's
    // top-left corner (joined cells span their columns and rows).
    std::vector<ReportObject> cells;

    // Subreports: the name of the page whose bands they print in their place.
    QString subreportPage;

    // Objects that draw nothing on paper (a third-party object known to be
    // empty, components of a report's data): kept, not printed.
    bool drawsNothing = false;

    // The element the object came from; nullptr for one created in the
    // model. Saving writes back only the properties that differ from it.
    XmlElement *element = nullptr;
};

// Header and Footer belong to a data band, GroupHeader and GroupFooter to
// groups over a dataset; DetailData is a data band under the master; Overlay
// prints on every sheet at its own place. Other: bands this engine keeps but
// never prints (column headers and footers, ...).
enum class BandKind {
    ReportTitle,
    PageHeader,
    MasterData,
    Child,
    Summary,
    PageFooter,
    Other,
    Header,
    Footer,
    GroupHeader,
    GroupFooter,
    DetailData,
    Overlay
};

// When a report is prepared, a page's bands are stacked one after another:
// report title, page header, master data, its child, summary, and the page
// footer at the bottom of the page. Other bands (group headers, detail data,
// ...) need data sources a label does not have and are kept but not printed.
struct Band {
    BandKind kind = BandKind::Other;
    QString className; // TfrxReportTitle, TfrxMasterData, ...
    QString name;
    double topMm = 0; // designer position, relative to the printable area
    double heightMm = 0;
    bool visible = true;
    QString dataSetName; // master data: the dataset it runs over (none on labels)
    int rowCount = 1; // master data: copies printed when it has no dataset
    QString childName; // the child band printed right after this one
    // Page headers and footers: whether they print on the first and the last
    // sheet.
    bool printOnFirstPage = true;
    bool printOnLastPage = true;
    bool startNewPage = false; // begins a new sheet (unless it is the first band on it)
    // A vertical band is laid out across the page, left to right, at
    // `leftMm` wide `widthMm`, instead of down it.
    bool vertical = false;
    double leftMm = 0;
    double widthMm = 0;
    // Data bands printed in columns across: `columns` copies side by side,
    // each `columnWidthMm` wide with `columnGapMm` between them (0 or 1
    // column: one copy a row).
    int columns = 1;
    double columnWidthMm = 0;
    double columnGapMm = 0;
    std::vector<ReportObject> objects;
    XmlElement *element = nullptr;

    // How many times the band prints: a data band (master or detail) without
    // a dataset prints RowCount times, and at least once; every other band
    // once.
    int repeatCount() const
    {
        return (kind == BandKind::MasterData || kind == BandKind::DetailData) && rowCount > 1
            ? rowCount
            : 1;
    }
};

// A report page. `paperMm` is the sheet as printed (already turned for
// landscape). Objects placed directly on the page, like bands, have their
// positions relative to the printable area, inside the margins.
struct Page {
    QString name;
    QSizeF paperMm {210, 297};
    double leftMarginMm = 10, topMarginMm = 10, rightMarginMm = 10, bottomMarginMm = 10;
    int paperSize = 9; // Windows paper code, 256 = custom size
    bool landscape = false;
    bool visible = true; // a hidden page is not printed
    // The page prints only when its data bands printed something, unless
    // this is true.
    bool printIfEmpty = true;
    // Page columns: data bands fill the first column down, then the next;
    // each column's left edge in mm from the printable area's (empty when
    // one column).
    QList<double> columnLeftsMm;
    double columnWidthMm = 0;
    std::vector<Band> bands; // in file order
    std::vector<ReportObject> objects; // objects placed directly on the page
    XmlElement *element = nullptr;
};

struct Variable {
    QString name; // a leading blank marks a category, not a variable
    QString value; // an expression, e.g. "'20'"
    bool isCategory() const { return name.startsWith(QLatin1Char(' ')); }
};

// A label template (.fr3 report definition). Loading keeps the whole XML tree,
// so saving writes back everything the model does not understand unchanged.
class Template {
public:
    // An empty report, as a report is before anything is loaded: the
    // designer's report settings, no pages, no variables.
    Template();
    ~Template();
    Template(Template &&) noexcept;
    Template &operator=(Template &&) noexcept;

    // A new report as the designer starts it: one A4 portrait page with
    // 10 mm margins, script language "PascalScript". Text objects added to it
    // get a font of their own (Arial, 13 px) rather than their parent's.
    static Template newReport();

    // Reads a template file: plain or gzip-compressed XML. Throws
    // pesavanti::Error with the user's message: "No se encontró la plantilla
    // <file>.", "La plantilla <file> está cifrada y no se puede abrir." or,
    // for malformed or truncated XML and unreadable values, "La plantilla
    // <file> no es válida (línea N): <reason>.".
    static Template load(const QString &filePath);
    static Template fromXml(const QByteArray &xml, const QString &sourceName);

    // Writes the template in the encoding it was read in (new reports:
    // UTF-8), gzip-compressed when it was read so or its report options ask
    // for it. Everything the model does not describe is written back as it
    // was read; of the pages, bands and objects only the properties that
    // changed in the model are rewritten, elements of added items are
    // created and those of removed items dropped. Saving brings the file's
    // elements up to date with the model (hence the elements of new items
    // are set), so it does not change what the model describes.
    // Throws pesavanti::Error.
    void save(const QString &filePath) const;
    QByteArray toXml() const;

    // The file the template was read from (or the source name given to fromXml).
    QString fileName() const;
    // An inheriting report: what it shows also comes from its parent's file.
    bool inheritsParent() const;

    QString description() const; // ReportOptions.Description.Text
    void setDescription(const QString &text);
    // ReportOptions.LastChange as stored: days since 1899-12-30 (the
    // fraction is the time of day); setLastChange() stores a local time so.
    QString lastChange() const;
    void setLastChange(const QDateTime &when);
    int copies() const; // PrintOptions.Copies, 1 when absent
    void setCopies(int copies);
    QString printerName() const; // PrintOptions.Printer as stored
    void setPrinterName(const QString &name);
    // The report's script: its language ("PascalScript" when the file names
    // none) and its text (ScriptText.Text, lines as stored).
    QString scriptLanguage() const;
    QString scriptText() const;
    // The script procedure a report event names (OnStartReport,
    // OnStopReport), empty when none.
    QString reportEventHandler(QStringView event) const;
    // The datasets the template names (its list, bands and objects).
    QStringList datasetNames() const;
    // EngineOptions.DoublePass: the report is prepared twice, the pages
    // counted by the first pass.
    bool doublePass() const;

    std::vector<Page> &pages();
    const std::vector<Page> &pages() const;

    // Declared variables in file order (from <Variables>, or hex-encoded in an
    // old file's root PropData), categories included.
    const QList<Variable> &variables() const;
    // The stored expression of a variable (name compared without regard to
    // letter case; categories are not variables), or nothing.
    std::optional<QString> variableValue(const QString &name) const;
    // Sets a variable's expression, replacing the variable of that name
    // (compared without regard to letter case) or adding it at the end.
    // Variables of an old file move from PropData into a <Variables> element.
    // Throws pesavanti::Error for an empty name or one that starts with a
    // blank (a category).
    void setVariable(const QString &name, const QString &value);
    // Removes a variable (false when there is none of that name); renames one
    // in its place, keeping its value. Throws pesavanti::Error for an invalid
    // or taken new name, or when there is no such variable.
    bool removeVariable(const QString &name);
    void renameVariable(const QString &name, const QString &newName);

private:
    // An inheriting report (root <inherited ParentReport="...">): its parent,
    // read from beside it, with the report laid over it.
    static XmlDocument inheritedReport(const XmlElement &root, const QString &sourceName);

    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace pesavanti::labels
