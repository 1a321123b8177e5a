// Inserting every kind of object in the designer's window, barcode types by
// name with the check of their sample data, page setup for label rolls and
// its orientation, the tool bar and the properties' width, and a label
// designed with the mouse and keys alone, printed and read back.
#include "designertesthelpers.h"
#include "labelreadback.h"
#include "testregistry.h"

#include "designer/barcodetypes.h"
#include "designer/insertpalette.h"
#include "designer/labelsizes.h"
#include "designer/pagesetupdialog.h"
#include "designer/propertypanel.h"
#include "designer/scriptpanel.h"
#include "designer/variablelist.h"
#include "labels/paint/barcode.h"
#include "labels/report.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::designer;
using labels::ObjectKind;
using labels::ReportObject;

namespace {

// The object starts from the document's default barcode, so every other field has its default
// value. An omitted expression is left empty.
ReportObject barcode(const QString &barType, const QString &text, const QString &expression = {})
{
    ReportObject o = LabelDocument::defaultObject(ObjectKind::Barcode);
    o.barType = barType;
    o.text = text;
    o.expression = expression;
    return o;
}

// The <Name ...> element of the saved file's object of that name.
QString savedElement(const QString &path, const QString &name)
{
    // The first match of Name="…" is used. The code searches back to the '<' before it and forward
    // to the '>' after it, which gives the whole start tag. If no object has that name, the result
    // is empty.
    const QString xml = QString::fromUtf8(test::readAll(path));
    const int at = xml.indexOf(QStringLiteral("Name=\"%1\"").arg(name));
    if (at < 0)
        return {};
    const int start = xml.lastIndexOf(QLatin1Char('<'), at);
    return xml.mid(start, xml.indexOf(QLatin1Char('>'), at) - start + 1);
}

// The "Page size" value is expected to hold the width first and the height third, both in points.
// Each is converted by 25.4 / 72, so 170.08 pt gives 60 mm. A value with fewer than three words
// gives an empty size.
QSizeF pdfPageMm(const QString &pdf)
{
    const QStringList size
        = test::pdfInfo(pdf, QStringLiteral("Page size")).split(QLatin1Char(' '));
    if (size.size() < 3)
        return {};
    return {size[0].toDouble() * 25.4 / 72, size[2].toDouble() * 25.4 / 72};
}

// Clicks the widget's centre with the left button, as a user would.
void clickWidget(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

// Each slot builds its own window or dialog. The slots share only m_dir, where each one writes
// files under names of its own.
class InsertTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Looks the tool bar up by its object name. The result is null if no tool bar has that name.
    QToolBar *toolBar(DesignerWindow &window)
    {
        return window.findChild<QToolBar *>(QStringLiteral("herramientas"));
    }

    // The page setup dialog as the user works it: the size chosen from the
    // paper list by its name.
    static std::optional<PageSetup> chooseSize(const PageSetup &current, const QString &name)
    {
        // The dialog starts from the current setup and is worked through its paper list, as a user
        // would work it.
        PageSetupDialog dialog(current);
        QComboBox *paper = dialog.paperBox();
        // A name not in the list gives no setup at all, and no other size is chosen in its place.
        const int index = paper->findText(name);
        if (index < 0)
            return std::nullopt;
        paper->setCurrentIndex(index);
        dialog.accept();
        // The setup is returned only if the dialog ended as accepted.
        return dialog.result() == QDialog::Accepted ? std::optional(dialog.setup()) : std::nullopt;
    }

private slots:
    // There is one entry per type the engine supports. Each entry is a type the engine knows, has
    // a name other than its code, and comes with sample data the checker accepts.
    void barcodeTypesHaveNamesAndSamples()
    {
        const QStringList engine = labels::Barcode::supportedTypes();
        QCOMPARE(barcodeTypes().size(), engine.size());
        QStringList names;
        for (const BarcodeType &type : barcodeTypes()) {
            QVERIFY(engine.contains(type.barType));
            QVERIFY2(type.name != type.barType, qPrintable(type.barType)); // a readable name
            names << type.name;
            ReportObject code = barcode(type.barType, type.sample);
            // Two-dimensional types are checked as the 2D class, the way the designer inserts
            // them.
            if (type.twoDimensional)
                code.className = Barcode2DClass;
            QVERIFY2(sampleProblem(code, labels::Template::newReport()).isEmpty(),
                     qPrintable(type.barType + QStringLiteral(": ")
                                + sampleProblem(code, labels::Template::newReport())));
        }
        // removeDuplicates returns how many it removed, so 0 means no two types share a name.
        QCOMPARE(names.removeDuplicates(), 0);
        for (const char *matrix : {"bcCodeQR", "bcCodeDataMatrix", "bcCodePDF417"})
            QVERIFY(findBarcodeType(QLatin1String(matrix))->twoDimensional);
        // The type code is looked up regardless of letter case.
        QVERIFY(!findBarcodeType(QStringLiteral("bccodeean13"))->twoDimensional);
        // An unknown code is shown by its code.
        QCOMPARE(barcodeTypeName(QStringLiteral("bcCodeRaro")), QStringLiteral("bcCodeRaro"));
    }

    // A row whose problem column is empty must encode, with data as the text made from the
    // samples. In any other row the message must contain the problem text, and the data column is
    // not checked.
    void sampleDataIsChecked_data()
    {
        QTest::addColumn<QString>("barType");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("data"); // what the samples make
        QTest::addColumn<QString>("problem"); // part of the message, empty: it encodes
        // The expression is worked out with the station's sample values, which gives 20003550.
        QTest::newRow("station variables") << "bcCodeEAN13"
                                           << ""
                                           << "<PREFIJO_PRE> + <PRECIO_ART_COD>"
                                           << "20003550"
                                           << "";
        // [CLAVE_ART] in the text is replaced by its sample, so P plus the sample gives P1001.
        QTest::newRow("variable in the text") << "bcCode128"
                                              << "P[CLAVE_ART]"
                                              << ""
                                              << "P1001"
                                              << "";
        // The sample name holds letters, which EAN-13 cannot encode. The message quotes the data
        // it tried.
        QTest::newRow("letters in an EAN-13") << "bcCodeEAN13"
                                              << ""
                                              << "<NOMBRE_ART>"
                                              << "Queso Oaxaca"
                                              << "EAN-13 con los datos «Queso Oaxaca»";
        // Neither text nor expression gives a QR code anything to encode.
        QTest::newRow("no data") << "bcCodeQR"
                                 << ""
                                 << ""
                                 << ""
                                 << "no hay datos";
        // A type the engine lacks is reported even though its data, 123, is present.
        QTest::newRow("unknown type") << "bcCodeRaro"
                                      << "123"
                                      << ""
                                      << "123"
                                      << "no está admitido";
        // The unclosed call cannot be parsed, and the message names Copy.
        QTest::newRow("expression that cannot be read") << "bcCode128"
                                                        << ""
                                                        << "Copy('a', 1"
                                                        << ""
                                                        << "Copy";
    }

    // Each row is checked against a fresh new report, so only the station samples and that
    // report's own values are used.
    void sampleDataIsChecked()
    {
        QFETCH(QString, barType);
        QFETCH(QString, text);
        QFETCH(QString, expression);
        QFETCH(QString, data);
        QFETCH(QString, problem);
        const labels::Template report = labels::Template::newReport();
        const ReportObject code = barcode(barType, text, expression);
        const QString found = sampleProblem(code, report);
        // A row that must encode has to give no message and exactly the expected data.
        if (problem.isEmpty()) {
            QVERIFY2(found.isEmpty(), qPrintable(found));
            QCOMPARE(sampleData(code, report), data);
        } else {
            QVERIFY2(found.contains(problem), qPrintable(found));
        }
    }

    // The common label sizes come in this order, and the page setup dialog lists them the same
    // way.
    void labelSizesAndOrientation()
    {
        QStringList names;
        for (const LabelSize &size : commonLabelSizes())
            names << size.name;
        QCOMPARE(
            names,
            (QStringList {"Etiqueta 40 x 30 mm", "Etiqueta 50 x 30 mm", "Etiqueta 58 x 40 mm",
                          "Etiqueta 60 x 40 mm", "Etiqueta 100 x 50 mm", "Etiqueta 100 x 150 mm"}));
        // 60 x 40 is the fourth entry.
        QCOMPARE(commonLabelSizeIndex(QSizeF(60, 40)), 3);
        // The sizes match only as stored, so 40 x 60 is not taken as a turned 60 x 40.
        QCOMPARE(commonLabelSizeIndex(QSizeF(40, 60)), -1);
        QVERIFY(isLandscape(QSizeF(60, 40)));
        QVERIFY(!isLandscape(QSizeF(40, 60)));
        // Landscape needs width strictly greater than height, so a square is upright.
        QVERIFY(!isLandscape(QSizeF(50, 50)));

        // A file's flag that disagrees with its sides: the sides win.
        labels::Page page;
        page.paperMm = QSizeF(60, 40);
        page.paperSize = CustomPaperSize;
        page.landscape = false;
        // pageSetupOf works out the orientation from the sides, 60 > 40, and ignores the file's
        // false flag.
        PageSetup setup = pageSetupOf(page);
        QVERIFY(setup.landscape);
        // Asking for the orientation the sheet already has leaves the sides alone. Asking for the
        // other one swaps them.
        QCOMPARE(withOrientation(setup, true).paperMm, QSizeF(60, 40)); // already so
        QCOMPARE(withOrientation(setup, false).paperMm, QSizeF(40, 60));
        QVERIFY(!withOrientation(setup, false).landscape);
        // A square has nothing to swap, so 50 x 50 stays as it is whichever orientation is asked
        // for.
        QCOMPARE(withOrientation(withSize(setup, {50, 50}), true).paperMm, QSizeF(50, 50));
        setup.landscape = false; // a caller's stale flag
        // applyPageSetup also works out the flag from the sides, so the page comes out landscape.
        applyPageSetup(page, setup);
        QVERIFY(page.landscape);
    }

    // PromptRecorder captures every message the code shows. The empty list at the end proves that
    // working the dialog shows none.
    void pageSetupDialogOffersLabelRolls()
    {
        test::PromptRecorder prompts;
        PageSetupDialog dialog(PageSetup {});
        QComboBox *paper = dialog.paperBox();
        // Picking a label roll fills in its sides, checks landscape because 60 > 40, and stores
        // the custom size code.
        paper->setCurrentIndex(paper->findText(QStringLiteral("Etiqueta 60 x 40 mm")));
        QCOMPARE(dialog.widthBox()->value(), 60.0);
        QCOMPARE(dialog.heightBox()->value(), 40.0);
        QVERIFY(dialog.landscapeButton()->isChecked());
        QCOMPARE(dialog.setup().paperSize, CustomPaperSize);

        // Typing a height past the width turns the label upright.
        dialog.heightBox()->selectAll();
        // The typed 80 makes the sheet 60 x 80. That size is not in the list, so the list switches
        // to its custom entry.
        QTest::keyClicks(dialog.heightBox(), QStringLiteral("80"));
        QVERIFY(!dialog.landscapeButton()->isChecked());
        QCOMPARE(paper->currentText(), QStringLiteral("Personalizado"));
        // Clicking landscape swaps the sides to 80 x 60.
        dialog.landscapeButton()->click();
        QCOMPARE(dialog.setup().paperMm, QSizeF(80, 60));

        // A label stored upright with the landscape flag opens as it is.
        PageSetupDialog stored(PageSetup {QSizeF(100, 150), CustomPaperSize, true, 0, 0, 0, 0, {}});
        // The stored sides, 100 x 150, decide both the list entry and the upright button, and the
        // stored landscape flag is ignored.
        QCOMPARE(stored.paperBox()->currentText(), QStringLiteral("Etiqueta 100 x 150 mm"));
        QVERIFY(!stored.landscapeButton()->isChecked());
        QVERIFY(prompts.prompts.isEmpty());
    }

    // id names an insert choice, kind is the object kind it makes, and saved lists parts that the
    // saved start tag must contain, separated by '|'.
    void insertsEveryObject_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("saved"); // parts of the saved element
        QTest::newRow("text") << "texto" << int(ObjectKind::Text) << "<TfrxMemoView";
        QTest::newRow("barcode")
            << "codigo" << int(ObjectKind::Barcode)
            << "<TfrxBarCodeView|BarType=\"bcCodeEAN13\"|Text=\"750100100355\"";
        QTest::newRow("2D barcode")
            << "codigo2d" << int(ObjectKind::Barcode) << "<TfrxBarcode2DView|BarType=\"bcCodeQR\"";
        QTest::newRow("line") << "linea" << int(ObjectKind::Line)
                              << "<TfrxLineView|Diagonal=\"True\"";
        QTest::newRow("rectangle") << "rectangulo" << int(ObjectKind::Shape) << "<TfrxShapeView";
        QTest::newRow("rounded rectangle") << "rectanguloRedondeado" << int(ObjectKind::Shape)
                                           << "<TfrxShapeView|Shape=\"skRoundRectangle\"";
        QTest::newRow("ellipse") << "elipse" << int(ObjectKind::Shape)
                                 << "<TfrxShapeView|Shape=\"skEllipse\"";
        QTest::newRow("triangle") << "triangulo" << int(ObjectKind::Shape)
                                  << "<TfrxShapeView|Shape=\"skTriangle\"";
        QTest::newRow("diamond") << "rombo" << int(ObjectKind::Shape)
                                 << "<TfrxShapeView|Shape=\"skDiamond\"";
        QTest::newRow("picture") << "imagen" << int(ObjectKind::Picture)
                                 << "<TfrxPictureView|Picture.PropData=";
        QTest::newRow("check box")
            << "casilla" << int(ObjectKind::CheckBox) << "<TfrxCheckBoxView|Width=\"18.89765\"";
        QTest::newRow("date") << "fecha" << int(ObjectKind::Text) << "Text=\"[Date]\"";
        QTest::newRow("time") << "hora" << int(ObjectKind::Text) << "Text=\"[Time]\"";
        QTest::newRow("best before") << "caducidad" << int(ObjectKind::Text)
                                     << "Text=\"[FormatDateTime('dd/mm/yyyy', Date + 7)]\"";
    }

