#pragma once

#include "labels/data/datasource.h"

#include <QList>
#include <QStringList>

namespace pesavanti::erpdata {

// A pass over articles read into memory, one row each with the key second.
class FilasDeArticulos final : public labels::data::RowCursor {
public:
    explicit FilasDeArticulos(const QList<QStringList> &filas) : m_filas(filas) {}
    bool next() override { return ++m_actual < m_filas.size(); }
    QString value(int column) const override { return m_filas.at(m_actual).value(column); }
    QString origin() const override
    {
        return QStringLiteral("artículo %1").arg(m_filas.at(m_actual).value(1));
    }

private:
    const QList<QStringList> &m_filas;
    qsizetype m_actual = -1;
};

} // namespace pesavanti::erpdata
