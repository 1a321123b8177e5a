// Template files as the loader reads them: any bytes load or are refused
// with an Error; what loads saves again.
#include "common/error.h"
#include "labels/model/template.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const pesavanti::labels::Template loaded
            = pesavanti::labels::Template::fromXml(bytes, QStringLiteral("fuzz.fr3"));
        (void)loaded.toXml();
    } catch (const pesavanti::Error &) {
    }
    return 0;
}
