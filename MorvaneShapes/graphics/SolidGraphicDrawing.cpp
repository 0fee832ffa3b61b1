// How a solid graphic draws (fill, image, stroke, text, shadow), highlights itself as a target,
// answers hit tests and writes itself into a legacy picture.
#include "graphics/SolidGraphic.h"

#include "graphics/MorvaneView.h"
#include "shapes/FillStyleElement.h"
#include "shapes/MorvaneStyle.h"
#include "shapes/ShadowStyleElement.h"
#include "shapes/StrokeStyleElement.h"
#include "shapes/TextArea.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Color.h"
#include "Foundation/UserDefaults.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace SolidGraphicDrawingDetail {

const QString kClickThroughUnfilledKey = QStringLiteral("ClickThroughUnfilledObjects");
// Highlight mode in which the outline highlight is clipped to the outline.
constexpr int kClippedHighlightMode = 1;
// The outline highlight: a wide translucent stroke in the selection colour.
constexpr qreal kHighlightWidth = 4; // device pixels
const QColor kHighlightColor(0x3a, 0x7b, 0xd5);

// The characters of the upper half of the Mac Roman encoding; the lower half is ASCII.
constexpr char16_t kMacRomanUpperHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

bool isMacRomanString(const QString& string)
{
    for (const QChar c : string) {
        if (c.unicode() < 0x80)
            continue;
        if (std::find(std::begin(kMacRomanUpperHalf), std::end(kMacRomanUpperHalf), c.unicode())
            == std::end(kMacRomanUpperHalf))
            return false;
    }
    return true;
}

bool strokeDraws(const MorvaneStyle* style)
{
    return style && style->strokeStyle() && style->strokeStyle()->draws();
}

bool fillDraws(const MorvaneStyle* style)
{
    return style && style->fillStyle() && style->fillStyle()->draws();
}

void highlightPath(MorvaneView* view, const BezierPath& path, float throb)
{
    QPainter* painter = view ? view->painter() : nullptr;
    if (!painter)
        return;
    QColor color = kHighlightColor;
    color.setAlphaF(std::clamp(throb, 0.0f, 1.0f));
    QPen pen(color, kHighlightWidth * view->knobScale());
    pen.setJoinStyle(Qt::RoundJoin);
    painter->strokePath(path.toQPainterPath(), pen);
}

} // namespace SolidGraphicDrawingDetail

using namespace SolidGraphicDrawingDetail;

bool SolidGraphic::drawsAsDegenerate(MorvaneView* view) const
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

void SolidGraphic::drawInView(MorvaneView* view)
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

void SolidGraphic::drawTextInView(MorvaneView* view)
{
    Q_UNUSED(view);
    // waits for the text area's drawing
}

void SolidGraphic::drawShadowInView(MorvaneView* view)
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

void SolidGraphic::drawTargetHighlightInView(MorvaneView* view, int targetInfo, int mode, float throb)
{
    BezierPath* outline = outlinePath();
    QPainter* painter = view ? view->painter() : nullptr;
    if (!outline || !painter)
        return;
    if (targetInfo >= 1 && targetInfo <= magnets().size()) {
        highlightPath(view, *outline, kMagnetTargetThrob);
    } else if (mode == kClippedHighlightMode) {
        painter->save();
        painter->setClipPath(outline->toQPainterPath(), Qt::IntersectClip);
        highlightPath(view, *outline, throb);
        painter->restore();
    } else {
        highlightPath(view, *outline, throb);
    }
    // waits for the text area's drawing: mode 16 adds its glyph highlight, mode 32 its frame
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

int SolidGraphic::highlightStyleForPoint(QPointF point, MorvaneView* view) const
{
    Q_UNUSED(view);
    if (m_text && m_text->contentsLength() > 0 && m_text->textHitAtPoint(point)) {
        // waits for the text area's glyph hit test (textReallyHitAtPoint), which answers 16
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
    const MorvaneStyle* own = style();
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
    Q_UNUSED(background);
    Q_UNUSED(backgroundRect);
    const QuickdrawRaster raster = quickdrawRaster();
    // waits for the picture export (getPICTForQuickdraw): the rastered shadow, fill, image and
    // text are drawn over the background's matching part and placed as one picture
    drawInView(nullptr);
    MorvaneStyle* own = style();
    if (!raster.fill && own && own->fillStyle())
        own->fillStyle()->drawQuickdraw();
    if (own && own->strokeStyle()) {
        if (BezierPath* outline = outlinePath())
            own->strokeStyle()->setLinePatternAndCapsAndCornersOnBezierPath(*outline);
        own->strokeStyle()->drawQuickdraw();
    }
    // waits for the text area's QuickDraw drawing, used when the text is not rastered
}
