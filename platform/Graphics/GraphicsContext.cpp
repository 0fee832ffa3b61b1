/*
 * Keeps a graphics state beside the QPainter's own and adds shadows, focus rings and transparency
 * layers to it. Drawing goes through draw: without effects it paints straight on the current
 * painter, otherwise it paints on an offscreen image that composite puts back with the effects
 * around it. A transparency layer is such an offscreen held open between begin and end, and
 * painter() returns the innermost one, so later calls land there unchanged. m_saved and the
 * painters' own save stacks must move together, and a layer records how deep m_saved was when it
 * began. Effects are measured in base units and converted to device units and image pixels on the
 * way.
 */
#include "Graphics/GraphicsContext.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Shadow.h"
#include "Graphics/ShadowRenderer.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTransform>
#include <cmath>

namespace GraphicsContextDetail {

// Largest offscreen picture made for one effect or layer; bigger areas are drawn coarser.
constexpr qreal kMaxOffscreenPixels = 32.0 * 1024 * 1024;
// Points per inch, the base unit of shadows and focus rings.
constexpr qreal kPointsPerInch = 72.0;
// Extra device units around an effect's area, for antialiased edges.
constexpr qreal kEdgeAllowance = 2.0;
// How strongly the blurred silhouette is boosted to form the focus-ring glow.
constexpr int kFocusRingGain = 3;

// Vector engines get special treatment throughout: source-over only, effects rasterised at a fixed
// resolution, and drawing replayed. A painter without an engine counts as raster. Engine types
// from User upwards, the range Qt leaves to custom engines, count as vector.
bool isVectorEngine(const QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    if (!engine)
        return false;
    switch (engine->type()) {
    case QPaintEngine::Pdf:
    case QPaintEngine::Picture:
    case QPaintEngine::SVG: return true;
    default: return engine->type() >= QPaintEngine::User;
    }
}

// Vector devices report 1 because their image resolution comes from offscreenScale instead;
// applying both would count it twice.
qreal devicePixelRatio(const QPainter& painter)
{
    if (isVectorEngine(painter) || !painter.device())
        return 1.0;
    return painter.device()->devicePixelRatioF();
}

// The glow around what picture shows: its silhouette blurred, boosted and kept only outside it.
QImage focusRingImage(const QImage& picture, const Color& color, qreal sigma)
{
    QImage alpha = picture.convertToFormat(QImage::Format_Alpha8);
    // The blur works in place, so the sharp silhouette is kept aside to cut the glow out with
    // afterwards.
    const QImage original = alpha.copy();
    ShadowRenderer::blurAlpha(alpha.bits(), alpha.width(), alpha.height(), alpha.bytesPerLine(),
                              sigma);
    // Each pixel is boosted, capped at 255 and then weighted by how far it lies outside the
    // drawing. A blurred value of 60 under a half covered edge pixel of 128 gives 180 * 127 / 255
    // = 89; under a fully covered pixel it gives 0, so the ring is hollow.
    for (int y = 0; y < alpha.height(); ++y) {
        uchar* glow = alpha.scanLine(y);
        const uchar* inside = original.constScanLine(y);
        for (int x = 0; x < alpha.width(); ++x)
            glow[x] = uchar(std::min(255, kFocusRingGain * glow[x]) * (255 - inside[x]) / 255);
    }
    alpha.setDevicePixelRatio(picture.devicePixelRatio());
    // The blur is 0 here because the silhouette has already been blurred.
    return ShadowRenderer::shadowImage(alpha, color, 0);
}

} // namespace GraphicsContextDetail

