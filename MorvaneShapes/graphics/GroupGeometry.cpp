// Group geometry, drawing and hit testing: the bounds follow the members (measured along the
// group's own axes) and every change of the group's own geometry is passed on to the members.
// manipulatingBounds marks a change that comes from the group, so that the members' notices of
// it do not feed back into a recomputation.
#include "graphics/Group.h"

#include "document/KMModel.h"
#include "geometry/KMGeometry.h"
#include "graphics/KMAbstractDrawingView.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "Foundation/UndoManager.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <optional>

namespace {

// Groups of more members than this draw only those reaching the painter's clip.
constexpr qsizetype kLeastCulledMembers = 64;

// A bare turn with no shift, so it serves for vectors as well as for points. By QTransform's
// convention 90 degrees takes (1, 0) to (0, 1).
QTransform groupTurnAboutOrigin(qreal degrees)
{
    QTransform t;
    t.rotate(degrees);
    return t;
}

} // namespace

// ---- Bounds ------------------------------------------------------------------------------------

namespace {

// This pair of overloads lets boundsOfMembers run over both kinds of list. The Ref is taken by
// reference, so no count changes in the loop.
Graphic* memberPointer(Graphic* member) { return member; }
Graphic* memberPointer(const Ref<Graphic>& member) { return member.get(); }

} // namespace

// Unites the members' boxes as seen along the group's own axes. Without rotation that is the plain
// union. With rotation each member's centre is turned back by -r about the origin, its box is set
// upright there, and the centre of the union is turned forward again. At 90 degrees a single 4 by
// 2 member centred at (10, 0) goes to (0, -10), and the result comes back centred at (10, 0),
// still 4 by 2. Line labels are left out in both branches. The list must hold no null.
template <typename Members>
QRectF Group::boundsOfMembers(const Members& graphics) const
{
    const float r = rotation();
    QRectF united;
    if (r == 0) {
        for (const auto& held : graphics) {
            Graphic* member = memberPointer(held);
            if (!member->isLineLabel())
                united = united.united(member->groupBounds(this));
        }
        return united;
    }
    const QTransform back = groupTurnAboutOrigin(-r);
    for (const auto& held : graphics) {
        Graphic* member = memberPointer(held);
        if (member->isLineLabel())
            continue;
        const QRectF b = member->groupBounds(this);
        const QPointF c = back.map(b.center());
        const QSizeF least = member->minimumSize();
        united = united.united(QRectF(c.x() - b.width() / 2, c.y() - b.height() / 2,
                                      std::max(b.width(), least.width()), std::max(b.height(), least.height())));
    }
    // Null means that both sides are zero, as for an empty list or one that holds only line
    // labels.
    if (united.isNull())
        return united;
    // Only the centre is turned. The size stays measured along the group's axes, because the
    // stored bounds are upright and rotatedOutline turns them about their centre.
    united.moveCenter(groupTurnAboutOrigin(r).map(united.center()));
    return united;
}

QRectF Group::computeBoundsWithGraphics(const QList<Ref<Graphic>>& graphics) const { return boundsOfMembers(graphics); }

QRectF Group::computeBoundsWithMembers(const QList<Graphic*>& graphics) const { return boundsOfMembers(graphics); }

// Derives the bounds from the members and stores them. An enclosing group is told before and
// after; its containedGraphicDidChangeBounds ends up here again for that group, so a change deep
// inside climbs through the nested groups one level at a time.
void Group::forceRecomputeBounds()
{
    QRectF b = computeBoundsWithGraphics(graphics());
    Graphic* enclosing = group();
    if (enclosing)
        b = enclosing->containedGraphicWillChangeBounds(this, b, rotation());
    // The base version is called by name on purpose. Group::reallySetBounds would scale the
    // members that have just given these bounds, and would refuse a size below the minimum.
    Graphic::reallySetBounds(b);
    invalidateDrawingBounds();
    if (enclosing)
        enclosing->containedGraphicDidChangeBounds(this);
}

QSizeF Group::naturalSizeIfFree() const
{
    return computeBoundsWithGraphics(graphics()).size();
}

// Called before a member moves, so that the canvas hears of the change while the group still has
// its old extent. The proposed bounds are passed back unaltered. While the group itself is moving
// its members nothing is announced.
QRectF Group::containedGraphicWillChangeBounds(Graphic* member, const QRectF& bounds, float memberRotation)
{
    Q_UNUSED(member);
    Q_UNUSED(memberRotation);
    if (!flags().manipulatingBounds)
        if (KMModel* canvas = model())
            canvas->graphicWillChange(this);
    return bounds;
}

