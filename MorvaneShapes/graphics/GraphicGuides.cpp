// Which guide a moving graphic's proposed frame snaps to: ruler guides first, then abutments,
// aligned edges and equal spacings from the drag's guide cache, each later one only when closer;
// and the angled guides of graphics turned by the same angle.
#include "graphics/Graphic.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "guides/KMAbutmentGuide.h"
#include "guides/KMAngledPositionGuide.h"
#include "guides/KMDistanceGuide.h"
#include "guides/KMDynamicPositionGuide.h"
#include "guides/KMGuideCache.h"
#include "guides/KMManualGuide.h"

#include <QTransform>
#include <QtMath>

#include <cmath>
#include <optional>

namespace {

// Rotations this close to a multiple of a right angle count as sharing their angle.
constexpr qreal kAngledGuideTolerance = 0.1; // degrees

// One axis of the search: x for vertical guides, y for horizontal ones.
struct GuideSearchAxis {
    bool x;
    qreal of(QPointF p) const { return x ? p.x() : p.y(); }
};

} // namespace

// Returns an empty list or a single guide. `t` starts as the given tolerance and shrinks to the
// distance of the best guide so far, and each later search is handed that smaller value. With a
// tolerance of 5 and a ruler guide 3 away, abutments are sought within 3 only, so reordering the
// searches changes which guide wins.
static QList<Ref<KMGuide>> guidesAlongAxis(Graphic* graphic, const QRectF& f, KMGuideCache* cache, qreal d,
                                       GuideSearchAxis axis)
{
    if (!cache)
        return {};
    // The cache's model takes precedence over the graphic's own. Both may be null, in which case
    // the ruler guides are skipped and the searches in the cache still run.
    KMModel* canvas = cache->model() ? cache->model() : graphic->model();
    // The proposed frame's alignment point on this axis. The equal-spacing guides below are
    // measured against it through their position, where the other kinds report a delta.
    const qreal e = axis.of(cache->alignmentPointWithProposedFrame(f));
    Ref<KMGuide> best;
    qreal t = d;
    const GraphDocument* document = canvas ? canvas->document() : nullptr;
    if (document && document->showGuides()) {
        const bool alignments = cache->useSmartGuides();
        const qreal near = axis.x ? f.x() : f.y();
        const qreal size = axis.x ? f.width() : f.height();
        // The middle is tried first, then the two edges: a frame from 100 to 140 asks at 120, 100
        // and 140. Each hit narrows `t` before the next request.
        for (const qreal at : {near + size / 2, near, near + size}) {
            Ref<KMManualGuide> found = axis.x ? canvas->verticalGuideNearPosition(at, t, alignments)
                                              : canvas->horizontalGuideNearPosition(at, t, alignments);
            if (found) {
                best = found;
                t = std::abs(axis.of(found->delta()));
            }
        }
    }
    // An exact hit leaves `t` at zero and ends the search here, since nothing can lie closer. A
    // zero tolerance skips these searches in the same way.
    if (cache->useSmartGuides() && t > 0) {
        if (Ref<KMAbutmentGuide> abutment = axis.x ? cache->findXAbutmentForProposedFrame(f, t)
                                                   : cache->findYAbutmentForProposedFrame(f, t)) {
            best = abutment;
            t = std::abs(axis.of(abutment->delta()));
        }
    }
    if (cache->useSmartGuides() && t > 0) {
        if (Ref<KMDynamicPositionGuide> aligned = axis.x ? cache->findXPositionMatchForProposedFrame(f, t)
                                                         : cache->findYPositionMatchForProposedFrame(f, t)) {
            aligned->addGraphic(graphic);
            best = aligned;
            t = std::abs(axis.of(aligned->delta()));
        }
    }
    // A spacing to repeat needs a pair of graphics to set it, so fewer than two in the cache rule
    // this kind out.
    if (cache->useDistanceGuides() && cache->unsortedGraphics().size() > 1 && t > 0) {
        if (Ref<KMDistanceGuide> before = axis.x ? cache->findDistanceMatchLeftForProposedFrame(f, t)
                                                 : cache->findDistanceMatchAboveForProposedFrame(f, t)) {
            // The moving graphic takes the greater role when the match lies to its left or above,
            // the lesser one when it lies to the right or below, and the middle one between two
            // neighbours.
            before->setGreaterGraphic(graphic);
            before->setMovingGraphic(graphic);
            best = before;
            t = std::abs(before->position() - e);
        }
        if (Ref<KMDistanceGuide> after = axis.x ? cache->findDistanceMatchRightForProposedFrame(f, t)
                                                : cache->findDistanceMatchBelowForProposedFrame(f, t)) {
            after->setLesserGraphic(graphic);
            after->setMovingGraphic(graphic);
            best = after;
            t = std::abs(after->position() - e);
        }
        if (Ref<KMDistanceGuide> between = axis.x ? cache->findDistanceMatchBetweenVerticallyForProposedFrame(f, t)
                                                  : cache->findDistanceMatchBetweenHorizontallyForProposedFrame(f, t)) {
            between->setMiddleGraphic(graphic);
            between->setMovingGraphic(graphic);
            // A match between two neighbours replaces whatever was found before it and returns at
            // once, so `t` needs no further update.
            return {Ref<KMGuide>(between)};
        }
    }
    if (!best)
        return {};
    return {best};
}