// The switch has no default, so that a compiler can warn when a new operation lacks a case.
QPainter::CompositionMode compositionModeForOperation(CompositeOperation operation)
{
    switch (operation) {
    case CompositeOperation::Clear: return QPainter::CompositionMode_Clear;
    case CompositeOperation::Copy: return QPainter::CompositionMode_Source;
    case CompositeOperation::SourceOver: return QPainter::CompositionMode_SourceOver;
    case CompositeOperation::SourceIn: return QPainter::CompositionMode_SourceIn;
    case CompositeOperation::SourceOut: return QPainter::CompositionMode_SourceOut;
    case CompositeOperation::SourceAtop: return QPainter::CompositionMode_SourceAtop;
    case CompositeOperation::DestinationOver: return QPainter::CompositionMode_DestinationOver;
    case CompositeOperation::DestinationIn: return QPainter::CompositionMode_DestinationIn;
    case CompositeOperation::DestinationOut: return QPainter::CompositionMode_DestinationOut;
    case CompositeOperation::DestinationAtop: return QPainter::CompositionMode_DestinationAtop;
    case CompositeOperation::XOR: return QPainter::CompositionMode_Xor;
    case CompositeOperation::PlusDarker: return QPainter::CompositionMode_Multiply;
    case CompositeOperation::Highlight: return QPainter::CompositionMode_SourceOver;
    case CompositeOperation::PlusLighter: return QPainter::CompositionMode_Plus;
    case CompositeOperation::Multiply: return QPainter::CompositionMode_Multiply;
    case CompositeOperation::Screen: return QPainter::CompositionMode_Screen;
    case CompositeOperation::Overlay: return QPainter::CompositionMode_Overlay;
    case CompositeOperation::Darken: return QPainter::CompositionMode_Darken;
    case CompositeOperation::Lighten: return QPainter::CompositionMode_Lighten;
    case CompositeOperation::ColorDodge: return QPainter::CompositionMode_ColorDodge;
    case CompositeOperation::ColorBurn: return QPainter::CompositionMode_ColorBurn;
    case CompositeOperation::SoftLight: return QPainter::CompositionMode_SoftLight;
    case CompositeOperation::HardLight: return QPainter::CompositionMode_HardLight;
    case CompositeOperation::Difference: return QPainter::CompositionMode_Difference;
    case CompositeOperation::Exclusion: return QPainter::CompositionMode_Exclusion;
    }
    // Reached only for a value outside the enumeration, such as one cast from an integer.
    return QPainter::CompositionMode_SourceOver;
}

// A picture drawn off screen for an effect or a layer, covering deviceRect of the painter it
// goes back to, at scale layer pixels (logical) per device unit.
struct GraphicsContext::Offscreen {
    // On the heap: the painter keeps the image's address, and offscreens are moved around.
    std::unique_ptr<QImage> image;
    // Declared after image so that it is destroyed first: a QPainter must be finished before its
    // paint device goes away.
    std::unique_ptr<QPainter> painter;
    QRectF deviceRect;
    qreal scale = 1.0;
};

// What endTransparencyLayer needs to get back outside: the picture, the state in force at the
// begin, and the length of m_saved then, below which restores inside the layer may not go.
struct GraphicsContext::Layer {
    Offscreen offscreen;
    State saved;
    size_t savedDepth = 0;
};

Color GraphicsContext::focusRingColor()
{
    return Color::colorWithCalibratedRed(0.30, 0.56, 0.96, 0.85);
}

GraphicsContext::GraphicsContext(QPainter* painter) : m_base(painter)
{
    // Anti-aliasing and font smoothing start on, as on the platform, whatever the painter had.
    m_state.patternPhase = painter->brushOrigin();
    // Overwrites the painter's opacity, composition mode and hints with the defaults of State;
    // only the brush origin was taken over from it.
    applyState(*painter);
}

GraphicsContext::~GraphicsContext()
{
    // Layers must be ended first. restoreGState refuses to pop below an open layer's depth, so
    // with a layer still open the second loop might never finish. Ending a layer also draws, which
    // is why the painter must still be active here.
    while (!m_layers.empty())
        endTransparencyLayer();
    while (!m_saved.empty())
        restoreGState();
}

QPainter& GraphicsContext::painter() const
{
    return m_layers.empty() ? *m_base : *m_layers.back()->offscreen.painter;
}

bool GraphicsContext::isVectorDevice() const
{
    return GraphicsContextDetail::isVectorEngine(painter());
}

// The two stacks grow together: m_saved holds the state QPainter lacks, while the painter's own
// save covers the transform and clip.
void GraphicsContext::saveGState()
{
    m_saved.push_back(m_state);
    painter().save();
}

