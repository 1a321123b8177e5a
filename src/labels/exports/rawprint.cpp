/*
 * Sends a byte buffer to a CUPS queue as one raw document, turning each failure of the print
 * system into an Error with a Spanish message. Builds without CUPS get a printRaw() that always
 * throws.
 */
#include "labels/exports/rawprint.h"

#include "common/error.h"

#ifdef PESAVANTI_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace pesavanti::labels::exports {

#ifdef PESAVANTI_HAVE_CUPS

namespace {

QString lastCupsError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

} // namespace

int printRaw(const QString &printer, const QByteArray &bytes, const QString &title)
{
    const QByteArray name = printer.toUtf8();
    // Looked up only to tell a missing queue from a refused job; the destination is freed at once
    // and the job goes by name.
    cups_dest_t *destination = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!destination)
        throw Error(QStringLiteral("La impresora %1 no está instalada.").arg(printer));
    cupsFreeDests(1, destination);

    const QByteArray jobTitle = title.toUtf8();
    const int job
        = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), jobTitle.constData(), 0, nullptr);
    if (job <= 0)
        throw Error(QStringLiteral("La impresora %1 no aceptó el trabajo: %2.")
                        .arg(printer, lastCupsError()));
    bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, jobTitle.constData(),
                                  CUPS_FORMAT_RAW, 1)
        == HTTP_STATUS_CONTINUE;
    // Writing is skipped once starting the document has failed.
    sent = sent
        && cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), std::size_t(bytes.size()))
            == HTTP_STATUS_CONTINUE;
    // Finishing also ends a document whose sending failed.
    const bool finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) == IPP_STATUS_OK;
    if (!sent || !finished) {
        // The reason is read before cancelling, since the cancel call sets the last error of its
        // own.
        const QString reason = lastCupsError();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        throw Error(QStringLiteral("No se pudo enviar el texto a la impresora %1: %2.")
                        .arg(printer, reason));
    }
    // A positive job number, as anything else was rejected above.
    return job;
}

#else

int printRaw(const QString &printer, const QByteArray &, const QString &)
{
    throw Error(QStringLiteral("Este equipo no puede enviar texto directamente a la impresora %1.")
                    .arg(printer));
}

#endif

} // namespace pesavanti::labels::exports
