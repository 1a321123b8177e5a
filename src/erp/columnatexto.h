#pragma once

#include "erp/statement.h"

#include <QString>

namespace pesavanti::erp {

// What a text column of the ERP can hold: a text longer than the column, or
// with a character its character set lacks, can never equal a stored value
// (Firebird would refuse it with a truncation or transliteration error).
struct ColumnaTexto {
    int longitud = 0; // characters; 0 when unknown
    QString juegoCaracteres; // Firebird's name, e.g. "ISO8859_1"; empty when unknown

    // True when the text fits the column; what is unknown is admitted.
    bool admite(const QString &texto) const;
};

// Reads the column's length and character set from the database's own
// description of its tables.
ColumnaTexto LeerColumnaTexto(Statement &query, const QString &tabla, const QString &columna);

} // namespace pesavanti::erp
