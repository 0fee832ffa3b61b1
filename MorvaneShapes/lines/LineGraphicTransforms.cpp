// Moving, resizing, rotating and mirroring a line, alone or as the member of a group, and
// replacing or reversing its points. A line has no geometry but its points (and Bézier control
// offsets, which are vectors: turned, scaled and mirrored, never moved); every edit ends with
// the path rebuilt and the lines attached to this one following.
#include "lines/LineGraphic.h"

#include "graphics/Connection.h"
#include "geometry/KMGeometry.h"
#include "styles/LineStyleElement.h"

#include "Foundation/UndoManager.h"

#include <QTransform>

#include <algorithm>

namespace LineTransformsDetail {

// R(θ) S R(-θ): scaling (or mirroring) along axes turned by θ degrees.
QTransform alongTurnedAxes(float degrees, qreal sx, qreal sy)
{
    // Qt applies the left factor first: turn back, scale, turn forward again. With 90 degrees and
    // factors 2 and 1, (0, 1) becomes (1, 0), then (2, 0), then (0, 2), while (1, 0) comes back
    // unchanged.
    return QTransform().rotate(-degrees) * QTransform::fromScale(sx, sy) * QTransform().rotate(degrees);
}

// Whether an undo the line registers now is kept (on a canvas whose undo registration is on).
bool keepsUndo(const Graphic& graphic)
{
    const UndoManager* undo = graphic.undoManager();
    return undo && undo->isUndoRegistrationEnabled();
}

} // namespace LineTransformsDetail

using namespace LineTransformsDetail;

void LineGraphic::pointsAndPathChanged()
{
    resetPath();
    resetConnections();
}

// The transform must carry no translation: the offsets are mapped as points, and a shift would be
// added to each of them.
void LineGraphic::transformControlOffsets(const QTransform& linear)
{
    if (lineType() != LineStyleElement::BezierLine)
        return;
    QList<QPointF> offsets = m_relativeControlPoints.points();
    for (QPointF& offset : offsets)
        offset = linear.map(offset);
    m_relativeControlPoints = KMPointArray(offsets);
}

void LineGraphic::afterGroupTransform()
{
    invalidateDrawingBounds();
    bumpDrawingAndPathCounters();
    pointsAndPathChanged();
}

// During a bounds manipulation the undo is the state saved as it began, so the points are simply
// set. Otherwise each move passes its old and new place. Control offsets are relative to their
// points and follow without being touched.
void LineGraphic::moveBy(qreal dx, qreal dy)
{
    const QPointF delta(dx, dy);
    for (int i = 0; i < pointCount(); ++i) {
        const QPointF p = pointAtIndex(i);
        if (isManipulatingBounds())
            setPoint(p + delta, i);
        else
            movePointAtIndex(i, p, p + delta);
    }
    pointsAndPathChanged();
}

void LineGraphic::setBounds(const QRectF& requested)
{
    if (requested == bounds())
        return;
    QRectF r = requested;
    // Sides below the minimum are raised before the points are mapped, so a request that is too
    // small gives the minimum size and not a collapsed line.
    const QSizeF least = minimumSize();
    r.setWidth(std::max(r.width(), least.width()));
    r.setHeight(std::max(r.height(), least.height()));
    const bool announce = !isManipulatingBounds();
    if (announce)
        willChange();
    reallySetBoundsOfPoints(r);
    if (announce)
        didChange(GraphicChangedAll);
}

void LineGraphic::reallySetBoundsOfPoints(const QRectF& r)
{
    // Kept as a copy because the bounds change as soon as the first point moves, and every point
    // must be mapped from the same old rectangle.
    const QRectF old = bounds();
    if (r == old)
        return;
    // A side of zero length cannot be scaled, so its factor is 1 and the points just shift.
    // Otherwise, going from x 10, width 20 to x 0, width 40 gives factor 2, and a point at x 15
    // lands on 0 + (15 - 10) * 2 = 10.
    const qreal sx = old.width() != 0 ? r.width() / old.width() : 1;
    const qreal sy = old.height() != 0 ? r.height() / old.height() : 1;
    for (int i = 0; i < pointCount(); ++i) {
        const QPointF p = pointAtIndex(i);
        const QPointF mapped(r.x() + (p.x() - old.x()) * sx, r.y() + (p.y() - old.y()) * sy);
        movePointAtIndex(i, p, mapped);
    }
    transformControlOffsets(QTransform::fromScale(sx, sy));
    pointsAndPathChanged();
    invalidateDrawingBounds();
    bumpDrawingAndPathCounters();
}

void LineGraphic::rotate(float degrees)
{
    m_points = pointsByRotating(degrees);
    transformControlOffsets(QTransform().rotate(degrees));
    pointsAndPathChanged();
}

