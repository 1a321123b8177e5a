// Printing a label from the station: the embedded-code settings of the ERP,
// the code fields, the template's variables, and a real print through CUPS.
#include "demofixtures.h"
#include "erpquery.h"
#include "labelreadback.h"
#include "stationfixture.h"
#include "testregistry.h"

#include "common/error.h"
#include "erp/statement.h"
#include "platform/prompts.h"
#include "platform/registryvalues.h"
#include "station/codigoembebido.h"
#include "station/searchedit.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::station;
namespace demo = pesavanti::demoerp;

namespace {

const QString EtiquetaKey = QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Etiqueta");
const QString ImpresoraKey = QStringLiteral("\\Software\\Orbisdale");
const QString Label60 = QStringLiteral(PESAVANTI_REPORTES_DIR "/Etiqueta 60x40.fr3");

} // namespace

class PrintingTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A station priced with the worked example of the label: 35.50 a kg
    // (no taxes) and 1.234 kg, on the given company database.
    void priceWorkedExample(StationFixture &f, const QString &companyPath = QString())
    {
        QVERIFY(f.show(companyPath));
        TForm1 &s = f.station();
        s.clave->setText(QString::fromUtf8(demo::frijolNegro.key));
        s.ClaveExit();
        QVERIFY(f.waitForWeight());
        QCOMPARE(s.total->text(), QStringLiteral("43.81"));
    }

    void store(StationFixture &f, const QString &key, const QString &name, const QString &value)
    {
        EscribirRegistro(f.registry(), RegistryRoot::LocalMachine, key, name, tipodato::Cadena,
                         value);
    }

