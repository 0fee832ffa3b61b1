/*
 * Orders two graphics by one edge of their rectangles and falls back to the other edge on a tie,
 * with both rectangles chosen by the same context.
 */
#include "layout/GraphicOrdering.h"

#include "graphics/Graphic.h"

namespace {

QRectF rectFor(const Graphic* graphic, const void* context)
{
    return context ? graphic->trueFrame() : graphic->bounds();
}

int compare(qreal first, qreal second)
{
    if (first == second)
        return 0;
    return first < second ? -1 : 1;
}

} // namespace

int orderGraphicsTopToBottom(const Graphic* a, const Graphic* b, const void* context)
{
    const QRectF ra = rectFor(a, context);
    const QRectF rb = rectFor(b, context);
    // Either non-zero result, -1 included, counts as true and returns here; only exactly equal
    // tops reach the left edges.
    if (const int byTop = compare(ra.y(), rb.y()))
        return byTop;
    return compare(ra.x(), rb.x());
}

int orderGraphicsLeftToRight(const Graphic* a, const Graphic* b, const void* context)
{
    const QRectF ra = rectFor(a, context);
    const QRectF rb = rectFor(b, context);
    if (const int byLeft = compare(ra.x(), rb.x()))
        return byLeft;
    return compare(ra.y(), rb.y());
}
