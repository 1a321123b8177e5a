#pragma once

#include "journal/journal.h"

namespace pesavanti::journal {

// Prints an entry again, exactly as it was: the template's bytes kept in the
// journal, the same variables, and DUPLICADO set to "DUPLICADO" (templates
// that show it mark the copy; others print unchanged), on the entry's
// printer. The reprint is an entry of its own that names the one reprinted.
// Throws pesavanti::Error (Spanish) when it cannot print.
struct ReprintRequest {
    qint64 id = 0;
    QString user; // who reprints
    QString computer; // empty: this computer
    QString printer; // empty: the entry's
};
JournalEntry reprint(Journal &journal, const ReprintRequest &request);

} // namespace pesavanti::journal
