// The smart guides of a drag: which graphics take part, how a proposed move snaps to the guides
// the graphic's search answers (or to whole device pixels without one), and the guides shown
// until the next step replaces them.
#include "canvas/GraphicView.h"

#include "document/GridInfo.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"
#include "guides/KMAngledPositionGuide.h"
#include "guides/KMGuide.h"
#include "guides/KMGuideCache.h"
#include "lines/LineGraphic.h"

#include <QSet>

#include <cmath>

namespace {

// The guides that already hold are those within half a device pixel (half a point zoomed out).
constexpr qreal kExistingGuideReach = 0.5; // device pixels

// The first candidate, from the last, that lines up with graphic along a common angle.
Ref<KMAngledPositionGuide> angledGuideAmong(const QList<Ref<Graphic>>& candidates, Graphic* graphic, QPointF point,
                                            qreal closer, bool fixX, bool fixY)
{
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it)
        if (Ref<KMAngledPositionGuide> guide = (*it)->angledGuideForGraphic(graphic, point, closer, fixX, fixY))
            return guide;
    return {};
}

// The guides that hold now, settled against each other, replace the ones shown.
void showActiveGuides(GraphicView& view, const QList<Ref<KMGuide>>& shown)
{
    for (const Ref<KMGuide>& guide : shown)
        guide->modifyBasedOnOtherGuides(shown);
    view.removeActiveGuides();
    for (auto it = shown.crbegin(); it != shown.crend(); ++it)
        view.addActiveGuide(*it);
}

} // namespace

QList<Graphic*> GraphicView::applicableGraphicsForGuidesIncludingSelection(bool includeSelection) const
{
    QSet<const Graphic*> excluded;
    if (!includeSelection)
        for (Graphic* selected : selectedGraphics()) {
            excluded.insert(selected);
            if (auto* line = dynamic_cast<LineGraphic*>(selected))
                for (Graphic* label : line->labels())
                    excluded.insert(label);
        }
    QList<Graphic*> applicable;
    for (Graphic* graphic : visibleGraphics(visibleRect(), true))
        if (graphic->canBeInvolvedInGuides() && !excluded.contains(graphic))
            applicable.append(graphic);
    return applicable;
}

void GraphicView::addActiveGuide(const Ref<KMGuide>& guide)
{
    if (!guide)
        return;
    m_activeGuides.append(guide);
    setNeedsDisplayInRect(guide->drawingBoundsInView(this));
}

void GraphicView::removeActiveGuides()
{
    for (auto it = m_activeGuides.crbegin(); it != m_activeGuides.crend(); ++it)
        setNeedsDisplayInRect((*it)->drawingBoundsInView(this));
    m_activeGuides.clear();
}

QPointF GraphicView::useGuidesToAdjustDelta(QPointF delta, Graphic* graphic, KMGuideCache* cache,
                                            qreal tripPixelDistance)
{
    if (!graphic || !graphic->canBeInvolvedInGuides())
        return delta;
    const qreal closer = tripPixelDistance / std::max(pixelsPerPoint(), 1.0);
    const QRectF frame = graphic->frame().translated(delta);
    QList<Ref<KMGuide>> horizontal;
    QList<Ref<KMGuide>> vertical;
    Ref<KMAngledPositionGuide> angled;
    if (cache) {
        horizontal = graphic->horizontalGuidesWithProposedFrame(frame, cache, closer);
        vertical = graphic->verticalGuidesWithProposedFrame(frame, cache, closer);
        if (cache->useSmartGuides() && (horizontal.isEmpty() || vertical.isEmpty()) && graphic->rotation() != 0) {
            const QPointF point = graphic->angledAlignmentPointWithBounds(graphic->bounds().translated(delta));
            angled = angledGuideAmong(cache->unsortedGraphics(), graphic, point, closer, !vertical.isEmpty(),
                                      !horizontal.isEmpty());
        }
    }
    const KMModel* model = graphModel();
    const GridInfo* grid = model ? model->gridInfo() : nullptr;
    const bool snaps = grid && grid->snapsToGrid();
    // With nothing to hold it, the moved frame lands on whole device pixels.
    const qreal pixel = 1.0 / pixelsPerPoint();
    // Per axis: the guide's snap, else the angled guide's, else whole device pixels.
    const auto adjust = [&](qreal& d, const QList<Ref<KMGuide>>& guides, bool x, qreal origin) {
        const auto along = [x](QPointF p) { return x ? p.x() : p.y(); };
        if (!guides.isEmpty())
            d += along(guides.last()->delta());
        else if (angled)
            d += along(angled->delta());
        else if (!snaps && d != 0)
            d -= std::remainder(origin, pixel);
    };
    adjust(delta.ry(), horizontal, false, frame.y());
    adjust(delta.rx(), vertical, true, frame.x());

    QList<Ref<KMGuide>> shown = horizontal + vertical;
    if (angled)
        shown.append(angled);
    showActiveGuides(*this, shown);
    return delta;
}

void GraphicView::displayExistingGuidesForGraphic(Graphic* graphic, KMGuideCache* cache)
{
    if (!graphic || !cache || !graphic->canBeInvolvedInGuides())
        return;
    const qreal zoom = pixelsPerPoint();
    const qreal closer = zoom > 1 ? kExistingGuideReach / zoom : kExistingGuideReach;
    const QRectF frame = graphic->frame();
    const QList<Ref<KMGuide>> horizontal = graphic->horizontalGuidesWithProposedFrame(frame, cache, closer);
    const QList<Ref<KMGuide>> vertical = graphic->verticalGuidesWithProposedFrame(frame, cache, closer);
    Ref<KMAngledPositionGuide> angled;
    if (cache->useSmartGuides() && (horizontal.isEmpty() || vertical.isEmpty()) && graphic->rotation() != 0)
        angled = angledGuideAmong(cache->unsortedGraphics(), graphic,
                                  graphic->angledAlignmentPointWithBounds(graphic->bounds()), closer,
                                  !vertical.isEmpty(), !horizontal.isEmpty());
    QList<Ref<KMGuide>> shown;
    if (!horizontal.isEmpty())
        shown += horizontal;
    else if (angled)
        shown.append(angled);
    if (!vertical.isEmpty())
        shown += vertical;
    else if (angled && !horizontal.isEmpty())
        shown.append(angled);
    showActiveGuides(*this, shown);
}
