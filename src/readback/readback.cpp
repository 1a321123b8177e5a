/*
 * Checks a label before it is printed by reading its barcodes back. readBack paints each page at
 * most once. For every visible barcode object, it decodes the object's box with ZXing, limited to
 * that object's format, and compares the texts read with the data the barcode built. The digits
 * read are then searched for each embedded price or weight code through compareEmbedded. Result.ok
 * starts true and keeps the first failure's message. Later failures still appear in read but do
 * not replace that message.
 */
#include "readback/readback.h"

#include "labels/exports/imageexport.h"

#include <ZXing/ReadBarcode.h>

#include <QElapsedTimer>
#include <QHash>

#include <optional>

namespace pesavanti::readback {

namespace {

using ZXing::BarcodeFormat;

// Several type names share one format because the reader returns the same kind for them. A type
// that is not listed gives nullopt and is reported as not verifiable.
std::optional<BarcodeFormat> formatOf(const QString &barType)
{
    static const QHash<QString, BarcodeFormat> formats {
        {QStringLiteral("bcCodeEAN13"), BarcodeFormat::EAN13},
        {QStringLiteral("bcCodeEAN8"), BarcodeFormat::EAN8},
        {QStringLiteral("bcCodeUPC_A"), BarcodeFormat::UPCA},
        {QStringLiteral("bcCodeUPC_E0"), BarcodeFormat::UPCE},
        {QStringLiteral("bcCodeUPC_E1"), BarcodeFormat::UPCE},
        {QStringLiteral("bcCode128"), BarcodeFormat::Code128},
        {QStringLiteral("bcCode128A"), BarcodeFormat::Code128},
        {QStringLiteral("bcCode128B"), BarcodeFormat::Code128},
        {QStringLiteral("bcCode128C"), BarcodeFormat::Code128},
        {QStringLiteral("bcCodeEAN128"), BarcodeFormat::Code128},
        {QStringLiteral("bcCodeEAN128A"), BarcodeFormat::Code128},
        {QStringLiteral("bcCodeEAN128B"), BarcodeFormat::Code128},
        {QStringLiteral("bcCodeEAN128C"), BarcodeFormat::Code128},
        {QStringLiteral("bcGS1Code128"), BarcodeFormat::Code128},
        {QStringLiteral("bcCode39"), BarcodeFormat::Code39},
        {QStringLiteral("bcCode39Extended"), BarcodeFormat::Code39},
        {QStringLiteral("bcCode93"), BarcodeFormat::Code93},
        {QStringLiteral("bcCode93Extended"), BarcodeFormat::Code93},
        {QStringLiteral("bcCode_2_5_interleaved"), BarcodeFormat::ITF},
        {QStringLiteral("bcCodeCodabar"), BarcodeFormat::Codabar},
        {QStringLiteral("bcGS1DatabarO"), BarcodeFormat::DataBar},
        {QStringLiteral("bcGS1DatabarS"), BarcodeFormat::DataBar},
        {QStringLiteral("bcGS1DatabarE"), BarcodeFormat::DataBarExpanded},
        {QStringLiteral("bcGS1DatabarES"), BarcodeFormat::DataBarExpanded},
        {QStringLiteral("bcCodeQR"), BarcodeFormat::QRCode},
        {QStringLiteral("bcGS1QR"), BarcodeFormat::QRCode},
        {QStringLiteral("bcCodeDataMatrix"), BarcodeFormat::DataMatrix},
        {QStringLiteral("bcGS1DataMatrix"), BarcodeFormat::DataMatrix},
        {QStringLiteral("bcCodePDF417"), BarcodeFormat::PDF417},
        {QStringLiteral("bcCodeAztec"), BarcodeFormat::Aztec},
        {QStringLiteral("bcCodeMaxiCode"), BarcodeFormat::MaxiCode},
    };
    const auto found = formats.constFind(barType);
    if (found == formats.cend())
        return std::nullopt;
    return *found;
}

// The data a symbol carries, as both sides write it: GS1 element strings
// without the parentheses or group separators, add-ons without their "+".
QString comparable(QString data)
{
    // For example "(01)0123" and "010123" compare equal, as do "0123 45" and "0123+45".
    data.remove(QLatin1Char('(')).remove(QLatin1Char(')')).remove(QChar(0x1d));
    data.remove(QLatin1Char('+')).remove(QLatin1Char(' '));
    return data;
}

// Used to reduce an article key to its digits, and to test whether a text read is all digits.
QString onlyDigits(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}

// A symbol's box with a margin for its quiet zones (mm).
constexpr double QuietMarginMm = 4;

QStringList decode(const QImage &page, const QRectF &boxMm, BarcodeFormat format, int dpi)
{
    // Converts millimetres to dots. At 300 dpi there are about 11.81 dots per mm, so a 30×10 mm
    // box plus 4 mm on each side (38×18 mm) becomes about 449×213 dots. The box is clipped to the
    // page, so a box wholly outside the page gives nothing.
    const double dotsPerMm = dpi / 25.4;
    const QRect box
        = QRectF(
              boxMm.adjusted(-QuietMarginMm, -QuietMarginMm, QuietMarginMm, QuietMarginMm).topLeft()
                  * dotsPerMm,
              (boxMm.size() + QSizeF(2 * QuietMarginMm, 2 * QuietMarginMm)) * dotsPerMm)
              .toAlignedRect()
              .intersected(page.rect());
    if (box.isEmpty())
        return {};
    // Only the box is copied. It is converted to 8-bit gray to match the Lum view below, which
    // takes bytesPerLine as its row stride.
    const QImage gray = page.copy(box).convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    // Only symbols of the expected format are returned. A neighbouring symbol of the same format
    // that lies inside the margin can also be read.
    hints.setFormats(format);
    hints.setTryRotate(true);
    hints.setTryHarder(false);
    hints.setEanAddOnSymbol(ZXing::EanAddOnSymbol::Read);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    QStringList texts;
    // Every valid result is kept, so one box may give several texts.
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints))
        if (result.isValid())
            texts << QString::fromStdString(result.text());
    return texts;
}

} // namespace

