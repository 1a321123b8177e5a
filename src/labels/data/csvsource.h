#pragma once

#include "labels/data/datasource.h"

#include <QChar>

#include <optional>

namespace pesavanti::labels::data {

enum class CsvEncoding { Utf8, Windows1252 };

// A CSV file as a dataset: a header row of field names, then one row per
// record. The encoding is UTF-8 (with or without BOM) when every byte reads
// as UTF-8, else Windows-1252; the separator is ";", tab or "," (the one the
// header uses most, ";" first on a tie) unless given. Fields may be quoted
// ("a;b", "say ""hi""", line breaks inside); blank lines are skipped.
// Opening reads the whole file once, so every fault is told before a label
// prints: an empty file, a header without a name or with a name twice, a
// quote left open, and a row whose field count differs from the header's
// name the file and the line. Rows are read again, streamed, at each pass.
class CsvSource final : public DataSource {
public:
    explicit CsvSource(const QString &path, std::optional<QChar> separator = std::nullopt);

    QStringList fields() const override { return m_fields; }
    std::unique_ptr<RowCursor> rows() const override;
    qint64 rowCount() const override { return m_rowCount; }
    QString description() const override;

    QChar separator() const { return m_separator; }
    CsvEncoding encoding() const { return m_encoding; }

private:
    QString m_path;
    QChar m_separator;
    CsvEncoding m_encoding = CsvEncoding::Utf8;
    QStringList m_fields;
    qint64 m_rowCount = 0;
};

} // namespace pesavanti::labels::data
