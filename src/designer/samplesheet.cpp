/*
 * Builds the preview data for a sheet of labels: one data source of blank rows, registered under
 * the sheet dataset, with one row per label position. The rows carry no fields, so each label
 * shows only the variables' sample values.
 */
#include "designer/samplesheet.h"

#include "designer/pagesetup.h"

#include <algorithm>
#include <memory>

namespace pesavanti::designer {

namespace {

// Rows without fields: each label of a data band shows the variables'
// samples.
class BlankRows final : public labels::data::DataSource {
public:
    explicit BlankRows(qint64 count) : m_count(count) {}
    QStringList fields() const override { return {}; }
    qint64 rowCount() const override { return m_count; }
    QString description() const override { return QStringLiteral("valores de muestra"); }
    std::unique_ptr<labels::data::RowCursor> rows() const override
    {
        return std::make_unique<Cursor>(m_count);
    }

private:
    class Cursor final : public labels::data::RowCursor {
    public:
        explicit Cursor(qint64 count) : m_left(count) {}
        // The post-decrement means a count of 3 yields true three times, then false.
        bool next() override { return m_left-- > 0; }
        QString value(int) const override { return {}; }
        QString origin() const override { return QStringLiteral("muestra"); }

    private:
        qint64 m_left;
    };
    qint64 m_count;
};

} // namespace

labels::data::DataSources sampleSheetRows(const labels::Template &reportTemplate)
{
    labels::data::DataSources sources;
    // The model's bands (a band made in this session has no file element yet).
    qint64 perSheet = 0;
    for (const labels::Page &page : reportTemplate.pages()) {
        for (const labels::Band &band : page.bands) {
            if (band.dataSetName.compare(SheetDataset, Qt::CaseInsensitive) != 0)
                continue;
            const LabelGrid grid = pageSetupOf(page).grid;
            // Keeps the largest grid among the matching bands, and at least 1. A 3 × 8 grid gives
            // 24 rows; a grid with 0 columns still gives one row.
            perSheet = std::max<qint64>({perSheet, 1, qint64(grid.columns) * grid.rows});
        }
    }
    // When no band reads the sheet dataset, perSheet stays 0 and the sources remain empty.
    if (perSheet > 0)
        sources.set(SheetDataset, std::make_shared<BlankRows>(perSheet));
    return sources;
}

} // namespace pesavanti::designer
