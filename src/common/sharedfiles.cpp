/*
 * Finds the station's INI file and widens the mode bits of a file just created in a group-shared
 * folder. iniFilePath checks three places in turn: the environment variable, then the package
 * settings folder (only in packaged non-Windows builds running from the installed program folder),
 * then the program folder. shareWithFolderGroup does nothing on Windows. Elsewhere it changes the
 * file only when its folder carries the setgid bit.
 */
#include "common/sharedfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace pesavanti {

QString iniFilePath(const QString &programDir)
{
    // qEnvironmentVariable gives an empty string both for an unset variable and for one set to
    // nothing, so both fall through to the other places.
    const QString fromEnvironment = qEnvironmentVariable("PESAVANTI_INI");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString beside = QDir(programDir).filePath(QStringLiteral("ConfigKT.ini"));
#if !defined(Q_OS_WIN) && defined(PESAVANTI_PACKAGE_PROGRAM_DIR)                                   \
    && defined(PESAVANTI_PACKAGE_SETTINGS_DIR)
    const QString installed = QDir(QStringLiteral(PESAVANTI_PACKAGE_PROGRAM_DIR)).canonicalPath();
    // Both sides are canonical paths, so a relative or symlinked program folder still matches. An
    // installed folder that does not exist gives an empty canonical path and is never matched.
    if (!installed.isEmpty() && QDir(programDir).canonicalPath() == installed)
        return QDir(QStringLiteral(PESAVANTI_PACKAGE_SETTINGS_DIR))
            .filePath(QStringLiteral("ConfigKT.ini"));
#endif
    return beside;
}

void shareWithFolderGroup(const QString &filePath)
{
#ifndef Q_OS_WIN
    const QByteArray file = QFile::encodeName(filePath);
    const QByteArray folder = QFile::encodeName(QFileInfo(filePath).absolutePath());
    struct stat folderStat { };
    struct stat fileStat { };
    if (::stat(folder.constData(), &folderStat) != 0 || !(folderStat.st_mode & S_ISGID))
        return;
    if (::stat(file.constData(), &fileStat) != 0 || !S_ISREG(fileStat.st_mode))
        return;
    // Bits are only added, never removed: a file at 0600 becomes 0664, and one at 0755 becomes
    // 0775.
    const mode_t wanted = fileStat.st_mode | S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH;
    // chmod runs only when some wanted bit is missing, and its result is not checked.
    if ((fileStat.st_mode & 07777) != (wanted & 07777))
        ::chmod(file.constData(), wanted & 07777);
#else
    Q_UNUSED(filePath);
#endif
}

} // namespace pesavanti
