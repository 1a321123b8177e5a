/*
 * Parses one reply frame in the 8217 format. The bytes between STX and CR carry either a weight in
 * kg or, after "?", one status byte. A frame is returned only once both delimiters have arrived.
 * Its length runs up to and including the CR, so the caller can drop the bytes used, including any
 * noise before STX.
 */
#include "scale/scalereaders.h"

namespace pesavanti {

namespace {

constexpr char stx = 0x02;
constexpr char cr = '\r';

// The status byte of a reply without a valid weight.
enum StatusBit : unsigned char {
    InMotion = 0x01,
    OverCapacity = 0x02,
    UnderZero = 0x04,
    OutsideZeroRange = 0x08,
};

ScaleReading readStatus(unsigned char status)
{
    // The status is shown as two hex digits, so 0x30 becomes "30".
    const QString detail = QStringLiteral("estado %1").arg(status, 2, 16, QLatin1Char('0'));
    // A scale in motion is asked again: what it says once settled counts.
    if (status & InMotion)
        return readingWithout(ScaleState::Moving);
    // The bits are tested in order, so when several are set the earlier one wins. A status with
    // none of these bits set is a scale error that names the status.
    if (status & OverCapacity)
        return readingWithout(ScaleState::OverCapacity);
    if (status & UnderZero)
        return readingWithout(ScaleState::UnderZero);
    if (status & OutsideZeroRange)
        return readingWithout(ScaleState::OutsideZeroRange);
    return readingWithout(ScaleState::ScaleError, QStringLiteral("sin peso válido, ") + detail);
}

} // namespace

std::optional<ScaleFrame> read8217Frame(QByteArrayView bytes)
{
    const qsizetype start = bytes.indexOf(stx);
    if (start < 0)
        return std::nullopt;
    const qsizetype end = bytes.indexOf(cr, start + 1);
    if (end < 0)
        return std::nullopt;
    const QByteArrayView body = bytes.sliced(start + 1, end - start - 1);
    ScaleFrame frame;
    frame.length = end + 1;
    if (!body.isEmpty() && body.front() == '?') {
        // Exactly one byte must follow "?". Its top bit is masked off, so 0xB1 reads as 0x31,
        // which means in motion.
        frame.reading = body.size() == 2
            ? readStatus(static_cast<unsigned char>(body[1]) & 0x7f)
            : readingWithout(ScaleState::Unreadable,
                             QStringLiteral("estado «%1» incompleto").arg(printableFrame(body)));
        return frame;
    }
    frame.reading = readFigure(body, "kg");
    return frame;
}

} // namespace pesavanti
