#pragma once

#include "journal/journal.h"

namespace pesavanti {
class Registry;
}

namespace pesavanti::journal {

// Where the station's journal lives, from the module preferences: the values
// "servidor" and "ruta" of \Software\Orbisdale\Pesavanti\Diario. No server:
// the embedded file "ruta", or defaultJournalPath() when none is set.
inline const QString JournalKey = QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Diario");
Location journalLocation(Registry &registry);
void saveJournalLocation(Registry &registry, const Location &location);

} // namespace pesavanti::journal
