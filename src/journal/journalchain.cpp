/*
 * Turns journal entries into the text forms they are stored and hashed as, and computes the
 * chain's two hashes. contentHash joins the previous entry's hash and the entry's fields with the
 * 0x1f separator and hashes the UTF-8; outcomeHash does the same over the entry's own hash and its
 * outcome fields. timeText, variablesText and parentsText feed the hashes, so changing any of them
 * changes the hash of entries already written.
 */
#include "journal/journalchain.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace pesavanti::journal {

namespace {

// Fields are separated by a character that no field may hold as text.
constexpr QChar Separator(0x1f);

QString number(double value)
{
    // Seventeen significant digits let a double round-trip, so the hashed text changes whenever
    // the stored value does: 0.1 becomes "0.10000000000000001".
    return QString::number(value, 'g', 17);
}

} // namespace

QString statusText(Status status)
{
    switch (status) {
    case Status::Printed:
        return QStringLiteral("impresa");
    case Status::Failed:
        return QStringLiteral("fallida");
    case Status::Unconfirmed:
        // Unconfirmed and any value outside the enum fall through to the text after the switch.
        break;
    }
    return QStringLiteral("sin confirmar");
}

QString sourceText(Source source)
{
    switch (source) {
    case Source::Reprint:
        return QStringLiteral("reimpresión");
    case Source::ReportCentre:
        return QStringLiteral("centro de reportes");
    case Source::Data:
        return QStringLiteral("datos");
    case Source::Station:
        break;
    }
    return QStringLiteral("estación");
}

QString chainStart()
{
    // As long as a hex SHA-256; it stands as the previous hash of entry 1.
    return QString(64, QLatin1Char('0'));
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QString();
}

QString variablesText(const Variables &variables)
{
    QJsonArray array;
    for (const auto &[name, value] : variables)
        array.append(QJsonArray {name, value});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

Variables variablesFromText(const QString &text)
{
    Variables variables;
    // Text that is not a JSON array yields no variables; a pair with a missing element gets an
    // empty string there.
    const QJsonArray array = QJsonDocument::fromJson(text.toUtf8()).array();
    for (const QJsonValue &pair : array) {
        const QJsonArray item = pair.toArray();
        variables.emplace_back(item.at(0).toString(), item.at(1).toString());
    }
    return variables;
}

QString parentsText(const std::vector<TemplateVersion> &parents)
{
    QStringList hashes;
    for (const TemplateVersion &parent : parents)
        hashes << parent.sha256;
    return hashes.join(QLatin1Char('\n'));
}

std::vector<TemplateVersion> parentsFromText(const QString &text)
{
    std::vector<TemplateVersion> parents;
    // Empty lines are skipped, so empty text gives no parents; only each hash comes back, with
    // file name and bytes left empty.
    for (const QString &hash : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        parents.push_back({{}, {}, hash.trimmed()});
    return parents;
}

QString contentHash(const JournalEntry &e, const QString &previousHash)
{
    QStringList fields {
        previousHash,
        QString::number(e.id),
        QString(QChar::fromLatin1(char(e.source))),
        QString::number(e.reprintOf),
        timeText(e.printedUtc),
        timeText(e.printedLocal),
        e.computer,
        e.user,
        e.company,
        QString::number(e.articleId),
        e.articleKey,
        e.articleName,
        number(e.unitPrice),
        number(e.adjustment),
        number(e.price),
        e.weightShown,
        number(e.weightKg),
        e.scaleReply,
        e.scaleProtocol,
        e.scaleStable ? QString::number(int(*e.scaleStable)) : QString(),
        number(e.total),
        e.codeFields,
        e.barcodes.join(QLatin1Char('\n')),
        e.readBack,
        e.templateName,
        e.templateSha256,
        variablesText(e.variables),
        e.printer,
        QString::number(e.copies),
    };
    // Fields added later are hashed only where set, so entries written
    // before them keep their hashes.
    if (!e.parents.empty() || !e.dataSet.isEmpty() || !e.dataOrigin.isEmpty())
        fields << parentsText(e.parents) << e.dataSet << e.dataOrigin;
    // A separator inside a field would let two different entries join to the same text.
    return sha256Hex(fields.join(Separator).toUtf8());
}

QString outcomeHash(const JournalEntry &e)
{
    QStringList fields {e.hash, QString(QChar::fromLatin1(char(e.status))), e.job, e.error,
                        timeText(e.outcomeUtc)};
    // Outcomes written without copiesSent (-1) hash as before, keeping their stored outcome
    // hashes.
    if (e.copiesSent >= 0) // kept from the journal's third version on
        fields << QString::number(e.copiesSent);
    return sha256Hex(fields.join(Separator).toUtf8());
}

} // namespace pesavanti::journal
