// Selecting and arranging objects in the designer: the pure rules (what a
// click or a rubber band takes, alignment, spacing, the band a dropped
// object joins, objects on the clipboard), then the real window driven by
// mouse, keys and actions, down to the saved file; and the view's zoom and
// rulers.
#include "designertesthelpers.h"
#include "testregistry.h"

#include "common/error.h"
#include "designer/alignment.h"
#include "designer/arrange.h"
#include "designer/clipboard.h"
#include "designer/designpage.h"
#include "designer/ruler.h"
#include "designer/samplevariables.h"
#include "designer/selection.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::designer;
using namespace pesavanti::test;
using labels::ObjectKind;

namespace {

const QString TwoBands = QStringLiteral(PESAVANTI_DESIGNER_FIXTURES "/two-bands.fr3");
const QString Label60x40 = QStringLiteral(PESAVANTI_REPORTES_DIR "/Etiqueta 60x40.fr3");

using Rects = QList<QRectF>;

Rects toList(const std::vector<QRectF> &rects)
{
    return Rects(rects.begin(), rects.end());
}

bool near(const QRectF &a, const QRectF &b, double tolerance = 1e-6)
{
    return qAbs(a.left() - b.left()) < tolerance && qAbs(a.top() - b.top()) < tolerance
        && qAbs(a.width() - b.width()) < tolerance && qAbs(a.height() - b.height()) < tolerance;
}

bool near(const Rects &a, const Rects &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!near(a[i], b[i]))
            return false;
    }
    return true;
}

QStringList selectedNames(const LabelDocument &document)
{
    QStringList names;
    for (const ObjectRef &ref : document.selectedObjects())
        names << document.object(ref).name;
    names.sort();
    return names;
}

QRectF paperRectOf(const LabelDocument &document, const QString &name)
{
    const ObjectRef ref = findObject(document, name);
    return ref.isValid() ? document.paperRect(ref) : QRectF();
}

} // namespace

Q_DECLARE_METATYPE(Alignment)

class ArrangeTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString copyOf(const QString &source, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        if (!QFile::copy(source, path))
            return QString();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // The designer on a copy of the two-band label, shown at 4x so that a
    // pixel is a quarter of a millimetre.
    std::unique_ptr<DesignerWindow> openTwoBands(const QString &name)
    {
        auto window = std::make_unique<DesignerWindow>();
        window->openTemplate(copyOf(TwoBands, name));
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        window->pageView()->setZoom(4);
        window->pageView()->setFocus();
        return window;
    }

    static void click(PageView &view, QPointF mm, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, pagePoint(view, mm));
    }

    static void drag(PageView &view, QPointF fromMm, QPointF toMm,
                     Qt::KeyboardModifiers modifiers = {})
    {
        QWidget *viewport = view.viewport();
        QTest::mousePress(viewport, Qt::LeftButton, modifiers, pagePoint(view, fromMm));
        const QPointF middle = (fromMm + toMm) / 2;
        QTest::mouseMove(viewport, pagePoint(view, middle));
        QTest::mouseMove(viewport, pagePoint(view, toMm));
        QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, pagePoint(view, toMm));
    }

