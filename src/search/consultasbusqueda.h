#pragma once

#include "search/armarbusqueda.h"

#include <QSqlDatabase>
#include <QStringList>

namespace pesavanti::search {

// Runs the two department probes on the connection named `conexion`: whether
// department `deptoId` has articles and whether it has lines assigned (a first
// row's id above 0). A `deptoId` of 0 or below reads nothing and gives both
// flags off. Throws pesavanti::Error with the database's message (for
// instance when the department tables are missing).
FiltroDepartamento SondearDepartamento(const QString &conexion, int deptoId);

// The names of the product lines in alphabetical order (the line box's list).
// Throws pesavanti::Error with the database's message.
QStringList LeerLineas(const QSqlDatabase &db);

} // namespace pesavanti::search
