/*
 * Builds a star by alternating outer and inner points on circles in unit coordinates, then
 * stretching them to the graphic's size. The knobs use the same point functions as the outline, so
 * they stay on its corners. The point count and inner radius travel together as a pair of floats
 * through setters, loading and drag. The text square depends on the radius alone, so code that
 * changes the radius interactively also refreshes the text.
 */
#include "shapes/KMAdjustableStarShape.h"

#include "shapes/ShapeHost.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Event.h"
#include "KytoAppKit/KAMouseTipWindow.h"
#include "KytoFoundation/KFDictionary.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <typeinfo>

namespace KMAdjustableStarShapeDetail {

const QString kInnerRadiusKey = QStringLiteral("innerRadius");
const QString kStarPointsKey = QStringLiteral("starPoints");
constexpr qreal kFullTurn = 360;   // degrees
constexpr qreal kAngleToTop = 270; // degrees from +x (y down) to outer point 0
constexpr qreal kTextShare = 0.9;  // of the inner radius
constexpr qreal kRadiansToDegrees = 180 / std::numbers::pi;

// With y pointing down, 270 degrees is straight up: a distance of 0.5 gives (0, -0.5).
QPointF pointAt(qreal degrees, qreal distance)
{
    const qreal radians = degrees / kRadiansToDegrees;
    return QPointF(std::cos(radians), std::sin(radians)) * distance;
}

} // namespace KMAdjustableStarShapeDetail

bool KMAdjustableStarShape::isSimilarToShape(const Shape& other) const
{
    // Stars count as similar whatever their radius and point count, unlike the arrow, which
    // compares its values too.
    return typeid(other) == typeid(*this);
}

QRectF KMAdjustableStarShape::scaleRect() const
{
    // The default radius gives a side of about 0.344. Below a radius of about 0.111 the minimum
    // side of 0.1 takes over.
    const qreal side = std::max(KMAdjustableStarShapeDetail::kTextShare * m_innerRadius, qreal(kMinTextSide));
    const qreal inset = (1 - side) / 2;
    return {inset, inset, side, side};
}

void KMAdjustableStarShape::setInnerRadius(float radius)
{
    // std::clamp would let NaN through, so it is refused before anything is recorded.
    if (std::isnan(radius))
        return;
    changeParameters({std::clamp(radius, 0.0f, 1.0f), float(m_starPoints)});
    // Must follow the change, since the text rectangle is derived from the new radius.
    // setStarPoints needs no such call.
    updateTextScale();
}

void KMAdjustableStarShape::setStarPoints(int points)
{
    changeParameters({m_innerRadius, float(std::clamp(points, kMinStarPoints, kMaxStarPoints))});
}

void KMAdjustableStarShape::storeParameters(const Parameters& values)
{
    m_innerRadius = values[0];
    // Counts from 3 to 32 are exact as floats, so the conversion back loses nothing.
    m_starPoints = int(values[1]);
}

void KMAdjustableStarShape::setParametersUndoably(const Parameters& values)
{
    // Both setters' limits, one undo record.
    changeParameters({std::clamp(values[0], 0.0f, 1.0f), float(std::clamp(int(values[1]), kMinStarPoints, kMaxStarPoints))});
    updateTextScale();
}

QPointF KMAdjustableStarShape::outerPointAtIndex(int index) const
{
    using namespace KMAdjustableStarShapeDetail;
    return pointAt(index * kFullTurn / m_starPoints + kAngleToTop, 0.5);
}

QPointF KMAdjustableStarShape::innerPointAtIndex(int index) const
{
    using namespace KMAdjustableStarShapeDetail;
    // The half step puts each inner point midway between two outer ones: with 5 points, inner
    // point 0 lies at 306 degrees, between outer points at 270 and 342.
    return pointAt((index + 0.5) * kFullTurn / m_starPoints + kAngleToTop, m_innerRadius / 2.0);
}

