#include "KytoAppKit/KACGAddRoundedRect.h"

#include "AppKit/BezierPath.h"

#include <QRectF>

#include <algorithm>

void KACGAddRoundedRect(BezierPath& path, const QRectF& rect, qreal radius1, qreal radius2,
                        qreal radius3, qreal radius4)
{
    const QRectF r = rect.normalized();
    if (r.isEmpty())
        return;
    const qreal limit = std::min(r.width(), r.height()) / 2;
    auto clampRadius = [limit](qreal v) { return std::clamp(v, qreal(0), limit); };
    const qreal r1 = clampRadius(radius1), r2 = clampRadius(radius2);
    const qreal r3 = clampRadius(radius3), r4 = clampRadius(radius4);
    const qreal k = BezierPath::kQuarterCircleFactor;
    const qreal x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom();

    // Each corner: a line-to where its arc starts (skipped when already there), then a quarter
    // ellipse to where it ends, its control points pulled towards the corner by k.
    const QPointF start(x0 + r1, y0);
    auto corner = [&](const QPointF& from, const QPointF& cornerPoint, const QPointF& to) {
        // The close-path draws the last side, so no line-to back onto the start.
        const bool backAtStart = from == start && to == start;
        const QPointF stored(float(from.x()), float(from.y())); // as the path keeps it
        if (path.currentPoint() != stored && !backAtStart)
            path.lineToPoint(from);
        if (from != to)
            path.curveToPoint(to, from + (cornerPoint - from) * k, to + (cornerPoint - to) * k);
    };
    path.moveToPoint(start);
    corner(QPointF(x1 - r2, y0), QPointF(x1, y0), QPointF(x1, y0 + r2));
    corner(QPointF(x1, y1 - r3), QPointF(x1, y1), QPointF(x1 - r3, y1));
    corner(QPointF(x0 + r4, y1), QPointF(x0, y1), QPointF(x0, y1 - r4));
    corner(QPointF(x0, y0 + r1), QPointF(x0, y0), QPointF(x0 + r1, y0));
    path.closePath();
}
