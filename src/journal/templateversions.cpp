#include "journal/templateversions.h"

#include "common/error.h"
#include "journal/journalchain.h"
#include "labels/model/templatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pesavanti::journal {

namespace {

// The parent a template's bytes name, or an empty text.
QString parentNamed(const QByteArray &bytes, const QString &sourceName)
{
    try {
        const labels::TemplateText text = labels::decodeTemplate(bytes, sourceName);
        // Most templates inherit from nothing: they are not parsed.
        if (!text.text.contains(QLatin1String("ParentReport")))
            return {};
        const labels::XmlDocument document = labels::XmlDocument::parse(text.text);
        if (document.root()->name() != QLatin1String("inherited"))
            return {};
        return document.root()->attribute(u"ParentReport").trimmed();
    } catch (const Error &) {
        return {};
    } catch (const labels::FormatError &) {
        return {};
    }
}

// Where the engine looks for a parent named in the template at `sourcePath`.
QString parentPath(const QString &parentName, const QString &sourcePath)
{
    if (QFileInfo(parentName).isAbsolute())
        return parentName;
    return QFileInfo(sourcePath)
        .dir()
        .filePath(QString(parentName).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

// Templates inherit at most this many times (the engine's limit).
constexpr int MaxInheritance = 8;

} // namespace

std::vector<TemplateVersion> inheritedTemplates(const QString &templatePath)
{
    std::vector<TemplateVersion> parents;
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly))
        return parents;
    QByteArray bytes = file.readAll();
    QString path = templatePath;
    for (int level = 0; level < MaxInheritance; ++level) {
        const QString name = parentNamed(bytes, path);
        if (name.isEmpty())
            break;
        path = parentPath(name, path);
        QFile parent(path);
        if (!parent.open(QIODevice::ReadOnly))
            break;
        bytes = parent.readAll();
        parents.push_back({QFileInfo(path).fileName(), bytes, sha256Hex(bytes)});
    }
    return parents;
}

QString writeTemplateVersions(const QString &folder, const QString &name, const QByteArray &bytes,
                              const std::vector<TemplateVersion> &parents)
{
    const auto write = [](const QString &path, const QByteArray &content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(content) != content.size())
            throw Error(
                QStringLiteral("no se pudo escribir su plantilla en una carpeta temporal."));
    };
    const QString templatePath = QDir(folder).filePath(name);
    write(templatePath, bytes);
    QString path = templatePath;
    QByteArray current = bytes;
    for (const TemplateVersion &parent : parents) {
        const QString parentName = parentNamed(current, path);
        if (parentName.isEmpty())
            break;
        if (QFileInfo(parentName).isAbsolute()) {
            QFile there(parentName);
            if (!there.open(QIODevice::ReadOnly) || sha256Hex(there.readAll()) != parent.sha256)
                throw Error(QStringLiteral("su plantilla hereda de %1, que ya no es la misma que "
                                           "al imprimirla.")
                                .arg(parentName));
            break; // the engine reads the rest from there, as it is
        }
        path = QDir::cleanPath(parentPath(parentName, path));
        if (!path.startsWith(QDir::cleanPath(folder) + QLatin1Char('/')))
            throw Error(QStringLiteral("su plantilla hereda de «%1», fuera de su carpeta.")
                            .arg(parentName));
        write(path, parent.bytes);
        current = parent.bytes;
    }
    return templatePath;
}

} // namespace pesavanti::journal
