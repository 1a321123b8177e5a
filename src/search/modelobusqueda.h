#pragma once

#include "search/variantebusqueda.h"

#include <QSqlQueryModel>

namespace pesavanti::search {

// The rows of a search as the grid shows them: read-only, fetched from the
// open statement in batches as the grid scrolls (never all at once), titled
// by the dialog's column table, with each cell's text as its hint.
class ModeloBusqueda : public QSqlQueryModel {
    Q_OBJECT

public:
    // `columnas` (a dialog variant's table) must outlive the model.
    ModeloBusqueda(const std::vector<ColumnaBusqueda> &columnas, QObject *parent = nullptr);

    QVariant data(const QModelIndex &item, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The column of a result field, -1 when the result has no such field.
    int columna(const QString &campo) const;
    // The text of a field in a row; empty for NULL.
    QString texto(int fila, const QString &campo) const;

private:
    const std::vector<ColumnaBusqueda> &m_columnas;
};

} // namespace pesavanti::search
