#include "designer/labeldocument.h"

#include "common/error.h"
#include "designer/commands.h"
#include "designer/selection.h"
#include "labels/model/xmltree.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace pesavanti::designer {

using labels::ObjectKind;
using labels::ReportObject;

LabelDocument::LabelDocument(QObject *parent) : QObject(parent)
{
    connect(&m_undo, &QUndoStack::cleanChanged, this,
            [this](bool clean) { emit modifiedChanged(!clean); });
    startNew();
}

LabelDocument::~LabelDocument()
{
    // The commands hold references to this document: they go first, and
    // quietly, since the views may be going too.
    blockSignals(true);
    m_undo.blockSignals(true);
    m_undo.clear();
}

void LabelDocument::startNew()
{
    reset(labels::Template::newReport(), QString());
}

void LabelDocument::open(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        reset(labels::Template::newReport(), path);
        return;
    }
    labels::Template loaded = labels::Template::load(path);
    if (loaded.pages().empty()) {
        // Nothing to draw on otherwise; the page is written at the next save.
        labels::Page page;
        page.name = QStringLiteral("Page1");
        loaded.pages().push_back(page);
    }
    reset(std::move(loaded), path);
}

void LabelDocument::reset(labels::Template reportTemplate, const QString &filePath)
{
    m_undo.clear();
    m_template = std::move(reportTemplate);
    m_filePath = filePath;
    m_selection = {};
    m_selected.clear();
    m_currentPage = 0;
    m_undo.setClean();
    emit documentReset();
    emit selectionChanged();
    emit changed();
    emit modifiedChanged(false);
}

void LabelDocument::save()
{
    if (m_filePath.isEmpty())
        throw Error(QStringLiteral("El reporte no tiene archivo: use «Guardar como»."));
    if (isModified())
        m_template.setLastChange(QDateTime::currentDateTime());
    m_template.save(m_filePath);
    m_undo.setClean();
}

void LabelDocument::saveAs(const QString &path)
{
    if (isModified())
        m_template.setLastChange(QDateTime::currentDateTime());
    m_template.save(path);
    m_filePath = path;
    m_undo.setClean();
    emit documentReset();
}

void LabelDocument::setCurrentPage(int page)
{
    if (page == m_currentPage || page < 0 || page >= pageCount())
        return;
    m_currentPage = page;
    select({});
    emit changed();
}

std::vector<ReportObject> &LabelDocument::objectList(const Container &container)
{
    labels::Page &page = m_template.pages().at(container.page);
    return container.band < 0 ? page.objects : page.bands.at(container.band).objects;
}

const std::vector<ReportObject> &LabelDocument::objectList(const Container &container) const
{
    const labels::Page &page = m_template.pages().at(container.page);
    return container.band < 0 ? page.objects : page.bands.at(container.band).objects;
}

labels::XmlElement *LabelDocument::containerElement(const Container &container) const
{
    const labels::Page &page = m_template.pages().at(container.page);
    return container.band < 0 ? page.element : page.bands.at(container.band).element;
}

const ReportObject &LabelDocument::object(const ObjectRef &ref) const
{
    return objectList(ref.container).at(ref.index);
}

std::vector<ObjectRef> LabelDocument::objectsOf(int pageIndex) const
{
    std::vector<ObjectRef> refs;
    const labels::Page &p = page(pageIndex);
    for (int band = 0; band < int(p.bands.size()); ++band) {
        for (int i = 0; i < int(p.bands[band].objects.size()); ++i)
            refs.push_back({{pageIndex, band}, i});
    }
    for (int i = 0; i < int(p.objects.size()); ++i)
        refs.push_back({{pageIndex, -1}, i});
    return refs;
}

QRectF LabelDocument::printableRect(int pageIndex) const
{
    const labels::Page &p = page(pageIndex);
    return QRectF(p.leftMarginMm, p.topMarginMm,
                  p.paperMm.width() - p.leftMarginMm - p.rightMarginMm,
                  p.paperMm.height() - p.topMarginMm - p.bottomMarginMm);
}

