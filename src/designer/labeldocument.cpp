/*
 * Holds the label template being designed, with its file path, current page, multi-object
 * selection and an undo stack, and turns every edit into one undo command. Public edit methods
 * build a command and push it; the command steps then call back into insertObject(), takeObject(),
 * replaceObject() and applyPage(), which change the model, remap the selection and emit changed().
 * Placement methods turn an object's container-relative box into sheet millimetres through the
 * printable area, the band position and any Align. Variable and description edits wrap two lambdas
 * in one step that announces variablesChanged() after each run.
 */
#include "designer/labeldocument.h"

#include "common/error.h"
#include "designer/commands.h"
#include "designer/samplevariables.h"
#include "designer/selection.h"
#include "labels/model/objectalign.h"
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
    // The stack's clean state is the modified flag: any push, undo or setClean() that crosses it
    // reaches the views as modifiedChanged().
    connect(&m_undo, &QUndoStack::cleanChanged, this,
            [this](bool clean) { emit modifiedChanged(!clean); });
    // A document always has a template with a page from construction on, so page(0) and
    // currentPage() are valid at once.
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
    // Set after reset(), which clears the flag for opened files.
    m_madeHere = true;
}

void LabelDocument::open(const QString &path)
{
    // A path that names no existing file gives a blank report bound to that path, so the first
    // save() creates it there.
    if (!QFileInfo(path).isFile()) {
        reset(labels::Template::newReport(), path);
        m_madeHere = true;
        return;
    }
    // Loading happens before reset(): if load() throws, the current template, undo history and
    // selection stay as they were.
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
    // Commands are cleared before the template is replaced, so no step can later run against
    // objects of the old model.
    m_undo.clear();
    m_template = std::move(reportTemplate);
    m_filePath = filePath;
    m_madeHere = false;
    m_selection = {};
    m_selected.clear();
    m_currentPage = 0;
    // The explicit modifiedChanged(false) below also covers a stack that was already clean and so
    // emits no cleanChanged().
    m_undo.setClean();
    emit documentReset();
    emit selectionChanged();
    emit changed();
    emit modifiedChanged(false);
}

void LabelDocument::save()
{
    // Throws before anything is written or stamped, so nothing changes for a report without a
    // file.
    if (m_filePath.isEmpty())
        throw Error(QStringLiteral("El reporte no tiene archivo: use «Guardar como»."));
    prepareForSave();
    m_template.save(m_filePath);
    // Reached only when saving did not throw; otherwise the stack stays dirty and the document
    // modified.
    m_undo.setClean();
}

void LabelDocument::saveAs(const QString &path)
{
    prepareForSave();
    m_template.save(path);
    // The new path is kept only after the write succeeded; documentReset() then tells views that
    // the file changed.
    m_filePath = path;
    m_undo.setClean();
    emit documentReset();
}

void LabelDocument::prepareForSave()
{
    // A label made here declares the station's variables it names, so that
    // it previews and prints by itself. A template made elsewhere keeps its
    // list as it was (the report centre's preview fills the samples in).
    if (m_madeHere && !declareStationVariables(m_template).isEmpty())
        emit variablesChanged();
    // Only an edited document gets a new last-change time, so saving an unchanged file keeps its
    // stamp.
    if (isModified())
        m_template.setLastChange(QDateTime::currentDateTime());
}

void LabelDocument::setCurrentPage(int page)
{
    // The same page or an index outside 0..pageCount()-1 is ignored without signals.
    if (page == m_currentPage || page < 0 || page >= pageCount())
        return;
    m_currentPage = page;
    // The selection is cleared because its refs name objects on the page being left.
    select({});
    emit changed();
}

std::vector<ReportObject> &LabelDocument::objectList(const Container &container)
{
    // A band of -1 or below means the page's own objects; at() throws std::out_of_range for a bad
    // page or band index.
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
    // Page objects come first and band objects after, band by band, so later refs are painted over
    // earlier ones.
    std::vector<ObjectRef> refs;
    const labels::Page &p = page(pageIndex);
    for (int i = 0; i < int(p.objects.size()); ++i)
        refs.push_back({{pageIndex, -1}, i});
    for (int band = 0; band < int(p.bands.size()); ++band) {
        for (int i = 0; i < int(p.bands[band].objects.size()); ++i)
            refs.push_back({{pageIndex, band}, i});
    }
    return refs;
}

