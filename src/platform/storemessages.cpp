/*
 * Turns failures of the settings store into Spanish messages for the clerk, saying what is wrong
 * and what to do. Every test compares the error's message with systemErrorText for one known code.
 * A match therefore depends on the store having thrown exactly that text, as throwSystemError
 * does. Any other message is passed through unchanged. isKeyNotFound and isValueUnreadable use the
 * same comparison, so callers can treat those two cases apart from real failures.
 */
#include "platform/storemessages.h"

#include "common/error.h"
#include "platform/systemerror.h"

namespace pesavanti {

namespace {

// Matches by exact text, not by number: the Error carries only its message, so a text that differs
// in case, spacing or language is not recognised.
bool is(const Error &error, int code)
{
    return error.message() == systemErrorText(code);
}

// "la configuración de la estación (/var/lib/pesavanti/registry.hive)"
QString theStore(const QString &store)
{
    const QString name = QStringLiteral("la configuración de la estación");
    // With an empty store only the name is used; otherwise the file follows in parentheses.
    return store.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, store);
}

} // namespace

bool isKeyNotFound(const Error &error)
{
    return is(error, syserr::FileNotFound);
}

bool isValueUnreadable(const Error &error)
{
    return is(error, syserr::CantRead);
}

QString storeFailureMessage(const Error &error, StoreAction action, const QString &store,
                            const QString &key, const QString &valueName)
{
    // The checks run in order and the first match wins. Access denied gives different advice for
    // reading and for writing: only a write names the «pesavanti» group.
    if (is(error, syserr::AccessDenied)) {
        if (action == StoreAction::Read)
            return QStringLiteral("No se pudo leer %1: su usuario no tiene permiso para leerla. "
                                  "Pida al administrador del equipo que le dé ese permiso.")
                .arg(theStore(store));
        return QStringLiteral("No se pudo cambiar %1: su usuario no tiene permiso para "
                              "cambiarla. Pida al administrador del equipo que agregue su "
                              "usuario al grupo «pesavanti».")
            .arg(theStore(store));
    }
    if (is(error, syserr::FileNotFound))
        return QStringLiteral("No existe la clave «%1» en %2. Revise cómo está escrita.")
            .arg(key, theStore(store));
    if (is(error, syserr::CantRead))
        return QStringLiteral("No se pudo leer el valor «%1» de la clave «%2»: no existe o no es "
                              "de un tipo que se pueda leer (texto, número o binario).")
            .arg(valueName, key);
    if (is(error, syserr::CantWrite))
        return QStringLiteral("No se pudo guardar el valor «%1» de la clave «%2»: no se sabe de "
                              "qué tipo guardarlo. Indique el tipo.")
            .arg(valueName, key);
    if (is(error, syserr::KeyDeleted))
        return QStringLiteral("La clave «%1» se eliminó mientras se guardaba el valor «%2»; no se "
                              "guardó nada. Vuelva a intentarlo.")
            .arg(key, valueName);
    // Any other text, including a Spanish message made elsewhere, is returned as it stands.
    return error.message();
}

} // namespace pesavanti
