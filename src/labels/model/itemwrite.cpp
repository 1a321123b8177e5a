/*
 * Writes the label model's pages, bands and objects back into an XML template tree, changing only
 * what differs from the tree. Each writer compares a model item with what the matching reader gets
 * from its element and sets only the attributes that changed, so attributes the model does not
 * hold are left alone. Sync walks pages, then each page's bands with their objects, then the
 * page's own objects. For every item it claims an element, writes it and stores its pointer back
 * into the item. Detaching elements no item claimed is left to the end of the pass.
 */
#include "labels/model/picturedata.h"
#include "labels/model/propertyvalues.h"
#include "labels/model/reportitems.h"

#include "common/error.h"

#include <cmath>
#include <unordered_set>

namespace pesavanti::labels::items {

namespace {

// Converts model millimetres to the units element geometry is stored in: a 10 mm width is written
// as 10 × PixelsPerMillimetre.
double px(double mm)
{
    return mm * PixelsPerMillimetre;
}

// Packs the style flags into one mask (bold 1, italic 2, underline 4, strike-out 8), so bold plus
// underline gives 5; the same mask serves for comparing fonts and for writing Font.Style.
int styleBits(const FontSpec &f)
{
    return (f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0) | (f.strikeOut ? 8 : 0);
}

// Writes the geometry attributes that changed (all of them for a new element).
void writeGeometry(XmlElement &e, const QRectF &model, const QRectF &stored, bool isNew)
{
    // Each edge is compared on its own, so moving an object rewrites Left or Top but leaves Width
    // and Height untouched.
    if (isNew || model.left() != stored.left())
        fr3::setNumber(e, QStringLiteral("Left"), px(model.left()));
    if (isNew || model.top() != stored.top())
        fr3::setNumber(e, QStringLiteral("Top"), px(model.top()));
    if (isNew || model.width() != stored.width())
        fr3::setNumber(e, QStringLiteral("Width"), px(model.width()));
    if (isNew || model.height() != stored.height())
        fr3::setNumber(e, QStringLiteral("Height"), px(model.height()));
}

void writeFont(XmlElement &e, const FontSpec &model, const FontSpec &stored, bool force)
{
    // Unless forced, equal fonts write nothing; a forced write goes ahead even when model and
    // element already agree.
    if (!force && model == stored)
        return;
    // An element that takes its parent's font gets a font of its own, whole.
    const bool whole = force || fr3::boolean(e, u"ParentFont", true);
    // Turning ParentFont off detaches the element from the inherited font; the charset is set only
    // when absent, so one already present is kept.
    if (whole) {
        e.setAttribute(QStringLiteral("ParentFont"), QStringLiteral("False"));
        if (!e.hasAttribute(u"Font.Charset"))
            e.setAttribute(QStringLiteral("Font.Charset"), QStringLiteral("1"));
    }
    // Once the element already has its own font, only the differing font fields are written.
    if (whole || model.color != stored.color)
        fr3::setColor(e, QStringLiteral("Font.Color"), model.color, std::nullopt);
    // Font.Height is stored negated and rounded: 12.4 px becomes -12 and 12.5 px becomes -13,
    // because lround rounds halves away from zero.
    if (whole || model.heightPx != stored.heightPx)
        fr3::setInteger(e, QStringLiteral("Font.Height"), -int(std::lround(model.heightPx)));
    if (whole || model.name != stored.name)
        e.setAttribute(QStringLiteral("Font.Name"), model.name);
    if (whole || styleBits(model) != styleBits(stored))
        fr3::setSet(e, QStringLiteral("Font.Style"), styleBits(model), std::nullopt,
                    fontStyleNames());
}

// Here m is the model object and s is what readObject got from the element. Name and geometry are
// always written for a new element; every other property only when it differs from s.
void writeObject(const ReportObject &m, const ReportObject &s, XmlElement &e, bool isNew)
{
    if (isNew || m.name != s.name)
        e.setAttribute(QStringLiteral("Name"), m.name);
    writeGeometry(e, m.geometry, s.geometry, isNew);
    if (m.visible != s.visible)
        fr3::setBoolean(e, QStringLiteral("Visible"), m.visible, true);
    if (m.align != s.align)
        fr3::setEnumeration(e, QStringLiteral("Align"), int(m.align), 0, objectAlignNames());
    if (m.text != s.text) {
        // When the element holds its text only under Memo.Text, the new text goes there, so the
        // element never ends up with both Memo.Text and Text.
        const bool old = e.hasAttribute(u"Memo.Text") && !e.hasAttribute(u"Text");
        fr3::setText(e, old ? QStringLiteral("Memo.Text") : QStringLiteral("Text"), m.text,
                     QString());
    }
    // A new text or barcode element always gets a full font of its own, even when it matches the
    // inherited one.
    writeFont(e, m.font, s.font,
              isNew && (m.kind == ObjectKind::Text || m.kind == ObjectKind::Barcode));
    if (m.hAlign != s.hAlign)
        fr3::setEnumeration(e, QStringLiteral("HAlign"), int(m.hAlign), 0, hAlignNames());
    if (m.vAlign != s.vAlign)
        fr3::setEnumeration(e, QStringLiteral("VAlign"), int(m.vAlign), 0, vAlignNames());
    if (m.frame.lines != s.frame.lines)
        fr3::setSet(e, QStringLiteral("Frame.Typ"), m.frame.lines, 0, frameLineNames());
    if (m.frame.widthPx != s.frame.widthPx)
        fr3::setNumber(e, QStringLiteral("Frame.Width"), m.frame.widthPx, 1.0);
    if (m.frame.color != s.frame.color)
        fr3::setColor(e, QStringLiteral("Frame.Color"), m.frame.color, QColor(Qt::black));
    if (m.frame.style != s.frame.style)
        fr3::setText(e, QStringLiteral("Frame.Style"), m.frame.style, QStringLiteral("fsSolid"));
    if (m.fill != s.fill) {
        // Same choice as for the text: an element whose fill sits only in Color keeps it there
        // instead of gaining Fill.BackColor.
        const bool old = e.hasAttribute(u"Color") && !e.hasAttribute(u"Fill.BackColor");
        fr3::setColor(e, old ? QStringLiteral("Color") : QStringLiteral("Fill.BackColor"), m.fill,
                      QColor());
    }
    if (m.wordWrap != s.wordWrap)
        fr3::setBoolean(e, QStringLiteral("WordWrap"), m.wordWrap, true);
    if (m.allowHtml != s.allowHtml)
        fr3::setBoolean(e, QStringLiteral("AllowHTMLTags"), m.allowHtml, false);
    if (m.rotation != s.rotation)
        fr3::setInteger(e, QStringLiteral("Rotation"), m.rotation, 0);
    if (m.displayFormatKind != s.displayFormatKind)
        fr3::setEnumeration(e, QStringLiteral("DisplayFormat.Kind"), int(m.displayFormatKind), 0,
                            displayKindNames());
    if (m.displayFormat != s.displayFormat)
        fr3::setText(e, QStringLiteral("DisplayFormat.FormatStr"), m.displayFormat, QString());
    if (m.allowExpressions != s.allowExpressions)
        fr3::setBoolean(e, QStringLiteral("AllowExpressions"), m.allowExpressions, true);
    if (m.gapXPx != s.gapXPx)
        fr3::setNumber(e, QStringLiteral("GapX"), m.gapXPx, 2.0);
    if (m.gapYPx != s.gapYPx)
        fr3::setNumber(e, QStringLiteral("GapY"), m.gapYPx, 1.0);
    if (m.stretchMode != s.stretchMode)
        fr3::setEnumeration(e, QStringLiteral("StretchMode"), int(m.stretchMode), 0,
                            stretchModeNames());
    if (m.autoShrink != s.autoShrink)
        fr3::setText(e, QStringLiteral("AutoShrink"), m.autoShrink, QStringLiteral("None"));
    if (m.autoShrinkMinPt != s.autoShrinkMinPt)
        fr3::setNumber(e, QStringLiteral("AutoShrinkMinSize"), m.autoShrinkMinPt, 0.0);

    // A barcode always names its type: the engine's default is no label's.
    if (m.barType != s.barType || (isNew && m.kind == ObjectKind::Barcode))
        fr3::setText(e, QStringLiteral("BarType"), m.barType,
                     m.kind == ObjectKind::Barcode ? std::nullopt : std::optional(QString()));
    if (m.expression != s.expression)
        fr3::setText(e, QStringLiteral("Expression"), m.expression, QString());
    if (m.calcCheckSum != s.calcCheckSum)
        fr3::setBoolean(e, QStringLiteral("CalcCheckSum"), m.calcCheckSum, false);
    if (m.showText != s.showText)
        fr3::setBoolean(e, QStringLiteral("ShowText"), m.showText, true);
    if (m.zoom != s.zoom)
        fr3::setNumber(e, QStringLiteral("Zoom"), m.zoom, 1.0);

    if (m.shape != s.shape)
        fr3::setEnumeration(e, QStringLiteral("Shape"), m.shape, 0, shapeNames());
    if (m.diagonal != s.diagonal)
        fr3::setBoolean(e, QStringLiteral("Diagonal"), m.diagonal, false);
    // The picture is encoded with pictureToPropData only when it changed, so an unchanged image is
    // never re-encoded.
    if (m.picture != s.picture)
        fr3::setText(e, QStringLiteral("Picture.PropData"), fr3::pictureToPropData(m.picture),
                     QString());
    if (m.stretched != s.stretched)
        fr3::setBoolean(e, QStringLiteral("Stretched"), m.stretched, true);
    if (m.keepAspectRatio != s.keepAspectRatio)
        fr3::setBoolean(e, QStringLiteral("KeepAspectRatio"), m.keepAspectRatio, true);
    if (m.center != s.center)
        fr3::setBoolean(e, QStringLiteral("Center"), m.center, false);

    if (m.checked != s.checked)
        fr3::setBoolean(e, QStringLiteral("Checked"), m.checked, true);
    // The check styles are written as plain attributes, with no default passed.
    if (m.checkStyle != s.checkStyle)
        e.setAttribute(QStringLiteral("CheckStyle"), m.checkStyle);
    if (m.uncheckStyle != s.uncheckStyle)
        e.setAttribute(QStringLiteral("UncheckStyle"), m.uncheckStyle);
}

// printableWidthMm is used only on creation: Left 0 and the printable width are set for a new band
// and are never rewritten later.
void writeBand(const Band &m, const Band &s, XmlElement &e, bool isNew, double printableWidthMm)
{
    if (isNew || m.name != s.name)
        e.setAttribute(QStringLiteral("Name"), m.name);
    if (isNew || m.heightMm != s.heightMm)
        fr3::setNumber(e, QStringLiteral("Height"), px(m.heightMm));
    if (isNew)
        fr3::setNumber(e, QStringLiteral("Left"), 0);
    if (isNew || m.topMm != s.topMm)
        fr3::setNumber(e, QStringLiteral("Top"), px(m.topMm));
    if (isNew)
        fr3::setNumber(e, QStringLiteral("Width"), px(printableWidthMm));
    if (m.visible != s.visible)
        fr3::setBoolean(e, QStringLiteral("Visible"), m.visible, true);
    // Clearing the dataset name also drops the DataSet attribute, so the band keeps no link to the
    // old dataset.
    if (m.dataSetName != s.dataSetName) {
        fr3::setText(e, QStringLiteral("DataSetName"), m.dataSetName, QString());
        if (m.dataSetName.isEmpty())
            e.removeAttribute(u"DataSet");
    }
    // A new MasterData band always writes RowCount, and with no default; other band kinds pass 1
    // as their default.
    if (m.rowCount != s.rowCount || (isNew && m.kind == BandKind::MasterData))
        fr3::setInteger(e, QStringLiteral("RowCount"), m.rowCount,
                        m.kind == BandKind::MasterData ? std::nullopt : std::optional(1));
    if (m.childName != s.childName)
        fr3::setText(e, QStringLiteral("Child"), m.childName, QString());
    if (m.columns != s.columns)
        fr3::setInteger(e, QStringLiteral("Columns"), m.columns, 1);
    if (m.columnWidthMm != s.columnWidthMm)
        fr3::setNumber(e, QStringLiteral("ColumnWidth"), px(m.columnWidthMm), 0.0);
    if (m.columnGapMm != s.columnGapMm)
        fr3::setNumber(e, QStringLiteral("ColumnGap"), px(m.columnGapMm), 0.0);
}

// Paper size and margins are written in millimetres as they stand, not through px like band and
// object geometry.
void writePage(const Page &m, const Page &s, XmlElement &e, bool isNew)
{
    if (isNew || m.name != s.name)
        e.setAttribute(QStringLiteral("Name"), m.name);
    if (isNew || m.paperMm.width() != s.paperMm.width())
        fr3::setNumber(e, QStringLiteral("PaperWidth"), m.paperMm.width());
    if (isNew || m.paperMm.height() != s.paperMm.height())
        fr3::setNumber(e, QStringLiteral("PaperHeight"), m.paperMm.height());
    if (isNew || m.paperSize != s.paperSize)
        fr3::setInteger(e, QStringLiteral("PaperSize"), m.paperSize);
    if (isNew || m.leftMarginMm != s.leftMarginMm)
        fr3::setNumber(e, QStringLiteral("LeftMargin"), m.leftMarginMm);
    if (isNew || m.rightMarginMm != s.rightMarginMm)
        fr3::setNumber(e, QStringLiteral("RightMargin"), m.rightMarginMm);
    if (isNew || m.topMarginMm != s.topMarginMm)
        fr3::setNumber(e, QStringLiteral("TopMargin"), m.topMarginMm);
    if (isNew || m.bottomMarginMm != s.bottomMarginMm)
        fr3::setNumber(e, QStringLiteral("BottomMargin"), m.bottomMarginMm);
    // Orientation is written as an index into the two names: 0 for portrait, 1 for landscape.
    if (m.landscape != s.landscape)
        fr3::setEnumeration(e, QStringLiteral("Orientation"), m.landscape ? 1 : 0, 0,
                            {QStringLiteral("poPortrait"), QStringLiteral("poLandscape")});
}

// One pass over the model: every page, band and object gets its element (its
// own, moved when the item moved, a copy when two items share one, or a new
// one) and its changed properties written. Elements no item claimed are
// removed afterwards, so an element moved out of a removed band survives.
class Sync {
public:
    // Every element of the tree is noted before anything changes; claim rejects any item pointer
    // not in this set.
    explicit Sync(XmlElement &root) : m_root(root) { collect(root); }

