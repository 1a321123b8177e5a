/*
 * Reads a template's XML elements into the model. readPage reads a page's paper, margins and
 * columns, then its bands and loose objects; readBand reads a band's layout and its objects;
 * readObject fills a ReportObject from the attributes all kinds share, then hands the element to
 * its kind's reader. Class names decide what an element is: bandKind, isReportPageClass and
 * isObjectClass sort them, and objectKind picks the object kind. Fonts pass down as an inherited
 * FontSpec through ParentFont. Numbers are read through fr3 helpers with defaults and clamped
 * ranges.
 */
#include "labels/model/delphistream.h"
#include "labels/model/kindreaders.h"
#include "labels/model/legacytext.h"
#include "labels/model/picturedata.h"
#include "labels/model/propertyvalues.h"
#include "labels/model/reportitems.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <utility>

namespace pesavanti::labels::items {

namespace {

// Lengths in pixels reach at most this far (some 26 metres), beyond any
// paper a printer takes; sizes of pages in millimetres as far.
constexpr double MaxLengthPx = 100'000;
constexpr double MaxPaperMm = 10'000;

// Reads a pixel length, clamped to [minPx, MaxLengthPx] and absentPx when missing, and converts it
// to millimetres. A band's Height passes a minimum of 0, so it is never negative.
double mm(const XmlElement &e, QStringView name, double absentPx = 0, double minPx = -MaxLengthPx)
{
    return fr3::number(e, name, absentPx, minPx, MaxLengthPx) / PixelsPerMillimetre;
}

// A 2D barcode's text stored as hex digits of its UTF-16 code units (which
// keeps any character out of the XML text). The byte order is the one that
// reads as the more plausible text.
QString textFromHexData(QStringView hex)
{
    // An odd hex length, a non-hex digit or an odd byte count gives an empty text.
    const std::optional<QByteArray> bytes = delphi::fromHex(hex.toString().toUpper());
    if (!bytes || bytes->size() % 2 != 0)
        return {};
    QString little, big;
    int littleLatin = 0, bigLatin = 0;
    // Both readings are built, and each counts its code units below 0x100. Bytes 41 00 42 00 read
    // little-endian as "AB" (two such units) and big-endian as 0x4100 and 0x4200 (none), so
    // little-endian wins; a tie also keeps little-endian.
    for (qsizetype i = 0; i + 1 < bytes->size(); i += 2) {
        const char16_t le = char16_t(quint8((*bytes)[i]) | (quint8((*bytes)[i + 1]) << 8));
        const char16_t be = char16_t((quint8((*bytes)[i]) << 8) | quint8((*bytes)[i + 1]));
        little += QChar(le);
        big += QChar(be);
        littleLatin += le < 0x100;
        bigLatin += be < 0x100;
    }
    return bigLatin > littleLatin ? big : little;
}

// Components that sit among a page's objects but put nothing on paper:
// datasets, database connections, queries and dialog controls.
bool drawsNothing(QStringView className)
{
    // Matching is by substring, ignoring case, so any class name containing one of these words, or
    // ending in Table, counts.
    static const QStringList parts
        = {QStringLiteral("DataSet"),    QStringLiteral("Database"), QStringLiteral("Query"),
           QStringLiteral("Connection"), QStringLiteral("Control"),  QStringLiteral("Component")};
    for (const QString &part : parts) {
        if (className.contains(part, Qt::CaseInsensitive))
            return true;
    }
    return className.endsWith(QLatin1String("Table"), Qt::CaseInsensitive);
}

} // namespace

QString reportPageClass()
{
    return QStringLiteral("TfrxReportPage");
}

bool isReportPageClass(QStringView className)
{
    // Dot-matrix pages count as report pages too.
    return className == reportPageClass() || className == QLatin1String("TfrxDMPPage");
}

std::optional<BandKind> bandKind(QStringView className)
{
    // Class names are compared exactly. Several data band classes all read as DetailData, and
    // column headers, column footers and null bands read as Other. Any other name gives nothing,
    // which isObjectClass uses to tell objects from bands.
    static const std::array<std::pair<const char *, BandKind>, 17> bands {{
        {"TfrxReportTitle", BandKind::ReportTitle},
        {"TfrxPageHeader", BandKind::PageHeader},
        {"TfrxMasterData", BandKind::MasterData},
        {"TfrxChild", BandKind::Child},
        {"TfrxReportSummary", BandKind::Summary},
        {"TfrxPageFooter", BandKind::PageFooter},
        {"TfrxHeader", BandKind::Header},
        {"TfrxFooter", BandKind::Footer},
        {"TfrxGroupHeader", BandKind::GroupHeader},
        {"TfrxGroupFooter", BandKind::GroupFooter},
        {"TfrxDetailData", BandKind::DetailData},
        {"TfrxSubdetailData", BandKind::DetailData},
        {"TfrxDataBand4", BandKind::DetailData},
        {"TfrxDataBand5", BandKind::DetailData},
        {"TfrxDataBand6", BandKind::DetailData},
        {"TfrxOverlay", BandKind::Overlay},
        {"TfrxColumnHeader", BandKind::Other},
    }};
    for (const auto &[name, kind] : bands) {
        if (className == QLatin1String(name))
            return kind;
    }
    if (className == QLatin1String("TfrxColumnFooter")
        || className == QLatin1String("TfrxNullBand"))
        return BandKind::Other;
    return std::nullopt;
}

bool isObjectClass(QStringView className)
{
    // Any Tfrx class that is neither a band nor a report page is an object, including classes
    // objectKind does not list, which become ObjectKind::Other.
    return className.startsWith(QLatin1String("Tfrx")) && !bandKind(className)
        && !isReportPageClass(className);
}

ObjectKind objectKind(QStringView className)
{
    // Plain, system and dot-matrix memos all read as Text, and both barcode classes read as
    // Barcode.
    if (className == QLatin1String("TfrxMemoView") || className == QLatin1String("TfrxSysMemoView")
        || className == QLatin1String("TfrxDMPMemoView"))
        return ObjectKind::Text;
    if (className == QLatin1String("TfrxBarCodeView")
        || className == QLatin1String("TfrxBarcode2DView"))
        return ObjectKind::Barcode;
    if (className == QLatin1String("TfrxLineView") || className == QLatin1String("TfrxDMPLineView"))
        return ObjectKind::Line;
    if (className == QLatin1String("TfrxShapeView"))
        return ObjectKind::Shape;
    if (className == QLatin1String("TfrxPictureView"))
        return ObjectKind::Picture;
    if (className == QLatin1String("TfrxCheckBoxView"))
        return ObjectKind::CheckBox;
    if (className == QLatin1String("TfrxGradientView"))
        return ObjectKind::Gradient;
    if (className == QLatin1String("TfrxRichView"))
        return ObjectKind::RichText;
    if (className == QLatin1String("TfrxTableObject"))
        return ObjectKind::Table;
    return ObjectKind::Other;
}

// Gives a class name for a band kind. Every DetailData band gives TfrxDetailData, whichever data
// class it was read from, and Other gives an empty name.
QString bandClassFor(BandKind kind)
{
    switch (kind) {
    case BandKind::ReportTitle:
        return QStringLiteral("TfrxReportTitle");
    case BandKind::PageHeader:
        return QStringLiteral("TfrxPageHeader");
    case BandKind::MasterData:
        return QStringLiteral("TfrxMasterData");
    case BandKind::Child:
        return QStringLiteral("TfrxChild");
    case BandKind::Summary:
        return QStringLiteral("TfrxReportSummary");
    case BandKind::PageFooter:
        return QStringLiteral("TfrxPageFooter");
    case BandKind::Header:
        return QStringLiteral("TfrxHeader");
    case BandKind::Footer:
        return QStringLiteral("TfrxFooter");
    case BandKind::GroupHeader:
        return QStringLiteral("TfrxGroupHeader");
    case BandKind::GroupFooter:
        return QStringLiteral("TfrxGroupFooter");
    case BandKind::DetailData:
        return QStringLiteral("TfrxDetailData");
    case BandKind::Overlay:
        return QStringLiteral("TfrxOverlay");
    case BandKind::Other:
        break;
    }
    return {};
}

// Each kind gives one class name, the plain one where several classes read as that kind; Other
// gives an empty name.
QString objectClassFor(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text:
        return QStringLiteral("TfrxMemoView");
    case ObjectKind::Barcode:
        return QStringLiteral("TfrxBarCodeView");
    case ObjectKind::Line:
        return QStringLiteral("TfrxLineView");
    case ObjectKind::Shape:
        return QStringLiteral("TfrxShapeView");
    case ObjectKind::Picture:
        return QStringLiteral("TfrxPictureView");
    case ObjectKind::CheckBox:
        return QStringLiteral("TfrxCheckBoxView");
    case ObjectKind::Gradient:
        return QStringLiteral("TfrxGradientView");
    case ObjectKind::RichText:
        return QStringLiteral("TfrxRichView");
    case ObjectKind::Table:
        return QStringLiteral("TfrxTableObject");
    case ObjectKind::Other:
        break;
    }
    return {};
}