void GraphicsContext::restoreGState()
{
    // A restore must not reach past the layer it is in: the save it would match belongs to the
    // painter outside the layer.
    if (m_saved.empty() || (!m_layers.empty() && m_saved.size() <= m_layers.back()->savedDepth))
        return;
    // With a savedDepth of 2, a third save made inside the layer can be popped, but a restore at
    // depth 2 is ignored.
    m_state = m_saved.back();
    m_saved.pop_back();
    painter().restore();
    // The painter comes back with the settings it had at the save, which paint code may have
    // altered directly, so the restored state is written over them.
    applyState(painter());
}

void GraphicsContext::setAlpha(qreal alpha)
{
    // NaN becomes fully opaque, since clamp would pass it on to the painter.
    m_state.alpha = std::isnan(alpha) ? 1.0 : std::clamp(alpha, qreal(0), qreal(1));
    applyState(painter());
}

void GraphicsContext::setCompositeOperation(CompositeOperation operation)
{
    m_state.operation = operation;
    applyState(painter());
}

void GraphicsContext::setPatternPhase(QPointF phase)
{
    m_state.patternPhase = phase;
    applyState(painter());
}

void GraphicsContext::setShouldAntialias(bool on)
{
    m_state.antialias = on;
    applyState(painter());
}

void GraphicsContext::setShouldSmoothFonts(bool on)
{
    m_state.smoothFonts = on;
    applyState(painter());
}

void GraphicsContext::setImageInterpolation(ImageInterpolation interpolation)
{
    m_state.interpolation = interpolation;
    applyState(painter());
}

// Nothing is applied to the painter, which has no notion of a shadow; draw and composite read the
// shadow from the state when they need it.
void GraphicsContext::setShadow(const ContextShadow& shadow)
{
    ContextShadow s = shadow;
    // A negative, infinite or NaN blur radius becomes 0, a sharp shadow.
    s.blurRadius = std::isfinite(s.blurRadius) ? std::max<qreal>(0, s.blurRadius) : 0;
    if (!std::isfinite(s.offset.width()) || !std::isfinite(s.offset.height()))
        s.offset = QSizeF();
    m_state.shadow = s;
}

void GraphicsContext::setShadow(const Shadow& shadow)
{
    const QSizeF up = shadow.shadowOffset();
    // Only the direction of y differs between the two conventions: an offset of (2, -3) with y up
    // becomes (2, 3) with y down, and the shadow falls below in both.
    setShadow(ContextShadow{QSizeF(up.width(), -up.height()), shadow.shadowBlurRadius(),
                            Color::fromQColor(shadow.shadowColor())});
}

void GraphicsContext::clearShadow() { m_state.shadow.reset(); }
void GraphicsContext::setFocusRingStyle(FocusRingStyle style) { m_state.focusRing = style; }
void GraphicsContext::setFillColor(const Color& color) { m_state.fillColor = color; }
void GraphicsContext::setStrokeColor(const Color& color) { m_state.strokeColor = color; }

QTransform GraphicsContext::ctm() const { return painter().worldTransform(); }

void GraphicsContext::concatCTM(const QTransform& transform)
{
    // Passing true combines instead of replacing: points go through transform first and then
    // through the transform already in force.
    painter().setWorldTransform(transform, true);
}

void GraphicsContext::translateCTM(qreal dx, qreal dy) { painter().translate(dx, dy); }
void GraphicsContext::scaleCTM(qreal sx, qreal sy) { painter().scale(sx, sy); }
void GraphicsContext::rotateCTM(qreal degrees) { painter().rotate(degrees); }

void GraphicsContext::clipToRect(const QRectF& rect)
{
    // Intersecting means a clip can only shrink; only restoring an earlier state widens it again.
    painter().setClipRect(rect, Qt::IntersectClip);
}

void GraphicsContext::clipToPath(const QPainterPath& path)
{
    painter().setClipPath(path, Qt::IntersectClip);
}

