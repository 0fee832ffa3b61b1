/*
 * Describes a closed outline by points in groups of three: an anchor, its outgoing handle and the
 * incoming handle of the next anchor. The points exist twice, as unit points, which are copied,
 * compared and archived, and as scaled points on the canvas. Edits change the scaled points, and
 * updateGraphicFromScaledPoints derives the graphic's bounds and the unit points from them;
 * resetPath goes the other way, from unit points through transform() to the canvas. Undoable edits
 * register their inverse when the host has an undo manager.
 */
#include "shapes/BezierShape.h"

#include "shapes/ShapeHost.h"

#include "graphics/Graphic.h"

#include "MorvaneShapes.h"

#include "AppKit/BezierPath.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFLocalizedString.h"
#include "geometry/PathMeasurement.h"
#include "geometry/RoundedCorners.h"
#include "geometry/SmoothCurves.h"

#include <QLineF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <typeinfo>

namespace BezierShapeDetail {

const QString kUnitPointsKey = QStringLiteral("UnitPoints");
// Rounding needs a closed outline of at least a move, two segments and a close.
constexpr int kMinElementsToRound = 5;

bool near(const QPointF& a, const QPointF& b)
{
    return QLineF(a, b).length() < BezierShape::kStraightTolerance;
}

// The rectangle grown about its centre to at least the minimum extent each way.
QRectF withMinimumExtent(QRectF rect, const QPointF& centre)
{
    const qreal w = std::max(rect.width(), BezierShape::kMinimumExtent);
    const qreal h = std::max(rect.height(), BezierShape::kMinimumExtent);
    return {centre.x() - w / 2, centre.y() - h / 2, w, h};
}

qreal finiteOrZero(qreal value, qreal limit)
{
    return std::isfinite(value) ? std::clamp(value, -limit, limit) : 0.0;
}

} // namespace BezierShapeDetail

BezierShape::BezierShape() : m_unitPoints(makeRef<KMPointArray>()), m_scaledPoints(makeRef<KMPointArray>()) {}

BezierShape::~BezierShape() = default;

Ref<Shape> BezierShape::copy() const
{
    Ref<BezierShape> shape = makeRef<BezierShape>();
    shape->m_unitPoints = m_unitPoints->copy();
    return shape;
}

QString BezierShape::shortHumanReadableDescription() const
{
    return KFLocalizedString(QStringLiteral("Bezier"), {}, MorvaneShapesBundleIdentifier);
}

// Points are compared index by index, so the same outline begun at another anchor is not similar.
// Being unit points, they leave the size of the graphic out of account.
bool BezierShape::isSimilarToShape(const Shape& other) const
{
    if (typeid(other) != typeid(*this))
        return false;
    const KMPointArray& theirs = *static_cast<const BezierShape&>(other).m_unitPoints;
    if (theirs.count() != m_unitPoints->count())
        return false;
    for (quint32 i = 0; i < theirs.count(); ++i) {
        const QPointF d = theirs.pointAtIndex(i) - m_unitPoints->pointAtIndex(i);
        if (std::abs(d.x()) > kSimilarityTolerance || std::abs(d.y()) > kSimilarityTolerance)
            return false;
    }
    return true;
}

// --- Geometry

BezierPath BezierShape::nonRoundedPath() const
{
    using BezierShapeDetail::near;
    BezierPath path;
    const int count = pointCount();
    if (count <= 2)
        return path;
    const QPointF first = pointAt(0);
    QPointF previous = first;
    path.moveToPoint(first);
    const int last = count - 1;
    // Each round draws the segment ending at point off. With 9 points, off runs over 3, 6 and 9; 9
    // lies past the last index, so the closing segment takes points 7 and 8 as handles and ends on
    // the first point. A missing last handle is likewise replaced by the first point.
    for (int off = 3; off - 2 <= last; off += 3) {
        const QPointF end = off <= last ? pointAt(off) : first;
        const QPointF control1 = pointAt(off - 2);
        const QPointF control2 = off - 1 <= last ? pointAt(off - 1) : first;
        // A segment is straight when both handles sit on their own ends; if it also has no length,
        // it adds no element.
        if (!near(control1, previous) || !near(control2, end))
            path.curveToPoint(end, control1, control2);
        else if (end != previous) {
            if (off + 1 <= last)
                path.lineToPoint(end);
            else
                path.closePath();
        }
        previous = end;
    }
    // A closing segment drawn as a curve returns to the start without a close element, so the
    // close is added here.
    if (path.elementAtIndex(path.elementCount() - 1) != NSClosePathBezierPathElement)
        path.closePath();
    return path;
}

