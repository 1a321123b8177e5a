// Weighing at the station: no label for a weight the scale did not give, and
// the scales shops own (8217, SICS, continuous lines) through the window.
#include "demofixtures.h"
#include "labelreadback.h"
#include "stationfixture.h"
#include "testregistry.h"

#include "platform/prompts.h"
#include "platform/registryvalues.h"
#include "scale/scalesettingsstore.h"
#include "station/searchedit.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::station;
namespace demo = pesavanti::demoerp;

namespace {

constexpr int Information = int(Prompts::Kind::Information);
const QString EtiquetaKey = QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Etiqueta");
const QString ImpresoraKey = QStringLiteral("\\Software\\Orbisdale");
const QString SinPeso = QStringLiteral("No es posible imprimir la etiqueta: falta el peso. "
                                       "Coloque el producto en la báscula y oprima «Actualizar "
                                       "peso».");

void store(StationFixture &f, const QString &key, const QString &name, const QString &value)
{
    EscribirRegistro(f.registry(), RegistryRoot::LocalMachine, key, name, tipodato::Cadena, value);
}

// A template and a printer are stored, so that a print that got through would
// show (the printer does not exist: its error would be a prompt too).
void storeUnusablePrinter(StationFixture &f)
{
    store(f, EtiquetaKey, QStringLiteral("etiqueta"), QStringLiteral("Etiqueta 60x40.fr3"));
    store(f, ImpresoraKey, QStringLiteral("Impresora"), QStringLiteral("Impresora que no existe"));
    f.station().carpetaPrograma = QStringLiteral(PESAVANTI_REPORTES_DIR "/..");
}

// A clerk without discount: after the price the focus is on the print button.
// Manchego, 116.00 a kg; the scale gives 1 kg first.
void priceWithOneKilo(StationFixture &f)
{
    QVERIFY(f.show());
    typeAndTab(f.station().clave, QString::fromUtf8(demo::manchego.key));
    QVERIFY(f.waitForWeight());
    QCOMPARE(f.station().total->text(), QStringLiteral("116.00"));
}

QStringList simulatorArguments(const QString &protocol, const QString &script)
{
    QStringList arguments {QStringLiteral("--protocol"), protocol, QStringLiteral("--weight"),
                           QStringLiteral("0.750"), QStringLiteral("--script"), script};
    // A stream starts once the station has opened the port.
    if (protocol == QLatin1String("continuo"))
        arguments << QStringLiteral("--silent");
    return arguments;
}

} // namespace

class WeighingTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A station set to the protocol, priced with Manchego; the weight is
    // being asked for when it returns.
    void priceWithProtocol(StationFixture &f, const QString &protocol)
    {
        EscribirRegistro(f.registry(), RegistryRoot::LocalMachine, ScaleSettingsKey,
                         QStringLiteral("protocolo"), tipodato::Cadena, protocol);
        QVERIFY(f.show());
        typeAndTab(f.station().clave, QString::fromUtf8(demo::manchego.key));
        if (protocol == QLatin1String("continuo"))
            QVERIFY2(f.scale().command(QStringLiteral("silent off")), qPrintable(f.scale().error()));
    }