void LineGraphic::reallySetRotation(float degrees)
{
    const float angle = normalizedRotation(degrees);
    // The points turn by the difference from the stored angle: from 30 to 45 they turn by 15. This
    // has to precede the base class call, which takes the new angle.
    rotate(angle - rotation());
    Graphic::reallySetRotation(angle);
}

// Changes the stored angle without turning the points, which are restored separately by
// saveUndoPositionState. Run as an undo it registers its own inverse, and that gives the redo.
void LineGraphic::privateSetRotation(float degrees)
{
    registerUndo([self = Ref<LineGraphic>(this), old = rotation()] { self->privateSetRotation(old); });
    storeRotation(degrees);
}

void LineGraphic::groupRotate(Graphic* group, float degrees)
{
    // The centre is read once, before any point moves. Without a group the points turn about the
    // origin.
    const QPointF c = group ? group->center() : QPointF();
    for (int i = 0; i < pointCount(); ++i)
        setPoint(KMRotatePointByDegreesAboutCenter(pointAtIndex(i), degrees, c), i);
    transformControlOffsets(QTransform().rotate(degrees));
    computeBounds();
    afterGroupTransform();
}

void LineGraphic::groupTranslateScale(Graphic* group, QPointF delta, QSizeF scale)
{
    const float theta = group ? group->rotation() : 0.0f;
    const QTransform linear = alongTurnedAxes(theta, scale.width(), scale.height());
    // Scaling is about the line's own centre, so delta must carry the whole shift of that centre.
    // With centre (50, 50), factors 2 and 1, no rotation and delta (10, 0), a point at (60, 50)
    // goes to 50 + 20 + 10 = 80 in x.
    const QPointF c = bounds().center();
    for (int i = 0; i < pointCount(); ++i)
        setPoint(c + linear.map(pointAtIndex(i) - c) + delta, i);
    transformControlOffsets(linear);
    computeBounds();
    afterGroupTransform();
}

void LineGraphic::groupFlipped(Graphic* group, bool horizontal)
{
    // Stays set while the points are mirrored and the path is rebuilt, so code called in between
    // can tell a group flip from other edits.
    m_groupFlip = true;
    const float theta = group ? group->rotation() : 0.0f;
    const QPointF c = group ? group->center() : QPointF();
    // The mirror runs along the group's turned axes. In an unturned group centred at x 100, a
    // horizontal flip takes a point at x 130 to x 70.
    const QTransform mirror = alongTurnedAxes(theta, horizontal ? -1 : 1, horizontal ? 1 : -1);
    for (int i = 0; i < pointCount(); ++i)
        setPoint(c + mirror.map(pointAtIndex(i) - c), i);
    transformControlOffsets(mirror);
    afterGroupTransform();
    m_groupFlip = false;
}

void LineGraphic::saveBoundInfo()
{
    // With undo off (a layout's moves, whose undo was saved before they began) nothing is kept:
    // the inverse is not gathered.
    if (!keepsUndo(*this)) {
        forgetKeptArchive();
        return;
    }
    saveUndoPositionState();
    registerUndo([self = Ref<LineGraphic>(this), old = rotation()] { self->privateSetRotation(old); });
}

void LineGraphic::saveUndoPositionState()
{
    // Lines hanging on points of this one name those points by index: the points and the
    // indexes come back together, or a restored line would hold its attached ends elsewhere.
    if (!keepsUndo(*this)) {
        forgetKeptArchive();
        return;
    }
    // One attached line's end as it stood when the state was saved; the reference keeps the
    // connection alive for as long as the undo entry exists.
    struct HeldEnd {
        Ref<Connection> connection;
        qint32 targetInfo;
        float position;
    };
    QList<HeldEnd> ends;
    for (const Ref<Connection>& connection : connections())
        ends.append({connection, connection->targetInfo(), connection->position()});
    registerUndo([self = Ref<LineGraphic>(this), points = m_points, offsets = m_relativeControlPoints, ends] {
        self->saveUndoPositionState(); // the inverse of the undo is the redo
        // The indexes are put back before the points, because applyPoints has the attached lines
        // follow and they must already name the right points.
        for (const HeldEnd& end : ends) {
            if (end.connection->targetInfo() != end.targetInfo)
                end.connection->setTargetInfo(end.targetInfo);
            if (end.connection->position() != end.position)
                end.connection->setPosition(end.position);
        }
        self->willChange();
        self->applyPoints(points, offsets);
    });
}

void LineGraphic::privateSetPoints(const KMPointArray& points, const KMPointArray& controlPoints)
{
    willChange();
    registerUndo([self = Ref<LineGraphic>(this), old = m_points, oldOffsets = m_relativeControlPoints] {
        self->privateSetPoints(old, oldOffsets);
    });
    applyPoints(points, controlPoints);
}

// Registers no undo and gives only the closing change notice, so callers call willChange and save
// the old state first.
void LineGraphic::applyPoints(const KMPointArray& points, const KMPointArray& controlPoints)
{
    m_points = points;
    m_relativeControlPoints = controlPoints;
    invalidateDrawingBounds();
    pointsAndPathChanged();
    didChange(GraphicChangedAll | GraphicChangedOffset);
}

