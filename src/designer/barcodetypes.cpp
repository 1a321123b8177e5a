/*
 * Lists the barcode types the paint engine supports, with readable names, a 2D flag and sample
 * data drawn from the Names table. Linear types come first and 2D types after. The list is built
 * once and lookups into it are case-insensitive. A barcode object's sample is found by evaluating
 * its expression, or expanding its text, against the template's sample variables. Encoding that
 * sample shows its coded form, or the error that encoding raised.
 */
#include "designer/barcodetypes.h"

#include "common/error.h"
#include "designer/samplevariables.h"
#include "labels/expr/expression.h"
#include "labels/paint/barcode.h"

#include <cmath>

namespace pesavanti::designer {

namespace {

// One table row: the engine's stored type name, a display name, whether the symbol is 2D, and data
// that the type should accept.
struct Known {
    const char *barType;
    const char *name;
    bool twoDimensional;
    const char *sample;
};

// Readable names and samples of the engine's types (2D: the symbols files keep
// in 2D objects; stacked DataBar stays linear); a type missing here is
// still offered, under its stored name, with no sample.
constexpr Known Names[] = {
    {"bcCodeEAN13", "EAN-13", false, "750100100355"},
    {"bcCodeEAN8", "EAN-8", false, "7501003"},
    {"bcCodeUPC_A", "UPC-A", false, "01234567890"},
    {"bcCodeUPC_E0", "UPC-E (sistema 0)", false, "0123456"},
    {"bcCodeUPC_E1", "UPC-E (sistema 1)", false, "1123456"},
    {"bcCodeUPC_Supp2", "Suplemento UPC de 2 dígitos", false, "12"},
    {"bcCodeUPC_Supp5", "Suplemento UPC de 5 dígitos", false, "12345"},
    {"bcCode128", "Code 128", false, "PESA-1001"},
    {"bcCode128A", "Code 128 A", false, "PESA1001"},
    {"bcCode128B", "Code 128 B", false, "Pesa1001"},
    {"bcCode128C", "Code 128 C (solo dígitos)", false, "12345678"},
    {"bcCodeEAN128", "EAN-128 (GS1)", false, "(01)07501001003550"},
    {"bcCodeEAN128A", "EAN-128 A (GS1)", false, "(01)07501001003550"},
    {"bcCodeEAN128B", "EAN-128 B (GS1)", false, "(01)07501001003550"},
    {"bcCodeEAN128C", "EAN-128 C (GS1)", false, "(01)07501001003550"},
    {"bcGS1Code128", "GS1-128", false, "(01)07501001003550"},
    {"bcCode39", "Code 39", false, "PESA1001"},
    {"bcCode39Extended", "Code 39 extendido", false, "Pesa1001"},
    {"bcCode93", "Code 93", false, "PESA1001"},
    {"bcCode93Extended", "Code 93 extendido", false, "Pesa1001"},
    {"bcCode_2_5_interleaved", "2 de 5 intercalado", false, "12345678"},
    {"bcCode_2_5_industrial", "2 de 5 industrial", false, "12345678"},
    {"bcCode_2_5_matrix", "2 de 5 matricial", false, "12345678"},
    {"bcCodeCodabar", "Codabar", false, "A1234B"},
    {"bcCodeMSI", "MSI Plessey", false, "12345"},
    {"bcCodePostNet", "PostNet", false, "12345"},
    {"bcCodeUSPSIntelligentMail", "USPS Intelligent Mail", false, "01234567094987654321"},
    {"bcGS1DatabarO", "GS1 DataBar", false, "7501001003550"},
    {"bcGS1DatabarS", "GS1 DataBar apilado", false, "7501001003550"},
    {"bcGS1DatabarL", "GS1 DataBar limitado", false, "0501001003550"},
    {"bcGS1DatabarE", "GS1 DataBar expandido", false, "(01)07501001003550"},
    {"bcGS1DatabarES", "GS1 DataBar expandido apilado", false, "(01)07501001003550"},
    {"bcCodeQR", "Código QR", true, "https://pesavanti.example/1001"},
    {"bcCodeDataMatrix", "Data Matrix", true, "PESA 1001"},
    {"bcGS1DataMatrix", "GS1 Data Matrix", true, "(01)07501001003550"},
    {"bcGS1QR", "GS1 QR", true, "(01)07501001003550"},
    {"bcCodePDF417", "PDF417", true, "PESA 1001"},
    {"bcCodeAztec", "Aztec", true, "PESA 1001"},
    {"bcCodeMaxiCode", "MaxiCode", true, "PESA 1001"},
};

// A barcode's data as text: whole numbers without exponent or decimals, as
// the report prints them.
QString dataText(const QVariant &value)
{
    // Whole doubles under 1e15 print as plain integers. For example, 7501001003550.0 gives
    // "7501001003550", not exponent notation. Fractions, non-finite values and larger numbers go
    // through valueToText.
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
    }
    return labels::valueToText(value);
}

} // namespace

