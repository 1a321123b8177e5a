#pragma once

#include "erp/firebirddatabase.h"
#include "labels/data/datasource.h"

#include <QDate>
#include <QHash>

#include <optional>

namespace pesavanti::erpdata {

// The price with tax on an article's last shelf label, and its date.
struct UltimaEtiqueta {
    QString precio; // as printed ("1,250.50")
    QDate fecha;
};

// Where the last label of each article is known: the station's journal of
// printed labels, or, without it, a file the user gives.
class UltimasEtiquetas {
public:
    virtual ~UltimasEtiquetas() = default;
    // The keys of the articles with a label, in the order known.
    virtual QStringList claves() const = 0;
    virtual std::optional<UltimaEtiqueta> ultima(const QString &clave) const = 0;
};

// A CSV of the labels on the shelves: a column CLAVE and a column PRECIO
// (the price with tax printed), and FECHA (dd/mm/yyyy or yyyy-mm-dd) where
// known; rows without FECHA take the date the user gives. A key listed twice
// keeps its latest row.
class UltimasEtiquetasCsv final : public UltimasEtiquetas {
public:
    UltimasEtiquetasCsv(const QString &path, const QDate &fecha);
    QStringList claves() const override { return m_claves; }
    std::optional<UltimaEtiqueta> ultima(const QString &clave) const override;

private:
    QStringList m_claves;
    QHash<QString, UltimaEtiqueta> m_etiquetas;
};

// Shelf labels after a price change: the ERP's articles whose price with tax
// today differs from the price on their last label, with the fields of
// ArticulosDatos plus PRECIO_ANTERIOR and FECHA_ANTERIOR (dd/mm/yyyy).
class CambiosDePrecio final : public labels::data::DataSource {
public:
    CambiosDePrecio(erp::FirebirdDatabase &empresa, const UltimasEtiquetas &etiquetas);

    QStringList fields() const override;
    std::unique_ptr<labels::data::RowCursor> rows() const override;
    qint64 rowCount() const override { return m_filas.size(); }
    QString description() const override { return QStringLiteral("cambios de precio del ERP"); }
    QStringList avisos() const { return m_avisos; }

private:
    QList<QStringList> m_filas;
    QStringList m_avisos;
};

} // namespace pesavanti::erpdata
