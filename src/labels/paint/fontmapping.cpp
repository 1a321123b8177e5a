/*
 * Maps font family names from templates to metric-compatible Liberation families, both as a name
 * lookup and as Qt font substitutions installed once per process, and builds label fonts through
 * that mapping.
 */
#include "labels/paint/fontmapping.h"

#include <array>
#include <mutex>
#include <utility>

namespace pesavanti::labels {

namespace {

constexpr std::array<std::pair<const char *, const char *>, 6> Families {{
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
}};

} // namespace

QString metricFamily(const QString &family)
{
    // Matching ignores case, so "arial" maps too; a name not in the table comes back unchanged.
    for (const auto &[windows, metric] : Families) {
        if (family.compare(QLatin1String(windows), Qt::CaseInsensitive) == 0)
            return QLatin1String(metric);
    }
    return family;
}

void installFontMapping()
{
    static std::once_flag once;
    // call_once installs the substitutions a single time, however often and from whichever threads
    // this is called.
    std::call_once(once, [] {
        for (const auto &[windows, metric] : Families)
            QFont::insertSubstitution(QLatin1String(windows), QLatin1String(metric));
    });
}

QFont labelFont(const QString &family, int pixelSize)
{
    installFontMapping();
    QFont font(metricFamily(family));
    // Sizes below one are raised to one dot, so a zero or negative size still yields a usable
    // font.
    font.setPixelSize(std::max(1, pixelSize));
    return font;
}

} // namespace pesavanti::labels
