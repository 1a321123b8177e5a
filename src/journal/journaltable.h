#pragma once

#include "journal/journal.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace pesavanti::journal {

// Entries as a table of texts, for the list, the command-line tool and the
// exports: a header row and one row per entry.
struct Table {
    QStringList header;
    std::vector<QStringList> rows;
};

// The columns a person reads (`complete` adds the chain, the read-back, the
// scale's reply, the template's hash and the variables: what an inspector
// or a later program needs).
Table entriesTable(const std::vector<JournalEntry> &entries, bool complete = false);
Table statsTable(const std::vector<DayArticle> &rows);

// CSV separated by ";", fields quoted only where needed, UTF-8 with a
// byte-order mark, CRLF line ends (as the label exports write it).
QByteArray csvOf(const Table &table);
// The Excel 2003 XML spreadsheet, one worksheet, texts and numbers.
QByteArray xmlSpreadsheetOf(const Table &table, const QString &sheetName);

// Amounts and weights as the station shows them.
QString amountText(double amount);
QString weightText(double kilograms);

} // namespace pesavanti::journal
