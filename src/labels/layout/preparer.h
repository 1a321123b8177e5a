#pragma once

// Layout (labels/layout/): from a template and its variables to prepared
// pages: bands stacked on pages, expressions evaluated, scripts run, rich text
// and tables laid out. Uses the model, expressions, scripts and painting's
// prepared pages.

#include "labels/data/datasource.h"
#include "labels/expr/expression.h"
#include "labels/model/template.h"
#include "labels/paint/preparedpage.h"

#include <functional>

namespace pesavanti::labels {

// One label printed from a data row: its dataset, where the row comes from
// ("línea 12") and its values by column name. What prints from data is
// recorded through this (the station's journal of printed labels).
struct DataLabel {
    QString dataset;
    QString origin;
    QStringList fields;
    QStringList values;
    QStringList barcodes; // the data each barcode of the label encodes, in drawing order
};

// What a preparation may be given besides the template and its variables.
struct PrepareOptions {
    // A barcode whose data comes out empty draws nothing and is listed in
    // PreparedReport::notices, as the report engine does; with this set (the
    // station's own weigh label, which must carry its code) it is an error
    // like any other barcode fault.
    bool refuseEmptyBarcodes = false;
    // The sources of the template's datasets: a data band bound to a dataset
    // with a source prints once per row (times the copies column); one
    // without a source prints nothing and PreparedReport::notices says so.
    const data::DataSources *sources = nullptr;
    data::DataPrintOptions data;
    // When set, each page goes here as soon as it is complete, and
    // PreparedReport::pages stays empty: memory does not grow with the rows.
    std::function<void(PreparedPage &&page)> pageDone;
    // Asked before each data row: true stops the preparation, which then
    // ends with PreparedReport::cancelled set.
    std::function<bool()> cancelled;
    // After each data row: the rows done so far.
    std::function<void(qint64 rows)> progress;
    // Each label printed from a data row, in print order.
    std::function<void(const DataLabel &label)> labelPrinted;
};

// Looks variables up among the template's declared variables (names compared
// without regard to letter case; categories are not variables), as they are
// when it is called.
VariableLookup variablesOf(const Template &reportTemplate);

// The names of the pages that subreports print (as stored in their objects).
QStringList subreportPages(const Template &reportTemplate);

// Builds the pages of a template. On each report page the bands are stacked
// one after another inside the margins: the report title, the page header
// (again at the top of every further sheet), the master data band (RowCount times when it has no
// dataset; none when it is bound to one, as the station supplies no data, and then its
// expressions are not evaluated), the summary, each followed by the child band it names; the page
// footer sits at the foot of the page. Other bands need data a label does not have and are not
// printed, nor are hidden bands and objects. Objects placed directly on the
// page keep their place inside the margins. A band that does not fit below
// the previous ones starts a new page. Text objects get their [expressions]
// evaluated (through their display format) and barcode objects their data
// encoded; an object that cannot be made keeps its error text and adds it to
// PreparedReport::errors, and preparing goes on. Expressions see the page
// number, the data band's row, one start time for Date, Time and Now, and
// the total of pages (a second pass runs when an expression reads it). A
// report that would pass 1000 pages, 100000 bands printed, 200000 objects,
// ten million characters of text or its evaluation work stops there with a
// message in PreparedReport::errors.
// Tables print their cells as text objects; check boxes take their state
// from their expression; rich text becomes formatted text with its
// [expressions] evaluated. A subreport prints its page's bands in its place,
// and that page is not printed on its own. Objects that put nothing on paper
// (data components) are left out; an object this engine cannot draw, or a
// picture stored in a form it cannot read, is an error like an expression's.
// The template's script runs while the report is built (templatescript.h):
// what it changes is what prints, and its fault comes first in
// PreparedReport::errors.
// When nothing at all prints, PreparedReport::notices says why: every page
// hidden, or the content all in data bands that have no rows.
//
// With data (PrepareOptions::sources), the bounds on pages, bands, objects,
// text and work apply to each data row rather than to the whole report, so a
// batch of any length prints while a runaway row still stops.
PreparedReport prepareReport(const Template &reportTemplate, const VariableLookup &lookup,
                             const PrepareOptions &options = {});

} // namespace pesavanti::labels