QRectF LabelDocument::bandRect(int pageIndex, int band) const
{
    const labels::Page &p = page(pageIndex);
    const labels::Band &b = p.bands.at(band);
    const QRectF printable = printableRect(pageIndex);
    return QRectF(printable.left(), printable.top() + b.topMm, printable.width(), b.heightMm);
}

QPointF LabelDocument::containerOrigin(const Container &container) const
{
    if (container.band < 0)
        return printableRect(container.page).topLeft();
    return bandRect(container.page, container.band).topLeft();
}

QRectF LabelDocument::paperRect(const ObjectRef &ref) const
{
    return object(ref).geometry.translated(containerOrigin(ref.container));
}

Container LabelDocument::containerAt(int pageIndex, QPointF paperMm) const
{
    const labels::Page &p = page(pageIndex);
    for (int band = int(p.bands.size()) - 1; band >= 0; --band) {
        if (bandRect(pageIndex, band).contains(paperMm))
            return {pageIndex, band};
    }
    return {pageIndex, -1};
}

void LabelDocument::select(const ObjectRef &ref)
{
    setSelection(ref.isValid() ? std::vector<ObjectRef> {ref} : std::vector<ObjectRef> {});
}

void LabelDocument::setSelection(const std::vector<ObjectRef> &refs)
{
    std::vector<ObjectRef> selected;
    for (const ObjectRef &ref : refs) {
        if (ref.isValid() && std::find(selected.begin(), selected.end(), ref) == selected.end())
            selected.push_back(ref);
    }
    if (selected == m_selected)
        return;
    m_selected = std::move(selected);
    m_selection = m_selected.empty() ? ObjectRef {} : m_selected.back();
    emit selectionChanged();
}

bool LabelDocument::isSelected(const ObjectRef &ref) const
{
    return std::find(m_selected.begin(), m_selected.end(), ref) != m_selected.end();
}

ReportObject LabelDocument::defaultObject(ObjectKind kind)
{
    // Text and barcode objects keep the designer's font (Arial, regular,
    // 13 px, FontSpec's default) rather than their parent's.
    ReportObject object;
    object.kind = kind;
    switch (kind) {
    case ObjectKind::Barcode:
        object.barType = QStringLiteral("bcCodeEAN13");
        break;
    case ObjectKind::Line:
        // As the engine's designer draws lines: corner to corner, top frame.
        object.diagonal = true;
        object.frame.lines = 4;
        break;
    case ObjectKind::Shape:
        object.shape = 0; // rectangle
        break;
    case ObjectKind::Text:
    case ObjectKind::Picture:
    case ObjectKind::CheckBox:
    case ObjectKind::Gradient:
    case ObjectKind::RichText:
    case ObjectKind::Table:
    case ObjectKind::Other:
        break;
    }
    return object;
}

QString LabelDocument::freeName(ObjectKind kind) const
{
    QString prefix;
    switch (kind) {
    case ObjectKind::Text:
        prefix = QStringLiteral("Memo");
        break;
    case ObjectKind::Barcode:
        prefix = QStringLiteral("BarCode");
        break;
    case ObjectKind::Line:
        prefix = QStringLiteral("Line");
        break;
    case ObjectKind::Shape:
        prefix = QStringLiteral("Shape");
        break;
    case ObjectKind::Picture:
        prefix = QStringLiteral("Picture");
        break;
    case ObjectKind::CheckBox:
        prefix = QStringLiteral("CheckBox");
        break;
    case ObjectKind::Gradient:
    case ObjectKind::RichText:
    case ObjectKind::Table:
    case ObjectKind::Other:
        prefix = QStringLiteral("Object");
        break;
    }
    QSet<QString> used;
    for (const labels::Page &p : m_template.pages()) {
        used.insert(p.name.toLower());
        for (const labels::Band &band : p.bands) {
            used.insert(band.name.toLower());
            for (const ReportObject &o : band.objects)
                used.insert(o.name.toLower());
        }
        for (const ReportObject &o : p.objects)
            used.insert(o.name.toLower());
    }
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!used.contains(name.toLower()))
            return name;
    }
}

