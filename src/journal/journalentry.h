#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace pesavanti::journal {

// Where a print came from.
enum class Source : char {
    Station = 'E', // the label station
    Reprint = 'R', // a reprint of an earlier entry
    ReportCentre = 'C', // the report centre's preview
    Data = 'D', // a label printed from a data row (report centre, label renderer)
};

// What became of the print job. An entry is written as Unconfirmed before its
// job leaves; a program that dies before it can say more leaves it so.
enum class Status : char {
    Unconfirmed = 'P',
    Printed = 'I',
    Failed = 'F',
};

// "impresa", "fallida", "sin confirmar".
QString statusText(Status status);
QString sourceText(Source source);

using Variables = std::vector<std::pair<QString, QString>>; // name, expression

// A template a printed template inherits from, as it was at the print.
struct TemplateVersion {
    QString fileName;
    QByteArray bytes; // kept once per hash, not hashed into the chain: its SHA-256 is
    QString sha256;
};

// One printed label as the journal keeps it.
struct JournalEntry {
    qint64 id = 0; // given by the journal: 1, 2, 3... without gaps
    Source source = Source::Station;
    qint64 reprintOf = 0; // the entry reprinted, 0 for none
    QDateTime printedUtc; // set by the journal, milliseconds
    QDateTime printedLocal; // wall-clock time of the station, milliseconds
    QString computer;
    QString user; // the station's (ERP) user
    QString company;

    int articleId = 0;
    QString articleKey;
    QString articleName;
    double unitPrice = 0; // with tax, before the discount or increment
    double adjustment = 0; // discount (negative) or increment
    double price = 0; // with tax, discount or increment applied
    QString weightShown; // as the station shows it, "1.234"
    double weightKg = 0;
    QString scaleReply; // the scale's raw reply
    QString scaleProtocol; // empty where the scale does not say
    std::optional<bool> scaleStable;
    double total = 0;
    QString codeFields; // "PRECIO_ART_COD=003550;PESO_ART_COD=01234"
    QStringList barcodes; // the digits of every barcode of the label
    QString readBack; // what the read-back found, "Barcode1=2010010035503"

    QString templateName; // the template's file name
    QByteArray templateBytes; // not hashed into the chain: its SHA-256 is
    QString templateSha256;
    // The templates it inherits from, its parent first, then the parent's.
    std::vector<TemplateVersion> parents;
    Variables variables; // what the template was given (a data label: its row's values)
    // A label printed from data: the template's dataset and where the row
    // came from ("línea 12", "artículo 1001"); empty otherwise.
    QString dataSet;
    QString dataOrigin;
    QString printer;
    int copies = 1;

    // Chain: the SHA-256 of the previous entry's content, and of this one's.
    QString previousHash;
    QString hash;

    // Outcome, after the print.
    Status status = Status::Unconfirmed;
    QString job; // the print job's id
    QString error;
    QDateTime outcomeUtc;
    // The copies that went to the printer (the print dialog's choice where
    // it was shown), for a printed entry; -1 otherwise, and for entries
    // written before it was kept: `copies` stands for it then.
    int copiesSent = -1;
    QString outcomeHash; // over hash and the outcome fields
};

} // namespace pesavanti::journal
