// How a solid graphic draws (fill, image, stroke, text, shadow), highlights itself as a target,
// answers hit tests and writes itself into a legacy picture.
#include "graphics/SolidGraphic.h"

#include "graphics/KMAbstractDrawingView.h"
#include "graphics/OffscreenDrawingView.h"
#include "geometry/KMQuickDraw.h"
#include "images/ImageFill.h"
#include "styles/FillDrawing.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Color.h"
#include "Foundation/MacRomanEncoding.h"
#include "Foundation/UserDefaults.h"
#include "Graphics/ImageQuickTimeExport.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <optional>

namespace SolidGraphicDrawingDetail {

const QString kClickThroughUnfilledKey = QStringLiteral("ClickThroughUnfilledObjects");
// Highlight mode in which the outline highlight is clipped to the outline.
constexpr int kClippedHighlightMode = 1;

// Whether every character has a Mac Roman byte of its own (the conversion drops or simplifies
// the others, so it must give them back unchanged).
bool isMacRomanString(const QString& string)
{
    return stringFromMacRoman(macRomanFromString(string)) == string;
}

bool strokeDraws(const MorvaneStyle* style)
{
    return style && style->strokeStyle() && style->strokeStyle()->draws();
}

bool fillDraws(const MorvaneStyle* style)
{
    return style && style->fillStyle() && style->fillStyle()->draws();
}

// The pen that draws stroke in one line on vector output, as the element strokes the graphic's
// path there (the path's joins, caps and dash at the drawn width); none for a double line, for
// nothing to draw or for other output.
std::optional<QPen> vectorStrokePen(const StrokeStyleElement& stroke, Graphic& graphic, KMAbstractDrawingView* view)
{
    if (!stroke.draws() || !view || !view->isRenderingVectorGraphics() || stroke.gapWidth() != 0)
        return std::nullopt;
    const float width = stroke.drawnLineWidth(view);
    const BezierPath* source = graphic.pathForStroke();
    if (!(width > 0) || !source)
        return std::nullopt;
    BezierPath path = *source;
    path.setLineWidth(width);
    return path.pen(stroke.color().toQColor());
}

// On vector output, a plain opaque fill and a plain opaque stroke of the same outline are drawn as
// one path with both the brush and the pen: a PDF then fills and strokes it with one operator
// instead of writing the path, and the drawing state around each, twice. False, drawing nothing,
// where they cannot be.
bool drawFillAndStrokeInOnePass(SolidGraphic& graphic, MorvaneStyle& style, KMAbstractDrawingView* view, QPainter& painter)
{
    FillStyleElement* fill = style.fillStyle();
    StrokeStyleElement* stroke = style.strokeStyle();
    if (!fill || !stroke || !view || !view->isRenderingVectorGraphics())
        return false;
    const std::optional<QBrush> brush = FillDrawing::plainBrush(*fill);
    // Opaque paints only: the fill and the stroke then cover what lies beneath alike, however a
    // reader composites the two paintings of one operator.
    if (!brush || brush->color().alpha() != 255)
        return false;
    const BezierPath* filled = graphic.solidPath();
    BezierPath* outline = graphic.outlinePath();
    if (!filled || !outline)
        return false;
    stroke->setLinePatternAndCapsAndCornersOnBezierPath(*outline);
    const BezierPath* stroked = graphic.pathForStroke();
    if (!stroked || (stroked != filled && !(*stroked == *filled)))
        return false;
    const std::optional<QPen> pen = vectorStrokePen(*stroke, graphic, view);
    if (!pen || pen->color().alpha() != 255)
        return false;
    const QPen previousPen = painter.pen();
    const QBrush previousBrush = painter.brush();
    painter.setPen(*pen);
    painter.setBrush(*brush);
    painter.drawPath(filled->toQPainterPath());
    painter.setPen(previousPen);
    painter.setBrush(previousBrush);
    return true;
}

} // namespace SolidGraphicDrawingDetail

using namespace SolidGraphicDrawingDetail;

