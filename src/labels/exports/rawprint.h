#pragma once

#include <QByteArray>
#include <QString>

namespace pesavanti::labels::exports {

// Sends `bytes` as they are (a raw job, no driver in between) to the print
// queue `printer`, naming the job `title`; gives the job's number. Throws
// pesavanti::Error with a Spanish message when the printer is not installed
// or the print system refuses the job.
int printRaw(const QString &printer, const QByteArray &bytes, const QString &title);

} // namespace pesavanti::labels::exports
