/*
 * Gives the text for a system error code and throws it as pesavanti::Error. On Windows the
 * system's own text is used; elsewhere, or when the system has none, fixed English texts cover the
 * codes the settings store reports.
 */
#include "platform/systemerror.h"

#include "common/error.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace pesavanti {

QString systemErrorText(int code)
{
#ifdef Q_OS_WIN
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    // FormatMessageW allocates the buffer itself and ends its text with a line break, which
    // trimmed removes. A length of zero leaves the text empty, so the fixed texts below are used
    // instead.
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed() : QString();
    LocalFree(buffer);
    if (!text.isEmpty())
        return text;
#endif
    // These texts are what storeFailureMessage compares against off Windows, so changing one
    // changes which message the clerk sees.
    switch (code) {
    case syserr::FileNotFound:
        return QStringLiteral("The system cannot find the file specified.");
    case syserr::AccessDenied:
        return QStringLiteral("Access is denied.");
    case syserr::CantRead:
        return QStringLiteral("The configuration registry key could not be read.");
    case syserr::CantWrite:
        return QStringLiteral("The configuration registry key could not be written.");
    case syserr::KeyDeleted:
        return QStringLiteral(
            "Illegal operation attempted on a registry key that has been marked for deletion.");
    default:
        // An unknown code such as 87 gives "System Error.  Code: 87.", which no message check
        // recognises.
        return QStringLiteral("System Error.  Code: %1.").arg(code);
    }
}

void throwSystemError(int code)
{
    throw Error(systemErrorText(code));
}

} // namespace pesavanti