QRectF LabelDocument::printableRect(int pageIndex) const
{
    const labels::Page &p = page(pageIndex);
    // Example: 210 x 297 mm paper with 10 mm margins gives (10, 10, 190, 277).
    return QRectF(p.leftMarginMm, p.topMarginMm,
                  p.paperMm.width() - p.leftMarginMm - p.rightMarginMm,
                  p.paperMm.height() - p.topMarginMm - p.bottomMarginMm);
}

QRectF LabelDocument::bandRect(int pageIndex, int band) const
{
    const labels::Page &p = page(pageIndex);
    const labels::Band &b = p.bands.at(band);
    const QRectF printable = printableRect(pageIndex);
    // A band's topMm counts from the printable top: with the rect above, topMm 20 and heightMm 30
    // give (10, 30, 190, 30).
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
    const labels::ReportObject &shown = object(ref);
    QRectF box = shown.geometry;
    if (shown.align != labels::ObjectAlign::None) {
        // Placed as the engine places it, in its band or on the page.
        const QRectF area = ref.container.band < 0 ? printableRect(ref.container.page)
                                                   : bandRect(ref.container.page, ref.container.band);
        // Aligned boxes are computed for the whole list, since an object's place can depend on its
        // siblings; the ref's index picks its own.
        QSizeF size = area.size();
        if (ref.container.band >= 0)
            size = size.boundedTo(placeArea(ref.container).size()); // a sheet's one label
        box = labels::alignedBoxes(objectList(ref.container), size).at(ref.index);
    }
    // Boxes are container-relative, so the container's sheet origin is added last.
    return box.translated(containerOrigin(ref.container));
}

QRectF LabelDocument::placeArea(const Container &container) const
{
    const labels::Page &p = page(container.page);
    // Only bands with more than one column have a smaller area; everything else gets the whole
    // paper from (0, 0).
    if (container.band >= 0 && p.bands.at(container.band).columns > 1) {
        const labels::Band &band = p.bands.at(container.band);
        return QRectF(containerOrigin(container), QSizeF(band.columnWidthMm, band.heightMm));
    }
    return QRectF(QPointF(), p.paperMm);
}

Container LabelDocument::containerAt(int pageIndex, QPointF paperMm) const
{
    const labels::Page &p = page(pageIndex);
    // Bands are scanned from the last, so the later band wins where bands overlap; a point in no
    // band falls to the page.
    for (int band = int(p.bands.size()) - 1; band >= 0; --band) {
        if (bandRect(pageIndex, band).contains(paperMm))
            return {pageIndex, band};
    }
    return {pageIndex, -1};
}

void LabelDocument::select(const ObjectRef &ref)
{
    // An invalid ref clears the selection.
    setSelection(ref.isValid() ? std::vector<ObjectRef> {ref} : std::vector<ObjectRef> {});
}

void LabelDocument::setSelection(const std::vector<ObjectRef> &refs)
{
    std::vector<ObjectRef> selected;
    for (const ObjectRef &ref : refs) {
        // Invalid refs and duplicates are dropped while order is kept, so the last distinct valid
        // ref becomes the primary selection.
        if (ref.isValid() && std::find(selected.begin(), selected.end(), ref) == selected.end())
            selected.push_back(ref);
    }
    // Equal lists emit nothing; the same refs in another order count as a change, because the
    // primary one may differ.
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
    // Page, band and object names are compared in lower case, so "memo1" also blocks "Memo1".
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
    // Counting from 1 returns the first unused suffix: with Memo1 and Memo3 taken the result is
    // Memo2. The loop ends because the set of used names is finite.
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!used.contains(name.toLower()))
            return name;
    }
}

