// Reading a label's codes back before it leaves: the page image the printer
// gets, each barcode decoded within its box, and the embedded amounts found
// again with the ERP's code structure.
#include "testregistry.h"

#include "common/error.h"
#include "journal/labelprint.h"
#include "labels/report.h"
#include "readback/readback.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;

namespace {

// Both paths are fixed at build time from the reports directory. Label60 is the plain label,
// LabelGs1 is the one with the GS1 Data Matrix.
const QString Label60 = QStringLiteral(PESAVANTI_REPORTES_DIR "/Etiqueta 60x40.fr3");
const QString LabelGs1 = QStringLiteral(PESAVANTI_REPORTES_DIR "/Etiqueta 60x40 GS1.fr3");

} // namespace

// m_dir holds the edited copies of templates that prepare writes. It lives as long as the test
// object, so every slot can use it.
class ReadBackTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The shipped label with the worked example's variables, optionally with
    // its text changed first.
    void prepare(labels::Report &report, const QString &path = Label60,
                 const std::function<void(QString &)> &edit = {})
    {
        // With no edit given, the shipped file is loaded as it is. With one, its text is copied,
        // changed, and written to a scratch file that is loaded in its place.
        QString file = path;
        if (edit) {
            QFile original(path);
            // A failed QVERIFY here returns from prepare only, not from the slot that called it.
            QVERIFY(original.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(original.readAll());
            edit(text);
            // Every edit goes to the same file name. Truncate makes each call replace the last
            // edit completely.
            file = m_dir.filePath(QStringLiteral("edited.fr3"));
            QFile edited(file);
            QVERIFY(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
            edited.write(text.toUtf8());
        }
        report.loadFromFile(file);
        // The values are written as quoted expressions, so the label sees the key 1002 and the
        // price digits 003550.
        report.setVariable(QStringLiteral("CLAVE_ART"), QStringLiteral("'1002'"));
        report.setVariable(QStringLiteral("PRECIO_ART_COD"), QStringLiteral("'003550'"));
        report.prepare();
    }

    // One expected embedded code that matches what prepare sets. The first string is the wording
    // the messages use, then come prefix 20, key 1002 and field 003550.
    static std::vector<readback::EmbeddedCode> workedExample()
    {
        return {{QStringLiteral("el precio"), QStringLiteral("20"), QStringLiteral("1002"),
                 QStringLiteral("003550")}};
    }

private slots:
    // The digits are laid out as 2 of prefix, 4 of key, 6 of field and 1 final digit:
    // 20|1002|003550|8. The final digit is the EAN-13 check digit of the first twelve. For the
    // first row the weighted sum is 32, which gives 8.
    void embeddedFields_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("difference");
        QTest::newRow("as built") << "2010020035508"
                                  << "";
        // Only the amount changes, to 003549, and the check digit is worked out again (sum 58, so
        // 2). The message then names the amount alone.
        QTest::newRow("other amount") << "2010020035492"
                                      << "lleva el precio 003549 en lugar de 003550";
        QTest::newRow("other key") << "2010030035505"
                                   << "lleva la clave 1003 en lugar de 1002";
        // Only the prefix differs. The message names the prefix and says nothing about the key or
        // the amount behind it.
        QTest::newRow("other prefix") << "2110020035505"
                                      << "no empieza con el prefijo 20 del código con el precio";
        // Five digits are too few to hold prefix, key and field, and the message says so instead
        // of comparing the fields.
        QTest::newRow("too short") << "20100"
                                   << "es demasiado corto para el código con el precio";
    }
    void embeddedFields()
    {
        QFETCH(QString, digits);
        QFETCH(QString, difference);
        // An empty string means the digits agree with the expected code in every field.
        QCOMPARE(readback::compareEmbedded(digits, workedExample().front()), difference);
    }

    // The embedded codes come from the variables the station sets.
    void embeddedCodesFromVariables()
    {
        // PREFIJO_PE is paired with PESO_ART_COD, whose value is a field reference and not a
        // quoted constant. No expected code can be built from that pair, so only the price code
        // comes out.
        const journal::Variables variables {
            {QStringLiteral("PREFIJO_PRE"), QStringLiteral("'20'")},
            {QStringLiteral("PREFIJO_PE"), QStringLiteral("'21'")},
            {QStringLiteral("CLAVE_ART"), QStringLiteral("'D''10'")},
            {QStringLiteral("PRECIO_ART_COD"), QStringLiteral("'003550'")},
            {QStringLiteral("PESO_ART_COD"), QStringLiteral("<PESO_ART>")}, // no constant
        };
        const std::vector<readback::EmbeddedCode> codes = journal::embeddedCodesOf(variables);
        QCOMPARE(codes.size(), std::size_t(1));
        QCOMPARE(codes[0].prefix, QStringLiteral("20"));
        // The doubled quote inside 'D''10' comes back as one quote, so the key is taken as a
        // string literal and unquoted.
        QCOMPARE(codes[0].key, QStringLiteral("D'10"));
        QCOMPARE(codes[0].field, QStringLiteral("003550"));
    }

    void labelReadsBackAsBuilt()
    {
        labels::Report report;
        prepare(report);
        // readBack takes the prepared page images and the expected codes. Each barcode it finds is
        // reported in read as "name=digits".
        const readback::Result result = readback::readBack(report.preparedPages(), workedExample());
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(result.read, QStringList {QStringLiteral("CodigoPrecio=2010020035508")});
        // The time spent reading back must be measured and above zero.
        QVERIFY(result.milliseconds > 0);
    }

    // The GS1 Data Matrix reads back as its element strings.
    void gs1DataMatrixReadsBack()
    {
        labels::Report report;
        report.loadFromFile(LabelGs1);
        report.prepare();
        // With no expected codes nothing is compared against the station's fields. Only the decode
        // has to succeed, and it must find exactly one code.
        const readback::Result result = readback::readBack(report.preparedPages(), {});
        QVERIFY2(result.ok, qPrintable(result.message + result.read.join(' ')));
        QCOMPARE(result.read.size(), 1);
    }

    // Something printed over the code: it does not read, and the label stops
    // with the object's name.
    void coveredCodeStopsTheLabel()
    {
        labels::Report report;
        // A filled memo named Mancha is placed before the band's closing tag so that it covers the
        // barcode. The replace matches the closing tag with its exact four-space indent, so if the
        // shipped file's indent changes, no memo is added and the label still reads.
        prepare(report, Label60, [](QString &text) {
            text.replace(QStringLiteral("    </TfrxMasterData>"),
                         QStringLiteral("      <TfrxMemoView Name=\"Mancha\" Left=\"60\" "
                                        "Top=\"91.84252\" Width=\"100\" Height=\"54.80315\" "
                                        "Color=\"0\" Text=\"\"/>\n    </TfrxMasterData>"));
        });
        const readback::Result result = readback::readBack(report.preparedPages(), workedExample());
        QVERIFY(!result.ok);
        QCOMPARE(result.message,
                 QStringLiteral("El código de barras «CodigoPrecio» de la etiqueta "
                                "no se pudo leer: no se imprimió la etiqueta."));
        // An unreadable barcode is still listed, by name, with empty digits.
        QCOMPARE(result.read, QStringList {QStringLiteral("CodigoPrecio=")});
    }

    // A code built from other digits than the station's fields.
    void otherAmountStopsTheLabel()
    {
        labels::Report report;
        prepare(report);
        std::vector<readback::EmbeddedCode> expected = workedExample();
        // The label still prints 003550, and only the expectation changes to 004550. The message
        // must then show the digits it read and both amounts.
        expected.front().field = QStringLiteral("004550");
        const readback::Result result = readback::readBack(report.preparedPages(), expected);
        QVERIFY(!result.ok);
        QCOMPARE(result.message,
                 QStringLiteral("El código de barras «CodigoPrecio» se lee "
                                "2010020035508: lleva el precio 003550 en lugar de "
                                "004550. No se imprimió la etiqueta."));
    }
};

// The class is declared in this .cpp with Q_OBJECT, so the moc file included after this line is
// needed for it to build.
PESAVANTI_REGISTER_TEST(ReadBackTest)
#include "tst_readback.moc"
