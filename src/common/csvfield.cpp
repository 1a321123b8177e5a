#include "common/csvfield.h"

#include <QRegularExpression>

namespace pesavanti {

namespace {

// A cell a spreadsheet would take for a formula (=, +, -, @, a tab or a
// carriage return first) gets a leading apostrophe, so that opening the
// file runs nothing; plain numbers such as "-5.00" stay numbers.
QString neutralised(const QString &text)
{
    if (text.isEmpty())
        return text;
    const QChar first = text.front();
    if (first != QLatin1Char('=') && first != QLatin1Char('+') && first != QLatin1Char('-')
        && first != QLatin1Char('@') && first != QLatin1Char('\t') && first != QLatin1Char('\r'))
        return text;
    static const QRegularExpression plainNumber(QStringLiteral("^[+-][0-9][0-9.,]*%?$"));
    if (plainNumber.match(text).hasMatch())
        return text;
    return QLatin1Char('\'') + text;
}

} // namespace

QString csvField(const QString &original)
{
    const QString text = neutralised(original);
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    // Line ends inside a cell are those that end the rows.
    quoted.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    quoted.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    quoted.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace pesavanti
