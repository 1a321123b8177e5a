// A weigh label designed from nothing through the report centre's "Crear
// Nuevo", as a shop owner does it: a 60 x 40 roll label, a title, the
// article's name, price and total, an EAN-13 of the station's price code, a
// logo, a best-before date and a line; saved into the templates' folder,
// previewed there with the sample values and printed on the CUPS "PDF"
// printer, whose PDF is read back.
#include "configfixture.h"
#include "labelreadback.h"
#include "testregistry.h"

#include "config/tfmreportes.h"
#include "config/vistaprevia.h"
#include "designer/designerwindow.h"
#include "designer/pagesetupdialog.h"
#include "designer/pageview.h"
#include "designer/propertypanel.h"
#include "designer/variablelist.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

using namespace pesavanti;
using namespace pesavanti::test;
using designer::DesignerWindow;
using labels::ObjectKind;

namespace {

QPoint at(DesignerWindow *window, QPointF paperMm)
{
    return window->pageView()->transform().toPx(paperMm).toPoint();
}

void click(DesignerWindow *window, QPointF paperMm)
{
    QTest::mouseClick(window->pageView()->viewport(), Qt::LeftButton, {}, at(window, paperMm));
}

// A drag on the page from one place to another, as the mouse does it.
void drag(DesignerWindow *window, QPointF fromMm, QPointF toMm)
{
    QWidget *viewport = window->pageView()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, at(window, fromMm));
    QTest::mouseMove(viewport, at(window, (fromMm + toMm) / 2));
    QTest::mouseMove(viewport, at(window, toMm));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at(window, toMm));
}

// Nothing selected, then a variable of the list into a new text placed by a click.
void variableText(DesignerWindow *window, const QString &name, QPointF paperMm)
{
    QTest::keyClick(window->pageView(), Qt::Key_Escape);
    QVERIFY(window->variables()->selectVariable(name));
    window->variables()->insertButton()->click();
    click(window, paperMm);
    QCOMPARE(window->document().object(window->document().selection()).text,
             QStringLiteral("[%1]").arg(name));
}

const labels::ReportObject *objectWithText(const labels::Page &page, const QString &text)
{
    for (const labels::ReportObject &object : page.objects) {
        if (object.text == text)
            return &object;
    }
    return nullptr;
}

} // namespace

