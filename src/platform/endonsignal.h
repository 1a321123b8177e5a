#pragma once

class QCoreApplication;

namespace pesavanti {

// A desktop logout, a system shutdown or `kill` (SIGTERM), and Ctrl+C
// (SIGINT), end the program as its own "Salir" does, without a question:
// the event loop ends and the windows go in order, closing the scale's port
// and the databases. Install it before anything else starts (the database
// client leaves signal handlers that are already set alone). Does nothing on
// platforms without these signals.
void installEndOnSignals(QCoreApplication &application);

// Puts the program's handlers back once a library has put its own in their
// place: the Firebird client installs handlers on its first connection that
// shut its engine down under the running program. Does nothing unless
// installEndOnSignals() ran.
void reclaimEndOnSignals();

} // namespace pesavanti