void BezierShape::convertPointsToPath()
{
    auto outline = std::make_shared<BezierPath>(nonRoundedPath());
    const float radius = cornerRadius();
    if (radius != 0 && outline->elementCount() >= BezierShapeDetail::kMinElementsToRound)
        *outline = replaceCornersWithRadius(*outline, radius, true);
    setPaths(outline, outline);
}

std::shared_ptr<BezierPath> BezierShape::nonRoundedFillPath() const
{
    if (cornerRadius() == 0)
        return sharedFillPath();
    return std::make_shared<BezierPath>(nonRoundedPath());
}

void BezierShape::resetPath()
{
    ShapeHost* host = graphic();
    if (host)
        host->willChange();
    Ref<KMPointArray> scaled = m_unitPoints->copy();
    const QTransform toCanvas = transform();
    scaled->transformUsingAffineTransform(&toCanvas);
    m_scaledPoints = scaled;
    convertPointsToPath();
    if (host)
        host->didChange(GraphicChangedAll);
}

QRectF BezierShape::computeBounds()
{
    if (pointCount() <= 2)
        return {};
    convertPointsToPath();
    const qreal rotation = graphic() ? graphic()->rotation() : 0;
    // The outline is turned back by the rotation to be measured upright, and the centre of the box
    // is turned forward again: at 90 degrees a centre of (10, 20) maps to (-20, 10), while width
    // and height stay as measured.
    BezierPath turned = *path();
    turned.transformUsingAffineTransform(QTransform().rotate(-rotation));
    const QRectF box = turned.bounds();
    const QPointF centre = QTransform().rotate(rotation).map(box.center());
    return {centre.x() - box.width() / 2, centre.y() - box.height() / 2, box.width(), box.height()};
}

void BezierShape::convertScaledPointsToUnitPoints()
{
    // A graphic without width or height has no unit square: then the unit points stay as they
    // are rather than become infinite.
    bool invertible = false;
    const QTransform toUnit = transform().inverted(&invertible);
    if (!invertible)
        return;
    Ref<KMPointArray> unit = makeRef<KMPointArray>(nullptr, 0);
    for (quint32 i = 0; i < m_scaledPoints->count(); ++i) {
        const QPointF p = toUnit.map(m_scaledPoints->pointAtIndex(i));
        unit->addPoint({BezierShapeDetail::finiteOrZero(p.x(), kMaxArchivedUnitCoordinate),
                        BezierShapeDetail::finiteOrZero(p.y(), kMaxArchivedUnitCoordinate)});
    }
    m_unitPoints = unit;
}

void BezierShape::updateGraphicFromScaledPoints()
{
    ShapeHost* host = graphic();
    // For two points or fewer this is an empty rectangle at the origin, so the centre then comes
    // from the points themselves.
    const QRectF computed = computeBounds();
    // Points on one horizontal or vertical line (a two-click pen stroke) have no width or
    // height; the graphic keeps a small one so that its unit square stays finite.
    const QPointF centre = pointCount() <= 2 ? m_scaledPoints->bounds().center() : computed.center();
    const QRectF bounds = BezierShapeDetail::withMinimumExtent(computed, centre);
    if (host)
        host->updateBoundsFromShape(bounds);
    // Has to follow updateBoundsFromShape, because the unit points are measured against the new
    // bounds.
    convertScaledPointsToUnitPoints();
    if (host) {
        host->resetPath();
        host->setTextBounds();
        host->resetConnections();
    } else {
        convertPointsToPath();
    }
}

// --- Building from other forms

void BezierShape::setPolygonPoints(const KMPointArray& corners)
{
    const quint32 n = corners.count();
    Ref<KMPointArray> points = makeRef<KMPointArray>(nullptr, 0);
    // Both handles of a side lie on its ends, which nonRoundedPath draws as a straight line.
    // Corners A, B, C become A A B, B B C, C C A, the remainder supplying the wrap to A.
    for (quint32 i = 0; i < n; ++i) {
        const QPointF corner = corners.pointAtIndex(i);
        const QPointF next = corners.pointAtIndex((i + 1) % n);
        points->addPoint(corner);
        points->addPoint(corner);
        points->addPoint(next);
    }
    setScaledPoints(points);
}