    // Each choice of the "Insertar" menu, placed with a click: one undo step,
    // the object the engine reads back from the saved file.
    void insertsEveryObject()
    {
        QFETCH(QString, id);
        QFETCH(int, kind);
        QFETCH(QString, saved);
        test::PromptRecorder prompts;
        // Any question the window asks gets the answer No.
        prompts.answer = Prompts::Answer::No;
        DesignerWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A 40 x 20 image for the picture choice. askPictureFile hands its path over without
        // opening a file dialog.
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        const QString png = m_dir.filePath(QStringLiteral("logo.png"));
        QVERIFY(image.save(png));
        window.askPictureFile = [&png](QWidget *) { return png; };

        QAction *action = window.insertChoiceAction(id);
        QVERIFY(action);
        QVERIFY(!action->text().isEmpty());
        action->trigger();
        // Points given to clickPage are measured from the paper's corner. Inside 10 mm margins,
        // (30.2, 40.1) becomes (20.2, 30.1) and then snaps to (20, 30).
        test::clickPage(*window.pageView(), QPointF(30.2, 40.1));
        const ObjectRef ref = window.document().selection();
        QVERIFY(ref.isValid());
        const ReportObject &object = window.document().object(ref);
        QCOMPARE(int(object.kind), kind);
        QCOMPARE(object.geometry.topLeft(), QPointF(20, 30)); // snapped, inside the margins
        if (id == QLatin1String("imagen")) {
            QCOMPARE(object.picture, test::readAll(png));
            // A picture keeps the proportions of its file: 40 x 20 is 2 : 1, so it is placed at 30
            // x 15.
            QCOMPARE(object.geometry.size(), QSizeF(30, 15)); // the image's proportions
        }
        QCOMPARE(window.document().undoStack().count(), 1);

        const QString path = m_dir.filePath(id + QStringLiteral(".fr3"));
        // The save-name hook replaces the file dialog, so save() writes to this path.
        window.askSaveFileName = [&path](QWidget *, const QString &) { return path; };
        QVERIFY(window.save());
        const QString element = savedElement(path, object.name);
        // Every part of the saved column must be in the object's start tag, and a failure shows
        // the whole tag.
        for (const QString &part : saved.split(QLatin1Char('|')))
            QVERIFY2(element.contains(part), qPrintable(element));
        // Loading with the engine must give back the same kind and the same shape number.
        const labels::Template reloaded = labels::Template::load(path);
        QCOMPARE(int(reloaded.pages().at(0).objects.at(0).kind), kind);
        QCOMPARE(reloaded.pages().at(0).objects.at(0).shape, object.shape);

        // Undo and redo through the window's actions remove the object and bring it back.
        window.undoAction()->trigger();
        QVERIFY(window.document().objectsOf(0).empty());
        window.redoAction()->trigger();
        QCOMPARE(window.document().objectsOf(0).size(), std::size_t(1));
        QVERIFY(prompts.prompts.isEmpty());
    }

