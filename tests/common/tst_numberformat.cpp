/*
 * Table-driven QtTest cases for the number helpers: amounts with two decimals and comma grouping,
 * weights with three decimals and no grouping, a general form of up to 15 significant digits, and
 * readNumber, which either returns a value or throws Error with a fixed message. Each _data slot
 * fills rows that QTest feeds, one by one, to the slot of the same name through QFETCH.
 * QTEST_APPLESS_MAIN runs them without an application object.
 */
#include "common/error.h"
#include "common/numberformat.h"

#include <QtTest>

#include <limits>

using namespace pesavanti;

class TestNumberFormat : public QObject {
    Q_OBJECT

private slots:
    void formatAmount_data();
    void formatAmount();
    void formatWeight_data();
    void formatWeight();
    void formatGeneral_data();
    void formatGeneral();
    void readNumberAccepts_data();
    void readNumberAccepts();
    void readNumberRejects_data();
    void readNumberRejects();
};

namespace {
// Named so that the rows can show the formatters printing NaN and the infinities as upper-case
// text rather than digits.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
} // namespace

void TestNumberFormat::formatAmount_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("grouped") << 1250.5 << "1,250.50";
    QTest::newRow("two groups, rounded down") << 1234567.891 << "1,234,567.89";
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("below one keeps integer digit") << 0.5 << "0.50";
    QTest::newRow("three digits, no separator") << 999.0 << "999.00";
    QTest::newRow("four digits") << 1000.0 << "1,000.00";
    QTest::newRow("six digits") << 100000.0 << "100,000.00";
    QTest::newRow("negative grouped") << -1234.5 << "-1,234.50";
    QTest::newRow("negative three digits") << -123.0 << "-123.00";
    // Binary rounding would give 2.67 / 1.00 / 0.12: these are decimal halves.
    QTest::newRow("decimal half up") << 2.675 << "2.68";
    QTest::newRow("decimal half 1.005") << 1.005 << "1.01";
    // 0.125 is a true tie and goes up, so ties round away from zero rather than to even, which
    // would give 0.12.
    QTest::newRow("exact binary half") << 0.125 << "0.13";
    QTest::newRow("half cent") << 0.005 << "0.01";
    QTest::newRow("negative half away from zero") << -0.005 << "-0.01";
    QTest::newRow("below half") << 999.994 << "999.99";
    // Grouping follows rounding: 999.995 becomes 1000.00, which then takes a separator.
    QTest::newRow("carry into new group") << 999.995 << "1,000.00";
    QTest::newRow("negative carry") << -999.995 << "-1,000.00";
    // A value that rounds to zero loses its sign: -0.004 gives 0.00, never -0.00.
    QTest::newRow("negative rounds to zero, no sign") << -0.004 << "0.00";
    QTest::newRow("negative zero") << -0.0 << "0.00";
    // 35.5 × 1.234 = 43.807, which rounds to 43.81.
    QTest::newRow("total of worked example") << 35.5 * 1.234 << "43.81";
    QTest::newRow("15 digits, carry all the way") << 999999999999.995 << "1,000,000,000,000.00";
    // Only 15 significant digits survive: 123456789012345678 keeps 123456789012346 and pads with
    // zeros.
    QTest::newRow("beyond 15 digits") << 123456789012345678.0 << "123,456,789,012,346,000.00";
    QTest::newRow("tiny") << 1e-300 << "0.00";
    QTest::newRow("nan") << notANumber << "NAN";
    QTest::newRow("infinity") << infinity << "INF";
    QTest::newRow("negative infinity") << -infinity << "-INF";
}

void TestNumberFormat::formatAmount()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(numbers::formatAmount(value), expected);
}

void TestNumberFormat::formatWeight_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // Weights follow the same decimal-half rule as amounts, applied at the third decimal.
    QTest::newRow("decimal half up") << 1.0005 << "1.001";
    QTest::newRow("padded") << 0.75 << "0.750";
    QTest::newRow("three decimals") << 1.234 << "1.234";
    QTest::newRow("zero") << 0.0 << "0.000";
    QTest::newRow("integer") << 12.0 << "12.000";
    // Weights never group thousands: 1234.5678 gives 1234.568.
    QTest::newRow("no grouping") << 1234.5678 << "1234.568";
    QTest::newRow("exact binary half") << 0.0625 << "0.063";
    QTest::newRow("carry into integer") << 9.9995 << "10.000";
    QTest::newRow("negative half") << -0.0005 << "-0.001";
    QTest::newRow("negative rounds to zero, no sign") << -0.0004 << "0.000";
    QTest::newRow("nan") << notANumber << "NAN";
    QTest::newRow("negative infinity") << -infinity << "-INF";
}

void TestNumberFormat::formatWeight()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(numbers::formatWeight(value), expected);
}