private slots:
    void initTestCase() { StationFixture::demoDataDir(); }

    void codeFields_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("integerDigits");
        QTest::addColumn<int>("decimalDigits");
        QTest::addColumn<QString>("field");
        QTest::newRow("35.5 4/2") << 35.5 << 4 << 2 << "003550";
        QTest::newRow("1.234 2/3") << 1.234 << 2 << 3 << "01234";
        QTest::newRow("35 4/2") << 35.0 << 4 << 2 << "003500";
        QTest::newRow("35.559 cuts") << 35.559 << 4 << 2 << "003555";
        QTest::newRow("12345.5 never cut") << 12345.5 << 4 << 2 << "1234550";
        QTest::newRow("0.5 2/3") << 0.5 << 2 << 3 << "00500";
        QTest::newRow("0 2/3") << 0.0 << 2 << 3 << "00000";
        QTest::newRow("35.5 0/0") << 35.5 << 0 << 0 << "35";
        QTest::newRow("1.234 0/0") << 1.234 << 0 << 0 << "1";
        QTest::newRow("-2.5 keeps its sign") << -2.5 << 4 << 2 << "00-250";
        QTest::newRow("1E-6") << 0.000001 << 4 << 2 << "1E-600";
        QTest::newRow("negative decimal count") << 1.5 << 2 << -1 << "01";
    }
    void codeFields()
    {
        QFETCH(double, amount);
        QFETCH(int, integerDigits);
        QFETCH(int, decimalDigits);
        QFETCH(QString, field);
        QCOMPARE(ArmarCampoCodigo({QString(), integerDigits, decimalDigits}, amount), field);
    }

    void damagedStructureIsRefused()
    {
        QCOMPARE(ArmarCampoCodigo({QString(), 2, 64}, 1.5).size(), 66);
        try {
            ArmarCampoCodigo({QString(), 2, 2147483647}, 1.5);
            QFAIL("a structure of 2147483647 decimals was accepted");
        } catch (const Error &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("La estructura del código embebido pide 2 dígitos enteros y "
                                    "2147483647 decimales; el máximo es 64. Corríjala en PDV "
                                    "Norvelta."));
        }
    }

    void splittingAndIntegerReading()
    {
        QCOMPARE(Separar(QStringLiteral("35.5"), QStringLiteral(".")), (QStringList {"35", "5"}));
        QCOMPARE(Separar(QStringLiteral("a.b."), QStringLiteral(".")), (QStringList {"a", "b"}));
        QCOMPARE(Separar(QStringLiteral(".5"), QStringLiteral(".")), (QStringList {"", "5"}));
        QCOMPARE(convertirEntero(QStringLiteral("  -12")), std::optional<qint32>(-12));
        QCOMPARE(convertirEntero(QStringLiteral("2147483647")), std::optional<qint32>(2147483647));
        for (const char *bad : {"", " ", "+", "2147483648", "4 ", "0x1", "1a", "$1F"})
            QVERIFY2(!convertirEntero(QLatin1String(bad)), bad);
    }

    // The REGISTRY rows of a company database decide the two records.
    void embeddedCodeSettings_data()
    {
        QTest::addColumn<QStringList>("rows"); // NOMBRE=VALOR of TIPO 'V' rows, price kind
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("integerDigits");
        QTest::addColumn<int>("decimalDigits");
        QTest::addColumn<bool>("message");
        const QString d = QStringLiteral("DETECTAR_CODIGO_PRECIO=");
        const QString p = QStringLiteral("PREFIJO_CODIGO_PRECIO=27");
        const QString e = QStringLiteral("ESTRUC_CODIGO_PRECIO=");
        QTest::newRow("no rows") << QStringList {} << "old" << 9 << 9 << false;
        QTest::newRow("lower-case s")
            << QStringList {d + "s", p, e + "E42"} << "old" << 9 << 9 << false;
        QTest::newRow("blank after S")
            << QStringList {d + "S ", p, e + "E42"} << "old" << 9 << 9 << false;
        QTest::newRow("SI") << QStringList {d + "SI", p, e + "E42"} << "old" << 9 << 9 << false;
        QTest::newRow("on, 4 and 2")
            << QStringList {d + "S", p, e + "E42"} << "27" << 4 << 2 << false;
        QTest::newRow("on, 4 and 03")
            << QStringList {d + "S", p, e + "E403"} << "27" << 4 << 3 << false;
        QTest::newRow("on, 4 and 10")
            << QStringList {d + "S", p, e + "E410"} << "27" << 4 << 10 << false;
        QTest::newRow("no prefix row") << QStringList {d + "S", e + "E42"} << "" << 4 << 2 << false;
        QTest::newRow("no structure row") << QStringList {d + "S", p} << "27" << 9 << 9 << true;
        QTest::newRow("two characters")
            << QStringList {d + "S", p, e + "E4"} << "27" << 4 << 9 << true;
        QTest::newRow("letter as integer digits")
            << QStringList {d + "S", p, e + "EX2"} << "27" << 9 << 9 << true;
        QTest::newRow("letter in decimals")
            << QStringList {d + "S", p, e + "E4X"} << "27" << 4 << 9 << true;
    }
    void embeddedCodeSettings()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, prefix);
        QFETCH(int, integerDigits);
        QFETCH(int, decimalDigits);
        QFETCH(bool, message);
        const QString copy = m_dir.filePath(QStringLiteral("registry-%1.fdb")
                                                .arg(QTest::currentDataTag())
                                                .replace(QLatin1Char(' '), QLatin1Char('_')));
        QFile::remove(copy);
        QVERIFY(QFile::copy(StationFixture::demoDataDir() + QStringLiteral("/NORTE.fdb"), copy));
        test::ErpConnection db(copy, QStringLiteral("SYSDBA"), QStringLiteral("x"));
        QVERIFY(db.isOpen());
        int id = 90000;
        for (const QString &row : rows) {
            const QStringList parts = row.split(QLatin1Char('='));
            const test::QueryResult inserted
                = test::runQuery(db.database(),
                                 {QStringLiteral("INSERT INTO REGISTRY (REGISTRY_ID, NOMBRE, TIPO, "
                                                 "VALOR) VALUES (:I, :N, 'V', :V)")},
                                 {{QStringLiteral("I"), ++id},
                                  {QStringLiteral("N"), parts[0]},
                                  {QStringLiteral("V"), parts[1]}});
            QVERIFY2(inserted.ok, qPrintable(inserted.error));
        }
        erp::Statement query(db.database().connectionName());
        CodigoEmbebido precio {QStringLiteral("old"), 9, 9};
        CodigoEmbebido peso {QStringLiteral("peso"), 1, 1};
        QStringList messages;
        LeerConfigCodigos(query, precio, peso, [&](const QString &text) { messages << text; });
        QCOMPARE(precio.prefijo, prefix);
        QCOMPARE(precio.digitosEnteros, integerDigits);
        QCOMPARE(precio.digitosDecimales, decimalDigits);
        QCOMPARE(peso.prefijo, QStringLiteral("peso")); // NORTE has no weight settings
        QCOMPARE(messages,
                 message ? QStringList {QStringLiteral(
                     "Error: Configure correcamente la opción \"Detectar códigos con precio\" en "
                     "PDV Norvelta.\n"
                     "La aplicación se cerrará.\nActualice su versión Norvelta.")}
                         : QStringList {});
    }

    // The worked example: the nine variables as the station sets them.
    void workedExampleSetsTheNineVariables()
    {
        StationFixture f(QStringLiteral("ADMIN1"),
                         {QStringLiteral("--weight"), QStringLiteral("1.234")});
        priceWorkedExample(f);
        store(f, EtiquetaKey, QStringLiteral("etiqueta"), QStringLiteral("Etiqueta 60x40.fr3"));
        store(f, ImpresoraKey, QStringLiteral("Impresora"),
              QStringLiteral("Impresora que no existe"));
        TForm1 &s = f.station();
        s.carpetaPrograma = QStringLiteral(PESAVANTI_REPORTES_DIR "/..");
        QVERIFY_THROWS_EXCEPTION(pesavanti::Error,
                                 s.imprimirClick()); // the printer is not installed
        const labels::Template &label = s.frxReport1.reportTemplate();
        const QList<std::pair<const char *, const char *>> expected {
            {"PREFIJO_PRE", "'20'"},   {"PREFIJO_PE", "'21'"},
            {"CLAVE_ART", "'1002'"},   {"NOMBRE_ART", "'Frijol negro a granel'"},
            {"PRECIO_ART", "'35.50'"}, {"PRECIO_ART_COD", "'003550'"},
            {"PESO_ART", "'1.234'"},   {"PESO_ART_COD", "'01234'"},
            {"TOTAL_ART", "'43.81'"}};
        for (const auto &[name, value] : expected)
            QCOMPARE(label.variableValue(QLatin1String(name)), QString::fromUtf8(value));
        QVERIFY(f.takePrompts().isEmpty());
    }

    void detectionOffGivesBareCodeFields()
    {
        StationFixture f(QStringLiteral("ADMIN1"),
                         {QStringLiteral("--weight"), QStringLiteral("1.234")});
        priceWorkedExample(f, StationFixture::demoDataDir() + QStringLiteral("/NORTE.fdb"));
        store(f, EtiquetaKey, QStringLiteral("etiqueta"), QStringLiteral("Etiqueta 60x40.fr3"));
        store(f, ImpresoraKey, QStringLiteral("Impresora"),
              QStringLiteral("Impresora que no existe"));
        TForm1 &s = f.station();
        s.carpetaPrograma = QStringLiteral(PESAVANTI_REPORTES_DIR "/..");
        QVERIFY_THROWS_EXCEPTION(pesavanti::Error, s.imprimirClick());
        QCOMPARE(s.campoCodigoPrecio, QStringLiteral("35"));
        QCOMPARE(s.campoCodigoPeso, QStringLiteral("1"));
        // The template's own prefix stays (the station set none).
        QCOMPARE(s.frxReport1.reportTemplate().variableValue(QStringLiteral("PREFIJO_PRE")),
                 QStringLiteral("'20'"));
    }

    void messagesBeforePrinting()
    {
        StationFixture f(QStringLiteral("ADMIN1"),
                         {QStringLiteral("--weight"), QStringLiteral("1")});
        QVERIFY(f.show());
        TForm1 &s = f.station();
        s.carpetaPrograma = QStringLiteral(PESAVANTI_REPORTES_DIR "/..");
        // No template name stored: the registry's error, even with an empty total.
        QVERIFY_THROWS_EXCEPTION(pesavanti::Error, s.imprimirClick());
        store(f, EtiquetaKey, QStringLiteral("etiqueta"), QStringLiteral("Etiqueta 60x40.fr3"));
        s.imprimirClick();
        QCOMPARE(f.takePrompts(),
                 (QList<std::pair<int, QString>> {
                     {int(Prompts::Kind::Information),
                      QStringLiteral(
                          "No es posible imprimir la etiqueta, faltan datos por ingresar.")}}));

        s.clave->setText(QString::fromUtf8(demo::manchego.key));
        s.ClaveExit();
        QVERIFY(f.waitForWeight());
        // Empty template name and no printer stored: the printer's error.
        store(f, EtiquetaKey, QStringLiteral("etiqueta"), QString());
        QVERIFY_THROWS_EXCEPTION(pesavanti::Error, s.imprimirClick());
        store(f, ImpresoraKey, QStringLiteral("Impresora"), QStringLiteral("PDF"));
        s.imprimirClick();
        QCOMPARE(
            f.takePrompts(),
            (QList<std::pair<int, QString>> {
                {int(Prompts::Kind::Information),
                 QStringLiteral(
                     "Seleccione una etiqueta en Preferencias del módulo antes de continuar")}}));
        store(f, EtiquetaKey, QStringLiteral("etiqueta"), QStringLiteral("No existe.fr3"));
        s.imprimirClick();
        QCOMPARE(f.takePrompts(),
                 (QList<std::pair<int, QString>> {
                     {int(Prompts::Kind::Information),
                      QStringLiteral("No se encontró la etiqueta ") + s.carpetaPrograma
                          + QStringLiteral("/Reportes/No existe.fr3.")}}));
    }

    // A bad code structure is told, the print goes on, and the application
    // ends once the print action has returned: with the real event loop, no
    // exit question is asked and a message box later in the same print runs
    // its course.
    void badStructureEndsTheApplicationAfterThePrint()
    {
        const QString copy = m_dir.filePath(QStringLiteral("badstructure.fdb"));
        QVERIFY(QFile::copy(StationFixture::demoDataDir() + QStringLiteral("/DELICIAS.fdb"), copy));
        {
            test::ErpConnection db(copy, QStringLiteral("SYSDBA"), QStringLiteral("x"));
            QVERIFY(test::runQuery(db.database(),
                                   {QStringLiteral("UPDATE REGISTRY SET VALOR = 'E4' WHERE NOMBRE "
                                                   "= 'ESTRUC_CODIGO_PESO' AND TIPO = 'V'")})
                        .ok);
        }
        StationFixture f(QStringLiteral("ADMIN1"),
                         {QStringLiteral("--weight"), QStringLiteral("1.234")});
        priceWorkedExample(f, copy);
        store(f, EtiquetaKey, QStringLiteral("etiqueta"), QStringLiteral("No existe.fr3"));
        store(f, ImpresoraKey, QStringLiteral("Impresora"), QStringLiteral("PDF"));
        TForm1 &s = f.station();
        s.carpetaPrograma = QStringLiteral(PESAVANTI_REPORTES_DIR "/..");

        // Each message box holds an event loop of its own for a while, as a
        // clerk reading it does; one that the end closes early is seen.
        QList<std::pair<int, QString>> prompts;
        bool boxClosedEarly = false;
        Prompts::setResponder([&](Prompts::Kind kind, const QString &text) {
            prompts.append({int(kind), text});
            QEventLoop reading;
            QTimer::singleShot(200, &reading, [&] { reading.exit(1); });
            if (reading.exec() != 1)
                boxClosedEarly = true;
            return false;
        });
        QSignalSpy ending(&s, &TForm1::terminarAplicacion);
        connect(&s, &TForm1::terminarAplicacion, qApp, [] { QCoreApplication::exit(0); });
        QTimer::singleShot(0, s.imprimir, [&] { QTest::mouseClick(s.imprimir, Qt::LeftButton); });
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
        giveUp.start(20000);
        const int result = QCoreApplication::exec();
        giveUp.stop();
        disconnect(&s, &TForm1::terminarAplicacion, qApp, nullptr);

        QCOMPARE(result, 0);
        QCOMPARE(ending.size(), 1);
        QVERIFY(!boxClosedEarly);
        QVERIFY(s.isVisible());
        QCOMPARE(prompts.size(), 2);
        QVERIFY(prompts.at(0).second.startsWith(QStringLiteral(
            "Error: Configure correcamente la opción \"Detectar códigos con peso\"")));
        QVERIFY2(prompts.at(1).second.contains(QLatin1String("No existe.fr3")),
                 qPrintable(prompts.at(1).second));
        for (const auto &[kind, text] : prompts)
            QVERIFY(kind != int(Prompts::Kind::Confirmation));
        QCOMPARE(s.codigoPeso.digitosEnteros, 4); // read before the failure
        QCOMPARE(s.codigoPeso.prefijo, QStringLiteral("21"));
    }

    // A real label on the CUPS PDF printer: the texts of the worked example,
    // an apostrophe in the name, and the price-embedded EAN-13.
    void printsTheLabelThroughCups()
    {
        if (qEnvironmentVariableIsEmpty("PESAVANTI_TEST_CUPS_PDF_DIR"))
            QSKIP("PESAVANTI_TEST_CUPS_PDF_DIR is unset: no CUPS server with the cups-pdf printer");
        const QString token = QStringLiteral("estacion%1").arg(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Reportes")));
        QVERIFY(QFile::copy(
            Label60, m_dir.filePath(QStringLiteral("Reportes/") + token + QStringLiteral(".fr3"))));

        StationFixture f(QStringLiteral("ADMIN1"),
                         {QStringLiteral("--weight"), QStringLiteral("1.234")});
        QVERIFY(f.show());
        TForm1 &s = f.station();
        s.articulo->setText(QString::fromUtf8(demo::panDOro.name));
        s.NombreExit();
        QVERIFY(f.waitForWeight());
        s.DescInc->setText(QStringLiteral("-68.78")); // 104.28 - 68.78 = 35.50 a kg
        s.DescIncExit();
        QCOMPARE(s.total->text(), QStringLiteral("43.81"));
        store(f, EtiquetaKey, QStringLiteral("etiqueta"), token + QStringLiteral(".fr3"));
        store(f, ImpresoraKey, QStringLiteral("Impresora"), QStringLiteral("PDF"));
        s.carpetaPrograma = m_dir.path();
        s.imprimirClick();
        QVERIFY(f.takePrompts().isEmpty());

        const QString pdf = test::waitForPrintedPdf(token);
        QVERIFY2(!pdf.isEmpty(), "no PDF came out of the printer");
        const QString text = test::pdfText(pdf);
        for (const QString &expected :
             {QStringLiteral("Pan D'Oro"), QStringLiteral("1003"), QStringLiteral("35.50"),
              QStringLiteral("1.234"), QStringLiteral("43.81")})
            QVERIFY2(text.contains(expected), qPrintable(text));
        // Prefix 20, the key's last four digits, the price code field, check digit.
        QCOMPARE(test::decodePdfBarcodes(pdf, m_dir.path()),
                 QStringList {test::ean13(QStringLiteral("201003003550"))});
        QFile::remove(pdf);
    }
};

PESAVANTI_REGISTER_TEST(PrintingTest)
#include "tst_printing.moc"
