#pragma once

#include "journal/journalentry.h"

#include <QByteArray>
#include <QString>

namespace pesavanti::journal {

// The chain that makes an edited or deleted entry visible: each entry's hash
// is the SHA-256 of the previous entry's hash and of its own content as
// stored; the outcome written after the print is sealed on its own, over the
// entry's hash and the outcome fields.

// The hash of the empty journal, before entry 1.
QString chainStart();

// Hex SHA-256 of the entry's content (every field but the outcome and the
// hashes) after `previousHash`.
QString contentHash(const JournalEntry &entry, const QString &previousHash);
QString outcomeHash(const JournalEntry &entry);

// Lowercase hex SHA-256 of bytes.
QString sha256Hex(const QByteArray &bytes);

// Variables as stored: a JSON array of [name, expression] pairs.
QString variablesText(const Variables &variables);
Variables variablesFromText(const QString &text);

// The inherited templates as stored: their SHA-256, one a line, parent first.
QString parentsText(const std::vector<TemplateVersion> &parents);
std::vector<TemplateVersion> parentsFromText(const QString &text);

// Times as stored and hashed: milliseconds, no zone.
QString timeText(const QDateTime &time);

} // namespace pesavanti::journal
