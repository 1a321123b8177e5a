// Replies of the scale as the serial line delivers them: the first byte picks
// the protocol's reader, the rest arrives one byte at a time. A reader finds
// a frame only within the bytes it was given, says what it means with a
// finite weight, and means the same once more bytes follow (a line's end may
// take one byte more: CR, then LF).
#include "scale/scalereaders.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace pesavanti;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const ScaleReader readers[]
        = {readStandardFrame, read8217Frame, readSicsFrame, readContinuousFrame};
    const ScaleReader reader = readers[data[0] % 4];
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    std::optional<ScaleFrame> first;
    for (qsizetype received = 0; received <= bytes.size(); ++received) {
        const std::optional<ScaleFrame> frame = reader(bytes.first(received));
        if (!frame)
            continue;
        if (frame->length <= 0 || frame->length > received)
            std::abort();
        const ScaleReading &reading = frame->reading;
        if (reading.hasWeight() && !std::isfinite(reading.kg))
            std::abort();
        if (!reading.hasWeight() && reading.state != ScaleState::Unreadable
            && reading.reason.isEmpty())
            std::abort();
        if (!first)
            first = frame;
        else if (frame->length < first->length || frame->length > first->length + 1
                 || !(frame->reading == first->reading))
            std::abort();
    }
    return 0;
}