std::optional<QVariantMap> KMAdjustableStarShape::shapeData() const
{
    using namespace KMAdjustableStarShapeDetail;
    return parameterShapeData({{{kInnerRadiusKey, kDefaultInnerRadius}, {kStarPointsKey, float(kDefaultStarPoints)}}});
}

void KMAdjustableStarShape::loadShapeData(const std::optional<QVariantMap>& data)
{
    using namespace KMAdjustableStarShapeDetail;
    const QVariantMap dict = data.value_or(QVariantMap());
    float radius = floatForKey(dict, kInnerRadiusKey, kDefaultInnerRadius);
    radius = std::isnan(radius) ? kDefaultInnerRadius : std::clamp(radius, 0.0f, 1.0f);
    // A count of 0 would divide the turn by zero and a huge one would never finish drawing.
    const int points = std::clamp(intForKey(dict, kStarPointsKey, kDefaultStarPoints), kMinStarPoints, kMaxStarPoints);
    storeParameters({radius, float(points)});
}

std::optional<BezierPath> KMAdjustableStarShape::strokePathWithSize(const QSizeF& size) const
{
    QList<QPointF> points;
    for (int i = 0; i < m_starPoints; ++i)
        points << outerPointAtIndex(i) << innerPointAtIndex(i);
    BezierPath path;
    path.appendBezierPathWithPoints(points);
    path.closePath();
    // Scaling the unit circle by width and height separately makes the star fill an ellipse when
    // the graphic is not square.
    path.transformUsingAffineTransform(QTransform::fromScale(size.width(), size.height()));
    mirrorForGraphic(path);
    return path;
}

int KMAdjustableStarShape::starPointsForUnitPoint(const QPointF& unit)
{
    using namespace KMAdjustableStarShapeDetail;
    // The knob sits on outer point 1, one step from the top, so its angle from the top is a full
    // turn divided by the count. Straight right is 90 degrees away, giving 360 / 90 = 4 points.
    const qreal t = std::atan2(unit.y(), unit.x()) * kRadiansToDegrees;
    const qreal quotient = kFullTurn / std::abs(t + 90);
    // A knob dragged exactly to the top has angle 0 and divides by zero; the count then takes its
    // maximum, as it does for tiny angles.
    if (!std::isfinite(quotient))
        return kMaxStarPoints;
    return int(std::clamp(std::floor(quotient), qreal(kMinStarPoints), qreal(kMaxStarPoints)));
}

QList<QPointF> KMAdjustableStarShape::unitKnobPoints() const
{
    // The order fixes the numbering: the first entry is knob 11, the second knob 12, and the drag
    // tells them apart by that number.
    return {outerPointAtIndex(1), innerPointAtIndex(0)};
}

void KMAdjustableStarShape::trackPointKnob(int knob, const Event& event, KMAbstractDrawingView* view)
{
    ShapeHost* host = graphic();
    if (!host)
        return;
    ParameterDrag drag;
    drag.showsMouseTip = true;
    drag.step = [&](const QPointF& mouse, const Event&) -> std::optional<Parameters> {
        const QPointF unit = host->inverseTransform().map(mouse);
        Parameters values = parameters();
        if (knob == kFirstShapeKnob) {
            const int points = starPointsForUnitPoint(unit);
            values[1] = float(points);
            KAMouseTipWindow::setOwner(this);
            KAMouseTipWindow::showMouseTipWithTitle(QString::number(points));
        } else {
            // Doubled because inner points lie at half the inner radius: a mouse 0.2 from the
            // centre means a radius of 0.4. Dragging stops at 0.05, though the setter accepts 0.
            const qreal radius = 2 * std::hypot(unit.x(), unit.y());
            values[0] = float(std::clamp(radius, qreal(kMinDraggedInnerRadius), 1.0));
            // updateTextScale takes no radius, so the new one is stored while it runs. The old
            // values then return, because storing the step's result is left to runParameterDrag.
            const Parameters before = parameters();
            storeParameters(values);
            updateTextScale();
            storeParameters(before);
        }
        return values;
    };
    runParameterDrag(event, view, drag);
}
