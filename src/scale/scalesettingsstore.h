#pragma once

#include "scale/scaleprotocol.h"

namespace pesavanti {

class Registry;

// Where the scale's settings live (HKEY_LOCAL_MACHINE), beside its port:
// string values "protocolo", "linea", "espera_estable" (seconds) and
// "retorno_cero" ("1" on).
extern const QString ScaleSettingsKey;

// The stored texts; a value never stored reads as empty (the default).
ScaleSettingsText leerTextosBascula(Registry &registry);

// Stores the four texts as strings.
void escribirTextosBascula(Registry &registry, const ScaleSettingsText &texts);

} // namespace pesavanti
