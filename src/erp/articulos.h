#pragma once

#include "erp/statement.h"

#include <QString>

namespace pesavanti::erp {

// The price list the station reads.
inline constexpr int ListaDePrecios = 42;
// ESTATUS of a discontinued article ("dado de baja").
inline const QString EstatusDeBaja = QStringLiteral("B");

// An article as the lookups find it: id 0, empty texts and a list price of 0
// when nothing matches; a list price of 0 also when the article has no price
// in the price list.
struct ArticuloEncontrado {
    int id = 0;
    QString clavePrincipal; // first row of GET_CLAVE_ART
    QString nombre; // filled by the lookup by key only
    double precioLista = 0;
};

// The lookups run on the station's general-purpose statement object, in the
// company database's main transaction.
ArticuloEncontrado BuscarPorClave(Statement &query, const QString &clave);
ArticuloEncontrado BuscarPorNombre(Statement &query, const QString &nombre);
QString EstatusArticulo(Statement &query, int articuloId);
// An article by its id, with the statements of the lookup by key after its
// first step: main key, name and list price.
ArticuloEncontrado BuscarPorId(Statement &query, int articuloId);

// The ERP's price with taxes for a list price, through its procedure.
double PrecioConImpuesto(Statement &procedureCall, int articuloId, double precioLista);

} // namespace pesavanti::erp