    // The property panel names the font the template stores, also when this
    // machine draws it with a substitute, and selecting it changes nothing.
    void fontShownByItsStoredName()
    {
        DesignerWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const ObjectRef ref = test::insertByClick(window, ObjectKind::Text, QPointF(30, 40));
        // A new text object stores Arial whatever font this machine uses in its place.
        QCOMPARE(window.document().object(ref).font.name, QStringLiteral("Arial"));
        auto *fonts = window.findChild<QFontComboBox *>();
        QVERIFY(fonts);
        QCOMPARE(fonts->currentText(), QStringLiteral("Arial"));
        // Showing the font in the combo box pushed no step, so the insert is still the only step.
        QCOMPARE(window.document().undoStack().count(), 1);
    }

    // A click on the grey beside the sheet puts the object on the sheet's
    // edge, not off the paper.
    void clickBesideTheSheetPlacesOnIt()
    {
        DesignerWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.insertChoiceAction(QStringLiteral("texto"))->trigger();
        // (-3, -3) from the paper's corner lies outside the sheet. With 10 mm margins it is -13 in
        // the page's coordinates, which is held at the paper's edge, -10.
        test::clickPage(*window.pageView(), QPointF(-3, -3));
        const ObjectRef ref = window.document().selection();
        QVERIFY(ref.isValid());
        // The page's objects lie inside 10 mm margins: the paper's corner is
        // at -10, -10.
        QCOMPARE(window.document().object(ref).geometry.topLeft(), QPointF(-10, -10));
    }

