#pragma once

#include <QFont>
#include <QString>

namespace pesavanti::labels {

// Templates name the fonts of the system they were drawn on. Arial, Times New
// Roman and Courier New are drawn with Liberation Sans, Serif and Mono, which
// have their metrics (every character as wide, lines as tall), so text sized
// for them fits its box as it did there. The mapping is explicit rather than
// left to the system's font fallback, which may choose a font of other
// metrics.
QString metricFamily(const QString &family);

// Makes Qt's font lookup (also that of rich text and barcode texts) take the
// metric-compatible families for those names. Safe to call often; needs a
// QGuiApplication.
void installFontMapping();

// A font of `family` (mapped as above) at `pixelSize` dots.
QFont labelFont(const QString &family, int pixelSize);

} // namespace pesavanti::labels
