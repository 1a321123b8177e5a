/*
 * Reads and writes typed attribute values of template elements. Each reader returns `absent` for a
 * missing attribute and parses the text leniently: decimal commas, '$' hex integers, Delphi colour
 * names, bracketed sets, and enumerations by name or index. Anything else is thrown through
 * malformed as a FormatError naming the value, attribute, element and line. Each writer removes
 * the attribute when the value equals `absent` and otherwise writes a fixed text form.
 * unifyDecimalSeparators is a separate whole-tree pass that changes decimal commas to points only
 * in files that mix both separators.
 */
#include "labels/model/propertyvalues.h"

#include "common/error.h"
#include "common/numberformat.h"

#include <QRegularExpression>
#include <QSet>

#include <array>
#include <cmath>

namespace pesavanti::labels::fr3 {

namespace {

// These are matched exactly in fromWindowsColor: colorNone gives an invalid QColor and
// colorDefault gives the caller's `absent`.
constexpr qint64 colorNone = 0x1FFFFFFF;
constexpr qint64 colorDefault = 0x20000000;

// Windows' default system colours, by COLOR_* index.
constexpr std::array<QRgb, 31> systemColors
    = {0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
       0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
       0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
       0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

// Values are in the same integer form that parseInteger yields, so named and numeric colours both
// go through fromWindowsColor.
struct NamedColor {
    const char *name;
    qint64 value;
};

// Delphi's colour names, as a hand-edited file may hold them.
constexpr std::array<NamedColor, 21> namedColors = {{
    {"clBlack", 0x000000},       {"clMaroon", 0x000080},  {"clGreen", 0x008000},
    {"clOlive", 0x008080},       {"clNavy", 0x800000},    {"clPurple", 0x800080},
    {"clTeal", 0x808000},        {"clGray", 0x808080},    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},         {"clLime", 0x00FF00},    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},        {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},       {"clNone", colorNone},   {"clDefault", colorDefault},
    {"clWindowText", -16777208}, {"clWindow", -16777211}, {"clBtnFace", -16777201},
}};

// The owner reads as the element name plus its Name attribute when it has one. The offending value
// is cut to its first 60 characters to keep the message short.
[[noreturn]] void malformed(const XmlElement &e, QStringView name, const QString &what)
{
    const QString owner = e.attribute(u"Name").isEmpty()
        ? e.name()
        : QStringLiteral("%1 «%2»").arg(e.name(), e.attribute(u"Name"));
    throw FormatError {e.line(),
                       QStringLiteral("el valor «%1» de %2 en %3 %4")
                           .arg(e.attribute(name).left(60), name.toString(), owner, what)};
}

// Trims the text, then reads a decimal integer, or a hexadecimal one after a leading '$'; e.g.
// "$FF" gives 255 and " -5 " gives -5. An empty or non-numeric text gives nullopt.
std::optional<qint64> parseInteger(QString text)
{
    text = text.trimmed();
    bool ok = false;
    qint64 value = 0;
    if (text.startsWith(QLatin1Char('$')))
        value = text.mid(1).toLongLong(&ok, 16);
    else
        value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

double number(const XmlElement &e, QStringView name, double absent)
{
    return number(e, name, absent, -MaxNumber, MaxNumber);
}

double number(const XmlElement &e, QStringView name, double absent, double min, double max)
{
    if (!e.hasAttribute(name))
        return absent;
    QString text = e.attribute(name);
    // The decimal separator of the writer's locale: ',' in most of Europe,
    // '/' (and the Arabic U+066B) in Persian ones.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    text.replace(QLatin1Char('/'), QLatin1Char('.'));
    text.replace(QChar(0x066B), QLatin1Char('.'));
    double value = 0;
    try {
        // readNumber sees point-separated text, e.g. "12,5" arrives as "12.5"; its Error is
        // rethrown as a FormatError.
        value = numbers::readNumber(text);
    } catch (const Error &) {
        malformed(e, name, QStringLiteral("no es un número"));
    }
    // NaN fails every comparison, so without the isfinite check it would pass any bounds.
    if (!std::isfinite(value) || value < min || value > max)
        malformed(e, name,
                  QStringLiteral("está fuera de lo admitido (de %1 a %2)")
                      .arg(numberText(min), numberText(max)));
    return value;
}

int integer(const XmlElement &e, QStringView name, int absent)
{
    if (!e.hasAttribute(name))
        return absent;
    const std::optional<qint64> value = parseInteger(e.attribute(name));
    // The 64-bit parse lets values too large for int, such as "3000000000", be reported instead of
    // wrapping.
    if (!value || *value < INT_MIN || *value > INT_MAX)
        malformed(e, name, QStringLiteral("no es un número entero"));
    return int(*value);
}

bool boolean(const XmlElement &e, QStringView name, bool absent)
{
    if (!e.hasAttribute(name))
        return absent;
    const QString text = e.attribute(name).trimmed();
    // Accepts True or False in any case, and 1 or 0; texts such as "yes" throw.
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0
        || text == QLatin1String("0"))
        return false;
    malformed(e, name, QStringLiteral("no es True ni False"));
}

QColor color(const XmlElement &e, QStringView name, const QColor &absent)
{
    if (!e.hasAttribute(name))
        return absent;
    const QString text = e.attribute(name).trimmed();
    // Integers are tried before names, so "255" and "$FF" both give red (BGR 0x0000FF); names
    // match case-insensitively.
    if (const std::optional<qint64> value = parseInteger(text))
        return fromWindowsColor(*value, absent);
    for (const NamedColor &named : namedColors) {
        if (text.compare(QLatin1String(named.name), Qt::CaseInsensitive) == 0)
            return fromWindowsColor(named.value, absent);
    }
    malformed(e, name, QStringLiteral("no es un color"));
}

int set(const XmlElement &e, QStringView name, int absent, const QStringList &members)
{
    if (!e.hasAttribute(name))
        return absent;
    const QString text = e.attribute(name).trimmed();
    if (const std::optional<qint64> value = parseInteger(text))
        return int(*value);
    if (!text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']')))
        malformed(e, name, QStringLiteral("no es un conjunto"));
    int bits = 0;
    // Each trimmed name sets bit i for member i; e.g. with members fsBold, fsItalic, "[fsBold,
    // fsItalic]" gives 3, and "[]" gives 0.
    const QStringList parts
        = text.mid(1, text.size() - 2).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const qsizetype index = members.indexOf(part.trimmed(), 0);
        if (index < 0)
            malformed(e, name, QStringLiteral("no es un conjunto conocido"));
        bits |= 1 << index;
    }
    return bits;
}

