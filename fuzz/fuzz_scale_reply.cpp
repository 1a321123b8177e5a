// Replies of the scale as the serial line delivers them, in pieces: the
// first byte of each piece gives its length. The reader gives a weight text
// at most once per request, never longer than a weight text.
#include "scale/scalereply.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    pesavanti::ScaleReply reply;
    int given = 0;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at] % 16, size - at - 1);
        const QByteArray piece(reinterpret_cast<const char *>(data + at + 1), qsizetype(length));
        at += length + 1;
        if (const std::optional<QString> weight = reply.append(piece)) {
            if (++given > 1 || weight->size() > pesavanti::ScaleReply::WeightLength)
                std::abort();
            (void)pesavanti::readWeight(*weight);
        }
        if (length == 0) {
            reply.restart();
            given = 0;
        }
    }
    return 0;
}
