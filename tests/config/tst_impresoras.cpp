// Printer selection against the printers CUPS has installed ("PDF" and
// "Mostrador", both cups-pdf queues made by scripts/cups.sh).

#include "config/tfmimpresoras.h"
#include "configfixture.h"
#include "testregistry.h"

#include <QComboBox>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::config;
using namespace pesavanti::test;

namespace {

const QString Impresora = QStringLiteral("Impresora");
const QString NotValid = QStringLiteral("Seleccione una impresora válida.");

bool cupsAvailable()
{
    return !qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR");
}

#define REQUIRE_CUPS()                                                                             \
    do {                                                                                           \
        if (!cupsAvailable())                                                                      \
            QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the cups-pdf "        \
                  "printers (run scripts/cups.sh start)");                                         \
    } while (false)

QStringList items(const QComboBox *box)
{
    QStringList texts;
    for (int index = 0; index < box->count(); ++index)
        texts << box->itemText(index);
    return texts;
}

} // namespace

class TstImpresoras : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (cupsAvailable()) {
            const QStringList installed = QPrinterInfo::availablePrinterNames();
            QVERIFY2(installed.contains(QStringLiteral("PDF"))
                         && installed.contains(QStringLiteral("Mostrador")),
                     qPrintable(installed.join(QLatin1String(", "))));
        }
    }

    // The list is the system's, in its order, and allows no typing; with
    // nothing stored nothing is chosen and nothing is said.
    void theListHoldsTheInstalledPrinters()
    {
        REQUIRE_CUPS();
        ConfigFixture f;
        TfmImpresoras window(f.registry);
        QCOMPARE(window.windowTitle(), QStringLiteral("Lista de Impresoras"));
        QCOMPARE(window.lblTitulo->text(), QStringLiteral("Seleccionar impresora"));
        QStringList shown;
        int chosen = 0;
        whenModal<TfmImpresoras>([&](TfmImpresoras *modal) {
            shown = items(modal->cbImpresoras);
            chosen = modal->cbImpresoras->currentIndex();
            QVERIFY(!modal->cbImpresoras->isEditable());
            QTest::mouseClick(modal->btnCancelar, Qt::LeftButton);
        });
        QCOMPARE(window.exec(), int(QDialog::Rejected));
        QCOMPARE(shown, QPrinterInfo::availablePrinterNames());
        QCOMPARE(chosen, -1);
        QVERIFY(f.prompts.isEmpty());
        QVERIFY(!f.read(ClaveImpresora, Impresora).isValid());
    }

    // A stored name that differs only in letter case selects that printer,
    // and accepting stores the name as the system spells it, as a string.
    void theStoredPrinterIsSelectedWithoutRegardToCase()
    {
        REQUIRE_CUPS();
        ConfigFixture f;
        f.write(QStringLiteral("\\SOFTWARE\\Orbisdale\\"), Impresora, QStringLiteral("mOSTRADOR"));
        TfmImpresoras window(f.registry);
        QString selected;
        whenModal<TfmImpresoras>([&](TfmImpresoras *modal) {
            selected = modal->cbImpresoras->currentText();
            QTest::mouseClick(modal->btnAceptar, Qt::LeftButton);
        });
        QCOMPARE(window.exec(), int(QDialog::Accepted));
        QCOMPARE(selected, QStringLiteral("Mostrador"));
        QCOMPARE(f.read(ClaveImpresora, Impresora), QVariant(QStringLiteral("Mostrador")));
        QCOMPARE(f.storedType(ClaveImpresora, Impresora), tipodato::Cadena);
        QVERIFY(f.prompts.isEmpty());
    }

    // A printer removed since it was stored: nothing selected, "Aceptar"
    // without a choice answers with the message and keeps the window open and
    // the old name stored, until another printer is accepted.
    void aRemovedPrinterStaysStoredUntilAnotherIsAccepted()
    {
        REQUIRE_CUPS();
        ConfigFixture f;
        f.write(ClaveImpresora, Impresora, QStringLiteral("Retirada"));
        TfmImpresoras window(f.registry);
        int chosen = 0;
        bool stayedOpen = false;
        whenModal<TfmImpresoras>([&](TfmImpresoras *modal) {
            chosen = modal->cbImpresoras->currentIndex();
            QTest::mouseClick(modal->btnAceptar, Qt::LeftButton);
            stayedOpen = modal->isVisible();
            modal->cbImpresoras->setCurrentIndex(modal->cbImpresoras->findText("PDF"));
            QTest::mouseClick(modal->btnAceptar, Qt::LeftButton);
        });
        QCOMPARE(window.exec(), int(QDialog::Accepted));
        QCOMPARE(chosen, -1);
        QVERIFY(stayedOpen);
        QCOMPARE(f.prompts, (PromptList {{Prompts::Kind::Information, NotValid}}));
        QCOMPARE(f.read(ClaveImpresora, Impresora), QVariant(QStringLiteral("PDF")));
    }

    void cancelWritesNothing()
    {
        REQUIRE_CUPS();
        ConfigFixture f;
        f.write(ClaveImpresora, Impresora, QStringLiteral("PDF"));
        TfmImpresoras window(f.registry);
        whenModal<TfmImpresoras>([](TfmImpresoras *modal) {
            modal->cbImpresoras->setCurrentIndex(modal->cbImpresoras->findText("Mostrador"));
            QTest::mouseClick(modal->btnCancelar, Qt::LeftButton);
        });
        QCOMPARE(window.exec(), int(QDialog::Rejected));
        QCOMPARE(f.read(ClaveImpresora, Impresora), QVariant(QStringLiteral("PDF")));
    }

    // A write the store refuses reaches the general error display with the
    // system's text, and the window stays open.
    void aFailedWriteIsShownAndKeepsTheWindowOpen()
    {
        REQUIRE_CUPS();
        ConfigFixture f;
        UnwritableRegistry store;
        TfmImpresoras window(*store.registry);
        bool stayedOpen = false;
        whenModal<TfmImpresoras>([&](TfmImpresoras *modal) {
            modal->cbImpresoras->setCurrentIndex(0);
            QTest::mouseClick(modal->btnAceptar, Qt::LeftButton);
            stayedOpen = modal->isVisible();
        });
        QCOMPARE(window.exec(), int(QDialog::Rejected));
        QVERIFY(stayedOpen);
        QCOMPARE(f.prompts,
                 (PromptList {{Prompts::Kind::Error, QStringLiteral("Access is denied.")}}));
    }

    // No printer installed (a machine whose printer list is empty): the list
    // is empty and "Aceptar" always answers with the message.
    void withoutPrintersAcceptAlwaysAsksForAValidOne()
    {
        ConfigFixture f;
        f.write(ClaveImpresora, Impresora, QStringLiteral("PDF"));
        TfmImpresoras window(f.registry, [] { return QStringList(); });
        int count = -1;
        whenModal<TfmImpresoras>([&](TfmImpresoras *modal) {
            count = modal->cbImpresoras->count();
            QTest::mouseClick(modal->btnAceptar, Qt::LeftButton);
            QTest::mouseClick(modal->btnAceptar, Qt::LeftButton);
        });
        QCOMPARE(window.exec(), int(QDialog::Rejected));
        QCOMPARE(count, 0);
        QCOMPARE(f.prompts,
                 (PromptList {{Prompts::Kind::Information, NotValid},
                              {Prompts::Kind::Information, NotValid}}));
        QCOMPARE(f.read(ClaveImpresora, Impresora), QVariant(QStringLiteral("PDF")));
    }
};

PESAVANTI_REGISTER_TEST(TstImpresoras)
#include "tst_impresoras.moc"
