/*
 * Gathers graphics that share one alignment line and strokes that line with a mark at each centre.
 * Guides of the same orientation are folded into whichever is asked first, which takes over their
 * graphics and disables them. The list stays sorted along the line, and guidePath depends on that
 * to draw from one end to the other.
 */
#include "guides/KMDynamicPositionGuide.h"

#include "graphics/Graphic.h"

#include <QPainterPath>

namespace {
// The line runs this far past the first and last graphic; each centre carries a mark of twice
// kDynamicGuideMarkHalf set off by gaps of kDynamicGuideMarkGap.
constexpr qreal kDynamicGuideLineOverhang = 10; // pixels
constexpr qreal kDynamicGuideMarkHalf = 10;     // pixels
constexpr qreal kDynamicGuideMarkGap = 5;       // pixels
} // namespace

void KMDynamicPositionGuide::addGraphic(Graphic* graphic)
{
    if (m_disabled || !graphic)
        return;
    for (const Ref<Graphic>& held : m_graphics)
        if (held.get() == graphic)
            return;
    // Along a vertical line the graphics are ordered by top, along a horizontal one by left.
    const bool vertical = isVertical();
    const auto origin = [vertical](const Graphic* g) { return vertical ? g->frame().y() : g->frame().x(); };
    const qreal key = origin(graphic);
    qsizetype i = 0;
    // Passing equal keys as well puts a new graphic behind those that start at the same place.
    while (i < m_graphics.size() && origin(m_graphics[i].get()) <= key)
        ++i;
    m_graphics.insert(i, Ref<Graphic>(graphic));
}

void KMDynamicPositionGuide::disable()
{
    m_graphics.clear();
    m_disabled = true;
}

void KMDynamicPositionGuide::modifyBasedOnOtherGuides(const QList<Ref<KMGuide>>& guides)
{
    if (m_disabled)
        return;
    for (auto it = guides.crbegin(); it != guides.crend(); ++it) {
        auto* other = dynamic_cast<KMDynamicPositionGuide*>(it->get());
        if (!other || other == this || other->isVertical() != isVertical() || other->m_disabled)
            continue;
        const QList<Ref<Graphic>> theirs = other->m_graphics;
        for (auto g = theirs.crbegin(); g != theirs.crend(); ++g)
            addGraphic(g->get());
        // Once disabled, the absorbed guide returns at once on its own turn and cannot take the
        // graphics back.
        other->disable();
    }
}

QPainterPath KMDynamicPositionGuide::guidePath(qreal p) const
{
    QPainterPath path;
    if (m_disabled || m_graphics.isEmpty())
        return path;
    const qreal at = snapToPixel(position(), p);
    const bool vertical = isVertical();
    const auto point = [&](qreal along) { return vertical ? QPointF(at, along) : QPointF(along, at); };
    const QRectF first = m_graphics.first()->frame();
    path.moveTo(point((vertical ? first.top() : first.left()) - kDynamicGuideLineOverhang * p));
    for (const Ref<Graphic>& graphic : m_graphics) {
        const QRectF f = graphic->frame();
        const qreal c = vertical ? f.center().y() : f.center().x();
        const qreal end = vertical ? f.bottom() : f.right();
        // Leaves a gap on both sides of the centre mark. For a frame from 20 to 80 with p = 1, the
        // line runs 10 to 35, the mark 40 to 60, and the line again 65 to 90. The pen stays down
        // there, so the next graphic's first stroke joins on.
        path.lineTo(point(c - (kDynamicGuideMarkHalf + kDynamicGuideMarkGap) * p));
        path.moveTo(point(c - kDynamicGuideMarkHalf * p));
        path.lineTo(point(c + kDynamicGuideMarkHalf * p));
        path.moveTo(point(c + (kDynamicGuideMarkHalf + kDynamicGuideMarkGap) * p));
        path.lineTo(point(end + kDynamicGuideLineOverhang * p));
    }
    return path;
}

void KMDynamicPositionGuide::drawInView(KMAbstractDrawingView* view)
{
    if (m_disabled)
        return;
    const qreal p = pixelSize(view);
    startShadowing();
    strokeInView(view, guidePath(p), p);
    stopShadowing();
}
