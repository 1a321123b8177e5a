#pragma once

#include "labels/data/datasource.h"

#include <vector>

namespace pesavanti::journal {

// Rows held in memory as a dataset: a batch prints from a copy of its
// sources taken once, so that the labels recorded before the print are the
// labels printed, and a reprint prints the one row it recorded.
class DataRows final : public labels::data::DataSource {
public:
    struct Row {
        QString origin;
        QStringList values;
    };

    DataRows(QStringList fields, QString description);
    // Every row of `source`, read once.
    static std::shared_ptr<const DataRows> copyOf(const labels::data::DataSource &source);

    void append(Row row) { m_rows.push_back(std::move(row)); }

    QStringList fields() const override { return m_fields; }
    std::unique_ptr<labels::data::RowCursor> rows() const override;
    qint64 rowCount() const override { return qint64(m_rows.size()); }
    QString description() const override { return m_description; }

private:
    QStringList m_fields;
    QString m_description;
    std::vector<Row> m_rows;
};

} // namespace pesavanti::journal
