#include "platform/inifile.h"

#include "common/error.h"
#include "common/sharedfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <optional>

namespace pesavanti {

namespace {

std::optional<QString> sectionName(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
        return trimmed.mid(1, trimmed.size() - 2).trimmed();
    return std::nullopt;
}

// The key of a "KEY=value" line, or nothing.
std::optional<QString> keyName(const QString &line)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals <= 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return std::nullopt;
    return line.left(equals).trimmed();
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The folder or the file refuses this user: said in the clerk's terms.
bool writingRefused(const QString &path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return false;
    return file.exists() ? !file.isWritable() && !folder.isWritable() : !folder.isWritable();
}

QString cannotSave(const QString &path, const QString &reason)
{
    const QString where = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (writingRefused(path))
        return QStringLiteral("No se pudo guardar la configuración en el archivo %1: su usuario "
                              "no tiene permiso para escribirlo. Pida al administrador del "
                              "equipo que le dé ese permiso.")
            .arg(where);
    return QStringLiteral("No se pudo guardar la configuración en el archivo %1: %2")
        .arg(where, reason);
}

} // namespace

bool IniFile::exists() const
{
    return QFileInfo(m_path).isFile();
}

QStringList IniFile::readLines() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &fallback) const
{
    bool inSection = false;
    for (const QString &line : readLines()) {
        if (const auto name = sectionName(line)) {
            inSection = sameName(*name, section);
        } else if (inSection) {
            const auto lineKey = keyName(line);
            if (lineKey && sameName(*lineKey, key))
                return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
        }
    }
    return fallback;
}

int IniFile::readInteger(const QString &section, const QString &key, int fallback) const
{
    bool ok = false;
    const int value = readString(section, key, QString()).toInt(&ok);
    return ok ? value : fallback;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    QStringList lines = readLines();
    const QString entry = key + QLatin1Char('=') + value;
    qsizetype sectionLine = -1;
    qsizetype insertAt = -1;
    bool written = false;
    for (qsizetype i = 0; i < lines.size() && !written; ++i) {
        if (const auto name = sectionName(lines[i])) {
            if (sectionLine >= 0)
                break; // the section ended without the key
            if (sameName(*name, section)) {
                sectionLine = i;
                insertAt = i + 1;
            }
        } else if (sectionLine >= 0) {
            const auto lineKey = keyName(lines[i]);
            if (lineKey && sameName(*lineKey, key)) {
                lines[i] = entry;
                written = true;
            } else if (!lines[i].trimmed().isEmpty()) {
                insertAt = i + 1;
            }
        }
    }
    if (!written) {
        if (sectionLine < 0) {
            lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
        } else {
            lines.insert(insertAt, entry);
        }
    }

    const bool isNew = !QFileInfo::exists(m_path);
    // A new file renamed over the old one; where the folder takes no new file
    // but the file itself may be written, it is rewritten in place.
    QSaveFile file(m_path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(cannotSave(m_path, file.errorString()));
    file.write((lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toLocal8Bit());
    if (!file.commit())
        throw Error(cannotSave(m_path, file.errorString()));
    if (isNew)
        shareWithFolderGroup(m_path);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

} // namespace pesavanti
