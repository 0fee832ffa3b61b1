/*
 * Turns a graphic's position or size, or the length of the line it labels, into text in the
 * canvas's display scale. Each variable passes unitText a small function that takes one measure in
 * points, and unitText checks the graphic and model before calling it, so those functions use both
 * without a check. A missing graphic, model or path gives no replacement.
 */
#include "text/LengthTextTags.h"

#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "geometry/PathMeasurement.h"
#include "graphics/Graphic.h"

#include <functional>

namespace LengthTextTagsDetail {

// The initialiser runs for its effect. The chain stops at the first false, so each class is
// reached only when didLoad returned true for those before it.
const bool kRegistered = BuiltInTextTag::didLoad<XPositionTextTag>() && BuiltInTextTag::didLoad<YPositionTextTag>()
    && BuiltInTextTag::didLoad<WidthTextTag>() && BuiltInTextTag::didLoad<HeightTextTag>()
    && BuiltInTextTag::didLoad<LengthTextTag>();

// The canvas scale's editing text for the length (in points) that measure takes from graphic.
TextTag::Replacement unitText(Graphic* graphic, KMModel* model, const std::function<qreal(Graphic*, KMModel*)>& measure)
{
    if (!graphic || !model)
        return std::nullopt;
    // The measure is narrowed to float, which keeps about seven significant digits: 100000.123
    // points goes on as 100000.125.
    return model->displayScale()->unitStringForValue(float(measure(graphic, model)), true);
}

} // namespace LengthTextTagsDetail

TextTag::Replacement XPositionTextTag::replacementWithArgument(const Argument&, Graphic* graphic, KMModel* model) const
{
    return LengthTextTagsDetail::unitText(graphic, model, [](Graphic* g, KMModel* m) {
        // Signed: with the canvas origin at 50, a left edge at 150 gives 100 and one at 30 gives
        // -20.
        return g->bounds().left() - m->canvasOrigin().x();
    });
}

TextTag::Replacement YPositionTextTag::replacementWithArgument(const Argument&, Graphic* graphic, KMModel* model) const
{
    return LengthTextTagsDetail::unitText(graphic, model, [](Graphic* g, KMModel* m) {
        return g->bounds().top() - m->canvasOrigin().y();
    });
}

TextTag::Replacement WidthTextTag::replacementWithArgument(const Argument&, Graphic* graphic, KMModel* model) const
{
    return LengthTextTagsDetail::unitText(graphic, model, [](Graphic* g, KMModel*) { return g->bounds().width(); });
}

TextTag::Replacement HeightTextTag::replacementWithArgument(const Argument&, Graphic* graphic, KMModel* model) const
{
    return LengthTextTagsDetail::unitText(graphic, model, [](Graphic* g, KMModel*) { return g->bounds().height(); });
}

bool LengthTextTag::appliesToGraphic(Graphic* graphic) const
{
    return graphic && graphic->labelConnectionLine();
}

TextTag::Replacement LengthTextTag::replacementWithArgument(const Argument&, Graphic* graphic, KMModel* model) const
{
    // The graphic is the label, so its own bounds play no part here; the path comes from the line
    // it is attached to.
    Graphic* line = graphic ? graphic->labelConnectionLine() : nullptr;
    const BezierPath* path = line ? line->bezierPath() : nullptr;
    if (!path)
        return std::nullopt;
    // The captured path pointer is used only during this call, because unitText runs the function
    // before it returns.
    return LengthTextTagsDetail::unitText(graphic, model, [path](Graphic*, KMModel*) { return bezierLength(*path); });
}
