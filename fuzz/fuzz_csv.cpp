// CSV files as users give them: any bytes. The reader either refuses the file
// with a message or gives rows of exactly its fields, the same on every pass.
#include "common/error.h"
#include "labels/data/csvsource.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace pesavanti;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("datos.csv"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        const labels::data::CsvSource source(path);
        const qsizetype fields = source.fields().size();
        for (int pass = 0; pass < 2; ++pass) {
            const std::unique_ptr<labels::data::RowCursor> rows = source.rows();
            qint64 count = 0;
            while (rows->next()) {
                for (qsizetype i = 0; i < fields; ++i)
                    (void)rows->value(int(i));
                ++count;
            }
            if (count != source.rowCount())
                std::abort();
        }
    } catch (const Error &) {
        // refused with a message: what users see
    }
    return 0;
}
