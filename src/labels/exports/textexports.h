#pragma once

#include "labels/exports/exportformat.h"
#include "labels/paint/preparedpage.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace pesavanti::labels::exports {

// CSV: one record per row of text objects (see textRows()), fields separated
// by ";" and quoted only when they hold a ";", a quote or a line break; UTF-8
// with a byte-order mark (so spreadsheets read the accents), CRLF line ends.
QByteArray csvOf(const std::vector<PreparedPage> &pages, const Options &options = {});
// The records of one page, without the byte-order mark.
QByteArray csvRecordsOf(const PreparedPage &page);

// Plain text: each page on a character grid (see characterLines()), pages
// separated by a form feed; UTF-8, LF line ends.
QString simpleTextOf(const std::vector<PreparedPage> &pages, const Options &options = {});
// One page's text, without the form feed.
QString simpleTextOf(const PreparedPage &page);

// What a text printer is sent: the pages of simpleTextOf() in Windows-1252
// (characters it lacks become "?"), CRLF line ends, a form feed after each
// page. A dot-matrix printer is reset (ESC @) first, so that earlier jobs'
// settings do not carry over.
enum class TextPrinter { Plain, DotMatrix };
QByteArray printerTextOf(const std::vector<PreparedPage> &pages, TextPrinter kind,
                         const Options &options = {});

void exportCsv(const std::vector<PreparedPage> &pages, const QString &path,
               const Options &options = {});
void exportText(const std::vector<PreparedPage> &pages, const QString &path,
                const Options &options = {});

} // namespace pesavanti::labels::exports
