/*
 * Reads and writes the four scale setting texts as string values under ScaleSettingsKey in the
 * local-machine hive, one value per text, through the registry helpers. Reading catches Error, so
 * a value that is missing or cannot be read comes back as an empty text. Writing has no such
 * catch. Each value is read or written separately.
 */
#include "scale/scalesettingsstore.h"

#include "common/error.h"
#include "platform/registryvalues.h"

namespace pesavanti {

const QString ScaleSettingsKey = QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Puerto");

namespace {

QString leer(Registry &registry, const QString &name)
{
    // Any Error while reading the value, not only its absence, reads as an empty text.
    try {
        return LeerRegistro(registry, RegistryRoot::LocalMachine, ScaleSettingsKey, name)
            .toString();
    } catch (const Error &) {
        return {};
    }
}

void escribir(Registry &registry, const QString &name, const QString &value)
{
    EscribirRegistro(registry, RegistryRoot::LocalMachine, ScaleSettingsKey, name,
                     tipodato::Cadena, value);
}

} // namespace

ScaleSettingsText leerTextosBascula(Registry &registry)
{
    // The brace order follows ScaleSettingsText's members as escribirTextosBascula names them:
    // protocolo, linea, esperaEstable, retornoCero.
    return {leer(registry, QStringLiteral("protocolo")), leer(registry, QStringLiteral("linea")),
            leer(registry, QStringLiteral("espera_estable")),
            leer(registry, QStringLiteral("retorno_cero"))};
}

void escribirTextosBascula(Registry &registry, const ScaleSettingsText &texts)
{
    escribir(registry, QStringLiteral("protocolo"), texts.protocolo);
    escribir(registry, QStringLiteral("linea"), texts.linea);
    escribir(registry, QStringLiteral("espera_estable"), texts.esperaEstable);
    escribir(registry, QStringLiteral("retorno_cero"), texts.retornoCero);
}

} // namespace pesavanti
