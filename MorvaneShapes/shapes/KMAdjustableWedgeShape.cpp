/*
 * Turns two angles in degrees into a closed pie wedge, its text square and its two knob points.
 * Stored angles have 0 at the top, while the arc and the cosine measure from +x with y down, so
 * kAngleToTop is added on the way out and mouse positions get 90 added on the way in. The setter
 * and the loader pass their input through storedAngle before it reaches storeParameters, which
 * writes the fields as given. A drag works on the same pair of parameters, and the text square is
 * recomputed after each change of angle.
 */
#include "shapes/KMAdjustableWedgeShape.h"

#include "shapes/ShapeHost.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Event.h"
#include "KytoAppKit/KAMouseTipWindow.h"
#include "KytoFoundation/KFDictionary.h"

#include <QTransform>

#include <cmath>
#include <numbers>
#include <typeinfo>

namespace KMAdjustableWedgeShapeDetail {

const QString kStartAngleKey = QStringLiteral("startAngle");
const QString kEndAngleKey = QStringLiteral("endAngle");
constexpr qreal kFullTurn = 360;      // degrees
constexpr qreal kAngleToTop = 270;    // degrees from +x (y down) to the wedge's angle 0
constexpr qreal kTextDistance = 0.3;  // unit distance of the text square's centre
constexpr qreal kTextSide = 0.4;      // unit side of the text square
constexpr qreal kRadiansToDegrees = 180 / std::numbers::pi;

} // namespace KMAdjustableWedgeShapeDetail

bool KMAdjustableWedgeShape::isSimilarToShape(const Shape& other) const
{
    // The angles play no part: two wedges opened differently are still similar.
    return typeid(other) == typeid(*this);
}

QRectF KMAdjustableWedgeShape::scaleRect() const
{
    using namespace KMAdjustableWedgeShapeDetail;
    // The plain average points at the wedge's middle when end is above start, and adding 270 (here
    // 90 + 180) converts it. When the wedge runs through the top, the average points the opposite
    // way and 90 is enough: 330 and 30 give 180 + 90 = 270, straight up, so the square starts at
    // (0.3, 0).
    qreal t = (qreal(m_startAngle) + m_endAngle) / 2 + 90;
    if (m_endAngle > m_startAngle)
        t += 180;
    const qreal radians = t / kRadiansToDegrees;
    return {0.5 + kTextDistance * std::cos(radians) - kTextSide / 2,
            0.5 + kTextDistance * std::sin(radians) - kTextSide / 2, kTextSide, kTextSide};
}

float KMAdjustableWedgeShape::storedAngle(float degrees)
{
    // Adding whole turns one by one would never end for large negative angles; the remainder is
    // the same number.
    if (degrees < 0) {
        // fmod keeps the sign, so -750 becomes -30 and then needs one more turn to reach 330.
        degrees = std::fmod(degrees, float(KMAdjustableWedgeShapeDetail::kFullTurn));
        if (degrees < 0)
            degrees += float(KMAdjustableWedgeShapeDetail::kFullTurn);
    }
    return degrees == 0 ? 0.0f : degrees; // no negative zero
}

QString KMAdjustableWedgeShape::angleTipText(qreal degrees)
{
    using namespace KMAdjustableWedgeShapeDetail;
    qreal shown = std::fmod(degrees, kFullTurn);
    // The upper half turn is shown as negative: 330 reads as -30, while 180 stays as it is.
    if (shown > 180)
        shown -= kFullTurn;
    return QStringLiteral("%1%2").arg(int(shown)).arg(QChar(0x00B0));
}

void KMAdjustableWedgeShape::setStartAngle(float start, float end)
{
    // A NaN would pass every comparison in storedAngle and be stored.
    if (!std::isfinite(start) || !std::isfinite(end))
        return;
    changeParameters({storedAngle(start), storedAngle(end)});
    // Comes after the change because the text square is derived from the stored angles.
    updateTextScale();
}

void KMAdjustableWedgeShape::storeParameters(const Parameters& values)
{
    m_startAngle = values[0];
    m_endAngle = values[1];
}

