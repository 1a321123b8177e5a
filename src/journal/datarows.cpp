/*
 * Snapshots any DataSource into memory so that later reads see exactly the rows copied. copyOf
 * drains the source's cursor once and stores each row's origin and one value per declared field.
 * rows() then hands out a Cursor that indexes the stored vector by reference, so a DataRows must
 * outlive its cursors.
 */
#include "journal/datarows.h"

namespace pesavanti::journal {

namespace {

class Cursor final : public labels::data::RowCursor {
public:
    explicit Cursor(const std::vector<DataRows::Row> &rows) : m_rows(rows) { }
    // The cursor starts before the first row, so the first next() moves to index 0; an empty
    // vector answers false at once.
    bool next() override { return ++m_at < qsizetype(m_rows.size()); }
    QString value(int column) const override { return m_rows[m_at].values.value(column); }
    QString origin() const override { return m_rows[m_at].origin; }

private:
    const std::vector<DataRows::Row> &m_rows;
    qsizetype m_at = -1;
};

} // namespace

DataRows::DataRows(QStringList fields, QString description)
    : m_fields(std::move(fields)), m_description(std::move(description))
{
}

std::shared_ptr<const DataRows> DataRows::copyOf(const labels::data::DataSource &source)
{
    auto copy = std::make_shared<DataRows>(source.fields(), source.description());
    // Only as many values as declared fields are read, so every stored Row has exactly that many
    // values, whatever the source's cursor could give.
    const int columns = int(copy->m_fields.size());
    const auto cursor = source.rows();
    while (cursor->next()) {
        Row row {cursor->origin(), {}};
        row.values.reserve(columns);
        for (int column = 0; column < columns; ++column)
            row.values << cursor->value(column);
        copy->append(std::move(row));
    }
    return copy;
}

std::unique_ptr<labels::data::RowCursor> DataRows::rows() const
{
    return std::make_unique<Cursor>(m_rows);
}

} // namespace pesavanti::journal
