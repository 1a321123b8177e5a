#include "erp/conexiones.h"

#include "common/error.h"
#include "platform/registry.h"
#include "platform/registryvalues.h"
#include "platform/storemessages.h"

namespace pesavanti::erp {

QString claveDeConexion(const QString &nombre)
{
    return QStringLiteral("\\Software\\Norvelta\\Conexiones\\") + nombre;
}

QStringList ListarConexiones(Registry &registry)
{
    try {
        return registry.openKey(ListaDeConexiones, KeyAccess::Read)->subkeyNames();
    } catch (const Error &error) {
        if (isKeyNotFound(error))
            return {};
        throw Error(storeFailureMessage(error, StoreAction::Read, registry.location(),
                                        ListaDeConexiones));
    }
}

bool existeConexion(Registry &registry, const QString &nombre)
{
    return !nombre.isEmpty() && ListarConexiones(registry).contains(nombre, Qt::CaseInsensitive);
}

void GuardarConexion(Registry &registry, const QString &nombre, const Conexion &conexion)
{
    const QString clave = claveDeConexion(nombre);
    const auto root = RegistryRoot::LocalMachine;
    EscribirRegistro(registry, root, clave, QStringLiteral("Tipo de acceso"), tipodato::Entero,
                     conexion.tipoDeAcceso);
    EscribirRegistro(registry, root, clave, QStringLiteral("Protocolo"), tipodato::Entero,
                     conexion.protocolo);
    EscribirRegistro(registry, root, clave, QStringLiteral("Directorio de datos"), tipodato::Cadena,
                     conexion.directorioDeDatos);
    EscribirRegistro(registry, root, clave, QStringLiteral("Nombre del servidor"), tipodato::Cadena,
                     conexion.nombreDelServidor);
}

void EliminarConexion(Registry &registry, const QString &nombre)
{
    registry.deleteKeyTree(claveDeConexion(nombre));
}

} // namespace pesavanti::erp
