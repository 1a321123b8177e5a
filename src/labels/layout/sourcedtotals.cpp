/*
 * Keeps running totals for aggregate calls over bands while a report prints. The constructor
 * gathers the template's calls once, registering each distinct function, band and expression a
 * single time. start marks a band as begun. add is called for each printed instance of a band: it
 * counts the instance and feeds each of the band's calls into two tallies, one for the whole
 * report and one the caller passes in. value then answers a call from one of those tallies. Band
 * names are compared in lower case throughout.
 */
#include "labels/layout/sourcedtotals.h"

#include "common/error.h"
#include "labels/expr/expressionfunctions.h"

#include <algorithm>

namespace pesavanti::labels {

namespace {

// Calls are looked for in the text of expression-enabled text objects and barcodes, in the
// expression of barcodes and check boxes, and recursively in cells.
void collect(const std::vector<ReportObject> &objects, QList<AggregateCall> &calls)
{
    for (const ReportObject &object : objects) {
        if (object.kind == ObjectKind::Text && object.allowExpressions)
            calls << aggregateCallsIn(object.text, false);
        if (object.kind == ObjectKind::Barcode)
            calls << aggregateCallsIn(object.text, false);
        if (object.kind == ObjectKind::Barcode || object.kind == ObjectKind::CheckBox)
            calls << aggregateCallsIn(object.expression, true);
        collect(object.cells, calls);
    }
}

} // namespace

SourcedTotals::SourcedTotals(const std::vector<Page> &pages, const QList<Variable> &variables)
{
    QList<AggregateCall> found;
    for (const Page &page : pages) {
        collect(page.objects, found);
        for (const Band &band : page.bands)
            collect(band.objects, found);
    }
    // Variable values count too; categories are skipped.
    for (const Variable &variable : variables) {
        if (!variable.isCategory())
            found << aggregateCallsIn(variable.value, true);
    }
    QSet<QString> seen;
    for (const AggregateCall &call : found) {
        // COUNT needs no tally, because value answers it from the printed counts. Duplicate calls,
        // by key, are registered once.
        if (call.function == QLatin1String("COUNT") || seen.contains(key(call)))
            continue;
        seen.insert(key(call));
        // Indexes into m_calls, grouped by lower-cased band name, so add reads only the calls of
        // the band being printed.
        m_callsOfBand[call.band.toLower()] << m_calls.size();
        m_calls << call;
    }
}

// Joins function, lower-cased band and expression with newlines; the expression keeps its letter
// case.
QString SourcedTotals::key(const AggregateCall &call)
{
    return call.function + QLatin1Char('\n') + call.band.toLower() + QLatin1Char('\n')
        + call.expression;
}

void SourcedTotals::start(const QString &band)
{
    m_started.insert(band.toLower());
}

void SourcedTotals::add(const QString &band, const EvaluationContext &context, Totals &sheet)
{
    const QString name = band.toLower();
    // Each printed instance is counted in both scopes, whether or not the band has calls.
    ++m_report.printed[name];
    ++sheet.printed[name];
    for (const qsizetype index : m_callsOfBand.value(name)) {
        const AggregateCall &call = m_calls[index];
        QString fault;
        std::optional<double> number;
        try {
            const QVariant value = evaluate(call.expression, context);
            // Null values and blank text are skipped: they neither add a value nor cause a fault.
            // Booleans, lists and text that is not a number record a fault naming the row.
            if (!expr::isNull(value) && !(expr::isText(value) && value.toString().trimmed().isEmpty())) {
                number = expr::isBool(value) || expr::isList(value) ? std::nullopt
                                                                    : expr::toNumber(value);
                if (!number)
                    fault = QStringLiteral("%1 solo suma números, no «%2» (fila %3)")
                                .arg(call.function, valueToText(value))
                                .arg(context.line);
            }
        } catch (const Error &error) {
            fault = error.message();
        }
        // The same value goes into the report tally and the sheet tally. Only the first fault per
        // tally is kept, and a faulty value adds nothing.
        for (Totals *totals : {&m_report, &sheet}) {
            Totals::Tally &tally = totals->tallies[key(call)];
            if (!fault.isEmpty() && tally.fault.isEmpty())
                tally.fault = fault;
            if (!number)
                continue;
            // The first value sets both low and high.
            tally.low = tally.values == 0 ? *number : std::min(tally.low, *number);
            tally.high = tally.values == 0 ? *number : std::max(tally.high, *number);
            tally.sum += *number;
            ++tally.values;
        }
    }
}

std::optional<QVariant> SourcedTotals::value(const AggregateCall &call, const Totals *scope) const
{
    // Gives no value until start has been called for the band.
    if (!m_started.contains(call.band.toLower()))
        return std::nullopt;
    // A null scope reads the whole report's totals.
    const Totals &totals = scope ? *scope : m_report;
    if (call.function == QLatin1String("COUNT"))
        return QVariant(double(totals.printed.value(call.band.toLower())));
    bool known = false;
    for (const qsizetype index : m_callsOfBand.value(call.band.toLower()))
        known = known || key(m_calls[index]) == key(call);
    // A call that was not found in the template at construction has no tally and is refused.
    if (!known)
        throw Error(QStringLiteral("%1 sobre «%2» no se puede calcular: la expresión no estaba en "
                                   "la plantilla al empezar")
                        .arg(call.function, call.band));
    const Totals::Tally tally = totals.tallies.value(key(call));
    if (!tally.fault.isEmpty())
        throw Error(tally.fault);
    // A tally with no values gives 0 for every function, which also avoids dividing by zero in
    // AVG.
    if (tally.values == 0)
        return QVariant(0.0);
    if (call.function == QLatin1String("SUM"))
        return QVariant(tally.sum);
    if (call.function == QLatin1String("AVG"))
        return QVariant(tally.sum / double(tally.values));
    return QVariant(call.function == QLatin1String("MIN") ? tally.low : tally.high);
}

} // namespace pesavanti::labels