ObjectRef LabelDocument::addObject(ObjectKind kind, const Container &container,
                                   const QRectF &geometry)
{
    ReportObject object = defaultObject(kind);
    QRectF box = geometry;
    if (m_insertPreset && m_insertPreset->kind == kind) {
        object = *std::exchange(m_insertPreset, std::nullopt);
        if (!object.geometry.size().isEmpty())
            box.setSize(object.geometry.size()); // the preset's own size, at the place given
    }
    object.name = freeName(kind);
    object.geometry = box;
    const ObjectRef ref {container, int(objectList(container).size())};
    m_undo.push(std::make_unique<InsertRemoveCommand>(*this, InsertRemoveCommand::Action::Insert,
                                                      ref, std::move(object))
                    .release());
    return ref;
}

void LabelDocument::setInsertPreset(std::optional<labels::ReportObject> preset)
{
    m_insertPreset = std::move(preset);
}

void LabelDocument::removeObject(const ObjectRef &ref)
{
    m_undo.push(
        std::make_unique<InsertRemoveCommand>(*this, InsertRemoveCommand::Action::Remove, ref)
            .release());
}

void LabelDocument::changeObject(const ObjectRef &ref, const ReportObject &changed,
                                 const QString &description, int mergeKey)
{
    const ReportObject &before = object(ref);
    m_undo.push(
        std::make_unique<ChangeObjectCommand>(*this, ref, before, changed, description, mergeKey)
            .release());
}

void LabelDocument::setPageSetup(int pageIndex, const PageSetup &setup)
{
    const PageSetup before = pageSetupOf(page(pageIndex));
    if (before == setup)
        return;
    m_undo.push(std::make_unique<PageSetupCommand>(*this, pageIndex, before, setup).release());
}

void LabelDocument::insertObject(const ObjectRef &ref, ReportObject object,
                                 std::unique_ptr<labels::XmlElement> element)
{
    labels::XmlElement *parent = containerElement(ref.container);
    if (element && parent)
        parent->insertChild(std::move(element)); // saving puts it in its place among its siblings
    else
        object.element = nullptr; // a fresh element is written at the next save
    std::vector<ReportObject> &list = objectList(ref.container);
    list.insert(list.begin() + ref.index, std::move(object));
    for (ObjectRef &selected : m_selected)
        selected = afterInsert(selected, ref);
    m_selection = m_selected.empty() ? ObjectRef {} : m_selected.back();
    emit changed();
}

std::pair<ReportObject, std::unique_ptr<labels::XmlElement>>
LabelDocument::takeObject(const ObjectRef &ref)
{
    std::vector<ReportObject> &list = objectList(ref.container);
    ReportObject object = std::move(list.at(ref.index));
    list.erase(list.begin() + ref.index);
    std::unique_ptr<labels::XmlElement> element;
    if (object.element && object.element->parent())
        element = object.element->parent()->takeChild(object.element);
    else
        object.element = nullptr;
    const bool wasSelected = isSelected(ref);
    std::vector<ObjectRef> remaining;
    for (const ObjectRef &selected : m_selected) {
        if (const ObjectRef moved = afterTake(selected, ref); moved.isValid())
            remaining.push_back(moved);
    }
    m_selected = std::move(remaining);
    m_selection = m_selected.empty() ? ObjectRef {} : m_selected.back();
    if (wasSelected)
        emit selectionChanged();
    emit changed();
    return {std::move(object), std::move(element)};
}

void LabelDocument::replaceObject(const ObjectRef &ref, const ReportObject &object)
{
    ReportObject &target = objectList(ref.container).at(ref.index);
    labels::XmlElement *element = target.element;
    target = object;
    target.element = element;
    emit changed();
}

void LabelDocument::applyPage(int pageIndex, const PageSetup &setup)
{
    applyPageSetup(m_template.pages().at(pageIndex), setup);
    emit changed();
}

} // namespace pesavanti::designer
