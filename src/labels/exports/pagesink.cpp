/*
 * Turns prepared pages into export files as they arrive. pageSink() picks a sink by format, the
 * caller passes each page to add() in order, then calls finish() once. Image pages go to side
 * files that take their real names only in finish(). Text and CSV are written through one
 * FileWriter, and HTML through HtmlExport.
 */
#include "labels/exports/pagesink.h"

#include "common/error.h"
#include "labels/exports/htmlexport.h"
#include "labels/exports/imageexport.h"
#include "labels/exports/textexports.h"

#include <QFile>

namespace pesavanti::labels::exports {

namespace {

// One image file per page, each written beside its name and renamed into
// place once the last page is done.
class ImageSink final : public PageSink {
public:
    ImageSink(const QString &path, Format format, const Options &options)
        : m_path(path), m_format(format), m_options(options)
    {
        checkResolution(options.dotsPerInch);
        checkOutputPath(path);
    }
    // After finish() the list is empty and nothing is removed; before it, every side file is
    // deleted, so an abandoned export leaves no partial pages.
    ~ImageSink() override
    {
        for (const auto &[part, file] : m_files)
            QFile::remove(part);
    }

    void add(const PreparedPage &page) override
    {
        // The count of pages already added is this page's index, so the first page takes `path`
        // itself and the second takes NAME-2.EXT.
        const QString file
            = imageFileName(m_path, int(m_files.size()), extensionOf(m_format));
        checkOutputPath(file);
        const QString part = file + QStringLiteral(".part");
        // Recorded before writing, so the destructor still removes the side file when writeImage()
        // throws.
        m_files.push_back({part, file});
        writeImage(pageImage(page, m_options.dotsPerInch), part, m_format);
    }

    void finish() override
    {
        for (const auto &[part, file] : m_files) {
            // The old file is removed first, since QFile::rename does not replace an existing
            // name.
            QFile::remove(file);
            if (!QFile::rename(part, file))
                throw Error(QStringLiteral("No se pudo guardar «%1».").arg(file));
        }
        m_files.clear();
    }

private:
    QString m_path;
    Format m_format;
    Options m_options;
    std::vector<std::pair<QString, QString>> m_files; // written, and its name
};

// CSV and plain text: one file, its pages appended as they come.
class TextSink final : public PageSink {
public:
    TextSink(const QString &path, Format format) : m_file(path), m_csv(format == Format::Csv)
    {
        // Written once at the start of a CSV file, before any page.
        if (m_csv)
            m_file.write(QByteArrayLiteral("\xEF\xBB\xBF"));
    }

    void add(const PreparedPage &page) override
    {
        if (m_csv) {
            m_file.write(csvRecordsOf(page));
            return;
        }
        // A form feed goes between pages, none before the first.
        if (m_pages++ > 0)
            m_file.write(QByteArrayLiteral("\f"));
        m_file.write(simpleTextOf(page).toUtf8());
    }

    void finish() override { m_file.commit(); }

private:
    FileWriter m_file;
    bool m_csv;
    qint64 m_pages = 0;
};

class HtmlSink final : public PageSink {
public:
    HtmlSink(const QString &path, const QString &title, const Options &options)
        : m_html(path, title, options)
    {
    }
    void add(const PreparedPage &page) override { m_html.add(page); }
    void finish() override { m_html.finish(); }

private:
    HtmlExport m_html;
};

} // namespace

std::unique_ptr<PageSink> pageSink(Format format, const QString &path, const QString &title,
                                   const Options &options)
{
    if (isImage(format))
        return std::make_unique<ImageSink>(path, format, options);
    if (format == Format::Csv || format == Format::Text)
        return std::make_unique<TextSink>(path, format);
    if (format == Format::Html)
        return std::make_unique<HtmlSink>(path, title, options);
    // PDF and the spreadsheet formats have no sink here; callers get null.
    return nullptr;
}

} // namespace pesavanti::labels::exports
