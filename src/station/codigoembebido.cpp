#include "station/codigoembebido.h"

#include "common/error.h"
#include "common/numberformat.h"
#include "erp/statement.h"

#include <limits>

namespace pesavanti::station {

std::optional<qint32> convertirEntero(const QString &texto)
{
    qsizetype i = 0;
    while (i < texto.size() && texto.at(i) == QLatin1Char(' '))
        ++i;
    bool negativo = false;
    if (i < texto.size() && (texto.at(i) == QLatin1Char('+') || texto.at(i) == QLatin1Char('-')))
        negativo = texto.at(i++) == QLatin1Char('-');
    if (i == texto.size())
        return std::nullopt;
    qint64 valor = 0;
    for (; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        valor = valor * 10 + (c.unicode() - '0');
        if (valor > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    valor = negativo ? -valor : valor;
    if (valor > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(valor);
}

QStringList Separar(const QString &texto, const QString &separador)
{
    QStringList partes;
    QString resto = texto;
    while (!resto.isEmpty()) {
        const qsizetype at = resto.indexOf(separador);
        if (at < 0) {
            partes << resto;
            break;
        }
        partes << resto.left(at);
        resto.remove(0, at + separador.size());
    }
    return partes;
}

QString ArmarCampoCodigo(const CodigoEmbebido &codigo, double monto)
{
    // A code field sits inside a barcode; a structure asking for more digits
    // is damaged, and padding to it would exhaust memory.
    if (codigo.digitosEnteros > MaximoDigitosCodigo
        || codigo.digitosDecimales > MaximoDigitosCodigo)
        throw Error(QStringLiteral("La estructura del código embebido pide %1 dígitos enteros y %2 "
                                   "decimales; el máximo es %3. Corríjala en PDV Norvelta.")
                        .arg(codigo.digitosEnteros)
                        .arg(codigo.digitosDecimales)
                        .arg(MaximoDigitosCodigo));
    const QString escrito = numbers::formatGeneral(monto);
    const bool conPunto = escrito.contains(QLatin1Char('.'));
    const QStringList partes = Separar(escrito, QStringLiteral("."));
    QString entera = partes.value(0);
    QString decimal = conPunto ? partes.value(1) : QStringLiteral("0");
    while (entera.size() < codigo.digitosEnteros)
        entera.prepend(QLatin1Char('0'));
    const qsizetype decimales = qMax(0, codigo.digitosDecimales);
    if (decimal.size() > decimales)
        decimal.truncate(decimales);
    while (decimal.size() < decimales)
        decimal.append(QLatin1Char('0'));
    return entera + decimal;
}

namespace {

// One setting of the REGISTRY table; the parameter name tells its role.
QString leerAjuste(erp::Statement &query, const char *parametro, const QString &nombre)
{
    const QString name = QLatin1String(parametro);
    return query
        .open(
            {QStringLiteral("SELECT A.VALOR FROM REGISTRY A WHERE A.NOMBRE = :%1 AND A.TIPO = 'V'")
                 .arg(name)},
            {{name, nombre}})
        .text(QStringLiteral("VALOR"));
}

// Reads one kind; false when its structure is not digits.
bool leerCodigo(erp::Statement &query, const QString &tipo, CodigoEmbebido &codigo)
{
    if (leerAjuste(query, "NOMBRE_D", QStringLiteral("DETECTAR_CODIGO_") + tipo)
        != QLatin1String("S"))
        return true;
    codigo.prefijo = leerAjuste(query, "NOMBRE_P", QStringLiteral("PREFIJO_CODIGO_") + tipo);
    const QString estructura
        = leerAjuste(query, "NOMBRE_E", QStringLiteral("ESTRUC_CODIGO_") + tipo);
    const std::optional<qint32> enteros = convertirEntero(estructura.mid(1, 1));
    if (!enteros)
        return false;
    codigo.digitosEnteros = *enteros;
    const std::optional<qint32> decimales = convertirEntero(estructura.mid(2));
    if (!decimales)
        return false;
    codigo.digitosDecimales = *decimales;
    return true;
}

} // namespace

void LeerConfigCodigos(erp::Statement &query, CodigoEmbebido &codigoPrecio,
                       CodigoEmbebido &codigoPeso,
                       const std::function<void(const QString &mensaje)> &estructuraInvalida)
{
    const QString mensaje = QStringLiteral(
        "Error: Configure correcamente la opción \"Detectar códigos con %1\" en PDV Norvelta.\n"
        "La aplicación se cerrará.\n"
        "Actualice su versión Norvelta.");
    if (!leerCodigo(query, QStringLiteral("PRECIO"), codigoPrecio))
        estructuraInvalida(mensaje.arg(QStringLiteral("precio")));
    if (!leerCodigo(query, QStringLiteral("PESO"), codigoPeso))
        estructuraInvalida(mensaje.arg(QStringLiteral("peso")));
}

} // namespace pesavanti::station