QList<Ref<KMGuide>> Graphic::verticalGuidesWithProposedFrame(const QRectF& frame, KMGuideCache* cache, qreal tolerance)
{
    return guidesAlongAxis(this, frame, cache, tolerance, GuideSearchAxis{true});
}

QList<Ref<KMGuide>> Graphic::horizontalGuidesWithProposedFrame(const QRectF& frame, KMGuideCache* cache,
                                                               qreal tolerance)
{
    return guidesAlongAxis(this, frame, cache, tolerance, GuideSearchAxis{false});
}

// Offsets the centre by half a side according to the model's alignment, then turns that offset
// with the graphic so the point stays on its rotated frame. For a 100 by 40 box with both
// alignments 0, the offset (-50, -20) becomes (20, -50) at 90 degrees. Without a model both
// alignments are 1, which gives the centre.
QPointF Graphic::angledAlignmentPointWithBounds(const QRectF& r) const
{
    const KMModel* canvas = model();
    const int column = canvas ? canvas->columnAlignment() : 1;
    const int row = canvas ? canvas->rowAlignment() : 1;
    const qreal dx = column == 0 ? -r.width() / 2 : column == 1 ? 0 : r.width() / 2;
    const qreal dy = row == 0 ? -r.height() / 2 : row == 1 ? 0 : r.height() / 2;
    QTransform turn;
    turn.rotate(rotation());
    return r.center() + turn.map(QPointF(dx, dy));
}

// Called on the graphic that stays put; `moving` is the one being dragged, `p` its point to align
// and `c` the largest correction accepted. `fixX` allows a correction in y only, `fixY` in x only,
// and `fixX` wins if both are set.
Ref<KMAngledPositionGuide> Graphic::angledGuideForGraphic(Graphic* moving, QPointF p, qreal c, bool fixX, bool fixY)
{
    if (!moving || !canBeInvolvedInGuides())
        return {};
    // Within the tolerance of a multiple of 90 degrees, from either side.
    const qreal rest = std::abs(std::fmod(qreal(moving->rotation()) - rotation(), 90.0));
    // `fmod` keeps the sign of the difference, hence the absolute value, and a remainder just
    // under 90 is as good as one just over 0. Rotations of 10 and 279.95 leave 89.95 and pass; a
    // remainder of 45 does not.
    if (rest > kAngledGuideTolerance && rest < 90 - kAngledGuideTolerance)
        return {};
    const QPointF h = angledAlignmentPointWithBounds(bounds());
    const qreal phi = moving->rotation();
    std::optional<std::pair<QPointF, qreal>> found;
    // The candidates are two perpendicular lines through `h`, at the moving graphic's angle. The
    // first one within reach is taken, even if the second would be nearer.
    for (const qreal angle : {phi, phi + 90}) {
        const qreal a = qDegreesToRadians(angle);
        QPointF delta;
        bool within = false;
        if (fixX) {
            // Vertical distance from `p` to the line at the same x. With `h` at the origin, a 45
            // degree line and `p` at (10, 7), the line passes through y = 10 and `v` is 3.
            const qreal v = (h.y() + std::tan(a) * (p.x() - h.x())) - p.y();
            delta = QPointF(0, v);
            within = std::abs(v) <= c;
        } else if (fixY) {
            // The same distance measured along x. A level line has a tangent of 0, and the
            // infinite or NaN quotient then fails the comparison with `c`.
            const qreal w = (h.x() + (p.y() - h.y()) / std::tan(a)) - p.x();
            delta = QPointF(w, 0);
            within = std::abs(w) <= c;
        } else {
            const QPointF direction(std::cos(a), std::sin(a));
            const QPointF rel = p - h;
            // Perpendicular projection gives the nearest point of the line. For a level line
            // through the origin and `p` at (30, 4), the foot is (30, 0) and the correction is (0,
            // -4).
            const QPointF foot = h + direction * (rel.x() * direction.x() + rel.y() * direction.y());
            delta = foot - p;
            within = std::hypot(delta.x(), delta.y()) <= c;
        }
        if (within) {
            found = {{delta, angle}};
            break;
        }
    }
    if (!found)
        return {};
    // The angle is stored as it was tried, not folded back below 360: a rotation of 300 matched on
    // the second line is recorded as 390.
    auto guide = makeRef<KMAngledPositionGuide>(found->first, float(found->second));
    guide->addGraphic(moving);
    guide->addGraphic(this);
    return guide;
}
