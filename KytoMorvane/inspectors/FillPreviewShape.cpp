/*
 * Builds the detached graphic that stands in for a fill and paints it into a caller's rectangle.
 * Callers make the shape once, recolour it through its fill element, then draw it, so the bounds
 * last drawn stay with the shape.
 */
#include "inspectors/FillPreviewShape.h"

#include "graphics/RenderingView.h"
#include "graphics/ShapedGraphic.h"
#include "shapes/Shape.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"
#include "Foundation/AttributedString.h"

#include <QPainter>

Ref<ShapedGraphic> makeFillPreviewShape(const QString& shapeName, bool drawsStroke)
{
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    // Comes before the setup below, so none of those changes is announced.
    shape->disallowNotifications();
    shape->setShape(Shape::shapeWithShapeName(shapeName));
    shape->setBounds(QRectF(0, 0, kFillPreviewSide, kFillPreviewSide));
    shape->setTextContents(AttributedString());
    MorvaneStyle* style = shape->style();
    if (ShadowStyleElement* shadow = style->shadowStyle())
        shadow->setDraws(false);
    if (StrokeStyleElement* stroke = style->strokeStyle())
        stroke->setDraws(drawsStroke);
    if (FillStyleElement* fill = style->fillStyle())
        fill->setMiddleFraction(0.5f);
    return shape;
}

FillStyleElement* previewFill(ShapedGraphic* shape)
{
    return shape->style()->fillStyle();
}

void drawFillPreview(QPainter& painter, ShapedGraphic* shape, const QRectF& bounds)
{
    shape->setBounds(bounds);
    RenderingView view;
    // Saved because the antialiasing hint would otherwise stay set on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    view.drawSingleGraphic(painter, shape, false, true);
    painter.restore();
}
