#pragma once

#include "erp/firebirddatabase.h"
#include "erp/statement.h"

#include <QString>
#include <QStringList>

namespace pesavanti {
class Registry;
}

namespace pesavanti::erp {

// The SQL role every ERP user but SYSDBA connects with.
inline const QString RolNorvelta = QStringLiteral("USUARIO_NORVELTA");
// The choice of the company window when it was cancelled.
inline const QString NingunaEmpresa = QStringLiteral("_NINGUNA_");

// The user name with the ASCII letters a to z in capitals, the rest unchanged.
QString usuarioEnMayusculas(const QString &usuario);
bool esSysdba(const QString &usuario);

// Where a saved connection's databases are: a prefix ("server:" for a remote
// connection, empty for a local one) and the data folder, joined with the
// file names with no separator added.
struct RutaDeDatos {
    QString prefijo;
    QString carpeta;

    QString baseDelSistema() const; // prefix + folder + "System/Config.fdb"
    QString baseDeEmpresa(const QString &nombreCorto) const; // prefix + folder + name + ".fdb"
};

// Reads the connection's "Tipo de Acceso" (the text "0" means remote),
// "Nombre del servidor" when remote, and "Directorio de Datos". Throws
// pesavanti::Error when a value cannot be read.
RutaDeDatos leerRutaDeDatos(Registry &registry, const QString &nombreConexion);

// The connection parameters of an ERP user: the role for everyone but SYSDBA.
FirebirdDatabase::Parameters parametrosDeConexion(const QString &ruta, const QString &usuario,
                                                  const QString &contrasenia);

// The message the login shows for an error of opening a database.
QString mensajeDeErrorDeConexion(const QString &errorText);

// The company list query for a user (the companies open to the user).
QStringList consultaDeEmpresas(Statement &query, const QString &usuario, Parameters *parameters);

// ACCESO_EMPRESAS of a user, as the login's two look-ups write it.
QString accesoDelUsuario(Statement &query, const QString &usuarioMayusculas, bool enDosLineas);
// USUARIO_ID of a user; 0 when there is no such user.
int idDelUsuario(Statement &query, const QString &usuarioMayusculas);

// The checks of the login, for every way into a company (the login window,
// the label command line):
// - a user whose company list came out empty may go on only with access to
//   every company (ACCESO_EMPRESAS 'T'); else SinEmpresasDeclaradas;
// - the user must be SYSDBA or one of the ERP's users; else
//   usuarioNoDeclarado().
inline const QString SinEmpresasDeclaradas = QStringLiteral("No existen empresas declaradas.");
bool tieneEmpresasDeclaradas(Statement &query, const QString &usuario, qsizetype empresasListadas);
bool usuarioDeclarado(Statement &query, const QString &usuario);
QString usuarioNoDeclarado(const QString &usuario);

// The short names of the companies open to the user, as the login lists them.
QStringList empresasDelUsuario(FirebirdDatabase &sistema, Statement &query,
                               const QString &usuario);

// The login's checks for a company named rather than chosen from the list:
// the company's short name as the ERP spells it (the name is compared
// without regard to letter case). Throws pesavanti::Error with the login's
// messages, or "El usuario X no tiene acceso a la empresa «Y»." for a
// company the user may not open.
QString empresaPermitida(FirebirdDatabase &sistema, Statement &query, const QString &usuario,
                         const QString &empresa);

} // namespace pesavanti::erp
