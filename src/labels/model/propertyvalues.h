#pragma once

#include "labels/model/xmltree.h"

#include <QColor>
#include <QStringList>

#include <optional>

// Typed attribute values of template files. Numbers may carry a decimal comma
// (files saved under other regional settings) and are written with a point;
// colours are Windows BGR integers or negative system colours; sets are
// integers of bits (older files: "[fsBold,fsItalic]"); enumerations are
// written by name.
namespace pesavanti::labels::fr3 {

// Reading: an absent attribute gives `absent`; a malformed one throws
// FormatError naming the attribute and the element's line.
double number(const XmlElement &e, QStringView name, double absent);
int integer(const XmlElement &e, QStringView name, int absent);
bool boolean(const XmlElement &e, QStringView name, bool absent);
// An invalid QColor stands for "no colour" (clNone).
QColor color(const XmlElement &e, QStringView name, const QColor &absent);
int set(const XmlElement &e, QStringView name, int absent, const QStringList &members);
// The index of the name in `names`.
int enumeration(const XmlElement &e, QStringView name, int absent, const QStringList &names);

QString numberText(double value);
QString colorText(const QColor &color);
// A Windows colour value (0x00BBGGRR, clNone, clDefault as `absent`, system
// colours) and back (an invalid QColor is clNone).
QColor fromWindowsColor(qint64 value, const QColor &absent);
qint64 windowsColor(const QColor &color);

// Writing: a value equal to `absent` removes the attribute, since template
// files leave out properties at their default; without `absent` the
// attribute is always written.
void setNumber(XmlElement &e, const QString &name, double value,
               std::optional<double> absent = std::nullopt);
void setInteger(XmlElement &e, const QString &name, int value,
                std::optional<int> absent = std::nullopt);
void setBoolean(XmlElement &e, const QString &name, bool value, std::optional<bool> absent);
void setColor(XmlElement &e, const QString &name, const QColor &value,
              std::optional<QColor> absent);
// Keeps the "[a,b]" form when the attribute already used it.
void setSet(XmlElement &e, const QString &name, int bits, std::optional<int> absent,
            const QStringList &members);
void setEnumeration(XmlElement &e, const QString &name, int index, std::optional<int> absent,
                    const QStringList &names);
void setText(XmlElement &e, const QString &name, const QString &value,
             std::optional<QString> absent);

} // namespace pesavanti::labels::fr3
