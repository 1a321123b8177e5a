#pragma once

#include <QString>

namespace pesavanti::config {

// Where the settings of these windows live (HKEY_LOCAL_MACHINE); the label
// station reads them from the same keys.
inline const QString ClavePuerto = QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Puerto");
inline const QString ClaveEtiqueta = QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Etiqueta");
inline const QString ClaveImpresora = QStringLiteral("\\SOFTWARE\\Orbisdale\\");

} // namespace pesavanti::config
