#include "labels/layout/textfit.h"

#include "labels/paint/textbox.h"

#include <algorithm>
#include <cmath>

namespace pesavanti::labels::textfit {

namespace {

// Below this a text is no longer read (px at 96 dpi: 1 pt).
constexpr double LeastFontPx = 96.0 / 72.0;
// Lengths closer than this are the same place (mm).
constexpr double SamePlaceMm = 0.01;

bool isFittedText(const PreparedObject &prepared)
{
    return prepared.object.kind == ObjectKind::Text && prepared.error.isEmpty();
}

bool runsUpright(const ReportObject &object)
{
    const int quarter = ((object.rotation % 360) + 360) % 360;
    return quarter == 0 || quarter == 180;
}

// Grows (or, as tall as its text, shrinks) the text at `index`, moving the
// objects below it.
void stretch(std::vector<PreparedObject> &objects, std::size_t first, std::size_t index,
             double bottomMm)
{
    ReportObject &text = objects[index].object;
    const QRectF box = text.geometry.normalized();
    const double wanted = text.stretchMode == StretchMode::MaxHeight
        ? bottomMm - box.top()
        : textbox::neededHeightMm(text, text.text);
    std::vector<std::size_t> below;
    double lowest = box.bottom();
    for (std::size_t i = first; i < objects.size(); ++i) {
        const QRectF other = objects[i].object.geometry.normalized();
        if (i == index || other.top() < box.bottom() - SamePlaceMm || other.right() <= box.left()
            || other.left() >= box.right())
            continue;
        below.push_back(i);
        lowest = std::max(lowest, other.bottom());
    }
    double change = wanted - box.height();
    if (change > 0)
        change = std::min(change, std::max(0.0, bottomMm - lowest));
    if (std::abs(change) < SamePlaceMm)
        return;
    text.geometry.setHeight(text.geometry.height() + change);
    // A box made shorter leaves what is below it in place.
    if (change > 0) {
        for (std::size_t i : below)
            objects[i].object.geometry.translate(0, change);
    }
}

} // namespace

void shrinkToFit(ReportObject &object)
{
    if (object.kind != ObjectKind::Text
        || object.autoShrink.compare(QLatin1String("FontSize"), Qt::CaseInsensitive) != 0
        || textbox::fits(object, object.text))
        return;
    const double least = std::max(LeastFontPx, object.autoShrinkMinPt * 96.0 / 72.0);
    // The largest height that fits, within a tenth of a pixel.
    double fitting = least;
    double tooLarge = object.font.heightPx;
    while (tooLarge - fitting > 0.1) {
        const double middle = (fitting + tooLarge) / 2;
        ReportObject trial = object;
        trial.font.heightPx = middle;
        (textbox::fits(trial, trial.text) ? fitting : tooLarge) = middle;
    }
    object.font.heightPx = std::min(object.font.heightPx, fitting);
}

void fitTexts(std::vector<PreparedObject> &objects, std::size_t first, double bottomMm)
{
    if (first >= objects.size())
        return;
    std::vector<std::size_t> growing;
    for (std::size_t i = first; i < objects.size(); ++i) {
        const ReportObject &object = objects[i].object;
        if (isFittedText(objects[i]) && object.stretchMode != StretchMode::DontStretch
            && runsUpright(object))
            growing.push_back(i);
    }
    // Top first: a text moved down by one above it grows from its new place.
    std::stable_sort(growing.begin(), growing.end(), [&objects](std::size_t a, std::size_t b) {
        return objects[a].object.geometry.top() < objects[b].object.geometry.top();
    });
    for (std::size_t index : growing)
        stretch(objects, first, index, bottomMm);
    for (std::size_t i = first; i < objects.size(); ++i) {
        if (isFittedText(objects[i]))
            shrinkToFit(objects[i].object);
    }
}

} // namespace pesavanti::labels::textfit
