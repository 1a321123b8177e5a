// pesavanti-registry: reads and writes the settings store from the command
// line (the same hive the station uses, PESAVANTI_REGISTRY or the default).
#include "common/error.h"
#include "platform/registry.h"
#include "platform/registryvalues.h"
#include "platform/storemessages.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace pesavanti;

namespace {

// Returns 2 so that callers can pass it straight through as the exit code for a malformed command.
int usage()
{
    QTextStream(stderr) << "Uso:\n"
                           "  pesavanti-registry get CLAVE VALOR\n"
                           "  pesavanti-registry set CLAVE VALOR (sz|expand_sz|dword|binary) DATO\n"
                           "  pesavanti-registry list CLAVE\n"
                           "  pesavanti-registry delete CLAVE\n"
                           "Las claves van bajo HKEY_LOCAL_MACHINE, p. ej. "
                           "'\\SOFTWARE\\Norvelta\\Conexiones'. El almacén es el archivo de "
                           "PESAVANTI_REGISTRY o "
                        << defaultHivePath() << ".\n";
    return 2;
}

// Any other type name throws, and run wraps that Error in a store failure message.
quint8 typeCode(const QString &name)
{
    if (name == QLatin1String("sz"))
        return tipodato::Cadena;
    if (name == QLatin1String("expand_sz"))
        return tipodato::CadenaExpandible;
    if (name == QLatin1String("dword"))
        return tipodato::Entero;
    if (name == QLatin1String("binary"))
        return tipodato::Binario;
    throw Error(QStringLiteral("Tipo desconocido: %1").arg(name));
}

int runCommand(Registry &registry, const QString &command, const QStringList &args,
               QTextStream &out)
{
    // Each command matches only with its exact argument count, counting the command itself, so
    // "get KEY" or extra arguments fall through to usage and exit 2.
    if (command == QLatin1String("get") && args.size() == 3) {
        const QVariant value
            = LeerRegistro(registry, RegistryRoot::LocalMachine, args[1], args[2]);
        // Binary values print as hex; every other value prints in its string form.
        out << (value.typeId() == QMetaType::QByteArray ? value.toByteArray().toHex()
                                                        : value.toString())
            << '\n';
    } else if (command == QLatin1String("set") && args.size() == 5) {
        const quint8 type = typeCode(args[3]);
        // For binary the given data is read as hex; dword and the string types pass the text as
        // given.
        const QVariant value = type == tipodato::Binario
            ? QVariant(QByteArray::fromHex(args[4].toLatin1()))
            : QVariant(args[4]);
        EscribirRegistro(registry, RegistryRoot::LocalMachine, args[1], args[2], type, value);
    } else if (command == QLatin1String("list") && args.size() == 2) {
        // Prints only the names of the key's subkeys, not its values.
        for (const QString &name : registry.openKey(args[1], KeyAccess::Read)->subkeyNames())
            out << name << '\n';
    } else if (command == QLatin1String("delete") && args.size() == 2) {
        registry.deleteKeyTree(args[1]);
    } else {
        return usage();
    }
    return 0;
}

// The store is opened outside the try, so a failure to open it reaches main unchanged. Errors from
// the command are rewrapped with whether it was a read or a write, the store location, and the key
// and value names, which are empty when absent.
int run(const QStringList &args)
{
    QTextStream out(stdout);
    const std::unique_ptr<Registry> registry = openMachineRegistry();
    const QString command = args.value(0);
    const bool writes = command == QLatin1String("set") || command == QLatin1String("delete");
    try {
        return runCommand(*registry, command, args, out);
    } catch (const Error &error) {
        throw Error(storeFailureMessage(error, writes ? StoreAction::Write : StoreAction::Read,
                                        registry->location(), args.value(1), args.value(2)));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        // The program name is dropped. An Error ends with its message on standard error and exit
        // code 1, while usage errors return 2.
        return run(app.arguments().mid(1));
    } catch (const Error &error) {
        QTextStream(stderr) << error.message() << '\n';
        return 1;
    }
}
