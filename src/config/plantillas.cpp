#include "config/plantillas.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace pesavanti::config {

QStringList plantillasEnCarpeta(const QString &carpeta)
{
    if (carpeta.isEmpty())
        return {};
    // Without QDir::Hidden and QDir::System only visible regular files (and
    // links to them) pass; QDir::Unsorted keeps the file system's order.
    return QDir(carpeta).entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Unsorted);
}

QStringList ordenAlfabetico(QStringList nombres, const QLocale &idioma)
{
    QCollator collator(idioma);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(
        nombres.begin(), nombres.end(),
        [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return nombres;
}

bool eliminarPlantilla(const QString &ruta)
{
    const QFileInfo archivo(ruta);
    if (!archivo.isFile() || !archivo.permission(QFileDevice::WriteOwner))
        return false;
    return QFile::remove(ruta);
}

} // namespace pesavanti::config
