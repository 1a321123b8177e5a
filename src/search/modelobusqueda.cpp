/*
 * ModeloBusqueda adapts QSqlQueryModel to the search grid. Cell hints repeat the cell's display
 * text. Row headers carry no text. Column titles come from the dialog's column table, matched by
 * result field name. columna and texto let callers find a value by field name rather than by
 * column position.
 */
#include "search/modelobusqueda.h"

#include <QSqlRecord>

namespace pesavanti::search {

ModeloBusqueda::ModeloBusqueda(const std::vector<ColumnaBusqueda> &columnas, QObject *parent)
    : QSqlQueryModel(parent), m_columnas(columnas)
{
}

QVariant ModeloBusqueda::data(const QModelIndex &item, int role) const
{
    // A hint request is answered with the display text, so every cell's hint is its own text.
    if (role == Qt::ToolTipRole)
        role = Qt::DisplayRole;
    return QSqlQueryModel::data(item, role);
}

QVariant ModeloBusqueda::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows show no numbers, and roles other than display get nothing.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    if (role == Qt::DisplayRole) {
        // Each title is matched by the result field's name, not its position. A field missing from
        // the table keeps the title that QSqlQueryModel gives it.
        const QString campo = record().fieldName(section);
        for (const ColumnaBusqueda &columna : m_columnas) {
            if (columna.campo == campo)
                return columna.titulo;
        }
    }
    return QSqlQueryModel::headerData(section, orientation, role);
}

int ModeloBusqueda::columna(const QString &campo) const
{
    // Column positions come from the current result's record, so they follow the statement's
    // SELECT order.
    return record().indexOf(campo);
}

QString ModeloBusqueda::texto(int fila, const QString &campo) const
{
    const int col = columna(campo);
    if (col < 0)
        return QString();
    // The base data() is called directly, and a NULL value converts to an empty text.
    return QSqlQueryModel::data(index(fila, col)).toString();
}

} // namespace pesavanti::search
