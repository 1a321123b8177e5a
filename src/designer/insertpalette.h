#pragma once

#include "labels/model/template.h"

#include <QList>
#include <QString>

namespace pesavanti::designer {

// One thing the designer's "Insertar" menu places on the page: a new object
// made from `preset` (its kind, and the properties and size it starts with;
// its name and place come when it is placed).
struct InsertChoice {
    QString id; // stable key: "texto", "elipse", "fecha", ...
    QString caption; // the menu's text, with its accelerator
    QString shortCaption; // the tool bar's text, when shorter than the menu's
    labels::ReportObject preset;
    bool asksForImage = false; // a picture: its file is chosen before placing it
};

// The objects, in menu order: text, barcode, 2D barcode, line, rectangle,
// rounded rectangle, ellipse, triangle, diamond, picture from a file, check
// box.
const QList<InsertChoice> &objectChoices();
// Date and time fields, inserted as text objects: today's date, the time, a
// best-before date a week ahead.
const QList<InsertChoice> &dateFieldChoices();
// The choice of that id among both lists, or nullptr.
const InsertChoice *findInsertChoice(const QString &id);

// The size a new picture takes: the image's proportions, its longer side
// `longerSideMm`. An image that cannot be read gets a square.
QSizeF pictureSizeMm(const QByteArray &image, double longerSideMm = 30);

} // namespace pesavanti::designer

namespace pesavanti::designer {

// The bytes of an image file. Throws pesavanti::Error (Spanish) for a file
// that cannot be read or is not an image Qt can read.
QByteArray readImageFile(const QString &path);

} // namespace pesavanti::designer
