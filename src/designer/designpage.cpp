/*
 * Prepares a page for the designer's own drawing, so that it looks as it will print. designPage
 * copies each object of the page, in the order objectsOf() gives them, through designObject and
 * keeps the page's paper size. Each copy sits at its paper rectangle, its text expanded with the
 * sample values, and any barcode encoded. A failure never stops the page: a text keeps what was
 * typed, and a barcode carries its error message.
 */
#include "designer/designpage.h"

#include "common/error.h"
#include "designer/labeldocument.h"
#include "labels/expr/displayformat.h"
#include "labels/layout/textfit.h"
#include "labels/paint/barcode.h"

namespace pesavanti::designer {

namespace {

// Works on a copy of `source`, so the document's object is never changed by drawing it.
labels::PreparedObject designObject(const labels::ReportObject &source, const QRectF &paperBox,
                                    const labels::VariableLookup &lookup)
{
    labels::PreparedObject prepared {source, std::nullopt, {}};
    labels::ReportObject &object = prepared.object;
    object.element = nullptr;
    // The copy's own geometry is replaced by its box on the paper, so the renderer needs no band
    // offsets.
    object.geometry = paperBox;
    if (object.kind == labels::ObjectKind::Text && object.allowExpressions) {
        // Drawn as it prints, with the sample values; a text whose
        // expressions cannot be worked out shows them as written.
        try {
            // Each value an expression yields is formatted with the object's display format before
            // it joins the text.
            object.text = labels::expandText(object.text, lookup, [&object](const QVariant &value) {
                return labels::applyDisplayFormat(object.displayFormatKind, object.displayFormat,
                                                  value);
            });
        } catch (const Error &) {
        }
        // A text that shrinks to fit its box is drawn as it prints.
        labels::textfit::shrinkToFit(object);
    }
    // Only barcodes go further. Every other kind is returned as it stands after the text handling
    // above.
    if (object.kind != labels::ObjectKind::Barcode)
        return prepared;
    try {
        // A blank or whitespace-only expression falls back to the object's text with its
        // [expressions] expanded. Otherwise the expression's value, turned into text, is what gets
        // encoded.
        const QString data = object.expression.trimmed().isEmpty()
            ? labels::expandText(object.text, lookup)
            : labels::valueToText(labels::evaluate(object.expression, lookup));
        labels::BarcodeOptions options;
        options.showText = object.showText;
        options.calcCheckSum = object.calcCheckSum;
        // A zoom of zero or less is drawn at 1.
        options.zoom = object.zoom > 0 ? object.zoom : 1;
        options.fontFamily = object.font.name;
        prepared.barcode = labels::Barcode::encode(object.barType, data, options);
    } catch (const Error &error) {
        // On failure `barcode` stays empty and the message is drawn in its place.
        prepared.error = error.message();
    }
    return prepared;
}

} // namespace

labels::PreparedPage designPage(const LabelDocument &document, int page,
                                const labels::VariableLookup &lookup)
{
    labels::PreparedPage prepared;
    prepared.paperMm = document.page(page).paperMm;
    for (const ObjectRef &ref : document.objectsOf(page)) {
        prepared.objects.push_back(
            designObject(document.object(ref), document.paperRect(ref), lookup));
    }
    return prepared;
}

} // namespace pesavanti::designer
