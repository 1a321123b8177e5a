/*
 * Finds the articles whose shelf label shows a price that is no longer current.
 * UltimasEtiquetasCsv reads a CSV of labels into a hash by key. It keeps, per key, the row with
 * the latest date, and remembers the order in which keys first appeared. CambiosDePrecio hands
 * those keys to ArticulosDatos as a key selection and walks its rows in step with clavesDadas() to
 * find each row's label. It compares both prices in whole cents and keeps only the rows that
 * differ, extended with the label's price and date. The kept rows are served by FilasDeArticulos,
 * which refers to the object's own list, so a cursor must not outlive its CambiosDePrecio.
 */
#include "erpdata/cambiosdeprecio.h"

#include "common/error.h"
#include "erpdata/articulosdatos.h"
#include "erpdata/filasdearticulos.h"
#include "labels/data/csvsource.h"

namespace pesavanti::erpdata {

namespace {

// Tries each format in turn on the trimmed text and returns the first valid date. A day or month
// written without a leading zero fails dd/MM/yyyy and is taken by d/M/yyyy. A text no format
// accepts gives an invalid QDate, which the constructor turns into an error naming the row.
QDate leerFecha(const QString &texto)
{
    for (const char *formato : {"dd/MM/yyyy", "d/M/yyyy", "yyyy-MM-dd"}) {
        const QDate fecha = QDate::fromString(texto.trimmed(), QLatin1String(formato));
        if (fecha.isValid())
            return fecha;
    }
    return {};
}

// An amount as shown ("1,250.50") in cents, to compare prices as printed.
qint64 importe(const QString &texto, const QString &clave)
{
    bool ok = false;
    const double valor = QString(texto).remove(QLatin1Char(',')).trimmed().toDouble(&ok);
    if (!ok)
        throw Error(QStringLiteral("El precio «%1» de la clave %2 no es un importe.")
                        .arg(texto, clave));
    // Comparing rounded cents rather than the doubles keeps tiny binary differences from counting
    // as a price change: 1250.50 × 100 becomes 125050.
    return qRound64(valor * 100);
}

} // namespace

UltimasEtiquetasCsv::UltimasEtiquetasCsv(const QString &path, const QDate &fecha)
{
    const labels::data::CsvSource csv(path);
    const std::optional<int> clave = csv.fieldIndex(QStringLiteral("CLAVE"));
    const std::optional<int> precio = csv.fieldIndex(QStringLiteral("PRECIO"));
    const std::optional<int> columnaFecha = csv.fieldIndex(QStringLiteral("FECHA"));
    // CLAVE and PRECIO are required; FECHA is optional, and without it every row takes the date
    // passed in.
    if (!clave || !precio)
        throw Error(QStringLiteral("El archivo de etiquetas debe tener las columnas CLAVE y PRECIO "
                                   "(el precio con impuestos impreso)."));
    const auto filas = csv.rows();
    while (filas->next()) {
        const QString key = filas->value(*clave).trimmed();
        // A row with a blank key is skipped rather than rejected.
        if (key.isEmpty())
            continue;
        UltimaEtiqueta etiqueta {filas->value(*precio).trimmed(), fecha};
        // A FECHA cell that is present but blank also falls back to the given date.
        if (columnaFecha && !filas->value(*columnaFecha).trimmed().isEmpty()) {
            etiqueta.fecha = leerFecha(filas->value(*columnaFecha));
            if (!etiqueta.fecha.isValid())
                throw Error(QStringLiteral("La fecha «%1» de la %2 no es válida (dd/mm/aaaa).")
                                .arg(filas->value(*columnaFecha), filas->origin()));
        }
        // The first row seen for a key fixes its place in m_claves. A later row for the same key
        // replaces the stored one unless its date is older, so equal dates go to the row read
        // later. For example, rows for one key dated the 3rd and then the 1st keep the price of
        // the 3rd.
        if (!m_etiquetas.contains(key))
            m_claves << key;
        else if (m_etiquetas.value(key).fecha > etiqueta.fecha)
            continue;
        m_etiquetas.insert(key, etiqueta);
    }
}

std::optional<UltimaEtiqueta> UltimasEtiquetasCsv::ultima(const QString &clave) const
{
    const auto found = m_etiquetas.constFind(clave);
    // An unknown key gives nullopt rather than an empty label.
    return found == m_etiquetas.constEnd() ? std::nullopt : std::optional(*found);
}

CambiosDePrecio::CambiosDePrecio(erp::FirebirdDatabase &empresa, const UltimasEtiquetas &etiquetas)
{
    SeleccionArticulos seleccion;
    seleccion.tipo = SeleccionArticulos::Tipo::Claves;
    seleccion.claves = etiquetas.claves();
    // With no keys the ERP is not queried at all, and the dataset stays empty with no warnings.
    if (seleccion.claves.isEmpty())
        return;
    // ArticulosDatos drops discontinued and priceless articles and only reports them in its
    // avisos, which are passed on unchanged.
    const ArticulosDatos articulos(empresa, seleccion);
    m_avisos = articulos.avisos();
    // The column is found by name in ArticulosDatos' field list; the dereference requires that
    // list to include PRECIO_CON_IMPTO.
    const int conImpuesto = *articulos.fieldIndex(QStringLiteral("PRECIO_CON_IMPTO"));
    const QStringList dadas = articulos.clavesDadas();
    const auto filas = articulos.rows();
    // indice walks clavesDadas in step with the rows: row n was found by key dadas[n], the
    // spelling used in the file, which may differ from the row's CLAVE.
    for (int indice = 0; filas->next(); ++indice) {
        QStringList fila;
        for (int columna = 0; columna < articulos.fields().size(); ++columna)
            fila << filas->value(columna);
        // The file may name the article by any of its keys.
        const UltimaEtiqueta etiqueta = *etiquetas.ultima(dadas.at(indice));
        // Equal amounts in cents mean the label is current, and the article produces no row.
        if (importe(etiqueta.precio, dadas.at(indice)) == importe(fila.at(conImpuesto), QString()))
            continue;
        // The label's printed price and its date go last, in the order of the final two names in
        // fields().
        m_filas << (fila + QStringList {etiqueta.precio,
                                        etiqueta.fecha.toString(QStringLiteral("dd/MM/yyyy"))});
    }
}

QStringList CambiosDePrecio::fields() const
{
    // These names must stay in step with the ArticulosDatos row followed by the two appended
    // values, since rows are read by position.
    return {QStringLiteral("ARTICULO_ID"), QStringLiteral("CLAVE"),
            QStringLiteral("NOMBRE"),      QStringLiteral("ESTATUS"),
            QStringLiteral("PRECIO"),      QStringLiteral("PRECIO_CON_IMPTO"),
            QStringLiteral("PRECIO_ANTERIOR"), QStringLiteral("FECHA_ANTERIOR")};
}

std::unique_ptr<labels::data::RowCursor> CambiosDePrecio::rows() const
{
    // The cursor refers to m_filas rather than holding a copy, so it is valid only while this
    // object lives.
    return std::make_unique<FilasDeArticulos>(m_filas);
}

} // namespace pesavanti::erpdata
