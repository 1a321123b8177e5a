#pragma once

#include <QString>

namespace pesavanti::erp {

// Lets the programs of this computer open the same embedded database at once
// (the station keeps its journal open while it runs; pesavanti-journal and
// pesavanti-label-render read and write that journal meanwhile). Firebird
// 3's embedded engine in its default mode (ServerMode Super) takes each file
// for its process alone, and the mode is a setting of the whole engine, not
// of one attachment. This gives the process's engine a configuration of its
// own: the installed one with ServerMode = SuperClassic, under which each
// process opens files shared, in step with the others through Firebird's
// lock files. Every program that opens the embedded journal calls it before
// its first Firebird call. It applies to every embedded attachment of the
// process (the ERP's local company databases too, which are then equally
// open to the other programs).
//
// Nothing is done where FIREBIRD is already set (the environment chose the
// configuration) or no Firebird 3 installation is found. Gives the
// configuration folder used, empty when none; Linux only.
QString shareEmbeddedDatabases();

} // namespace pesavanti::erp