// Writes to p the part of the state that QPainter can hold. It takes the painter as an argument
// because offscreen painters are set up before they become the current one. Shadow and focus ring
// are not touched, and neither are the transform and clip, which live in the painter alone.
void GraphicsContext::applyState(QPainter& p) const
{
    p.setOpacity(m_state.alpha);
    // Vector engines composite only source-over; other operations there degrade to it.
    p.setCompositionMode(GraphicsContextDetail::isVectorEngine(p)
                             ? QPainter::CompositionMode_SourceOver
                             : compositionModeForOperation(m_state.operation));
    p.setRenderHint(QPainter::Antialiasing, m_state.antialias);
    p.setRenderHint(QPainter::TextAntialiasing, m_state.smoothFonts);
    // QPainter has a single switch here, so Default, Low and High all draw smoothly and only None
    // turns it off.
    p.setRenderHint(QPainter::SmoothPixmapTransform,
                    m_state.interpolation != ImageInterpolation::None);
    p.setBrushOrigin(m_state.patternPhase);
}

bool GraphicsContext::hasEffects(const State& state) const
{
    // A fully transparent shadow does not count, which lets draw skip the offscreen image.
    const bool shadow = state.shadow && state.shadow->color.alphaComponent() > 0;
    return shadow || state.focusRing != FocusRingStyle::None;
}

// Shadow and ring sizes are in points, so on a vector device of 1200 dots per inch one base unit
// is 1200 / 72, about 16.7 device units. Raster devices use 1, and so does a device that reports
// no resolution, which avoids scaling everything to zero.
qreal GraphicsContext::deviceUnitsPerBaseUnit() const
{
    const QPainter& p = painter();
    if (!GraphicsContextDetail::isVectorEngine(p) || !p.device() || p.device()->logicalDpiX() <= 0)
        return 1.0;
    return p.device()->logicalDpiX() / GraphicsContextDetail::kPointsPerInch;
}

// On a vector device of 1200 dots per inch this is 288 / 1200 = 0.24, so the image is coarser than
// the device; at 72 it is 4, finer than the device. Raster devices keep one logical pixel per
// device unit.
qreal GraphicsContext::offscreenScale() const
{
    const QPainter& p = painter();
    if (!GraphicsContextDetail::isVectorEngine(p) || !p.device() || p.device()->logicalDpiX() <= 0)
        return 1.0;
    return kVectorEffectResolution / p.device()->logicalDpiX();
}

// How far the effects can reach beyond the drawing, so that the offscreen has room for them. The
// blur margin is computed in image pixels and then divided back into device units. The larger of
// the two offset components is added on every side, whichever way the shadow falls. On a raster
// device a focus ring alone gives 2 + 2 * 4 = 10.
qreal GraphicsContext::effectMargin(const State& state) const
{
    const qreal base = deviceUnitsPerBaseUnit();
    const qreal pixelsPerDeviceUnit =
        offscreenScale() * GraphicsContextDetail::devicePixelRatio(painter());
    qreal margin = GraphicsContextDetail::kEdgeAllowance;
    if (state.shadow) {
        const qreal sigma = ShadowRenderer::sigmaForBlurRadius(state.shadow->blurRadius) * base
                            * pixelsPerDeviceUnit;
        margin += ShadowRenderer::marginForSigma(sigma) / pixelsPerDeviceUnit
                  + std::max(std::abs(state.shadow->offset.width()),
                             std::abs(state.shadow->offset.height()))
                        * base;
    }
    if (state.focusRing != FocusRingStyle::None)
        margin += 2.0 * kFocusRingWidth * base;
    return margin;
}

QRectF GraphicsContext::deviceBounds() const
{
    const QPaintDevice* device = painter().device();
    QRectF bounds;
    if (device && device->width() > 0 && device->height() > 0)
        bounds = QRectF(0, 0, device->width(), device->height());
    else
        bounds = QRectF(-1e6, -1e6, 2e6, 2e6); // a device without bounds, such as a picture
    // The painter reports its clip in user coordinates, so it is mapped to device units before the
    // two are intersected.
    if (painter().hasClipping())
        bounds = bounds.intersected(
            painter().worldTransform().mapRect(painter().clipBoundingRect()));
    return bounds;
}

