#include "labels/exports/exportformat.h"

#include "common/error.h"

#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <utility>

namespace pesavanti::labels::exports {

namespace {

constexpr std::array<std::pair<Format, const char *>, 10> Extensions {{
    {Format::Pdf, "pdf"},
    {Format::Png, "png"},
    {Format::Jpeg, "jpg"},
    {Format::Bmp, "bmp"},
    {Format::Tiff, "tif"},
    {Format::Csv, "csv"},
    {Format::Text, "txt"},
    {Format::Html, "html"},
    {Format::XmlSpreadsheet, "xml"},
    {Format::Xlsx, "xlsx"},
}};

} // namespace

QString extensionOf(Format format)
{
    for (const auto &[known, extension] : Extensions) {
        if (known == format)
            return QLatin1String(extension);
    }
    return {};
}

bool isImage(Format format)
{
    return format == Format::Png || format == Format::Jpeg || format == Format::Bmp
        || format == Format::Tiff;
}

void checkResolution(int dotsPerInch)
{
    if (dotsPerInch < 1 || dotsPerInch > MaxDotsPerInch)
        throw Error(QStringLiteral("La resolución %1 no es válida: debe estar entre 1 y %2 ppp.")
                        .arg(dotsPerInch)
                        .arg(MaxDotsPerInch));
}

void checkOutputPath(const QString &path)
{
    if (path.trimmed().isEmpty())
        throw Error(QStringLiteral("Falta el nombre del archivo al que exportar."));
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        throw Error(QStringLiteral("«%1» no es un archivo normal (es una carpeta, un dispositivo o "
                                   "algo parecido): elija otro nombre para exportar.")
                        .arg(path));
}

namespace {

QString failureReason(const QFileDevice &file)
{
    switch (file.error()) {
    case QFileDevice::ResourceError:
        return QStringLiteral("no queda espacio en el disco");
    case QFileDevice::PermissionsError:
        return QStringLiteral("no hay permiso para escribir en la carpeta");
    case QFileDevice::NoError:
        return QStringLiteral("los datos no se pudieron escribir");
    default:
        return QStringLiteral("error del sistema al escribir (%1)").arg(file.errorString());
    }
}

} // namespace

FileWriter::FileWriter(const QString &path) : m_path(path)
{
    checkOutputPath(path);
    m_file = std::make_unique<QSaveFile>(path);
    if (!m_file->open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("No se pudo crear el archivo «%1»: la carpeta no existe o no se "
                                   "puede escribir en ella.")
                        .arg(path));
}

FileWriter::~FileWriter()
{
    if (m_file && m_file->isOpen())
        m_file->cancelWriting();
}

QIODevice &FileWriter::device()
{
    return *m_file;
}

void FileWriter::write(const QByteArray &bytes)
{
    if (m_file->write(bytes) != bytes.size())
        fail();
}

void FileWriter::fail()
{
    const QString reason = failureReason(*m_file);
    m_file->cancelWriting();
    throw Error(QStringLiteral("No se pudo guardar «%1»: %2. El archivo anterior, si lo había, "
                               "queda como estaba.")
                    .arg(m_path, reason));
}

void FileWriter::commit()
{
    // A write that failed makes QSaveFile refuse to commit; flushing here
    // tells a full disk before the temporary file is closed.
    if (m_file->error() != QFileDevice::NoError || !m_file->flush())
        fail();
    if (!m_file->commit())
        fail();
}

void writeFile(const QString &path, const std::function<bool(QIODevice &)> &write)
{
    FileWriter file(path);
    if (!write(file.device()))
        file.fail();
    file.commit();
}

void writeWholeFile(const QString &path, const QByteArray &bytes)
{
    writeFile(path, [&bytes](QIODevice &device) { return device.write(bytes) == bytes.size(); });
}

} // namespace pesavanti::labels::exports
