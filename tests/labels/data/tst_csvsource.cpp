// CSV files as datasets: the shapes shops' files come in, and the faults
// that must be told before a label prints.
#include "common/error.h"
#include "labels/data/csvsource.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::labels::data;

namespace {

using Rows = QList<QStringList>;

// The serial is static, so each call in the process writes a new file, datos1.csv, datos2.csv and
// so on. The pattern datos*.csv in the fault messages matches any of them. Whether the open and
// the write succeed is not checked.
QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    static int serial = 0;
    const QString path = dir.filePath(QStringLiteral("datos%1.csv").arg(++serial));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Each call asks the source for a new cursor and reads fields().size() values from every row, so a
// second call starts again from the first row.
Rows readAll(const DataSource &source)
{
    Rows rows;
    const std::unique_ptr<RowCursor> cursor = source.rows();
    while (cursor->next()) {
        QStringList row;
        for (int column = 0; column < source.fields().size(); ++column)
            row << cursor->value(column);
        rows << row;
    }
    return rows;
}

} // namespace

class TestCsvSource : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the raw bytes, the header it should yield, the data rows, the separator that
    // should be detected, and whether the bytes should be taken as Windows-1252.
    void shapesGiveTheRowsTheEngineSees_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("windows1252");

        QTest::newRow("UTF-8, semicolons")
            << QByteArray("CLAVE;NOMBRE\n1001;Queso Oaxaca\n") << QStringList {"CLAVE", "NOMBRE"}
            << Rows {{"1001", "Queso Oaxaca"}} << ";" << false;
        // The leading byte-order mark must not become part of the first field name, and the CR of
        // each CRLF is dropped.
        QTest::newRow("UTF-8 with BOM, commas, CRLF")
            << QByteArray("\xEF\xBB\xBF" "CLAVE,NOMBRE\r\n1002,Jam\xC3\xB3n\r\n")
            << QStringList {"CLAVE", "NOMBRE"} << Rows {{"1002", "Jamón"}} << "," << false;
        // These bytes are expected to come out as Windows-1252 text, including the euro sign at
        // the end of the name.
        QTest::newRow("Windows-1252, tabs")
            << QByteArray("CLAVE\tNOMBRE\n1003\tJam\xF3n a\xF1" "ejo \x80\n")
            << QStringList {"CLAVE", "NOMBRE"} << Rows {{"1003", "Jamón añejo €"}} << "\t" << true;
        // A quoted field may hold the separator, a doubled quote that reads as one quote, and a
        // CRLF line break. The break comes out as a single "\n", and the next row is read as
        // usual.
        QTest::newRow("quotes: separator, doubled quote, line breaks")
            << QByteArray("CLAVE;NOMBRE\n1004;\"Pan; \"\"D'Oro\"\"\r\nfresco\"\n1005;x\n")
            << QStringList {"CLAVE", "NOMBRE"}
            << Rows {{"1004", "Pan; \"D'Oro\"\nfresco"}, {"1005", "x"}} << ";" << false;
        // Blank lines give no rows, and a last line without a line break is still read.
        QTest::newRow("blank lines skipped, no final line break")
            << QByteArray("A;B\n\n1;2\n\n3;4") << QStringList {"A", "B"}
            << Rows {{"1", "2"}, {"3", "4"}} << ";" << false;
        // A header with no data lines is a valid file with zero rows, unlike an empty file.
        QTest::newRow("header only") << QByteArray("A;B\n") << QStringList {"A", "B"} << Rows {}
                                     << ";" << false;
        // Values are never turned into numbers: leading zeros and a comma stay as written, and an
        // empty last field comes back as "" rather than being dropped.
        QTest::newRow("numbers stay text, empty fields kept")
            << QByteArray("PRECIO;PESO;NOTA\n007.50;1,234;\n") << QStringList {"PRECIO", "PESO", "NOTA"}
            << Rows {{"007.50", "1,234", ""}} << ";" << false;
        // The comma inside the quoted header name is not counted when the separator is chosen, so
        // ';' wins.
        QTest::newRow("a comma inside quotes does not pick the separator")
            << QByteArray("\"A,B\";C\n1;2\n") << QStringList {"A,B", "C"} << Rows {{"1", "2"}}
            << ";" << false;
    }
    void shapesGiveTheRowsTheEngineSees()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, fields);
        QFETCH(Rows, rows);
        QFETCH(QString, separator);
        QFETCH(bool, windows1252);
        QTemporaryDir dir;
        const CsvSource source(writeFile(dir, bytes));
        QCOMPARE(source.fields(), fields);
        // rowCount must agree with the number of rows a cursor actually returns.
        QCOMPARE(source.rowCount(), rows.size());
        QCOMPARE(readAll(source), rows);
        QCOMPARE(QString(source.separator()), separator);
        QCOMPARE(source.encoding() == CsvEncoding::Windows1252, windows1252);
        // A second pass reads the same rows.
        QCOMPARE(readAll(source), rows);
    }

    // Each expected message is a wildcard pattern matched anywhere in the error text.
    void faultsNameTheFileAndLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty file") << QByteArray() << "está vacío";
        QTest::newRow("only blank lines") << QByteArray("\n\n") << "está vacío";
        QTest::newRow("ragged row") << QByteArray("A;B\n1;2\n3\n")
                                    << "La línea 3 del archivo «datos*.csv» tiene 1 campos; la "
                                       "cabecera tiene 2.";
        QTest::newRow("too many fields after a multi-line field")
            << QByteArray("A;B\n\"x\ny\";2\n3;4;5\n") << "La línea 4 del archivo";
        // An unclosed quote is reported at the line where it opens, even though it runs to the end
        // of the file.
        QTest::newRow("quote left open") << QByteArray("A;B\n1;\"2\n3;4\n")
                                         << "comillas sin cerrar en la línea 2";
        // "A" and "a" count as the same name, and the message names the second spelling.
        QTest::newRow("column named twice") << QByteArray("A;a\n1;2\n") << "dos veces la columna «a»";
        // Header columns are numbered from 1, so the empty name between A and C is column 2.
        QTest::newRow("column without a name") << QByteArray("A;;C\n1;2;3\n")
                                               << "La columna 2 de la cabecera";
    }
    void faultsNameTheFileAndLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = writeFile(dir, bytes);
        try {
            CsvSource source(path);
            QFAIL("the file was taken");
        } catch (const Error &error) {
            // The message is wrapped in '*' on both sides and turned into an unanchored pattern.
            // It can then match anywhere in the text, and the '*' inside datos*.csv matches
            // whatever serial writeFile chose.
            const QRegularExpression pattern(
                QRegularExpression::wildcardToRegularExpression(QLatin1Char('*') + message
                                                                + QLatin1Char('*'),
                                                                QRegularExpression::UnanchoredWildcardConversion));
            QVERIFY2(error.message().contains(pattern), qPrintable(error.message()));
        }
    }

    // Rows are read in chunks: a character and a quoted field cut by a
    // chunk's end come out whole.
    void largeFileReadAcrossChunks()
    {
        // Each of the 3000 rows holds a quoted name with the separator, 37 two-byte characters and
        // a line break. The rows add up to a size that crosses the reader's chunk boundaries at
        // varying points inside characters and quoted fields.
        QByteArray bytes("CLAVE;NOMBRE\n");
        const QByteArray name = QByteArray("\"ñandú; ").repeated(1) + QByteArray("ñ").repeated(37)
            + "\n2ª línea\"";
        for (int row = 0; row < 3000; ++row)
            bytes += QByteArray::number(row) + ';' + name + '\n';
        QTemporaryDir dir;
        const CsvSource source(writeFile(dir, bytes));
        QCOMPARE(source.rowCount(), 3000);
        const QString expected = QStringLiteral("ñandú; ") + QString(37, QChar(0xF1))
            + QStringLiteral("\n2ª línea");
        const Rows rows = readAll(source);
        QCOMPARE(rows.size(), 3000);
        for (const QStringList &row : rows)
            QCOMPARE(row.at(1), expected);
        // The last row keeps its key 2999, so rows come back in file order with none lost.
        QCOMPARE(rows.last().at(0), QStringLiteral("2999"));
    }

    void separatorMayBeGiven()
    {
        QTemporaryDir dir;
        // A separator given explicitly overrides detection, so the ';' stays inside the first
        // field name.
        const CsvSource source(writeFile(dir, "A;B,C\n1;2,3\n"), QLatin1Char(','));
        QCOMPARE(source.fields(), (QStringList {"A;B", "C"}));
    }

    void missingFileIsTold()
    {
        try {
            CsvSource source(QStringLiteral("/nonexistent/datos.csv"));
            QFAIL("a missing file was taken");
        } catch (const Error &error) {
            // The exact text is fixed, and it quotes the path as it was given.
            QCOMPARE(error.message(), QStringLiteral("No existe el archivo «/nonexistent/datos.csv»."));
        }
    }
};

// The class is declared in this .cpp with Q_OBJECT, so the moc file included after this line is
// needed for it to build.
PESAVANTI_REGISTER_TEST(TestCsvSource)
#include "tst_csvsource.moc"
