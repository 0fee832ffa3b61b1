/*
 * Both paths come from the inherited wedgePath, its flag false for the outline, true for the fill.
 */
#include "shapes/KMAdjustableArcShape.h"

#include "AppKit/BezierPath.h"

std::optional<BezierPath> KMAdjustableArcShape::strokePathWithSize(const QSizeF& size) const
{
    return wedgePath(size, false);
}

std::optional<BezierPath> KMAdjustableArcShape::fillPathWithSize(const QSizeF& size) const
{
    return wedgePath(size, true);
}