// Expects the layout <prefix><key><field><check digit>. The last digit is dropped, the field is
// the last field.size() digits of the rest, and the key room lies between prefix and field.
// Example: digits 2010010035503 with prefix 20 and field 03550 give the body 201001003550 and a
// key room of 5 holding 10010. A key of 10010 matches, while a key of 1001 is expected as 01001
// and is reported as different.
QString compareEmbedded(const QString &digits, const EmbeddedCode &code)
{
    // An empty prefix always counts as a difference here; readBack skips such codes before
    // calling.
    if (code.prefix.isEmpty() || !digits.startsWith(code.prefix))
        return QStringLiteral("no empieza con el prefijo %1 del código con %2")
            .arg(code.prefix, code.what);
    const QString body = digits.left(digits.size() - 1); // without its check digit
    if (body.size() < code.prefix.size() + code.field.size())
        return QStringLiteral("es demasiado corto para el código con %1").arg(code.what);
    const QString field = body.right(code.field.size());
    if (field != code.field)
        return QStringLiteral("lleva %1 %2 en lugar de %3").arg(code.what, field, code.field);
    const int keyRoom = int(body.size() - code.prefix.size() - code.field.size());
    const QString keyDigits = onlyDigits(code.key);
    // A key longer than the room keeps only its last digits. A key with no digits, or no room for
    // one, is not checked.
    if (keyRoom > 0 && !keyDigits.isEmpty()) {
        const QString expected = keyDigits.right(keyRoom).rightJustified(keyRoom, QLatin1Char('0'));
        const QString key = body.mid(code.prefix.size(), keyRoom);
        if (key != expected)
            return QStringLiteral("lleva la clave %1 en lugar de %2").arg(key, expected);
    }
    return {};
}

