#include "commandline.h"

#include "common/error.h"

namespace pesavanti::demoerp {

namespace {

const QString dataDirOption = QStringLiteral("--data-dir");
const QString articlesOption = QStringLiteral("--articles");
const QString forceOption = QStringLiteral("--force");
const QString helpOption = QStringLiteral("--help");

int readArticleCount(const QString &text)
{
    bool ok = false;
    const int count = text.toInt(&ok);
    if (!ok || count < 1 || count > maxTotalArticles) {
        throw Error(QStringLiteral("El número de artículos debe ser un entero entre 1 y %1, no "
                                   "'%2'.")
                        .arg(maxTotalArticles)
                        .arg(text));
    }
    return count;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    bool hasDataDir = false;
    for (int i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        QString value;
        bool hasValue = false;
        if (const qsizetype equals = name.indexOf(QLatin1Char('='));
            name.startsWith(u"--") && equals > 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
            hasValue = true;
        }
        auto takeValue = [&]() {
            if (hasValue)
                return value;
            if (i + 1 >= arguments.size())
                throw Error(QStringLiteral("Falta el valor de %1.").arg(name));
            return arguments[++i];
        };

        if (name == helpOption) {
            result.showHelp = true;
        } else if (name == forceOption && !hasValue) {
            result.request.replaceExisting = true;
        } else if (name == dataDirOption) {
            result.request.dataDir = takeValue();
            if (result.request.dataDir.isEmpty())
                throw Error(QStringLiteral("La carpeta de datos no puede estar vacía."));
            hasDataDir = true;
        } else if (name == articlesOption) {
            result.request.totalArticles = readArticleCount(takeValue());
        } else {
            throw Error(QStringLiteral("Argumento no reconocido: %1").arg(arguments[i]));
        }
    }
    if (!result.showHelp && !hasDataDir)
        throw Error(QStringLiteral("Falta la carpeta de datos (--data-dir CARPETA)."));
    return result;
}

QString helpText()
{
    return QStringLiteral(
               "Uso: pesavanti-demo-erp --data-dir CARPETA [--articles N] [--force]\n"
               "\n"
               "Crea un ERP Norvelta de demostración en CARPETA: la base de datos del sistema\n"
               "System/Config.fdb y una base de datos por empresa (DELICIAS.fdb, LA GRANJA.fdb,\n"
               "NORTE.fdb) con artículos, claves, precios, impuestos, departamentos y\n"
               "configuración de ejemplo. Las bases de datos se crean con el motor Firebird\n"
               "embebido; no hace falta un servidor.\n"
               "\n"
               "Opciones:\n"
               "  --data-dir CARPETA  carpeta de datos del ERP; se crea si no existe\n"
               "  --articles N        total de artículos de la primera empresa: se completa\n"
               "                      con artículos sintéticos hasta N (pruebas de\n"
               "                      rendimiento; como máximo %1)\n"
               "  --force             reemplaza las bases de datos que ya existan\n"
               "  --help              muestra esta ayuda\n")
        .arg(maxTotalArticles);
}

} // namespace pesavanti::demoerp
