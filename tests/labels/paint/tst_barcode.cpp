/*
 * Checks that the label barcode encoder builds the expected data, refuses bad input with a
 * readable message, and paints bars that line up on whole printer dots. Each test function draws
 * its rows from its `_data` partner through QFETCH. The read-back test encodes, paints into a PNG
 * inside a shared temporary directory, and has the helper from labelreadback.h decode the file.
 * The module test paints at a fractional position and walks one scan line to measure the bar
 * widths.
 */
#include "common/error.h"
#include "labelreadback.h"
#include "labels/paint/barcode.h"
#include "testregistry.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace pesavanti;
using namespace pesavanti::labels;

// Qt test object; each private slot pair is one data-driven test run once per row added by its
// `_data` slot.
class TestBarcode : public QObject {
    Q_OBJECT

private slots:
    void readsBackFromPng_data();
    void readsBackFromPng();
    void encodingRules_data();
    void encodingRules();
    void modulesAreWholeDots_data();
    void modulesAreWholeDots();

private:
    // Shared by all rows, so every PNG written during a run sits in one directory, which
    // QTemporaryDir deletes when the test object is destroyed.
    QTemporaryDir m_dir;
};

namespace {

// Paints a barcode on white, with a quiet zone around it, at `dotsPerInch`.
QImage paintBarcode(const Barcode &barcode, double dotsPerInch, const QRectF &boxDots,
                    const QSize &imageSize)
{
    // RGB32 has no alpha, and filling with white makes every unpainted dot read as grey 255.
    QImage image(imageSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Dots per metre is dpi divided by 0.0254 m per inch; at 300 dpi that is 11811.02, rounded to
    // 11811.
    const int dotsPerMetre = static_cast<int>(std::lround(dotsPerInch / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&image);
    // The box and the resolution are both given in dots, so the barcode can size its modules
    // against the real dot grid.
    barcode.paint(painter, boxDots, dotsPerInch);
    return image;
}

} // namespace

void TestBarcode::readsBackFromPng_data()
{
    QTest::addColumn<QString>("barType");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("checksum");
    QTest::addColumn<QString>("expected");

    // EAN-13 check digit: weights 1,3,1,3… over 2,0,1,0,0,1,0,0,3,5,5,0 give 2+1+3+3+15+5 = 29,
    // and (10 − 9) mod 10 = 1, which is appended.
    QTest::newRow("EAN-13, 12 digits get the check digit")
        << "bcCodeEAN13"
        << "201001003550" << false << "2010010035501";
    QTest::newRow("EAN-13, 13 digits as given") << "bcCodeEAN13"
                                                << "2001000355013" << false << "2001000355013";
    // Short input is left-padded with zeros to 12 digits, giving 000020003550, and then its check
    // digit 5 is appended.
    QTest::newRow("EAN-13, prefix and code field padded") << "bcCodeEAN13"
                                                          << "20003550" << false << "0000200035505";
    QTest::newRow("EAN-8, 7 digits") << "bcCodeEAN8"
                                     << "1234567" << false << "12345670";
    QTest::newRow("EAN-8, 8 digits") << "bcCodeEAN8"
                                     << "75010003" << false << "75010003";
    // "123" is padded to the 7 data digits 0000123 before the check digit 6 is appended.
    QTest::newRow("EAN-8, padded") << "bcCodeEAN8"
                                   << "123" << false << "00001236";
    QTest::newRow("UPC-A, 11 digits") << "bcCodeUPC_A"
                                      << "01234567890" << false << "012345678905";
    QTest::newRow("Code 128") << "bcCode128"
                              << "Pesavanti-123 abc" << false << "Pesavanti-123 abc";
    QTest::newRow("Code 128 A") << "bcCode128A"
                                << "ABC-123" << false << "ABC-123";
    QTest::newRow("Code 128 B") << "bcCode128B"
                                << "abc 123" << false << "abc 123";
    QTest::newRow("Code 128 C") << "bcCode128C"
                                << "20100355" << false << "20100355";
    QTest::newRow("Code 39") << "bcCode39"
                             << "ABC-12" << false << "ABC-12";
    // Code 39 mod-43 check: A=10, B=11, C=12, '-'=36, 1, 2 sum to 72, and 72 mod 43 = 29, the
    // value of T.
    QTest::newRow("Code 39 with check character") << "bcCode39"
                                                  << "ABC-12" << true << "ABC-12T";
    QTest::newRow("Interleaved 2 of 5") << "bcCode_2_5_interleaved"
                                        << "1234567890" << false << "1234567890";
    // Interleaved 2 of 5 encodes digits in pairs, so an odd count gets a leading zero: 7 digits
    // become 8.
    QTest::newRow("Interleaved 2 of 5, odd length padded") << "bcCode_2_5_interleaved"
                                                           << "2010035" << false << "02010035";
    // Five digits plus the check digit make six, an even count, so no padding is added.
    QTest::newRow("Interleaved 2 of 5 with check digit") << "bcCode_2_5_interleaved"
                                                         << "20100" << true << "201001";
    QTest::newRow("QR") << "bcCodeQR"
                        << "Pan D'Oro 1.234 kg 43.81" << false << "Pan D'Oro 1.234 kg 43.81";
    QTest::newRow("QR, accents") << "bcCodeQR"
                                 << "Queso añejo" << false << "Queso añejo";
}

void TestBarcode::readsBackFromPng()
{
    QFETCH(QString, barType);
    QFETCH(QString, data);
    QFETCH(bool, checksum);
    QFETCH(QString, expected);

    // Only the checksum flag is changed; every other option keeps its default.
    BarcodeOptions options;
    options.calcCheckSum = checksum;
    const Barcode barcode = Barcode::encode(barType, data, options);
    // The encoded text must match before anything is painted, so a wrong check digit fails here
    // rather than at decoding.
    QCOMPARE(barcode.encodedData(), expected);

    // 300 dpi, a 50 mm x 25 mm box, 5 mm of white around it.
    const double dpi = 300;
    // 300 / 25.4 ≈ 11.81 dots per mm, so the box starts about 59.06 dots in and measures about
    // 590.6 × 295.3 dots.
    const double dotsPerMm = dpi / 25.4;
    const QRectF box(5 * dotsPerMm, 5 * dotsPerMm, 50 * dotsPerMm, 25 * dotsPerMm);
    // 60 × 35 mm rounded up gives a 709 × 414 image, leaving 5 mm of white on each side of the
    // box.
    const QImage image
        = paintBarcode(barcode, dpi, box, QSize(qCeil(60 * dotsPerMm), qCeil(35 * dotsPerMm)));
    // The data tag names the file, so each row writes its own PNG rather than overwriting another
    // row's file.
    const QString file = m_dir.filePath(QStringLiteral("%1.png").arg(QTest::currentDataTag()));
    QVERIFY(image.save(file));

    // zbar reads a UPC-A as the EAN-13 it is part of unless told to tell them apart.
    const QStringList zbarOptions = barType == QLatin1String("bcCodeUPC_A")
        ? QStringList {QStringLiteral("-Supca.enable")}
        : QStringList();
    // Comparing with a one-element list requires exactly one symbol to be found, and it must read
    // back as the expected text.
    QCOMPARE(test::decodeBarcodes(file, zbarOptions), QStringList {expected});
}

void TestBarcode::encodingRules_data()
{
    QTest::addColumn<QString>("barType");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("expected"); // encoded data, when it encodes
    // An empty list marks a row that must encode; a non-empty list marks a row that must throw.
    QTest::addColumn<QStringList>("errorParts"); // parts of the message, when it is refused

    // Passed as errorParts on rows that are expected to encode successfully.
    const QStringList none;
    QTest::newRow("EAN-13, 12 digits: check digit appended") << "bcCodeEAN13"
                                                             << "200035500000"
                                                             << "2000355000005" << none;
    QTest::newRow("EAN-13, 13 digits, right check digit") << "bcCodeEAN13"
                                                          << "2000355000005"
                                                          << "2000355000005" << none;
    // The check digit of the first 12 digits is 5, so a final 4 is refused, and both languages of
    // the message must name it.
    QTest::newRow("EAN-13, 13 digits, wrong check digit")
        << "bcCodeEAN13"
        << "2000355000004"
        << ""
        << QStringList {"EAN-13", "«2000355000004»", "dígito verificador es incorrecto",
                        "Invalid check digit '4', expecting '5'"};
    QTest::newRow("EAN-13, shorter: padded to 12, then checked") << "bcCodeEAN13"
                                                                 << "3550"
                                                                 << "0000000035507" << none;
    // Seven digits under the EAN-13 type are padded to 12, not treated as an EAN-8.
    QTest::newRow("EAN-13, 7 digits stay an EAN-13") << "bcCodeEAN13"
                                                     << "1234567"
                                                     << "0000012345670" << none;
    QTest::newRow("EAN-13, letters: the encoder's message")
        << "bcCodeEAN13"
        << "20A3550"
        << ""
        << QStringList {"EAN-13", "«20A3550»", "caracteres no válidos",
                        "Invalid character in data"};
    QTest::newRow("EAN-13, too long") << "bcCodeEAN13"
                                      << "20100100355012"
                                      << "" << QStringList {"demasiado largos"};
    // Empty input is refused rather than padded to all zeros.
    QTest::newRow("EAN-13, no data") << "bcCodeEAN13"
                                     << ""
                                     << "" << QStringList {"EAN-13", "no hay datos"};
    QTest::newRow("EAN-8, 7 digits: check digit appended") << "bcCodeEAN8"
                                                           << "7501000"
                                                           << "75010003" << none;
    QTest::newRow("EAN-8, 8 digits, wrong check digit")
        << "bcCodeEAN8"
        << "75010004"
        << "" << QStringList {"EAN-8", "dígito verificador es incorrecto", "Invalid check digit"};
    QTest::newRow("EAN-8, shorter: padded to 7") << "bcCodeEAN8"
                                                 << "12345"
                                                 << "00123457" << none;
    QTest::newRow("EAN-8, 9 digits") << "bcCodeEAN8"
                                     << "123456789"
                                     << "" << QStringList {"EAN-8", "como máximo 8 dígitos"};
    QTest::newRow("UPC-A, 12 digits, wrong check digit")
        << "bcCodeUPC_A"
        << "012345678901"
        << "" << QStringList {"UPC-A", "Invalid check digit"};
    QTest::newRow("Code 128 C, odd number of digits")
        << "bcCode128C"
        << "12345"
        << "" << QStringList {"Code 128 C", "número par de dígitos"};
    QTest::newRow("Code 128 A, small letters") << "bcCode128A"
                                               << "abc"
                                               << "" << QStringList {"Code 128 A", "juego A"};
    QTest::newRow("Code 39, small letters are not widened")
        << "bcCode39"
        << "abc"
        << "" << QStringList {"Code 39", "mayúsculas"};
    QTest::newRow("Interleaved 2 of 5, letters") << "bcCode_2_5_interleaved"
                                                 << "12A4"
                                                 << "" << QStringList {"2 de 5 intercalado"};
    QTest::newRow("unknown type") << "bcCodeNoSuch"
                                  << "123"
                                  << "" << QStringList {"«bcCodeNoSuch»", "no está admitido"};
}

void TestBarcode::encodingRules()
{
    QFETCH(QString, barType);
    QFETCH(QString, data);
    QFETCH(QString, expected);
    QFETCH(QStringList, errorParts);

    if (errorParts.isEmpty()) {
        // Default options are used here, so the check-digit behaviour tested is the one an
        // unconfigured barcode gets.
        QCOMPARE(Barcode::encode(barType, data).encodedData(), expected);
        return;
    }
    try {
        Barcode::encode(barType, data);
        QFAIL("the data was encoded");
    } catch (const Error &error) {
        // Every listed fragment must appear in the message; if one is missing, the whole message
        // is printed to show what was produced.
        for (const QString &part : errorParts)
            QVERIFY2(error.message().contains(part), qPrintable(error.message()));
    }
}

void TestBarcode::modulesAreWholeDots_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("boxWidthMm");
    QTest::addColumn<int>("module");

    // Each row gives the resolution, the zoom option and the box width, plus the module width in
    // dots that moduleDots must return.
    QTest::newRow("203 dpi thermal printer") << 203.0 << 1.0 << 50.0 << 2;
    QTest::newRow("203 dpi, zoom 1.5") << 203.0 << 1.5 << 50.0 << 3;
    QTest::newRow("203 dpi, narrow box: smaller module") << 203.0 << 1.0 << 20.0 << 1;
    QTest::newRow("300 dpi") << 300.0 << 1.0 << 50.0 << 3;
}

// The bars of a scan line are pure black or white runs whose widths are whole
// multiples of the module, and the narrowest bar is one module.
void TestBarcode::modulesAreWholeDots()
{
    QFETCH(double, dpi);
    QFETCH(double, zoom);
    QFETCH(double, boxWidthMm);
    QFETCH(int, module);

    BarcodeOptions options;
    options.zoom = zoom;
    options.showText = false;
    // Text is turned off, so only the symbol's bars are painted into the image.
    const Barcode barcode = Barcode::encode(QStringLiteral("bcCodeEAN13"), "201001003550", options);
    const double dotsPerMm = dpi / 25.4;
    // A box that starts between two dots.
    const QRectF box(10.37, 8.6, boxWidthMm * dotsPerMm, 15 * dotsPerMm);
    // Checked before painting so a wrong module size is reported directly, not as odd run widths.
    QCOMPARE(barcode.moduleDots(dpi, box.size()), module);

    const QImage image
        = paintBarcode(barcode, dpi, box, QSize(qCeil(box.right()) + 20, qCeil(box.bottom()) + 20));
    // The scan line runs through the middle of the box; for 203 dpi that is round(8.6 + 119.88 /
    // 2) = 69.
    const int y = qRound(box.top() + box.height() / 2);
    QList<int> runs; // lengths of the runs between the first and the last black dot
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        const int grey = qGray(image.pixel(x, y));
        // A grey dot means a bar edge fell between dots, which is exactly what a box starting at
        // 10.37 would cause if modules were not snapped to whole dots.
        QVERIFY2(grey == 0 || grey == 255, qPrintable(QStringLiteral("grey dot at %1").arg(x)));
        if (grey == 0) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    QVERIFY(first >= 0);
    int runStart = first;
    // Runs alternate black and white, and the loop goes one past the last black dot so the final
    // bar is closed; black at 10–11, white at 12–13 and black at 14 give runs 2, 2, 1.
    for (int x = first + 1; x <= last + 1; ++x) {
        if (x == last + 1 || qGray(image.pixel(x, y)) != qGray(image.pixel(x - 1, y))) {
            runs << x - runStart;
            runStart = x;
        }
    }
    // std::as_const keeps the range-for from detaching the QList.
    for (int run : std::as_const(runs))
        QVERIFY2(run % module == 0, qPrintable(QStringLiteral("run of %1 dots").arg(run)));
    // The narrowest bar or gap must be exactly one module, so a uniformly doubled width would not
    // pass.
    QCOMPARE(*std::min_element(runs.cbegin(), runs.cend()), module);
    // 95 modules from the first bar to the last one.
    QCOMPARE(last - first + 1, 95 * module);
}

PESAVANTI_REGISTER_TEST(TestBarcode)
#include "tst_barcode.moc"