private slots:
    void hitTesting()
    {
        const std::vector<QRectF> boxes {QRectF(0, 0, 10, 10), QRectF(5, 5, 10, 10),
                                         QRectF(0, 20, 30, 0)}; // the last one a flat line
        QCOMPARE(topmostAt(boxes, {7, 7}, 0), 1); // the later one lies on top
        QCOMPARE(topmostAt(boxes, {2, 2}, 0), 0);
        QCOMPARE(topmostAt(boxes, {20, 2}, 0), -1);
        QCOMPARE(topmostAt(boxes, {10, 21.5}, 2), 2); // a line is taken near it
        QCOMPARE(topmostAt(boxes, {10, 23}, 2), -1);

        QCOMPARE(touching(boxes, QRectF(12, 0, 5, 6)), std::vector<int> {1});
        QCOMPARE(touching(boxes, QRectF(-5, 16, 10, 10)), std::vector<int> {2});
        QCOMPARE(touching(boxes, QRectF(0, 0, 30, 30)), (std::vector<int> {0, 1, 2}));
        QCOMPARE(touching(boxes, QRectF(40, 40, 5, 5)), std::vector<int> {});
    }

    void referencesFollowInsertsAndRemovals()
    {
        const ObjectRef a {{0, 1}, 3};
        QCOMPARE(afterTake(a, {{0, 1}, 1}), (ObjectRef {{0, 1}, 2}));
        QCOMPARE(afterTake(a, {{0, 1}, 3}), ObjectRef {});
        QCOMPARE(afterTake(a, {{0, 1}, 4}), a);
        QCOMPARE(afterTake(a, {{0, 0}, 0}), a); // another band
        QCOMPARE(afterInsert(a, {{0, 1}, 3}), (ObjectRef {{0, 1}, 4}));
        QCOMPARE(afterInsert(a, {{0, 1}, 4}), a);
        QCOMPARE(afterInsert(a, {{0, -1}, 0}), a);
    }

    void dropBandChoice_data()
    {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("band");
        // Bands 0..15 and 20..40 mm, a third one overlapping the second.
        QTest::newRow("centre in the other band") << QRectF(2, 25, 10, 4) << 0 << 1;
        QTest::newRow("stays when mostly in its band") << QRectF(2, 12, 10, 4) << 0 << 0;
        QTest::newRow("centre between bands keeps it") << QRectF(2, 15, 10, 4) << 1 << 1;
        QTest::newRow("a page object joins a band") << QRectF(2, 2, 10, 4) << -1 << 0;
        QTest::newRow("off the page keeps the page") << QRectF(2, 50, 10, 4) << -1 << -1;
        QTest::newRow("overlap: the later band") << QRectF(2, 36, 10, 2) << 0 << 2;
        QTest::newRow("flat line") << QRectF(2, 30, 20, 0) << 0 << 1;
    }
    void dropBandChoice()
    {
        QFETCH(QRectF, box);
        QFETCH(int, current);
        QFETCH(int, band);
        const std::vector<QRectF> bands {QRectF(0, 0, 60, 15), QRectF(0, 20, 60, 20),
                                         QRectF(0, 35, 60, 10)};
        QCOMPARE(dropBand(bands, box, current), band);
    }

    void alignmentAndSpacing_data()
    {
        QTest::addColumn<int>("operation"); // an Alignment, or -1/-2: distribute across/down
        QTest::addColumn<Rects>("boxes");
        QTest::addColumn<Rects>("expected");
        const Rects three {QRectF(10, 5, 20, 4), QRectF(2, 12, 10, 6), QRectF(40, 30, 6, 2)};
        QTest::newRow("left") << int(Alignment::Left) << three
                              << Rects {QRectF(2, 5, 20, 4), QRectF(2, 12, 10, 6),
                                        QRectF(2, 30, 6, 2)};
        QTest::newRow("right") << int(Alignment::Right) << three
                               << Rects {QRectF(26, 5, 20, 4), QRectF(36, 12, 10, 6),
                                         QRectF(40, 30, 6, 2)};
        QTest::newRow("top") << int(Alignment::Top) << three
                             << Rects {QRectF(10, 5, 20, 4), QRectF(2, 5, 10, 6),
                                       QRectF(40, 5, 6, 2)};
        QTest::newRow("bottom") << int(Alignment::Bottom) << three
                                << Rects {QRectF(10, 28, 20, 4), QRectF(2, 26, 10, 6),
                                          QRectF(40, 30, 6, 2)};
        // The bounding box runs 2..46 across (centre 24) and 5..32 down (18.5).
        QTest::newRow("horizontal centres")
            << int(Alignment::HorizontalCentres) << three
            << Rects {QRectF(14, 5, 20, 4), QRectF(19, 12, 10, 6), QRectF(21, 30, 6, 2)};
        QTest::newRow("vertical centres")
            << int(Alignment::VerticalCentres) << three
            << Rects {QRectF(10, 16.5, 20, 4), QRectF(2, 15.5, 10, 6), QRectF(40, 17.5, 6, 2)};
        // 2..46 holds 36 mm of boxes: two gaps of 4 mm, the order by position.
        QTest::newRow("distribute across")
            << -1 << three
            << Rects {QRectF(16, 5, 20, 4), QRectF(2, 12, 10, 6), QRectF(40, 30, 6, 2)};
        // 5..32 holds 12 mm: gaps of 7.5 mm.
        QTest::newRow("distribute down")
            << -2 << three
            << Rects {QRectF(10, 5, 20, 4), QRectF(2, 16.5, 10, 6), QRectF(40, 30, 6, 2)};
        QTest::newRow("two boxes are not spread")
            << -1 << Rects {QRectF(0, 0, 1, 1), QRectF(9, 0, 1, 1)}
            << Rects {QRectF(0, 0, 1, 1), QRectF(9, 0, 1, 1)};
        QTest::newRow("overlapping boxes spread with a negative gap")
            << -1 << Rects {QRectF(0, 0, 10, 1), QRectF(2, 0, 10, 1), QRectF(4, 0, 10, 1)}
            << Rects {QRectF(0, 0, 10, 1), QRectF(2, 0, 10, 1), QRectF(4, 0, 10, 1)};
    }
    void alignmentAndSpacing()
    {
        QFETCH(int, operation);
        QFETCH(Rects, boxes);
        QFETCH(Rects, expected);
        const std::vector<QRectF> input(boxes.begin(), boxes.end());
        const Rects result = toList(
            operation >= 0 ? aligned(input, Alignment(operation))
                           : distributed(input, operation == -1 ? Qt::Horizontal : Qt::Vertical));
        if (!near(result, expected))
            QCOMPARE(result, expected);
    }

    void resizingSeveralAlike()
    {
        const QRectF before(10, 10, 20, 10);
        // The right edge moved 5 mm out: every box's right edge does.
        QCOMPARE(resizedLike(QRectF(0, 0, 4, 4), before, QRectF(10, 10, 25, 10), 1),
                 QRectF(0, 0, 9, 4));
        // The top-left corner moved in by 8: a small box stops at the minimum.
        QCOMPARE(resizedLike(QRectF(0, 0, 4, 4), before, QRectF(18, 18, 12, 2), 1),
                 QRectF(3, 3, 1, 1));
        // A flat line stays flat.
        QCOMPARE(resizedLike(QRectF(0, 0, 30, 0), before, QRectF(10, 10, 20, 12), 1),
                 QRectF(0, 0, 30, 2));
    }

    // Objects written as template XML come back whole: what the model does
    // not describe too, and changes not saved yet.
    void clipboardKeepsTheWholeObject()
    {
        LabelDocument document;
        document.open(TwoBands);
        labels::ReportObject titulo = document.object(findObject(document, "Titulo"));
        titulo.text = QStringLiteral("Queso fresco");
        labels::ReportObject fresh = LabelDocument::defaultObject(ObjectKind::Barcode);
        fresh.name = QStringLiteral("Nuevo");
        fresh.geometry = QRectF(1, 2, 30, 10);
        fresh.expression = QStringLiteral("<CLAVE_ART>");

        const std::unique_ptr<QMimeData> data = objectsToMimeData({titulo, fresh});
        QVERIFY(data->hasFormat(ObjectsMimeType));
        QVERIFY(data->text().startsWith(QStringLiteral("<TfrxReportPage")));
        QVERIFY(data->text().contains(QStringLiteral("AllowVectorExport=\"True\"")));
        QCOMPARE(objectsXmlOf(*data), data->text());
        QMimeData plain;
        plain.setText(data->text());
        QCOMPARE(objectsXmlOf(plain), data->text());
        plain.setText(QStringLiteral("Queso"));
        QCOMPARE(objectsXmlOf(plain), QString());

        const ClipboardObjects back = objectsFromXml(data->text());
        QCOMPARE(back.objects.size(), std::size_t(2));
        QCOMPARE(back.objects[0].name, QStringLiteral("Titulo"));
        QCOMPARE(back.objects[0].text, QStringLiteral("Queso fresco"));
        QVERIFY(near(back.objects[0].geometry, QRectF(2, 2, 20, 5)));
        QVERIFY(back.objects[0].font.bold);
        QCOMPARE(back.objects[0].element, back.elements[0].get());
        QCOMPARE(back.elements[0]->attribute(u"AllowVectorExport"), QStringLiteral("True"));
        QCOMPARE(back.objects[1].kind, ObjectKind::Barcode);
        QCOMPARE(back.objects[1].barType, QStringLiteral("bcCodeEAN13"));
        QCOMPARE(back.objects[1].expression, QStringLiteral("<CLAVE_ART>"));
        QVERIFY(near(back.objects[1].geometry, fresh.geometry));

        // Pasted into a new report (no band: onto the page) and saved.
        LabelDocument newReport;
        QCOMPARE(pasteTarget(newReport), (Container {0, -1}));
        pasteObjects(newReport, data->text(), pasteTarget(newReport), QPointF(1, 1),
                     QStringLiteral("Pegar"));
        QCOMPARE(newReport.undoStack().count(), 1);
        const QString path = m_dir.filePath(QStringLiteral("nuevo-pegado.fr3"));
        newReport.saveAs(path);
        const labels::Template saved = labels::Template::load(path);
        const std::vector<labels::ReportObject> &onPage = saved.pages().at(0).objects;
        QCOMPARE(onPage.size(), std::size_t(2));
        QCOMPARE(onPage[0].text, QStringLiteral("Queso fresco"));
        QVERIFY(near(onPage[0].geometry, QRectF(3, 3, 20, 5), 1e-4));
        QCOMPARE(onPage[1].expression, QStringLiteral("<CLAVE_ART>"));
        QVERIFY(readAll(path).contains("Name=\"Titulo\" AllowVectorExport=\"True\""));
        newReport.undoStack().undo();
        QVERIFY(newReport.objectsOf(0).empty());

        // A whole template's text, as copied from the file: its objects.
        const QString file = QString::fromUtf8(readAll(TwoBands));
        plain.setText(file);
        QCOMPARE(objectsXmlOf(plain), file.trimmed());
        const ClipboardObjects fromFile = objectsFromXml(file);
        QStringList names;
        for (const labels::ReportObject &object : fromFile.objects)
            names << object.name;
        QCOMPARE(names, (QStringList {"Titulo", "Clave", "Caja"}));
        QVERIFY(near(fromFile.objects[2].geometry, QRectF(35, 2, 20, 10), 1e-4));

        for (const QString &bad : {QStringLiteral("Queso"), QStringLiteral("<TfrxReport/>"),
                                   QStringLiteral("<TfrxReportPage Name=\"P\"/>"),
                                   QStringLiteral("<TfrxReportPage><TfrxMemoView")}) {
            try {
                objectsFromXml(bad);
                QFAIL(qPrintable(bad));
            } catch (const Error &error) {
                QVERIFY(error.message().contains(QStringLiteral("portapapeles")));
            }
        }
    }

    // Texts are drawn on the page as they print: the variables' sample
    // values, whole; an expression that cannot be worked out as written.
    void pageShowsSampleValues()
    {
        LabelDocument document;
        document.open(Label60x40);
        ObjectRef clave = findObject(document, QStringLiteral("ClaveArticulo"));
        QVERIFY(clave.isValid());
        labels::ReportObject broken = document.object(clave);
        broken.name = QStringLiteral("Roto");
        broken.text = QStringLiteral("Lote: [NO_EXISTE]");
        document.addObject(ObjectKind::Text, clave.container, broken.geometry);
        document.changeObject(document.selection(), broken, QStringLiteral("Cambiar"));
        const labels::PreparedPage page
            = designPage(document, 0, sampleLookup(document.reportTemplate()));
        QMap<QString, QString> texts;
        for (const labels::PreparedObject &object : page.objects)
            texts.insert(object.object.name, object.object.text);
        QCOMPARE(texts.value("ClaveArticulo"), QStringLiteral("Clave: 1001"));
        QCOMPARE(texts.value("PrecioArticulo"), QStringLiteral("Precio/kg: $35.50"));
        QCOMPARE(texts.value("TotalArticulo"), QStringLiteral("Total\r\n$43.81"));
        QCOMPARE(texts.value("Roto"), QStringLiteral("Lote: [NO_EXISTE]"));
        // The template keeps its text with the variable.
        QCOMPARE(document.object(clave).text, QStringLiteral("Clave: [CLAVE_ART]"));
    }

    // The label opens fitted to the window; 100 %, zoom in and out and
    // Ctrl+wheel change the scale; the rulers follow the zoom and the
    // scrolling.
    void zoomAndRulers()
    {
        test::PromptRecorder prompts;
        DesignerWindow window;
        window.openTemplate(copyOf(Label60x40, QStringLiteral("zoom.fr3")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PageView &view = *window.pageView();
        const auto sheetPx = [&view] { return view.transform().toPx(QRectF(0, 0, 60, 40)); };
        const auto rulersFollow = [&view] {
            const ViewTransform t = view.transform();
            return qAbs(view.horizontalRuler()->dotsPerMm() - t.dotsPerMm()) < 1e-9
                && qAbs(view.verticalRuler()->dotsPerMm() - t.dotsPerMm()) < 1e-9
                && qAbs(view.horizontalRuler()->zeroPx() - t.originPx.x()) < 1e-9
                && qAbs(view.verticalRuler()->zeroPx() - t.originPx.y()) < 1e-9;
        };
        // Fitted: the whole sheet shows, and it fills the width or the height.
        QVERIFY(view.fitsToWindow());
        QVERIFY2(view.zoom() > 2, qPrintable(QString::number(view.zoom())));
        const QRectF viewportRect(QPointF(), QSizeF(view.viewport()->size()));
        QVERIFY(viewportRect.contains(sheetPx()));
        QVERIFY(sheetPx().width() > viewportRect.width() - 40
                || sheetPx().height() > viewportRect.height() - 40);
        QVERIFY(rulersFollow());
        QVERIFY(window.statusBar()->findChild<QLabel *>() != nullptr);

        // Resized, it fits again.
        const double fitted = view.zoom();
        window.resize(900, 600);
        QTRY_VERIFY(view.zoom() < fitted);
        QVERIFY(QRectF(QPointF(), QSizeF(view.viewport()->size())).contains(sheetPx()));

        window.actionNamed(QStringLiteral("100 %"))->trigger();
        QCOMPARE(view.zoom(), 1.0);
        QVERIFY(!view.fitsToWindow());
        QVERIFY(rulersFollow());
        window.actionNamed(QStringLiteral("Acercar"))->trigger();
        QCOMPARE(view.zoom(), 1.25);
        window.actionNamed(QStringLiteral("Alejar"))->trigger();
        QCOMPARE(view.zoom(), 1.0);

        // Ctrl+wheel zooms about the pointer: the place under it stays.
        view.setZoom(3);
        const QPoint pointer = pagePoint(view, {45, 30});
        const QPointF before = view.transform().toMm(pointer);
        QWheelEvent wheel(pointer, view.viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &wheel);
        QCOMPARE(view.zoom(), 3 * 1.25);
        const QPointF after = view.transform().toMm(pointer);
        QVERIFY2((after - before).manhattanLength() < 0.2,
                 qPrintable(QStringLiteral("%1,%2").arg(after.x()).arg(after.y())));
        QVERIFY(rulersFollow());

        // Scrolled, the rulers' zero moves with the sheet.
        QVERIFY(view.horizontalScrollBar()->maximum() > 0);
        const double zeroBefore = view.horizontalRuler()->zeroPx();
        view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + 50);
        QVERIFY(qAbs(view.horizontalRuler()->zeroPx() - (zeroBefore - 50)) < 1e-9);
        QVERIFY(rulersFollow());

        window.actionNamed(QStringLiteral("Ajustar a la ventana"))->trigger();
        QVERIFY(view.fitsToWindow());
        QVERIFY(QRectF(QPointF(), QSizeF(view.viewport()->size())).contains(sheetPx()));
        QVERIFY(!window.document().isModified());
    }

    // Click, Shift+click and the rubber band choose; a drag moves or resizes
    // every selected object, one undo step each; the saved file has the
    // new places.
    void selectingMovingAndResizingSeveral()
    {
        test::PromptRecorder prompts;
        const std::unique_ptr<DesignerWindow> window = openTwoBands(QStringLiteral("varios.fr3"));
        QVERIFY(window);
        PageView &view = *window->pageView();
        LabelDocument &document = window->document();

        click(view, {10, 4}); // Titulo
        QCOMPARE(selectedNames(document), QStringList {"Titulo"});
        click(view, {45, 27}, Qt::ShiftModifier); // Caja
        QCOMPARE(selectedNames(document), (QStringList {"Caja", "Titulo"}));
        QCOMPARE(document.object(document.selection()).name, QStringLiteral("Caja"));
        click(view, {10, 4}, Qt::ShiftModifier);
        QCOMPARE(selectedNames(document), QStringList {"Caja"});
        click(view, {58, 17}); // between the bands, on nothing
        QVERIFY(document.selectedObjects().empty());

        // A rubber band from the empty corner over Clave and Caja.
        drag(view, {58, 38}, {20, 23});
        QCOMPARE(selectedNames(document), (QStringList {"Caja", "Clave"}));
        // With Shift it adds to the selection.
        drag(view, {30, 1}, {15, 3}, Qt::ShiftModifier);
        QCOMPARE(selectedNames(document), (QStringList {"Caja", "Clave", "Titulo"}));
        QCOMPARE(document.undoStack().count(), 0);

        // Dragging one of them moves all three, on the grid, as one step.
        drag(view, {45, 27}, {48.1, 25.9});
        QVERIFY(near(paperRectOf(document, "Caja"), QRectF(38, 21, 20, 10)));
        QVERIFY(near(paperRectOf(document, "Clave"), QRectF(5, 21, 28, 4)));
        QVERIFY(near(paperRectOf(document, "Titulo"), QRectF(5, 1, 20, 5)));
        QCOMPARE(document.undoStack().count(), 1);
        QCOMPARE(selectedNames(document), (QStringList {"Caja", "Clave", "Titulo"}));
        window->undoAction()->trigger();
        QVERIFY(near(paperRectOf(document, "Caja"), QRectF(35, 22, 20, 10)));
        QVERIFY(near(paperRectOf(document, "Titulo"), QRectF(2, 2, 20, 5)));
        QCOMPARE(selectedNames(document), (QStringList {"Caja", "Clave", "Titulo"}));
        window->redoAction()->trigger();

        // Escape during a drag puts everything back and records nothing.
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, pagePoint(view, {45, 27}));
        QTest::mouseMove(view.viewport(), pagePoint(view, {50, 30}));
        QTest::keyClick(&view, Qt::Key_Escape);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, pagePoint(view, {50, 30}));
        QVERIFY(near(paperRectOf(document, "Caja"), QRectF(38, 21, 20, 10)));
        QCOMPARE(document.undoStack().count(), 1);

        // Caja's right edge pulled 2 mm: every selected object grows 2 mm.
        click(view, {10, 23}, Qt::ShiftModifier); // Clave leaves the selection
        drag(view, {58, 26}, {56.1, 26});
        QVERIFY(near(paperRectOf(document, "Caja"), QRectF(38, 21, 18, 10)));
        QVERIFY(near(paperRectOf(document, "Titulo"), QRectF(5, 1, 18, 5)));
        QVERIFY(near(paperRectOf(document, "Clave"), QRectF(5, 21, 28, 4)));
        QCOMPARE(document.undoStack().count(), 2);

        // Arrows move every selected object a template pixel; Shift+arrow a
        // grid step; Delete removes them all, and one undo brings them back.
        const double pixel = 1 / labels::PixelsPerMillimetre;
        QTest::keyClick(&view, Qt::Key_Right);
        QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
        QVERIFY(near(paperRectOf(document, "Caja"), QRectF(38 + pixel, 20, 18, 10)));
        QVERIFY(near(paperRectOf(document, "Titulo"), QRectF(5 + pixel, 0, 18, 5)));
        QCOMPARE(document.undoStack().count(), 4);
        QTest::keyClick(&view, Qt::Key_Delete);
        QVERIFY(!findObject(document, "Caja").isValid());
        QVERIFY(!findObject(document, "Titulo").isValid());
        QCOMPARE(document.undoStack().count(), 5);
        window->undoAction()->trigger();
        QCOMPARE(selectedNames(document), (QStringList {"Caja", "Titulo"}));

        QVERIFY(window->save());
        const QByteArray saved = readAll(document.filePath());
        // 39 mm less a pixel and 1 mm less... in template pixels.
        QVERIFY2(saved.contains("Name=\"Caja\" Left=\"144.62214\" Top=\"0\" Width=\"68.03154\""),
                 saved.constData());
        QVERIFY(saved.contains("Name=\"Titulo\" AllowVectorExport=\"True\" Left=\"19.89765\" "
                               "Top=\"0\" Width=\"68.03154\""));
        QVERIFY(saved.contains("Name=\"Clave\" Left=\"18.89765\" Top=\"3.77953\""));
    }

    // An object dropped so that its centre lies in another band moves into
    // that band, its box made relative to it; one undo step puts it back.
    void droppingIntoAnotherBand()
    {
        test::PromptRecorder prompts;
        const std::unique_ptr<DesignerWindow> window = openTwoBands(QStringLiteral("banda.fr3"));
        QVERIFY(window);
        PageView &view = *window->pageView();
        LabelDocument &document = window->document();

        drag(view, {10, 4}, {10, 30}); // Titulo: from 2,2 down to 2,28 (band Datos)
        ObjectRef titulo = findObject(document, "Titulo");
        QCOMPARE(titulo.container, (Container {0, 1}));
        QVERIFY(near(document.object(titulo).geometry, QRectF(2, 8, 20, 5)));
        QCOMPARE(document.selection(), titulo);
        QCOMPARE(document.undoStack().count(), 1);
        QVERIFY(document.page(0).bands.at(0).objects.empty());

        window->undoAction()->trigger();
        titulo = findObject(document, "Titulo");
        QCOMPARE(titulo.container, (Container {0, 0}));
        QVERIFY(near(document.object(titulo).geometry, QRectF(2, 2, 20, 5)));
        QCOMPARE(document.selection(), titulo);
        window->redoAction()->trigger();

        // Dropped between the bands, Clave stays in its band.
        drag(view, {10, 23}, {10, 18});
        QCOMPARE(findObject(document, "Clave").container, (Container {0, 1}));

        QVERIFY(window->save());
        const labels::Template reloaded = labels::Template::load(document.filePath());
        const labels::Page &page = reloaded.pages().at(0);
        QVERIFY(page.bands.at(0).objects.empty());
        QCOMPARE(page.bands.at(1).objects.back().name, QStringLiteral("Titulo"));
        QVERIFY(near(page.bands.at(1).objects.back().geometry, QRectF(2, 8, 20, 5), 1e-4));
        QVERIFY(page.bands.at(1).objects.back().font.bold);
        // Its element went with it.
        QVERIFY(readAll(document.filePath())
                    .contains("<TfrxMemoView Name=\"Titulo\" AllowVectorExport=\"True\""));
    }

    // The "Organizar" menu's actions on the three objects (Titulo 2,2 20x5;
    // Clave 2,22 28x4; Caja 35,22 20x10 on the sheet), each one undo step.
    void arrangeActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<Rects>("expected"); // Titulo, Clave, Caja
        QTest::newRow("left") << "Alinear a la izquierda"
                              << Rects {QRectF(2, 2, 20, 5), QRectF(2, 22, 28, 4),
                                        QRectF(2, 22, 20, 10)};
        QTest::newRow("right") << "Alinear a la derecha"
                               << Rects {QRectF(35, 2, 20, 5), QRectF(27, 22, 28, 4),
                                         QRectF(35, 22, 20, 10)};
        QTest::newRow("top") << "Alinear arriba"
                             << Rects {QRectF(2, 2, 20, 5), QRectF(2, 2, 28, 4),
                                       QRectF(35, 2, 20, 10)};
        QTest::newRow("bottom") << "Alinear abajo"
                                << Rects {QRectF(2, 27, 20, 5), QRectF(2, 28, 28, 4),
                                          QRectF(35, 22, 20, 10)};
        QTest::newRow("horizontal centres")
            << "Centrar horizontalmente"
            << Rects {QRectF(18.5, 2, 20, 5), QRectF(14.5, 22, 28, 4), QRectF(18.5, 22, 20, 10)};
        QTest::newRow("vertical centres")
            << "Centrar verticalmente"
            << Rects {QRectF(2, 14.5, 20, 5), QRectF(2, 15, 28, 4), QRectF(35, 12, 20, 10)};
        // By their tops Titulo comes first and Caja last (Clave's top is
        // Caja's, and it comes before it): 2..32 down holds 19 mm, gaps of 5.5.
        // 2..55 across holds 68 mm: Titulo and Clave start together, so Clave
        // (second by position) goes right after Titulo at a gap of -7.5.
        QTest::newRow("distribute across")
            << "Distribuir horizontalmente"
            << Rects {QRectF(2, 2, 20, 5), QRectF(14.5, 22, 28, 4), QRectF(35, 22, 20, 10)};
        QTest::newRow("distribute down")
            << "Distribuir verticalmente"
            << Rects {QRectF(2, 2, 20, 5), QRectF(2, 12.5, 28, 4), QRectF(35, 22, 20, 10)};
    }
    void arrangeActions()
    {
        QFETCH(QString, action);
        QFETCH(Rects, expected);
        test::PromptRecorder prompts;
        const std::unique_ptr<DesignerWindow> window = openTwoBands(QStringLiteral("orden.fr3"));
        QVERIFY(window);
        LabelDocument &document = window->document();
        const auto rects = [&document] {
            return Rects {paperRectOf(document, "Titulo"), paperRectOf(document, "Clave"),
                          paperRectOf(document, "Caja")};
        };
        const Rects original = rects();
        QAction *arrange = window->actionNamed(action);
        QVERIFY(arrange);
        document.select(findObject(document, "Titulo"));
        QVERIFY(!arrange->isEnabled()); // one object: nothing to line up with
        QTest::keyClick(window->pageView(), Qt::Key_A, Qt::ControlModifier); // select all
        QCOMPARE(document.selectedObjects().size(), std::size_t(3));
        QVERIFY(arrange->isEnabled());
        arrange->trigger();
        if (!near(rects(), expected))
            QCOMPARE(rects(), expected);
        QCOMPARE(document.undoStack().count(), expected == original ? 0 : 1);
        // Objects stay in their bands.
        QCOMPARE(findObject(document, "Titulo").container, (Container {0, 0}));
        QCOMPARE(findObject(document, "Caja").container, (Container {0, 1}));
        QCOMPARE(document.selectedObjects().size(), std::size_t(3));
        window->undoAction()->trigger();
        QVERIFY(near(rects(), original));
    }

    // Front and back within a band: the painting order and the file's.
    void frontAndBack()
    {
        test::PromptRecorder prompts;
        const std::unique_ptr<DesignerWindow> window = openTwoBands(QStringLiteral("capas.fr3"));
        QVERIFY(window);
        LabelDocument &document = window->document();
        const auto bandNames = [&document] {
            QStringList names;
            for (const labels::ReportObject &object : document.page(0).bands.at(1).objects)
                names << object.name;
            return names;
        };
        document.select(findObject(document, "Clave"));
        window->actionNamed(QStringLiteral("Traer al frente"))->trigger();
        QCOMPARE(bandNames(), (QStringList {"Caja", "Clave"}));
        QCOMPARE(document.object(document.selection()).name, QStringLiteral("Clave"));
        // Already in front: no step.
        window->actionNamed(QStringLiteral("Traer al frente"))->trigger();
        QCOMPARE(document.undoStack().count(), 1);
        window->actionNamed(QStringLiteral("Enviar al fondo"))->trigger();
        QCOMPARE(bandNames(), (QStringList {"Clave", "Caja"}));
        window->undoAction()->trigger();
        QCOMPARE(bandNames(), (QStringList {"Caja", "Clave"}));
        QVERIFY(window->save());
        const QByteArray saved = readAll(document.filePath());
        QVERIFY(saved.indexOf("Name=\"Caja\"") < saved.indexOf("Name=\"Clave\""));
    }

    // A right click selects the object under it (keeping a selection it
    // belongs to) and opens the menu of edits.
    void rightClickMenu()
    {
        test::PromptRecorder prompts;
        const std::unique_ptr<DesignerWindow> window = openTwoBands(QStringLiteral("menu.fr3"));
        QVERIFY(window);
        PageView &view = *window->pageView();
        LabelDocument &document = window->document();
        auto *menu = window->findChild<QMenu *>(QStringLiteral("menuContextual"));
        QVERIFY(menu);
        const auto rightClick = [&view](QPointF mm) {
            const QPoint at = pagePoint(view, mm);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
            QApplication::sendEvent(view.viewport(), &event);
        };
        rightClick({45, 27});
        QCOMPARE(selectedNames(document), QStringList {"Caja"});
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->actions().contains(window->actionNamed(QStringLiteral("Duplicar"))));
        menu->hide();

        document.setSelection({findObject(document, "Titulo"), findObject(document, "Clave")});
        rightClick({10, 23});
        QCOMPARE(selectedNames(document), (QStringList {"Clave", "Titulo"}));
        menu->hide();
        rightClick({58, 17}); // on nothing
        QVERIFY(document.selectedObjects().empty());
        menu->hide();
    }

    // Cut, copy, paste and duplicate through the system clipboard.
    void clipboardActions()
    {
        test::PromptRecorder prompts;
        const std::unique_ptr<DesignerWindow> window = openTwoBands(QStringLiteral("copiar.fr3"));
        QVERIFY(window);
        LabelDocument &document = window->document();
        QAction *copy = window->actionNamed(QStringLiteral("Copiar"));
        QAction *cut = window->actionNamed(QStringLiteral("Cortar"));
        QAction *paste = window->actionNamed(QStringLiteral("Pegar"));
        QAction *duplicate = window->actionNamed(QStringLiteral("Duplicar"));
        QVERIFY(copy && cut && paste && duplicate);
        QVERIFY(!copy->isEnabled());

        document.setSelection({findObject(document, "Titulo"), findObject(document, "Caja")});
        QVERIFY(copy->isEnabled());
        copy->trigger();
        QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(ObjectsMimeType));
        // Pasted into the current object's band, over the originals: moved
        // 2 mm aside and renamed.
        paste->trigger();
        QCOMPARE(selectedNames(document), (QStringList {"Memo1", "Shape1"}));
        QCOMPARE(findObject(document, "Memo1").container, (Container {0, 1}));
        QVERIFY(near(document.object(findObject(document, "Memo1")).geometry, QRectF(4, 4, 20, 5)));
        QVERIFY(
            near(document.object(findObject(document, "Shape1")).geometry, QRectF(37, 4, 20, 10)));
        QCOMPARE(document.undoStack().count(), 1);
        window->undoAction()->trigger();
        QVERIFY(!findObject(document, "Memo1").isValid());
        QVERIFY(!findObject(document, "Shape1").isValid());

        // Cut and pasted back: the same names, the same place.
        document.select(findObject(document, "Titulo"));
        cut->trigger();
        QVERIFY(!findObject(document, "Titulo").isValid());
        document.select({});
        paste->trigger(); // into the first band
        const ObjectRef titulo = findObject(document, "Titulo");
        QCOMPARE(titulo.container, (Container {0, 0}));
        QVERIFY(near(document.object(titulo).geometry, QRectF(2, 2, 20, 5)));
        QCOMPARE(document.undoStack().count(), 2); // the undone paste is gone

        // Duplicated: each copy in its object's band, 2 mm lower right.
        document.setSelection({findObject(document, "Titulo"), findObject(document, "Clave")});
        duplicate->trigger();
        QCOMPARE(selectedNames(document), (QStringList {"Memo1", "Memo2"}));
        QCOMPARE(document.undoStack().count(), 3);
        QVERIFY(window->save());
        const labels::Template reloaded = labels::Template::load(document.filePath());
        const labels::Page &page = reloaded.pages().at(0);
        QCOMPARE(page.bands.at(0).objects.back().text, QStringLiteral("Queso"));
        QVERIFY(near(page.bands.at(0).objects.back().geometry, QRectF(4, 4, 20, 5), 1e-4));
        QCOMPARE(page.bands.at(1).objects.back().text, QStringLiteral("Clave: [CLAVE_ART]"));
        QVERIFY(readAll(document.filePath()).contains("Name=\"Memo1\" AllowVectorExport=\"True\""));

        // Text that holds no objects: a message, nothing pasted.
        QApplication::clipboard()->setText(QStringLiteral("Queso Oaxaca"));
        paste->trigger();
        QCOMPARE(document.undoStack().count(), 3);
        QVERIFY(window->statusBar()->currentMessage().contains(QStringLiteral("portapapeles")));
    }
};

PESAVANTI_REGISTER_TEST(ArrangeTest)
#include "tst_arrange.moc"
