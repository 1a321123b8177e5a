#pragma once

#include "erp/firebirddatabase.h"
#include "labels/data/datasource.h"

#include <QList>
#include <QStringList>

namespace pesavanti::erpdata {

// Which of the ERP's articles a batch of labels is made of.
struct SeleccionArticulos {
    enum class Tipo { Claves, Rango, Nombre, ActivosConPrecio };
    Tipo tipo = Tipo::ActivosConPrecio;
    QStringList claves; // Claves: each key as the clerk types it
    QString desde, hasta; // Rango: keys from and to (text order of the ERP)
    QString nombre; // Nombre: a text the name contains (letter case aside)
};

// A selection as the user types it in one field: empty for all active
// articles with a price; keys separated by commas ("1001, 1002") or a single
// key of digits; a range of keys "1001-1050"; any other text, a part of the
// name.
SeleccionArticulos seleccionDeTexto(const QString &texto);

// The ERP's articles as a dataset for labels, read once, read-only, in one
// short transaction over the station's statements: fields ARTICULO_ID,
// CLAVE (the main key), NOMBRE, ESTATUS, PRECIO (list 42) and
// PRECIO_CON_IMPTO (through the ERP's procedure, as the station prices),
// the prices as the station shows them ("1,250.50"). Discontinued articles
// and articles without a price are left out and named in avisos(); a key
// that names no article is an error.
class ArticulosDatos final : public labels::data::DataSource {
public:
    ArticulosDatos(erp::FirebirdDatabase &empresa, const SeleccionArticulos &seleccion);

    QStringList fields() const override;
    std::unique_ptr<labels::data::RowCursor> rows() const override;
    qint64 rowCount() const override { return m_filas.size(); }
    QString description() const override { return QStringLiteral("artículos del ERP"); }

    QStringList avisos() const { return m_avisos; }
    // For a list of keys: the key given that found each row (the first, when
    // two name the same article).
    QStringList clavesDadas() const { return m_clavesDadas; }

private:
    QList<QStringList> m_filas;
    QStringList m_clavesDadas;
    QStringList m_avisos;
};

} // namespace pesavanti::erpdata
