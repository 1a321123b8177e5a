#pragma once

#include "labels/exports/exportformat.h"
#include "labels/paint/preparedpage.h"

#include <QString>
#include <QStringList>

#include <memory>

#include <vector>

namespace pesavanti::labels::exports {

// HTML: each page a box of the paper's size in mm (fixed width, no
// background, not centred), text objects as text placed where they print,
// everything else (barcodes, pictures, lines, shapes, turned texts) painted as
// PNG files into the folder NAME_files beside the page.
void exportHtml(const std::vector<PreparedPage> &pages, const QString &path, const QString &title,
                const Options &options = {});

// The same export fed one page at a time. The page takes its file's place
// at finish(); an export given up before keeps the pictures it wrote listed
// as its own, so the next export under that name replaces them.
class HtmlExport {
public:
    HtmlExport(const QString &path, const QString &title, const Options &options = {});
    ~HtmlExport();
    HtmlExport(const HtmlExport &) = delete;
    HtmlExport &operator=(const HtmlExport &) = delete;

    void add(const PreparedPage &page);
    void finish();

private:
    void keepListed();

    QString m_path;
    QString m_folder;
    QString m_folderName;
    Options m_options;
    bool m_folderMade = false;
    bool m_finished = false;
    QStringList m_earlier;
    QStringList m_written;
    int m_pageNumber = 0;
    std::unique_ptr<FileWriter> m_file;
};

// The folder of the pictures of the HTML file `path`.
QString htmlPicturesFolder(const QString &path);

} // namespace pesavanti::labels::exports