void TestNumberFormat::formatGeneral_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("35.5") << 35.5 << "35.5";
    QTest::newRow("35") << 35.0 << "35";
    QTest::newRow("35.559") << 35.559 << "35.559";
    QTest::newRow("12345.5") << 12345.5 << "12345.5";
    QTest::newRow("0.5") << 0.5 << "0.5";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("1.234") << 1.234 << "1.234";
    QTest::newRow("trailing zeros of integer kept") << 1200.0 << "1200";
    // 0.1 + 0.2 is slightly above 0.3 in binary; at 15 significant digits it prints as 0.3.
    QTest::newRow("binary noise rounded away") << 0.1 + 0.2 << "0.3";
    QTest::newRow("a third") << 1.0 / 3.0 << "0.333333333333333";
    QTest::newRow("two thirds rounded") << 2.0 / 3.0 << "0.666666666666667";
    QTest::newRow("smallest plain") << 0.00001 << "0.00001";
    QTest::newRow("plain, 15 digits after zeros")
        << 0.0000123456789012345 << "0.0000123456789012345";
    // Plain notation holds down to 0.00001; smaller magnitudes use an upper-case E with no plus
    // sign and no padded exponent.
    QTest::newRow("exponent below 0.00001") << 0.000001 << "1E-6";
    QTest::newRow("exponent with fraction") << 0.0000015 << "1.5E-6";
    QTest::newRow("negative exponent form") << -0.000001 << "-1E-6";
    QTest::newRow("15 integer digits plain") << 999999999999999.0 << "999999999999999";
    // Up to 15 integer digits print plainly; 1e15 has 16 and switches to the exponent form.
    QTest::newRow("16 integer digits") << 1e15 << "1E15";
    // Rounding to 15 significant digits turns this value into 10000000000000000, which has 17
    // digits, so it prints as 1E16.
    QTest::newRow("rounds up to 16 digits") << 9999999999999995.0 << "1E16";
    QTest::newRow("18 digits rounded to 15") << 123456789012345678.0 << "1.23456789012346E17";
    QTest::newRow("huge") << 1.5e300 << "1.5E300";
    // Even the smallest denormal prints its first 15 significant digits rather than zero.
    QTest::newRow("denormal") << 5e-324 << "4.94065645841247E-324";
    QTest::newRow("nan") << notANumber << "NAN";
    QTest::newRow("infinity") << infinity << "INF";
}

void TestNumberFormat::formatGeneral()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(numbers::formatGeneral(value), expected);
}

void TestNumberFormat::readNumberAccepts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    // A decimal point with no digits reads as zero, and "-." gives plain zero, not negative zero.
    QTest::newRow("lone separator") << "." << 0.0;
    QTest::newRow("signed lone separator") << "-." << 0.0;
    QTest::newRow("blanks around") << "  12.5  " << 12.5;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("upper exponent, signed") << "1.5E-2" << 0.015;
    QTest::newRow("exponent plus") << "1e+2" << 100.0;
    QTest::newRow("plus, no integer digits") << "+.5" << 0.5;
    QTest::newRow("negative integer") << "-6" << -6.0;
    QTest::newRow("zero with decimals") << "0.00" << 0.0;
    QTest::newRow("trailing separator") << "1." << 1.0;
    QTest::newRow("leading zeros") << "007" << 7.0;
    // An exponent is accepted after a lone decimal point, while "e5" on its own is rejected.
    QTest::newRow("separator then exponent") << ".e5" << 0.0;
    // Only spaces around the number are ignored; a tab or a space inside the number is rejected.
    QTest::newRow("scale reply, right-aligned") << "   1.234" << 1.234;
    QTest::newRow("largest typed price") << "99999999.99" << 99999999.99;
    // Underflow reads as zero, but overflow is rejected.
    QTest::newRow("underflow reads as zero") << "1e-999" << 0.0;
}

void TestNumberFormat::readNumberAccepts()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    const double value = numbers::readNumber(text);
    QCOMPARE(value, expected);
    // QCOMPARE treats -0.0 as equal to 0.0, so this signbit check is what catches a negative zero
    // in rows whose expected value is not negative.
    QVERIFY2(!std::signbit(value) || expected < 0, "negative zero");
}

void TestNumberFormat::readNumberRejects_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("minus alone") << "-";
    QTest::newRow("plus alone") << "+";
    // The only decimal mark is a single '.'; commas are rejected whether they mean grouping or
    // decimals.
    QTest::newRow("two points together") << "1..2";
    QTest::newRow("two points apart") << "1.2.3";
    QTest::newRow("thousands separator") << "1,000";
    QTest::newRow("comma as decimal mark") << "1,5";
    QTest::newRow("trailing letter") << "12a";
    QTest::newRow("unit inside") << "1.234kg";
    QTest::newRow("letters") << "abc";
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("exponent without digits") << "1e";
    QTest::newRow("exponent sign without digits") << "1e+";
    QTest::newRow("exponent without mantissa") << "e5";
    QTest::newRow("sign then exponent") << "-e5";
    QTest::newRow("two signs") << "+-1";
    QTest::newRow("blank inside") << "1 2";
    QTest::newRow("blank before exponent") << "1 e5";
    QTest::newRow("fraction in exponent") << "1e2.5";
    QTest::newRow("tab is not a blank") << "\t1";
    QTest::newRow("control character") << QString(QChar(2)) + "1.000";
    // Only ASCII digits count as digits.
    QTest::newRow("non-ASCII digit") << QString(QChar(0x0661));
    QTest::newRow("overflow") << "1e999";
    QTest::newRow("negative overflow, blanks kept") << " -1e400 ";
    QTest::newRow("nan text") << "nan";
    QTest::newRow("inf text") << "inf";
    QTest::newRow("hexadecimal") << "0x10";
}

// A rejected text must throw Error; if a value is returned instead, the row fails and shows that
// value.
void TestNumberFormat::readNumberRejects()
{
    QFETCH(QString, text);
    try {
        const double value = numbers::readNumber(text);
        QFAIL(qPrintable(QStringLiteral("read as %1").arg(value)));
    } catch (const Error &e) {
        // The message quotes the input exactly as given, including any surrounding blanks.
        QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid floating point value").arg(text));
    }
}

QTEST_APPLESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
