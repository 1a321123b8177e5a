#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace pesavanti::config {

// The label templates of a folder: the bare names of the "*.fr3" files in it
// (extension compared without regard to letter case), ordinary and read-only
// files alike; hidden files (a name starting with "."), devices, sockets,
// pipes, broken links and sub-folders are not templates. The names keep the
// order in which the file system lists them. A missing folder, or one that
// cannot be read, holds no templates.
QStringList plantillasEnCarpeta(const QString &carpeta);

// The names sorted in the alphabetical order of `idioma` (the user's, by
// default): accents and letter case weigh less than the letters themselves.
QStringList ordenAlfabetico(QStringList nombres, const QLocale &idioma = QLocale());

// Deletes a template file. A read-only file is kept (as on Windows, where the
// read-only attribute protects a file from deletion). True when the file was
// deleted; false when it was kept or could not be deleted (gone, no rights).
bool eliminarPlantilla(const QString &ruta);

} // namespace pesavanti::config
