/*
 * Reads and writes the journal's location as two string values under JournalKey in the
 * local-machine registry root. A value that cannot be read counts as empty.
 */
#include "journal/journalsettings.h"

#include "common/error.h"
#include "platform/registryvalues.h"

namespace pesavanti::journal {

namespace {

QString setting(Registry &registry, const QString &name)
{
    try {
        return LeerRegistro(registry, RegistryRoot::LocalMachine, JournalKey, name)
            .toString()
            .trimmed();
    } catch (const Error &) {
        // Any pesavanti::Error from the read, such as an absent value, yields an empty text, so a
        // fresh station gets defaults instead of failing.
        return {}; // not set
    }
}

} // namespace

Location journalLocation(Registry &registry)
{
    Location location {setting(registry, QStringLiteral("servidor")),
                       setting(registry, QStringLiteral("ruta"))};
    // The default file stands in only when isServer() is false and no path is stored; otherwise
    // the trimmed stored values are returned as read.
    if (!location.isServer() && location.path.isEmpty())
        location.path = defaultJournalPath();
    return location;
}

void saveJournalLocation(Registry &registry, const Location &location)
{
    EscribirRegistro(registry, RegistryRoot::LocalMachine, JournalKey, QStringLiteral("servidor"),
                     tipodato::Cadena, location.server.trimmed());
    EscribirRegistro(registry, RegistryRoot::LocalMachine, JournalKey, QStringLiteral("ruta"),
                     tipodato::Cadena, location.path.trimmed());
}

} // namespace pesavanti::journal