void BezierShape::setCurvePoints(const KMPointArray& points)
{
    if (points.count() == 0)
        return;
    BezierPath curve;
    replacePathWithContinuousClosedCurve(curve, points);
    setBezierPath(curve);
}

void BezierShape::setBezierPath(const BezierPath& path)
{
    setScaledPoints(makeRef<KMPointArray>(pointArray(path)));
}

// --- Plain edits

void BezierShape::setScaledPoints(const Ref<KMPointArray>& points)
{
    // A null array is ignored. The array itself is kept, not a copy, so later changes to it by the
    // caller would reach the shape without an update.
    if (points)
        editScaledPoints([&](KMPointArray&) { m_scaledPoints = points; });
}

// Brings bounds, unit points and path into line after the edit, but registers nothing for undo.
void BezierShape::editScaledPoints(const std::function<void(KMPointArray&)>& edit)
{
    if (graphic())
        graphic()->willChange();
    edit(*m_scaledPoints);
    updateGraphicFromScaledPoints();
    if (graphic())
        graphic()->didChange(GraphicChangedAll);
}

void BezierShape::setPoint(const QPointF& point, int index)
{
    editScaledPoints([&](KMPointArray& points) { points.setPoint(point, quint32(index)); });
}

void BezierShape::insertPoint(const QPointF& point, int index)
{
    editScaledPoints([&](KMPointArray& points) { points.insertPoint(point, quint32(index)); });
}

void BezierShape::addPoint(const QPointF& point)
{
    insertPoint(point, pointCount());
}

void BezierShape::removePointAtIndex(int index)
{
    editScaledPoints([&](KMPointArray& points) { points.removePointAtIndex(quint32(index)); });
}

// --- Undoable edits

void BezierShape::movePointAtIndex(int index, std::optional<QPointF> from, std::optional<QPointF> to)
{
    // Which of the two optionals is set picks the edit: both move the point, from alone removes
    // it, to alone inserts it. Undo calls the method with the two swapped, so inserting at index 4
    // is undone by removing index 4, and that call registers the redo in turn.
    if (index < 0 || (!from && !to))
        return;
    ShapeHost* host = graphic();
    if (host)
        host->willChange();
    if (from && to)
        m_scaledPoints->setPoint(*to, quint32(index));
    else if (from)
        m_scaledPoints->removePointAtIndex(quint32(index));
    else
        m_scaledPoints->insertPoint(*to, quint32(index));
    if (UndoManager* undo = host ? host->undoManager() : nullptr) {
        host->prepareUndoToDisplayTheActiveDocument();
        undo->registerUndoWithTarget(this, [self = Ref<BezierShape>(this), index, from, to] {
            self->movePointAtIndex(index, to, from);
        });
    }
    updateGraphicFromScaledPoints();
    if (host)
        host->didChange(GraphicChangedAll);
}

void BezierShape::undoableSetScaledPoints(const Ref<KMPointArray>& points)
{
    ShapeHost* host = graphic();
    if (UndoManager* undo = host ? host->undoManager() : nullptr) {
        host->prepareUndoToDisplayTheActiveDocument();
        // The current array is held by reference, not copied, so callers hand in a new array
        // rather than edit this one.
        undo->registerUndoWithTarget(this, [self = Ref<BezierShape>(this), old = m_scaledPoints] {
            self->undoableSetScaledPoints(old);
        });
    }
    setScaledPoints(points);
}

void BezierShape::moveKnob(int knob, const QPointF& offset)
{
    const int count = pointCount();
    if (knob <= 10 || knob - 10 > count)
        return;
    const int index = knob - kFirstShapeKnob;
    // The knob moves with its two neighbours, so an anchor takes its handles along: index 3 moves
    // 3, 2 and 4. The first anchor's incoming handle is the last point, hence the wrap to count -
    // 1. Each point moved registers an undo of its own.
    const int before = knob == kFirstShapeKnob ? count - 1 : index - 1;
    for (const int i : {index, before, index + 1}) {
        if (i >= 0 && i < pointCount())
            movePointAtIndex(i, pointAt(i) + offset);
    }
}

