/*
 * Supplies the pixel arithmetic, rectangle union and stroking that the guide classes share.
 */
#include "guides/KMGuide.h"

#include "graphics/KMAbstractDrawingView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

QColor KMGuide::smartGuideColor()
{
    return QColor::fromRgbF(0.4f, 0.8f, 1.0f);
}

qreal KMGuide::pixelSize(const KMAbstractDrawingView* view)
{
    return view ? view->knobScale() : 1.0;
}

qreal KMGuide::snapToPixel(qreal v, qreal p)
{
    // With p = 0.5, 10.3 leaves a remainder of -0.2 and becomes 10.5.
    return p > 0 ? v - std::remainder(v, p) : v;
}

QRectF KMGuide::unite(const QRectF& a, const QRectF& b)
{
    // QRectF::united skips a rectangle only when both its sides are zero, so flat ones are sorted
    // out here.
    if (a.width() == 0 || a.height() == 0)
        return b;
    if (b.width() == 0 || b.height() == 0)
        return a;
    return a.united(b);
}

void KMGuide::strokeInView(KMAbstractDrawingView* view, const QPainterPath& path, qreal width) const
{
    QPainter* painter = view ? view->painter() : nullptr;
    if (!painter || path.isEmpty())
        return;
    painter->save();
    painter->setPen(QPen(guideColor(), width));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->restore();
}
