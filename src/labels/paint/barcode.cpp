/*
 * Turns a FastReport barcode type name and its data into a zint symbol and paints it with
 * QPainter. encode() looks the type up in Types, and prepareData applies that type's rule:
 * padding, character-set checks and the GS1 forms. encode() then encodes once to check the data
 * and record the module sizes and the text to show. It keeps the prepared UTF-8 input and the
 * options. paint() encodes that same input again on every call, picks a whole number of device
 * dots per module with moduleDots, and draws zint's vector output: rectangles, MaxiCode hexagons
 * and circles, and text. Failures are thrown as Error with Spanish messages built by refuse.
 */
#include "labels/paint/barcode.h"

#include "common/error.h"
#include "labels/paint/fontmapping.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QVarLengthArray>
#include <QPolygonF>
#include <QRegularExpression>

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace pesavanti::labels {

namespace {

// Groups the types by the preparation prepareData applies to them and by the way encode() picks
// the text it keeps as encoded data.
enum class Rule {
    Ean13,
    Ean8,
    UpcA,
    UpcE0,
    UpcE1,
    AddOn, // the 2- or 5-digit add-on alone
    Code128,
    Code128A,
    Code128B,
    Code128C,
    Gs1_128, // EAN-128: FNC1 first; element strings when the data has (AI)s
    Gs1_128C,
    Code39,
    Code39Extended,
    Code93,
    Codabar,
    Plain, // handed to the encoder as it is
    Gs1, // GS1 element strings only: "(01)...(3103)..."
    Matrix // 2D symbols: UTF-8 text
};

// barType is matched case-insensitively, label goes into refusal messages, and symbology is the
// zint symbology that rules using type.symbology hand on.
struct TypeInfo {
    const char *barType; // FastReport name
    const char *label; // as the user reads it in a message
    Rule rule;
    int symbology;
};

// supportedTypes lists the names in this order. Several names share a rule; for example
// bcCodeEAN128A and bcCodeEAN128B are both handled as Gs1_128. bcCode93Extended goes through the
// Code39Extended rule, which checks only for ASCII, and keeps BARCODE_CODE93 as its symbology.
constexpr TypeInfo Types[] = {
    {"bcCodeEAN13", "EAN-13", Rule::Ean13, BARCODE_EANX},
    {"bcCodeEAN8", "EAN-8", Rule::Ean8, BARCODE_EANX},
    {"bcCodeUPC_A", "UPC-A", Rule::UpcA, BARCODE_UPCA},
    {"bcCodeUPC_E0", "UPC-E (sistema 0)", Rule::UpcE0, BARCODE_UPCE},
    {"bcCodeUPC_E1", "UPC-E (sistema 1)", Rule::UpcE1, BARCODE_UPCE},
    {"bcCodeUPC_Supp2", "suplemento de 2 dígitos", Rule::AddOn, BARCODE_EANX},
    {"bcCodeUPC_Supp5", "suplemento de 5 dígitos", Rule::AddOn, BARCODE_EANX},
    {"bcCode128", "Code 128", Rule::Code128, BARCODE_CODE128},
    {"bcCode128A", "Code 128 A", Rule::Code128A, BARCODE_CODE128},
    {"bcCode128B", "Code 128 B", Rule::Code128B, BARCODE_CODE128B},
    {"bcCode128C", "Code 128 C", Rule::Code128C, BARCODE_CODE128},
    {"bcCodeEAN128", "EAN-128", Rule::Gs1_128, BARCODE_GS1_128},
    {"bcCodeEAN128A", "EAN-128 A", Rule::Gs1_128, BARCODE_GS1_128},
    {"bcCodeEAN128B", "EAN-128 B", Rule::Gs1_128, BARCODE_GS1_128},
    {"bcCodeEAN128C", "EAN-128 C", Rule::Gs1_128C, BARCODE_GS1_128},
    {"bcGS1Code128", "GS1-128", Rule::Gs1_128, BARCODE_GS1_128},
    {"bcCode39", "Code 39", Rule::Code39, BARCODE_CODE39},
    {"bcCode39Extended", "Code 39 extendido", Rule::Code39Extended, BARCODE_EXCODE39},
    {"bcCode93", "Code 93", Rule::Code93, BARCODE_CODE93},
    {"bcCode93Extended", "Code 93 extendido", Rule::Code39Extended, BARCODE_CODE93},
    {"bcCode_2_5_interleaved", "2 de 5 intercalado", Rule::Plain, BARCODE_C25INTER},
    {"bcCode_2_5_industrial", "2 de 5 industrial", Rule::Plain, BARCODE_C25IND},
    {"bcCode_2_5_matrix", "2 de 5 matricial", Rule::Plain, BARCODE_C25STANDARD},
    {"bcCodeCodabar", "Codabar", Rule::Codabar, BARCODE_CODABAR},
    {"bcCodeMSI", "MSI", Rule::Plain, BARCODE_MSI_PLESSEY},
    {"bcCodePostNet", "PostNet", Rule::Plain, BARCODE_POSTNET},
    {"bcCodeUSPSIntelligentMail", "USPS Intelligent Mail", Rule::Plain, BARCODE_USPS_IMAIL},
    {"bcGS1DatabarO", "GS1 DataBar", Rule::Plain, BARCODE_DBAR_OMN},
    {"bcGS1DatabarS", "GS1 DataBar apilado", Rule::Plain, BARCODE_DBAR_OMNSTK},
    {"bcGS1DatabarL", "GS1 DataBar limitado", Rule::Plain, BARCODE_DBAR_LTD},
    {"bcGS1DatabarE", "GS1 DataBar expandido", Rule::Gs1, BARCODE_DBAR_EXP},
    {"bcGS1DatabarES", "GS1 DataBar expandido apilado", Rule::Gs1, BARCODE_DBAR_EXPSTK},
    {"bcCodeQR", "QR", Rule::Matrix, BARCODE_QRCODE},
    {"bcCodeDataMatrix", "Data Matrix", Rule::Matrix, BARCODE_DATAMATRIX},
    {"bcGS1DataMatrix", "GS1 Data Matrix", Rule::Gs1, BARCODE_DATAMATRIX},
    {"bcGS1QR", "GS1 QR", Rule::Gs1, BARCODE_QRCODE},
    {"bcCodePDF417", "PDF417", Rule::Matrix, BARCODE_PDF417},
    {"bcCodeAztec", "Aztec", Rule::Matrix, BARCODE_AZTEC},
    {"bcCodeMaxiCode", "MaxiCode", Rule::Matrix, BARCODE_MAXICODE},
};

// Returns the first case-insensitive match, or nullptr for an unknown name.
const TypeInfo *findType(const QString &barType)
{
    for (const TypeInfo &type : Types) {
        if (barType.compare(QLatin1String(type.barType), Qt::CaseInsensitive) == 0)
            return &type;
    }
    return nullptr;
}

// Frees the symbol on every exit from encode() and paint(), including the exceptions thrown by
// refuse.
struct SymbolDeleter {
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};
using SymbolPtr = std::unique_ptr<zint_symbol, SymbolDeleter>;

// zint's vector output measures two units per module at its default scale.
constexpr double VectorUnitsPerModule = 2.0;

// Only ASCII '0' to '9' count. An empty text counts as all digits.
bool allDigits(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Always throws. The message names the type's label, the data as the caller gave it and the
// reason.
[[noreturn]] void refuse(const TypeInfo &type, const QString &data, const QString &reason)
{
    throw Error(QStringLiteral("No se puede generar el código de barras %1 con los datos «%2»: %3.")
                    .arg(QLatin1String(type.label), data, reason));
}

// Codes without a message of their own, warnings included, get the generic reason. encode()
// appends zint's errtxt after it.
QString encoderReason(int code)
{
    switch (code) {
    case ZINT_ERROR_TOO_LONG:
        return QStringLiteral("los datos son demasiado largos");
    case ZINT_ERROR_INVALID_DATA:
        return QStringLiteral("los datos tienen caracteres no válidos para este tipo de código");
    case ZINT_ERROR_INVALID_CHECK:
        return QStringLiteral("el dígito verificador es incorrecto");
    case ZINT_ERROR_MEMORY:
        return QStringLiteral("no hay memoria suficiente");
    default:
        return QStringLiteral("el codificador los rechaza");
    }
}

// inputMode stays UNICODE_MODE whenever prepareData returns only {data, symbology}.
struct Prepared {
    QString data; // as handed to the encoder
    int symbology = 0;
    int inputMode = UNICODE_MODE;
};

// GS1 element strings with their AIs in parentheses: "(01)12345678901231".
bool isElementStrings(const QString &data)
{
    // Only the first AI is checked here: two to four digits in parentheses at the start. The rest
    // is validated by zint in GS1 mode.
    static const QRegularExpression form(QStringLiteral("^\\(\\d{2,4}\\)"));
    return form.match(data).hasMatch();
}

void requireDigits(const TypeInfo &type, const QString &data)
{
    if (!allDigits(data))
        refuse(type, data, QStringLiteral("solo admite dígitos"));
}

// Applies the rules of the type to the data before it reaches the encoder:
// padding of the EAN and UPC families and the character sets of the Code 128
// forms and Code 39 that the encoder would otherwise widen silently.
Prepared prepareData(const TypeInfo &type, const QString &data)
{
    // Left-pads digit-only data that is shorter than length with zeros, so "123" padded to 7
    // becomes "0000123". Longer data, or data with other characters, is returned unchanged for the
    // encoder to judge.
    auto padded = [&](qsizetype length) {
        return allDigits(data) && data.size() < length
            ? QString(length - data.size(), QLatin1Char('0')) + data
            : data;
    };
    // EAN and UPC data may carry a 2- or 5-digit add-on after a '+' or a blank.
    auto withAddOn = [&](qsizetype length, int symbology, int checkedSymbology) -> Prepared {
        QString main = data;
        QString addOn;
        // The split must come after at least one character. A '+' or blank in first place leaves
        // the whole text as main, and requireDigits then refuses it.
        const qsizetype split = data.indexOf(QRegularExpression(QStringLiteral("[+ ]")));
        if (split > 0) {
            main = data.left(split);
            addOn = data.mid(split + 1);
            // An empty add-on, as in "12+", is refused too, since its size is 0.
            if (!allDigits(addOn) || (addOn.size() != 2 && addOn.size() != 5))
                refuse(type, data, QStringLiteral("el suplemento debe tener 2 o 5 dígitos"));
        }
        requireDigits(type, main);
        // One digit more than length means the check digit is included. "4006381333931+12" has 13
        // digits before the '+' for an EAN-13 and goes to BARCODE_EANX_CHK. "123+45" becomes
        // "000000000123+45" with BARCODE_EANX.
        if (main.size() == length + 1)
            symbology = checkedSymbology;
        if (main.size() < length)
            main = QString(length - main.size(), QLatin1Char('0')) + main;
        return {addOn.isEmpty() ? main : main + QLatin1Char('+') + addOn, symbology};
    };
    switch (type.rule) {
    case Rule::Ean13:
        if (data.contains(QLatin1Char('+')) || data.contains(QLatin1Char(' ')))
            return withAddOn(12, BARCODE_EANX, BARCODE_EANX_CHK);
        return {padded(12), BARCODE_EANX};
    case Rule::Ean8:
        // The encoder reads 8 to 12 digits as an EAN-13: an EAN-8 with its
        // check digit goes through the checking variant instead.
        if (allDigits(data) && data.size() > 8)
            refuse(type, data, QStringLiteral("admite como máximo 8 dígitos"));
        // "123" becomes "0000123". Eight characters select the checking variant, for example
        // "96385074".
        return {padded(7), data.size() == 8 ? BARCODE_EANX_CHK : BARCODE_EANX};
    case Rule::UpcA:
        if (data.contains(QLatin1Char('+')) || data.contains(QLatin1Char(' ')))
            return withAddOn(11, BARCODE_UPCA, BARCODE_UPCA_CHK);
        return {padded(11), BARCODE_UPCA};
    case Rule::UpcE0:
    case Rule::UpcE1: {
        // Six digits are the number; the number system comes from the type.
        requireDigits(type, data);
        const QChar system = type.rule == Rule::UpcE0 ? QLatin1Char('0') : QLatin1Char('1');
        // Up to six digits get the type's number system in front, so "123" becomes "0000123" for
        // E0 and "1000123" for E1. Seven or eight digits must already start with that system, and
        // eight of them include the check digit.
        if (data.size() <= 6)
            return {system + padded(6), BARCODE_UPCE};
        if (data.at(0) != system)
            refuse(type, data, QStringLiteral("el sistema de numeración debe ser %1").arg(system));
        return {data, data.size() == 8 ? BARCODE_UPCE_CHK : BARCODE_UPCE};
    }
    case Rule::AddOn:
        requireDigits(type, data);
        if (data.size() > 5)
            refuse(type, data, QStringLiteral("admite como máximo 5 dígitos"));
        // bcCodeUPC_Supp2 pads to 2 digits, so "7" becomes "07", and bcCodeUPC_Supp5 pads to 5.
        // Longer data is passed unchanged.
        return {padded(type.barType == QLatin1String("bcCodeUPC_Supp2") ? 2 : 5), BARCODE_EANX};
    case Rule::Code128:
        return {data, BARCODE_CODE128};
    case Rule::Code128A:
        // Code units up to 0x5F allow control characters, digits, capitals and the signs up to
        // '_'. The symbology stays plain Code 128.
        for (QChar c : data) {
            if (c.unicode() > 0x5F)
                refuse(type, data,
                       QStringLiteral("el juego A solo admite mayúsculas, dígitos, signos y "
                                      "caracteres de control"));
        }
        return {data, BARCODE_CODE128};
    case Rule::Code128B:
        for (QChar c : data) {
            // The accepted range is 0x20 to 0x7F.
            if (c.unicode() < 0x20 || c.unicode() > 0x7F)
                refuse(type, data, QStringLiteral("el juego B solo admite caracteres imprimibles"));
        }
        return {data, BARCODE_CODE128B};
    case Rule::Code128C:
        // Empty data never gets this far, because encode() refuses it first.
        if (!allDigits(data) || data.size() % 2 != 0)
            refuse(type, data, QStringLiteral("el juego C solo admite un número par de dígitos"));
        return {data, BARCODE_CODE128};
    case Rule::Gs1_128C:
        // Element strings skip the digit check. Other data must be an even number of digits, and
        // then it is handled as Gs1_128 below.
        if (!isElementStrings(data) && (!allDigits(data) || data.size() % 2 != 0))
            refuse(type, data, QStringLiteral("el juego C solo admite un número par de dígitos"));
        [[fallthrough]];
    case Rule::Gs1_128: {
        // Parenthesised AIs are read in GS1_MODE with GS1PARENS_MODE.
        if (isElementStrings(data))
            return {data, BARCODE_GS1_128, GS1_MODE | GS1PARENS_MODE};
        // Data without AIs: FNC1, then the data as it is. The encoder takes
        // it as one unchecked element string of its first two digits.
        for (QChar c : data) {
            if (c.unicode() < 0x20 || c.unicode() > 0x7E)
                refuse(type, data, QStringLiteral("solo admite caracteres imprimibles"));
        }
        // The first two digits become a bracketed AI that is not checked: "10ABC123" becomes
        // "[10]ABC123". Shorter data, or data not starting with two digits, is plain Code 128
        // without FNC1; "A1" is an example.
        if (data.size() >= 3 && data.at(0).isDigit() && data.at(1).isDigit())
            return {QStringLiteral("[%1]%2").arg(data.left(2), data.mid(2)), BARCODE_GS1_128,
                    GS1_MODE | GS1NOCHECK_MODE};
        return {data, BARCODE_CODE128};
    }
    case Rule::Code39:
    case Rule::Code39Extended: {
        static const QString allowed
            = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%");
        // The Code39 rule needs the 43 characters in allowed, so lower case is refused. The
        // extended rule only needs ASCII.
        for (QChar c : data) {
            if (type.rule == Rule::Code39 && !allowed.contains(c))
                refuse(type, data,
                       QStringLiteral("solo admite mayúsculas, dígitos, espacio y los signos "
                                      "- . $ / + %"));
            if (c.unicode() > 0x7F)
                refuse(type, data, QStringLiteral("solo admite caracteres ASCII"));
        }
        return {data, type.symbology};
    }
    case Rule::Code93:
        for (QChar c : data) {
            if (c.unicode() > 0x7F)
                refuse(type, data, QStringLiteral("solo admite caracteres ASCII"));
        }
        return {data, BARCODE_CODE93};
    case Rule::Codabar: {
        // Start and stop characters A to D; A...B when the data has none.
        static const QRegularExpression guarded(QStringLiteral("^[A-Da-d].*[A-Da-d]$"));
        // The guard test ignores case, and guarded data is upper-cased as a whole. "12345" becomes
        // "A12345B". "a123" has no stop letter, so it becomes "Aa123B".
        return {guarded.match(data).hasMatch() ? data.toUpper() : QStringLiteral("A%1B").arg(data),
                BARCODE_CODABAR};
    }
    case Rule::Plain:
        return {data, type.symbology};
    case Rule::Gs1:
        if (!isElementStrings(data))
            refuse(type, data,
                   QStringLiteral("los datos deben ser cadenas de elementos GS1, como "
                                  "(01)12345678901231"));
        return {data, type.symbology, GS1_MODE | GS1PARENS_MODE};
    case Rule::Matrix:
        return {data, type.symbology};
    }
    // Reached only if type.rule matches no case above.
    return {data, BARCODE_CODE128};
}

// A symbol set up for `input` (UTF-8). A QR code with letters beyond ASCII
// carries its text as UTF-8 and says so (ECI 26), so readers do not have to
// guess the character set.
SymbolPtr newSymbol(int symbology, int inputMode, const BarcodeOptions &options,
                    const QByteArray &input)
{
    SymbolPtr symbol(ZBarcode_Create());
    if (!symbol)
        throw Error(QStringLiteral("No hay memoria suficiente para generar el código de barras."));
    // An allocation failure becomes an Error before any field is set.
    symbol->symbology = symbology;
    symbol->input_mode = inputMode;
    symbol->show_hrt = options.showText ? 1 : 0;
    // option_2 = 1 asks zint to add the check digit, and it is used only for Code 39 and
    // interleaved 2 of 5.
    if (options.calcCheckSum && (symbology == BARCODE_CODE39 || symbology == BARCODE_C25INTER))
        symbol->option_2 = 1;
    // Every byte below 0x80 means the input is pure ASCII. Any multi-byte UTF-8 character breaks
    // this.
    const bool ascii = std::all_of(input.cbegin(), input.cend(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // This applies only to QR, Data Matrix, Aztec and PDF417 in UNICODE_MODE; the GS1 forms keep
    // their input mode without an ECI.
    if ((symbology == BARCODE_QRCODE || symbology == BARCODE_DATAMATRIX
         || symbology == BARCODE_AZTEC || symbology == BARCODE_PDF417)
        && inputMode == UNICODE_MODE && !ascii)
        symbol->eci = 26;
    return symbol;
}

// Encodes and returns the encoder's result code (warnings below ZINT_ERROR).
int encodeInto(zint_symbol *symbol, const QByteArray &input)
{
    return ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(input.constData()),
                           static_cast<int>(input.size()));
}

} // namespace

// The names come in the order of Types.
QStringList Barcode::supportedTypes()
{
    QStringList names;
    for (const TypeInfo &type : Types)
        names << QLatin1String(type.barType);
    return names;
}

bool Barcode::isSupportedType(const QString &barType)
{
    return findType(barType) != nullptr;
}

Barcode Barcode::encode(const QString &barType, const QString &data, const BarcodeOptions &options)
{
    const TypeInfo *type = findType(barType);
    if (!type)
        throw Error(
            QStringLiteral("El tipo de código de barras «%1» no está admitido.").arg(barType));
    // Empty data is refused here for every type, before any rule pads it.
    if (data.isEmpty())
        refuse(*type, data, QStringLiteral("no hay datos que codificar"));

    const Prepared prepared = prepareData(*type, data);
    Barcode barcode;
    barcode.m_barType = QLatin1String(type->barType);
    barcode.m_input = prepared.data.toUtf8();
    barcode.m_symbology = prepared.symbology;
    barcode.m_inputMode = prepared.inputMode;
    barcode.m_options = options;

    SymbolPtr symbol = newSymbol(prepared.symbology, prepared.inputMode, options, barcode.m_input);
    const int result = encodeInto(symbol.get(), barcode.m_input);
    // Warnings, below ZINT_ERROR, are accepted. Errors are refused with the caller's data and
    // zint's own text.
    if (result >= ZINT_ERROR)
        refuse(*type, data,
               QStringLiteral("%1 (%2)").arg(encoderReason(result),
                                             QString::fromUtf8(symbol->errtxt)));
    // Rotation 0 builds the vector output whose size is recorded below. A failure here is reported
    // as lack of memory.
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR)
        refuse(*type, data, encoderReason(ZINT_ERROR_MEMORY));

    barcode.m_widthModules = symbol->width;
    barcode.m_rows = symbol->rows;
    // Vector units are halved to get modules, so a vector width of 190 units gives 95 modules.
    barcode.m_vectorWidthModules = symbol->vector->width / VectorUnitsPerModule;
    barcode.m_vectorHeightModules = symbol->vector->height / VectorUnitsPerModule;

    const QString symbolText = QString::fromUtf8(reinterpret_cast<const char *>(symbol->text));
    switch (type->rule) {
    // For the EAN and UPC families, zint's human-readable text carries the padding and check digit
    // that were added.
    case Rule::Ean13:
    case Rule::Ean8:
    case Rule::UpcA:
    case Rule::UpcE0:
    case Rule::UpcE1:
    case Rule::AddOn:
        barcode.m_encodedData = symbolText;
        break;
    case Rule::Plain:
        // Interleaved 2 of 5 takes zint's text, which holds the digits zint actually encoded; the
        // other Plain types keep the caller's data.
        barcode.m_encodedData = prepared.symbology == BARCODE_C25INTER ? symbolText : data;
        break;
    case Rule::Code39:
        barcode.m_encodedData = symbolText.mid(1, symbolText.size() - 2); // without the * * guards
        break;
    default:
        // The other rules keep the data as given, not the prepared form; for Codabar that means
        // without the added "A...B".
        barcode.m_encodedData = data;
        break;
    }
    return barcode;
}

int Barcode::moduleDots(double dotsPerInch, const QSizeF &availableDots) const
{
    // When isMatrix() holds, the result is the largest whole number of dots per module that fits
    // the full symbol in both directions. 200 by 150 dots for a 25 by 25 module symbol gives
    // min(8, 6) = 6.
    if (isMatrix()) {
        const double fit = std::min(availableDots.width() / m_vectorWidthModules,
                                    availableDots.height() / m_vectorHeightModules);
        return std::max(1, static_cast<int>(std::floor(fit)));
    }
    // Linear codes use zoom times dpi/96: zoom 1 at 300 dpi gives lround(3.125) = 3 dots per
    // module. The width fit caps this, but the result is never below 1, even if the symbol then
    // overflows the box.
    const int nominal
        = std::max(1, static_cast<int>(std::lround(m_options.zoom * dotsPerInch / 96)));
    const int fit = static_cast<int>(std::floor(availableDots.width() / m_vectorWidthModules));
    return std::max(1, std::min(nominal, fit));
}

void Barcode::paint(QPainter &painter, const QRectF &box, double dotsPerInch) const
{
    const int module = moduleDots(dotsPerInch, box.size());

    SymbolPtr symbol = newSymbol(m_symbology, m_inputMode, m_options, m_input);
    // paint() encodes again on each call, and the result is not checked here.
    encodeInto(symbol.get(), m_input); // succeeded in encode(): same input, same options
    if (!isMatrix()) {
        // The symbol fills the box's height: bars take what the text leaves.
        if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR)
            return;
        // extraModules is the height taken by what is not bar, such as the text. Example: a box
        // 120 dots high at 3 dots per module is 40 modules; a vector height of 30 modules with
        // bars of 25 leaves 5, so the bars get 35.
        const double extraModules = symbol->vector->height / VectorUnitsPerModule - symbol->height;
        symbol->height = static_cast<float>(std::max(1.0, box.height() / module - extraModules));
    }
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR)
        return;

    // At 3 dots per module, each vector unit is 1.5 dots.
    const double dotsPerUnit = module / VectorUnitsPerModule;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Bars start on a whole dot, so every bar edge falls on a dot boundary.
    painter.translate(std::round(box.left()), std::round(box.top()));
    // All bars in one call: a PDF gets one filled path, not a graphics state
    // per bar.
    QVarLengthArray<QRectF, 128> bars;
    // Up to 128 rectangles are kept inline before QVarLengthArray falls back to the heap.
    for (const zint_vector_rect *rect = symbol->vector->rectangles; rect; rect = rect->next)
        bars.append(QRectF(rect->x * dotsPerUnit, rect->y * dotsPerUnit,
                           rect->width * dotsPerUnit, rect->height * dotsPerUnit));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRects(bars.constData(), int(bars.size()));
    // MaxiCode: hexagons and its bullseye's rings.
    if (symbol->vector->hexagons || symbol->vector->circles) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        for (const zint_vector_hexagon *hex = symbol->vector->hexagons; hex; hex = hex->next) {
            const double radius = hex->diameter * dotsPerUnit / 2;
            const QPointF centre(hex->x * dotsPerUnit, hex->y * dotsPerUnit);
            // A rotation of 0 or 180 puts the first corner at 90 degrees, with a point up and a
            // point down. Any other rotation starts the corners at 0 degrees.
            const bool pointUp = hex->rotation == 0 || hex->rotation == 180;
            QPolygonF polygon;
            for (int corner = 0; corner < 6; ++corner) {
                const double angle = (pointUp ? 90.0 : 0.0) + 60.0 * corner;
                polygon << centre
                        + QPointF(radius * std::cos(angle * M_PI / 180),
                                  radius * std::sin(angle * M_PI / 180));
            }
            painter.setBrush(Qt::black);
            painter.drawPolygon(polygon);
        }
        for (const zint_vector_circle *circle = symbol->vector->circles; circle;
             circle = circle->next) {
            const double radius = circle->diameter * dotsPerUnit / 2;
            const QPointF centre(circle->x * dotsPerUnit, circle->y * dotsPerUnit);
            // A non-zero colour gives white, for the gaps between the black rings. A circle with a
            // width is stroked as a ring, and one without is filled as a disc.
            const QColor colour = circle->colour ? QColor(Qt::white) : QColor(Qt::black);
            if (circle->width > 0) {
                QPen ring(colour);
                ring.setWidthF(circle->width * dotsPerUnit);
                painter.setPen(ring);
                painter.setBrush(Qt::NoBrush);
            } else {
                painter.setPen(Qt::NoPen);
                painter.setBrush(colour);
            }
            painter.drawEllipse(centre, radius, radius);
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(Qt::black);
    for (const zint_vector_string *string = symbol->vector->strings; string;
         string = string->next) {
        // labelFont gets the size of zint's text converted to dots and rounded.
        const QFont font = labelFont(m_options.fontFamily,
                                     static_cast<int>(std::lround(string->fsize * dotsPerUnit)));
        painter.setFont(font);
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(string->text));
        // The width is measured with the device's metrics, so it is in the same dots as x.
        const double width = QFontMetricsF(font, painter.device()).horizontalAdvance(text);
        double x = string->x * dotsPerUnit; // 0: centre, 1: left edge, 2: right edge
        if (string->halign == 0)
            x -= width / 2;
        else if (string->halign == 2)
            x -= width;
        // drawText at a point puts the text's baseline at that y.
        painter.drawText(QPointF(x, string->y * dotsPerUnit), text);
    }
    painter.restore();
}

} // namespace pesavanti::labels