    // Pages are claimed first. Then each noted child is detached, but only if no item claimed it
    // after all and it still sits under the parent it was noted with.
    void run(std::vector<Page> &pages)
    {
        claimPages(pages);
        for (const auto &[parent, child] : m_unclaimed) {
            if (!m_claimed.contains(child) && child->parent() == parent)
                parent->takeChild(child);
        }
    }

private:
    // A page keeps its element's class when that is a report page class, otherwise the default
    // page class. A new page element goes right after the last existing page element.
    void claimPages(std::vector<Page> &pages)
    {
        std::vector<XmlElement *> pageOrder;
        for (Page &page : pages) {
            bool isNew = false;
            XmlElement &e = claim(page.element,
                                  page.element && isReportPageClass(page.element->name())
                                      ? page.element->name()
                                      : reportPageClass(),
                                  m_root, isNew,
                                  lastChildIndex(m_root, reportPageClass()) + 1);
            page.element = &e;
            writePage(page, readPage(e, false), e, isNew);
            syncContents(page, e);
            pageOrder.push_back(&e);
        }
        // Page elements no page claimed are only noted here; arrangeChildren then receives the
        // pages in model order.
        removeUnclaimed(m_root,
                        [](const XmlElement &child) { return isReportPageClass(child.name()); });
        m_root.arrangeChildren(pageOrder);
    }