bool SolidGraphic::drawsAsDegenerate(KMAbstractDrawingView* view) const
{
    if (!view || !strokeDraws(style()))
        return false;
    const qreal thinnest = view->thinnestPossibleLine();
    if (thinnest <= 0)
        return false;
    const qreal w = std::max(thinnest, qreal(style()->strokeStyle()->lineWidth()));
    const QRectF box = frame();
    return box.width() <= w || box.height() <= w;
}

void SolidGraphic::drawInView(KMAbstractDrawingView* view)
{
    QPainter* painter = view ? view->painter() : nullptr;
    if (drawsAsDegenerate(view)) {
        // Thinner than its own stroke: one rectangle in the stroke colour stands for it.
        if (painter)
            painter->fillRect(frame(), style()->strokeStyle()->color().toQColor());
        return;
    }
    MorvaneStyle* own = style();
    const bool stroked = strokeDraws(own);
    if (stroked && !m_imageFill && painter && drawFillAndStrokeInOnePass(*this, *own, view, *painter)) {
        drawTextInView(view);
        return;
    }
    if (own && own->fillStyle()) {
        // Unstroked fills align with pixels: the view's antialias shift is undone around them.
        if (!stroked && painter && view) {
            painter->save();
            view->reverseAntialiasShift();
            own->fillStyle()->drawInView(view);
            painter->restore();
        } else {
            own->fillStyle()->drawInView(view);
        }
    }
    if (m_imageFill)
        m_imageFill->drawInView(view);
    if (own && own->strokeStyle()) {
        if (BezierPath* outline = outlinePath())
            own->strokeStyle()->setLinePatternAndCapsAndCornersOnBezierPath(*outline);
        own->strokeStyle()->drawInView(view);
    }
    drawTextInView(view);
}

void SolidGraphic::drawTextInView(KMAbstractDrawingView* view)
{
    if (m_text)
        m_text->drawInView(view);
}

void SolidGraphic::drawShadowInView(KMAbstractDrawingView* view)
{
    if (bounds().width() <= 0 || bounds().height() <= 0)
        return;
    MorvaneStyle* own = style();
    if (!own || !own->shadowStyle())
        return;
    if (own->strokeStyle())
        if (BezierPath* outline = outlinePath())
            own->strokeStyle()->setLinePatternAndCapsAndCornersOnBezierPath(*outline);
    own->shadowStyle()->drawInView(view);
}

void SolidGraphic::drawTargetHighlightInView(KMAbstractDrawingView* view, int targetInfo, int mode, float throb)
{
    BezierPath* outline = outlinePath();
    QPainter* painter = view ? view->painter() : nullptr;
    if (!outline || !painter)
        return;
    if (targetInfo >= 1 && targetInfo <= magnets().size()) {
        drawTargetHighlightWithBezierPath(*outline, kMagnetTargetThrob, view);
    } else if (mode == kClippedHighlightMode) {
        painter->save();
        painter->setClipPath(outline->toQPainterPath(), Qt::IntersectClip);
        drawTargetHighlightWithBezierPath(*outline, throb, view);
        painter->restore();
    } else {
        drawTargetHighlightWithBezierPath(*outline, throb, view);
    }
    if (m_text && mode == HighlightText)
        m_text->drawTextHighlightInView(view);
    else if (m_text && mode == HighlightTextBorder)
        m_text->drawTextBorderHighlightInView(view);
}

// ---- Hit testing -------------------------------------------------------------------------------

bool SolidGraphic::hasSolidFill() const
{
    return fillDraws(style()) || image();
}

bool SolidGraphic::isHitByPoint(QPointF point, qreal padding) const
{
    auto* self = const_cast<SolidGraphic*>(this);
    if (!self->drawingBounds().contains(point))
        return false;
    const bool clickThrough = UserDefaults::standardUserDefaults().objectForKey(kClickThroughUnfilledKey).toBool();
    BezierPath* solid = self->solidPath();
    if ((hasSolidFill() || !clickThrough) && solid && solid->containsPoint(point))
        return true;
    if (const BezierPath* outline = self->outlinePath(); outline && outline->isStrokeHitByPoint(point, float(padding)))
        return true;
    return m_text && m_text->contentsLength() > 0 && m_text->textHitAtPoint(point);
}