// The order of names in these lists is the order fr3::set and fr3::enumeration number them by:
// ownFont reads fsBold as bit 1, and readPage relies on poLandscape being 1.
const QStringList &frameLineNames()
{
    static const QStringList names = {QStringLiteral("ftLeft"), QStringLiteral("ftRight"),
                                      QStringLiteral("ftTop"), QStringLiteral("ftBottom")};
    return names;
}

// ownFont tests bits 1, 2, 4 and 8 in this order.
const QStringList &fontStyleNames()
{
    static const QStringList names = {QStringLiteral("fsBold"), QStringLiteral("fsItalic"),
                                      QStringLiteral("fsUnderline"), QStringLiteral("fsStrikeOut")};
    return names;
}

const QStringList &hAlignNames()
{
    static const QStringList names = {QStringLiteral("haLeft"), QStringLiteral("haRight"),
                                      QStringLiteral("haCenter"), QStringLiteral("haBlock")};
    return names;
}

const QStringList &objectAlignNames()
{
    static const QStringList names
        = {QStringLiteral("baNone"),   QStringLiteral("baLeft"),   QStringLiteral("baRight"),
           QStringLiteral("baCenter"), QStringLiteral("baWidth"),  QStringLiteral("baBottom"),
           QStringLiteral("baClient"), QStringLiteral("baTop"),    QStringLiteral("baHeight")};
    return names;
}