    void collect(XmlElement &e)
    {
        m_live.insert(&e);
        for (XmlElement *child : e.children())
            collect(*child);
    }

    // Gives the index of the last child with that name, or else the last index of all children, so
    // adding 1 always inserts after it; for a parent with no children this gives -1 + 1 = 0.
    static int lastChildIndex(const XmlElement &parent, const QString &name)
    {
        const std::vector<XmlElement *> children = parent.children();
        for (int i = int(children.size()) - 1; i >= 0; --i) {
            if (children[i]->name() == name)
                return i;
        }
        return int(children.size()) - 1;
    }

    // True when ancestor is e itself or any element above e.
    static bool contains(const XmlElement *ancestor, const XmlElement *e)
    {
        for (; e; e = e->parent()) {
            if (e == ancestor)
                return true;
        }
        return false;
    }

    // Gives the item an element under parent. An unclaimed usable element is reused, and moved
    // when it sits elsewhere. A usable element already claimed by another item is cloned.
    // Otherwise a new element of className is made and isNew is set.
    XmlElement &claim(XmlElement *current, const QString &className, XmlElement &parent,
                      bool &isNew, int insertAt = -1)
    {
        // The thrown Error carries a fixed message; an empty class name never reaches element
        // creation.
        if (className.isEmpty())
            throw Error(QStringLiteral("Un elemento de la plantilla no tiene clase."));
        isNew = false;
        // Usable means it was in the tree at construction, is still attached and has the expected
        // class. It also must not be the target parent or one of its ancestors, since moving it
        // under parent would make a cycle.
        const bool usable = current && m_live.contains(current) && current->parent()
            && current->name() == className && !contains(current, &parent);
        if (usable && !m_claimed.contains(current)) {
            if (current->parent() != &parent)
                parent.insertChild(current->parent()->takeChild(current), insertAt);
            m_claimed.insert(current);
            return *current;
        }
        XmlElement *e = nullptr;
        // A clone is not new, so the item gets only its changes written over the clone.
        if (usable) {
            e = parent.insertChild(current->clone(), insertAt);
        } else {
            e = parent.insertChild(std::make_unique<XmlElement>(className), insertAt);
            isNew = true;
        }
        m_claimed.insert(e);
        return *e;
    }

