// A label designed from scratch in the designer's window: a text and an
// EAN-13 bound to the station's variables, saved, reloaded, shown in the
// designer's own views, and printed by the station through CUPS.
#include "designertesthelpers.h"
#include "labelreadback.h"
#include "stationfixture.h"
#include "testregistry.h"

#include "demofixtures.h"
#include "designer/pagesetup.h"
#include "designer/previewpanel.h"
#include "designer/propertypanel.h"
#include "designer/variablelist.h"
#include "platform/registryvalues.h"
#include "station/searchedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::designer;
using labels::ObjectKind;
namespace demo = pesavanti::demoerp;

namespace {

// The price-embedded code of the station's samples and of the worked
// example: prefix 20 and price field 003550, padded to twelve digits.
const QString PriceCode = QStringLiteral("000020003550");

} // namespace

// Owns the temporary folder each test saves its templates and screenshots into; it lives as long
// as the test object, so files from one slot are still there for the next.
class DesignedLabelTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Builds the label in the window as a user would: a 60 x 40 mm page, the
    // article's name in bold, and an EAN-13 of prefix and price field.
    void designLabel(DesignerWindow &window)
    {
        // The page-setup hook replaces the dialog: it keeps the current setup but forces the
        // custom paper size, a 60 x 40 mm sheet and 2 mm on each side, so the later click points
        // are measured against those margins.
        window.askPageSetup = [](QWidget *, const PageSetup &current) -> std::optional<PageSetup> {
            PageSetup label = withPaperSize(current, CustomPaperSize);
            label.paperMm = QSizeF(60, 40);
            label.leftMm = label.topMm = label.rightMm = label.bottomMm = 2;
            return label;
        };
        window.pageSetupAction()->trigger();

        // Expected geometry is the click less the 2 mm margins, rounded to whole millimetres: 4.2
        // − 2 = 2.2 → 2 and 3.1 − 2 = 1.1 → 1; 40 x 6 is the size a new text gets.
        const ObjectRef text = test::insertByClick(window, ObjectKind::Text, QPointF(4.2, 3.1));
        QVERIFY(text.isValid());
        QCOMPARE(window.document().object(text).geometry,
                 QRectF(2, 1, 40, 6)); // inside the margins, snapped
        // Inserting a variable with the text object selected sets its text to the bracketed name,
        // as the check at the end of the helper shows.
        QVERIFY(window.variables()->selectVariable(QStringLiteral("NOMBRE_ART")));
        window.variables()->insertButton()->click();
        window.properties()->boldBox()->click();
        window.properties()->fontSizeBox()->setValue(12); // points: 16 px
        window.properties()->geometryBox(2)->setValue(54); // the width, for the whole name

        // Inserting a barcode must pick EAN-13 by itself: the checks compare both the stored type
        // name and the text shown in the combo box.
        const ObjectRef code = test::insertByClick(window, ObjectKind::Barcode, QPointF(5, 14));
        QVERIFY(code.isValid());
        QCOMPARE(window.properties()->barTypeBox()->currentData().toString(),
                 QStringLiteral("bcCodeEAN13"));
        QCOMPARE(window.properties()->barTypeBox()->currentText(), QStringLiteral("EAN-13"));
        // Each insert on the selected barcode appends to its expression, so inserting two
        // variables in this order gives "<PREFIJO_PRE> + <PRECIO_ART_COD>".
        for (const char *name : {"PREFIJO_PRE", "PRECIO_ART_COD"}) {
            QVERIFY(window.variables()->selectVariable(QLatin1String(name)));
            window.variables()->insertButton()->click();
        }
        QCOMPARE(window.properties()->expressionEdit()->text(),
                 QStringLiteral("<PREFIJO_PRE> + <PRECIO_ART_COD>"));
        QCOMPARE(window.document().object(text).text, QStringLiteral("[NOMBRE_ART]"));
    }