// Limiting the area to the visible part keeps the image small, and rounding it outwards to whole
// device units lets it be put back without a fractional shift. The new painter takes over the
// parent's hints, font, pen, brush, transform and clip, so paint code works on it as on the
// parent.
GraphicsContext::Offscreen GraphicsContext::makeOffscreen(const QRectF& deviceRect) const
{
    Offscreen off;
    const QRectF area = QRectF(deviceRect.intersected(deviceBounds()).toAlignedRect());
    const QPainter& parent = painter();
    const qreal dpr = GraphicsContextDetail::devicePixelRatio(parent);
    off.deviceRect = area;
    off.scale = offscreenScale();
    const qreal pixels = area.width() * area.height() * off.scale * off.scale * dpr * dpr;
    // The pixel count grows with the square of the scale, hence the root: an area needing four
    // times the limit is drawn at half the scale.
    if (pixels > GraphicsContextDetail::kMaxOffscreenPixels)
        off.scale *= std::sqrt(GraphicsContextDetail::kMaxOffscreenPixels / pixels);
    // An empty area still gets an image of one pixel, because a QPainter cannot be opened on an
    // empty one.
    const QSize size(std::max(1, int(std::ceil(area.width() * off.scale * dpr))),
                     std::max(1, int(std::ceil(area.height() * off.scale * dpr))));
    off.image = std::make_unique<QImage>(size, QImage::Format_ARGB32_Premultiplied);
    off.image->setDevicePixelRatio(dpr);
    off.image->fill(Qt::transparent);

    off.painter = std::make_unique<QPainter>(off.image.get());
    QPainter& p = *off.painter;
    p.setRenderHints(parent.renderHints());
    p.setFont(parent.font());
    p.setPen(parent.pen());
    p.setBrush(parent.brush());
    // User space goes to the parent's device units, then the area's corner moves to the origin,
    // then the scale applies. With the area at (100, 50) and scale 4, device point (110, 60) lands
    // at (40, 40).
    p.setWorldTransform(parent.worldTransform() * QTransform::fromTranslate(-area.x(), -area.y())
                        * QTransform::fromScale(off.scale, off.scale));
    // An empty area gets an empty clip, so that nothing drawn marks its single pixel. Otherwise
    // the parent's clip path is copied; it is in user coordinates and so must be set after the
    // transform.
    if (area.isEmpty())
        p.setClipRect(QRectF(), Qt::ReplaceClip);
    else if (parent.hasClipping())
        p.setClipPath(parent.clipPath(), Qt::ReplaceClip);
    return off;
}

