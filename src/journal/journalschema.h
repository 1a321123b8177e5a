#pragma once

#include <QStringList>

#include <vector>

namespace pesavanti::journal {

// The journal's schema as a list of versions: version N is reached by running
// the statements of step N-1 (each committed on its own, as DDL needs). A
// database records the versions it has in JOURNAL_SCHEMA; opening it runs the
// steps it lacks.
const std::vector<QStringList> &schemaSteps();
inline int currentSchemaVersion()
{
    return int(schemaSteps().size());
}

// The column lengths (characters) of the entries' texts: longer values are cut
// before they are hashed and stored.
namespace lengths {
inline constexpr int Name = 200;
inline constexpr int Short = 60;
inline constexpr int Text = 2000;
inline constexpr int Variables = 8000;
} // namespace lengths

} // namespace pesavanti::journal