const QStringList &stretchModeNames()
{
    static const QStringList names = {QStringLiteral("smDontStretch"),
                                      QStringLiteral("smActualHeight"),
                                      QStringLiteral("smMaxHeight")};
    return names;
}

const QStringList &vAlignNames()
{
    static const QStringList names
        = {QStringLiteral("vaTop"), QStringLiteral("vaBottom"), QStringLiteral("vaCenter")};
    return names;
}

const QStringList &shapeNames()
{
    static const QStringList names
        = {QStringLiteral("skRectangle"), QStringLiteral("skRoundRectangle"),
           QStringLiteral("skEllipse"),   QStringLiteral("skTriangle"),
           QStringLiteral("skDiamond"),   QStringLiteral("skDiagonal1"),
           QStringLiteral("skDiagonal2")};
    return names;
}

const QStringList &displayKindNames()
{
    static const QStringList names = {QStringLiteral("fkText"), QStringLiteral("fkNumeric"),
                                      QStringLiteral("fkDateTime"), QStringLiteral("fkBoolean")};
    return names;
}

// Reads the element's own font. The name is set only when present, the height is made positive,
// the style bits come from Font.Style, and the colour is black when missing or invalid.
// Font.Height=-13 gives heightPx 13.
FontSpec ownFont(const XmlElement &e)
{
    FontSpec f;
    if (e.hasAttribute(u"Font.Name"))
        f.name = e.attribute(u"Font.Name");
    // A positive height is the cell height; both stand for the same size here.
    f.heightPx = std::abs(fr3::number(e, u"Font.Height", -13, -2000, 2000));
    const int style = fr3::set(e, u"Font.Style", 0, fontStyleNames());
    f.bold = style & 1;
    f.italic = style & 2;
    f.underline = style & 4;
    f.strikeOut = style & 8;
    f.color = fr3::color(e, u"Font.Color", QColor(Qt::black));
    if (!f.color.isValid())
        f.color = Qt::black;
    return f;
}

