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
// makes /var/lib/pesavanti) gets at least the modes the package gives such
// files (0664: the group reads and writes, everyone else reads), whatever the
// creator's umask: the next clerk can change it, and a user outside the group
// can still read it (a store re-created under umask 077 would otherwise lock
// out every other clerk). Elsewhere, or when the mode cannot be changed,
// nothing happens.
void shareWithFolderGroup(const QString &filePath);

} // namespace pesavanti
