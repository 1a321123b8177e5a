#pragma once

#include "designer/objectref.h"
#include "designer/pagesetup.h"
#include "labels/model/template.h"

#include <QObject>
#include <QRectF>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pesavanti::labels {
class XmlElement;
}

namespace pesavanti::designer {

struct ObjectChange;

// The template being designed, free of widgets: the model, the file it is
// saved to, the selection, and every edit as an undo step. Geometry is in mm:
// an object's box relative to its container (a band's designer position, or
// the page's printable area), and "paper" positions from the sheet's top-left
// corner.
class LabelDocument : public QObject {
    Q_OBJECT

public:
    explicit LabelDocument(QObject *parent = nullptr);
    ~LabelDocument() override;

    // A new report: one A4 portrait page with 10 mm margins, no file yet.
    void startNew();
    // Opens a template file. A path that names no file starts a new report
    // that saves to that path. Throws pesavanti::Error (the engine's message)
    // for a file that cannot be read, and keeps the document as it was.
    void open(const QString &path);

    // Writes the template to its file, or to `path`, which becomes its file.
    // A label started here declares the station's variables it uses first.
    // Throws pesavanti::Error; the document stays modified then.
    void save();
    void saveAs(const QString &path);
    QString filePath() const { return m_filePath; }
    bool isModified() const { return !m_undo.isClean(); }

    labels::Template &reportTemplate() { return m_template; }
    const labels::Template &reportTemplate() const { return m_template; }
    QUndoStack &undoStack() { return m_undo; }

    int pageCount() const { return int(m_template.pages().size()); }
    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int page);
    const labels::Page &page(int index) const { return m_template.pages().at(index); }

    // Reading objects and places.
    const labels::ReportObject &object(const ObjectRef &ref) const;
    // The objects of a page in painting order, as the engine prints them (the
    // page's own objects, then the bands' in file order): the last one is on
    // top.
    std::vector<ObjectRef> objectsOf(int page) const;
    // The top-left corner of a container's area, from the sheet's corner.
    QPointF containerOrigin(const Container &container) const;
    // A band's area at its designer position, from the sheet's corner.
    QRectF bandRect(int page, int band) const;
    QRectF printableRect(int page) const;
    // Where the object is drawn: its box, or the place its Align gives it.
    QRectF paperRect(const ObjectRef &ref) const;
    // Where objects of a container are kept: the sheet, or on a sheet of
    // labels the one label of its label band (from the sheet's corner).
    QRectF placeArea(const Container &container) const;
    // The band under a point of the sheet (the last one in file order when
    // bands overlap), else the page itself.
    Container containerAt(int page, QPointF paperMm) const;

    // Selection; cleared when the selected object goes away.
    ObjectRef selection() const { return m_selection; }
    void select(const ObjectRef &ref);

    // Several objects selected at once: selection() is the last of them (the
    // one the property panel shows). Objects that go away leave it.
    const std::vector<ObjectRef> &selectedObjects() const { return m_selected; }
    void setSelection(const std::vector<ObjectRef> &refs);
    bool isSelected(const ObjectRef &ref) const;

    // Edits: each is one undo step.
    // A new object of `kind` in `container`, its box relative to the
    // container, with the designer's defaults for its kind and a fresh name.
    // Selects it and gives it.
    // With `exactGeometry` the box is kept even when the preset has a size.
    ObjectRef addObject(labels::ObjectKind kind, const Container &container,
                        const QRectF &geometry, bool exactGeometry = false);
    // The size of the preset waiting for the next object of `kind`, if any.
    std::optional<QSizeF> insertPresetSize(labels::ObjectKind kind) const;
    void removeObject(const ObjectRef &ref);
    // Replaces an object's properties with `changed`. Consecutive changes
    // with the same non-zero `mergeKey` on the same object make one undo
    // step (one drag, one typing session); callers record only changes that
    // alter something.
    void changeObject(const ObjectRef &ref, const labels::ReportObject &changed,
                      const QString &description, int mergeKey = 0);
    // Several objects changed as one step (`before` as they are now).
    void changeObjects(std::vector<ObjectChange> changes, const QString &description,
                       int mergeKey = 0);
    void setPageSetup(int page, const PageSetup &setup);
    // The template's variables, each edit one undo step. Throw
    // pesavanti::Error (Spanish) for an empty or taken name.
    void addVariable(const QString &name, const QString &value);
    void removeVariable(const QString &name);
    void renameVariable(const QString &name, const QString &newName);
    void setVariableValue(const QString &name, const QString &value);
    // The template's description (the report centre shows it), one step.
    void setDescription(const QString &text);
    // The properties the next new object of the preset's kind gets in place
    // of the designer's defaults (a shape's form, a barcode's type and class,
    // a picture's bytes, a field's text): the next addObject() of that kind
    // takes it, once, with the preset's size when it has one. Nothing: the
    // defaults.
    void setInsertPreset(std::optional<labels::ReportObject> preset);
    // A key for changeObject() that no earlier edit used.
    int newMergeKey() { return ++m_lastMergeKey; }

    // The designer's defaults for a new object of `kind` (no name, no box).
    static labels::ReportObject defaultObject(labels::ObjectKind kind);
    // The smallest "<Prefix>N" that no page, band or object of the template
    // uses (Memo1, BarCode1, Line1, Shape1, Picture1).
    QString freeName(labels::ObjectKind kind) const;

    // The steps the undo commands take; they record no undo step themselves.
    // takeObject() detaches the object's file element from the template and
    // hands it over, so that insertObject() can put it back unchanged, with
    // everything in it that the model does not describe.
    void insertObject(const ObjectRef &ref, labels::ReportObject object,
                      std::unique_ptr<labels::XmlElement> element);
    std::pair<labels::ReportObject, std::unique_ptr<labels::XmlElement>>
    takeObject(const ObjectRef &ref);
    // Sets an object's properties; the object keeps its file element.
    void replaceObject(const ObjectRef &ref, const labels::ReportObject &object);
    // Puts a page back as it was (its objects and bands with it).
    void applyPage(int page, const labels::Page &contents);

signals:
    // The model changed: views repaint, panels reload.
    void changed();
    void selectionChanged();
    // The document was replaced (new or opened) or its file changed.
    void documentReset();
    void modifiedChanged(bool modified);
    // The template's variables were added, removed, renamed or given values.
    void variablesChanged();

private:
    std::vector<labels::ReportObject> &objectList(const Container &container);
    const std::vector<labels::ReportObject> &objectList(const Container &container) const;
    labels::XmlElement *containerElement(const Container &container) const;
    void reset(labels::Template reportTemplate, const QString &filePath);
    void prepareForSave();
    void pushVariableStep(const QString &description, std::function<void()> redo,
                          std::function<void()> undo);

    labels::Template m_template;
    QString m_filePath;
    QUndoStack m_undo;
    ObjectRef m_selection;
    std::vector<ObjectRef> m_selected; // in selection order, m_selection last
    int m_currentPage = 0;
    int m_lastMergeKey = 0;
    bool m_madeHere = false; // started in the designer, not opened from a file
    std::optional<labels::ReportObject> m_insertPreset;
};

} // namespace pesavanti::designer