Result readBack(const std::vector<labels::PreparedPage> &pages,
                const std::vector<EmbeddedCode> &embedded, int dotsPerInch)
{
    QElapsedTimer timer;
    timer.start();
    Result result;
    // Only the first failure sets the message; later calls change nothing.
    const auto stop = [&](const QString &message) {
        if (result.ok) {
            result.ok = false;
            result.message = message;
        }
    };
    QStringList digitsRead;
    for (const labels::PreparedPage &page : pages) {
        QImage image;
        for (const labels::PreparedObject &prepared : page.objects) {
            if (!prepared.barcode || !prepared.object.visible)
                continue;
            const QString &name = prepared.object.name;
            const QString built = prepared.barcode->encodedData();
            const auto format = formatOf(prepared.barcode->barType());
            if (!format) {
                result.read << QStringLiteral("%1=(no verificable)").arg(name);
                continue;
            }
            // The page is painted only when it holds a barcode the reader knows, and then only
            // once for all of its barcodes.
            if (image.isNull())
                image = labels::exports::pageImage(page, dotsPerInch);
            const QStringList texts = decode(image, prepared.object.geometry, *format, dotsPerInch);
            result.read << QStringLiteral("%1=%2").arg(name, texts.join(QLatin1Char('|')));
            // A box with nothing read stops the label, but the other barcodes are still decoded
            // and listed.
            if (texts.isEmpty()) {
                stop(QStringLiteral("El código de barras «%1» de la etiqueta no se pudo leer: "
                                    "no se imprimió la etiqueta.")
                         .arg(name));
                continue;
            }
            bool same = false;
            // The barcode passes if any text read from its box matches the built data once both
            // pass through comparable.
            for (const QString &text : texts)
                same = same || comparable(text) == comparable(built);
            if (!same)
                stop(QStringLiteral("El código de barras «%1» se lee %2 y debía leerse %3: no se "
                                    "imprimió la etiqueta.")
                         .arg(name, texts.join(QStringLiteral(", ")), built));
            // Every text read is kept as name=text for the embedded-code search, whether it
            // matched or not.
            for (const QString &text : texts)
                digitsRead << QStringLiteral("%1=%2").arg(name, text);
        }
    }
    // Every embedded code must be in some symbol read that carries its prefix
    // (a template may carry one kind only; kinds sharing a prefix are one).
    std::vector<QString> differences(embedded.size());
    std::vector<bool> found(embedded.size(), false);
    for (std::size_t i = 0; i < embedded.size(); ++i) {
        const EmbeddedCode &code = embedded[i];
        // A code without a prefix or a field has nothing to look for and counts as found.
        if (code.prefix.isEmpty() || code.field.isEmpty()) {
            found[i] = true;
            continue;
        }
        for (const QString &read : std::as_const(digitsRead)) {
            // The name is taken up to the first '=' and the digits after it.
            const QString name = read.section(QLatin1Char('='), 0, 0);
            const QString digits = read.section(QLatin1Char('='), 1);
            // Only texts made wholly of digits and starting with the prefix are candidates. The
            // first that matches settles the code; the first that differs supplies its message.
            if (digits.isEmpty() || !digits.startsWith(code.prefix) || onlyDigits(digits) != digits)
                continue;
            const QString why = compareEmbedded(digits, code);
            if (why.isEmpty()) {
                found[i] = true;
                break;
            }
            if (differences[i].isEmpty())
                differences[i] = QStringLiteral("El código de barras «%1» se lee %2: %3. No se "
                                                "imprimió la etiqueta.")
                                     .arg(name, digits, why);
        }
    }
    for (std::size_t i = 0; i < embedded.size(); ++i) {
        // A code with no candidate at all is passed over, since the template may not carry that
        // kind. A differing code stops the label only if no found code shares its prefix.
        if (found[i] || differences[i].isEmpty())
            continue;
        bool sibling = false;
        for (std::size_t j = 0; j < embedded.size(); ++j)
            sibling = sibling || (j != i && found[j] && embedded[j].prefix == embedded[i].prefix);
        if (!sibling)
            stop(differences[i]);
    }
    // Covers painting, decoding and comparing, in milliseconds with fractions.
    result.milliseconds = double(timer.nsecsElapsed()) / 1e6;
    return result;
}

} // namespace pesavanti::readback
