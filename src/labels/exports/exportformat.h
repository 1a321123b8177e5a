#pragma once

// Exports (labels/exports/): prepared pages written to files (PDF, images,
// CSV, text, HTML, spreadsheets) and text sent raw to printers. Uses the
// prepared pages and the painting path, never the layout.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

class QSaveFile;

namespace pesavanti::labels::exports {

// The files the prepared pages can be exported to.
enum class Format { Pdf, Png, Jpeg, Bmp, Tiff, Csv, Text, Html, XmlSpreadsheet, Xlsx };

// Called after each page is done with (pages done, pages in all), so a window
// can show how far a long export has come.
using Progress = std::function<void(int done, int total)>;

struct Options {
    int dotsPerInch = 300; // image exports
    Progress progress;
};

// The usual file extension of a format, without the dot ("xlsx").
QString extensionOf(Format format);

// PNG, JPEG, BMP and TIFF: a picture of each page, at Options::dotsPerInch.
bool isImage(Format format);
inline constexpr int MaxDotsPerInch = 4800;
// Throws pesavanti::Error for a resolution outside 1 to MaxDotsPerInch.
void checkResolution(int dotsPerInch);

// Refuses (pesavanti::Error) an output path that names something other than
// a regular file: a folder, a device, a pipe. Exports never read back what
// they write, and never write into such a thing.
void checkOutputPath(const QString &path);

// Writes a file through `write`, into a temporary file beside it that takes
// the file's place only when every write, the flush and the close succeeded;
// `write` returns false when what it writes failed. On any failure the
// earlier file stays as it was and pesavanti::Error says why, in Spanish
// (a full disk as such).
void writeFile(const QString &path, const std::function<bool(QIODevice &)> &write);

// writeFile() of bytes ready in memory.
void writeWholeFile(const QString &path, const QByteArray &bytes);

// A file written piece by piece, with the rules of writeFile(): into a
// temporary file beside it that takes the file's place at commit().
// Destroyed before commit(), it leaves the earlier file as it was.
class FileWriter {
public:
    explicit FileWriter(const QString &path);
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    QIODevice &device();
    void write(const QByteArray &bytes);
    // Throws pesavanti::Error (Spanish) when a write failed or the file
    // cannot take its place.
    void commit();
    // Gives the file up after what was written through device() failed:
    // throws pesavanti::Error saying why.
    [[noreturn]] void fail();

private:
    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
};

// Calls the progress callback when there is one.
inline void report(const Options &options, int done, int total)
{
    if (options.progress)
        options.progress(done, total);
}

} // namespace pesavanti::labels::exports