private slots:
    void savesAndReloadsADesignedLabel()
    {
        test::PromptRecorder prompts;
        DesignerWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        designLabel(window);
        // A failed QVERIFY inside designLabel returns only from the helper, so the test checks for
        // failure itself before going on.
        if (QTest::currentTestFailed())
            return;

        // The first save of a new report asks for a name; "fr3" is added.
        QString suggested;
        // With the template folder set, the name offered is that folder plus "Etiqueta1.fr3"; the
        // answer "precio" has no extension, and the saved path gains ".fr3".
        window.setTemplateFolder(m_dir.path());
        window.askSaveFileName = [&](QWidget *, const QString &offered) {
            suggested = offered;
            return m_dir.filePath(QStringLiteral("precio"));
        };
        window.saveAction()->trigger();
        const QString path = m_dir.filePath(QStringLiteral("precio.fr3"));
        QCOMPARE(suggested, m_dir.filePath(QStringLiteral("Etiqueta1.fr3")));
        QCOMPARE(window.lastSavedPath(), path);
        QVERIFY(!window.document().isModified());
        // Neither the design steps nor the save may show any message or question.
        QVERIFY(prompts.prompts.isEmpty());

        const labels::Template reloaded = labels::Template::load(path);
        const labels::Page &page = reloaded.pages().at(0);
        QCOMPARE(page.paperMm, QSizeF(60, 40));
        QCOMPARE(page.paperSize, CustomPaperSize);
        QCOMPARE(page.topMarginMm, 2.0);
        QCOMPARE(page.objects.size(), std::size_t(2));
        const labels::ReportObject &name = page.objects.at(0);
        QCOMPARE(name.kind, ObjectKind::Text);
        QCOMPARE(name.text, QStringLiteral("[NOMBRE_ART]"));
        QVERIFY(name.font.bold);
        QCOMPARE(name.font.heightPx, 16.0);
        QCOMPARE(name.font.name, QStringLiteral("Arial"));
        // The width is a double read back from the file, so it is compared within a tolerance
        // rather than exactly.
        QVERIFY(qAbs(name.geometry.width() - 54) < 1e-6);
        const labels::ReportObject &code = page.objects.at(1);
        QCOMPARE(code.kind, ObjectKind::Barcode);
        QCOMPARE(code.barType, QStringLiteral("bcCodeEAN13"));
        QCOMPARE(code.expression, QStringLiteral("<PREFIJO_PRE> + <PRECIO_ART_COD>"));
        // The barcode was clicked at (5, 14); less the 2 mm margins that gives left 3 and top 12.
        QVERIFY(qAbs(code.geometry.left() - 3) < 1e-6 && qAbs(code.geometry.top() - 12) < 1e-6);

        // Opened again in the designer: the preview fills the samples in, and
        // the page view draws a barcode that scans.
        DesignerWindow again;
        again.openTemplate(path);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        // Refreshing fills the prepared page with sample values: the text shows a sample article
        // name, and the barcode encodes the sample price code.
        again.preview()->refresh();
        const labels::PreparedPage &preview = again.preview()->prepared().pages.at(0);
        QCOMPARE(preview.objects.at(0).object.text, QStringLiteral("Queso Oaxaca"));
        QVERIFY(preview.objects.at(1).barcode);
        QCOMPARE(preview.objects.at(1).barcode->encodedData(), test::ean13(PriceCode));
        QVERIFY(again.preview()->faultsLabel()->isHidden());

        // Zoom 3 enlarges the bars before the viewport is grabbed to PNG and decoded, so the check
        // covers what the page view draws, not only the prepared data.
        again.pageView()->setZoom(3);
        const QString shot = m_dir.filePath(QStringLiteral("vista.png"));
        QVERIFY(again.pageView()->viewport()->grab().save(shot));
        QCOMPARE(test::decodeBarcodes(shot), QStringList {test::ean13(PriceCode)});
    }

    // The station prints the designed label on the CUPS PDF printer, with the
    // article's values in place of the samples.
    void stationPrintsADesignedLabel()
    {
        // The test needs a CUPS server with a PDF printer whose output folder is named by this
        // variable; without it the slot is skipped, not failed.
        if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
            QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the cups-pdf printer");
        // The time in milliseconds makes the template name unique per run, and waitForPrintedPdf
        // looks for that same token, so a PDF left by an earlier run is not taken for this one.
        const QString token = QStringLiteral("disenada%1").arg(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Reportes")));
        const QString path = m_dir.filePath(QStringLiteral("Reportes/%1.fr3").arg(token));
        {
            DesignerWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            designLabel(window);
            if (QTest::currentTestFailed())
                return;
            // The hook returns the full path with its extension, so the file lands in the Reportes
            // folder under m_dir, the folder carpetaPrograma points the station at below.
            window.askSaveFileName = [&](QWidget *, const QString &) { return path; };
            QVERIFY(window.save());
        }

        StationFixture f(QStringLiteral("ADMIN1"),
                         {QStringLiteral("--weight"), QStringLiteral("1.234")});
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        s.clave->setText(QString::fromUtf8(demo::frijolNegro.key));
        // Entering the key and leaving the field loads the demo article; the total is checked only
        // after the weight arrives, so the printed label carries a weighed article.
        s.ClaveExit();
        QVERIFY(f.waitForWeight());
        QCOMPARE(s.total->text(), QStringLiteral("43.81"));
        // Registry values the station reads when printing: the label file name, without folder,
        // and the printer name "PDF".
        EscribirRegistro(f.registry(), RegistryRoot::LocalMachine,
                         QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Etiqueta"),
                         QStringLiteral("etiqueta"), tipodato::Cadena,
                         token + QStringLiteral(".fr3"));
        EscribirRegistro(f.registry(), RegistryRoot::LocalMachine,
                         QStringLiteral("\\Software\\Orbisdale"), QStringLiteral("Impresora"),
                         tipodato::Cadena, QStringLiteral("PDF"));
        s.carpetaPrograma = m_dir.path();
        s.imprimirClick();
        // Printing must finish without any message to the user.
        QVERIFY(f.takePrompts().isEmpty());

        const QString pdf = test::waitForPrintedPdf(token);
        QVERIFY2(!pdf.isEmpty(), "no PDF came out of the printer");
        const QString text = test::pdfText(pdf);
        // The PDF must show the article's real name, not the sample, and its barcode must decode
        // to the price code; the text is printed on failure to help diagnose.
        QVERIFY2(text.contains(QString::fromUtf8(demo::frijolNegro.name)), qPrintable(text));
        QCOMPARE(test::decodePdfBarcodes(pdf, m_dir.path()), QStringList {test::ean13(PriceCode)});
        QFile::remove(pdf);
    }
};

PESAVANTI_REGISTER_TEST(DesignedLabelTest)
#include "tst_designedlabel.moc"