std::optional<QVariantMap> KMAdjustableWedgeShape::shapeData() const
{
    using namespace KMAdjustableWedgeShapeDetail;
    return parameterShapeData({{{kStartAngleKey, kDefaultStartAngle}, {kEndAngleKey, kDefaultEndAngle}}});
}

void KMAdjustableWedgeShape::loadShapeData(const std::optional<QVariantMap>& data)
{
    using namespace KMAdjustableWedgeShapeDetail;
    const QVariantMap dict = data.value_or(QVariantMap());
    auto angle = [&](const QString& key, float defaultValue) {
        return storedAngle(finiteFloatFromValue(dict.value(key)).value_or(defaultValue));
    };
    // Stores directly instead of calling setStartAngle, so loading is not handled as a user's
    // change.
    storeParameters({angle(kStartAngleKey, kDefaultStartAngle), angle(kEndAngleKey, kDefaultEndAngle)});
}

BezierPath KMAdjustableWedgeShape::wedgePath(const QSizeF& size, bool closedToCentre) const
{
    using namespace KMAdjustableWedgeShapeDetail;
    BezierPath path;
    if (closedToCentre)
        path.moveToPoint({0, 0});
    // The defaults 330 and 30 become 600 and 300, which is 240 and 300 within one turn, on either
    // side of the top at 270.
    path.appendBezierPathWithArcWithCenter({0, 0}, 0.5, m_startAngle + kAngleToTop, m_endAngle + kAngleToTop);
    if (closedToCentre)
        path.closePath();
    // The arc is built on a circle of diameter 1 and stretched afterwards, so in bounds that are
    // not square the angles are those of the circle, not of the visible ellipse.
    path.transformUsingAffineTransform(QTransform::fromScale(size.width(), size.height()));
    mirrorForGraphic(path);
    return path;
}

std::optional<BezierPath> KMAdjustableWedgeShape::strokePathWithSize(const QSizeF& size) const
{
    return wedgePath(size, true);
}

QList<QPointF> KMAdjustableWedgeShape::unitKnobPoints() const
{
    using namespace KMAdjustableWedgeShapeDetail;
    QList<QPointF> points;
    for (const qreal angle : {qreal(m_startAngle), qreal(m_endAngle)}) {
        const qreal radians = (angle + kAngleToTop) / kRadiansToDegrees;
        points.append(QPointF(std::cos(radians), std::sin(radians)) * 0.5);
    }
    return points;
}

void KMAdjustableWedgeShape::trackPointKnob(int knob, const Event& event, KMAbstractDrawingView* view)
{
    using namespace KMAdjustableWedgeShapeDetail;
    ShapeHost* host = graphic();
    if (!host)
        return;
    ParameterDrag drag;
    drag.tellsGroup = true;
    drag.showsMouseTip = true;
    drag.step = [&](const QPointF& mouse, const Event& dragged) -> std::optional<Parameters> {
        const QPointF unit = host->inverseTransform().map(mouse);
        // atan2 spans -180 to 180, so the sum spans -90 to 270 and negative values get a turn
        // below. A mouse at unit (-1, -2) gives -117 + 90 = -27, stored as 333; with Shift, -27
        // snaps down to -30, stored as 330.
        qreal angle = std::floor(std::atan2(unit.y(), unit.x()) * kRadiansToDegrees) + 90;
        if (dragged.has(ModifierFlag::Shift))
            angle = std::floor(angle / kShiftAngleStep) * kShiftAngleStep;
        if (angle < 0)
            angle += kFullTurn;
        Parameters values = parameters();
        values[knob == kFirstShapeKnob ? 0 : 1] = float(angle);
        // The text square follows the wedge while it is dragged.
        const Parameters before = parameters();
        // updateTextScale takes no angles, so the new ones are stored just for that call and the
        // old ones put back. The step leaves the parameters as it found them and hands the new
        // ones over as its result.
        storeParameters(values);
        updateTextScale();
        storeParameters(before);
        KAMouseTipWindow::setOwner(this);
        KAMouseTipWindow::showMouseTipWithTitle(angleTipText(angle));
        return values;
    };
    runParameterDrag(event, view, drag);
}
