/*
 * Computes an octagon centred on the origin from the requested size, so the corner cuts keep their
 * length in points when a large shape is resized.
 */
#include "shapes/FlattenedRectangle.h"

#include "AppKit/BezierPath.h"

#include <algorithm>

std::optional<BezierPath> FlattenedRectangle::strokePathWithSize(const QSizeF& size) const
{
    const qreal w = size.width() / 2;
    const qreal h = size.height() / 2;
    // Both sides must reach 40 for the full cut: 100 x 30 gets 0.2 * 30 = 6. At 40 x 40 both rules
    // give 8, so resizing shows no jump.
    const qreal c = size.width() >= kMinimumFullCutSide && size.height() >= kMinimumFullCutSide
                        ? kCut
                        : kSmallCutFraction * std::min(size.width(), size.height());
    BezierPath path;
    path.appendBezierPathWithPoints({{-w, -h + c}, {-w + c, -h}, {w - c, -h}, {w, -h + c},
                                     {w, h - c}, {w - c, h}, {-w + c, h}, {-w, h - c}});
    path.closePath();
    return path; // symmetric: flips change nothing
}

bool FlattenedRectangle::isKindOfMyClass(const Shape& other) const
{
    return dynamic_cast<const FlattenedRectangle*>(&other) != nullptr;
}
