#pragma once

#include "labels/model/template.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QTextOption>

class QPainter;

// How a text object's text is laid out in its box, shared by the painting
// path and by the layout that fits texts to their boxes, so that a text
// measured to fit is painted as measured.
namespace pesavanti::labels::textbox {

// The object's font at its height on a device of `dotsPerPx` dots a pixel
// (96 px an inch).
QFont font(const FontSpec &spec, double dotsPerPx);

// The text laid out in `turned` (the object's box in dots, in the text's own
// direction): its alignment and wrapping, and the rectangle inside the gaps
// it is laid out in.
struct Layout {
    Qt::Alignment alignment;
    QTextOption option;
    QRectF inside;
    QString text; // line breaks as \n
};
Layout layout(const ReportObject &object, QString text, const QRectF &turned, double dotsPerPx,
              bool isError = false);

// Draws the laid-out text (with HTML tags when the object allows them).
void draw(QPainter &painter, const ReportObject &object, const Layout &laid, double dotsPerPx,
          bool isError);

// The room the text takes as painted at `dotsPerInch`: its widest line and
// the height of its lines, in dots.
QSizeF extent(const ReportObject &object, const Layout &laid, double dotsPerInch);

// The object's box as the text runs: turned a quarter (90 or 270 degrees)
// its sides swap.
QSizeF turnedSize(const ReportObject &object, QSizeF size);

// Whether the object's text, as it prints (laid out at the PDF's
// resolution), fits its box: no line cut at the sides, none below.
bool fits(const ReportObject &object, const QString &text);
// The height (mm) the box needs to hold the text in its width, its gaps
// above and below included; the box's own direction (turned texts: along
// their turned height).
double neededHeightMm(const ReportObject &object, const QString &text);

} // namespace pesavanti::labels::textbox
