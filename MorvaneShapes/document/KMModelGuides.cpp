// The canvas's ruler guides: two lists kept sorted by position, passed on from a master canvas to
// the canvases that show its layer, points snapped to them, and the nearest guide offered to the
// snapping code with the canvas's own alignment lines.
#include "document/KMModel.h"

#include "document/GraphDocument.h"

#include <algorithm>
#include <cmath>

// Gives each canvas showing this master's layer its own copy of the guide, equal in position but a
// different object; that is why removeGuide and guideChangedPosition look the copies up by
// position. A null guide is ignored.
void KMModel::addGuide(KMManualGuide* guide, bool vertical)
{
    if (!guide)
        return;
    for (KMModel* dependent : m_isMasterModel ? dependentModels() : QList<KMModel*>()) {
        auto copy = makeRef<KMManualGuide>(guide->position(), vertical);
        vertical ? dependent->addVerticalGuide(copy.get()) : dependent->addHorizontalGuide(copy.get());
    }
    // The step holds both canvas and guide, because removal finds the guide by identity and needs
    // this very object again.
    registerUndo([self = Ref<KMModel>(this), held = Ref<KMManualGuide>(guide), vertical] {
        vertical ? self->removeVerticalGuide(held.get()) : self->removeHorizontalGuide(held.get());
    });
    guide->setModel(this);
    guide->setIsVertical(vertical);
    QList<Ref<KMManualGuide>>& guides = vertical ? m_verticalGuides : m_horizontalGuides;
    // Inserted where its position belongs, so the list stays in ascending order without a sort:
    // between guides at 10 and 40, one at 25 goes in at index 1.
    guides.insert(KMPositionGuide::indexWherePositionWouldBelong(guides, guide->position()), Ref<KMManualGuide>(guide));
    postModelChangeNotification();
}

// Takes out the guide object itself, not another at the same position. A guide that is not in the
// list leaves everything as it was: no undo step, no notification and nothing passed to the
// dependents.
void KMModel::removeGuide(KMManualGuide* guide, bool vertical)
{
    QList<Ref<KMManualGuide>>& guides = vertical ? m_verticalGuides : m_horizontalGuides;
    const auto found = std::find(guides.begin(), guides.end(), guide);
    if (found == guides.end())
        return;
    // The list's reference may be the last one, and the guide is still read below and put back by
    // the undo step.
    const Ref<KMManualGuide> held = *found;
    for (KMModel* dependent : m_isMasterModel ? dependentModels() : QList<KMModel*>()) {
        const QList<Ref<KMManualGuide>>& theirs = vertical ? dependent->verticalGuides() : dependent->horizontalGuides();
        for (const Ref<KMManualGuide>& candidate : theirs)
            if (candidate->position() == guide->position()) {
                // Removal changes the dependent's guides while candidate refers to one of them, so
                // a reference of our own keeps it valid and the walk ends at once. Where two
                // guides share the position, only the first goes.
                const Ref<KMManualGuide> keep = candidate;
                vertical ? dependent->removeVerticalGuide(keep.get()) : dependent->removeHorizontalGuide(keep.get());
                break;
            }
    }
    registerUndo([self = Ref<KMModel>(this), held, vertical] {
        vertical ? self->addVerticalGuide(held.get()) : self->addHorizontalGuide(held.get());
    });
    guides.removeOne(held);
    postModelChangeNotification();
}

// Runs once the guide already has its new position; old is where the dependents' copies still
// stand. For a guide moved from 100 to 140, the first guide found at exactly 100 on each dependent
// is set to 140.
void KMModel::guideChangedPosition(KMManualGuide* guide, float old, bool vertical)
{
    for (KMModel* dependent : m_isMasterModel ? dependentModels() : QList<KMModel*>()) {
        const QList<Ref<KMManualGuide>>& theirs = vertical ? dependent->verticalGuides() : dependent->horizontalGuides();
        for (const Ref<KMManualGuide>& candidate : theirs)
            if (candidate->position() == old) {
                // Held separately, so the guide stays valid whatever moving it does to the list
                // that candidate refers into.
                const Ref<KMManualGuide> keep = candidate;
                keep->setPosition(guide->position());
                break;
            }
    }
    QList<Ref<KMManualGuide>>& guides = vertical ? m_verticalGuides : m_horizontalGuides;
    // A moved guide may have passed others, so the ascending order that addGuide inserts by is
    // restored here. Guides at equal positions keep their relative order.
    std::stable_sort(guides.begin(), guides.end(),
                     [](const Ref<KMManualGuide>& a, const Ref<KMManualGuide>& b) { return a->position() < b->position(); });
    postModelChangeNotification();
}

