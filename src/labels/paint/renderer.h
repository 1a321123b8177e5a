#pragma once

// Painting (labels/paint/): what a prepared page is made of (objects placed,
// texts final, barcodes encoded), and the one painting path that draws it for
// the preview, PDF, images and printers: texts, barcodes, shapes, pictures,
// fonts. Nothing here evaluates an expression; it uses the model only.

#include "labels/paint/preparedpage.h"

class QPainter;
class QPaintDevice;

namespace pesavanti::labels {

// The one painting path of labels: preview, printer, PDF and image all paint
// through paintPage().
//
// The painter's origin is the paper's top-left corner and its units are device
// dots at `dotsPerInch` (a preview that zooms may scale the painter further;
// barcode modules stay whole dots of `dotsPerInch`). Objects that could not
// be made show their error text in red in their place.
void paintPage(QPainter &painter, const PreparedPage &page, double dotsPerInch);

// The resolution to hand to paintPage() for a painter on `device`.
double deviceDotsPerInch(const QPaintDevice &device);

} // namespace pesavanti::labels
