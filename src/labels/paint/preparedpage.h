#pragma once

#include "labels/model/template.h"
#include "labels/paint/barcode.h"

#include <QImage>
#include <QSizeF>
#include <QStringList>

#include <optional>
#include <vector>

namespace pesavanti::labels {

// One object as it will be painted.
struct PreparedObject {
    // A copy of the template's object: geometry in mm from the paper's top-left
    // corner, text with its [expressions] replaced by their values.
    ReportObject object;
    // Barcode objects whose data encoded.
    std::optional<Barcode> barcode;
    // Not empty when the object could not be made (an expression or the
    // barcode's data): the renderer shows this text in the object's place.
    QString error;
    // Picture objects: the picture decoded once for the whole report, so
    // every page shares it (and a PDF holds it once).
    QImage image;
};

struct PreparedPage {
    QSizeF paperMm {210, 297};
    std::vector<PreparedObject> objects;
};

struct PreparedReport {
    std::vector<PreparedPage> pages;
    QStringList errors; // one per object that could not be made, in page order
    // What prints but the preview tells the user: a barcode with no data
    // (drawn as nothing), why the pages are blank, a data band whose dataset
    // has no source.
    QStringList notices;
    // Pages made (also those handed out one by one as they were done).
    qint64 pageCount = 0;
    // Labels printed from data rows.
    qint64 dataLabels = 0;
    // The preparation was stopped by the user.
    bool cancelled = false;
    // Only the first rows of the data were laid out (a preview).
    bool partial = false;
};

} // namespace pesavanti::labels
