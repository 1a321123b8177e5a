#pragma once

#include "erp/preparedstatement.h"

#include <QString>

namespace pesavanti::erp {

class FirebirdDatabase;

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

// The lookups' statements on a connection of the company database, prepared
// at their first use and run again at every lookup. The lookups run in a
// client transaction of the connection (see inShortTransaction).
struct ConsultasArticulos {
    explicit ConsultasArticulos(FirebirdDatabase &database);

    PreparedStatement clavePorClave;
    PreparedStatement clavePrincipal;
    PreparedStatement articuloPorId;
    PreparedStatement articuloPorNombre;
    PreparedStatement estatus;
    PreparedStatement calcPrecio;
};

// The id of the article a key (main or other) names; 0 when none does.
int IdPorClave(ConsultasArticulos &consultas, const QString &clave);
ArticuloEncontrado BuscarPorClave(ConsultasArticulos &consultas, const QString &clave);
ArticuloEncontrado BuscarPorNombre(ConsultasArticulos &consultas, const QString &nombre);
QString EstatusArticulo(ConsultasArticulos &consultas, int articuloId);
// An article by its id, with the statements of the lookup by key after its
// first step: main key, name and list price.
ArticuloEncontrado BuscarPorId(ConsultasArticulos &consultas, int articuloId);

// The ERP's price with taxes for a list price, through its procedure.
double PrecioConImpuesto(ConsultasArticulos &consultas, int articuloId, double precioLista);

} // namespace pesavanti::erp
