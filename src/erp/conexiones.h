#pragma once

#include <QString>
#include <QStringList>

namespace pesavanti {
class Registry;
}

namespace pesavanti::erp {

// The ERP's saved connections: one key per connection under this list key,
// the key's name being the connection's name.
inline const QString ListaDeConexiones = QStringLiteral("\\SOFTWARE\\Norvelta\\Conexiones");

// Values of one saved connection.
struct Conexion {
    int tipoDeAcceso = 1; // 1 local ("Local"), 0 remote ("Remota")
    int protocolo = 0; // item index: 0 "TCP/IP", 1 "NetBeui", 2 "SPX"; shown, never used
    QString directorioDeDatos = QStringLiteral("C:\\Norvelta datos\\");
    QString nombreDelServidor;
};

// The key of a connection, as the editor spells it when writing.
QString claveDeConexion(const QString &nombre);

// Names of the saved connections in the store's order; empty when the list
// key (or the whole store) does not exist. A store that cannot be read (a
// damaged file, one the user may not read) throws pesavanti::Error with a
// Spanish message that says so: it is no store without connections.
QStringList ListarConexiones(Registry &registry);

bool existeConexion(Registry &registry, const QString &nombre);

// Writes the four values in order: "Tipo de acceso" and "Protocolo" as
// integers, "Directorio de datos" and "Nombre del servidor" as strings. Other
// values of the key are left alone. Throws pesavanti::Error.
void GuardarConexion(Registry &registry, const QString &nombre, const Conexion &conexion);

// Deletes the connection's key with its subkeys. Throws pesavanti::Error.
void EliminarConexion(Registry &registry, const QString &nombre);

} // namespace pesavanti::erp
