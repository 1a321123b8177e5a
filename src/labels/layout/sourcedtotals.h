#pragma once

#include "labels/expr/expression.h"
#include "labels/model/template.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace pesavanti::labels {

// SUM, AVG, MIN, MAX and COUNT over data bands whose rows come from a source
// (a CSV file, the ERP): the rows are read once, so each aggregate the
// template uses adds its value as the band prints, and a footer, the summary
// or a page footer shows the total so far.
class SourcedTotals {
public:
    // What one scope has added: the whole report, or one sheet (page footers
    // total their own sheet, as the report engine does).
    struct Totals {
        struct Tally {
            qint64 values = 0; // numbers added (empty values are not)
            double sum = 0, low = 0, high = 0;
            QString fault; // the first value that was not a number
        };
        QHash<QString, qint64> printed; // by band, in lower case
        QHash<QString, Tally> tallies; // by call (key())
    };

    // The aggregate calls of the template's texts, barcodes, check boxes and
    // variables.
    SourcedTotals(const std::vector<Page> &pages, const QList<Variable> &variables);

    // The band starts printing the rows of its source: its aggregates count
    // from here.
    void start(const QString &band);
    // The band printed once more, on the current row: each of its aggregates'
    // expressions is evaluated in `context` and added to the report's totals
    // and to `sheet`'s.
    void add(const QString &band, const EvaluationContext &context, Totals &sheet);
    // An aggregate's value in `scope` (the report's totals when null); nothing
    // for a band that does not print from a source. Throws pesavanti::Error
    // for a value that was not a number, or for a call the template did not
    // hold when the report began (a text a script wrote).
    std::optional<QVariant> value(const AggregateCall &call, const Totals *scope) const;

private:
    static QString key(const AggregateCall &call);

    QList<AggregateCall> m_calls; // COUNT left out: bands count their printing
    QHash<QString, QList<qsizetype>> m_callsOfBand; // band in lower case -> indexes in m_calls
    QSet<QString> m_started; // bands in lower case
    Totals m_report;
};

} // namespace pesavanti::labels