int enumeration(const XmlElement &e, QStringView name, int absent, const QStringList &names)
{
    if (!e.hasAttribute(name))
        return absent;
    const QString text = e.attribute(name).trimmed();
    // Names are tried first, case-insensitively; a numeric index is accepted next only within
    // range, so "2" needs at least three names.
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].compare(text, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    if (const std::optional<qint64> value = parseInteger(text)) {
        if (*value >= 0 && *value < names.size())
            return int(*value);
    }
    malformed(e, name, QStringLiteral("no es un valor conocido"));
}

QString numberText(double value)
{
    return numbers::formatGeneral(value);
}

QColor fromWindowsColor(qint64 value, const QColor &absent)
{
    if (value == colorNone)
        return QColor();
    if (value == colorDefault)
        return absent;
    // Negative values, and those whose top byte is 0x80 or 0xFF, are system colours indexed by the
    // low 24 bits; e.g. clBtnFace, -16777201, is 0xFF00000F, index 15. An index past the table
    // gives `absent`.
    const quint32 bits = quint32(value);
    const quint32 high = bits >> 24;
    if (value < 0 || high == 0x80 || high == 0xFF) {
        const quint32 index = bits & 0xFFFFFF;
        return index < systemColors.size() ? QColor(QRgb(systemColors[index])) : absent;
    }
    // Other values read their low three bytes as red, green and blue from the lowest up; e.g.
    // clNavy, 0x800000, gives blue 128.
    return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

qint64 windowsColor(const QColor &color)
{
    // An invalid colour writes clNone; any other packs red, green and blue into 0x00BBGGRR, so a
    // system colour read earlier is written back as its RGB value.
    if (!color.isValid())
        return colorNone;
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QString colorText(const QColor &color)
{
    return QString::number(windowsColor(color));
}

void setNumber(XmlElement &e, const QString &name, double value, std::optional<double> absent)
{
    if (absent && value == *absent)
        e.removeAttribute(name);
    else
        e.setAttribute(name, numberText(value));
}

void setInteger(XmlElement &e, const QString &name, int value, std::optional<int> absent)
{
    if (absent && value == *absent)
        e.removeAttribute(name);
    else
        e.setAttribute(name, QString::number(value));
}

void setBoolean(XmlElement &e, const QString &name, bool value, std::optional<bool> absent)
{
    if (absent && value == *absent)
        e.removeAttribute(name);
    else
        e.setAttribute(name, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void setColor(XmlElement &e, const QString &name, const QColor &value, std::optional<QColor> absent)
{
    if (absent && value == *absent)
        e.removeAttribute(name);
    else
        e.setAttribute(name, colorText(value));
}

void setSet(XmlElement &e, const QString &name, int bits, std::optional<int> absent,
            const QStringList &members)
{
    if (absent && bits == *absent) {
        e.removeAttribute(name);
        return;
    }
    // The existing text decides the form: unless it already starts with '[', which includes an
    // absent attribute, the bits are written as a plain integer.
    if (!e.attribute(name).trimmed().startsWith(QLatin1Char('['))) {
        e.setAttribute(name, QString::number(bits));
        return;
    }
    QStringList names;
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (bits & (1 << i))
            names += members[i];
    }
    // Members are listed in member order, joined without spaces; e.g. bits 5 with fsBold,
    // fsItalic, fsUnderline writes "[fsBold,fsUnderline]". Bits beyond the member list are dropped
    // in this form.
    e.setAttribute(name, QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']'));
}

void setEnumeration(XmlElement &e, const QString &name, int index, std::optional<int> absent,
                    const QStringList &names)
{
    // An index outside `names` writes an empty text, since QStringList::value gives an empty
    // string there.
    if (absent && index == *absent)
        e.removeAttribute(name);
    else
        e.setAttribute(name, names.value(index));
}

void setText(XmlElement &e, const QString &name, const QString &value,
             std::optional<QString> absent)
{
    if (absent && value == *absent)
        e.removeAttribute(name);
    else
        e.setAttribute(name, value);
}

namespace {

// The attributes that hold a decimal number (the last part of the name).
bool holdsNumber(const QString &name)
{
    static const QSet<QString> numeric {
        QStringLiteral("Left"),       QStringLiteral("Top"),          QStringLiteral("Width"),
        QStringLiteral("Height"),     QStringLiteral("PaperWidth"),   QStringLiteral("PaperHeight"),
        QStringLiteral("LeftMargin"), QStringLiteral("RightMargin"),  QStringLiteral("TopMargin"),
        QStringLiteral("BottomMargin"), QStringLiteral("ColumnWidth"), QStringLiteral("ColumnGap"),
        QStringLiteral("ShadowWidth"), QStringLiteral("Zoom"),        QStringLiteral("WideBarRatio"),
        QStringLiteral("GapX"),       QStringLiteral("GapY"),         QStringLiteral("LineSpacing"),
        QStringLiteral("ParagraphGap"), QStringLiteral("CharSpacing"), QStringLiteral("CreateDate"),
        QStringLiteral("LastChange"), QStringLiteral("AutoShrinkMinSize")};
    // Only the part after the last '.' is matched, so "Frame.Width" counts as Width; a name
    // without a dot is matched whole.
    return numeric.contains(name.section(QLatin1Char('.'), -1));
}

void collectNumbers(XmlElement &e, std::vector<std::pair<XmlElement *, QString>> &found, bool &point,
                    bool &comma)
{
    // Only texts with one separator followed by digits count, such as "-12,5" and ",5", but not
    // "12" or "1.5e3". The separator found sets point or comma.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]*([.,])[0-9]+$"));
    for (const QString &name : e.attributeNames()) {
        if (!holdsNumber(name))
            continue;
        const QRegularExpressionMatch match = decimal.match(e.attribute(name));
        if (!match.hasMatch())
            continue;
        (match.captured(1) == QLatin1String(",") ? comma : point) = true;
        found.emplace_back(&e, name);
    }
    for (XmlElement *child : e.children())
        collectNumbers(*child, found, point, comma);
}

} // namespace

void unifyDecimalSeparators(XmlElement &root)
{
    std::vector<std::pair<XmlElement *, QString>> found;
    bool point = false;
    bool comma = false;
    collectNumbers(root, found, point, comma);
    // Rewrites only when a file mixes both separators. A file using commas throughout is left as
    // it is, since number() reads commas anyway.
    if (!(point && comma))
        return;
    for (const auto &[element, name] : found)
        element->setAttribute(name, element->attribute(name).replace(QLatin1Char(','), QLatin1Char('.')));
}

} // namespace pesavanti::labels::fr3