// ParentFont defaults to true, so an element without it takes `inherited`, the font of its band or
// page.
FontSpec font(const XmlElement &e, const FontSpec &inherited)
{
    return fr3::boolean(e, u"ParentFont", true) ? inherited : ownFont(e);
}

ReportObject readObject(XmlElement &e, const FontSpec &inherited)
{
    ReportObject o;
    // o.element points back at the element the object was read from.
    o.element = &e;
    o.className = e.name();
    o.kind = objectKind(o.className);
    o.name = e.attribute(u"Name");
    o.geometry = QRectF(mm(e, u"Left"), mm(e, u"Top"), mm(e, u"Width"), mm(e, u"Height"));
    o.visible = fr3::boolean(e, u"Visible", true);
    o.align = ObjectAlign(fr3::enumeration(e, u"Align", 0, objectAlignNames()));

    // Text is preferred; Memo.Text is used only when Text is absent and Memo.Text is present.
    o.text = e.hasAttribute(u"Text") || !e.hasAttribute(u"Memo.Text") ? e.attribute(u"Text")
                                                                      : e.attribute(u"Memo.Text");
    o.text = legacytext::read(o.text, e);
    // A barcode's HexData replaces any text read above, even when it decodes to nothing.
    if (o.kind == ObjectKind::Barcode && e.hasAttribute(u"HexData"))
        o.text = textFromHexData(e.attribute(u"HexData"));
    o.font = font(e, inherited);
    o.hAlign = HAlign(fr3::enumeration(e, u"HAlign", 0, hAlignNames()));
    o.vAlign = VAlign(fr3::enumeration(e, u"VAlign", 0, vAlignNames()));
    o.frame.lines = fr3::set(e, u"Frame.Typ", 0, frameLineNames());
    o.frame.widthPx = fr3::number(e, u"Frame.Width", 1, 0, 1000);
    o.frame.color = fr3::color(e, u"Frame.Color", QColor(Qt::black));
    if (e.hasAttribute(u"Frame.Style"))
        o.frame.style = e.attribute(u"Frame.Style").trimmed();
    // The fill colour falls back in turn: Fill.BackColor, else Color, then, while still invalid,
    // Fill.Color and Fill.StartColor. The kind readers below may change it again, since a gradient
    // writes its begin colour there.
    o.fill = e.hasAttribute(u"Fill.BackColor") ? fr3::color(e, u"Fill.BackColor", QColor())
                                               : fr3::color(e, u"Color", QColor());
    // BrushStyle wins over Fill.Style when both are present.
    if (e.hasAttribute(u"BrushStyle"))
        o.brushStyle = e.attribute(u"BrushStyle");
    else if (e.hasAttribute(u"Fill.Style"))
        o.brushStyle = e.attribute(u"Fill.Style");
    o.shadow = fr3::boolean(e, u"Frame.DropShadow", false);
    o.shadowWidthPx = fr3::number(e, u"Frame.ShadowWidth", 4, -1000, 1000);
    o.shadowColor = fr3::color(e, u"Frame.ShadowColor", QColor(Qt::black));
    if (!o.shadowColor.isValid())
        o.shadowColor = Qt::black;
    // Glass and gradient fills: their main colour.
    if (!o.fill.isValid() && e.hasAttribute(u"Fill.Color"))
        o.fill = fr3::color(e, u"Fill.Color", QColor());
    if (!o.fill.isValid() && e.hasAttribute(u"Fill.StartColor"))
        o.fill = fr3::color(e, u"Fill.StartColor", QColor());
    o.wordWrap = fr3::boolean(e, u"WordWrap", true);
    o.allowHtml = fr3::boolean(e, u"AllowHTMLTags", false);
    o.rotation = fr3::integer(e, u"Rotation", 0);
    o.displayFormatKind
        = DisplayKind(fr3::enumeration(e, u"DisplayFormat.Kind", 0, displayKindNames()));
    o.displayFormat = e.attribute(u"DisplayFormat.FormatStr");
    o.allowExpressions = fr3::boolean(e, u"AllowExpressions", true);
    o.gapXPx = fr3::number(e, u"GapX", 2, -MaxLengthPx, MaxLengthPx);
    o.gapYPx = fr3::number(e, u"GapY", 1, -MaxLengthPx, MaxLengthPx);
    o.stretchMode = StretchMode(fr3::enumeration(e, u"StretchMode", 0, stretchModeNames()));
    if (e.hasAttribute(u"AutoShrink"))
        o.autoShrink = e.attribute(u"AutoShrink").trimmed();
    o.autoShrinkMinPt = fr3::number(e, u"AutoShrinkMinSize", 0, 0, 2000);

    // A barcode with no BarType is read as bcCode39; other kinds keep the attribute's own value.
    o.barType = e.hasAttribute(u"BarType") || o.kind != ObjectKind::Barcode
        ? e.attribute(u"BarType")
        : QStringLiteral("bcCode39");
    o.expression = e.attribute(u"Expression");
    o.calcCheckSum = fr3::boolean(e, u"CalcCheckSum", false);
    o.showText = fr3::boolean(e, u"ShowText", true);
    o.zoom = fr3::number(e, u"Zoom", 1, 0.001, 100);

    o.shape = fr3::enumeration(e, u"Shape", 0, shapeNames());
    o.diagonal = fr3::boolean(e, u"Diagonal", false);
    // A stream error in the picture data becomes a FormatError carrying the element's line.
    try {
        const fr3::StoredPicture stored = fr3::readPicture(e.attribute(u"Picture.PropData"));
        o.picture = stored.image;
        o.unreadablePicture = stored.unreadableForm;
    } catch (const delphi::StreamError &error) {
        throw FormatError {e.line(), error.reason};
    }
    o.stretched = fr3::boolean(e, u"Stretched", true);
    o.keepAspectRatio = fr3::boolean(e, u"KeepAspectRatio", true);
    o.center = fr3::boolean(e, u"Center", false);

    // Kind-specific readers run after the common attributes, so their values win. A table is given
    // the object's resolved font.
    switch (o.kind) {
    case ObjectKind::CheckBox:
        checkbox::read(e, o);
        break;
    case ObjectKind::Gradient:
        gradient::read(e, o);
        break;
    case ObjectKind::RichText:
        o.rtf = richtext::readRtf(e);
        break;
    case ObjectKind::Table:
        tableobject::read(e, o, o.font);
        break;
    case ObjectKind::Other:
        // Objects of other kinds are flagged when they put nothing on paper, and a subreport keeps
        // the name of the page it shows.
        o.drawsNothing = drawsNothing(o.className);
        if (o.className == QLatin1String("TfrxSubreport"))
            o.subreportPage = e.attribute(u"Page");
        break;
    default:
        break;
    }
    return o;
}