void KMModel::addHorizontalGuide(KMManualGuide* guide) { addGuide(guide, false); }
void KMModel::removeHorizontalGuide(KMManualGuide* guide) { removeGuide(guide, false); }
void KMModel::addVerticalGuide(KMManualGuide* guide) { addGuide(guide, true); }
void KMModel::removeVerticalGuide(KMManualGuide* guide) { removeGuide(guide, true); }

void KMModel::horizontalGuideChangedPosition(KMManualGuide* guide, float old)
{
    guideChangedPosition(guide, old, false);
}

void KMModel::verticalGuideChangedPosition(KMManualGuide* guide, float old)
{
    guideChangedPosition(guide, old, true);
}

// Each axis snaps on its own: vertical guides set x, horizontal ones y, so a point near one of
// each lands on their crossing. The limit is inclusive, and without a document, or with its guides
// hidden, the point comes back unchanged.
QPointF KMModel::guidedPoint(QPointF point) const
{
    const GraphDocument* doc = document();
    if (!doc || !doc->showGuides())
        return point;
    if (const KMManualGuide* v = KMPositionGuide::nearestGuideInArray(m_verticalGuides, float(point.x()));
        v && std::abs(v->position() - point.x()) <= kGuidedPointDistance)
        point.setX(v->position());
    if (const KMManualGuide* h = KMPositionGuide::nearestGuideInArray(m_horizontalGuides, float(point.y()));
        h && std::abs(h->position() - point.y()) <= kGuidedPointDistance)
        point.setY(h->position());
    return point;
}

// Returns the closest candidate, or null when none is near enough. Its delta is the move from the
// asked position to the guide: asked at 97 with a vertical guide at 100, it is (3, 0); for a
// horizontal guide it would be (0, 3).
Ref<KMManualGuide> KMModel::guideNearPosition(qreal at, qreal distance, bool includeAlignments, bool vertical) const
{
    const auto deltaTo = [vertical](qreal d) { return vertical ? QPointF(d, 0) : QPointF(0, d); };
    Ref<KMManualGuide> best;
    qreal bestDistance = distance;
    const QList<Ref<KMManualGuide>>& guides = vertical ? m_verticalGuides : m_horizontalGuides;
    if (KMManualGuide* nearest = KMPositionGuide::nearestGuideInArray(guides, float(at));
        nearest && std::abs(nearest->position() - at) <= distance) {
        // This is the canvas's own guide, not a copy: its delta is overwritten by each search that
        // finds it, so read it before searching again.
        nearest->setDelta(deltaTo(nearest->position() - at));
        best = nearest;
        bestDistance = std::abs(nearest->position() - at);
    }
    if (!includeAlignments)
        return best;
    const qreal side = vertical ? m_canvasSize.width() : m_canvasSize.height();
    const qreal origin = vertical ? m_canvasOrigin.x() : m_canvasOrigin.y();
    // The canvas's centre line, its near and far edges and the ruler origin.
    for (const qreal position : {side / 2, qreal(0), side, origin}) {
        const qreal d = std::abs(position - at);
        // Strictly closer, so a manual guide wins a tie, and a line at exactly the given distance
        // is not offered. With a side of 800, asked at 398 within 5, the centre at 400 is 2 away
        // and is taken, unless a manual guide is also 2 away, say at 396.
        if (d < bestDistance) {
            // Made for this answer alone: it joins neither guide list and is given no model.
            best = makeRef<KMManualGuide>(float(position), vertical);
            best->setDelta(deltaTo(position - at));
            bestDistance = d;
        }
    }
    return best;
}

Ref<KMManualGuide> KMModel::verticalGuideNearPosition(qreal x, qreal distance, bool includeAlignments) const
{
    return guideNearPosition(x, distance, includeAlignments, true);
}

Ref<KMManualGuide> KMModel::horizontalGuideNearPosition(qreal y, qreal distance, bool includeAlignments) const
{
    return guideNearPosition(y, distance, includeAlignments, false);
}
