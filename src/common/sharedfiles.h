#pragma once

#include <QString>

namespace pesavanti {

// Where the station keeps its INI file "ConfigKT.ini". On Windows, and in any
// build run from elsewhere, beside the program (programDir). The installed
// Linux package's program folder belongs to root, so there the file lives in
// the machine-wide settings folder beside the settings store
// (/var/lib/pesavanti), which the clerks' group may write. The environment
// variable PESAVANTI_INI, when set, names the file wherever the program runs.
QString iniFilePath(const QString &programDir);

// A file just created in a folder shared by a group (setgid, as the package
// makes /var/lib/pesavanti) is made writable by that group as well, whatever
// the creator's umask, so that the next clerk can change it too. Elsewhere,
// or when the mode cannot be changed, nothing happens.
void shareWithFolderGroup(const QString &filePath);

} // namespace pesavanti
