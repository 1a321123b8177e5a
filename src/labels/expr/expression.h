#pragma once

// Expressions (labels/expr/): the lexer, parser and evaluator of the
// [expressions] in texts, their function library, number and date formats,
// and the display formats of text objects. Uses the template model only.

#include "labels/expr/datetimevalue.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace pesavanti::labels {

// Gives the expression text stored for a variable name (compared without
// regard to letter case), or nothing when no such variable exists.
using VariableLookup = std::function<std::optional<QString>(const QString &name)>;

// Evaluation steps (values computed, variables and functions called) that
// evaluations may still take; a template that needs more is refused, so a
// hostile one cannot hang the station.
struct WorkBudget {
    qint64 remaining = 0;
};

// Longest text an expression may build: more than any label shows, small
// enough for memory.
inline constexpr qsizetype MaxExpressionText = 1'000'000;

// The rows the layout is on while data bands print: for each dataset with a
// source, its current row. Expressions read fields through it ([DS."FIELD"],
// and a bare [column] of a row being printed); the script reads RecNo and Eof.
class DatasetRows {
public:
    virtual ~DatasetRows() = default;
    // Whether the dataset (name compared without regard to letter case) has
    // a source of rows.
    virtual bool hasSource(const QString &dataset) const = 0;
    // The field of the dataset's current row: a text (CSV and the like keep
    // numbers as text), an empty QVariant when the dataset has no source or
    // is not on a row, nothing when the source has no such field.
    virtual std::optional<QVariant> field(const QString &dataset, const QString &field) const = 0;
    // A column of the row a data band is printing now, by its bare name
    // (user datasets: [model] reads the column "model"); nothing when no row
    // being printed has it.
    virtual std::optional<QVariant> column(const QString &name) const = 0;
    // The current row's number from 0 (RecNo), and whether the dataset has
    // gone past its last row (Eof; also true for a dataset without rows).
    virtual int recNo(const QString &dataset) const = 0;
    virtual bool eof(const QString &dataset) const = 0;
};

// An aggregate over a data band as an expression writes it:
// SUM(<DS."PRECIO">, MasterData1) is {"SUM", "MasterData1", "<DS.\"PRECIO\">"};
// COUNT has no expression.
struct AggregateCall {
    QString function; // SUM, AVG, MIN, MAX or COUNT, in capitals
    QString band;
    QString expression; // the aggregated expression's text, trimmed
};

// The aggregate calls over a named band in the [expressions] of a text (in
// `text` itself when `whole`), nested ones and those inside <...> included;
// an expression that does not parse has none.
QList<AggregateCall> aggregateCallsIn(const QString &text, bool whole);

// What expressions read besides the template's variables: the engine's
// system variables and the report being prepared.
struct EvaluationContext {
    VariableLookup variables;

    int page = 1; // Page and Page#
    int totalPages = 1; // TotalPages and TotalPages#
    int line = 1; // Line and Line#: the row of the data band being printed
    QString copyName; // CopyName#
    QDateTime started = QDateTime::currentDateTime(); // Date, Time and Now
    QVariant value; // Value: the value of the text's previous [expression]

    // The datasets' current rows while data bands print; unset: no dataset
    // has data, and its fields are empty.
    const DatasetRows *rows = nullptr;
    // Whether the template names a dataset (its list of datasets, a band or
    // an object bound to it). A field of a named dataset without a source is
    // empty, a field of any other is an error that names the dataset. Unset:
    // every dataset is named.
    std::function<bool(const QString &dataset)> namesDataset;
    // The rows a data band of the template prints (0 when it is bound to a
    // dataset, which has no data), or nothing when there is no such band;
    // SUM, COUNT, AVG, MIN and MAX run over them. Unset: no bands.
    std::function<std::optional<int>(const QString &band)> bandRows;
    // Aggregates over a data band whose rows come from a source are counted
    // by the layout as the band prints (the rows are read once): their value
    // so far, or nothing for a band not counted so (bandRows decides then).
    // May throw pesavanti::Error (a row whose value is not a number).
    std::function<std::optional<QVariant>(const AggregateCall &call)> sourcedAggregate;

    // Set to true when an expression reads TotalPages or TotalPages#, so
    // the report is prepared a second time with the count known.
    bool *readsTotalPages = nullptr;
    // Shared by the evaluations of one report; unset: each evaluation has
    // DefaultWork steps of its own.
    WorkBudget *budget = nullptr;
    static constexpr qint64 DefaultWork = 2'000'000;
};

// Evaluates one expression of a template, as the report engine reads it:
// - values: text constants in apostrophes (a doubled apostrophe inside
//   stands for one; #13 and the like add a character by its code), numbers
//   with "." as decimal separator, True and False, [a, b] lists (for Format);
// - variables: <NAME> and bare NAME (a variable's stored value is itself an
//   expression, an empty one gives an empty text), the system variables
//   Page, Page#, TotalPages, TotalPages#, Line, Line#, CopyName#, Date,
//   Time, Now and Value; dataset fields <DS."FIELD"> and DS."FIELD" (from
//   the dataset's current row; empty when it has no source), a bare column
//   of the row being printed (before the template's variables);
//   <expression> in angle brackets;
// - operators as Pascal ranks them: not and unary minus; * / div mod and;
//   + - or xor; = <> < > <= >=. "+" joins texts and adds numbers; a text
//   that reads as a number counts as that number beside a number. A date
//   plus a number of days is a date; two dates subtract to days.
// - functions (expressionfunctions.h), IIF(condition, a, b) (only the
//   chosen branch is evaluated) and the aggregates SUM(expr, Band), AVG,
//   MIN, MAX, COUNT(Band), which run over the band's rows (none when its
//   dataset is not supplied: 0).
// The result is a QString, double, bool, DateTimeValue, QVariantList or an
// empty QVariant (a field without data). Throws pesavanti::Error with a
// Spanish message naming the expression on any error, a variable that refers
// to itself and too much work or text included.
QVariant evaluate(const QString &expression, const EvaluationContext &context);
QVariant evaluate(const QString &expression, const VariableLookup &lookup);

// A value as a text object shows it: texts as they are, numbers in the
// general format (shortest form, up to 15 significant digits), True and
// False, dates as dd/mm/yyyy (with the time unless midnight), nothing for a
// field without data.
QString valueToText(const QVariant &value);

// Turns the value of one [expression] into the text shown, e.g. to apply a
// text object's display format.
using ValueFormatter = std::function<QString(const QVariant &value)>;

// The text of a text object with every [expression] replaced by its value as
// text (through `format` when given, else valueToText). Brackets inside text
// constants and nested brackets belong to the expression. An expression may
// end in its own display format: "[<PESO> #n%2.3f]", "[<X> #n#,##0.00]",
// "[Date #ddd/mm/yyyy]", "[<F> #bNo,Sí]". Value in an expression is the value
// of the previous one. Throws pesavanti::Error on the first expression that
// cannot be evaluated, on a "[" without its "]" and on a text longer than
// MaxExpressionText.
QString expandText(const QString &text, const EvaluationContext &context,
                   const ValueFormatter &format = {});
QString expandText(const QString &text, const VariableLookup &lookup,
                   const ValueFormatter &format = {});

} // namespace pesavanti::labels
