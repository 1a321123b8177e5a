#pragma once

// Layout (labels/layout/): from a template and its variables to prepared
// pages: bands stacked on pages, expressions evaluated, scripts run, rich text
// and tables laid out. Uses the model, expressions, scripts and painting's
// prepared pages.

#include "labels/expr/expression.h"
#include "labels/model/template.h"
#include "labels/paint/preparedpage.h"

namespace pesavanti::labels {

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
PreparedReport prepareReport(const Template &reportTemplate, const VariableLookup &lookup);

} // namespace pesavanti::labels
