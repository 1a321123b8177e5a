// The ERP's articles as a dataset for labels, on the demo company: the
// selections, the prices with tax as the station shows them, and what is
// left out.
#include "common/error.h"
#include "demoerp.h"
#include "erp/firebirddatabase.h"
#include "erpdata/articulosdatos.h"
#include "erp/conexiones.h"
#include "erpdata/cambiosdeprecio.h"
#include "labels/report.h"
#include "platform/hiveregistry.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using Seleccion = erpdata::SeleccionArticulos;

namespace {

QStringList column(const labels::data::DataSource &source, const QString &name)
{
    const int at = *source.fieldIndex(name);
    QStringList values;
    const auto rows = source.rows();
    while (rows->next())
        values << rows->value(at);
    return values;
}

// A shelf label: the article's name and its price with tax.
const QByteArray ShelfLabel = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3">
  <TfrxReportPage Name="Page1" PaperWidth="60" PaperHeight="40">
    <TfrxMasterData Name="MasterData1" Height="100" Width="200" DataSetName="ARTICULOS" RowCount="0">
      <TfrxMemoView Name="Memo1" Width="200" Height="20" Text="[ARTICULOS.&#34;NOMBRE&#34;] $[ARTICULOS.&#34;PRECIO_CON_IMPTO&#34;]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)";

} // namespace