// Reads a band's placement, data binding, printing flags and column layout. With withContents
// false it stops there and reads no objects. Columns is never less than 1.
Band readBand(XmlElement &e, const FontSpec &pageFont, bool withContents)
{
    Band b;
    b.element = &e;
    b.className = e.name();
    b.kind = bandKind(b.className).value_or(BandKind::Other);
    b.name = e.attribute(u"Name");
    b.topMm = mm(e, u"Top");
    b.heightMm = mm(e, u"Height", 0, 0);
    b.visible = fr3::boolean(e, u"Visible", true);
    b.dataSetName = e.attribute(u"DataSetName");
    b.rowCount = fr3::integer(e, u"RowCount", 1);
    b.childName = e.attribute(u"Child");
    b.printOnFirstPage = fr3::boolean(e, u"PrintOnFirstPage", true);
    b.printOnLastPage = fr3::boolean(e, u"PrintOnLastPage", true);
    b.startNewPage = fr3::boolean(e, u"StartNewPage", false);
    b.vertical = fr3::boolean(e, u"Vertical", false);
    b.leftMm = mm(e, u"Left");
    b.widthMm = mm(e, u"Width");
    b.columns = std::max(1, fr3::integer(e, u"Columns", 1));
    b.columnWidthMm = mm(e, u"ColumnWidth");
    b.columnGapMm = mm(e, u"ColumnGap");
    if (!withContents)
        return b;
    // Objects in the band inherit the band's font, which is the page font unless the band sets its
    // own. Child elements that are not object classes, nested bands among them, are skipped.
    const FontSpec bandFont = font(e, pageFont);
    for (XmlElement *child : e.children()) {
        if (isObjectClass(child->name()))
            b.objects.push_back(readObject(*child, bandFont));
    }
    return b;
}