    // Page-level objects use the page's own font; objects inside a band use the band's font,
    // worked out from the page font.
    void syncContents(Page &page, XmlElement &pageElement)
    {
        const FontSpec pageFont = ownFont(pageElement);
        // Paper width less both margins: 210 − 10 − 10 gives a 190 mm width for new bands.
        const double printableWidth = page.paperMm.width() - page.leftMarginMm - page.rightMarginMm;
        std::vector<XmlElement *> bandOrder;
        for (Band &band : page.bands) {
            // An explicit class name on the band wins over the default class for its kind.
            const QString className
                = band.className.isEmpty() ? bandClassFor(band.kind) : band.className;
            bool isNew = false;
            XmlElement &e = claim(band.element, className, pageElement, isNew);
            band.element = &e;
            writeBand(band, readBand(e, pageFont, false), e, isNew, printableWidth);
            syncObjects(band.objects, e, font(e, pageFont));
            removeUnclaimed(e, [](const XmlElement &child) { return isObjectClass(child.name()); });
            bandOrder.push_back(&e);
        }
        syncObjects(page.objects, pageElement, pageFont);
        // Bands and objects directly under the page are noted once the page's own objects have
        // been claimed, so only leftovers are noted.
        removeUnclaimed(pageElement, [](const XmlElement &child) {
            return bandKind(child.name()) || isObjectClass(child.name());
        });
        pageElement.arrangeChildren(bandOrder);
    }