void LineGraphic::replaceControlOffsets(const KMPointArray& offsets)
{
    registerUndo([self = Ref<LineGraphic>(this), old = m_relativeControlPoints] { self->replaceControlOffsets(old); });
    m_relativeControlPoints = offsets;
    pointsAndPathChanged();
}

void LineGraphic::setPoints(const KMPointArray& points)
{
    willChange();
    if (!isManipulatingBounds())
        registerUndo([self = Ref<LineGraphic>(this), old = m_points] { self->setPoints(old); });
    const QRectF pointBounds = withMinimumSide(points.bounds());
    Graphic* enclosing = group();
    // The group is asked before the points are stored and may answer with another rectangle. In
    // that case the new points are stored first and then fitted into it.
    const QRectF adjusted = enclosing ? enclosing->containedGraphicWillChangeBounds(this, pointBounds, rotation())
                                      : pointBounds;
    m_points = points;
    if (adjusted == pointBounds)
        pointsAndPathChanged();
    else
        reallySetBoundsOfPoints(adjusted);
    if (enclosing)
        enclosing->containedGraphicDidChangeBounds(this);
    didChange(GraphicChangedAll | GraphicChangedOffset);
}

void LineGraphic::setPoints(const QPointF* points, int count)
{
    // A negative count is treated as an empty list, since the conversion to unsigned would
    // otherwise turn it into a huge one.
    setPoints(KMPointArray(points, quint32(std::max(count, 0))));
}

QRectF LineGraphic::groupBounds(const Graphic* group) const
{
    const float turned = group ? group->rotation() : 0;
    if (turned == 0)
        return bounds();
    // In a turned group the box is measured along the group's axes but returned as an upright
    // rectangle with the same centre and size, to be read in those axes. A 40 by 20 box centred at
    // (50, 50) starts at (30, 40).
    const KMAngledBounds box = m_points.boundsAtAngle(turned);
    return QRectF(box.center - QPointF(box.size.width() / 2, box.size.height() / 2), box.size);
}

void LineGraphic::setBezierPath(const BezierPath& path)
{
    if (LineStyleElement* element = lineElement())
        element->setLineType(LineStyleElement::BezierLine);
    m_points.removeAllPoints();
    m_relativeControlPoints.removeAllPoints();
    QPointF previous;
    for (int i = 0; i < path.elementCount(); ++i) {
        QPointF p[3];
        switch (path.elementAtIndex(i, p)) {
        case NSMoveToBezierPathElement:
            if (i == 0)
                m_points.addPoint(p[0]);
            previous = p[0];
            break;
        case NSLineToBezierPathElement:
            m_points.addPoint(p[0]);
            // A straight segment still takes two offsets, both zero, so that the offsets stay at
            // two per segment.
            m_relativeControlPoints.addPoint(QPointF());
            m_relativeControlPoints.addPoint(QPointF());
            previous = p[0];
            break;
        case NSCurveToBezierPathElement:
            // The first control is stored relative to the segment's start and the second relative
            // to its end. From (0, 0) with controls (10, 0) and (20, 10) to (30, 10), the offsets
            // are (10, 0) and (-10, 0).
            m_relativeControlPoints.addPoint(p[0] - previous);
            m_relativeControlPoints.addPoint(p[1] - p[2]);
            m_points.addPoint(p[2]);
            previous = p[2];
            break;
        case NSClosePathBezierPathElement:
            break;
        }
    }
    resetPath();
}

void LineGraphic::reverseLine()
{
    const Ref<Connection> oldHead = m_head;
    const Ref<Connection> oldTail = m_tail;
    // Both ends let go before the points move, so no connection is in force while they trade
    // places. The references above keep the connections alive until they are set again, swapped.
    setHead({});
    setTail({});
    // Read from a copy, because the loop overwrites points it still needs: with three points,
    // index 0 takes the old index 2 and index 2 takes the old index 0.
    const KMPointArray old = m_points;
    const int n = pointCount();
    for (int i = 0; i < n; ++i)
        movePointAtIndex(i, pointAtIndex(i), old.pointAtIndex(quint32(n - 1 - i)));
    // The outgoing offset of a point becomes its incoming one and the other way round, so the
    // reversed list keeps every curve's shape.
    if (lineType() == LineStyleElement::BezierLine && m_relativeControlPoints.count() > 0) {
        // For three points the list is out of 0, into 1, out of 1, into 2. Reversed, it starts
        // with the old offset into 2, which now leaves the new first point.
        QList<QPointF> reversed = m_relativeControlPoints.points();
        std::reverse(reversed.begin(), reversed.end());
        replaceControlOffsets(KMPointArray(reversed));
    }
    setHead(oldTail);
    setTail(oldHead);
}
