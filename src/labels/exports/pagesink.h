#pragma once

#include "labels/exports/exportformat.h"
#include "labels/paint/preparedpage.h"

#include <QString>

#include <memory>

namespace pesavanti::labels::exports {

// An export written one page at a time, so that memory does not grow with
// the pages: a batch of labels from data streams into it as it is laid out.
// Nothing takes an earlier file's place before finish(); a sink destroyed
// unfinished leaves the earlier files as they were.
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void add(const PreparedPage &page) = 0;
    virtual void finish() = 0;
};

// A sink for the formats written page by page: images (one file per page),
// CSV, plain text and HTML. Nothing for PDF (the report writes it) and for
// the spreadsheets, whose columns are laid out over every page at once.
// `title` names the HTML page.
std::unique_ptr<PageSink> pageSink(Format format, const QString &path, const QString &title,
                                   const Options &options = {});

} // namespace pesavanti::labels::exports