    // A picture's file is asked for first: cancelling inserts nothing, a file
    // that is no image is refused with a message.
    void pictureFileRefused()
    {
        // Answering No lets the one expected message be recorded without blocking the test.
        test::PromptRecorder prompts;
        prompts.answer = Prompts::Answer::No;
        DesignerWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString notImage = m_dir.filePath(QStringLiteral("nota.png"));
        QFile file(notImage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no soy una imagen");
        file.close();
        // An empty path stands for a cancelled file dialog. The second pass offers a file that
        // holds plain text.
        for (const QString &answer : {QString(), notImage}) {
            window.askPictureFile = [&answer](QWidget *) { return answer; };
            window.insertChoiceAction(QStringLiteral("imagen"))->trigger();
            // Neither answer arms an insert, so the later click places nothing.
            QVERIFY(!window.pageView()->pendingInsert());
            test::clickPage(*window.pageView(), QPointF(30, 30));
            QVERIFY(window.document().objectsOf(0).empty());
        }
        // Only the file that is not an image produces a message. Cancelling is silent.
        QCOMPARE(prompts.prompts.size(), 1);
        QVERIFY(prompts.prompts.first().second.contains(QStringLiteral("no es una imagen válida")));
    }

    // Readable names of the object's family; a live check of the sample data
    // beside them; changing the type is an undo step.
    void barcodePanel()
    {
        // No message may appear while the panel is worked.
        test::PromptRecorder prompts;
        DesignerWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PropertyPanel &panel = *window.properties();
        QComboBox *types = panel.barTypeBox();
        QLabel *check = panel.barcodeCheckLabel();

        // The show-text box is found by its label, since the panel gives no accessor for it.
        QCheckBox *showText = nullptr;
        for (QCheckBox *box : panel.findChildren<QCheckBox *>()) {
            if (box->text() == QStringLiteral("Mostrar texto legible"))
                showText = box;
        }
        QVERIFY(showText);

        const ObjectRef code = test::insertByClick(window, ObjectKind::Barcode, QPointF(20, 20));
        // A 1D barcode lists only 1D types, so the QR entry is absent.
        QCOMPARE(types->currentText(), QStringLiteral("EAN-13"));
        QVERIFY(!showText->isHidden());
        QVERIFY(types->findText(QStringLiteral("Code 128")) >= 0);
        QCOMPARE(types->findText(QStringLiteral("Código QR")), -1);
        QVERIFY(check->isVisible());
        // The live check shows the encoded default text next to the type.
        QVERIFY2(check->text().contains(test::ean13(QStringLiteral("750100100355"))),
                 qPrintable(check->text()));

        // The expression is typed with the keys and checked as each key changes it.
        panel.expressionEdit()->setFocus();
        QTest::keyClicks(panel.expressionEdit(), QStringLiteral("<NOMBRE_ART>"));
        QVERIFY2(check->text().startsWith(QStringLiteral("No se puede generar el código de barras "
                                                         "EAN-13 con los datos «Queso Oaxaca»")),
                 qPrintable(check->text()));
        // Picking Code 128 from the list changes the object's type at once, and Code 128 accepts
        // the sample name that EAN-13 refused.
        types->setCurrentIndex(types->findText(QStringLiteral("Code 128")));
        QCOMPARE(window.document().object(code).barType, QStringLiteral("bcCode128"));
        QVERIFY2(check->text().contains(QStringLiteral("«Queso Oaxaca»")),
                 qPrintable(check->text()));
        QVERIFY(!check->text().startsWith(QStringLiteral("No se puede")));
        // Undoing the type change brings the panel's list back to EAN-13.
        window.undoAction()->trigger();
        QCOMPARE(types->currentText(), QStringLiteral("EAN-13"));

        // A 2D barcode lists only the 2D types and hides the human-readable text option.
        window.insertChoiceAction(QStringLiteral("codigo2d"))->trigger();
        test::clickPage(*window.pageView(), QPointF(60, 20));
        QCOMPARE(types->currentText(), QStringLiteral("Código QR"));
        QStringList listed;
        for (int i = 0; i < types->count(); ++i)
            listed << types->itemText(i);
        for (const char *name : {"Data Matrix", "PDF417"})
            QVERIFY(listed.contains(QLatin1String(name)));
        QVERIFY(!listed.contains(QStringLiteral("EAN-13")));
        QVERIFY(showText->isHidden()); // 2D symbols have no human-readable line
        types->setCurrentIndex(types->findText(QStringLiteral("PDF417")));
        QCOMPARE(window.document().object(window.document().selection()).barType,
                 QStringLiteral("bcCodePDF417"));
        QVERIFY(prompts.prompts.isEmpty());
    }

    // Shapes change form and check boxes their state in the panel, each an
    // undo step, and both are kept by the file.
    void shapeAndCheckBoxPanel()
    {
        // Answering No keeps any question from stopping the test.
        test::PromptRecorder prompts;
        prompts.answer = Prompts::Answer::No;
        DesignerWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PropertyPanel &panel = *window.properties();
        const ObjectRef shape = test::insertByClick(window, ObjectKind::Shape, QPointF(20, 20));
        // The shape list shows only for shapes, and the checked box only for check boxes.
        QVERIFY(panel.shapeBox()->isVisible());
        QVERIFY(!panel.checkedBox()->isVisible());
        panel.shapeBox()->setCurrentIndex(panel.shapeBox()->findText(QStringLiteral("Elipse")));
        // Choosing Elipse stores shape 2.
        QCOMPARE(window.document().object(shape).shape, 2);
        const ObjectRef box = test::insertByClick(window, ObjectKind::CheckBox, QPointF(60, 20));
        QVERIFY(panel.checkedBox()->isVisible());
        // A new check box starts checked. One click clears it.
        QVERIFY(panel.checkedBox()->isChecked());
        panel.checkedBox()->click();
        QVERIFY(!window.document().object(box).checked);
        // The four steps are the shape's insert, its new form, the check box's insert and its
        // cleared state.
        QCOMPARE(window.document().undoStack().count(), 4);

        const QString path = m_dir.filePath(QStringLiteral("formas.fr3"));
        window.askSaveFileName = [&path](QWidget *, const QString &) { return path; };
        QVERIFY(window.save());
        // Objects reload in insertion order, so the shape is at index 0 and the check box at index
        // 1.
        const labels::Template reloaded = labels::Template::load(path);
        QCOMPARE(reloaded.pages().at(0).objects.at(0).shape, 2);
        QCOMPARE(reloaded.pages().at(0).objects.at(1).kind, ObjectKind::CheckBox);
        QVERIFY(!reloaded.pages().at(0).objects.at(1).checked);
    }

    // The undo button keeps its text and width whatever step it undoes (the
    // step is in its tool tip); the properties open wide enough for the
    // widest group's fields, in a dock that can be dragged wider.
    void toolBarAndPropertiesKeepTheirPlace()
    {
        // Any question gets the answer No.
        test::PromptRecorder prompts;
        prompts.answer = Prompts::Answer::No;
        DesignerWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The undo button's width and the redo button's position are measured while nothing can be
        // undone, and are compared later.
        QToolBar *tools = toolBar(window);
        QVERIFY(tools);
        auto *undo = qobject_cast<QToolButton *>(tools->widgetForAction(window.undoToolAction()));
        QVERIFY(undo);
        QVERIFY(!undo->isEnabled());
        const QWidget *next = tools->widgetForAction(window.redoToolAction());
        // With a label as long as the step's name, these two measures would change.
        const int width = undo->width();
        const int nextLeft = next->x();

        const ObjectRef text = test::insertByClick(window, ObjectKind::Text, QPointF(20, 20));
        window.properties()->textEdit()->setFocus();
        QTest::keyClicks(window.properties()->textEdit(),
                         QStringLiteral("Un texto bastante largo para la etiqueta"));
        // QTRY_VERIFY polls until the undo button is enabled instead of checking only once.
        QTRY_VERIFY(undo->isEnabled());
        QCoreApplication::sendPostedEvents(); // the tool bar's own layout, before it is measured
        QCOMPARE(undo->text(), QStringLiteral("Deshacer"));
        QCOMPARE(undo->width(), width);
        QCOMPARE(next->x(), nextLeft);
        QVERIFY2(undo->toolTip().startsWith(QStringLiteral("Deshacer: Cambiar texto")),
                 qPrintable(undo->toolTip()));
        QVERIFY(
            window.undoAction()->text().contains(QStringLiteral("Cambiar texto"))); // the menu's
        // A single undo clears the whole typed text, so all the keys went into one step.
        clickWidget(undo);
        QVERIFY(window.document().object(text).text.isEmpty());
        QVERIFY(window.redoToolAction()->isEnabled());

        auto *dock = window.findChild<QDockWidget *>(QStringLiteral("propiedades"));
        QVERIFY(dock);
        // The properties dock can be moved, and the scroll area is wide enough for fullWidthHint
        // without a horizontal bar.
        QVERIFY(dock->features() & QDockWidget::DockWidgetMovable);
        auto *scroll = qobject_cast<QScrollArea *>(dock->widget());
        QVERIFY(scroll);
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QVERIFY2(scroll->viewport()->width() >= window.properties()->fullWidthHint(),
                 qPrintable(QStringLiteral("%1 < %2")
                                .arg(scroll->viewport()->width())
                                .arg(window.properties()->fullWidthHint())));
        // The dock is asked to grow by 60 pixels, and any growth beyond 40 is accepted to leave
        // room for the layout.
        const int dockWidth = dock->width();
        window.resizeDocks({dock}, {dockWidth + 60}, Qt::Horizontal);
        QTRY_VERIFY(dock->width() > dockWidth + 40);
    }

    // The script in a read-only tab: its language, its text, the faults that
    // stop a print, which follow the objects the script names.
    void scriptIsShownWithItsFaults()
    {
        // The template is written by hand. Its script refers to Memo1, and the page holds no
        // objects.
        const QString path = m_dir.filePath(QStringLiteral("script.fr3"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each &#13;&#10; is a line break, so the script has 7 lines, and the third one is "
        // Memo1.Text := 'x';".
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<TfrxReport Version=\"6.9.3\" ScriptLanguage=\"PascalScript\" "
                   "ScriptText.Text=\"procedure Marcar(Sender: TfrxComponent);&#13;&#10;"
                   "begin&#13;&#10;  Memo1.Text := 'x';&#13;&#10;end;&#13;&#10;&#13;&#10;"
                   "begin&#13;&#10;end.\">\n"
                   "  <TfrxReportPage Name=\"Page1\" PaperWidth=\"60\" PaperHeight=\"40\" "
                   "PaperSize=\"256\" LeftMargin=\"2\" RightMargin=\"2\" TopMargin=\"2\" "
                   "BottomMargin=\"2\"/>\n"
                   "</TfrxReport>\n");
        file.close();
        test::PromptRecorder prompts;
        prompts.answer = Prompts::Answer::No;
        DesignerWindow window;
        window.openTemplate(path);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ScriptPanel &panel = *window.scriptPanel();
        auto *dock = window.findChild<QDockWidget *>(QStringLiteral("script"));
        QVERIFY(dock);
        QCOMPARE(dock->windowTitle(), QStringLiteral("Script"));
        QVERIFY(panel.languageLabel()->text().contains(QStringLiteral("PascalScript")));
        QVERIFY(panel.textView()->isReadOnly());
        // Block numbers start at 0, so block 2 is the third line.
        QCOMPARE(panel.textView()->document()->blockCount(), 7);
        QCOMPARE(panel.textView()->document()->findBlockByNumber(2).text(),
                 QStringLiteral("  Memo1.Text := 'x';"));
        QCOMPARE(panel.faultList()->count(), 1);
        const QString fault = panel.faultList()->item(0)->text();
        QVERIFY2(fault.startsWith(QStringLiteral("Script, línea 3, columna 3:")),
                 qPrintable(fault));
        // Selecting the fault moves the cursor to its line, block 2.
        panel.faultList()->setCurrentRow(0);
        QCOMPARE(panel.textView()->textCursor().blockNumber(), 2);

        // A text object takes the name the script uses: nothing is at fault.
        const ObjectRef memo = test::insertByClick(window, ObjectKind::Text, QPointF(5, 5));
        // The first free text name is Memo1, so the script now finds its object and the fault goes
        // away.
        QCOMPARE(window.document().object(memo).name, QStringLiteral("Memo1"));
        // QTRY_COMPARE polls until the fault list has caught up with the change.
        QTRY_COMPARE(panel.faultList()->count(), 0);
        window.undoAction()->trigger();
        QTRY_COMPARE(panel.faultList()->count(), 1);

        // A new report's script is the empty main block, without faults.
        window.openTemplate(QString());
        QCOMPARE(panel.faultList()->count(), 0);
        QVERIFY(panel.textView()->toPlainText().contains(QStringLiteral("begin")));
    }

    // A 60 x 40 mm label is landscape; it prints and exports 60 mm wide and
    // 40 mm high, upright.
    void landscapeLabelPrintsAsItIsLaidOut()
    {
        // Any question gets the answer No.
        test::PromptRecorder prompts;
        prompts.answer = Prompts::Answer::No;
        DesignerWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The page setup action gets its size through chooseSize instead of showing a dialog.
        window.askPageSetup = [](QWidget *, const PageSetup &current) {
            return chooseSize(current, QStringLiteral("Etiqueta 60 x 40 mm"));
        };
        window.pageSetupAction()->trigger();
        QCOMPARE(window.document().page(0).paperMm, QSizeF(60, 40));
        QVERIFY(window.document().page(0).landscape);
        // The dialog opens on it as it is.
        PageSetupDialog again(pageSetupOf(window.document().page(0)));
        QVERIFY(again.landscapeButton()->isChecked());

        window.insertChoiceAction(QStringLiteral("texto"))->trigger();
        test::clickPage(*window.pageView(), QPointF(12, 12));
        window.properties()->textEdit()->setPlainText(QStringLiteral("Apaisada"));
        const QString path = m_dir.filePath(QStringLiteral("apaisada.fr3"));
        window.askSaveFileName = [&path](QWidget *, const QString &) { return path; };
        QVERIFY(window.save());
        // The file records the orientation as landscape.
        QVERIFY(test::readAll(path).contains("Orientation=\"poLandscape\""));

        // The saved file is printed through the engine as the station would print it.
        labels::Report report;
        report.loadFromFile(path);
        const QString folder = m_dir.filePath(QStringLiteral("apaisada"));
        // The file printer prefix sends the print to a PDF file in this folder.
        report.setPrinterName(labels::Report::FilePrinterPrefix + folder);
        report.print();
        // Exactly one PDF comes out.
        const QFileInfoList printed = QDir(folder).entryInfoList({QStringLiteral("*.pdf")});
        QCOMPARE(printed.size(), 1);
        const QString pdf = printed.first().filePath();
        const QSizeF page = pdfPageMm(pdf);
        // The page is 60 x 40 mm, within 0.2 mm, and it is not rotated.
        QVERIFY2(qAbs(page.width() - 60) < 0.2 && qAbs(page.height() - 40) < 0.2,
                 qPrintable(test::pdfInfo(pdf, QStringLiteral("Page size"))));
        QCOMPARE(test::pdfInfo(pdf, QStringLiteral("Page rot")), QStringLiteral("0"));
        QVERIFY(test::pdfText(pdf).contains(QStringLiteral("Apaisada")));
    }

    // From an empty report, with the mouse and keys alone: a text with a
    // variable, a barcode, a line and a best-before date, placed and moved by
    // mouse, saved with Ctrl+S, printed the way the station prints, and read
    // back from the paper.
    void designedWithMouseAndKeysPrints()
    {
        // Any question gets the answer No, so the test never stops for input.
        test::PromptRecorder prompts;
        prompts.answer = Prompts::Answer::No;
        DesignerWindow window;
        // An empty path starts from a new report.
        window.openTemplate(QString());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window must be active so that the Ctrl+S shortcut reaches it.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        LabelDocument &document = window.document();
        PageView &view = *window.pageView();
        QToolBar *tools = toolBar(window);

        // Page setup: a 100 x 50 mm roll, margins typed.
        window.askPageSetup = [](QWidget *, const PageSetup &current) -> std::optional<PageSetup> {
            // The dialog is worked through its keys and returns the setup the user reached.
            PageSetupDialog dialog(current);
            QComboBox *paper = dialog.paperBox();
            // Typing "Etiqueta" goes to the first label roll, the arrow keys
            // to the next ones.
            paper->setFocus();
            // The list order is 40 x 30, 50 x 30, 58 x 40, 60 x 40 and then 100 x 50, so four Down
            // keys go from the first roll to 100 x 50.
            QTest::keyClicks(paper, QStringLiteral("Etiqueta"));
            for (int step = 0; step < 4; ++step)
                QTest::keyClick(paper, Qt::Key_Down);
            // If any other size was reached, no setup is returned, and the page checks below fail.
            if (paper->currentText() != QStringLiteral("Etiqueta 100 x 50 mm"))
                return std::nullopt;
            // Sides 0 to 3 each get a 2 mm margin typed in.
            for (int side = 0; side < 4; ++side) {
                dialog.marginBox(side)->selectAll();
                QTest::keyClicks(dialog.marginBox(side), QStringLiteral("2"));
            }
            dialog.accept();
            return dialog.setup();
        };
        // The action runs the hook above and applies its setup.
        window.pageSetupAction()->trigger();
        QCOMPARE(document.page(0).paperMm, QSizeF(100, 50));
        QCOMPARE(document.page(0).leftMarginMm, 2.0);

        // The article's name: the tool bar's text button, a click on the
        // page, the variable chosen in the list by mouse.
        clickWidget(tools->widgetForAction(window.insertChoiceAction(QStringLiteral("texto"))));
        // With 2 mm margins, the click at (4, 4) places the text at (2, 2).
        test::clickPage(view, QPointF(4, 4));
        const ObjectRef name = document.selection();
        QVERIFY(name.isValid());
        QTreeWidget *variables = window.variables()->tree();
        // The item is picked with a mouse click on its row, and the insert button then places
        // [NOMBRE_ART] in the text.
        const QTreeWidgetItem *item
            = variables->findItems(QStringLiteral("NOMBRE_ART"), Qt::MatchFixedString).value(0);
        QVERIFY(item);
        QTest::mouseClick(variables->viewport(), Qt::LeftButton, {},
                          variables->visualItemRect(item).center());
        clickWidget(window.variables()->insertButton());
        // The typed words follow the inserted variable.
        QTest::keyClicks(window.properties()->textEdit(), QStringLiteral(" a granel"));
        QCOMPARE(document.object(name).text, QStringLiteral("[NOMBRE_ART] a granel"));
        // Field 2 of the geometry boxes is the width. Return commits the value typed into it.
        QDoubleSpinBox *width = window.properties()->geometryBox(2);
        width->setFocus();
        width->selectAll();
        QTest::keyClicks(width, QStringLiteral("90"));
        QTest::keyClick(width, Qt::Key_Return);
        QCOMPARE(document.object(name).geometry.width(), 90.0);

        // The barcode: its expression typed.
        clickWidget(tools->widgetForAction(window.insertChoiceAction(QStringLiteral("codigo"))));
        test::clickPage(view, QPointF(4, 14));
        const ObjectRef code = document.selection();
        QLineEdit *expression = window.properties()->expressionEdit();
        // The expression field gets focus from a click, and the expression is then typed in.
        QTest::mouseClick(expression, Qt::LeftButton);
        QTest::keyClicks(expression, QStringLiteral("<PREFIJO_PRE> + <PRECIO_ART_COD>"));
        QCOMPARE(document.object(code).expression,
                 QStringLiteral("<PREFIJO_PRE> + <PRECIO_ART_COD>"));

        // A line, then dragged 10 mm down by mouse.
        clickWidget(tools->widgetForAction(window.insertChoiceAction(QStringLiteral("linea"))));
        // The point (50, 12) on the paper becomes (48, 10) inside the 2 mm margins. A new line is
        // 40 wide and 0 high.
        test::clickPage(view, QPointF(50, 12));
        const ObjectRef line = document.selection();
        QCOMPARE(document.object(line).geometry, QRectF(48, 10, 40, 0));
        QWidget *viewport = view.viewport();
        // Grabbed between its handles (its middle is one).
        QTest::mousePress(viewport, Qt::LeftButton, {}, test::pagePoint(view, {60, 12}));
        // The press at 12 and the moves that end at 22 make a 10 mm drag, so the line's top goes
        // from 10 to 20.
        for (const QPointF at : {QPointF(60, 15), QPointF(60, 19), QPointF(60, 22)})
            QTest::mouseMove(viewport, test::pagePoint(view, at));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, test::pagePoint(view, {60, 22}));
        QCOMPARE(document.object(line).geometry, QRectF(48, 20, 40, 0));

        // The best-before date from the variables' date fields.
        QListWidget *fields = window.variables()->fieldList();
        // The third date field holds the best-before formula.
        QListWidgetItem *bestBefore = fields->item(2);
        QTest::mouseClick(fields->viewport(), Qt::LeftButton, {},
                          fields->visualItemRect(bestBefore).center());
        // The field's button arms an insert, and the click on the page places the text.
        clickWidget(window.variables()->insertFieldButton());
        test::clickPage(view, QPointF(50, 30));
        const ObjectRef date = document.selection();
        QCOMPARE(document.object(date).text,
                 QStringLiteral("[FormatDateTime('dd/mm/yyyy', Date + 7)]"));

        const QString path = m_dir.filePath(QStringLiteral("granel.fr3"));
        window.askSaveFileName = [&path](QWidget *, const QString &) { return path; };
        // Ctrl+S saves through the save-name hook to path.
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(window.lastSavedPath(), path);
        QVERIFY(!document.isModified());
        QVERIFY(prompts.prompts.isEmpty());

        // Printed as the station prints: the template loaded, the article's
        // values set, the print sent to the printer.
        labels::Report report;
        // The variables take the station's values as text constants. The saved template is used as
        // it is.
        report.loadFromFile(path);
        report.setVariable(QStringLiteral("NOMBRE_ART"),
                           labels::Report::textConstant(QStringLiteral("Frijol negro")));
        report.setVariable(QStringLiteral("PREFIJO_PRE"),
                           labels::Report::textConstant(QStringLiteral("20")));
        report.setVariable(QStringLiteral("PRECIO_ART_COD"),
                           labels::Report::textConstant(QStringLiteral("002890")));
        const QString folder = m_dir.filePath(QStringLiteral("impresas"));
        report.setPrinterName(labels::Report::FilePrinterPrefix + folder);
        // With no dialog, the print goes straight to the file printer.
        report.setShowDialog(false);
        report.print();
        const QFileInfoList printed = QDir(folder).entryInfoList({QStringLiteral("*.pdf")});
        QCOMPARE(printed.size(), 1);
        const QString pdf = printed.first().filePath();
        const QString text = test::pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Frijol negro a granel")), qPrintable(text));
        // The date seven days ahead is built with Qt's dd/MM/yyyy, which is the date the
        // template's dd/mm/yyyy format prints.
        const QString inAWeek
            = QDate::currentDate().addDays(7).toString(QStringLiteral("dd/MM/yyyy"));
        QVERIFY2(text.contains(inAWeek), qPrintable(text));
        // The roll prints at 100 x 50 mm, within 0.2 mm.
        const QSizeF page = pdfPageMm(pdf);
        QVERIFY(qAbs(page.width() - 100) < 0.2 && qAbs(page.height() - 50) < 0.2);
        // The expression joins 20 and 002890 into 20002890, and the expected data pads it with
        // zeros to 12 digits, 000020002890.
        QCOMPARE(test::decodePdfBarcodes(pdf, m_dir.path()),
                 QStringList {test::ean13(QStringLiteral("000020002890"))});
    }
};

PESAVANTI_REGISTER_TEST(InsertTest)
#include "tst_insert.moc"