bool SolidGraphic::intersectsRect(const QRectF& rect)
{
    const QRectF box = drawingBounds();
    if (rect.contains(box))
        return true;
    if (!rect.intersects(box))
        return false;
    const BezierPath* solid = solidPath();
    return solid && solid->toQPainterPath().intersects(rect);
}

int SolidGraphic::highlightStyleForPoint(QPointF point, KMAbstractDrawingView* view) const
{
    Q_UNUSED(view);
    if (m_text && m_text->contentsLength() > 0) {
        if (m_text->textReallyHitAtPoint(point))
            return HighlightText;
        if (m_text->textHitAtPoint(point))
            return HighlightShape;
    }
    if (strokeDraws(style()))
        if (const BezierPath* outline = const_cast<SolidGraphic*>(this)->outlinePath();
            outline && outline->segmentHitByPoint(point, float(view ? view->knobScale() : 0)) > 0)
            return HighlightStroke;
    return HighlightShape;
}

// ---- Legacy pictures ----------------------------------------------------------------------------

SolidGraphic::QuickdrawRaster SolidGraphic::quickdrawRaster() const
{
    QuickdrawRaster raster;
    const MorvaneStyle* own = styleForReading();
    const ShadowStyleElement* shadow = own ? own->shadowStyle() : nullptr;
    raster.shadow = shadow && shadow->draws() && shadow->drawImmediatelyBeneath();
    if (m_text && m_text->contentsLength() > 0) {
        const bool macRoman = isMacRomanString(m_text->contents()->string());
        raster.text = textFlow() == TextArea::FlowClip || totalTextRotation() != 0 || !macRoman;
    }
    if (raster.text) {
        raster.fill = true;
    } else if (m_imageFill) {
        raster.fill = true;
    } else if (const FillStyleElement* fill = own ? own->fillStyle() : nullptr; fill && fill->draws()) {
        raster.fill = fill->fillType() != FillStyleElement::SolidFill || fill->color().colorSpace() == Color::ColorSpace::Pattern;
    }
    return raster;
}

void SolidGraphic::drawQuickdrawWithBackgroundImage(const QImage& background, const QRectF& backgroundRect)
{
    const QuickdrawRaster raster = quickdrawRaster();
    if (raster.any())
        drawQuickdrawRaster(raster, background, backgroundRect);
    drawInView(nullptr);
    MorvaneStyle* own = style();
    if (!raster.fill && own && own->fillStyle())
        own->fillStyle()->drawQuickdraw();
    if (own && own->strokeStyle()) {
        if (BezierPath* outline = outlinePath())
            own->strokeStyle()->setLinePatternAndCapsAndCornersOnBezierPath(*outline);
        own->strokeStyle()->drawQuickdraw();
    }
    if (!raster.text && m_text)
        m_text->drawQuickdraw();
}

void SolidGraphic::drawQuickdrawRaster(const QuickdrawRaster& raster, const QImage& background, const QRectF& backgroundRect)
{
    const QRect area = (raster.shadow ? drawingBounds() : drawingBoundsWithoutShadow()).toAlignedRect();
    // Picture coordinates are 16-bit; what cannot be placed is left out rather than wrapped.
    if (area.isEmpty() || area.width() > kMaxQuickdrawRasterSide || area.height() > kMaxQuickdrawRasterSide)
        return;
    QImage pixels(area.size(), QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::white);
    {
        QPainter painter(&pixels);
        painter.translate(-area.topLeft());
        if (!background.isNull()) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(backgroundRect, background);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        OffscreenDrawingView view(&painter, 1.0);
        MorvaneStyle* own = style();
        if (raster.shadow)
            drawShadowInView(&view);
        if (raster.fill && own && own->fillStyle())
            own->fillStyle()->drawInView(&view);
        if (m_imageFill)
            m_imageFill->drawInView(&view);
        if (raster.text)
            drawTextInView(&view);
    }
    QuickDraw::PicHandle picture = getPICTForQuickdraw(pixels);
    if (!picture)
        return;
    const QuickDraw::Rect destination{int16_t(area.top()), int16_t(area.left()), int16_t(area.bottom() + 1), int16_t(area.right() + 1)};
    KMQuickDrawDrawPicture(picture, &destination);
    KMQuickDrawKillPicture(picture);
}
