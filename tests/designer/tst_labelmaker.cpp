// What a label maker relies on in the designer: picking objects under a
// frame, new objects that fit the label, the label's variables declared and
// edited, several objects edited at once, undo from any field, numbers typed
// with a comma, roll presets without margins and the stock catalogue.
#include "designertesthelpers.h"
#include "errorof.h"
#include "testregistry.h"

#include "common/error.h"
#include "designer/decimalspinbox.h"
#include "designer/labeldocument.h"
#include "designer/labelstocks.h"
#include "designer/pagesetup.h"
#include "designer/pagesetupdialog.h"
#include "designer/placement.h"
#include "designer/propertypanel.h"
#include "designer/samplevariables.h"
#include "designer/selection.h"
#include "designer/variablelist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMimeData>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::designer;
using labels::ObjectKind;

namespace {

using test::makeLabel;

// Creates or truncates the file and writes the bytes exactly as given. If the file cannot be
// opened, QVERIFY marks the running test failed and returns from this helper only, so the caller
// carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// m_dir is one temporary directory shared by every test slot of this object. Files written there
// stay until the object is destroyed, so each test uses its own file or folder name.
class LabelMakerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // current is the index already selected, or -1 for none. cycle asks for the next hit below it
    // rather than the usual pick. picked is the expected index, or -1 for no hit.
    void clicksPickThroughFrames_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("cycle");
        QTest::addColumn<int>("picked");
        // 0: a hollow frame around everything; 1: a text inside it; 2: a
        // filled box on top of the text's right half.
        QTest::newRow("inside a hollow frame: the text") << QPointF(12, 12) << -1 << false << 1;
        // The frame's left edge is at x = 0, so this point lies half a unit off the outline and
        // still counts as a hit on the hollow frame.
        QTest::newRow("on the frame's outline") << QPointF(0.5, 20) << -1 << false << 0;
        // (50, 35) is 10 from the right edge and 5 from the bottom, so it touches only the frame's
        // empty inside. With nothing else under the point, the frame is still picked.
        QTest::newRow("empty inside of the frame: the frame") << QPointF(50, 35) << -1 << false << 0;
        // At (12, 12) only the text and the frame are hit, because box 2 starts at x = 20. Cycling
        // from the text therefore lands on the frame.
        QTest::newRow("cycling from the text reaches the frame") << QPointF(12, 12) << 1 << true << 0;
        QTest::newRow("outside everything: nothing") << QPointF(70, 35) << -1 << false << -1;
        // (25, 12) lies inside all three boxes: the text spans x 10..30 and y 10..15, and box 2
        // spans x 20..30 and y 8..18. The last box in the list counts as topmost.
        QTest::newRow("topmost first") << QPointF(25, 12) << -1 << false << 2;
        QTest::newRow("cycling goes under the current one") << QPointF(25, 12) << 2 << true << 1;
        QTest::newRow("then the frame around them") << QPointF(25, 12) << 1 << true << 0;
        // From the frame, the bottom of the stack, cycling wraps to the topmost again: 2 → 1 → 0 →
        // 2.
        QTest::newRow("and round to the top again") << QPointF(25, 12) << 0 << true << 2;
        QTest::newRow("cycling without a current one: topmost") << QPointF(25, 12) << -1 << true << 2;
    }
    void clicksPickThroughFrames()
    {
        QFETCH(QPointF, point);
        QFETCH(int, current);
        QFETCH(bool, cycle);
        QFETCH(int, picked);
        // The bool marks a box as hollow, as only the frame's is. The order of the list is the
        // stacking order the rows rely on.
        const std::vector<HitBox> boxes {
            {QRectF(0, 0, 60, 40), true}, {QRectF(10, 10, 20, 5), false}, {QRectF(20, 8, 10, 10), false}};
        // hitsAt gathers the boxes under the point, and pickHit chooses among them from the
        // current index and the cycle flag.
        QCOMPARE(pickHit(hitsAt(boxes, point, 1), current, cycle), picked);
    }

    // A page-wide frame aligned to the page (baClient), stored small: the
    // view draws and hits it where the engine prints it, over the whole page,
    // yet a click inside it takes the text it frames; Alt+click and a second
    // click cycle through what lies under the pointer.
    void aFrameAlignedToThePageLetsItsContentsBePicked()
    {
        const QString path = m_dir.filePath(QStringLiteral("marco.fr3"));
        // Memo1 is written before Marco, so the frame is the later object in the file. It is
        // stored 10 by 10 but aligned with baClient on a 60 by 40 page with no margins.
        writeFile(path,
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                  "<TfrxReport Version=\"5.0.4\" ScriptLanguage=\"PascalScript\">\n"
                  "  <TfrxReportPage Name=\"Page1\" PaperWidth=\"60\" PaperHeight=\"40\" "
                  "PaperSize=\"256\" LeftMargin=\"0\" RightMargin=\"0\" TopMargin=\"0\" BottomMargin=\"0\">\n"
                  "    <TfrxMemoView Name=\"Memo1\" Left=\"37.79528\" Top=\"37.79528\" Width=\"151.18112\" "
                  "Height=\"37.79528\" Text=\"[NOMBRE_ART]\"/>\n"
                  "    <TfrxShapeView Name=\"Marco\" Align=\"baClient\" Left=\"0\" Top=\"0\" Width=\"10\" "
                  "Height=\"10\"/>\n"
                  "  </TfrxReportPage>\n"
                  "</TfrxReport>\n");
        test::PromptRecorder prompts;
        DesignerWindow window;
        window.openTemplate(path);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        LabelDocument &document = window.document();
        const ObjectRef frame = test::findObject(document, QStringLiteral("Marco"));
        // paperRect returns the frame's printed place, the whole page, not its stored 10 by 10
        // size.
        QCOMPARE(document.paperRect(frame), QRectF(0, 0, 60, 40));

        // "Enviar al fondo" of the frame changes nothing: the memo is picked.
        document.select(frame);
        // The frame is sent to the back before the click. The memo under (20, 12) is expected to
        // win because a click inside a hollow frame goes to what it frames.
        window.actionNamed(QStringLiteral("Enviar al fondo"))->trigger();
        test::clickPage(*window.pageView(), QPointF(20, 12));
        QCOMPARE(document.object(document.selection()).name, QStringLiteral("Memo1"));
        // A click within a third of a unit of the left edge lands on the frame's outline, so the
        // frame itself is selected.
        test::clickPage(*window.pageView(), QPointF(0.3, 20));
        QCOMPARE(document.object(document.selection()).name, QStringLiteral("Marco"));

        // A memo lying over the frame's outline: Alt+click and clicking again
        // in place go from one to the other.
        labels::ReportObject moved = document.object(test::findObject(document, QStringLiteral("Memo1")));
        moved.geometry.moveLeft(0);
        document.changeObject(test::findObject(document, QStringLiteral("Memo1")), moved,
                              QStringLiteral("Mover"));
        // With the selection cleared, the first plain click has no current object and takes the
        // topmost hit.
        document.select({});
        const QPoint onBoth = test::pagePoint(*window.pageView(), QPointF(0.3, 12));
        QTest::mouseClick(window.pageView()->viewport(), Qt::LeftButton, {}, onBoth);
        const QString first = document.object(document.selection()).name;
        // Alt+click cycles below the current object. The test only asserts that the two names
        // differ, not which object comes first.
        QTest::mouseClick(window.pageView()->viewport(), Qt::LeftButton, Qt::AltModifier, onBoth);
        const QString second = document.object(document.selection()).name;
        QVERIFY(first != second);
        // A plain click in place on an object that is already selected also cycles. With only two
        // candidates it comes back to the first.
        QTest::mouseClick(window.pageView()->viewport(), Qt::LeftButton, {}, onBoth);
        QCOMPARE(document.object(document.selection()).name, first);
    }

    void newObjectsFitTheLabel_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QSizeF>("wanted");
        QTest::addColumn<QList<QRectF>>("others");
        QTest::addColumn<QRectF>("expected");
        // Every row uses the same 60 by 40 label. The test passes QSizeF(10, 4) as the last
        // argument to clickBox.
        const QRectF label(0, 0, 60, 40);
        QTest::newRow("room enough") << QPointF(2, 2) << QSizeF(40, 6) << QList<QRectF> {}
                                     << QRectF(2, 2, 40, 6);
        // Starting at x = 30, a width of 40 would reach x = 70. The box is cut at the label's
        // right edge, 60, leaving a width of 30.
        QTest::newRow("cut at the label's edge") << QPointF(30, 2) << QSizeF(40, 6)
                                                 << QList<QRectF> {} << QRectF(30, 2, 30, 6);
        // The other object spans x 30..50 and y 9..14, which overlaps the new row y 10..16. The
        // width stops at its left edge: 30 − 2 = 28.
        QTest::newRow("cut at the next object") << QPointF(2, 10) << QSizeF(40, 6)
                                                << QList<QRectF> {QRectF(30, 9, 20, 5)}
                                                << QRectF(2, 10, 28, 6);
        // A rectangle that contains the click point, here the whole label, does not shorten the
        // box.
        QTest::newRow("a frame around the click is no obstacle")
            << QPointF(2, 10) << QSizeF(40, 6) << QList<QRectF> {label} << QRectF(2, 10, 40, 6);
        // A 40 by 20 box placed at (58, 38) cannot fit. It is shifted back so its right and bottom
        // meet the label's corner: 60 − 40 = 20 and 40 − 20 = 20.
        QTest::newRow("no room right: moved back onto the label")
            << QPointF(58, 38) << QSizeF(40, 20) << QList<QRectF> {} << QRectF(20, 20, 40, 20);
        // A 100 by 80 box is shrunk to the room left from (5, 5): 60 − 5 = 55 by 40 − 5 = 35.
        QTest::newRow("larger than the room: the room") << QPointF(5, 5) << QSizeF(100, 80)
                                                        << QList<QRectF> {} << QRectF(5, 5, 55, 35);
    }
    void newObjectsFitTheLabel()
    {
        QFETCH(QPointF, at);
        QFETCH(QSizeF, wanted);
        QFETCH(QList<QRectF>, others);
        QFETCH(QRectF, expected);
        // clickBox takes a std::vector, so the QList row data is copied into one.
        const QRectF box = clickBox(at, wanted, QRectF(0, 0, 60, 40),
                                    std::vector<QRectF>(others.cbegin(), others.cend()), QSizeF(10, 4));
        QCOMPARE(box, expected);
    }

    // Inserting in the window: a drag gives the box, a click a size that fits,
    // and a dragged object stays on the label.
    void insertingByDragAndClickOnALabel()
    {
        test::PromptRecorder prompts;
        DesignerWindow window;
        makeLabel(window.document());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PageView &view = *window.pageView();
        LabelDocument &document = window.document();

        // The drag runs from (50, 30) up and left to (10, 5), yet the expected rectangle is
        // normalised to (10, 5, 40, 25). Drag direction does not matter.
        window.insertAction(ObjectKind::Shape)->trigger();
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, test::pagePoint(view, QPointF(50, 30)));
        QTest::mouseMove(view.viewport(), test::pagePoint(view, QPointF(30, 20)));
        QTest::mouseMove(view.viewport(), test::pagePoint(view, QPointF(10, 5)));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, test::pagePoint(view, QPointF(10, 5)));
        QCOMPARE(document.object(document.selection()).geometry, QRectF(10, 5, 40, 25));
        QCOMPARE(document.undoStack().count(), 2); // page setup, the shape

        // The click at (45, 35) leaves too little room for the barcode's size, so the box has to
        // be moved back onto the label.
        const ObjectRef barcode = test::insertByClick(window, ObjectKind::Barcode, QPointF(45, 35));
        QVERIFY(QRectF(0, 0, 60, 40).contains(document.paperRect(barcode)));

        // Dragged off the label: it stops at the edge.
        const QPointF centre = document.paperRect(barcode).center();
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, test::pagePoint(view, centre));
        QTest::mouseMove(view.viewport(), test::pagePoint(view, centre + QPointF(10, 10)));
        QTest::mouseMove(view.viewport(), test::pagePoint(view, centre + QPointF(40, 40)));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {},
                            test::pagePoint(view, centre + QPointF(40, 40)));
        const QRectF dropped = document.paperRect(barcode);
        QVERIFY(QRectF(0, 0, 60, 40).contains(dropped));
        QCOMPARE(dropped.bottomRight(), QPointF(60, 40));
    }

    void numbersTypedWithAComma_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << "6,5" << 6.5;
        QTest::newRow("point") << "6.5" << 6.5;
        QTest::newRow("whole") << "12" << 12.0;
    }
    void numbersTypedWithAComma()
    {
        QFETCH(QString, typed);
        QFETCH(double, value);
        // The box accepts values from 0 to 100. selectAll makes the typed text replace the current
        // value, and Return commits it. A comma and a point both give the same decimal value.
        std::unique_ptr<DecimalSpinBox> box(newMillimetreBox(0, 100));
        box->show();
        box->findChild<QLineEdit *>()->selectAll();
        QTest::keyClicks(box.get(), typed);
        QTest::keyClick(box.get(), Qt::Key_Return);
        QCOMPARE(box->value(), value);
    }

    // The label's variables: the station's that it uses are declared when it
    // is saved; its own are added, renamed and removed, each one undo step.
    void variablesAreDeclaredAndEdited()
    {
        LabelDocument document;
        makeLabel(document);
        // The text starts empty. Its contents are set through changeObject below, which also adds
        // an undo step named "Texto".
        const ObjectRef text = document.addObject(ObjectKind::Text, {0, -1}, QRectF(0, 0, 40, 6));
        labels::ReportObject named = document.object(text);
        named.text = QStringLiteral("[NOMBRE_ART] [Peso_Art] [PRECIO_ART_COD]");
        document.changeObject(text, named, QStringLiteral("Texto"));
        // Names are found in square brackets. "Peso_Art" comes back as PESO_ART, and the expected
        // order is not the order in the text.
        QCOMPARE(stationVariablesUsed(document.reportTemplate()),
                 (QStringList {"NOMBRE_ART", "PRECIO_ART_COD", "PESO_ART"}));

        const QString path = m_dir.filePath(QStringLiteral("variables.fr3"));
        // Saving declares each station variable the label uses, with a quoted sample value.
        // TOTAL_ART is not used, so it is not declared.
        document.saveAs(path);
        const labels::Template saved = labels::Template::load(path);
        QCOMPARE(saved.variableValue(QStringLiteral("NOMBRE_ART")), QStringLiteral("'Queso Oaxaca'"));
        QCOMPARE(saved.variableValue(QStringLiteral("PESO_ART")), QStringLiteral("'1.234'"));
        QVERIFY(!saved.variableValue(QStringLiteral("TOTAL_ART")));
        // An empty result means every used station variable got a sample on save.
        QVERIFY(missingStationSamples(saved).isEmpty());

        const int steps = document.undoStack().count();
        document.addVariable(QStringLiteral("Lote"), QStringLiteral("'A-12'"));
        // Names clash regardless of case, so "LOTE" is refused while "Lote" exists. errorOf
        // returns the thrown error's message, and the failed add leaves no undo step.
        QCOMPARE(test::errorOf([&] { document.addVariable(QStringLiteral("LOTE"), QString()); }),
                 QStringLiteral("Ya existe una variable «LOTE»."));
        document.renameVariable(QStringLiteral("Lote"), QStringLiteral("Partida"));
        document.setVariableValue(QStringLiteral("Partida"), QStringLiteral("'B-7'"));
        QCOMPARE(document.reportTemplate().variableValue(QStringLiteral("Partida")),
                 QStringLiteral("'B-7'"));
        QVERIFY(!document.reportTemplate().variableValue(QStringLiteral("Lote")));
        document.removeVariable(QStringLiteral("Partida"));
        QVERIFY(!document.reportTemplate().variableValue(QStringLiteral("Partida")));
        // Four steps: the add, the rename, the new value and the removal. The refused duplicate
        // does not count.
        QCOMPARE(document.undoStack().count(), steps + 4);
        // The first three undos revert the removal, the value and the rename, bringing back "Lote"
        // with 'A-12'. The fourth undoes the add itself.
        document.undoStack().undo();
        document.undoStack().undo();
        document.undoStack().undo();
        QCOMPARE(document.reportTemplate().variableValue(QStringLiteral("Lote")),
                 QStringLiteral("'A-12'"));
        document.undoStack().undo();
        QVERIFY(!document.reportTemplate().variableValue(QStringLiteral("Lote")));
    }

    // In the window: "Nueva" adds a variable whose name is typed in place; a
    // station variable cannot be renamed.
    void variableListEditsInPlace()
    {
        test::PromptRecorder prompts;
        DesignerWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VariableList &list = *window.variables();
        // The new variable gets the default name Variable1 and becomes the tree's current item, so
        // its text can be edited in place.
        list.addButton()->click();
        QTreeWidget *tree = list.tree();
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Variable1"));
        // Editing the item's text is what renames the variable. QTRY_VERIFY waits in case the
        // rename and reselection arrive through the event loop.
        tree->currentItem()->setText(0, QStringLiteral("Lote"));
        QTRY_VERIFY(window.document().reportTemplate().variableValue(QStringLiteral("Lote")));
        QTRY_VERIFY(list.selectVariable(QStringLiteral("Lote")));

        QSignalSpy problems(&list, &VariableList::problem);
        // NOMBRE_ART is in the list although this window's document was never filled by makeLabel.
        QVERIFY(list.selectVariable(QStringLiteral("NOMBRE_ART")));
        // Renaming a station variable is refused. The list emits problem exactly once and puts the
        // old name back, and nothing named NOMBRE is declared.
        tree->currentItem()->setText(0, QStringLiteral("NOMBRE"));
        QCOMPARE(problems.count(), 1);
        QTRY_VERIFY(list.selectVariable(QStringLiteral("NOMBRE_ART")));
        QVERIFY(!window.document().reportTemplate().variableValue(QStringLiteral("NOMBRE")));
    }

    // A variable dragged from the list onto the page: a new text there.
    void variableDroppedOnThePage()
    {
        test::PromptRecorder prompts;
        DesignerWindow window;
        makeLabel(window.document());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QMimeData data;
        data.setData(FieldTextMime, "[TOTAL_ART]");
        const QPointF at = test::pagePoint(*window.pageView(), QPointF(30, 20));
        QWidget *viewport = window.pageView()->viewport();
        // The drag-enter event must be accepted here, as a real drag only delivers the drop to a
        // widget that accepted the enter. The text under FieldTextMime becomes the new object's
        // text.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &drop);
        const ObjectRef made = window.document().selection();
        QVERIFY(made.isValid());
        QCOMPARE(window.document().object(made).text, QStringLiteral("[TOTAL_ART]"));
        // The dropped text is placed with its top-left at the drop point and left selected.
        QCOMPARE(window.document().paperRect(made).topLeft(), QPointF(30, 20));
    }

    // Two texts selected: the panel edits both as one step; what they do not
    // share shows blank.
    void severalObjectsEditedAsOne()
    {
        test::PromptRecorder prompts;
        DesignerWindow window;
        makeLabel(window.document());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        LabelDocument &document = window.document();
        const ObjectRef a = document.addObject(ObjectKind::Text, {0, -1}, QRectF(2, 2, 20, 6));
        const ObjectRef b = document.addObject(ObjectKind::Text, {0, -1}, QRectF(2, 10, 30, 6));
        document.setSelection({a, b});
        PropertyPanel &panel = *window.properties();
        // geometryBox(0) is the left edge, the only field both texts share (2). Box 1 holds the
        // tops (2 and 10) and box 2 the widths (20 and 30), so both show blank.
        QCOMPARE(panel.geometryBox(0)->value(), 2.0); // the same left
        QCOMPARE(panel.geometryBox(1)->text().trimmed(), QString()); // tops differ: blank
        QCOMPARE(panel.geometryBox(2)->text().trimmed(), QString());

        const int steps = document.undoStack().count();
        // Each of the three edits applies to both objects at once and adds one undo step, not one
        // per object.
        panel.boldBox()->click();
        panel.fontSizeBox()->setValue(12); // points
        panel.geometryBox(2)->setValue(25);
        QCOMPARE(document.undoStack().count(), steps + 3);
        for (const ObjectRef &ref : {a, b}) {
            QVERIFY(document.object(ref).font.bold);
            // 12 points become a heightPx of 16, a ratio of 4/3.
            QCOMPARE(document.object(ref).font.heightPx, 16.0);
            QCOMPARE(document.object(ref).geometry.width(), 25.0);
        }
        QCOMPARE(document.selectedObjects().size(), std::size_t(2));
        // Undoing the width step restores each object's own width, 20 and 30, not a shared one,
        // and keeps both selected.
        document.undoStack().undo();
        QCOMPARE(document.object(a).geometry.width(), 20.0);
        QCOMPARE(document.object(b).geometry.width(), 30.0);
        QCOMPARE(document.selectedObjects().size(), std::size_t(2));
    }

    // Ctrl+Z in a field undoes the field's typing first, then the document's
    // steps; Ctrl+Y redoes.
    void undoKeysWorkFromAnyField()
    {
        test::PromptRecorder prompts;
        DesignerWindow window;
        makeLabel(window.document());
        window.show();
        // Key shortcuts need an active window, so the test waits for activation rather than just
        // exposure.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        LabelDocument &document = window.document();
        const ObjectRef text = test::insertByClick(window, ObjectKind::Text, QPointF(2, 2));
        QVERIFY(text.isValid());
        QDoubleSpinBox *left = window.properties()->geometryBox(0);
        left->setFocus();
        QTRY_VERIFY(left->hasFocus());
        // index() is the stack's current position, so undo and redo can be checked against it
        // after the key presses.
        const int steps = document.undoStack().index();
        // The left field has no typing of its own to undo, so Ctrl+Z in it reaches the document
        // and undoes the insertion. That also drops the selection.
        QTest::keyClick(left, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(document.undoStack().index(), steps - 1); // the insertion undone
        QVERIFY(!document.selection().isValid());
        QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(document.undoStack().index(), steps);
        // After the redo, the inserted text is back under the name Memo1.
        QVERIFY(test::findObject(document, QStringLiteral("Memo1")).isValid());
    }

    void rollPresetsHaveNoMargins()
    {
        // The catalogue path points at a folder that is never created, so the dialog runs without
        // a catalogue.
        PageSetupDialog dialog(pageSetupOf(labels::Template::newReport().pages().front()), nullptr,
                               m_dir.filePath(QStringLiteral("sin-catalogo")));
        dialog.paperBox()->setCurrentIndex(dialog.paperBox()->findText(QStringLiteral("Etiqueta 60 x 40 mm")));
        const PageSetup setup = dialog.setup();
        QCOMPARE(setup.paperMm, QSizeF(60, 40));
        // Only the sum is checked: the four margins of the roll preset add up to zero.
        QCOMPARE(setup.leftMm + setup.topMm + setup.rightMm + setup.bottomMm, 0.0);
        // Without the catalogue the dialog says so and still works.
        QVERIFY(!dialog.stockSearch()->isEnabled());
    }

    // The catalogue read from files of glabels' form: sizes in any unit,
    // products equal to another, a search by maker and part.
    void labelStockCatalogue()
    {
        const QString folder = m_dir.filePath(QStringLiteral("catalogo"));
        QVERIFY(QDir().mkpath(folder));
        // The paper-sizes file defines A4 as 210 by 297 mm, which templates with size="A4" take as
        // their paper.
        writeFile(folder + QStringLiteral("/paper-sizes.xml"),
                  "<Glabels-paper-sizes><Paper-size id=\"A4\" _name=\"A4\" width=\"210mm\" "
                  "height=\"297mm\"/></Glabels-paper-sizes>");
        // Five templates cover each case: a roll in mm, an A4 sheet laid out 3 by 7, an equiv that
        // copies L7160, a label in pt, and a round label given by its radius in inches.
        writeFile(folder + QStringLiteral("/prueba-templates.xml"),
                  "<Glabels-templates>\n"
                  "<Template brand=\"Zebra\" part=\"Z-60\" size=\"roll\" _description=\"Rollo 60 x 40\">"
                  "<Label-rectangle id=\"0\" width=\"60mm\" height=\"40mm\" round=\"1mm\">"
                  "<Layout nx=\"1\" ny=\"1\" x0=\"0\" y0=\"0\" dx=\"0\" dy=\"0\"/></Label-rectangle></Template>\n"
                  "<Template brand=\"Avery\" part=\"L7160\" size=\"A4\" _description=\"Address Labels\">"
                  "<Label-rectangle id=\"0\" width=\"63.5mm\" height=\"38.1mm\">"
                  "<Layout nx=\"3\" ny=\"7\" x0=\"7.2mm\" y0=\"15.1mm\" dx=\"66mm\" dy=\"38.1mm\"/>"
                  "</Label-rectangle></Template>\n"
                  "<Template brand=\"Avery\" part=\"J8160\" equiv=\"L7160\"/>\n"
                  "<Template brand=\"Brother\" part=\"DK-1201\" size=\"Other\" width=\"82pt\" "
                  "height=\"255pt\"><Label-rectangle id=\"0\" width=\"82pt\" height=\"255pt\"/></Template>\n"
                  "<Template brand=\"Roto\" part=\"R\" size=\"A4\"><Label-round id=\"0\" radius=\"0.5in\"/></Template>\n"
                  "</Glabels-templates>\n");
        const QList<LabelStock> stocks = readLabelStocks(folder);
        QStringList titles;
        for (const LabelStock &stock : stocks)
            titles << stock.brand + QLatin1Char(' ') + stock.part;
        // The list comes back sorted by brand and then part, so J8160 comes before L7160.
        QCOMPARE(titles, (QStringList {"Avery J8160", "Avery L7160", "Brother DK-1201", "Roto R",
                                       "Zebra Z-60"}));
        // Index 0 is J8160, which declares nothing but equiv. It takes L7160's label, paper and
        // layout: 3 × 7 = 21 labels with a step of 66 by 38.1 mm.
        const LabelStock &sheet = stocks.at(0);
        QCOMPARE(sheet.labelMm, QSizeF(63.5, 38.1));
        QCOMPARE(sheet.paperMm, QSizeF(210, 297));
        QCOMPARE(sheet.columns * sheet.rows, 21);
        QCOMPARE(sheet.stepMm, QSizeF(66, 38.1));
        // 82 pt × 25.4 / 72 ≈ 28.93 mm. The result is not exact, so it is compared within 0.01.
        QVERIFY(qAbs(stocks.at(2).labelMm.width() - 28.928) < 0.01); // 82 pt
        // A radius of 0.5 in is 12.7 mm, so the round label takes its 25.4 mm diameter both ways.
        QCOMPARE(stocks.at(3).labelMm, QSizeF(25.4, 25.4));
        // For the roll, the paper is the label itself, 60 by 40, and it counts as a single label.
        QCOMPARE(stocks.at(4).paperMm, QSizeF(60, 40));
        QVERIFY(stocks.at(4).isSingle());

        // Results are indices into stocks. J8160 shares the brand but its part does not contain
        // "7160", so only L7160 (index 1) is returned.
        QCOMPARE(findLabelStocks(stocks, QStringLiteral("avery 7160")), QList<int> {1});
        // Case is ignored, and the description "Rollo 60 x 40" is searched as well, which finds
        // the Zebra roll.
        QCOMPARE(findLabelStocks(stocks, QStringLiteral("ROLLO")), QList<int> {4});
        QCOMPARE(findLabelStocks(stocks, QString()).size(), 5);
        // A missing folder gives an empty list, not an error.
        QVERIFY(readLabelStocks(m_dir.filePath(QStringLiteral("no-existe"))).isEmpty());

        // Picked in the page setup: the page becomes the label.
        PageSetupDialog dialog(pageSetupOf(labels::Template::newReport().pages().front()), nullptr,
                               folder);
        // The search filters the dialog's list down to the Zebra roll. Choosing it makes the page
        // 60 by 40 with zero margins, and landscape since it is wider than tall.
        dialog.stockSearch()->setText(QStringLiteral("z-60"));
        QCOMPARE(dialog.stockList()->count(), 1);
        dialog.stockList()->setCurrentRow(0);
        QCOMPARE(dialog.setup().paperMm, QSizeF(60, 40));
        QCOMPARE(dialog.setup().leftMm, 0.0);
        QVERIFY(dialog.setup().landscape);
    }

    // The catalogue Debian installs, when it is there.
    void installedCatalogueIsRead()
    {
        // readLabelStocks() with no argument reads LabelStockFolder. When that folder is absent
        // the test is skipped rather than failed.
        if (!QDir(LabelStockFolder).exists())
            QSKIP("glabels-data is not installed");
        const QList<LabelStock> stocks = readLabelStocks();
        // The stock count is printed in the failure message.
        QVERIFY2(stocks.size() > 1000, qPrintable(QString::number(stocks.size())));
        QVERIFY(!findLabelStocks(stocks, QStringLiteral("Avery L7160")).isEmpty());
    }
};

// The class is declared with Q_OBJECT inside this .cpp file, so the generated moc file is included
// below it.
PESAVANTI_REGISTER_TEST(LabelMakerTest)
#include "tst_labelmaker.moc"