void GraphicsContext::composite(const QImage& picture, const QRectF& deviceRect,
                                const State& state,
                                const std::function<void(QPainter&)>& replay)
{
    if (picture.isNull() || deviceRect.isEmpty())
        return;
    QPainter& target = painter();
    const bool vector = GraphicsContextDetail::isVectorEngine(target);
    const qreal base = deviceUnitsPerBaseUnit();
    // Logical picture units per device unit, and picture pixels per base unit.
    const qreal scale = picture.deviceIndependentSize().width() / deviceRect.width();
    // The scale is measured from the picture, since makeOffscreen may have lowered or rounded it.
    // At 1200 dots per inch and scale 0.24, a base unit is 16.7 * 0.24 = 4 pixels, which is 288 /
    // 72.
    const qreal pixelsPerBase = base * scale * picture.devicePixelRatio();

    QImage shadow;
    QPointF shadowOffset; // device units
    if (state.shadow && state.shadow->color.alphaComponent() > 0) {
        shadow = ShadowRenderer::shadowImage(
            picture, state.shadow->color,
            ShadowRenderer::sigmaForBlurRadius(state.shadow->blurRadius) * pixelsPerBase);
        shadowOffset = QPointF(state.shadow->offset.width(), state.shadow->offset.height()) * base;
    }
    QImage ring;
    if (state.focusRing != FocusRingStyle::None)
        ring = GraphicsContextDetail::focusRingImage(picture, focusRingColor(),
                                                     kFocusRingWidth / 2.0 * pixelsPerBase);
    // Only hides the drawing itself; its shadow is still drawn, as is the ring.
    const bool drawContent = state.focusRing != FocusRingStyle::Only;
    const bool ringAbove = state.focusRing == FocusRingStyle::Only
                           || state.focusRing == FocusRingStyle::Above;

    // deviceRect is in device units, so the user transform must be out of the way while images are
    // placed; the matching restore brings it back.
    target.save();
    target.resetTransform();
    if (!vector) {
        // Everything is combined first, so that the alpha and the operation apply once.
        QImage combined(picture.size(), QImage::Format_ARGB32_Premultiplied);
        combined.setDevicePixelRatio(picture.devicePixelRatio());
        combined.fill(Qt::transparent);
        {
            QPainter c(&combined);
            const QSizeF logical = picture.deviceIndependentSize();
            // The shadow goes lowest, then a ring below, the drawing, and a ring above. The offset
            // is in device units and is multiplied by scale to fit the combined image.
            if (!shadow.isNull())
                c.drawImage(QRectF(shadowOffset * scale, logical), shadow);
            if (!ring.isNull() && !ringAbove)
                c.drawImage(QRectF(QPointF(), logical), ring);
            if (drawContent)
                c.drawImage(QRectF(QPointF(), logical), picture);
            if (!ring.isNull() && ringAbove)
                c.drawImage(QRectF(QPointF(), logical), ring);
        }
        // Drawn one by one at alpha 0.5, the shadow would show through the drawing; as one image
        // they fade together.
        target.setOpacity(state.alpha);
        target.setCompositionMode(compositionModeForOperation(state.operation));
        target.drawImage(deviceRect, combined);
        target.restore();
        return;
    }

    // Vector devices: the effects as images, the drawing itself replayed as vectors.
    target.setOpacity(state.alpha);
    target.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!shadow.isNull())
        target.drawImage(deviceRect.translated(shadowOffset), shadow);
    if (!ring.isNull() && !ringAbove)
        target.drawImage(deviceRect, ring);
    // The replay draws in user coordinates, so the transform has to be back before it starts.
    target.restore();
    if (drawContent) {
        if (replay) {
            applyState(target);
            replay(target);
        } else {
            // Without a replay, as for a transparency layer, the picture itself is placed as an
            // image.
            target.save();
            target.resetTransform();
            target.setOpacity(state.alpha);
            target.drawImage(deviceRect, picture);
            target.restore();
        }
    }
    // This needs its own save and reset because the replay above had to run under the user
    // transform.
    if (!ring.isNull() && ringAbove) {
        target.save();
        target.resetTransform();
        target.setOpacity(state.alpha);
        target.drawImage(deviceRect, ring);
        target.restore();
    }
}

// paint must draw on the painter it is handed: painter() still returns the outer one while the
// offscreen is in use. It must also stand being called twice, since on a vector device with
// effects it runs once to make the silhouette and again as the replay.
void GraphicsContext::draw(const QRectF& userBounds, const std::function<void(QPainter&)>& paint)
{
    QPainter& p = painter();
    if (!hasEffects(m_state)) {
        applyState(p);
        paint(p);
        return;
    }
    // The margin is added after mapping to device units because the effects do not follow the user
    // transform.
    const qreal margin = effectMargin(m_state);
    const QRectF deviceRect =
        p.worldTransform().mapRect(userBounds).adjusted(-margin, -margin, margin, margin);
    Offscreen off = makeOffscreen(deviceRect);
    // Nothing would be visible, so paint is not called at all.
    if (off.deviceRect.isEmpty())
        return;
    // The drawing itself goes off screen plain: the alpha, operation and effects apply when it
    // is composited.
    const State saved = m_state;
    // applyState reads m_state, so a plain state is put there just for the call and taken out
    // again before paint runs.
    m_state.alpha = 1.0;
    m_state.operation = CompositeOperation::SourceOver;
    applyState(*off.painter);
    m_state = saved;
    paint(*off.painter);
    // The painter must be finished with the image before its pixels are read.
    off.painter->end();
    State replayState = m_state;
    // The replay runs with shadow and ring removed but keeps alpha and operation, since the vector
    // drawing goes straight to the target. Swapping back before paint leaves m_state as it was,
    // and composite still refers to it as its state.
    composite(*off.image, off.deviceRect, m_state, [&](QPainter& target) {
        std::swap(m_state, replayState);
        m_state.shadow.reset();
        m_state.focusRing = FocusRingStyle::None;
        applyState(target);
        std::swap(m_state, replayState);
        paint(target);
    });
    // paint and the replay may leave the painter with other settings.
    applyState(p);
}