void Group::containedGraphicDidChangeBounds(Graphic* member)
{
    Q_UNUSED(member);
    // Without this return, each member moved by reallySetBounds, reallySetRotation or flip would
    // make the group recompute its bounds from a half-moved set of members.
    if (flags().manipulatingBounds)
        return;
    KMModel* canvas = model();
    if (canvas)
        canvas->graphicWillChange(this);
    forceRecomputeBounds();
    // Comes after the recomputation because the outline is built from the stored bounds.
    resetPath();
    if (canvas && notificationsAllowed())
        canvas->graphicDidChange(this);
    resetConnections();
}

bool Group::containedGraphicCanRotate(Graphic* member) const
{
    Q_UNUSED(member);
    return true;
}

// The group's bounds are stored first and the members follow. manipulatingBounds stays set for
// both steps, so the members' notices are ignored until the work is done. The path and the
// connections are renewed last, from the final geometry.
void Group::reallySetBounds(const QRectF& bounds)
{
    if (bounds == this->bounds())
        return;
    const QSizeF least = minimumSize();
    // One side below the minimum is enough to refuse the whole change. With a minimum of 10 by 10,
    // a request for 200 by 5 leaves the width as it was too.
    if (bounds.height() < least.height() || bounds.width() < least.width())
        return;
    // Must be read before the base class stores the new bounds, since the scale factors and the
    // old centre come from it.
    const QRectF old = this->bounds();
    // The earlier value is put back afterwards instead of false, so that a call made during a
    // larger manipulation does not end it.
    const bool was = flags().manipulatingBounds;
    invalidateDrawingBounds();
    flags().manipulatingBounds = true;
    Graphic::reallySetBounds(bounds);
    updateChildrenAfterSettingBoundsFrom(old);
    flags().manipulatingBounds = was;
    resetPath();
    resetConnections();
}

// Each member's offset from the old centre is turned into the group's axes, scaled there, turned
// back and set off from the new centre. Example without rotation: the bounds go from (0, 0, 100,
// 50) to (0, 0, 200, 50), so sx is 2 and sy is 1. A member centred at (75, 25) has offset (25, 0),
// which becomes (50, 0) from the new centre (100, 25). It is told to move by (75, 0) and ends at
// (150, 25).
void Group::updateChildrenAfterSettingBoundsFrom(const QRectF& old)
{
    // A side of zero gives nothing to divide by. The members then stay as they are, even if only
    // one of the two sides was zero.
    if (old.width() <= 0 || old.height() <= 0)
        return;
    const QRectF now = bounds();
    const qreal sx = now.width() / old.width();
    const qreal sy = now.height() / old.height();
    const QPointF oc = old.center();
    const QPointF nc = now.center();
    const QTransform turn = groupTurnAboutOrigin(rotation());
    const QTransform unturn = groupTurnAboutOrigin(-rotation());
    for (const Ref<Graphic>& member : graphics()) {
        const QPointF mc = member->center();
        const QPointF d = unturn.map(mc - oc);
        const QPointF scaled = turn.map(QPointF(sx * d.x(), sy * d.y()));
        // The shift is that of the member's centre, with the group's turn already in it, while the
        // factors are along the group's axes.
        member->groupTranslateScale(this, nc + scaled - mc, QSizeF(sx, sy));
    }
}

void Group::reallySetRotation(float degrees)
{
    const float old = rotation();
    KMMagneticGraphic::reallySetRotation(degrees);
    // Read back from rotation() instead of taken from the argument, so the members turn by what
    // was really stored. Going from 30 to 45 turns them by 15; if the stored value did not change,
    // they are not touched.
    const float delta = rotation() - old;
    if (delta == 0)
        return;
    const bool was = flags().manipulatingBounds;
    flags().manipulatingBounds = true;
    for (const Ref<Graphic>& member : graphics())
        member->groupRotate(this, delta);
    flags().manipulatingBounds = was;
}

void Group::flipHorizontally()
{
    flip(true);
}

void Group::flipVertically()
{
    flip(false);
}

// Flips the group's own state first, then tells the members. The flag covers both steps, so the
// bounds are not recomputed from members flipped only in part.
void Group::flip(bool horizontal)
{
    const bool was = flags().manipulatingBounds;
    flags().manipulatingBounds = true;
    // For a virtual group its own flip is kept out of the undo record. Registration is on again
    // before the members flip, so their changes can still be recorded.
    UndoManager* undo = m_isVirtual ? undoManager() : nullptr;
    // Registration is switched off only if it was on, so that the enable call below has its match
    // and does not switch it on for a caller who had disabled it.
    const bool silence = undo && undo->isUndoRegistrationEnabled();
    if (silence)
        undo->disableUndoRegistration();
    if (horizontal)
        KMMagneticGraphic::flipHorizontally();
    else
        KMMagneticGraphic::flipVertically();
    if (silence)
        undo->enableUndoRegistration();
    for (const Ref<Graphic>& member : graphics())
        member->groupFlipped(this, horizontal);
    flags().manipulatingBounds = was;
}

