/*
 * Access rules for the ERP's Firebird databases. They cover where the system and company databases
 * live according to the registry, which connection parameters a user gets, how raw connection
 * errors become Spanish messages, and which companies a user may open. empresaPermitida chains the
 * queries: it lists the user's companies, checks that the user has companies at all and exists,
 * and only then matches the requested name. SYSDBA connects without a role and is offered every
 * company.
 */
#include "erp/acceso.h"

#include "common/error.h"
#include "platform/registryvalues.h"

#include <QSqlQuery>

namespace pesavanti::erp {

QString usuarioEnMayusculas(const QString &usuario)
{
    // Only ASCII a–z are raised; accented letters such as ñ stay as they are, unlike with
    // QString::toUpper.
    QString result = usuario;
    for (QChar &c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}

bool esSysdba(const QString &usuario)
{
    return usuarioEnMayusculas(usuario) == QLatin1String("SYSDBA");
}

QString RutaDeDatos::baseDelSistema() const
{
    // prefijo is empty for local access, or the server name and a colon for remote access. No
    // separator is added between carpeta and the file name.
    return prefijo + carpeta + QStringLiteral("System/Config.fdb");
}

QString RutaDeDatos::baseDeEmpresa(const QString &nombreCorto) const
{
    return prefijo + carpeta + nombreCorto + QStringLiteral(".fdb");
}

RutaDeDatos leerRutaDeDatos(Registry &registry, const QString &nombreConexion)
{
    const QString clave = QStringLiteral("\\SOFTWARE\\Norvelta\\Conexiones\\") + nombreConexion;
    const auto root = RegistryRoot::LocalMachine;
    RutaDeDatos ruta;
    const QString tipo
        = LeerRegistro(registry, root, clave, QStringLiteral("Tipo de Acceso")).toString();
    // Only an access type of "0" adds the server prefix. Any other value, or a missing one, leaves
    // the path local.
    if (tipo == QLatin1String("0"))
        ruta.prefijo
            = LeerRegistro(registry, root, clave, QStringLiteral("Nombre del servidor")).toString()
            + QLatin1Char(':');
    ruta.carpeta
        = LeerRegistro(registry, root, clave, QStringLiteral("Directorio de Datos")).toString();
    return ruta;
}

FirebirdDatabase::Parameters parametrosDeConexion(const QString &ruta, const QString &usuario,
                                                  const QString &contrasenia)
{
    // SYSDBA gets an empty role; every other user gets the fixed role constant.
    return {ruta, usuario, contrasenia, esSysdba(usuario) ? QString() : RolNorvelta};
}

QString mensajeDeErrorDeConexion(const QString &errorText)
{
    struct Regla {
        QString buscado;
        QString mensaje;
    };
    // In this order; the first text found decides. The Firebird 3 client
    // words the I/O error 'I/O error during "open" operation for file', so
    // both wordings count.
    static const Regla reglas[] = {
        {QStringLiteral("Your user name and password are not defined"),
         QStringLiteral("El usuario o la contraseña no son válidos.")},
        {QStringLiteral("Unable to complete network request"),
         QStringLiteral("No se puede hacer contacto con el servidor.")},
        {QStringLiteral("I/O error for file"),
         QStringLiteral("La carpeta de datos Norvelta no es válida.")},
        {QStringLiteral("I/O error during"),
         QStringLiteral("La carpeta de datos Norvelta no es válida.")},
        {QStringLiteral("load library fbclient"),
         QStringLiteral("No es posible cargar la librería fbclient.dll. \rIntente copiarla a la "
                        "carpeta del programa e intente nuevamente.")},
    };
    // Matching is by case-sensitive substring. Text that matches no rule is passed on after a
    // generic lead-in, with \r as the line break.
    for (const Regla &regla : reglas) {
        if (errorText.contains(regla.buscado, Qt::CaseSensitive))
            return regla.mensaje;
    }
    return QStringLiteral(
               "Ha ocurrido un error al intentarse conectar a la base de datos. \rError: ")
        + errorText;
}

QStringList consultaDeEmpresas(Statement &query, const QString &usuario, Parameters *parameters)
{
    static const QStringList todas {
        QStringLiteral("SELECT NOMBRE_CORTO FROM EMPRESAS ORDER BY NOMBRE_CORTO")};
    // The list is cleared first, so values from an earlier call never reach the all-companies
    // query, which takes none.
    parameters->clear();
    if (esSysdba(usuario))
        return todas;
    const QString mayusculas = usuarioEnMayusculas(usuario);
    // A user whose ACCESO_EMPRESAS is "T" sees every company. Anyone else sees only the companies
    // linked through EMPRESAS_USUARIOS to the upper-cased name.
    if (accesoDelUsuario(query, mayusculas, false) == QLatin1String("T"))
        return todas;
    parameters->push_back({QStringLiteral("NOM"), mayusculas});
    return {QStringLiteral(
        "SELECT C.NOMBRE_CORTO FROM USUARIOS A INNER JOIN EMPRESAS_USUARIOS B ON (A.USUARIO_ID = "
        "B.USUARIO_ID) INNER JOIN EMPRESAS C ON (B.EMPRESA_ID = C.EMPRESA_ID) WHERE A.NOMBRE = "
        ":NOM ORDER BY NOMBRE_CORTO")};
}

QString accesoDelUsuario(Statement &query, const QString &usuarioMayusculas, bool enDosLineas)
{
    // Both forms run the same statement; enDosLineas only splits it over two lines.
    const QStringList lines = enDosLineas
        ? QStringList {QStringLiteral("SELECT ACCESO_EMPRESAS FROM USUARIOS"),
                       QStringLiteral("WHERE NOMBRE =:NOM")}
        : QStringList {QStringLiteral("SELECT ACCESO_EMPRESAS FROM USUARIOS WHERE NOMBRE = :NOM")};
    return query.open(lines, {{QStringLiteral("NOM"), usuarioMayusculas}})
        .text(QStringLiteral("ACCESO_EMPRESAS"));
}

int idDelUsuario(Statement &query, const QString &usuarioMayusculas)
{
    return query
        .open({QStringLiteral("SELECT USUARIO_ID,NOMBRE FROM USUARIOS"),
               QStringLiteral("WHERE NOMBRE =:NOM")},
              {{QStringLiteral("NOM"), usuarioMayusculas}})
        .integer(QStringLiteral("USUARIO_ID"));
}

bool tieneEmpresasDeclaradas(Statement &query, const QString &usuario, qsizetype empresasListadas)
{
    // One listed company is enough, with no query; otherwise the user still passes when
    // ACCESO_EMPRESAS is "T".
    return empresasListadas > 0
        || accesoDelUsuario(query, usuarioEnMayusculas(usuario), true) == QLatin1String("T");
}

bool usuarioDeclarado(Statement &query, const QString &usuario)
{
    return esSysdba(usuario) || idDelUsuario(query, usuarioEnMayusculas(usuario)) != 0;
}

QString usuarioNoDeclarado(const QString &usuario)
{
    return QStringLiteral("El usuario ") + usuario
        + QStringLiteral(" no existe en la base de datos Norvelta.");
}

QStringList empresasDelUsuario(FirebirdDatabase &sistema, Statement &query,
                               const QString &usuario)
{
    Parameters parameters;
    const QStringList lines = consultaDeEmpresas(query, usuario, &parameters);
    QSqlQuery lista = runQuery(sistema.handle(), lines, parameters);
    QStringList empresas;
    while (lista.next())
        empresas << lista.value(0).toString().trimmed();
    return empresas;
}

QString empresaPermitida(FirebirdDatabase &sistema, Statement &query, const QString &usuario,
                         const QString &empresa)
{
    const QStringList empresas = empresasDelUsuario(sistema, query, usuario);
    // The order of checks picks the message: no companies, then unknown user, then the requested
    // company missing. The request is trimmed and matched case-insensitively, and the stored
    // spelling is returned.
    if (!tieneEmpresasDeclaradas(query, usuario, empresas.size()))
        throw Error(SinEmpresasDeclaradas);
    if (!usuarioDeclarado(query, usuario))
        throw Error(usuarioNoDeclarado(usuario));
    for (const QString &nombre : empresas) {
        if (nombre.compare(empresa.trimmed(), Qt::CaseInsensitive) == 0)
            return nombre;
    }
    throw Error(QStringLiteral("El usuario %1 no tiene acceso a la empresa «%2».")
                    .arg(usuarioEnMayusculas(usuario), empresa));
}

} // namespace pesavanti::erp
