/*
 * Turns a head length in points and a shaft-to-height ratio into a seven-point arrow, and lets one
 * knob drag both. The pair is written by storeParameters alone: loading calls it directly, while
 * setArrowWidth goes through changeParameters so that the change can be undone. The drag measures
 * the mouse from the arrow's tip and hands each new pair to the base class's drag frame, which
 * finishes through the same setter.
 */
#include "shapes/KMAdjustableArrowShape.h"

#include "shapes/ShapeHost.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Event.h"
#include "KytoFoundation/KFDictionary.h"
#include "geometry/KMPointArray.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>

namespace KMAdjustableArrowShapeDetail {

const QString kWidthKey = QStringLiteral("width");
const QString kRatioKey = QStringLiteral("ratio");

QPointF unitVector(const QPointF& from, const QPointF& to)
{
    const QPointF d = to - from;
    const qreal length = std::hypot(d.x(), d.y());
    // Coinciding points give a zero vector instead of a division by zero; projecting onto it then
    // yields 0.
    return length > 0 ? d / length : QPointF();
}

qreal dot(const QPointF& a, const QPointF& b)
{
    return a.x() * b.x() + a.y() * b.y();
}

} // namespace KMAdjustableArrowShapeDetail

bool KMAdjustableArrowShape::isSimilarToShape(const Shape& other) const
{
    // The exact type is compared because the double arrow derives from this class and must not
    // pass as a plain arrow. It also makes the static_cast below valid.
    if (typeid(other) != typeid(*this))
        return false;
    const auto& arrow = static_cast<const KMAdjustableArrowShape&>(other);
    return arrow.m_arrowWidth == m_arrowWidth && arrow.m_shaftHeightRatio == m_shaftHeightRatio;
}

void KMAdjustableArrowShape::setArrowWidth(float width, float ratio)
{
    if (std::isfinite(width) && std::isfinite(ratio))
        changeParameters({width, ratio});
}

void KMAdjustableArrowShape::storeParameters(const Parameters& values)
{
    m_arrowWidth = values[0];
    m_shaftHeightRatio = values[1];
}

std::optional<QVariantMap> KMAdjustableArrowShape::shapeData() const
{
    using namespace KMAdjustableArrowShapeDetail;
    // The width is compared with the archive default of 40, not the 54 of a new arrow, so an
    // untouched new arrow still writes its width.
    return parameterShapeData({{{kWidthKey, kArchiveArrowWidth}, {kRatioKey, kDefaultShaftHeightRatio}}});
}

void KMAdjustableArrowShape::loadShapeData(const std::optional<QVariantMap>& data)
{
    using namespace KMAdjustableArrowShapeDetail;
    const QVariantMap dict = data.value_or(QVariantMap());
    float width = floatForKey(dict, kWidthKey, kArchiveArrowWidth);
    float ratio = floatForKey(dict, kRatioKey, kDefaultShaftHeightRatio);
    // NaN is tested first because std::clamp would return it unchanged. An infinite width becomes
    // 1000000 and a negative one 0.
    width = std::isnan(width) ? kArchiveArrowWidth : std::clamp(width, 0.0f, kMaxArchivedArrowWidth);
    ratio = std::isnan(ratio) ? kDefaultShaftHeightRatio : std::clamp(ratio, 0.0f, 1.0f);
    storeParameters({width, ratio});
}

qreal KMAdjustableArrowShape::drawnHeadLength(qreal width, qreal height, qreal previewShare) const
{
    // Previews (graphics on no canvas) of small arrows show a head in proportion to them.
    const bool preview = !graphic() || !graphic()->hasModel();
    // Both sides must be at most 32. A 20 x 20 preview with a share of 0.5 gets a 10-point head,
    // where the stored 54 would swallow the shaft.
    if (preview && width <= kPreviewSide && height <= kPreviewSide)
        return std::floor(width * previewShare);
    return m_arrowWidth;
}

