/*
 * Converts between knob codes and side positions by table, turns points and measures the boxes
 * round turned rectangles by trigonometry, prints transforms, and clips a painter to a rounded
 * rectangle. The functions share no state beyond the constant tables, so they can be called in any
 * order. Trigonometry runs in double, and its results are narrowed to float before they are
 * returned.
 */
#include "geometry/KMGeometry.h"

#include "AppKit/BezierPath.h"
#include "KytoAppKit/KACGAddRoundedRect.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>

namespace KMGeometryDetail {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kHalfTurnDegrees = 180.0;
constexpr double kQuarterTurnDegrees = 90.0;
constexpr quint32 kLastKnob = 8;

// Codes run round the rectangle from (-1, -1), first towards larger y: 3 is (-1, 1), 5 is (1, 1),
// 7 is (1, -1). kKnobFromXY must stay the inverse of these two tables; entry 0 is never read.
constexpr qint32 kKnobX[kLastKnob + 1] = {0, -1, -1, -1, 0, 1, 1, 1, 0};
constexpr qint32 kKnobY[kLastKnob + 1] = {0, -1, 0, 1, 1, 1, 0, -1, -1};
// Indexed by (x + 1) + 3 (y + 1): rows y = -1, 0, 1; columns x = -1, 0, 1.
constexpr quint32 kKnobFromXY[9] = {1, 8, 7, 2, 0, 6, 3, 4, 5};

} // namespace KMGeometryDetail

bool KMKnobToXY(quint32 knob, qint32* x, qint32* y)
{
    using namespace KMGeometryDetail;
    if (knob == 0 || knob > kLastKnob)
        return false;
    if (x)
        *x = kKnobX[knob];
    if (y)
        *y = kKnobY[knob];
    return true;
}

quint32 KMKnobFromXY(qint32 x, qint32 y)
{
    using namespace KMGeometryDetail;
    if (x < -1 || x > 1 || y < -1 || y > 1)
        return 0; // outside the table: no knob
    return kKnobFromXY[(x + 1) + 3 * (y + 1)];
}

QPointF KMRotatePointByDegreesAboutCenter(const QPointF& point, float angle, const QPointF& center)
{
    const double a = double(angle) * KMGeometryDetail::kDegreesToRadians;
    const double dx = point.x() - center.x(), dy = point.y() - center.y();
    return QPointF(float(center.x() + std::cos(a) * dx - std::sin(a) * dy),
                   float(center.y() + std::sin(a) * dx + std::cos(a) * dy));
}

QSizeF KMSizeOfCircumscribedRectAtAngle(const QSizeF& size, float angle)
{
    using namespace KMGeometryDetail;
    // A box repeats every half turn and is the same for either sign, so 270 and -90 both become
    // 90. Below 180 the sine is not negative; only the cosine needs abs.
    const double a = std::fmod(std::abs(double(angle)), kHalfTurnDegrees);
    if (a == 0)
        return size;
    // Swapping the sides avoids the tiny nonzero cosine that a rounded quarter turn gives.
    if (a == kQuarterTurnDegrees)
        return size.transposed();
    const double c = std::abs(std::cos(a * kDegreesToRadians));
    const double s = std::sin(a * kDegreesToRadians);
    const double w = size.width(), h = size.height();
    return QSizeF(float(c * w + s * h), float(c * h + s * w));
}

QRectF KMCircumscribedRectAtAngle(const QRectF& rect, float angle)
{
    const QSizeF size = KMSizeOfCircumscribedRectAtAngle(rect.size(), angle);
    // Half the size difference on each side keeps the centre: 100 x 40 at (0, 0) turned by 90
    // becomes 40 x 100 at (30, -30).
    return QRectF(rect.x() + (rect.width() - size.width()) / 2,
                  rect.y() + (rect.height() - size.height()) / 2, size.width(), size.height());
}

QString KMStringFromCGAffineTransform(float a, float b, float c, float d, float tx, float ty)
{
    return QString::asprintf("[%g %g %g %g %g %g]", double(a), double(b), double(c), double(d),
                             double(tx), double(ty));
}

QString KMStringFromNSAffineTransform(const QTransform& t)
{
    return QString::asprintf("[%g %g %g %g %g %g]", t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy());
}

void clipRoundedRect(QPainter& painter, const QRectF& rect, float cornerRadius)
{
    BezierPath path;
    KACGAddRoundedRect(path, rect, cornerRadius, cornerRadius, cornerRadius, cornerRadius);
    painter.setClipPath(path.toQPainterPath(), Qt::IntersectClip);
}
