#pragma once

// Exports (labels/exports/): prepared pages written to files (PDF, images,
// CSV, text, HTML, spreadsheets) and text sent raw to printers. Uses the
// prepared pages and the painting path, never the layout.

#include <QByteArray>
#include <QString>

#include <functional>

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

// Writes the whole file at once, replacing one that is there only when all of
// it was written. Throws pesavanti::Error.
void writeWholeFile(const QString &path, const QByteArray &bytes);

// Calls the progress callback when there is one.
inline void report(const Options &options, int done, int total)
{
    if (options.progress)
        options.progress(done, total);
}

} // namespace pesavanti::labels::exports