    void syncObjects(std::vector<ReportObject> &objects, XmlElement &parent,
                     const FontSpec &inherited)
    {
        std::vector<XmlElement *> order;
        for (ReportObject &object : objects) {
            const QString className
                = object.className.isEmpty() ? objectClassFor(object.kind) : object.className;
            bool isNew = false;
            XmlElement &e = claim(object.element, className, parent, isNew);
            object.element = &e;
            // The element's current state, read with the inherited font, is the baseline; only
            // properties differing from it are written.
            writeObject(object, readObject(e, inherited), e, isNew);
            order.push_back(&e);
        }
        parent.arrangeChildren(order);
    }

    // Notes the children that stand for model items no item claimed. They
    // are removed once every item has claimed its element: an item may still
    // move one of them elsewhere.
    template<typename IsModelElement>
    void removeUnclaimed(XmlElement &parent, IsModelElement isModelElement)
    {
        for (XmlElement *child : parent.children()) {
            if (isModelElement(*child) && !m_claimed.contains(child))
                m_unclaimed.push_back({&parent, child});
        }
    }

    XmlElement &m_root;
    // Elements present when Sync was built.
    std::unordered_set<XmlElement *> m_live;
    // Elements already taken by an item; a second item asking for one of them gets a clone.
    std::unordered_set<XmlElement *> m_claimed;
    std::vector<std::pair<XmlElement *, XmlElement *>> m_unclaimed; // parent, child
};

} // namespace

// Rewrites root from the model and stores each item's final element pointer back into pages.
void syncPages(std::vector<Page> &pages, XmlElement &root)
{
    Sync(root).run(pages);
}

} // namespace pesavanti::labels::items
