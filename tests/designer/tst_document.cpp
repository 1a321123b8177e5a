// The designer's document model, without windows: snapping, the new report's
// settings, undo steps, and what saving keeps of a file.
#include "testregistry.h"

#include "common/error.h"
#include "designer/labeldocument.h"
#include "designer/pagesetup.h"
#include "designer/samplevariables.h"
#include "designer/snapping.h"
#include "designertesthelpers.h"
#include "labels/model/template.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::designer;
using namespace pesavanti::test;
using labels::ObjectKind;

class DocumentTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Each row gives a handle, a start box, a mouse delta, a grid step (0 for none) and the box
    // expected after the drag. The expected values are worked from the box at (10.3, 5) that is 20
    // x 8, whose right edge is 30.3 and bottom edge is 13.
    void snapping_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QRectF>("start");
        QTest::addColumn<QPointF>("delta");
        QTest::addColumn<double>("grid");
        QTest::addColumn<QRectF>("expected");
        // The left edge, 10.3, is off the 1 mm grid, so each grid row shows rounding and not just
        // addition.
        const QRectF box(10.3, 5, 20, 8);
        // Moving by (2.4, 0.7) gives a left edge of 12.7, rounded to 13, and a top edge of 5.7,
        // rounded to 6. The size stays 20 x 8.
        QTest::newRow("move lands on the grid")
            << int(Handle::Move) << box << QPointF(2.4, 0.7) << 1.0 << QRectF(13, 6, 20, 8);
        // With grid 0 the delta is added unrounded, giving 12.7 and 5.7.
        QTest::newRow("move without grid")
            << int(Handle::Move) << box << QPointF(2.4, 0.7) << 0.0 << QRectF(12.7, 5.7, 20, 8);
        // The right edge goes to 30.3 + 3.4 = 33.7 and rounds to 34. The 9 mm vertical part of the
        // delta is ignored, so the bottom edge stays at 13.
        QTest::newRow("right edge snaps, left stays")
            << int(Handle::Right) << box << QPointF(3.4, 9.0) << 1.0
            << QRectF(QPointF(10.3, 5), QPointF(34, 13));
        // The left edge goes to 10.3 - 1.2 = 9.1, which rounds to 9, and the top edge goes to 5 -
        // 2.2 = 2.8, which rounds to 3. The opposite corner stays at (30.3, 13).
        QTest::newRow("top-left corner") << int(Handle::TopLeft) << box << QPointF(-1.2, -2.2)
                                         << 1.0 << QRectF(QPointF(9, 3), QPointF(30.3, 13));
        // A left edge at 60.3 would pass the right edge at 30.3. It is held 1 mm short of it, at
        // 29.3, which is the 1.0 that snapping() passes as the last argument of resizedRect.
        QTest::newRow("dragged past the other side stops at the minimum")
            << int(Handle::Left) << box << QPointF(50, 0) << 1.0
            << QRectF(QPointF(29.3, 5), QPointF(30.3, 13));
        // The bottom edge would reach 13 - 30 = -17, above the top edge at 5. It stops at 5 + 1 =
        // 6, with no grid involved.
        QTest::newRow("bottom edge up past the top")
            << int(Handle::Bottom) << box << QPointF(0, -30) << 0.0
            << QRectF(QPointF(10.3, 5), QPointF(30.3, 6));
    }
    // The Move handle goes through movedRect and every other handle goes through resizedRect,
    // always with a smallest size of 1.0.
    void snapping()
    {
        QFETCH(int, handle);
        QFETCH(QRectF, start);
        QFETCH(QPointF, delta);
        QFETCH(double, grid);
        QFETCH(QRectF, expected);
        const QRectF result = Handle(handle) == Handle::Move
            ? movedRect(start, delta, grid)
            : resizedRect(start, Handle(handle), delta, grid, 1.0);
        // The four edges are compared one by one, within 1e-9, so that sums such as 10.3 + 2.4
        // need not be exact in floating point. The failure message shows the two differing values.
        for (const auto &[got, want] : {std::pair {result.left(), expected.left()},
                                        {result.top(), expected.top()},
                                        {result.right(), expected.right()},
                                        {result.bottom(), expected.bottom()}})
            QVERIFY2(qAbs(got - want) < 1e-9,
                     qPrintable(QStringLiteral("%1 != %2").arg(got).arg(want)));
    }

    // A new report starts from the designer's settings, and its objects keep
    // them through a save and a reload.
    void newReportSettings()
    {
        // A document built without a file starts with one page and no path.
        LabelDocument document;
        QCOMPARE(document.pageCount(), 1);
        // The default page is 210 x 297 mm, with paper size 9, portrait, and 10 mm on each of the
        // four margins.
        QCOMPARE(pageSetupOf(document.page(0)),
                 (PageSetup {QSizeF(210, 297), 9, false, 10, 10, 10, 10, {}}));
        QVERIFY(document.filePath().isEmpty());
        QVERIFY(!document.isModified());
        // Adding an object is a change, so the document becomes modified.
        document.addObject(ObjectKind::Text, {0, -1}, QRectF(5, 5, 40, 6));
        QVERIFY(document.isModified());
        const QString path = m_dir.filePath(QStringLiteral("nuevo.fr3"));
        // saveAs writes to the path and makes that state the clean one.
        document.saveAs(path);
        QVERIFY(!document.isModified());
        const QByteArray xml = readAll(path);
        QVERIFY(xml.contains("ScriptLanguage=\"PascalScript\""));
        // The saved text object gets the first free name and the designer's explicit font. Its
        // Left of 18.89765 is 5 mm times 3.77953.
        for (const char *attribute :
             {"Name=\"Memo1\"", "Font.Name=\"Arial\"", "Font.Height=\"-13\"",
              "ParentFont=\"False\"", "Left=\"18.89765\""})
            QVERIFY2(xml.contains(attribute), attribute);

        // The file is read back through labels::Template and not through LabelDocument, so this
        // checks what the file itself holds.
        const labels::Template reloaded = labels::Template::load(path);
        const labels::Page &page = reloaded.pages().at(0);
        QCOMPARE(page.paperSize, 9);
        QCOMPARE(page.leftMarginMm, 10.0);
        QCOMPARE(page.objects.size(), std::size_t(1));
        const labels::ReportObject &memo = page.objects.front();
        // The reloaded font equals a default FontSpec, and that default is not bold.
        QCOMPARE(memo.font, labels::FontSpec {});
        QVERIFY(!memo.font.bold);
        // The 5 mm left edge survives the round trip through the file units only to within 1e-6.
        QVERIFY(qAbs(memo.geometry.left() - 5) < 1e-6);
    }

    void freshNamesAvoidTakenOnes()
    {
        LabelDocument document;
        document.open(UnknownParts); // has Page1, MasterData1, Nombre, Precio, ...
        // Names already in the file do not use the Memo prefix, so the counter for text starts at
        // 1.
        QCOMPARE(document.freeName(ObjectKind::Text), QStringLiteral("Memo1"));
        const ObjectRef first = document.addObject(ObjectKind::Text, {0, 0}, QRectF(0, 0, 10, 5));
        QCOMPARE(document.object(first).name, QStringLiteral("Memo1"));
        // Once Memo1 is in use, the next free text name moves on to Memo2. The other kinds keep
        // their own prefixes and counters.
        QCOMPARE(document.freeName(ObjectKind::Text), QStringLiteral("Memo2"));
        QCOMPARE(document.freeName(ObjectKind::Barcode), QStringLiteral("BarCode1"));
        QCOMPARE(document.freeName(ObjectKind::Shape), QStringLiteral("Shape1"));
    }

    // Changes with one merge key are one undo step; the clean state follows
    // the saves.
    void undoSteps()
    {
        LabelDocument document;
        QUndoStack &stack = document.undoStack();
        // Adding an object selects it. A barcode starts as EAN-13.
        const ObjectRef ref
            = document.addObject(ObjectKind::Barcode, {0, -1}, QRectF(0, 0, 40, 20));
        QCOMPARE(document.selection(), ref);
        QCOMPARE(document.object(ref).barType, QStringLiteral("bcCodeEAN13"));

        // All three moves share one merge key, so they fold into a single step after the add step.
        const int key = document.newMergeKey();
        for (int step = 1; step <= 3; ++step) {
            labels::ReportObject moved = document.object(ref);
            moved.geometry.moveTo(step, step);
            document.changeObject(ref, moved, QStringLiteral("Mover"), key);
        }
        // This is the add step plus the merged move.
        QCOMPARE(stack.count(), 2);
        labels::ReportObject typed = document.object(ref);
        typed.expression = QStringLiteral("<PREFIJO_PRE>");
        // With no merge key passed, this change becomes a step of its own.
        document.changeObject(ref, typed, QStringLiteral("Cambiar expresión"));
        QCOMPARE(stack.count(), 3);

        // Undoing the expression step empties the expression again.
        stack.undo();
        QVERIFY(document.object(ref).expression.isEmpty());
        stack.undo();
        // Undoing the merged move goes back past all three moves to the inserted position.
        QCOMPARE(document.object(ref).geometry, QRectF(0, 0, 40, 20));
        stack.redo();
        // Redo restores the last of the merged moves, (3, 3).
        QCOMPARE(document.object(ref).geometry, QRectF(3, 3, 40, 20));
        stack.undo();
        // These undo the move and then the add. The object and the selection go away, and the
        // stack is back at its clean index 0.
        stack.undo();
        QCOMPARE(document.objectsOf(0).size(), std::size_t(0));
        QVERIFY(!document.selection().isValid());
        QVERIFY(!document.isModified());
        // Redoing the add brings the object back under the same name, and ref still finds it.
        stack.redo();
        QCOMPARE(document.object(ref).name, QStringLiteral("BarCode1"));

        // A drag that comes back to its start leaves no step.
        const int back = document.newMergeKey();
        labels::ReportObject away = document.object(ref);
        away.geometry.moveTo(9, 9);
        document.changeObject(ref, away, QStringLiteral("Mover"), back);
        away.geometry.moveTo(0, 0);
        document.changeObject(ref, away, QStringLiteral("Mover"), back);
        // Pushing the move drops the move and expression steps that lay past the current index.
        // The drag ends where it began and adds no step, so only the add remains.
        QCOMPARE(stack.count(), 1);

        // Saving moves the clean state to the current index.
        document.saveAs(m_dir.filePath(QStringLiteral("pasos.fr3")));
        QVERIFY(!document.isModified());
        // Removing the object is a step away from the clean state. Undoing it returns to the clean
        // state.
        document.removeObject(ref);
        QVERIFY(document.isModified());
        stack.undo();
        QVERIFY(!document.isModified());
    }

    // A removed object comes back from undo with everything its element held,
    // even when the template was saved while it was gone.
    void removedObjectReturnsWhole()
    {
        const QString path = m_dir.filePath(QStringLiteral("quitar.fr3"));
        // QFile::copy does not overwrite an existing file, so any copy left from an earlier run is
        // deleted first.
        QFile::remove(path);
        QVERIFY(QFile::copy(UnknownParts, path));
        // The copy is made writable for its owner so that save() can write over it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray original = readAll(path);

        LabelDocument document;
        document.open(path);
        const ObjectRef logo = findObject(document, QStringLiteral("Logo"));
        QVERIFY(logo.isValid());
        document.removeObject(logo);
        document.save();
        // The save made while Logo is removed drops only that object. The other objects, such as
        // Codigo, are still written.
        QVERIFY(!readAll(path).contains("Name=\"Logo\""));
        QVERIFY(readAll(path).contains("Name=\"Codigo\""));
        // Undo brings Logo back after the saved removal, and the second save writes it again.
        document.undoStack().undo();
        document.save();
        // Each save of a change stamps the report's last change.
        const QRegularExpression stamp(QStringLiteral("ReportOptions.LastChange=\"[^\"]*\""));
        // The original must hold a stamp, or removing it would leave nothing to compare against.
        QVERIFY(QString::fromUtf8(original).contains(stamp));
        // Apart from the stamp, the file is restored exactly, with Logo's full element in its
        // place.
        QCOMPARE(QString::fromUtf8(readAll(path)).remove(stamp),
                 QString::fromUtf8(original).remove(stamp));
    }

    void pageSetup()
    {
        PageSetup a4;
        // Turning to landscape swaps the sides, so 210 x 297 becomes 297 x 210.
        const PageSetup turned = withOrientation(a4, true);
        QCOMPARE(turned.paperMm, QSizeF(297, 210));
        QVERIFY(turned.landscape);
        // A listed size is laid out in the current orientation, so the 148 x 210 sheet comes out
        // as 210 x 148.
        QCOMPARE(withPaperSize(turned, 11).paperMm, QSizeF(210, 148)); // A5, still landscape
        // Choosing the custom size keeps the sheet's current sides and changes only the size code.
        const PageSetup custom = withPaperSize(turned, CustomPaperSize);
        QCOMPARE(custom.paperMm, turned.paperMm);
        QCOMPARE(custom.paperSize, CustomPaperSize);

        // On a sheet 60 mm wide, two 30 mm margins take up all of the width.
        PageSetup tight {QSizeF(60, 40), CustomPaperSize, false, 30, 2, 30, 2, {}};
        QCOMPARE(pageSetupProblem(tight),
                 QStringLiteral("Los márgenes no dejan espacio para la etiqueta en el papel."));
        // A negative margin gets its own message.
        tight.leftMm = -1;
        QCOMPARE(pageSetupProblem(tight), QStringLiteral("Los márgenes no pueden ser negativos."));
        QVERIFY(pageSetupProblem(a4).isEmpty());

        LabelDocument document;
        const PageSetup label {QSizeF(60, 40), CustomPaperSize, true, 2, 2, 2, 2, {}};
        // Each change of page setup goes through the undo stack, and pageSetupOf reads back what
        // setPageSetup wrote.
        document.setPageSetup(0, label);
        QCOMPARE(pageSetupOf(document.page(0)), label);
        document.undoStack().undo();
        QCOMPARE(pageSetupOf(document.page(0)), a4);
        // A setup equal to the current one pushes nothing, so the index stays at 0 after the undo.
        document.setPageSetup(0, a4); // no change, no step
        QCOMPARE(document.undoStack().index(), 0);
    }

    // The template's own values win over the station's samples.
    void sampleValues()
    {
        LabelDocument document;
        document.open(UnknownParts);
        // The lookup quotes each value as a script string.
        const labels::VariableLookup lookup = sampleLookup(document.reportTemplate());
        QCOMPARE(lookup(QStringLiteral("PRECIO_ART")), QStringLiteral("'12.00'"));
        // A name in lower case is found as well.
        QCOMPARE(lookup(QStringLiteral("peso_art")), QStringLiteral("'1.234'"));
        QCOMPARE(lookup(QStringLiteral("LOTE")), QStringLiteral("'A-17'"));
        // A name that neither the template nor the station defines has no value.
        QCOMPARE(lookup(QStringLiteral("NADA")), std::nullopt);
        const QList<ListedVariable> listed = listedVariables(document.reportTemplate());
        QCOMPARE(listed.size(), 10); // the nine, then LOTE; the category is no variable
        QCOMPARE(listed.at(0).name, QStringLiteral("PREFIJO_PRE"));
        QCOMPARE(listed.at(4).value, QStringLiteral("'12.00'"));
        QCOMPARE(listed.at(9).name, QStringLiteral("LOTE"));
        QVERIFY(!listed.at(9).station);
    }

    // A file that cannot be read leaves the document as it was.
    void unreadableFileKeepsTheDocument()
    {
        const QString bad = m_dir.filePath(QStringLiteral("roto.fr3"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The report and page elements are never closed, so the XML cannot be parsed.
        file.write("<TfrxReport><TfrxReportPage Name=\"Page1\">");
        file.close();
        LabelDocument document;
        document.addObject(ObjectKind::Text, {0, -1}, QRectF(0, 0, 10, 5));
        // open throws pesavanti::Error before touching the document, which keeps its object and
        // its modified flag. The bad file is not rewritten.
        QVERIFY_THROWS_EXCEPTION(pesavanti::Error, document.open(bad));
        QCOMPARE(document.objectsOf(0).size(), std::size_t(1));
        QVERIFY(document.isModified());
        QCOMPARE(readAll(bad), QByteArray("<TfrxReport><TfrxReportPage Name=\"Page1\">"));

        // A path that names no file is a new report that saves there.
        const QString missing = m_dir.filePath(QStringLiteral("falta.fr3"));
        // A path to no file does not throw. It gives an empty report that keeps this path for the
        // next save.
        document.open(missing);
        QCOMPARE(document.filePath(), missing);
        QCOMPARE(document.objectsOf(0).size(), std::size_t(0));
        document.save();
        QVERIFY(QFile::exists(missing));
    }
};

PESAVANTI_REGISTER_TEST(DocumentTest)
#include "tst_document.moc"