ObjectRef LabelDocument::addObject(ObjectKind kind, const Container &container,
                                   const QRectF &geometry, bool exactGeometry)
{
    ReportObject object = defaultObject(kind);
    QRectF box = geometry;
    if (m_insertPreset && m_insertPreset->kind == kind) {
        // std::exchange empties the preset while taking it, so it applies to exactly one new
        // object.
        object = *std::exchange(m_insertPreset, std::nullopt);
        // The preset's size replaces the given one only when the caller did not ask for exact
        // geometry and the preset has a non-empty size; the given position is always kept.
        if (!exactGeometry && !object.geometry.size().isEmpty())
            box.setSize(object.geometry.size()); // the preset's own size, at the place given
    }
    // A preset's own name is replaced as well, so names stay unique.
    object.name = freeName(kind);
    object.geometry = box;
    // The index equals the list size, so the object goes at the end of its container, painted on
    // top of its siblings.
    const ObjectRef ref {container, int(objectList(container).size())};
    // QUndoStack::push() runs the command's redo at once, so the object exists when this returns.
    m_undo.push(std::make_unique<InsertRemoveCommand>(*this, InsertRemoveCommand::Action::Insert,
                                                      ref, std::move(object))
                    .release());
    return ref;
}

std::optional<QSizeF> LabelDocument::insertPresetSize(ObjectKind kind) const
{
    // Mirrors the test in addObject(), so callers can learn the size the next object of this kind
    // will get.
    if (!m_insertPreset || m_insertPreset->kind != kind || m_insertPreset->geometry.size().isEmpty())
        return std::nullopt;
    return m_insertPreset->geometry.size();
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
    // The current object is recorded as the before state, so callers pass only the new properties.
    changeObjects({{ref, object(ref), changed}}, description, mergeKey);
}

void LabelDocument::changeObjects(std::vector<ObjectChange> changes, const QString &description,
                                  int mergeKey)
{
    // No empty step is pushed when nothing changes.
    if (changes.empty())
        return;
    m_undo.push(std::make_unique<ChangeObjectCommand>(*this, std::move(changes), description,
                                                      mergeKey)
                    .release());
}

void LabelDocument::setPageSetup(int pageIndex, const PageSetup &setup)
{
    // An unchanged setup records no step.
    if (pageSetupOf(page(pageIndex)) == setup)
        return;
    // The command keeps full copies of the page before and after the new setup.
    labels::Page after = page(pageIndex);
    applyPageSetup(after, setup);
    m_undo.push(
        std::make_unique<PageSetupCommand>(*this, pageIndex, page(pageIndex), std::move(after))
            .release());
}

void LabelDocument::pushVariableStep(const QString &description, std::function<void()> redo,
                                     std::function<void()> undo)
{
    // Wraps each direction so that variablesChanged() and changed() follow every redo and undo,
    // including the redo run by push().
    auto announce = [this](const std::function<void()> &step) {
        return [this, step] {
            step();
            emit variablesChanged();
            emit changed();
        };
    };
    m_undo.push(
        std::make_unique<FunctionCommand>(description, announce(redo), announce(undo)).release());
}

void LabelDocument::addVariable(const QString &name, const QString &value)
{
    const QString trimmed = name.trimmed();
    // Names are trimmed first; the emptiness and duplicate checks and the stored name all use the
    // trimmed form.
    if (trimmed.isEmpty())
        throw Error(QStringLiteral("Escriba el nombre de la variable."));
    if (m_template.variableValue(trimmed))
        throw Error(QStringLiteral("Ya existe una variable «%1».").arg(trimmed));
    pushVariableStep(
        QStringLiteral("Agregar variable %1").arg(trimmed),
        [this, trimmed, value] { m_template.setVariable(trimmed, value); },
        [this, trimmed] { m_template.removeVariable(trimmed); });
}

void LabelDocument::removeVariable(const QString &name)
{
    const std::optional<QString> value = m_template.variableValue(name);
    // A name with no variable records no step; the old value is captured so undo can restore it.
    if (!value)
        return;
    pushVariableStep(
        QStringLiteral("Eliminar variable %1").arg(name),
        [this, name] { m_template.removeVariable(name); },
        [this, name, value] { m_template.setVariable(name, *value); });
}

void LabelDocument::renameVariable(const QString &name, const QString &newName)
{
    const QString trimmed = newName.trimmed();
    // The trimmed new name is compared with the name as given, so only a rename that changes
    // nothing returns early.
    if (trimmed == name)
        return;
    if (trimmed.isEmpty())
        throw Error(QStringLiteral("Escriba el nombre de la variable."));
    // A rename that changes only letter case skips the taken-name check.
    if (trimmed.compare(name, Qt::CaseInsensitive) != 0 && m_template.variableValue(trimmed))
        throw Error(QStringLiteral("Ya existe una variable «%1».").arg(trimmed));
    // Renaming there and back lets an error throw before any step exists; after both calls the
    // template is unchanged until push() runs the step's redo.
    m_template.renameVariable(name, trimmed); // checks the names before the step
    m_template.renameVariable(trimmed, name);
    pushVariableStep(
        QStringLiteral("Renombrar variable %1").arg(name),
        [this, name, trimmed] { m_template.renameVariable(name, trimmed); },
        [this, name, trimmed] { m_template.renameVariable(trimmed, name); });
}