Page readPage(XmlElement &e, bool withContents)
{
    Page p;
    p.element = &e;
    p.name = e.attribute(u"Name");
    // A page of no size, or of more than ten metres, is no paper.
    p.paperMm = QSizeF(fr3::number(e, u"PaperWidth", 210, 1, MaxPaperMm),
                       fr3::number(e, u"PaperHeight", 297, 1, MaxPaperMm));
    p.leftMarginMm = fr3::number(e, u"LeftMargin", 10, -MaxPaperMm, MaxPaperMm);
    p.topMarginMm = fr3::number(e, u"TopMargin", 10, -MaxPaperMm, MaxPaperMm);
    p.rightMarginMm = fr3::number(e, u"RightMargin", 10, -MaxPaperMm, MaxPaperMm);
    p.bottomMarginMm = fr3::number(e, u"BottomMargin", 10, -MaxPaperMm, MaxPaperMm);
    p.paperSize = fr3::integer(e, u"PaperSize", 9);
    p.landscape = fr3::enumeration(e, u"Orientation", 0,
                                   {QStringLiteral("poPortrait"), QStringLiteral("poLandscape")})
        == 1;
    p.visible = fr3::boolean(e, u"Visible", true);
    p.printIfEmpty = fr3::boolean(e, u"PrintIfEmpty", true);
    // Column layout is read only for more than one column. Paper 210 mm wide with margins of 10 mm
    // leaves 190 mm, so two columns default to 95 mm each, and without ColumnPositions their lefts
    // are 0 and 95.
    const int columns = fr3::integer(e, u"Columns", 1);
    if (columns > 1) {
        const double printable = p.paperMm.width() - p.leftMarginMm - p.rightMarginMm;
        p.columnWidthMm
            = fr3::number(e, u"ColumnWidth", printable / columns, -MaxPaperMm, MaxPaperMm);
        // One position a line; absent or short: columns side by side.
        const QStringList positions
            = e.attribute(u"ColumnPositions.Text")
                  .split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts);
        // At most 1000 column lefts are kept. A line may use a comma as decimal mark ("47,5" reads
        // as 47.5). A line that does not parse, or a missing one, falls back to column *
        // columnWidthMm.
        for (int column = 0; column < std::min(columns, 1000); ++column) {
            bool ok = false;
            const double left = column < positions.size()
                ? QString(positions[column])
                      .replace(QLatin1Char(','), QLatin1Char('.'))
                      .toDouble(&ok)
                : 0;
            p.columnLeftsMm << (ok ? left : column * p.columnWidthMm);
        }
    }
    if (!withContents)
        return p;
    // The page always uses its own font, being the top of the font chain; its bands and loose
    // objects inherit from it.
    const FontSpec pageFont = ownFont(e);
    for (XmlElement *child : e.children()) {
        // Band classes are checked first. Other Tfrx object classes become loose page objects, and
        // everything else is skipped.
        if (bandKind(child->name()))
            p.bands.push_back(readBand(*child, pageFont));
        else if (isObjectClass(child->name()))
            p.objects.push_back(readObject(*child, pageFont));
    }
    return p;
}

} // namespace pesavanti::labels::items