std::optional<BezierPath> KMAdjustableArrowShape::strokePathWithSize(const QSizeF& size) const
{
    const qreal w = size.width();
    const qreal h = size.height();
    // Capping at the width keeps the head's base from passing the tail; at the cap the shaft has
    // no length.
    const qreal length = std::min(drawnHeadLength(w, h, 0.5), w);
    const qreal s = h * m_shaftHeightRatio / 2;
    const qreal xb = w / 2 - length;
    BezierPath path;
    // Runs from the tail over the upper side to the tip and back. For 100 x 40, head 54 and ratio
    // 0.5, s is 10 and xb is -4.
    path.appendBezierPathWithPoints({{-w / 2, s}, {-w / 2, -s}, {xb, -s}, {xb, -h / 2}, {w / 2, 0},
                                     {xb, h / 2}, {xb, s}});
    path.closePath();
    mirrorForGraphic(path);
    return path;
}

qreal KMAdjustableArrowShape::knobUnitX(qreal length, qreal width) const
{
    // Has to match the outline's cap so that the knob sits on the head's base: head 54 on width
    // 100 gives -0.04, which is the outline's -4 over 100.
    return 0.5 - std::min(length, width) / width;
}

QList<QPointF> KMAdjustableArrowShape::unitKnobPoints() const
{
    if (!graphic())
        return {};
    return {{knobUnitX(m_arrowWidth, graphic()->bounds().width()), -m_shaftHeightRatio / 2.0}};
}

void KMAdjustableArrowShape::trackPointKnob(int, const Event& event, KMAbstractDrawingView* view)
{
    using namespace KMAdjustableArrowShapeDetail;
    ShapeHost* host = graphic();
    if (!host)
        return;
    // Flips apply first, then the placement on the canvas. Mapping tip, edge and centre through
    // both lets the drag follow a rotated or mirrored arrow without special cases.
    const QTransform toCanvas = host->flippednessTransform() * host->knobTransform();
    const QPointF tip = toCanvas.map(QPointF(0.5, 0));
    const QPointF edge = toCanvas.map(QPointF(0, -0.5));
    const QPointF centre = toCanvas.map(QPointF(0, 0));
    const QPointF axis = unitVector(tip, centre);
    const QPointF across = unitVector(centre, edge);
    const QPointF start = knobs() ? knobs()->pointAtIndex(0) : QPointF();
    const QSizeF size = host->bounds().size();
    // Taken before the drag starts, because each step overwrites the members and Shift needs the
    // starting values.
    const float rememberedLength = m_arrowWidth;
    const qreal rememberedHalfShaft = size.height() * m_shaftHeightRatio / 2;
    bool first = true;

    ParameterDrag drag;
    drag.tellsGroup = true;
    drag.step = [&](const QPointF& mouse, const Event& dragged) -> std::optional<Parameters> {
        const QPointF m = host->gridPoint(mouse);
        // Tested before the text flow is touched, so an event that leaves the knob at its starting
        // grid point changes nothing.
        if (m == start)
            return std::nullopt;
        if (std::exchange(first, false) && host->sizesToFitText())
            host->setTextFlow(0); // the text no longer resizes the shape
        // Projects the mouse onto the arrow's own axes, measured from the tip. On an unrotated 100
        // x 40 arrow, 30 back and 5 up gives a = 30 and b = 5, a ratio of 5 / 20 = 0.25.
        qreal a = std::max(std::min(dot(axis, m - tip), size.width()), 0.0);
        qreal b = std::max(std::min(dot(across, m - tip), size.height() / 2), 0.0);
        // Shift keeps whichever value has moved less from its start: from 54 and 10 to 30 and 5,
        // the changes are 24 and 5, so b returns to 10.
        if (dragged.has(ModifierFlag::Shift)) {
            if (std::abs(a - rememberedLength) > std::abs(b - rememberedHalfShaft))
                b = rememberedHalfShaft;
            else
                a = rememberedLength;
        }
        return Parameters{float(a), float(b / (size.height() / 2))};
    };
    runParameterDrag(event, view, drag);
}