void LabelDocument::setVariableValue(const QString &name, const QString &value)
{
    const std::optional<QString> before = m_template.variableValue(name);
    // A missing variable has no before value, so setting one creates it and undo removes it again.
    if (before == value)
        return;
    pushVariableStep(
        QStringLiteral("Cambiar variable %1").arg(name),
        [this, name, value] { m_template.setVariable(name, value); },
        [this, name, before] {
            if (before)
                m_template.setVariable(name, *before);
            else
                m_template.removeVariable(name);
        });
}

void LabelDocument::setDescription(const QString &text)
{
    const QString before = m_template.description();
    if (before == text)
        return;
    // Goes through the variable step, so views also get variablesChanged() for a description
    // change.
    pushVariableStep(
        QStringLiteral("Cambiar descripción"),
        [this, text] { m_template.setDescription(text); },
        [this, before] { m_template.setDescription(before); });
}

void LabelDocument::insertObject(const ObjectRef &ref, ReportObject object,
                                 std::unique_ptr<labels::XmlElement> element)
{
    labels::XmlElement *parent = containerElement(ref.container);
    // A detached element taken from takeObject() goes back under the container's element; without
    // one, or without a container element, the object's element pointer is cleared.
    if (element && parent)
        parent->insertChild(std::move(element)); // saving puts it in its place among its siblings
    else
        object.element = nullptr; // a fresh element is written at the next save
    std::vector<ReportObject> &list = objectList(ref.container);
    // ref.index may equal the list size, which appends.
    list.insert(list.begin() + ref.index, std::move(object));
    // Selected refs are passed through afterInsert() for the new index; no selectionChanged() is
    // emitted here.
    for (ObjectRef &selected : m_selected)
        selected = afterInsert(selected, ref);
    m_selection = m_selected.empty() ? ObjectRef {} : m_selected.back();
    emit changed();
}

std::pair<ReportObject, std::unique_ptr<labels::XmlElement>>
LabelDocument::takeObject(const ObjectRef &ref)
{
    std::vector<ReportObject> &list = objectList(ref.container);
    // The object is moved out before erasing, so it is returned whole.
    ReportObject object = std::move(list.at(ref.index));
    list.erase(list.begin() + ref.index);
    std::unique_ptr<labels::XmlElement> element;
    // An element with a parent is detached and handed to the caller; otherwise the pointer is
    // cleared, so the taken object refers to no element.
    if (object.element && object.element->parent())
        element = object.element->parent()->takeChild(object.element);
    else
        object.element = nullptr;
    // Checked before the refs are remapped, since remapping changes the indices.
    const bool wasSelected = isSelected(ref);
    std::vector<ObjectRef> remaining;
    for (const ObjectRef &selected : m_selected) {
        // Refs that afterTake() makes invalid leave the selection.
        if (const ObjectRef moved = afterTake(selected, ref); moved.isValid())
            remaining.push_back(moved);
    }
    m_selected = std::move(remaining);
    m_selection = m_selected.empty() ? ObjectRef {} : m_selected.back();
    // selectionChanged() fires only when the taken object was among the selected.
    if (wasSelected)
        emit selectionChanged();
    emit changed();
    return {std::move(object), std::move(element)};
}

void LabelDocument::replaceObject(const ObjectRef &ref, const ReportObject &object)
{
    ReportObject &target = objectList(ref.container).at(ref.index);
    // The element pointer is saved and put back, so a property copy never points the object at
    // another file element.
    labels::XmlElement *element = target.element;
    target = object;
    target.element = element;
    emit changed();
}

void LabelDocument::applyPage(int pageIndex, const labels::Page &contents)
{
    // Objects may have moved between the page and its bands.
    setSelection({});
    // The whole page is replaced, bands and objects together.
    m_template.pages().at(pageIndex) = contents;
    emit changed();
}

} // namespace pesavanti::designer