class TestArticulosDatos : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        test::DemoErp erp(m_folder.filePath(QStringLiteral("erp")));
        QString error;
        QVERIFY2(erp.create({}, &error), qPrintable(error));
        m_database.open({erp.companyDatabasePath(QStringLiteral("DELICIAS")),
                         QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), QString()});
    }

    void selectionsGiveTheStationsPrices_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QStringList>("claves");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("claveColumn");
        QTest::addColumn<QStringList>("conImpuesto");
        QTest::addColumn<int>("avisos");
        QTest::newRow("keys 1001 to 1005, one an EAN")
            << int(Seleccion::Tipo::Claves)
            << QStringList {"1001", "7501000000029", "1003", "1004", "1005"} << QString()
            << QStringList {"1001", "1002", "1003"} << QStringList {"116.00", "35.50", "104.28"}
            << 2;
        QTest::newRow("key range") << int(Seleccion::Tipo::Rango) << QStringList {"1002", "1003"}
                                   << QString() << QStringList {"1002", "1003"}
                                   << QStringList {"35.50", "104.28"} << 0;
        QTest::newRow("name contains, letter case aside")
            << int(Seleccion::Tipo::Nombre) << QStringList() << "QUESO MANCHEGO CURADO"
            << QStringList {"1001"} << QStringList {"116.00"} << 0;
    }
    void selectionsGiveTheStationsPrices()
    {
        QFETCH(int, tipo);
        QFETCH(QStringList, claves);
        QFETCH(QString, texto);
        QFETCH(QStringList, claveColumn);
        QFETCH(QStringList, conImpuesto);
        QFETCH(int, avisos);
        Seleccion seleccion;
        seleccion.tipo = Seleccion::Tipo(tipo);
        if (seleccion.tipo == Seleccion::Tipo::Rango) {
            seleccion.desde = claves.value(0);
            seleccion.hasta = claves.value(1);
        } else {
            seleccion.claves = claves;
        }
        seleccion.nombre = texto;
        const erpdata::ArticulosDatos source(m_database, seleccion);
        QCOMPARE(column(source, QStringLiteral("CLAVE")), claveColumn);
        QCOMPARE(column(source, QStringLiteral("PRECIO_CON_IMPTO")), conImpuesto);
        QCOMPARE(source.avisos().size(), avisos);
        QVERIFY(!m_database.inTransaction());
    }

    void allActiveWithPriceLeaveOutDiscontinuedAndUnpriced()
    {
        const erpdata::ArticulosDatos source(m_database, Seleccion {});
        const QStringList claves = column(source, QStringLiteral("CLAVE"));
        QVERIFY(claves.contains(QStringLiteral("1001")));
        QVERIFY(claves.contains(QStringLiteral("1006")));
        QVERIFY(!claves.contains(QStringLiteral("1004")));
        QVERIFY(!claves.contains(QStringLiteral("1005")));
        QCOMPARE(source.fields(),
                 (QStringList {"ARTICULO_ID", "CLAVE", "NOMBRE", "ESTATUS", "PRECIO",
                               "PRECIO_CON_IMPTO"}));
    }

    void unknownKeyIsNamed()
    {
        Seleccion seleccion;
        seleccion.tipo = Seleccion::Tipo::Claves;
        seleccion.claves = QStringList {"1001", "9999"};
        try {
            erpdata::ArticulosDatos source(m_database, seleccion);
            QFAIL("an unknown key was taken");
        } catch (const Error &error) {
            QCOMPARE(error.message(), QStringLiteral("No existe ningún artículo con la clave 9999."));
        }
    }

    // Shelf labels from the ERP through the label engine.
    void labelsPrintFromTheErp()
    {
        Seleccion seleccion;
        seleccion.tipo = Seleccion::Tipo::Claves;
        seleccion.claves = QStringList {"1001", "1003"};
        const QString fr3 = m_folder.filePath(QStringLiteral("anaquel.fr3"));
        QFile file(fr3);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ShelfLabel);
        file.close();
        labels::Report report;
        report.loadFromFile(fr3);
        labels::data::DataSources sources;
        sources.set(QStringLiteral("ARTICULOS"),
                    std::make_shared<erpdata::ArticulosDatos>(m_database, seleccion));
        report.setDataSources(std::move(sources));
        report.prepare();
        QCOMPARE(report.preparedPages().size(), std::size_t(2));
        QCOMPARE(report.preparedPages()[1].objects.front().object.text,
                 QStringLiteral("Pan D'Oro $104.28"));
    }

    // Shelf labels after a price change, from a file of the labels on the
    // shelves: only the articles whose price with tax moved, named by any key.
    void priceChangesAgainstTheLabelsOnTheShelves()
    {
        const QString path = m_folder.filePath(QStringLiteral("anaqueles.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("CLAVE;PRECIO;FECHA\n"
                   "1001;110.00;\n"
                   "7501000000029;35.5;\n"
                   "1003;104.28;01/12/2026\n"
                   "1003;99.00;15/11/2026\n"
                   "1006;986;\n"
                   "1004;200;\n");
        file.close();
        const erpdata::UltimasEtiquetasCsv etiquetas(path, QDate(2026, 12, 7));
        const erpdata::CambiosDePrecio cambios(m_database, etiquetas);
        QCOMPARE(column(cambios, QStringLiteral("CLAVE")), QStringList {"1001"});
        QCOMPARE(column(cambios, QStringLiteral("PRECIO_CON_IMPTO")), QStringList {"116.00"});
        QCOMPARE(column(cambios, QStringLiteral("PRECIO_ANTERIOR")), QStringList {"110.00"});
        QCOMPARE(column(cambios, QStringLiteral("FECHA_ANTERIOR")), QStringList {"07/12/2026"});
        QCOMPARE(cambios.avisos().size(), 1); // 1004 is discontinued
    }

    // The label command line reaches a company as the login does: a company
    // the user may not open is refused with the login's message, and nothing
    // is written.
    void commandLineChecksTheCompanyAsTheLoginDoes_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("error");
        QTest::newRow("SYSDBA, any company") << "SYSDBA" << "NORTE" << QString();
        QTest::newRow("a clerk's own company, named in small letters")
            << "cajero1" << "delicias" << QString();
        QTest::newRow("a company the clerk may not open")
            << "CAJERO1" << "NORTE" << "El usuario CAJERO1 no tiene acceso a la empresa «NORTE».";
        QTest::newRow("a company that does not exist")
            << "ADMIN1" << "OTRA" << "El usuario ADMIN1 no tiene acceso a la empresa «OTRA».";
        QTest::newRow("a user without companies") << "CAJERO2" << "DELICIAS"
                                                  << "No existen empresas declaradas.";
    }
    void commandLineChecksTheCompanyAsTheLoginDoes()
    {
        QFETCH(QString, user);
        QFETCH(QString, company);
        QFETCH(QString, error);
        // An ERP of its own: the embedded engine opens a database in one
        // process at a time, and this test's connection holds DELICIAS.
        if (!m_cliErp) {
            m_cliErp = std::make_unique<test::DemoErp>(m_folder.filePath(QStringLiteral("cli")));
            QString created;
            QVERIFY2(m_cliErp->create({}, &created), qPrintable(created));
            HiveRegistry registry(m_folder.filePath(QStringLiteral("cli.hive")));
            erp::Conexion demo;
            demo.directorioDeDatos = m_cliErp->dataDir() + QLatin1Char('/');
            erp::GuardarConexion(registry, QStringLiteral("Demo"), demo);
            QFile label(m_folder.filePath(QStringLiteral("cli.fr3")));
            QVERIFY(label.open(QIODevice::WriteOnly));
            label.write(ShelfLabel);
        }
        const QString pdf = m_folder.filePath(QStringLiteral("cli-%1.pdf").arg(QString::fromUtf8(QTest::currentDataTag())));
        QProcess render;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PESAVANTI_REGISTRY"),
                           m_folder.filePath(QStringLiteral("cli.hive")));
        render.setProcessEnvironment(environment);
        render.start(QStringLiteral(PESAVANTI_LABEL_RENDER),
                     {m_folder.filePath(QStringLiteral("cli.fr3")), QStringLiteral("--conexion"),
                      QStringLiteral("Demo"), QStringLiteral("--empresa"), company,
                      QStringLiteral("--usuario"), user, QStringLiteral("--claves"),
                      QStringLiteral("1001"), QStringLiteral("--pdf"), pdf});
        render.write("una clave\n");
        render.closeWriteChannel();
        QVERIFY(render.waitForFinished(120000));
        const QString err = QString::fromUtf8(render.readAllStandardError());
        if (error.isEmpty()) {
            QVERIFY2(render.exitCode() == 0, qPrintable(err));
            QVERIFY(QFileInfo(pdf).size() > 0);
        } else {
            QCOMPARE(render.exitCode(), 1);
            QVERIFY2(err.split(QLatin1Char('\n')).contains(QStringLiteral("Error: ") + error),
                     qPrintable(err));
            QVERIFY(!QFileInfo::exists(pdf));
        }
    }

private:
    std::unique_ptr<test::DemoErp> m_cliErp;
    QTemporaryDir m_folder;
    erp::FirebirdDatabase m_database {QStringLiteral("articulos-datos")};
};

QTEST_MAIN(TestArticulosDatos)
#include "tst_articulosdatos.moc"
