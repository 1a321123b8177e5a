#include "labels/barcode.h"

#include "common/error.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace pesavanti::labels {

namespace {

enum class Rule {
    Ean13,
    Ean8,
    UpcA,
    Code128,
    Code128A,
    Code128B,
    Code128C,
    Code39,
    Interleaved,
    Qr
};

struct TypeInfo {
    const char *barType; // FastReport name
    const char *label; // as the user reads it in a message
    Rule rule;
};

constexpr TypeInfo Types[] = {
    {"bcCodeEAN13", "EAN-13", Rule::Ean13},
    {"bcCodeEAN8", "EAN-8", Rule::Ean8},
    {"bcCodeUPC_A", "UPC-A", Rule::UpcA},
    {"bcCode128", "Code 128", Rule::Code128},
    {"bcCode128A", "Code 128 A", Rule::Code128A},
    {"bcCode128B", "Code 128 B", Rule::Code128B},
    {"bcCode128C", "Code 128 C", Rule::Code128C},
    {"bcCode39", "Code 39", Rule::Code39},
    {"bcCode_2_5_interleaved", "2 de 5 intercalado", Rule::Interleaved},
    {"bcCodeQR", "QR", Rule::Qr},
};

const TypeInfo *findType(const QString &barType)
{
    for (const TypeInfo &type : Types) {
        if (barType.compare(QLatin1String(type.barType), Qt::CaseInsensitive) == 0)
            return &type;
    }
    return nullptr;
}

struct SymbolDeleter {
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};
using SymbolPtr = std::unique_ptr<zint_symbol, SymbolDeleter>;

// zint's vector output measures two units per module at its default scale.
constexpr double VectorUnitsPerModule = 2.0;

bool allDigits(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

[[noreturn]] void refuse(const TypeInfo &type, const QString &data, const QString &reason)
{
    throw Error(QStringLiteral("No se puede generar el código de barras %1 con los datos «%2»: %3.")
                    .arg(QLatin1String(type.label), data, reason));
}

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

struct Prepared {
    QString data; // as handed to the encoder
    int symbology = 0;
};

// Applies the rules of the type to the data before it reaches the encoder:
// padding of the EAN and UPC families and the character sets of the Code 128
// forms and Code 39 that the encoder would otherwise widen silently.
Prepared prepareData(const TypeInfo &type, const QString &data)
{
    auto padded = [&](qsizetype length) {
        return allDigits(data) && data.size() < length
            ? QString(length - data.size(), QLatin1Char('0')) + data
            : data;
    };
    switch (type.rule) {
    case Rule::Ean13:
        return {padded(12), BARCODE_EANX};
    case Rule::Ean8:
        // The encoder reads 8 to 12 digits as an EAN-13: an EAN-8 with its
        // check digit goes through the checking variant instead.
        if (allDigits(data) && data.size() > 8)
            refuse(type, data, QStringLiteral("admite como máximo 8 dígitos"));
        return {padded(7), data.size() == 8 ? BARCODE_EANX_CHK : BARCODE_EANX};
    case Rule::UpcA:
        return {padded(11), BARCODE_UPCA};
    case Rule::Code128:
        return {data, BARCODE_CODE128};
    case Rule::Code128A:
        for (QChar c : data) {
            if (c.unicode() > 0x5F)
                refuse(type, data,
                       QStringLiteral("el juego A solo admite mayúsculas, dígitos, signos y "
                                      "caracteres de control"));
        }
        return {data, BARCODE_CODE128};
    case Rule::Code128B:
        for (QChar c : data) {
            if (c.unicode() < 0x20 || c.unicode() > 0x7F)
                refuse(type, data, QStringLiteral("el juego B solo admite caracteres imprimibles"));
        }
        return {data, BARCODE_CODE128B};
    case Rule::Code128C:
        if (!allDigits(data) || data.size() % 2 != 0)
            refuse(type, data, QStringLiteral("el juego C solo admite un número par de dígitos"));
        return {data, BARCODE_CODE128};
    case Rule::Code39: {
        static const QString allowed
            = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%");
        for (QChar c : data) {
            if (!allowed.contains(c))
                refuse(type, data,
                       QStringLiteral("solo admite mayúsculas, dígitos, espacio y los signos "
                                      "- . $ / + %"));
        }
        return {data, BARCODE_CODE39};
    }
    case Rule::Interleaved:
        return {data, BARCODE_C25INTER};
    case Rule::Qr:
        return {data, BARCODE_QRCODE};
    }
    return {data, BARCODE_CODE128};
}

// A symbol set up for `input` (UTF-8). A QR code with letters beyond ASCII
// carries its text as UTF-8 and says so (ECI 26), so readers do not have to
// guess the character set.
SymbolPtr newSymbol(int symbology, const BarcodeOptions &options, const QByteArray &input)
{
    SymbolPtr symbol(ZBarcode_Create());
    if (!symbol)
        throw Error(QStringLiteral("No hay memoria suficiente para generar el código de barras."));
    symbol->symbology = symbology;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = options.showText ? 1 : 0;
    if (options.calcCheckSum && (symbology == BARCODE_CODE39 || symbology == BARCODE_C25INTER))
        symbol->option_2 = 1;
    const bool ascii = std::all_of(input.cbegin(), input.cend(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (symbology == BARCODE_QRCODE && !ascii)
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
    if (data.isEmpty())
        refuse(*type, data, QStringLiteral("no hay datos que codificar"));

    const Prepared prepared = prepareData(*type, data);
    Barcode barcode;
    barcode.m_barType = QLatin1String(type->barType);
    barcode.m_input = prepared.data.toUtf8();
    barcode.m_symbology = prepared.symbology;
    barcode.m_options = options;

    SymbolPtr symbol = newSymbol(prepared.symbology, options, barcode.m_input);
    const int result = encodeInto(symbol.get(), barcode.m_input);
    if (result >= ZINT_ERROR)
        refuse(*type, data,
               QStringLiteral("%1 (%2)").arg(encoderReason(result),
                                             QString::fromUtf8(symbol->errtxt)));
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR)
        refuse(*type, data, encoderReason(ZINT_ERROR_MEMORY));

    barcode.m_widthModules = symbol->width;
    barcode.m_rows = symbol->rows;
    barcode.m_vectorWidthModules = symbol->vector->width / VectorUnitsPerModule;

    const QString symbolText = QString::fromUtf8(reinterpret_cast<const char *>(symbol->text));
    switch (type->rule) {
    case Rule::Ean13:
    case Rule::Ean8:
    case Rule::UpcA:
    case Rule::Interleaved:
        barcode.m_encodedData = symbolText;
        break;
    case Rule::Code39:
        barcode.m_encodedData = symbolText.mid(1, symbolText.size() - 2); // without the * * guards
        break;
    default:
        barcode.m_encodedData = data;
        break;
    }
    return barcode;
}

int Barcode::moduleDots(double dotsPerInch, const QSizeF &availableDots) const
{
    if (isMatrix()) {
        const double fit = std::min(availableDots.width() / m_vectorWidthModules,
                                    availableDots.height() / m_rows);
        return std::max(1, static_cast<int>(std::floor(fit)));
    }
    const int nominal
        = std::max(1, static_cast<int>(std::lround(m_options.zoom * dotsPerInch / 96)));
    const int fit = static_cast<int>(std::floor(availableDots.width() / m_vectorWidthModules));
    return std::max(1, std::min(nominal, fit));
}

void Barcode::paint(QPainter &painter, const QRectF &box, double dotsPerInch) const
{
    const int module = moduleDots(dotsPerInch, box.size());

    SymbolPtr symbol = newSymbol(m_symbology, m_options, m_input);
    encodeInto(symbol.get(), m_input); // succeeded in encode(): same input, same options
    if (!isMatrix()) {
        // The symbol fills the box's height: bars take what the text leaves.
        if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR)
            return;
        const double extraModules = symbol->vector->height / VectorUnitsPerModule - symbol->height;
        symbol->height = static_cast<float>(std::max(1.0, box.height() / module - extraModules));
    }
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR)
        return;

    const double dotsPerUnit = module / VectorUnitsPerModule;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Bars start on a whole dot, so every bar edge falls on a dot boundary.
    painter.translate(std::round(box.left()), std::round(box.top()));
    for (const zint_vector_rect *rect = symbol->vector->rectangles; rect; rect = rect->next) {
        painter.fillRect(QRectF(rect->x * dotsPerUnit, rect->y * dotsPerUnit,
                                rect->width * dotsPerUnit, rect->height * dotsPerUnit),
                         Qt::black);
    }
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(Qt::black);
    for (const zint_vector_string *string = symbol->vector->strings; string;
         string = string->next) {
        QFont font(m_options.fontFamily);
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(string->fsize * dotsPerUnit))));
        painter.setFont(font);
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(string->text));
        const double width = QFontMetricsF(font, painter.device()).horizontalAdvance(text);
        double x = string->x * dotsPerUnit; // 0: centre, 1: left edge, 2: right edge
        if (string->halign == 0)
            x -= width / 2;
        else if (string->halign == 2)
            x -= width;
        painter.drawText(QPointF(x, string->y * dotsPerUnit), text);
    }
    painter.restore();
}

} // namespace pesavanti::labels
