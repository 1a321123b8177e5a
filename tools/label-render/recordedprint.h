#pragma once

#include "commandline.h"

namespace pesavanti::labels {
class Report;
}

namespace pesavanti::labelrender {

// Prints labels from data on the printer set in the report, recorded in the
// station's journal (where the module preferences say) like the station's
// own: one entry per label with its row, committed before the job is sent.
// The journal is opened as --usuario (else SYSDBA) with the password in
// PESAVANTI_JOURNAL_PASSWORD (a server journal needs it). Throws
// pesavanti::Error (Spanish); nothing prints when the journal cannot be
// written.
void printFromDataRecorded(labels::Report &report, const CommandLine &commandLine);

} // namespace pesavanti::labelrender