private slots:
    void initTestCase() { StationFixture::demoDataDir(); }

    // "Actualizar peso" with a scale that answers garbage or nothing: the
    // weight and the total empty, and Enter on the focused print button
    // prints nothing and says why.
    void noWeightEmptiesTheTotalAndPrintsNothing_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("nothing") << "silent";
    }
    void noWeightEmptiesTheTotalAndPrintsNothing()
    {
        QFETCH(QString, script);
        StationFixture f(QStringLiteral("CAJERO1"), {QStringLiteral("--weight"), QStringLiteral("1")});
        priceWithOneKilo(f);
        storeUnusablePrinter(f);
        TForm1 &s = f.station();
        QSignalSpy unreadable(&s.ComPort, &ScaleLink::replyUnreadable);

        QVERIFY(f.scale().command(QStringLiteral("script ") + script));
        QTest::mouseClick(s.actualizar, Qt::LeftButton);
        if (script == QLatin1String("garbage"))
            QVERIFY(unreadable.wait());
        QVERIFY(s.peso->text().isEmpty());
        QVERIFY(s.total->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), s.imprimir);
        QTest::keyClick(s.imprimir, Qt::Key_Return);
        QCOMPARE(f.takePrompts(), (QList<std::pair<int, QString>> {{Information, SinPeso}}));
    }

    // A weight not above zero is shown as the scale gave it; no label.
    void weightNotAboveZeroIsShownButNotPrinted_data()
    {
        QTest::addColumn<QString>("weight");
        QTest::newRow("negative") << "-0.500";
        QTest::newRow("zero") << "0.000";
    }
    void weightNotAboveZeroIsShownButNotPrinted()
    {
        QFETCH(QString, weight);
        StationFixture f(QStringLiteral("CAJERO1"), {QStringLiteral("--weight"), QStringLiteral("1")});
        priceWithOneKilo(f);
        storeUnusablePrinter(f);
        TForm1 &s = f.station();

        QVERIFY(f.scale().command(QStringLiteral("weight ") + weight));
        QTest::mouseClick(s.actualizar, Qt::LeftButton);
        QVERIFY(f.waitForWeight());
        QCOMPARE(s.peso->text(), weight);
        QTest::keyClick(s.imprimir, Qt::Key_Return);
        const auto prompts = f.takePrompts();
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts.first().first, Information);
        QCOMPARE(prompts.first().second,
                 QStringLiteral("No es posible imprimir la etiqueta: el peso leído (%1 kg) no es "
                                "mayor que cero. Coloque el producto en la báscula (en cero si "
                                "está vacía) y oprima «Actualizar peso».")
                     .arg(weight));
    }

    // Each protocol: the scale settles, the station waits for it, and the
    // stable weight is printed on a real label.
    void stableWeightAfterMotionPrints_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::newRow("8217") << "8217";
        QTest::newRow("SICS") << "SICS";
        QTest::newRow("continuo") << "continuo";
    }
    void stableWeightAfterMotionPrints()
    {
        QFETCH(QString, protocol);
        StationFixture f(QStringLiteral("ADMIN1"),
                         simulatorArguments(protocol, QStringLiteral("moving,moving,stable")));
        QSignalSpy waiting(&f.station().ComPort, &ScaleLink::waiting);
        priceWithProtocol(f, protocol);
        TForm1 &s = f.station();
        QVERIFY(f.waitForWeight());
        QCOMPARE(s.peso->text(), QStringLiteral("0.750"));
        QCOMPARE(s.total->text(), QStringLiteral("87.00"));
        QVERIFY(!waiting.isEmpty());
        QCOMPARE(waiting.first().at(0).toString(), QStringLiteral("Esperando peso estable…"));
        QCOMPARE(s.avisoPeso->text(), QString()); // nothing awaited any more
        QVERIFY(f.takePrompts().isEmpty());

        if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
            QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the cups-pdf printer");
        const QString token = QStringLiteral("bascula%1%2")
                                  .arg(protocol)
                                  .arg(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Reportes")));
        QVERIFY(QFile::copy(QStringLiteral(PESAVANTI_REPORTES_DIR "/Etiqueta 60x40.fr3"),
                            m_dir.filePath(QStringLiteral("Reportes/") + token
                                           + QStringLiteral(".fr3"))));
        store(f, EtiquetaKey, QStringLiteral("etiqueta"), token + QStringLiteral(".fr3"));
        store(f, ImpresoraKey, QStringLiteral("Impresora"), QStringLiteral("PDF"));
        s.carpetaPrograma = m_dir.path();
        QTest::mouseClick(s.imprimir, Qt::LeftButton);
        QVERIFY(f.takePrompts().isEmpty());
        const QString pdf = test::waitForPrintedPdf(token);
        QVERIFY2(!pdf.isEmpty(), "no PDF came out of the printer");
        const QString text = test::pdfText(pdf);
        for (const QString &expected : {QStringLiteral("0.750"), QStringLiteral("87.00")})
            QVERIFY2(text.contains(expected), qPrintable(text));
        QFile::remove(pdf);
    }

    // Over capacity: a clear message, no weight, no total, no label.
    void overCapacityPrintsNothing_data() { stableWeightAfterMotionPrints_data(); }
    void overCapacityPrintsNothing()
    {
        QFETCH(QString, protocol);
        StationFixture f(QStringLiteral("ADMIN1"), simulatorArguments(protocol, QStringLiteral("over")));
        priceWithProtocol(f, protocol);
        storeUnusablePrinter(f);
        TForm1 &s = f.station();
        QList<std::pair<int, QString>> prompts;
        QTRY_VERIFY_WITH_TIMEOUT(!(prompts += f.takePrompts()).isEmpty(), 5000);
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts.first().first, Information);
        QCOMPARE(prompts.first().second,
                 QStringLiteral("La báscula está sobrecargada (más peso del que admite). Quite "
                                "peso hasta que la báscula marque dentro de su capacidad y oprima "
                                "«Actualizar peso»."));
        QVERIFY(s.peso->text().isEmpty());
        QVERIFY(s.total->text().isEmpty());
        QTest::mouseClick(s.imprimir, Qt::LeftButton);
        QCOMPARE(f.takePrompts(), (QList<std::pair<int, QString>> {{Information, SinPeso}}));
    }

    // Settings that cannot be used are told when the weight is asked for.
    void unusableSettingsAreToldAtTheWeight()
    {
        StationFixture f(QStringLiteral("ADMIN1"), {});
        EscribirRegistro(f.registry(), RegistryRoot::LocalMachine, ScaleSettingsKey,
                         QStringLiteral("linea"), tipodato::Cadena, QStringLiteral("rápida"));
        QVERIFY(f.show());
        typeAndTab(f.station().clave, QString::fromUtf8(demo::manchego.key));
        const auto prompts = f.takePrompts();
        QCOMPARE(prompts.size(), 1);
        QVERIFY2(prompts.first().second.startsWith(
                     QStringLiteral("La línea de la báscula «rápida» no se entiende.")),
                 qPrintable(prompts.first().second));
        QVERIFY(f.station().peso->text().isEmpty());
    }

    // With zero return on, the pack just labelled is not weighed again.
    void zeroReturnAsksToTakeTheProductOff()
    {
        StationFixture f(QStringLiteral("ADMIN1"), {QStringLiteral("--weight"), QStringLiteral("1")});
        EscribirRegistro(f.registry(), RegistryRoot::LocalMachine, ScaleSettingsKey,
                         QStringLiteral("retorno_cero"), tipodato::Cadena, QStringLiteral("1"));
        priceWithOneKilo(f);
        TForm1 &s = f.station();
        s.carpetaPrograma = QStringLiteral(PESAVANTI_REPORTES_DIR "/..");
        // A print refused before it starts is no label.
        store(f, EtiquetaKey, QStringLiteral("etiqueta"), QStringLiteral("No existe.fr3"));
        store(f, ImpresoraKey, QStringLiteral("Impresora"), QStringLiteral("PDF"));
        QTest::mouseClick(s.imprimir, Qt::LeftButton);
        QCOMPARE(f.takePrompts().size(), 1);
        QVERIFY(!s.ComPort.esperandoCero());
        if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR")) {
            s.ComPort.etiquetaImpresa(); // no printer here: as after a print
        } else {
            store(f, EtiquetaKey, QStringLiteral("etiqueta"), QStringLiteral("Etiqueta 60x40.fr3"));
            QTest::mouseClick(s.imprimir, Qt::LeftButton);
            QVERIFY(f.takePrompts().isEmpty());
        }
        QVERIFY(s.ComPort.esperandoCero());
        QTest::mouseClick(s.limpiar, Qt::LeftButton);
        typeAndTab(s.clave, QString::fromUtf8(demo::manchego.key));
        QTRY_COMPARE(s.avisoPeso->text(), QStringLiteral("Retire el producto de la báscula"));
        QVERIFY(s.avisoPeso->isVisible());
        QVERIFY(s.peso->text().isEmpty());
        QVERIFY(f.scale().command(QStringLiteral("weight 0")));
        QTRY_COMPARE(s.avisoPeso->text(), QStringLiteral("Coloque el producto en la báscula"));
        QVERIFY(f.scale().command(QStringLiteral("weight 0.5")));
        QVERIFY(f.waitForWeight());
        QCOMPARE(s.peso->text(), QStringLiteral("0.500"));
        QCOMPARE(s.avisoPeso->text(), QString());
        QVERIFY(!s.avisoPeso->isVisible());
    }
};

PESAVANTI_REGISTER_TEST(WeighingTest)
#include "tst_weighing.moc"
