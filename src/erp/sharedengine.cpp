#include "erp/sharedengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pesavanti::erp {

#ifdef Q_OS_LINUX

namespace {

// The installed engine's folder: its configuration, plugins and messages.
QString installedRoot()
{
    QStringList candidates;
#ifdef PESAVANTI_LIBRARY_ARCHITECTURE
    candidates << QStringLiteral("/usr/lib/" PESAVANTI_LIBRARY_ARCHITECTURE "/firebird/3.0");
#endif
    candidates << QStringLiteral("/usr/lib/firebird/3.0") << QStringLiteral("/opt/firebird");
    for (const QString &candidate : candidates)
        if (QFileInfo::exists(candidate + QStringLiteral("/firebird.conf"))
            && QFileInfo(candidate + QStringLiteral("/plugins")).isDir())
            return candidate;
    return {};
}

// The installed configuration, its server mode replaced.
QByteArray configuration(const QString &installed)
{
    QFile file(installed + QStringLiteral("/firebird.conf"));
    QByteArray text;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QByteArray setting = line.trimmed();
            if (!setting.toLower().startsWith("servermode"))
                text += line + '\n';
        }
    }
    text += "\n# Pesavanti: embedded databases are opened shared with the other programs of "
            "this computer.\nServerMode = SuperClassic\n";
    return text;
}

// A folder of this user alone: made so, or found so (not a link, not another's).
bool ownFolder(const QString &path)
{
    ::mkdir(QFile::encodeName(path).constData(), 0700);
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes)
        return true;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// The engine's module (about a megabyte) copied once: a copy of the same
// size and time as the installed file is taken as it, without reading either.
bool copyUnlessSame(const QString &source, const QString &copy)
{
    const QFileInfo installed(source), kept(copy);
    if (!installed.exists())
        return false;
    if (kept.exists() && !kept.isSymLink() && kept.size() == installed.size()
        && kept.lastModified() == installed.lastModified())
        return true;
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly) || !writeWhole(copy, file.readAll()))
        return false;
    // The installed file's time on the copy; without it the next start
    // only copies again.
    QFile written(copy);
    if (written.open(QIODevice::ReadWrite))
        written.setFileTime(installed.lastModified(), QFileDevice::FileModificationTime);
    return true;
}

} // namespace

QString shareEmbeddedDatabases()
{
    if (qEnvironmentVariableIsSet("FIREBIRD"))
        return {};
    const QString installed = installedRoot();
    if (installed.isEmpty())
        return {};
    const QString root = QDir::temp().filePath(QStringLiteral("pesavanti-firebird-%1").arg(::getuid()));
    if (!ownFolder(root) || !ownFolder(root + QStringLiteral("/intl")))
        return {};
    // The engine's own files are the installed ones, through links; the
    // character sets' module must be a file of the folder (through a link the
    // engine loads it but installs no character set).
    for (const char *item : {"plugins", "UDF", "lib", "firebird.msg", "fbtrace.conf",
                             "databases.conf", "plugins.conf", "fbintl.conf"}) {
        const QString name = QString::fromLatin1(item);
        QString target = QDir(installed).filePath(name);
        if (!QFileInfo::exists(target) && name == QLatin1String("fbintl.conf"))
            target = QStringLiteral("/etc/firebird/3.0/fbintl.conf");
        if (!QFileInfo::exists(target))
            continue;
        const QString link = QDir(root).filePath(name);
        if (QFileInfo(link).symLinkTarget() != QFileInfo(target).absoluteFilePath()) {
            QFile::remove(link);
            QFile::link(target, link);
        }
    }
    const QString intlConf = installed + QStringLiteral("/intl/fbintl.conf");
    if (QFileInfo::exists(intlConf) && !QFileInfo::exists(root + QStringLiteral("/intl/fbintl.conf")))
        QFile::link(intlConf, root + QStringLiteral("/intl/fbintl.conf"));
    const bool written = copyUnlessSame(installed + QStringLiteral("/intl/libfbintl.so"),
                                        root + QStringLiteral("/intl/libfbintl.so"))
        && writeWhole(root + QStringLiteral("/firebird.conf"), configuration(installed));
    if (!written)
        return {};
    qputenv("FIREBIRD", QFile::encodeName(root));
    return root;
}

#else

QString shareEmbeddedDatabases()
{
    return {};
}

#endif

} // namespace pesavanti::erp
