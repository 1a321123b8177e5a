#pragma once

#include "journal/journal.h"
#include "journal/printqueue.h"
#include "readback/readback.h"

#include <functional>
#include <span>
#include <vector>

namespace pesavanti::labels {
class Report;
}

namespace pesavanti::journal {

// Prints a prepared report with its journal entry around it:
//   1. the entry takes the template (name, bytes, hash, and those of the
//      templates it inherits from), its variables, the printer, the copies
//      asked for and every barcode's digits from the report;
//   2. the codes are read back from the page images; a code that does not
//      read back as built is recorded as a failed print and stops it;
//   3. the entry is committed as "sin confirmar" (a journal that cannot be
//      written stops the print: nothing leaves unrecorded);
//   4. the report is printed (`print`, by default report.print()), and the
//      outcome is written: printed with its job, or failed with the error.
//      With a queue, a label for a printer of the print system is handed to
//      the queue instead and the call returns at once (true); the outcome is
//      written when the queue delivers it, and then told to `finished`.
// Throws pesavanti::Error with a Spanish message when the label did not print.
// Gives whether it printed (false: the print dialog was cancelled).
struct PrintRequest {
    JournalEntry entry; // who, what and the amounts; the rest is filled here
    std::function<bool()> print; // empty: report.print()
    // A column of its own that the print adds to its data, not recorded.
    QString ownColumn;
    PrintQueue *queue = nullptr; // with no `print`: where the job is handed off
    // The outcome of a queued job once written: empty when printed, else
    // what the clerk must be told (the print's error, or the journal's).
    std::function<void(const QString &failure)> finished;
};
// The outcome carries the copies that went out (the print dialog's choice).
// A report printed from data (with data sources) is recorded with one entry
// per label, each with its row as variables, its dataset and where the row
// came from: the labels are laid out once beforehand from a copy of the
// sources, the entries committed, then printed from that same copy. Their
// codes are not read back: a sheet's page holds many labels.
// `request.entry` holds the entry as written (a batch's: the last label's)
// when the call returns or throws.
bool printRecorded(Journal &journal, labels::Report &report, PrintRequest &request);

// The text of a text-constant expression ('Pan D''Oro' gives Pan D'Oro);
// empty for any other expression.
QString constantValue(const QString &expression);

// The variables a template was given, in its order (categories left out).
Variables variablesOf(const labels::Report &report);

// The codes with an embedded amount that the variables describe: the price
// code (PREFIJO_PRE, CLAVE_ART, PRECIO_ART_COD) and the weight code
// (PREFIJO_PE, CLAVE_ART, PESO_ART_COD), where a prefix and a field are set.
std::vector<readback::EmbeddedCode> embeddedCodesOf(const Variables &variables);

// This computer's name, for entries.
QString computerName();

} // namespace pesavanti::journal
