/*
 * Turns the text a scale sends into a ScaleReading. readFigure parses a signed decimal figure and
 * an optional unit into kilograms and the size of one step of its last decimal. readingWithout
 * builds the reading for a state that has no weight, with its Spanish reason. printableFrame
 * renders raw bytes so they can be quoted in those reasons, and readFigure uses both for each way
 * a figure can fail.
 */
#include "scale/scalereading.h"

#include <cmath>

namespace pesavanti {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are stripped; CR, LF and other control bytes stay part of the text.
QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Kilograms per unit, for the units scales send.
std::optional<double> unitFactor(QByteArrayView unit)
{
    // The unit is compared after lower-casing, so "KG", "Kg" and "kg" all give 1.0.
    const QByteArray lower = unit.toByteArray().toLower();
    if (lower == "kg")
        return 1.0;
    if (lower == "g")
        return 0.001;
    // The factor for "lb" is the exact international pound in kilograms.
    if (lower == "lb")
        return 0.45359237;
    return std::nullopt;
}

} // namespace

ScaleReading readingWithout(ScaleState state, const QString &detail)
{
    ScaleReading reading;
    reading.state = state;
    // Each state without a weight gets a base text; Stable gets none.
    switch (state) {
    case ScaleState::OverCapacity:
        reading.reason = QStringLiteral("La báscula está sobrecargada (más peso del que admite).");
        break;
    case ScaleState::UnderZero:
        reading.reason = QStringLiteral("La báscula marca menos de cero.");
        break;
    case ScaleState::OutsideZeroRange:
        reading.reason = QStringLiteral("La báscula está fuera del rango de cero.");
        break;
    case ScaleState::ScaleError:
        reading.reason = QStringLiteral("La báscula informa un error");
        break;
    case ScaleState::Unreadable:
        reading.reason = QStringLiteral("La respuesta de la báscula no se puede leer");
        break;
    case ScaleState::Moving:
        reading.reason = QStringLiteral("La báscula no está estable.");
        break;
    case ScaleState::Stable:
        break;
    }
    // A detail takes the place of the final period, e.g. ScaleError with detail "ES" gives "La
    // báscula informa un error (ES).". Without a detail, a base text that lacks a period gets one.
    if (!detail.isEmpty()) {
        if (reading.reason.endsWith(QLatin1Char('.')))
            reading.reason.chop(1);
        reading.reason += QStringLiteral(" (%1).").arg(detail);
    } else if (!reading.reason.endsWith(QLatin1Char('.'))) {
        reading.reason += QLatin1Char('.');
    }
    return reading;
}

ScaleReading readFigure(QByteArrayView text, QByteArrayView defaultUnit)
{
    const QByteArrayView figure = trimmed(text);
    qsizetype i = 0;
    bool negative = false;
    // One sign is allowed, and blanks may follow it, so "- 0.5" reads as -0.5 and "+0001.25" as
    // 1.25.
    if (i < figure.size() && (figure[i] == '+' || figure[i] == '-')) {
        negative = figure[i] == '-';
        ++i;
        while (i < figure.size() && isBlank(figure[i]))
            ++i;
    }
    const qsizetype digitsStart = i;
    while (i < figure.size() && isDigit(figure[i]))
        ++i;
    // integerDigits and decimals count the digits on each side of the point, and the point itself
    // is optional.
    const qsizetype integerDigits = i - digitsStart;
    int decimals = 0;
    if (i < figure.size() && figure[i] == '.') {
        ++i;
        while (i < figure.size() && isDigit(figure[i])) {
            ++i;
            ++decimals;
        }
    }
    // A figure needs at least one digit on either side of the point: ".5" and "5." are read, while
    // ".", "-" and "kg" are not.
    if (integerDigits + decimals == 0)
        return readingWithout(ScaleState::Unreadable,
                              QStringLiteral("«%1» no es un peso").arg(printableFrame(text)));
    const QByteArray number = figure.sliced(digitsStart, i - digitsStart).toByteArray();
    // Whatever follows the figure, trimmed, is the unit: "2.75lb" gives "lb" and "100.00 g" gives
    // "g".
    QByteArrayView unit = trimmed(figure.sliced(i));
    // defaultUnit is used only when nothing follows the figure; a unit that is sent always wins.
    if (unit.isEmpty())
        unit = defaultUnit;
    if (unit.isEmpty())
        return readingWithout(ScaleState::Unreadable,
                              QStringLiteral("«%1» no dice la unidad").arg(printableFrame(text)));
    const std::optional<double> factor = unitFactor(unit);
    if (!factor)
        return readingWithout(ScaleState::Unreadable,
                              QStringLiteral("unidad desconocida «%1»").arg(printableFrame(unit)));

    ScaleReading reading;
    reading.state = ScaleState::Stable;
    const double value = number.toDouble();
    // Example: "100.00 g" gives value 100 and factor 0.001, so kg is 0.1.
    reading.kg = (negative ? -value : value) * *factor;
    // The step is 10^-decimals in the sent unit, then converted. For "100.00 g" that is 0.01 ×
    // 0.001 = 0.00001 kg. For "5." it is one whole unit.
    reading.stepKg = std::pow(10.0, -decimals) * *factor;
    return reading;
}

QString printableFrame(QByteArrayView bytes)
{
    QString text;
    for (const char byte : bytes) {
        // The byte is cast to unsigned so that bytes of 0x80 and above compare as large values and
        // print as their Latin-1 characters.
        const auto c = static_cast<unsigned char>(byte);
        switch (c) {
        case 0x02:
            text += QStringLiteral("<STX>");
            break;
        case 0x03:
            text += QStringLiteral("<ETX>");
            break;
        case '\r':
            text += QStringLiteral("<CR>");
            break;
        case '\n':
            text += QStringLiteral("<LF>");
            break;
        default:
            // Any other control byte, and DEL, prints as two lowercase hex digits in angle
            // brackets, e.g. DEL as "<7f>".
            if (c < 0x20 || c == 0x7f)
                text += QStringLiteral("<%1>").arg(c, 2, 16, QLatin1Char('0'));
            else
                text += QChar(c); // Latin-1
        }
    }
    return text;
}

} // namespace pesavanti
