// The designer's window on the offscreen platform: mouse and keys on the
// page, undo and redo, what saving keeps of a file, the question on closing,
// the live preview, page setup, and the modal entry point.
#include "designertesthelpers.h"
#include "labelreadback.h"
#include "testregistry.h"

#include "common/error.h"
#include "designer/designreport.h"
#include "designer/pagesetupdialog.h"
#include "designer/previewpanel.h"
#include "designer/propertypanel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::designer;
using namespace pesavanti::test;
using labels::ObjectKind;

class DesignerWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Copies the same UnknownParts fixture under the given name and returns its path, or an empty
    // string if the copy fails; the old file is removed first because QFile::copy does not
    // overwrite, and the owner gets write permission so saving can rewrite the copy.
    QString copyOfFixture(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        if (!QFile::copy(UnknownParts, path))
            return QString();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

private slots:
    // One drag is one undo step; each arrow key is one; undo and redo walk them.
    void mouseAndKeys()
    {
        test::PromptRecorder prompts;
        // Any question asked during this test is answered No.
        prompts.answer = Prompts::Answer::No;
        DesignerWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PageView &view = *window.pageView();
        view.setZoom(1);
        LabelDocument &document = window.document();
        const ObjectRef ref = test::insertByClick(window, ObjectKind::Shape, QPointF(20, 20));
        // The default page's margins are 10 mm here: a click at (20, 20) gives a box at (10, 10)
        // in template coordinates, 30 x 20 mm, and one undo step.
        QCOMPARE(document.object(ref).geometry, QRectF(10, 10, 30, 20));
        QCOMPARE(document.undoStack().count(), 1);

        // A click selects without moving (nothing snaps on a mere click).
        document.select({});
        test::clickPage(view, QPointF(35.3, 37.6));
        QCOMPARE(document.selection(), ref);
        QCOMPARE(document.undoStack().count(), 1);

        QWidget *viewport = view.viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, test::pagePoint(view, {30, 30}));
        for (const QPointF at : {QPointF(33, 31), QPointF(38, 34), QPointF(42.2, 35.2)})
            QTest::mouseMove(viewport, test::pagePoint(view, at));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, test::pagePoint(view, {42.2, 35.2}));
        // The drag moves by (42.2 − 30, 35.2 − 30) = (12.2, 5.2), snapped to whole millimetres: 10
        // + 12 = 22 and 10 + 5 = 15; the three moves make a single undo step.
        QCOMPARE(document.object(ref).geometry, QRectF(22, 15, 30, 20));
        QCOMPARE(document.undoStack().count(), 2);

        // Resizing by the bottom-right handle (the box ends at 62, 45 on the sheet).
        QTest::mousePress(viewport, Qt::LeftButton, {}, test::pagePoint(view, {62, 45}));
        QTest::mouseMove(viewport, test::pagePoint(view, {66, 48}));
        QTest::mouseMove(viewport, test::pagePoint(view, {70.2, 51.1}));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, test::pagePoint(view, {70.2, 51.1}));
        // The handle moves by (8.2, 6.1), snapped to (8, 6): width 30 + 8 = 38, height 20 + 6 =
        // 26.
        QCOMPARE(document.object(ref).geometry, QRectF(22, 15, 38, 26));
        QCOMPARE(document.undoStack().count(), 3);

        // An arrow moves one template pixel, Shift+arrow one grid step,
        // Ctrl+arrow resizes by a pixel.
        const double pixel = 1 / labels::PixelsPerMillimetre;
        // Geometry after a one-pixel step is a fraction of a millimetre, so exact QRectF
        // comparison is replaced by a tolerance of 1e-9.
        const auto near = [](const QRectF &a, const QRectF &b) {
            return qAbs(a.left() - b.left()) < 1e-9 && qAbs(a.top() - b.top()) < 1e-9
                && qAbs(a.width() - b.width()) < 1e-9 && qAbs(a.height() - b.height()) < 1e-9;
        };
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Right);
        QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_Left, Qt::ControlModifier);
        // Right adds one pixel to left, Shift+Down adds one 1 mm grid step to top (15 → 16), and
        // Ctrl+Left takes one pixel off the width; each key is its own undo step, 3 + 3 = 6.
        QVERIFY(near(document.object(ref).geometry, QRectF(22 + pixel, 16, 38 - pixel, 26)));
        QCOMPARE(document.undoStack().count(), 6);

        // Snapping off changes no key step.
        window.snapAction()->trigger();
        QVERIFY(!view.snapToGrid());
        QTest::keyClick(&view, Qt::Key_Up);
        QVERIFY(qAbs(document.object(ref).geometry.top() - (16 - pixel)) < 1e-9);

        // Four undos take back the Up, Ctrl+Left, Shift+Down and Right steps, which shows that
        // toggling snapping added no step of its own.
        for (int step = 0; step < 4; ++step)
            window.undoAction()->trigger();
        QCOMPARE(document.object(ref).geometry, QRectF(22, 15, 38, 26));
        window.undoAction()->trigger();
        QCOMPARE(document.object(ref).geometry, QRectF(22, 15, 30, 20));
        window.undoAction()->trigger();
        QCOMPARE(document.object(ref).geometry, QRectF(10, 10, 30, 20));
        window.redoAction()->trigger();
        window.redoAction()->trigger();
        QCOMPARE(document.object(ref).geometry, QRectF(22, 15, 38, 26));

        // Deleting empties page 0; undoing the delete restores the object and its selection.
        QTest::keyClick(&view, Qt::Key_Delete);
        QVERIFY(document.objectsOf(0).empty());
        window.undoAction()->trigger();
        QCOMPARE(document.objectsOf(0).size(), std::size_t(1));
        QCOMPARE(document.selection(), ref);
    }

    // Objects placed in a band belong to it; lines start flat; a picture
    // takes an image file and refuses anything else.
    void bandsLinesAndPictures()
    {
        // The fixture is the UnknownParts copy under another name; the test comment says its band
        // starts at the 2 mm margin and is 45 mm high.
        const QString path = copyOfFixture(QStringLiteral("imagen.fr3"));
        test::PromptRecorder prompts;
        DesignerWindow window;
        window.openTemplate(path);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        LabelDocument &document = window.document();

        // The band starts at the 2 mm margin and is 45 mm high.
        const ObjectRef line = test::insertByClick(window, ObjectKind::Line, QPointF(10.1, 40.2));
        // The line is clicked at (10.1, 40.2), less the 2 mm margin and rounded: (8, 38); it
        // starts 40 mm long and flat, height 0.
        QCOMPARE(line.container, (Container {0, 0}));
        QCOMPARE(document.object(line).geometry, QRectF(8, 38, 40, 0));
        // The band covers 2 to 2 + 45 = 47 mm on the sheet, so a click at 47.8 lands outside it
        // and the shape does not go into the band.
        const ObjectRef outside = test::insertByClick(window, ObjectKind::Shape, QPointF(10, 47.8));
        QCOMPARE(outside.container, (Container {0, -1}));
        // Too little room under the click: moved up, on the sheet.
        QCOMPARE(document.object(outside).geometry.left(), 8.0);
        QVERIFY(QRectF(QPointF(), document.page(0).paperMm).contains(document.paperRect(outside)));

        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString png = m_dir.filePath(QStringLiteral("logo.png"));
        QVERIFY(image.save(png));
        // Inserting a picture asks for its file first.
        window.askPictureFile = [&png](QWidget *) { return png; };
        const ObjectRef picture = test::insertByClick(window, ObjectKind::Picture, QPointF(60, 5));
        window.properties()->askPictureFile = [&png](QWidget *) { return png; };
        window.properties()->findChild<QPushButton *>()->click();
        QCOMPARE(document.object(picture).picture, readAll(png));
        // loadPicture throws on a file that is not an image; through the button the same refusal
        // becomes one error prompt and the earlier picture stays.
        QVERIFY_THROWS_EXCEPTION(pesavanti::Error, window.properties()->loadPicture(path));
        window.properties()->askPictureFile = [&path](QWidget *) { return path; };
        window.properties()->findChild<QPushButton *>()->click();
        QCOMPARE(prompts.prompts.size(), 1);
        QVERIFY(prompts.prompts.first().second.contains(QStringLiteral("no es una imagen")));
        QCOMPARE(document.object(picture).picture, readAll(png));

        QVERIFY(window.save());
        const labels::Template reloaded = labels::Template::load(path);
        const labels::Page &page = reloaded.pages().at(0);
        const std::vector<labels::ReportObject> &band = page.bands.at(0).objects;
        // The new line and picture are appended at the end of the band's objects, in order of
        // insertion; the shape placed outside the band is the one object on the page itself.
        QCOMPARE(band.at(band.size() - 2).kind, ObjectKind::Line);
        QCOMPARE(band.back().kind, ObjectKind::Picture);
        QCOMPARE(QImage::fromData(band.back().picture).pixelColor(0, 0), QColor(Qt::darkGreen));
        QCOMPARE(page.objects.size(), std::size_t(1));
    }

    // Opening a template with parts the model does not know, changing one
    // object and saving rewrites only that object's changed attributes.
    void editKeepsTheRestOfTheFile()
    {
        const QString path = copyOfFixture(QStringLiteral("partes.fr3"));
        QVERIFY(!path.isEmpty());
        const QByteArray original = readAll(path);
        test::PromptRecorder prompts;
        DesignerWindow window;
        window.openTemplate(path);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The object is found by its name in the opened template; one Right key then moves it one
        // pixel.
        const ObjectRef precio = findObject(window.document(), QStringLiteral("Precio"));
        QVERIFY(precio.isValid());
        window.document().select(precio);
        window.pageView()->setFocus();
        QTest::keyClick(window.pageView(), Qt::Key_Right);
        QPlainTextEdit *text = window.properties()->textEdit();
        QCOMPARE(text->toPlainText(), QStringLiteral("Precio: $[PRECIO_ART]"));
        text->moveCursor(QTextCursor::End);
        text->insertPlainText(QStringLiteral(" /kg"));
        window.saveAction()->trigger();
        QVERIFY(prompts.prompts.isEmpty());
        QCOMPARE(window.lastSavedPath(), path);

        // Saving a change stamps the report's last change: days since
        // 1899-12-30, now.
        const QString before = labels::Template::fromXml(original, path).lastChange();
        const QString stamp = labels::Template::load(path).lastChange();
        const double nowDays
            = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).msecsTo(QDateTime::currentDateTime())
            / 86400000.0;
        QVERIFY2(qAbs(stamp.toDouble() - nowDays) < 1.0 / 1440, qPrintable(stamp));
        QVERIFY(!before.isEmpty());

        // The expected bytes are the original with three attributes edited: Left grows by exactly
        // 1 for the one-pixel move, the text gains " /kg", and LastChange takes the new stamp; any
        // other byte that changes fails the comparison.
        QByteArray expected = original;
        expected.replace("Name=\"Precio\" Left=\"37.7953\"", "Name=\"Precio\" Left=\"38.7953\"");
        expected.replace("Text=\"Precio: $[PRECIO_ART]\"", "Text=\"Precio: $[PRECIO_ART] /kg\"");
        expected.replace(QStringLiteral("LastChange=\"%1\"").arg(before).toUtf8(),
                         QStringLiteral("LastChange=\"%1\"").arg(stamp).toUtf8());
        QVERIFY(expected != original);
        QCOMPARE(readAll(path), expected);
    }

    // Each row gives the answer to the save question, whether the window should close, and whether
    // the file should be rewritten.
    void closingAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        QTest::newRow("yes saves and closes") << int(Prompts::Answer::Yes) << true << true;
        QTest::newRow("no closes without saving") << int(Prompts::Answer::No) << true << false;
        QTest::newRow("cancel stays open") << int(Prompts::Answer::Cancel) << false << false;
    }
    void closingAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        const QString path = copyOfFixture(QStringLiteral("cerrar.fr3"));
        const QByteArray original = readAll(path);
        test::PromptRecorder prompts;
        prompts.answer = Prompts::Answer(answer);
        DesignerWindow window;
        window.openTemplate(path);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy closed(&window, &DesignerWindow::closed);

        // Unchanged: no question.
        window.close();
        QVERIFY(prompts.questions.isEmpty());
        QCOMPARE(closed.count(), 1);
        window.show();

        // Removing an object marks the window modified, so the next close asks the question.
        window.document().removeObject(findObject(window.document(), QStringLiteral("Logo")));
        QVERIFY(window.isWindowModified());
        window.close();
        QCOMPARE(prompts.questions,
                 QStringList {QStringLiteral("¿Desea guardar los cambios del reporte?")});
        QCOMPARE(closed.count(), closes ? 2 : 1);
        QCOMPARE(window.isVisible(), !closes);
        QCOMPARE(readAll(path) != original, saved);
        QCOMPARE(window.document().isModified(), !saved);
    }

    // A save that fails shows the engine's message, keeps the changes and
    // keeps the window open.
    void failedSaveKeepsTheWindowOpen()
    {
        test::PromptRecorder prompts;
        prompts.answer = Prompts::Answer::Yes;
        DesignerWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.document().addObject(ObjectKind::Text, {0, -1}, QRectF(0, 0, 10, 5));
        // The folder does not exist, so the save after the Yes answer fails; the close is
        // cancelled and only the error prompt is shown.
        window.askSaveFileName = [this](QWidget *, const QString &) {
            return m_dir.filePath(QStringLiteral("no/existe/etiqueta.fr3"));
        };
        QSignalSpy closed(&window, &DesignerWindow::closed);
        window.close();
        QCOMPARE(closed.count(), 0);
        QVERIFY(window.isVisible());
        QCOMPARE(prompts.prompts.size(), 1);
        QCOMPARE(prompts.prompts.first().first, int(Prompts::Kind::Error));
        QVERIFY(window.document().isModified());
        // Cancelling the file name keeps it open too, without a message.
        window.askSaveFileName = [](QWidget *, const QString &) { return QString(); };
        window.close();
        QCOMPARE(closed.count(), 0);
        QCOMPARE(prompts.prompts.size(), 1);
    }

    // The preview follows each edit; an object that cannot be made shows its
    // fault under the preview and in red on the page.
    void livePreviewFollowsEdits()
    {
        const QString path = copyOfFixture(QStringLiteral("vista.fr3"));
        test::PromptRecorder prompts;
        DesignerWindow window;
        window.openTemplate(path);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PreviewPanel &preview = *window.preview();
        preview.refresh();
        // Returns the prepared text of the object with that name on the first page, or an empty
        // string when no object has it.
        const auto textOf = [&preview](const QString &name) {
            for (const labels::PreparedObject &o : preview.prepared().pages.at(0).objects) {
                if (o.object.name == name)
                    return o.object.text;
            }
            return QString();
        };
        QCOMPARE(textOf(QStringLiteral("Nombre")), QStringLiteral("Queso Oaxaca"));
        QCOMPARE(textOf(QStringLiteral("Precio")),
                 QStringLiteral("Precio: $12.00")); // the template's own value
        QVERIFY(preview.prepared().errors.isEmpty());

        window.document().select(findObject(window.document(), QStringLiteral("Nombre")));
        window.properties()->textEdit()->setPlainText(QStringLiteral("Lote [LOTE]"));
        // QTRY_ polls until the expected text appears, so the check holds whether the preview
        // updates at once or later.
        QTRY_COMPARE(textOf(QStringLiteral("Nombre")), QStringLiteral("Lote A-17"));

        window.document().select(findObject(window.document(), QStringLiteral("Codigo")));
        // An expression the barcode cannot take makes preparing fail; the fault names the object
        // under the preview and paints red on the page.
        window.properties()->expressionEdit()->setText(QStringLiteral("'ABC'"));
        QTRY_VERIFY(!preview.prepared().errors.isEmpty());
        QVERIFY(preview.faultsLabel()->text().contains(QStringLiteral("Codigo")));
        QVERIFY(!preview.faultsLabel()->isHidden());
        QVERIFY(test::redPixels(window.pageView()->viewport()->grab().toImage()) > 0);

        // Undoing the expression change clears the errors and hides the fault label again.
        window.undoAction()->trigger();
        QTRY_VERIFY(preview.prepared().errors.isEmpty());
        QVERIFY(preview.faultsLabel()->isHidden());
    }

    void pageSetupDialog()
    {
        test::PromptRecorder prompts;
        // From a default setup, landscape gives 297 x 210 mm and choosing A5 gives 210 x 148;
        // typing a height switches the paper to custom.
        PageSetupDialog dialog(PageSetup {});
        dialog.landscapeButton()->setChecked(true);
        QCOMPARE(dialog.setup().paperMm, QSizeF(297, 210));
        dialog.paperBox()->setCurrentIndex(dialog.paperBox()->findText(QStringLiteral("A5")));
        QCOMPARE(dialog.setup().paperMm, QSizeF(210, 148));
        QCOMPARE(dialog.widthBox()->value(), 210.0);
        // Typing a size makes the paper custom.
        dialog.heightBox()->setValue(40);
        QCOMPARE(dialog.setup().paperSize, CustomPaperSize);
        QCOMPARE(dialog.paperBox()->currentText(), QStringLiteral("Personalizado"));
        dialog.widthBox()->setValue(60);
        // With a 60 mm width, margins of 35 and 30 add up to 65 and the dialog refuses to accept,
        // with one prompt; lowering the first to 3 gives 33 and it accepts.
        dialog.marginBox(0)->setValue(35);
        dialog.marginBox(2)->setValue(30);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(prompts.prompts.size(), 1);
        dialog.marginBox(0)->setValue(3);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.setup(),
                 (PageSetup {QSizeF(60, 40), CustomPaperSize, true, 3, 10, 30, 10, {}}));
    }

    // The entry point the report centre calls: modal, and it gives the file
    // last saved to.
    void designReportEntryPoint()
    {
        test::PromptRecorder prompts;
        prompts.answer = Prompts::Answer::Yes;
        const QString target = m_dir.filePath(QStringLiteral("desde-centro"));
        bool sawWindow = false;
        // The single shot runs once DesignReport's modal loop is going; it fills the window's
        // hooks, adds an object and closes, and Yes to the save question makes the close save.
        QTimer::singleShot(0, [&] {
            auto *window = qobject_cast<DesignerWindow *>(QApplication::activeModalWidget());
            if (!window)
                return;
            sawWindow = window->isVisible();
            window->askSaveFileName = [&](QWidget *, const QString &) { return target; };
            window->document().addObject(ObjectKind::Text, {0, -1}, QRectF(0, 0, 20, 5));
            window->close();
        });
        // With no file given, a new report is designed; the result is the path last saved to, with
        // ".fr3" added to the chosen name.
        const QString saved = DesignReport(nullptr, QString());
        QVERIFY(sawWindow);
        QCOMPARE(saved, target + QStringLiteral(".fr3"));
        QVERIFY(QFile::exists(saved));

        // Opened on a file and closed unchanged: nothing saved.
        QTimer::singleShot(0, [] {
            if (QWidget *window = QApplication::activeModalWidget())
                window->close();
        });
        // Opened on the saved file and closed without changes, nothing is saved and the result is
        // empty.
        QCOMPARE(DesignReport(nullptr, saved), QString());

        // A file that cannot be read is refused with the engine's message.
        const QString broken = m_dir.filePath(QStringLiteral("roto.fr3"));
        // An unterminated root element makes loading fail: DesignReport returns empty, shows one
        // message starting "La plantilla ", and leaves the file's bytes as they were.
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<TfrxReport>");
        file.close();
        QCOMPARE(DesignReport(nullptr, broken), QString());
        QCOMPARE(prompts.prompts.size(), 1);
        QVERIFY(prompts.prompts.first().second.startsWith(QStringLiteral("La plantilla ")));
        QCOMPARE(readAll(broken), QByteArray("<TfrxReport>"));
    }
};

PESAVANTI_REGISTER_TEST(DesignerWindowTest)
#include "tst_designerwindow.moc"
