/*
 * Sorts a selection's unlocked shaped graphics into two lists by the class of their shape,
 * counting a stock shape's subpaths to see whether it is a single outline.
 */
#include "canvas/ShapePointKinds.h"

#include "graphics/ShapedGraphic.h"
#include "shapes/BezierShape.h"
#include "shapes/LoadableShape.h"

#include "AppKit/BezierPath.h"

namespace {

int subpathCount(const BezierPath* path)
{
    // A null path counts as no subpaths, so a stock shape with neither path is left out below.
    int count = 0;
    for (int index = 0; path && index < path->elementCount(); ++index)
        if (path->elementAtIndex(index) == NSMoveToBezierPathElement)
            ++count;
    return count;
}

} // namespace

ShapePointKinds ShapePointKinds::ofGraphics(const QList<Graphic*>& graphics)
{
    ShapePointKinds kinds;
    for (Graphic* graphic : graphics) {
        auto* shaped = dynamic_cast<ShapedGraphic*>(graphic);
        if (!shaped || shaped->isLocked())
            continue;
        if (dynamic_cast<BezierShape*>(shaped->shape())) {
            kinds.freeForm.append(shaped);
        } else if (auto* stock = dynamic_cast<LoadableShape*>(shaped->shape())) {
            // The stroke path decides when there is one; the fill path is only a fallback.
            const BezierPath* path = stock->unitStrokePath() ? stock->unitStrokePath().get() : stock->unitFillPath().get();
            if (subpathCount(path) == 1)
                kinds.singlePathStock.append(shaped);
        }
    }
    return kinds;
}
