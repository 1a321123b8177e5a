// The three windows reached from the label station's menu, wired as the
// program wires them.

#include "config/tfmconf.h"
#include "config/tfmimpresoras.h"
#include "config/tfmreportes.h"
#include "configfixture.h"
#include "station/tform1.h"
#include "testregistry.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QPushButton>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::config;
using namespace pesavanti::test;

namespace {

QAction *menuEntry(station::TForm1 &station, const QString &text)
{
    for (QAction *top : station.menuBar()->actions()) {
        if (!top->menu())
            continue;
        for (QAction *entry : top->menu()->actions()) {
            if (entry->text() == text)
                return entry;
        }
    }
    return nullptr;
}

} // namespace

class TstMenu : public QObject {
    Q_OBJECT

private slots:
    // From the menu alone: choose the port and the template, pick the
    // printer, and see the templates in the report centre.
    void theStationsMenuOpensTheWindows()
    {
        ConfigFixture f;
        QVERIFY(f.copyShipped(Shipped60x40, Shipped60x40));
        station::TForm1 station(f.registry);
        TfmReportes reportes(f.reportes);
        TfmImpresoras impresoras(f.registry);
        TfmConf conf(f.registry, f.reportes);
        station.setWindows({&reportes, &impresoras, &conf, nullptr});

        whenModal<TfmConf>([](TfmConf *window) {
            window->cbPuerto->setCurrentIndex(window->cbPuerto->findText("COM2"));
            window->cbEtiqueta->setCurrentIndex(window->cbEtiqueta->findText(Shipped60x40));
            QTest::mouseClick(window->btnAceptar, Qt::LeftButton);
        });
        QAction *preferencias = menuEntry(station, QStringLiteral("Preferencias del módulo"));
        QVERIFY(preferencias);
        preferencias->trigger();
        QCOMPARE(f.read(ClavePuerto, QStringLiteral("puerto")), QVariant("COM2"));
        QCOMPARE(f.read(ClaveEtiqueta, QStringLiteral("etiqueta")), QVariant(Shipped60x40));

        QStringList listed;
        whenModal<TfmReportes>([&listed](TfmReportes *window) {
            for (int row = 0; row < window->ListView1->count(); ++row)
                listed << window->ListView1->item(row)->text();
        });
        QAction *centro = menuEntry(station, QStringLiteral("Centro de reportes"));
        QVERIFY(centro);
        centro->trigger();
        QCOMPARE(listed, QStringList {Shipped60x40});

        QAction *impresora = menuEntry(station, QStringLiteral("Configurar impresora"));
        QVERIFY(impresora);
        if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
            QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS printers to pick from");
        whenModal<TfmImpresoras>([](TfmImpresoras *window) {
            window->cbImpresoras->setCurrentIndex(window->cbImpresoras->findText("PDF"));
            QTest::mouseClick(window->btnAceptar, Qt::LeftButton);
        });
        impresora->trigger();
        QCOMPARE(f.read(ClaveImpresora, QStringLiteral("Impresora")), QVariant("PDF"));
        QVERIFY(f.prompts.isEmpty());
    }
};

PESAVANTI_REGISTER_TEST(TstMenu)
#include "tst_menu.moc"
