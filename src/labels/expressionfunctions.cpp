#include "labels/expressionfunctions.h"

#include "common/error.h"
#include "common/numberformat.h"
#include "labels/formatfloat.h"

#include <QDate>

#include <cmath>
#include <limits>
#include <map>

namespace pesavanti::labels::expr {

namespace {

enum class Type { Text, Number };

struct Function {
    QString name; // as it is spelled in messages
    std::vector<Type> parameters;
    std::function<QVariant(const QVariantList &)> body;
};

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

QString typeName(Type type)
{
    return type == Type::Text ? QStringLiteral("un texto") : QStringLiteral("un número");
}

// A whole number that fits the engine's integers.
qint64 wholeNumber(const QString &function, int position, double value)
{
    if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) > 9.0e15)
        throw EvalError {QStringLiteral("el argumento %1 de %2 debe ser un número entero, no %3")
                             .arg(position)
                             .arg(function, numbers::formatGeneral(value))};
    return qint64(value);
}

// Delphi's Copy: a start before 1 counts as 1, a count past the end stops
// there, a negative count gives nothing.
QVariant copy(const QVariantList &a)
{
    const QString text = a[0].toString();
    const qint64 start
        = std::max<qint64>(wholeNumber(QStringLiteral("Copy"), 2, a[1].toDouble()), 1);
    const qint64 count
        = std::max<qint64>(wholeNumber(QStringLiteral("Copy"), 3, a[2].toDouble()), 0);
    if (start > text.size())
        return QString();
    return text.mid(start - 1, qsizetype(std::min<qint64>(count, text.size())));
}

// Delphi's Trim: characters up to the blank count as blanks.
QVariant trim(const QVariantList &a)
{
    const QString text = a[0].toString();
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= ' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= ' ')
        --last;
    return text.mid(first, last - first);
}

QVariant strToFloat(const QVariantList &a)
{
    try {
        return numbers::readNumber(a[0].toString());
    } catch (const Error &) {
        throw EvalError {QStringLiteral("«%1» no es un número válido").arg(a[0].toString())};
    }
}

// Leading blanks, an optional sign and digits, as Delphi's StrToInt reads them.
QVariant strToInt(const QVariantList &a)
{
    const QString text = a[0].toString();
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    const qsizetype signEnd
        = i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')) ? i + 1
                                                                                          : i;
    bool digits = signEnd < text.size();
    for (qsizetype j = signEnd; j < text.size(); ++j)
        digits = digits && text[j] >= QLatin1Char('0') && text[j] <= QLatin1Char('9');
    bool ok = false;
    const qint64 value = digits ? text.mid(i).toLongLong(&ok) : 0;
    if (!ok || value < std::numeric_limits<qint32>::min()
        || value > std::numeric_limits<qint32>::max())
        throw EvalError {QStringLiteral("«%1» no es un número entero válido").arg(text)};
    return double(value);
}

// Rounds half away from zero, as the station rounds amounts.
QVariant round(const QVariantList &a)
{
    return std::round(a[0].toDouble()) + 0.0;
}

const std::vector<Function> &functions()
{
    using T = Type;
    static const std::vector<Function> list = {
        {QStringLiteral("Copy"), {T::Text, T::Number, T::Number}, copy},
        {QStringLiteral("Length"),
         {T::Text},
         [](const QVariantList &a) { return QVariant(double(a[0].toString().size())); }},
        {QStringLiteral("Trim"), {T::Text}, trim},
        {QStringLiteral("UpperCase"),
         {T::Text},
         [](const QVariantList &a) { return QVariant(a[0].toString().toUpper()); }},
        {QStringLiteral("LowerCase"),
         {T::Text},
         [](const QVariantList &a) { return QVariant(a[0].toString().toLower()); }},
        {QStringLiteral("Pos"),
         {T::Text, T::Text},
         [](const QVariantList &a) {
             return QVariant(double(a[1].toString().indexOf(a[0].toString()) + 1));
         }},
        {QStringLiteral("FormatFloat"),
         {T::Text, T::Number},
         [](const QVariantList &a) {
             return QVariant(formatFloat(a[0].toString(), a[1].toDouble()));
         }},
        {QStringLiteral("IntToStr"),
         {T::Number},
         [](const QVariantList &a) {
             return QVariant(
                 QString::number(wholeNumber(QStringLiteral("IntToStr"), 1, a[0].toDouble())));
         }},
        {QStringLiteral("FloatToStr"),
         {T::Number},
         [](const QVariantList &a) { return QVariant(numbers::formatGeneral(a[0].toDouble())); }},
        {QStringLiteral("StrToFloat"), {T::Text}, strToFloat},
        {QStringLiteral("StrToInt"), {T::Text}, strToInt},
        {QStringLiteral("Round"), {T::Number}, round},
        {QStringLiteral("Trunc"),
         {T::Number},
         [](const QVariantList &a) { return QVariant(std::trunc(a[0].toDouble()) + 0.0); }},
        {QStringLiteral("Date"),
         {},
         [](const QVariantList &) {
             return QVariant(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
         }},
    };
    return list;
}

const Function *find(const QString &name)
{
    for (const Function &f : functions()) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

} // namespace

bool isFunction(const QString &name)
{
    return find(name) != nullptr;
}

QVariant call(const QString &name, const QVariantList &arguments)
{
    const Function *f = find(name);
    if (!f)
        throw EvalError {QStringLiteral("la función %1 no existe").arg(name)};
    const qsizetype expected = qsizetype(f->parameters.size());
    if (arguments.size() != expected)
        throw EvalError {
            QStringLiteral("%1 necesita %2 %3, no %4")
                .arg(f->name)
                .arg(expected)
                .arg(expected == 1 ? QStringLiteral("argumento") : QStringLiteral("argumentos"))
                .arg(arguments.size())};
    for (qsizetype i = 0; i < expected; ++i) {
        const Type type = f->parameters[std::size_t(i)];
        if (isText(arguments[i]) != (type == Type::Text))
            throw EvalError {QStringLiteral("el argumento %1 de %2 debe ser %3")
                                 .arg(i + 1)
                                 .arg(f->name, typeName(type))};
    }
    return f->body(arguments);
}

} // namespace pesavanti::labels::expr