void GraphicsContext::fillRect(const QRectF& rect)
{
    const QBrush brush = m_state.fillColor.brush();
    draw(rect, [&](QPainter& p) { p.fillRect(rect, brush); });
}

void GraphicsContext::fillRectWithOperation(const QRectF& rect, const Color& color,
                                            CompositeOperation operation)
{
    // The save also brings back the caller's fill colour, not just the operation.
    saveGState();
    setCompositeOperation(operation);
    setFillColor(color);
    fillRect(rect);
    restoreGState();
}

void GraphicsContext::fillPath(const QPainterPath& path)
{
    const QBrush brush = m_state.fillColor.brush();
    draw(path.boundingRect(), [&](QPainter& p) { p.fillPath(path, brush); });
}

void GraphicsContext::strokePath(const QPainterPath& path, const QPen& pen)
{
    QPen p = pen;
    // The stroke colour replaces whatever colour the given pen carries.
    p.setBrush(m_state.strokeColor.brush());
    // Mitred corners can stick out well beyond half the width, so the bounds grow by width times
    // miter limit: a pen of width 2 with limit 2 gives 4 on each side. A width of 0, Qt's hairline
    // pen, counts as 1.
    const qreal reach = std::max<qreal>(p.widthF(), 1.0) * std::max<qreal>(p.miterLimit(), 1.0);
    draw(path.boundingRect().adjusted(-reach, -reach, reach, reach), [&](QPainter& painter) {
        painter.strokePath(path, p);
    });
}

void GraphicsContext::fillPath(const BezierPath& path)
{
    fillPath(path.toQPainterPath());
}

void GraphicsContext::strokePath(const BezierPath& path)
{
    strokePath(path.toQPainterPath(), path.pen(m_state.strokeColor.toQColor()));
}

void GraphicsContext::drawImage(const QRectF& destination, const QImage& image,
                                const QRectF& source)
{
    // The default, null source stands for the whole image.
    const QRectF from = source.isNull() ? QRectF(image.rect()) : source;
    draw(destination, [&](QPainter& p) { p.drawImage(destination, image, from); });
}

void GraphicsContext::beginTransparencyLayer(const std::optional<QRectF>& userRect)
{
    QPainter& p = painter();
    QRectF deviceRect = deviceBounds();
    if (userRect) {
        // The rectangle given covers the content only, so room for the shadow and ring that the
        // end will add is included here.
        const qreal margin = effectMargin(m_state);
        deviceRect = deviceRect.intersected(
            p.worldTransform().mapRect(*userRect).adjusted(-margin, -margin, margin, margin));
    }
    auto layer = std::make_unique<Layer>();
    layer->offscreen = makeOffscreen(deviceRect);
    layer->saved = m_state;
    layer->savedDepth = m_saved.size();
    // Inside the layer the compositing state starts afresh; colours and switches carry on.
    m_state.alpha = 1.0;
    m_state.operation = CompositeOperation::SourceOver;
    m_state.shadow.reset();
    m_state.focusRing = FocusRingStyle::None;
    applyState(*layer->offscreen.painter);
    // Pushed last, because painter() must keep returning the outer painter while the bounds,
    // margin and offscreen are worked out from it.
    m_layers.push_back(std::move(layer));
}

void GraphicsContext::endTransparencyLayer()
{
    // An end without a begin is ignored.
    if (m_layers.empty())
        return;
    // The layer leaves the stack before compositing, so that painter() is the one outside and the
    // picture is not drawn into itself.
    std::unique_ptr<Layer> layer = std::move(m_layers.back());
    m_layers.pop_back();
    // Saves left open inside the layer die with its painter.
    m_saved.resize(std::min(m_saved.size(), layer->savedDepth));
    layer->offscreen.painter->end();
    // Everything set inside the layer is dropped, colours and switches included; the state at the
    // begin also supplies the effects for the composite below.
    m_state = layer->saved;
    applyState(painter());
    composite(*layer->offscreen.image, layer->offscreen.deviceRect, m_state, nullptr);
    applyState(painter());
}
