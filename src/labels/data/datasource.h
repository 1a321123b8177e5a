#pragma once

// Data (labels/data/): sources of rows for a template's datasets (a CSV file
// here; the ERP's articles elsewhere, through the same interface). The layout
// asks a source for its rows and never knows where they come from. Uses the
// model and expressions only.

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace pesavanti::labels::data {

// One pass over a source's rows, from the first. Values are texts: numbers
// stay text until an expression uses them as numbers.
class RowCursor {
public:
    virtual ~RowCursor() = default;
    // Moves to the next row (the first on the first call); false past the
    // last. Throws pesavanti::Error (Spanish) when the source fails midway.
    virtual bool next() = 0;
    // The value of a column of the current row (by its index in fields()).
    virtual QString value(int column) const = 0;
    // Where the current row comes from, for messages and the journal
    // ("línea 12", "artículo 1001").
    virtual QString origin() const = 0;
};

class DataSource {
public:
    virtual ~DataSource() = default;
    // The column names, in the source's order.
    virtual QStringList fields() const = 0;
    // A fresh pass from the first row; a source may be read many times.
    virtual std::unique_ptr<RowCursor> rows() const = 0;
    // The number of rows, as known when the source was opened.
    virtual qint64 rowCount() const = 0;
    // What the user chose ("archivo precios.csv", "artículos del ERP").
    virtual QString description() const = 0;

    // The index of a field (compared without regard to letter case), or
    // nothing.
    std::optional<int> fieldIndex(const QString &name) const;
};

// The sources of a report's datasets, by dataset name (compared without
// regard to letter case).
class DataSources {
public:
    void set(const QString &dataset, std::shared_ptr<const DataSource> source);
    const DataSource *find(const QString &dataset) const;
    bool isEmpty() const { return m_sources.isEmpty(); }
    QStringList datasets() const;

private:
    QHash<QString, std::pair<QString, std::shared_ptr<const DataSource>>> m_sources;
};

// How a report prints from data: the column that gives each row's number of
// labels and where on a partly used sheet the first label goes.
struct DataPrintOptions {
    // A column of whole numbers (0 skips the row); empty: the column named
    // COPIAS when a source has one, else one label per row.
    QString copiesColumn;
    // "Empezar en la etiqueta N": the first N-1 places of the first sheet
    // stay blank (from 1).
    int startAt = 1;
    // Rows to lay out at most (0: all).
    qint64 maxRows = 0;
    // The report's own copy count, when it prints: each row's labels are
    // this many times its copies column's.
    int reportCopies = 1;
};

} // namespace pesavanti::labels::data
