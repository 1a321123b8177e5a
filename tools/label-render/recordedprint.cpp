/*
 * Prints labels from data through the station journal so that each printed label is recorded. The
 * journal must open first, and any failure there is rethrown with a prefix saying no label was
 * printed. Only after that is journal::printRecorded called with an entry marked as coming from
 * data.
 */
#include "recordedprint.h"

#include "common/error.h"
#include "journal/journalsettings.h"
#include "journal/labelprint.h"
#include "platform/sharedsettings.h"

namespace pesavanti::labelrender {

void printFromDataRecorded(labels::Report &report, const CommandLine &commandLine)
{
    journal::Journal journal;
    try {
        const std::unique_ptr<Registry> registry = openStationRegistry();
        journal::Credentials credentials;
        if (!commandLine.erp.user.isEmpty())
            credentials.user = commandLine.erp.user;
        credentials.password = qEnvironmentVariable("PESAVANTI_JOURNAL_PASSWORD");
        journal.open(journal::journalLocation(*registry), credentials);
    } catch (const Error &error) {
        throw Error(QStringLiteral("No se imprimió ninguna etiqueta: %1").arg(error.message()));
    }
    journal::PrintRequest request;
    request.entry.source = journal::Source::Data;
    // The entry's user is --usuario when given, else the USER environment variable; the company is
    // --empresa and may be empty.
    request.entry.user
        = commandLine.erp.user.isEmpty() ? qEnvironmentVariable("USER") : commandLine.erp.user;
    request.entry.company = commandLine.erp.company;
    journal::printRecorded(journal, report, request);
}

} // namespace pesavanti::labelrender