// One member that cannot rotate holds back the whole group; an empty group can. The stored list is
// read instead of graphics(), so members that a subgraph hides count as well.
bool Group::canRotate() const
{
    for (auto it = m_graphics.crbegin(); it != m_graphics.crend(); ++it)
        if (!(*it)->canRotate())
            return false;
    return true;
}

// A nested group answers for its own members in turn, so a manipulation at any depth is noticed.
bool Group::isManipulatingBounds() const
{
    if (flags().manipulatingBounds)
        return true;
    return std::any_of(m_graphics.cbegin(), m_graphics.cend(),
                       [](const Ref<Graphic>& member) { return member->isManipulatingBounds(); });
}

// The members are started through startManipulationByGroup, not startBoundsManipulation, so they
// can tell a manipulation that came from the group from one of their own. The early return keeps a
// repeated start from reaching them twice.
void Group::startBoundsManipulation()
{
    if (flags().manipulatingBounds)
        return;
    KMMagneticGraphic::startBoundsManipulation();
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->startManipulationByGroup();
}

void Group::stopBoundsManipulation()
{
    KMMagneticGraphic::stopBoundsManipulation();
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->stopManipulationByGroup();
}

// The form for a group that is itself a member. It passes the call further down, so nested groups
// are reached to the last level. It is guarded by groupManipulation, a flag apart from
// manipulatingBounds.
void Group::startManipulationByGroup()
{
    if (flags().groupManipulation)
        return;
    KMMagneticGraphic::startManipulationByGroup();
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->startManipulationByGroup();
}

void Group::stopManipulationByGroup()
{
    KMMagneticGraphic::stopManipulationByGroup();
    for (const Ref<Graphic>& member : std::as_const(m_graphics))
        member->stopManipulationByGroup();
}

void Group::saveBoundInfo()
{
    if (!m_isVirtual)
        KMMagneticGraphic::saveBoundInfo();
}

namespace {

// The bounds turned by the rotation about their centre.
BezierPath rotatedOutline(const QRectF& b, qreal rotation)
{
    // QTransform applies the last written step first: the centre goes to the origin, the turn
    // happens there, and the centre goes back. For (0, 0, 4, 2) at 90 degrees the centre is (2,
    // 1), and the top left corner (0, 0) lands at (3, -1).
    QTransform t;
    t.translate(b.center().x(), b.center().y());
    t.rotate(rotation);
    t.translate(-b.center().x(), -b.center().y());
    BezierPath outline;
    outline.moveToPoint(t.map(b.topLeft()));
    outline.lineToPoint(t.map(b.bottomLeft()));
    outline.lineToPoint(t.map(b.bottomRight()));
    outline.lineToPoint(t.map(b.topRight()));
    outline.closePath();
    return outline;
}

} // namespace

// m_solidPath is a stored copy that solidPath() hands out, so this has to run after a change of
// bounds or rotation. The notice goes last, when the new outline is in place.
void Group::resetPath()
{
    KMMagneticGraphic::resetPath();
    m_solidPath = rotatedOutline(bounds(), rotation());
    didChange(GraphicChangedAll);
}

BezierPath Group::presentationHighlightBezierPath()
{
    if (m_onlyConnectToTheGroup)
        return m_solidPath;
    BezierPath path;
    for (auto it = m_graphics.crbegin(); it != m_graphics.crend(); ++it)
        path.appendBezierPath((*it)->presentationHighlightBezierPath());
    path.setLineCapStyle(NSRoundLineCapStyle);
    path.setLineJoinStyle(NSRoundLineJoinStyle);
    return path;
}

BezierPath Group::selectionHighlightPath()
{
    // The members' outlines and the group's own frame around them, as the group stands now: a
    // table whose cells were laid out again after it was made has not yet reset its path.
    const BezierPath outline = rotatedOutline(bounds(), rotation());
    if (m_onlyConnectToTheGroup)
        return outline;
    BezierPath path = presentationHighlightBezierPath();
    if (path.isEmpty())
        return outline;
    path.appendBezierPath(outline);
    return path;
}

// ---- Drawing -----------------------------------------------------------------------------------

QRectF Group::computeDrawingBoundsWithoutShadow()
{
    beginComputingBounds();
    QRectF united;
    for (auto it = m_graphics.crbegin(); it != m_graphics.crend(); ++it)
        united = united.united((*it)->drawingBoundsWithoutShadow());
    storeDrawingBoundsWithoutShadow(united);
    endComputingBounds();
    return united;
}

QRectF Group::computeDrawingBounds()
{
    beginComputingBounds();
    QRectF united;
    for (auto it = m_graphics.crbegin(); it != m_graphics.crend(); ++it)
        united = united.united((*it)->drawingBounds());
    // Fills the shadowless bounds in the same go. That call has its own begin and end inside this
    // pair, so the pair must bear nesting.
    computeDrawingBoundsWithoutShadow();
    endComputingBounds();
    return united;
}

