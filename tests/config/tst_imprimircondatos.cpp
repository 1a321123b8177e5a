// "Imprimir con datos…": the source chosen, its count and first rows, the
// copies column, and a batch exported from the window, read back.
#include "common/error.h"
#include "config/tfmimprimircondatos.h"
#include "labelreadback.h"
#include "shelflabel.h"
#include "testregistry.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::config;

namespace {

// The shelf-label template's bytes, kept here so that each test can write them into its own
// temporary folder and build the window over that file.
const QByteArray Anaquel = ShelfLabelTemplate;

// Creates or truncates the file in the temporary folder, writes the bytes and returns its full
// path; the QFile closes when it leaves scope, so the bytes are on disk before the window or
// leerOrigen reads the path.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

} // namespace

class TestImprimirConDatos : public QObject {
    Q_OBJECT

private slots:
    void fileRowsCountedShownAndExported()
    {
        QTemporaryDir dir;
        // A semicolon-separated source with a header row and 30 data rows, e.g. row 7 is "Articulo
        // 7;7.50;1"; only row 2 asks for 3 copies.
        QByteArray csv("NOMBRE;PRECIO;COPIAS\n");
        for (int row = 1; row <= 30; ++row)
            csv += "Articulo " + QByteArray::number(row) + ";" + QByteArray::number(row) + ".50;"
                + (row == 2 ? "3" : "1") + "\n";
        TfmImprimirConDatos window(write(dir, QStringLiteral("anaquel.fr3"), Anaquel));
        QCOMPARE(window.windowTitle(), QStringLiteral("Imprimir con datos"));
        // Before any source is read, the first data set is proposed, the ERP option is off and
        // printing cannot start.
        QCOMPARE(window.cbConjunto->currentText(), QStringLiteral("ARTICULOS"));
        QVERIFY(!window.rbErp->isEnabled()); // no ERP given
        QVERIFY(!window.btnImprimir->isEnabled());

        window.edArchivo->setText(write(dir, QStringLiteral("precios.csv"), csv));
        window.leerOrigen();
        QCOMPARE(window.lblFilas->text(), QStringLiteral("30 filas en archivo precios.csv."));
        // The table previews only FilasMostradas rows, while the label counts all 30; row index 1
        // is the second data row.
        QCOMPARE(window.twFilas->rowCount(), TfmImprimirConDatos::FilasMostradas);
        QCOMPARE(window.twFilas->item(1, 0)->text(), QStringLiteral("Articulo 2"));
        QCOMPARE(window.cbCopias->currentText(), QStringLiteral("COPIAS"));
        QVERIFY(window.btnImprimir->isEnabled());

        const QString pdf = dir.filePath(QStringLiteral("lote.pdf"));
        window.exportarPdf(pdf);
        // One page per copy: 29 rows at 1 copy plus row 2 at 3 copies gives 32.
        QCOMPARE(test::pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("32"));
        const QString text = test::pdfText(pdf);
        QCOMPARE(text.count(QStringLiteral("Articulo 2 2.50")), 3);
        QVERIFY(text.contains(QStringLiteral("Articulo 30 30.50")));
    }

    void aFaultyFileIsToldAndNothingIsEnabled()
    {
        QTemporaryDir dir;
        TfmImprimirConDatos window(write(dir, QStringLiteral("anaquel.fr3"), Anaquel));
        // The second data row has one field under a two-column header, which makes leerOrigen
        // throw Error and leaves export disabled.
        window.edArchivo->setText(write(dir, QStringLiteral("mal.csv"), "NOMBRE;PRECIO\na;1\nb\n"));
        QVERIFY_THROWS_EXCEPTION(Error, window.leerOrigen());
        QVERIFY(!window.btnExportarPdf->isEnabled());
    }
};

PESAVANTI_REGISTER_TEST(TestImprimirConDatos)
#include "tst_imprimircondatos.moc"