void BezierShape::deleteKnob(unsigned n)
{
    // Knobs count from 1 here, so the anchors at indices 0, 3 and 6 are knobs 1, 4 and 7.
    if (n == 0 || (n - 1) % 3 != 0)
        return; // only anchors
    // Six points are two anchors; removing one would leave no outline, so the whole graphic goes.
    if (pointCount() <= 6) {
        if (graphic())
            graphic()->deleteGraphic();
        return;
    }
    Ref<KMPointArray> points = m_scaledPoints->copy();
    if (n == 1) {
        // P0 goes with its outgoing handle and the incoming handle closing onto it; P1 becomes
        // the first anchor and its incoming handle moves to the end, where the closing segment
        // keeps it.
        points->removePointAtIndex(1);
        points->removePointAtIndex(0);
        points->removePointAtIndex(points->count() - 1);
        const QPointF incoming = points->pointAtIndex(0);
        points->removePointAtIndex(0);
        // Of nine points, 3 4 5 6 7 2 remain: anchors 3 and 6, with handle 2 now closing onto 3.
        points->addPoint(incoming);
    } else {
        // The highest index goes first so that the lower ones stay valid. For n = 4 this takes
        // outgoing handle 4, anchor 3 and incoming handle 2.
        points->removePointAtIndex(n);
        points->removePointAtIndex(n - 1);
        points->removePointAtIndex(n - 2);
    }
    undoableSetScaledPoints(points);
}

int BezierShape::insertKnobAtPoint(const QPointF& point)
{
    // With rounded corners the path's elements no longer match the point triples.
    const BezierPath outline = cornerRadius() != 0 || !path() ? nonRoundedPath() : *path();
    int segment = outline.segmentHitByPoint(point);
    if (segment == 0)
        segment = outline.segmentHitByPoint(point, kInsertPadding);
    if (segment == 0)
        return -1;
    Ref<KMPointArray> points = m_scaledPoints->copy();
    // For segment 2 the three copies go in at index 5: 5 is the new anchor's incoming handle, 6
    // the anchor and 7 its outgoing handle, while the old handle at 5 moves to 8. The index
    // returned, 6, is the new anchor's.
    for (int i = 0; i < 3; ++i)
        points->insertPoint(point, quint32(3 * segment - 1));
    undoableSetScaledPoints(points);
    return 3 * segment;
}

// --- Archive

std::optional<QVariantMap> BezierShape::shapeData() const
{
    return QVariantMap{{BezierShapeDetail::kUnitPointsKey, m_unitPoints->listRepresentation()}};
}

void BezierShape::loadShapeData(const std::optional<QVariantMap>& data)
{
    using namespace BezierShapeDetail;
    if (!data || !data->contains(kUnitPointsKey))
        return;
    KMPointArray read;
    read.loadListRepresentation(data->value(kUnitPointsKey));
    Ref<KMPointArray> unit = makeRef<KMPointArray>(nullptr, 0);
    for (quint32 i = 0; i < read.count(); ++i) {
        const QPointF p = read.pointAtIndex(i);
        unit->addPoint({finiteOrZero(p.x(), kMaxArchivedUnitCoordinate), finiteOrZero(p.y(), kMaxArchivedUnitCoordinate)});
    }
    m_unitPoints = unit;
    resetPath();
}

// --- Polar coordinates

void BezierShape::convertPointToPolar(const QPointF& point, const QPointF& centre, qreal* angle, qreal* length)
{
    const QPointF d = point - centre;
    const qreal l = std::hypot(d.x(), d.y());
    // At the centre itself the angle stays 0. Otherwise it is brought into the range from 0 up to
    // but not including 360: atan2 giving -90 becomes 270, and the outer fmod turns an exact 360
    // into 0.
    qreal a = 0;
    if (l != 0)
        a = std::fmod(std::fmod(std::atan2(d.y(), d.x()) * 180 / std::numbers::pi, 360) + 360, 360);
    if (angle)
        *angle = a;
    if (length)
        *length = l;
}

QPointF BezierShape::convertPolarToPoint(qreal angle, qreal length, const QPointF& centre)
{
    const qreal radians = angle * std::numbers::pi / 180;
    // Angle 90 and length 2 about (1, 1) give (1, 3), apart from rounding.
    return centre + QPointF(std::cos(radians), std::sin(radians)) * length;
}