class TstEtiquetaNueva : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_token;
    QString m_logo;

    void design(DesignerWindow *window)
    {
        // The roll label from the page setup's list: 60 x 40 mm, no margins.
        whenModal<designer::PageSetupDialog>([](designer::PageSetupDialog *dialog) {
            auto *paper = dialog->findChild<QComboBox *>();
            paper->setCurrentIndex(paper->findText(QStringLiteral("Etiqueta 60 x 40 mm")));
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        window->pageSetupAction()->trigger();
        const labels::Page &page = window->document().page(0);
        QCOMPARE(page.paperMm, QSizeF(60, 40));
        QCOMPARE(page.leftMarginMm + page.topMarginMm + page.rightMarginMm + page.bottomMarginMm,
                 0.0);

        // The title, drawn across the top and typed.
        window->insertAction(ObjectKind::Text)->trigger();
        drag(window, QPointF(2, 1), QPointF(58, 6));
        QTest::keyClicks(window->properties()->textEdit(), QStringLiteral("Carnes La Granja"));
        const labels::ReportObject &title = window->document().object(window->document().selection());
        QCOMPARE(title.text, QStringLiteral("Carnes La Granja"));
        QCOMPARE(title.geometry, QRectF(2, 1, 56, 5));

        variableText(window, QStringLiteral("NOMBRE_ART"), QPointF(2, 7));
        // The total first: the price beside it takes the room up to it.
        variableText(window, QStringLiteral("TOTAL_ART"), QPointF(32, 13));
        variableText(window, QStringLiteral("PRECIO_ART"), QPointF(2, 13));
        QCOMPARE(window->document().object(window->document().selection()).geometry,
                 QRectF(2, 13, 30, 6));
        if (QTest::currentTestFailed())
            return;

        // The line under the texts, drawn across.
        window->insertAction(ObjectKind::Line)->trigger();
        drag(window, QPointF(0, 19), QPointF(60, 19.4));
        QCOMPARE(window->document().object(window->document().selection()).geometry,
                 QRectF(0, 19, 60, 0));

        // The EAN-13 of the price code, drawn in place and bound to it.
        window->insertAction(ObjectKind::Barcode)->trigger();
        drag(window, QPointF(2, 21), QPointF(38, 37));
        for (const char *name : {"PREFIJO_PRE", "PRECIO_ART_COD"}) {
            QVERIFY(window->variables()->selectVariable(QLatin1String(name)));
            window->variables()->insertButton()->click();
        }
        QVERIFY2(window->properties()->barcodeCheckLabel()->text().contains(
                     QStringLiteral("se codifica")),
                 qPrintable(window->properties()->barcodeCheckLabel()->text()));

        // The logo from a file, by a click: it fits the room beside the code.
        window->askPictureFile = [this](QWidget *) { return m_logo; };
        window->insertAction(ObjectKind::Picture)->trigger();
        click(window, QPointF(42, 21));
        const QRectF logo = window->document().paperRect(window->document().selection());
        QVERIFY2(QRectF(0, 0, 60, 40).contains(logo), qPrintable(QStringLiteral("%1 %2 %3 %4")
                                                              .arg(logo.left())
                                                              .arg(logo.top())
                                                              .arg(logo.width())
                                                              .arg(logo.height())));

        // The best-before date from the fields' list, by a click under the logo.
        QTest::keyClick(window->pageView(), Qt::Key_Escape);
        QListWidget *fields = window->variables()->fieldList();
        for (int row = 0; row < fields->count(); ++row) {
            if (fields->item(row)->data(Qt::UserRole).toString() == QLatin1String("caducidad"))
                fields->setCurrentRow(row);
        }
        window->variables()->insertFieldButton()->click();
        click(window, QPointF(40, 37));
        QVERIFY(window->document().object(window->document().selection()).text.contains(
            QStringLiteral("Date + 7")));

        // "Guardar": the file dialog opens in the templates' folder.
        QString offeredFolder;
        whenModal<QFileDialog>([&](QFileDialog *dialog) {
            offeredFolder = dialog->directory().absolutePath();
            dialog->selectFile(m_token + QStringLiteral(".fr3"));
            static_cast<QDialog *>(dialog)->accept();
        });
        window->saveAction()->trigger();
        QCOMPARE(offeredFolder, QDir(m_dir.filePath(QStringLiteral("Reportes"))).absolutePath());
        QVERIFY(!window->document().isModified());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Reportes")));
        m_token = QStringLiteral("nueva%1").arg(QDateTime::currentMSecsSinceEpoch());
        m_logo = m_dir.filePath(QStringLiteral("logo.png"));
        QImage logo(240, 120, QImage::Format_RGB32);
        logo.fill(Qt::white);
        QPainter painter(&logo);
        painter.setBrush(Qt::darkRed);
        painter.drawEllipse(QRect(10, 10, 220, 100));
        painter.end();
        QVERIFY(logo.save(m_logo));
    }

    void aWeighLabelFromNothingIsPreviewedAndPrinted()
    {
        const QString reportes = m_dir.filePath(QStringLiteral("Reportes"));
        config::TfmReportes centre(reportes);
        centre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&centre));

        whenModal<DesignerWindow>([this](DesignerWindow *window) {
            design(window);
            window->close();
        });
        centre.btnCrearNuevo->click();
        if (QTest::currentTestFailed())
            return;

        // Listed at once; the file declares the station's variables it uses.
        const QString name = m_token + QStringLiteral(".fr3");
        const QList<QListWidgetItem *> listed = centre.ListView1->findItems(name, Qt::MatchExactly);
        QCOMPARE(listed.size(), 1);
        const labels::Template saved = labels::Template::load(QDir(reportes).filePath(name));
        for (const char *variable :
             {"NOMBRE_ART", "PRECIO_ART", "TOTAL_ART", "PREFIJO_PRE", "PRECIO_ART_COD"})
            QVERIFY2(saved.variableValue(QLatin1String(variable)), variable);
        const labels::Page &page = saved.pages().at(0);
        QCOMPARE(page.objects.size(), std::size_t(8));
        QVERIFY(objectWithText(page, QStringLiteral("Carnes La Granja")));

        centre.ListView1->setCurrentItem(listed.first());
        QString title;
        bool printable = false;
        bool printed = false;
        whenModal<config::TfmVistaPrevia>([&](config::TfmVistaPrevia *preview) {
            title = preview->windowTitle();
            printable = preview->actImprimir->isEnabled() && preview->lblFallas->isHidden();
            if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
                return;
            whenModal<QPrintDialog>([&](QPrintDialog *dialog) {
                dialog->printer()->setPrinterName(QStringLiteral("PDF"));
                dialog->accept();
            });
            preview->actImprimir->trigger();
            printed = true;
        });
        centre.VistaPrevia1->trigger();
        QVERIFY2(title.contains(QStringLiteral("valores de muestra")), qPrintable(title));
        QVERIFY(printable);
        if (!printed)
            QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the cups-pdf printer");

        const QString pdf = waitForPrintedPdf(m_token);
        QVERIFY2(!pdf.isEmpty(), "no PDF came out of the printer");
        const QString text = pdfText(pdf);
        for (const char *expected : {"Carnes La Granja", "Queso Oaxaca", "35.50", "43.81"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(text));
        const QString bestBefore = QDate::currentDate().addDays(7).toString(QStringLiteral("dd/MM/yyyy"));
        QVERIFY2(text.contains(bestBefore), qPrintable(text));
        QCOMPARE(decodePdfBarcodes(pdf, m_dir.path()), QStringList {ean13(QStringLiteral("000020003550"))});
        QFile::remove(pdf);
    }
};

PESAVANTI_REGISTER_TEST(TstEtiquetaNueva)
#include "tst_etiquetanueva.moc"
