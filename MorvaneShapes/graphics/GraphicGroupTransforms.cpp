// How a group moves, turns, stretches and mirrors its members. Geometry is stored directly: the
// group's own bracket records the undo step and announces the change. A member turned relative
// to a group that is stretched unevenly has its rotation and size derived again so that it keeps
// filling its stretched box.
#include "graphics/Graphic.h"

#include "graphics/GraphicGroupTransforms.h"

#include "geometry/KMGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Near 45 degrees (|sin² - cos²| below this) the box does not determine the member's shape, and
// the aspect ratio decides instead.
constexpr qreal kDiagonalTolerance = 0.06;
// Below this, a sine or cosine counts as zero and the solved size is taken as it stands.
constexpr qreal kAxisTolerance = 0.0000001;
constexpr double kDiagonalAngle = 45.0; // degrees

QRectF centeredRect(QPointF center, QSizeF size)
{
    return QRectF(center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(), size.height());
}

// width ÷ height, with a degenerate side read as a square so that nothing divides by zero.
qreal aspectRatioOf(QSizeF size)
{
    if (size.width() <= 0 || size.height() <= 0 || !std::isfinite(size.width() / size.height()))
        return 1.0;
    return size.width() / size.height();
}

} // namespace

QSizeF sizeWithGroupRotation(QSizeF target, float angle, qreal aspect, QSizeF current)
{
    const qreal radians = angle * std::numbers::pi / 180.0;
    const qreal S = std::abs(std::sin(radians));
    const qreal C = std::abs(std::cos(radians));
    const qreal m = S * S - C * C;
    const qreal W = target.width();
    const qreal H = target.height();
    if (std::abs(m) < kDiagonalTolerance) {
        return {H / ((1.0 / aspect + 1.0) * C), H / ((aspect + 1.0) * C)};
    }
    qreal h = (S * W - C * H) / m;
    qreal w = (S * H - C * W) / m;
    if (S <= kAxisTolerance || C <= kAxisTolerance)
        return {w, h};
    const bool currentWide = current.width() > current.height();
    const bool currentTall = current.height() > current.width();
    const bool targetWide = W > H;
    const bool targetTall = H > W;
    if ((currentWide && targetTall) || (currentTall && targetWide))
        std::swap(w, h);
    if (h > w)
        h = std::min((W - C * w) / S, (H - S * w) / C);
    else
        w = std::min((W - S * h) / C, (H - C * h) / S);
    return {w, h};
}

QRectF Graphic::originalGroupBounds(const Graphic* group) const
{
    if (m_flags.groupManipulation && group)
        return boundsWithRotation(m_origBounds, m_origRotation - group->origRotation());
    return groupBounds(group);
}

void Graphic::groupTranslate(Graphic* group, QPointF delta)
{
    Q_UNUSED(group);
    if (isLineLabel())
        return;
    reallySetBounds(m_bounds.translated(delta));
}

void Graphic::groupRotate(Graphic* group, float degrees)
{
    if (isLineLabel())
        return;
    if (group) {
        const QPointF c = center();
        const QPointF turned = KMRotatePointByDegreesAboutCenter(c, degrees, group->center());
        groupTranslate(group, turned - c);
    }
    reallySetRotation(m_rotation + degrees);
}

void Graphic::groupFlipped(Graphic* group, bool horizontal)
{
    if (isLineLabel())
        return;
    const float gamma = group ? group->rotation() : 0.0f;
    const QPointF k = group ? group->center() : QPointF();
    QPointF local = KMRotatePointByDegreesAboutCenter(center() - k, -gamma, QPointF());
    if (horizontal)
        local.setX(-local.x());
    else
        local.setY(-local.y());
    const QPointF newCenter = k + KMRotatePointByDegreesAboutCenter(local, gamma, QPointF());
    reallySetBounds(centeredRect(newCenter, m_bounds.size()));
    // A mirror reverses the turning sense relative to the group.
    reallySetRotation(2 * gamma - m_rotation);
    if (horizontal)
        flipHorizontally();
    else
        flipVertically();
}

float Graphic::getNewRotationInGroup(Graphic* group, QSizeF boxSize)
{
    const double relative = std::fmod(std::fmod(double(m_rotation) - (group ? group->rotation() : 0.0), 360.0) + 360.0, 360.0);
    if (relative == 0)
        return 0;
    if (m_maxGroupRotation == 0) {
        double folded = std::fmod(relative, 90.0);
        if (folded > 45)
            folded = 90 - folded;
        if (folded != kDiagonalAngle) {
            const QSizeF start = originalGroupBounds(group).size();
            const qreal q = start.width() > 0 ? start.height() / start.width() : 1.0;
            if (q > 0 && std::isfinite(q))
                folded = q > 1 ? folded * q : folded / q;
        }
        m_maxGroupRotation = float(folded);
    }
    double angle = m_maxGroupRotation;
    // A member on the diagonal stays on it, which keeps its ratio; any other angle leans
    // towards the longer side of the box. A box of zero width counts as square.
    const qreal s = boxSize.width() != 0 ? boxSize.height() / boxSize.width() : 1.0;
    if (angle != kDiagonalAngle && std::isfinite(s) && s > 0)
        angle = s > 1 ? angle / s : angle * s;
    if (relative > 45) {
        const double n = std::floor(relative / 45.0);
        return float(std::fmod(n, 2.0) != 0 ? (n + 1) * 45 - angle : n * 45 + angle);
    }
    return float(angle);
}

void Graphic::groupTranslateScale(Graphic* group, QPointF delta, QSizeF scale)
{
    if (isLineLabel())
        return;
    if (scale.width() == 1 && scale.height() == 1) {
        reallySetBounds(m_bounds.translated(delta));
        return;
    }
    const QPointF newCenter = center() + delta;
    QSizeF box = originalGroupBounds(group).size();
    if (group) {
        const QSizeF groupStart = group->origBounds().size();
        if (groupStart.width() != 0)
            box.setWidth(box.width() * group->bounds().width() / groupStart.width());
        if (groupStart.height() != 0)
            box.setHeight(box.height() * group->bounds().height() / groupStart.height());
    }
    const float rho = getNewRotationInGroup(group, box);
    QSizeF size;
    if (rho != 0) {
        const QSizeF shape = m_flags.groupManipulation ? m_origBounds.size() : m_bounds.size();
        size = sizeWithGroupRotation(box, rho, aspectRatioOf(shape), groupBounds(group).size());
    } else {
        size = QSizeF(scale.width() * m_bounds.width(), scale.height() * m_bounds.height());
    }
    reallySetBounds(centeredRect(newCenter, QSizeF(std::abs(size.width()), std::abs(size.height()))));
    reallySetRotation((group ? group->rotation() : 0.0f) + rho);
}

void Graphic::groupRecenterResize(Graphic* group, QPointF newCenter, QSizeF boxSize)
{
    if (isLineLabel())
        return;
    if (groupBounds(group).size() == boxSize) {
        reallySetBounds(centeredRect(newCenter, m_bounds.size()));
        return;
    }
    const float rho = getNewRotationInGroup(group, boxSize);
    QSizeF size = boxSize;
    if (rho != 0) {
        const QSizeF shape = m_flags.groupManipulation ? m_origBounds.size() : m_bounds.size();
        size = sizeWithGroupRotation(boxSize, rho, aspectRatioOf(shape), groupBounds(group).size());
    }
    reallySetBounds(centeredRect(newCenter, QSizeF(std::abs(size.width()), std::abs(size.height()))));
    reallySetRotation((group ? group->rotation() : 0.0f) + rho);
}
