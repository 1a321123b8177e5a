#pragma once

#include "labels/paint/preparedpage.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace pesavanti::readback {

// A code with an embedded amount as the station built it, to be found again
// in the digits read: <prefix><key digits><field><check digit>.
struct EmbeddedCode {
    QString what; // "precio" or "peso", for messages
    QString prefix;
    QString key; // the article's key: its last digits fill the room left
    QString field; // the amount's code field
};

// What the label's codes read back as.
struct Result {
    bool ok = true;
    QString message; // Spanish; names the object, when not ok
    QStringList read; // "Barcode1=2010010035503", one per barcode
    double milliseconds = 0; // the time the whole read-back took
};

// Paints the pages as the printer gets them (at `dotsPerInch`, vector output
// has no dots of its own), decodes every barcode object within its own box
// and compares it with the data the label built; then finds each embedded
// code in the digits read and checks its prefix, key and amount field. Kinds
// the reader does not know (PostNet, MSI, 2 of 5 industrial and matrix,
// USPS Intelligent Mail, add-ons alone) are listed as not verifiable and do
// not stop the label.
Result readBack(const std::vector<labels::PreparedPage> &pages,
                const std::vector<EmbeddedCode> &embedded, int dotsPerInch = 300);

// The check of one embedded code against digits read (no check digit
// removed yet): empty when it matches, else what differs. Pure, for tests.
QString compareEmbedded(const QString &digits, const EmbeddedCode &code);

} // namespace pesavanti::readback
