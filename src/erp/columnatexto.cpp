#include "erp/columnatexto.h"

#include <QStringEncoder>

#include <algorithm>

namespace pesavanti::erp {

namespace {

// The name by which the toolkit's converters know a Firebird character set;
// empty for the sets that take any text (or that Firebird does not check).
QByteArray nombreCodificacion(const QString &juego)
{
    if (juego.startsWith(QLatin1String("ISO8859_")))
        return "ISO-8859-" + juego.mid(8).toLatin1();
    if (juego.startsWith(QLatin1String("WIN")))
        return "windows-" + juego.mid(3).toLatin1();
    if (juego.startsWith(QLatin1String("DOS")))
        return "IBM" + juego.mid(3).toLatin1();
    if (juego == QLatin1String("KOI8R"))
        return "KOI8-R";
    if (juego == QLatin1String("KOI8U"))
        return "KOI8-U";
    return {};
}

bool esAscii(const QString &texto)
{
    return std::all_of(texto.cbegin(), texto.cend(), [](QChar c) { return c.unicode() <= 0x7f; });
}

bool cabeEnJuego(const QString &texto, const QString &juego)
{
    // Every character set checked here holds ASCII: a key typed at the
    // counter needs no converter (which is costly to make at each lookup).
    if (esAscii(texto))
        return true;
    if (juego == QLatin1String("ASCII"))
        return false;
    const QByteArray nombre = nombreCodificacion(juego);
    if (nombre.isEmpty())
        return true;
    QStringEncoder codificador(nombre.constData());
    if (!codificador.isValid())
        return true;
    [[maybe_unused]] const QByteArray bytes = codificador.encode(texto);
    return !codificador.hasError();
}

} // namespace

bool ColumnaTexto::admite(const QString &texto) const
{
    if (longitud > 0 && texto.size() > longitud)
        return false;
    return cabeEnJuego(texto, juegoCaracteres);
}

ColumnaTexto LeerColumnaTexto(Statement &query, const QString &tabla, const QString &columna)
{
    const FirstRow fila = query.open(
        {QStringLiteral("SELECT F.RDB$CHARACTER_LENGTH AS LONGITUD, "
                        "C.RDB$CHARACTER_SET_NAME AS JUEGO"),
         QStringLiteral("FROM RDB$RELATION_FIELDS R"),
         QStringLiteral("JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE"),
         QStringLiteral(
             "LEFT JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID"),
         QStringLiteral("WHERE R.RDB$RELATION_NAME = :TABLA AND R.RDB$FIELD_NAME = :COLUMNA")},
        {{QStringLiteral("TABLA"), tabla}, {QStringLiteral("COLUMNA"), columna}});
    ColumnaTexto resultado;
    resultado.longitud = fila.integer(QStringLiteral("LONGITUD"));
    resultado.juegoCaracteres = fila.text(QStringLiteral("JUEGO")).trimmed();
    return resultado;
}

} // namespace pesavanti::erp