const QList<BarcodeType> &barcodeTypes()
{
    // Built once, on first call, as a function-local static. Types keep the engine's order within
    // each of the two groups.
    static const QList<BarcodeType> types = [] {
        QList<BarcodeType> linear, matrix;
        for (const QString &barType : labels::Barcode::supportedTypes()) {
            // Types missing from the table keep their stored name as the display name and have no
            // sample.
            BarcodeType type {barType, barType, false, QString()};
            // The table's type names are all distinct, so at most one row matches; the loop does
            // not stop at the first match.
            for (const Known &known : Names) {
                if (barType == QLatin1String(known.barType)) {
                    type.name = QString::fromUtf8(known.name);
                    type.twoDimensional = known.twoDimensional;
                    type.sample = QString::fromUtf8(known.sample);
                }
            }
            (type.twoDimensional ? matrix : linear) << type;
        }
        return linear + matrix;
    }();
    return types;
}

// Returns a pointer into the static list, valid for the rest of the program, or nullptr when the
// type is unknown.
const BarcodeType *findBarcodeType(const QString &barType)
{
    for (const BarcodeType &type : barcodeTypes()) {
        if (type.barType.compare(barType, Qt::CaseInsensitive) == 0)
            return &type;
    }
    return nullptr;
}

QString barcodeTypeName(const QString &barType)
{
    const BarcodeType *type = findBarcodeType(barType);
    // Unknown types show their stored name unchanged.
    return type ? type->name : barType;
}

bool isTwoDimensional(const labels::ReportObject &barcode)
{
    // An object of the 2D barcode class counts as 2D whatever its type; otherwise the table's flag
    // decides, and unknown types are treated as linear.
    if (barcode.className.compare(Barcode2DClass, Qt::CaseInsensitive) == 0)
        return true;
    const BarcodeType *type = findBarcodeType(barcode.barType);
    return type && type->twoDimensional;
}

QString sampleData(const labels::ReportObject &barcode, const labels::Template &reportTemplate)
{
    const labels::VariableLookup lookup = sampleLookup(reportTemplate);
    // A blank or whitespace-only expression means the object's text is shown, with variables
    // expanded; otherwise the expression's value is used.
    return barcode.expression.trimmed().isEmpty()
        ? labels::expandText(barcode.text, lookup)
        : dataText(labels::evaluate(barcode.expression, lookup));
}

SampleCheck checkSample(const labels::ReportObject &barcode, const labels::Template &reportTemplate)
{
    // Only pesavanti::Error is caught; it becomes the problem text, with empty encoded data.
    try {
        labels::BarcodeOptions options;
        options.calcCheckSum = barcode.calcCheckSum;
        return {
            labels::Barcode::encode(barcode.barType, sampleData(barcode, reportTemplate), options)
                .encodedData(),
            QString()};
    } catch (const Error &error) {
        return {QString(), error.message()};
    }
}

QString sampleProblem(const labels::ReportObject &barcode, const labels::Template &reportTemplate)
{
    // Empty when the sample encoded without error.
    return checkSample(barcode, reportTemplate).problem;
}

} // namespace pesavanti::designer
