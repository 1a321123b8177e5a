// The three windows reached from the label station's menu, wired as the
// program wires them.

#include "config/tfmconf.h"
#include "config/tfmimpresoras.h"
#include "config/tfmreportes.h"
#include "configfixture.h"
#include "journal/journalsettings.h"
#include "station/etiquetasimpresas.h"
#include "station/tform1.h"
#include "testregistry.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QPushButton>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::config;
using namespace pesavanti::test;

namespace {

// Looks one level deep: each menu-bar action that has a submenu, matching entry text exactly;
// returns nullptr when no entry matches, which is why the callers check it before triggering.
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
    // The preferences name where the journal lives; "Etiquetas impresas"
    // opens it there (created on first use) and lists the day's labels.
    void preferencesNameTheJournalAndTheMenuOpensIt()
    {
        ConfigFixture f;
        station::TForm1 station(f.registry);
        TfmConf conf(f.registry, f.reportes);
        // Only the third slot is filled, the preferences window; the same slot order appears below
        // with all three windows.
        station.setWindows({nullptr, nullptr, &conf, nullptr});
        // The file name holds a space, and the file does not exist yet, so the journal must be
        // created at this path.
        const QString path = f.dir.filePath(QStringLiteral("diario de prueba.fdb"));
        // Set up before the menu entry is triggered, since the checks and the click happen while
        // the window is open.
        whenModal<TfmConf>([&path](TfmConf *window) {
            QVERIFY(window->edServidorDiario->text().isEmpty());
            window->edRutaDiario->setText(path);
            QTest::mouseClick(window->btnAceptar, Qt::LeftButton);
        });
        menuEntry(station, QStringLiteral("Preferencias del módulo"))->trigger();
        QCOMPARE(f.read(journal::JournalKey, QStringLiteral("ruta")), QVariant(path));
        // An empty server field is stored as an empty string, not left absent.
        QCOMPARE(f.read(journal::JournalKey, QStringLiteral("servidor")), QVariant(QString()));

        QString totals;
        whenModal<station::EtiquetasImpresas>([&totals](station::EtiquetasImpresas *window) {
            totals = window->totales->text();
        });
        QAction *etiquetas = menuEntry(station, QStringLiteral("Etiquetas impresas"));
        QVERIFY(etiquetas);
        etiquetas->trigger();
        // A journal just created holds no labels, so every total is zero.
        QCOMPARE(totals, QStringLiteral("Etiquetas: 0   Kilogramos: 0.000   Importe: 0.00"));
        QVERIFY(QFile::exists(path));
    }

    // From the menu alone: choose the port and the template, pick the
    // printer, and see the templates in the report centre.
    void theStationsMenuOpensTheWindows()
    {
        ConfigFixture f;
        // Copies the shipped template into the reports folder under its own name, giving the
        // preferences and the report centre one template to offer.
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
        // The port box and the template box write under separate keys, each with its own value
        // name.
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
        // The report centre lists exactly the one copied template.
        QCOMPARE(listed, QStringList {Shipped60x40});

        QAction *impresora = menuEntry(station, QStringLiteral("Configurar impresora"));
        QVERIFY(impresora);
        // Skipping only here lets the port, template and report-centre checks above run even
        // without CUPS printers.
        if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
            QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS printers to pick from");
        whenModal<TfmImpresoras>([](TfmImpresoras *window) {
            window->cbImpresoras->setCurrentIndex(window->cbImpresoras->findText("PDF"));
            QTest::mouseClick(window->btnAceptar, Qt::LeftButton);
        });
        impresora->trigger();
        QCOMPARE(f.read(ClaveImpresora, QStringLiteral("Impresora")), QVariant("PDF"));
        // Choosing an installed printer raises no message.
        QVERIFY(f.prompts.isEmpty());
    }
};

PESAVANTI_REGISTER_TEST(TstMenu)
#include "tst_menu.moc"
