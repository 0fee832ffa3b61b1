/*
 * Draws a ten-point outline with a head at each end, reusing the arrow's parameters, archiving and
 * drag. The path and the knob each cap the head at half the width and must agree.
 */
#include "shapes/KMAdjustableDoubleArrowShape.h"

#include "AppKit/BezierPath.h"

#include <algorithm>

std::optional<BezierPath> KMAdjustableDoubleArrowShape::strokePathWithSize(const QSizeF& size) const
{
    const qreal w = size.width();
    const qreal h = size.height();
    qreal length = drawnHeadLength(w, h, 1.0 / 3);
    // At width 60 a 54-point head is drawn as 30, so the heads meet in the middle; the stored
    // length stays 54.
    if (w < 2 * length)
        length = w / 2;
    const qreal s = h * shaftHeightRatio() / 2;
    BezierPath path;
    path.appendBezierPathWithPoints({{-w / 2, 0}, {-w / 2 + length, -h / 2}, {-w / 2 + length, -s},
                                     {w / 2 - length, -s}, {w / 2 - length, -h / 2}, {w / 2, 0},
                                     {w / 2 - length, h / 2}, {w / 2 - length, s},
                                     {-w / 2 + length, s}, {-w / 2 + length, h / 2}});
    path.closePath();
    mirrorForGraphic(path);
    return path;
}

qreal KMAdjustableDoubleArrowShape::knobUnitX(qreal length, qreal width) const
{
    return 0.5 - std::min(length, width / 2) / width;
}