QRectF Group::highlightPathBounds()
{
    return frame().united(KMMagneticGraphic::highlightPathBounds());
}

void Group::drawInView(KMAbstractDrawingView* view)
{
    if (!view)
        return;
    QPainter* painter = view->painter();
    // On paper or in vector output each member gets its own save and restore, so that a pen, clip
    // or transform left behind by one does not reach the next.
    const bool isolate = painter && (view->isPrinting() || view->isRenderingVectorGraphics());
    const QList<Ref<Graphic>> members = graphics();
    // A large group drawn where the painter is clipped (a frame of the canvas showing a corner of
    // it) passes over the members that lay nothing inside the clip.
    std::optional<QRectF> reach;
    // 64 members are still drawn without a test; from 65 on the clip decides. clipBoundingRect
    // answers in the painter's logical coordinates, the ones the members are drawn in.
    if (painter && members.size() > kLeastCulledMembers && painter->hasClipping())
        reach = painter->clipBoundingRect();
    for (auto it = members.crbegin(); it != members.crend(); ++it) {
        if (reach && !(*it)->drawingBounds().intersects(*reach))
            continue;
        if (isolate)
            painter->save();
        (*it)->drawInView(view);
        if (isolate)
            painter->restore();
    }
    KMMagneticGraphic::drawInView(view);
}

void Group::drawShadowInView(KMAbstractDrawingView* view)
{
    const QList<Ref<Graphic>> members = graphics();
    for (auto it = members.crbegin(); it != members.crend(); ++it)
        (*it)->drawShadowInView(view);
    KMMagneticGraphic::drawShadowInView(view);
}

void Group::drawMagnetsInView(KMAbstractDrawingView* view)
{
    if (!allowConnections())
        return;
    if (m_onlyConnectToTheGroup) {
        KMMagneticGraphic::drawMagnetsInView(view);
        return;
    }
    // A nested group is itself a KMMagneticGraphic, so the cast finds it and its own connection
    // settings then decide what is drawn.
    for (const Ref<Graphic>& member : graphics())
        if (auto* magnetic = dynamic_cast<KMMagneticGraphic*>(member.get()))
            magnetic->drawMagnetsInView(view);
}

bool Group::shouldCache() const
{
    for (const Ref<Graphic>& member : m_graphics) {
        // A nested group searches its own members for hopping lines, so its answer is enough here.
        if (member->asGroup()) {
            if (!member->shouldCache())
                return false;
            continue;
        }
        if (member->isConsideredALine()) {
            const MorvaneStyle* style = member->style();
            if (style && style->lineStyle() && style->lineStyle()->hopLines())
                return false;
        }
        if (!member->shouldCache())
            return false;
    }
    return true;
}

// ---- Hit testing -------------------------------------------------------------------------------

Graphic* Group::hitGraphic(QPointF point, qreal padding) const
{
    for (const Ref<Graphic>& member : graphics())
        if (Graphic* hit = member->hitGraphic(point, padding))
            return hit;
    return nullptr;
}

// Answers a direct member, where hitGraphic answers whatever that member reports from inside
// itself. An exact hit ends the search and wins over a padded one: a member in front missed by 3
// points gives way to one behind it that the point really hits.
Graphic* Group::firstLevelHitGraphic(QPointF point) const
{
    Graphic* near = nullptr;
    for (const Ref<Graphic>& member : graphics()) {
        if (!member->hitGraphic(point, kFirstLevelHitPadding))
            continue;
        if (member->hitGraphic(point, 0))
            return member.get();
        near = member.get();
    }
    return near;
}

bool Group::isHitByPoint(QPointF point, qreal padding) const
{
    return hitGraphic(point, padding) != nullptr;
}

// A rectangle round everything drawn hits at once, and one clear of it misses at once. Only a
// partial overlap asks the members, so a rectangle lying in the gap between two of them does not
// hit.
bool Group::intersectsRect(const QRectF& rect)
{
    const QRectF drawn = drawingBounds();
    if (rect.contains(drawn))
        return true;
    if (!rect.intersects(drawn))
        return false;
    const QList<Ref<Graphic>> members = graphics();
    for (auto it = members.crbegin(); it != members.crend(); ++it)
        if ((*it)->intersectsRect(rect))
            return true;
    return false;
}

bool Group::textClick(QPointF point, KMAbstractDrawingView* view)
{
    if (isLocked())
        return false;
    for (const Ref<Graphic>& member : graphics())
        if (member->textClick(point, view))
            return true;
    return false;
}

bool Group::doubleClick(QPointF point, KMAbstractDrawingView* view)
{
    Graphic* hit = hitGraphic(point, kDoubleClickPadding);
    return hit && hit->doubleClick(point, view);
}
