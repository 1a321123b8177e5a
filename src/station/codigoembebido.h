#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pesavanti::erp {
class Statement;
}

namespace pesavanti::station {

// The settings of one kind of barcode with an embedded amount, as the ERP's
// point of sale reads them: the prefix that marks it and the digits that the
// integer and the decimal part of the amount take.
struct CodigoEmbebido {
    QString prefijo;
    qint32 digitosEnteros = 0;
    qint32 digitosDecimales = 0;
};

// A decimal integer that fits 32 bits, optionally signed and preceded by
// blanks; nothing for an empty text, any other character or an overflow.
std::optional<qint32> convertirEntero(const QString &texto);

// The parts of a text between occurrences of the separator; a text that ends
// with the separator gives no empty last part.
QStringList Separar(const QString &texto, const QString &separador);

// The code field of an amount: its integer part padded with zeros on the left
// to `digitosEnteros` (never cut) followed by its decimal part cut or padded
// with zeros to `digitosDecimales`, from the amount in the general format.
// Throws pesavanti::Error when either count passes MaximoDigitosCodigo.
inline constexpr int MaximoDigitosCodigo = 64;
QString ArmarCampoCodigo(const CodigoEmbebido &codigo, double monto);

// Reads the six settings of the REGISTRY table (TIPO 'V') on the station's
// general-purpose statement, price first, then weight: a kind whose detection
// is not exactly "S" keeps its values; otherwise its prefix, then its integer
// digits, then its decimal digits are replaced as far as they can be read.
// A structure that is not digits calls `estructuraInvalida` with the kind's
// three-line message at once, and the reading goes on with the next kind.
// Database errors throw.
void LeerConfigCodigos(erp::Statement &query, CodigoEmbebido &codigoPrecio,
                       CodigoEmbebido &codigoPeso,
                       const std::function<void(const QString &mensaje)> &estructuraInvalida);

} // namespace pesavanti::station
