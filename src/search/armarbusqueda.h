#pragma once

#include "erp/statement.h"

#include <QString>
#include <QStringList>

namespace pesavanti::search {

// The parts of an article search statement that differ between the search by
// key and the search by name.
struct SqlBusqueda {
    QStringList base; // SELECT ... FROM ... JOIN ...
    QString coincidirMayusculas; // match line when letter case must match
    QString ignorarMayusculas; // match line when both sides are upper-cased
    QString orden; // ORDER BY line
    QString parametroPatron; // name of the pattern parameter (no colon)
};

// The three check boxes of a search dialog.
struct OpcionesBusqueda {
    bool coincidirMayusculas = false; // match the pattern as typed
    bool cualquierPosicion = true; // the text may stand anywhere, else at the start
    bool lineas = false; // only articles of the line named in the line box
};

// What the two department probes found. Only a department id above 0
// restricts a search.
struct FiltroDepartamento {
    int deptoId = 0;
    bool articulos = false; // the department has articles assigned
    bool lineas = false; // the department has lines assigned
};

struct SentenciaBusqueda {
    QStringList lineas;
    erp::Parameters parametros; // in binding order

    QString texto() const { return lineas.join(QLatin1Char('\n')); }
    bool vacia() const { return lineas.isEmpty(); }
};

// Builds the search statement line by line (blanks at line ends are part of
// the text) and its parameters. An empty search text binds the pattern as
// NULL, so it lists nothing; "%" and "_" in the text act as wildcards.
SentenciaBusqueda ArmarBusqueda(const SqlBusqueda &sql, const OpcionesBusqueda &opciones,
                                const QString &textoBuscado, const QString &linea,
                                const FiltroDepartamento &departamento);

// The statements of the two dialogs.
const SqlBusqueda &sqlPorClave();
const SqlBusqueda &sqlPorNombre();

} // namespace pesavanti::search
