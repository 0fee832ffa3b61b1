// The size rule for small handles and the drawing of one handle image, shared by every graphic's
// handles and magnets.
#include "graphics/Graphic.h"

#include "graphics/KMAbstractDrawingView.h"
#include "shapes/ShapeHost.h"

#include "Foundation/UserDefaults.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/Image.h"
#include "KytoFoundation/KFDictionary.h"

#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QTransform>

namespace {

const QString kAlwaysUseSmallKnobsKey = QStringLiteral("AlwaysUseSmallKnobs");
// Handles on opposite sides closer than this many pressed-handle widths (on screen) overlap.
constexpr qreal kOverlapHandleWidths = 3;
// The focus ring round a throbbing handle reaches this far outside the image.
constexpr qreal kThrobRingOutset = 2; // points on screen

} // namespace

bool Graphic::areKnobsOverlapping(float knobScale) const
{
    const QVariant small = UserDefaults::standardUserDefaults().objectForKey(kAlwaysUseSmallKnobsKey);
    if (booleanFromValue(small).value_or(false))
        return true;
    if (knobScale <= 0)
        return false;
    const qreal limit = kOverlapHandleWidths * ShapeHost::kResizeHandleSide;
    const QTransform t = knobTransform();
    const quint32 mask = knobMask();
    const auto closeOnScreen = [&](int a, QPointF unitA, int b, QPointF unitB) {
        const quint32 bits = (1u << a) | (1u << b);
        return (mask & bits) == bits && QLineF(t.map(unitA), t.map(unitB)).length() / knobScale < limit;
    };
    return closeOnScreen(2, {-0.5, 0}, 6, {0.5, 0}) || closeOnScreen(8, {0, -0.5}, 4, {0, 0.5});
}

void Graphic::drawHandle(const Image& image, QPointF point, KMAbstractDrawingView* view) const
{
    ShapeHost::drawHandleImage(image, point, view);
}

void Graphic::drawThrobbingHandle(const Image& image, QPointF point, KMAbstractDrawingView* view) const
{
    QPainter* painter = view ? view->painter() : nullptr;
    if (!painter)
        return;
    painter->save();
    painter->setOpacity(painter->opacity() * view->highlightThrob());
    const double pixels = view->pixelsPerPoint();
    const QSizeF size = image.size() / pixels;
    const qreal outset = kThrobRingOutset / pixels;
    QPen ring(GraphicsContext::focusRingColor().toQColor(), GraphicsContext::kFocusRingWidth / pixels);
    painter->setPen(ring);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(point, size.width() / 2 + outset, size.height() / 2 + outset);
    drawHandle(image, point, view);
    painter->restore();
}
