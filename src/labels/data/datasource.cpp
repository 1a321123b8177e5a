#include "labels/data/datasource.h"

namespace pesavanti::labels::data {

std::optional<int> DataSource::fieldIndex(const QString &name) const
{
    const QStringList names = fields();
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return std::nullopt;
}

void DataSources::set(const QString &dataset, std::shared_ptr<const DataSource> source)
{
    if (source)
        m_sources.insert(dataset.toLower(), {dataset, std::move(source)});
    else
        m_sources.remove(dataset.toLower());
}

const DataSource *DataSources::find(const QString &dataset) const
{
    const auto found = m_sources.constFind(dataset.toLower());
    return found == m_sources.constEnd() ? nullptr : found->second.get();
}

QStringList DataSources::datasets() const
{
    QStringList names;
    for (const auto &entry : m_sources)
        names << entry.first;
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace pesavanti::labels::data
