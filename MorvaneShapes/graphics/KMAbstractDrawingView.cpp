/*
 * Draws lists of graphics back to front and works out which areas of the view must be redrawn. A
 * graphic that reaches into the asked rectangle passes through drawGraphicWithAdornments: the
 * shadow directly beneath it, then its highlight, then the graphic itself; other shadows have
 * their own pass in drawShadows. Painting goes through one set of caches shared by the views, or
 * straight to the painter when none is installed. Cache layers take their resolution from a
 * context pinned between lockFocusForCaching and unlockFocusForCaching, else from the current
 * painter or view scale. Redraw areas are widened to whole window pixels before they are marked.
 */
#include "graphics/KMAbstractDrawingView.h"

#include "document/KMLayerClone.h"
#include "document/KMModelNotificationOrder.h"
#include "document/KMModelNotifications.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include "Foundation/Notification.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

DrawingViewCaches* g_caches = nullptr; // installed once at start-up, before any drawing

QColor withHighlightAlpha(QColor color)
{
    color.setAlphaF(KMAbstractDrawingView::kSelectionHighlightAlpha);
    return color;
}

QColor selectedControlColor(bool active)
{
    // Without a running application there is no palette to ask, so fixed colours stand in.
    if (!qGuiApp)
        return active ? QColor(0x3a, 0x7b, 0xd5) : QColor(0xc0, 0xc0, 0xc0);
    const QPalette palette = QGuiApplication::palette();
    return active ? palette.color(QPalette::Active, QPalette::Highlight)
                  : palette.color(QPalette::Inactive, QPalette::Mid);
}

ShadowStyleElement* shadowOf(Graphic* graphic)
{
    MorvaneStyle* style = graphic->style();
    return style ? style->shadowStyle() : nullptr;
}

} // namespace

// Only the bare pointer is kept, with no lock and no ownership taken here, so the caches must
// outlive the drawing. Null goes back to painting directly.
void KMAbstractDrawingView::setCaches(DrawingViewCaches* caches) { g_caches = caches; }

DrawingViewCaches* KMAbstractDrawingView::caches() { return g_caches; }

bool KMAbstractDrawingView::allowCachingForGraphic(Graphic* graphic) const
{
    Q_UNUSED(graphic);
    return true;
}

QList<Ref<Graphic>> KMAbstractDrawingView::graphics() const { return {}; }

QColor KMAbstractDrawingView::selectionHighlightColor() const
{
    return withHighlightAlpha(selectedControlColor(isActiveFirstResponder()));
}

QColor KMAbstractDrawingView::selectionMasterHighlightColor() const
{
    return withHighlightAlpha(isActiveFirstResponder() ? KMLayerClone::masterLayerColor()
                                                       : selectedControlColor(false));
}

// ---- Cache layers ---------------------------------------------------------------------------

QTransform KMAbstractDrawingView::userToDeviceTransform() const
{
    // During a pass the painter's full transform counts, with its current translation and
    // rotation. Outside a pass only the scale is known.
    if (QPainter* p = painter())
        return p->deviceTransform();
    const double scale = pixelsPerPoint();
    return QTransform::fromScale(scale, scale);
}

// A pinned context wins over the live state. The inner block releases the mutex before the painter
// is read, so the lock is held only for the copy.
KMAbstractDrawingView::CachingContext KMAbstractDrawingView::cachingContext() const
{
    {
        std::lock_guard lock(m_layerCachePrototypeContextLock);
        if (m_layerCachePrototypeContext)
            return *m_layerCachePrototypeContext;
    }
    const QPainter* p = painter();
    return {userToDeviceTransform(), int(p ? p->renderHints() : QPainter::RenderHints(QPainter::Antialiasing)),
            m_appliedAntialiasShift};
}

// Pins the present transform, render hints and shift, so that layers made later keep this
// resolution even if the painter is changed meanwhile. Pinning does not nest: a second call
// replaces the first context, and one unlock clears it.
void KMAbstractDrawingView::lockFocusForCaching(bool alreadyFocused)
{
    // Without a running pass the view's own resolution is what a focus would give.
    Q_UNUSED(alreadyFocused);
    const QPainter* p = painter();
    const CachingContext context{userToDeviceTransform(),
                                 int(p ? p->renderHints() : QPainter::RenderHints(QPainter::Antialiasing)),
                                 m_appliedAntialiasShift};
    std::lock_guard lock(m_layerCachePrototypeContextLock);
    m_layerCachePrototypeContext = context;
}

// Pins a context taken earlier, such as one from cachingContext(), instead of reading this view's
// painter.
void KMAbstractDrawingView::lockFocusForCaching(const CachingContext& context)
{
    std::lock_guard lock(m_layerCachePrototypeContextLock);
    m_layerCachePrototypeContext = context;
}

void KMAbstractDrawingView::unlockFocusForCaching(bool alreadyFocused)
{
    Q_UNUSED(alreadyFocused);
    std::lock_guard lock(m_layerCachePrototypeContextLock);
    // From here on cachingContext and cachingDeviceTransform answer from the live state again.
    m_layerCachePrototypeContext.reset();
}

// Gives the whole pixels needed for a size in user units, and through scale the user units per
// device pixel before rounding. A size of 100.25 by 50 at twofold scale measures 200.5 by 100 on
// the device: the layer becomes 201 by 100 and both factors are 0.5. A caller that does not need
// the factors passes null.
QSize KMAbstractDrawingView::cacheLayerPixelSize(QSizeF size, const QTransform& userToDevice, QSizeF* scale)
{
    const float w = float(size.width());
    const float h = float(size.height());
    // The two products of each axis are summed in double precision, the rest stays single.
    const float deviceWidth = float(std::fabs(double(float(userToDevice.m11()) * w) + double(float(userToDevice.m21()) * h)));
    const float deviceHeight = float(std::fabs(double(float(userToDevice.m12()) * w) + double(float(userToDevice.m22()) * h)));
    // An axis that shrinks to nothing on the device gets factor 0 instead of a division by zero.
    if (scale)
        *scale = QSizeF(deviceWidth > 0 ? w / deviceWidth : 0, deviceHeight > 0 ? h / deviceHeight : 0);
    // Guard against absurd transforms: a layer never exceeds what an image can hold.
    constexpr float kMaxSide = 32767; // pixels
    // At least one pixel, because a QImage with a side of zero is a null image that cannot be
    // painted on.
    const int pixelWidth = int(std::max(1.0f, std::ceil(std::min(deviceWidth, kMaxSide))));
    const int pixelHeight = int(std::max(1.0f, std::ceil(std::min(deviceHeight, kMaxSide))));
    return {pixelWidth, pixelHeight};
}

// Follows the same precedence as cachingContext, for callers that need the transform alone.
QTransform KMAbstractDrawingView::cachingDeviceTransform() const
{
    {
        std::lock_guard lock(m_layerCachePrototypeContextLock);
        if (m_layerCachePrototypeContext)
            return m_layerCachePrototypeContext->toDevice;
    }
    return userToDeviceTransform();
}

QImage KMAbstractDrawingView::newCacheLayer(QSizeF size, QSizeF* scale)
{
    const QTransform transform = cachingDeviceTransform();
    QImage layer(cacheLayerPixelSize(size, transform, scale), QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, so it has to be cleared before something is drawn
    // over it.
    layer.fill(Qt::transparent);
    return layer;
}

// A new layer is made even when the size has not changed. The old content is dropped, and only the
// size of rect matters, not its position.
void KMAbstractDrawingView::renewCacheLayer(QImage& layer, const QRectF& rect, QSizeF* scale)
{
    layer = newCacheLayer(rect.size(), scale);
}

// ---- Drawing --------------------------------------------------------------------------------

namespace {

// Clamps a (first, count) range to the list.
std::pair<qsizetype, qsizetype> clampedRange(qsizetype size, KMAbstractDrawingView::GraphicRange range)
{
    // A negative count is taken as zero, and the part of the range outside the list is cut off. In
    // a list of 10, (7, 5) gives 7 to 10 and (-2, 5) gives 0 to 3, end excluded.
    const qsizetype first = std::clamp<qsizetype>(range.first, 0, size);
    const qsizetype end = std::clamp<qsizetype>(range.first + std::max<qsizetype>(range.second, 0), first, size);
    return {first, end};
}

Graphic* graphicOf(const Ref<Graphic>& graphic) { return graphic.get(); }
Graphic* graphicOf(Graphic* graphic) { return graphic; }

// draw(graphic) for each graphic of range, back to front, that reaches into rect.
template<typename Graphics, typename Draw>
void eachReaching(const Graphics& graphics, const QRectF& rect, KMAbstractDrawingView::GraphicRange range, const Draw& draw)
{
    const auto [first, end] = clampedRange(graphics.size(), range);
    // Index 0 is front-most, so counting down paints it last. The index is signed, which lets the
    // loop end properly when first is 0.
    for (qsizetype i = end - 1; i >= first; --i) {
        Graphic* graphic = graphicOf(graphics.at(i));
        if (graphic->drawingBounds().intersects(rect))
            draw(graphic);
    }
}

} // namespace

// Draws only the shadows not marked as immediately beneath; the others come with their graphic in
// drawGraphicWithAdornments. Called before drawGraphics, this puts them under every graphic of the
// list. The rectangle is handed on so that a group's members are tested one by one as well.
void KMAbstractDrawingView::drawShadows(const QList<Ref<Graphic>>& graphics, const QRectF& rect, GraphicRange range)
{
    eachReaching(graphics, rect, range,
                 [this, &rect](Graphic* graphic) { drawShadowForGraphicImmediatelyBeneath(graphic, false, &rect); });
}

void KMAbstractDrawingView::drawShadows(const QList<Graphic*>& graphics, const QRectF& rect, GraphicRange range)
{
    eachReaching(graphics, rect, range,
                 [this, &rect](Graphic* graphic) { drawShadowForGraphicImmediatelyBeneath(graphic, false, &rect); });
}

void KMAbstractDrawingView::drawGraphics(const QList<Ref<Graphic>>& graphics, const QRectF& rect, GraphicRange range)
{
    eachReaching(graphics, rect, range, [this](Graphic* graphic) { drawGraphicWithAdornments(graphic); });
}

void KMAbstractDrawingView::drawGraphics(const QList<Graphic*>& graphics, const QRectF& rect, GraphicRange range)
{
    eachReaching(graphics, rect, range, [this](Graphic* graphic) { drawGraphicWithAdornments(graphic); });
}

// Goes down through groups to the leaves, so a group's own shadow style is not consulted. With a
// null reach no member is skipped for its position.
void KMAbstractDrawingView::drawShadowForGraphicImmediatelyBeneath(Graphic* graphic, bool immediatelyBeneath,
                                                                 const QRectF* reach)
{
    if (auto* group = graphic->asGroup()) {
        const QList<Ref<Graphic>> members = group->graphics();
        for (auto it = members.crbegin(); it != members.crend(); ++it)
            if (!reach || (*it)->drawingBounds().intersects(*reach))
                drawShadowForGraphicImmediatelyBeneath(it->get(), immediatelyBeneath, reach);
        return;
    }
    ShadowStyleElement* shadow = shadowOf(graphic);
    // The shadow's own setting must match the pass that is running, so it is drawn in one of the
    // two passes and not in both.
    if (shadow && shadow->drawImmediatelyBeneath() == immediatelyBeneath)
        drawShadowForGraphic(graphic);
}

void KMAbstractDrawingView::drawShadowForGraphic(Graphic* graphic) { drawShadowThroughCaches(graphic); }

// Looks through nested groups for a leaf whose shadow belongs immediately beneath it. A graphic
// that is not a group answers false, whatever its own shadow.
bool KMAbstractDrawingView::groupHasInBetweenShadows(Graphic* graphic)
{
    auto* group = graphic->asGroup();
    if (!group)
        return false;
    const QList<Ref<Graphic>> members = group->graphics();
    for (auto it = members.crbegin(); it != members.crend(); ++it) {
        Graphic* member = it->get();
        if (member->asGroup()) {
            if (groupHasInBetweenShadows(member))
                return true;
        } else if (ShadowStyleElement* shadow = shadowOf(member)) {
            if (shadow->drawImmediatelyBeneath())
                return true;
        }
    }
    return false;
}

void KMAbstractDrawingView::drawGraphicWithAdornments(Graphic* graphic)
{
    if (groupHasInBetweenShadows(graphic)) {
        // The cast holds because groupHasInBetweenShadows is true only for a group. Such a group
        // is drawn member by member: drawn as one piece, it would leave no place for a shadow to
        // fall on the members behind its owner.
        const QList<Ref<Graphic>> members = static_cast<Group*>(graphic)->graphics();
        for (auto it = members.crbegin(); it != members.crend(); ++it)
            drawGraphicWithAdornments(it->get());
        return;
    }
    // The order sets what covers what: the shadow lies lowest, the highlight over it, and the
    // graphic on top.
    if (drawsShadows())
        drawShadowForGraphicImmediatelyBeneath(graphic, true);
    drawSelectionHighlightIfNeeded(graphic);
    drawGraphicThroughCaches(graphic);
}

// Installed caches take over the whole job and get cacheDrawingView() as their view. Otherwise the
// graphic paints straight away, inside a save and restore so that its painter settings do not
// reach the next one; without a painter nothing happens.
void KMAbstractDrawingView::drawGraphicThroughCaches(Graphic* graphic)
{
    if (g_caches) {
        g_caches->drawGraphic(graphic, cacheDrawingView());
        return;
    }
    QPainter* p = painter();
    if (!p)
        return;
    p->save();
    graphic->drawInView(this);
    p->restore();
}

void KMAbstractDrawingView::drawShadowThroughCaches(Graphic* graphic)
{
    if (g_caches) {
        g_caches->drawShadow(graphic, cacheDrawingView());
        return;
    }
    QPainter* p = painter();
    if (!p)
        return;
    p->save();
    graphic->drawShadowInView(this);
    p->restore();
}

void KMAbstractDrawingView::drawHighlightThroughCaches(Graphic* graphic)
{
    if (g_caches) {
        g_caches->drawHighlight(graphic, cacheDrawingView());
        return;
    }
    graphic->drawSelectionHighlightInView(this);
}

// ---- Antialias shift ------------------------------------------------------------------------

QPointF KMAbstractDrawingView::calculateAntialiasShift() const
{
    // Finds the small translation that brings the view's edges to the middle of a window pixel.
    // The left edge serves for x and the bottom edge, y plus height, for y.
    const QRectF v = visibleRect();
    const QTransform toWindow = viewToWindowTransform();
    bool invertible = false;
    const QTransform fromWindow = toWindow.inverted(&invertible);
    if (!invertible)
        return {};
    // The size in view units of one window unit.
    const qreal ux = std::fabs(fromWindow.m11()) + std::fabs(fromWindow.m21());
    const qreal uy = std::fabs(fromWindow.m12()) + std::fabs(fromWindow.m22());
    // r is how far the edge lies past a unit boundary, and the result is half a unit away from it,
    // on the side that stays within the unit. With a unit of 1, an edge at 10 gives 0.5, one at
    // 10.25 gives 0.75 and one at 10.75 gives 0.25.
    const auto shift = [](qreal r, qreal unit) { return unit / 2 > r ? r + unit / 2 : r - unit / 2; };
    const qreal rx = ux > 0 ? std::fmod(v.x(), ux) : 0;
    const qreal ry = uy > 0 ? std::fmod(v.y() + v.height(), uy) : 0;
    return {shift(rx, ux), shift(ry, uy)};
}

void KMAbstractDrawingView::performAntialiasShift()
{
    QPainter* p = painter();
    if (!p)
        return;
    // The applied value is kept because caching contexts carry it, and because visibleRect may
    // answer differently by the time the shift ends. Each call translates the painter again, so it
    // needs its endAntialiasShift.
    m_appliedAntialiasShift = calculateAntialiasShift();
    p->translate(m_appliedAntialiasShift);
}

// Undoes the translation and then forgets it, so that contexts taken afterwards report no shift.
void KMAbstractDrawingView::endAntialiasShift()
{
    reverseAntialiasShift();
    m_appliedAntialiasShift = {};
}

void KMAbstractDrawingView::reverseAntialiasShift()
{
    if (QPainter* p = painter())
        p->translate(-antialiasShiftToReverse());
}

// ---- Redisplay ------------------------------------------------------------------------------

QTransform KMAbstractDrawingView::viewToWindowTransform() const
{
    const double scale = pixelsPerPoint();
    return QTransform::fromScale(scale, scale);
}

// Maps the rectangle to the window, grows it by outset window units, rounds outward and maps it
// back. At twofold scale with an outset of 1, a 3 by 3 rectangle at (1.2, 1.2) spans 2.4 to 8.4 in
// the window, grows to 1.4 to 9.4, rounds to 1 to 10 and returns as 0.5 to 5. If the transform
// cannot be inverted, the rectangle comes back as it was.
QRectF KMAbstractDrawingView::alignedToWindowPixels(const QRectF& rect, qreal outset) const
{
    const QTransform toWindow = viewToWindowTransform();
    bool invertible = false;
    const QTransform fromWindow = toWindow.inverted(&invertible);
    if (!invertible)
        return rect;
    const QRectF grown = toWindow.mapRect(rect).adjusted(-outset, -outset, outset, outset);
    const QRectF integral(QPointF(std::floor(grown.left()), std::floor(grown.top())),
                          QPointF(std::ceil(grown.right()), std::ceil(grown.bottom())));
    return fromWindow.mapRect(integral);
}

QRectF KMAbstractDrawingView::rawInvalidationRectForGraphic(Graphic* graphic)
{
    // The reach: a canvas announces thousands of changed texts at once without laying them out
    // (one changed alone has been measured already, and its reach is its bounds).
    const QRectF bounds = graphic->drawingReach();
    // What is drawn for a link can lie outside the graphic's reach, so its area is added whenever
    // it may be showing: when links are visible, or when this graphic is the target.
    if (graphic->link() && (areLinksVisible() || graphic == targetGraphic()))
        return bounds.united(graphic->linkDrawingBoundsInView(this));
    return bounds;
}

QRectF KMAbstractDrawingView::invalidationRectForGraphic(Graphic* graphic)
{
    return alignedToWindowPixels(rawInvalidationRectForGraphic(graphic), kInvalidationOutset);
}

void KMAbstractDrawingView::invalidateGraphic(Graphic* graphic)
{
    if (graphic)
        setNeedsDisplayInRect(invalidationRectForGraphic(graphic));
}

// The raw areas are united first, so rounding and marking happen once for the whole list. The
// price is a single rectangle that also covers the space between graphics far apart. Null entries
// are skipped.
void KMAbstractDrawingView::invalidateGraphics(const QList<Graphic*>& graphics)
{
    QRectF area;
    for (Graphic* graphic : graphics)
        if (graphic)
            area = area.united(rawInvalidationRectForGraphic(graphic));
    setNeedsDisplayInRect(alignedToWindowPixels(area, kInvalidationOutset));
}

// Marks the whole window pixels that the rectangle touches, with no outset. At scale 1, an x of
// 1.25 with width 2 starts at 1 and gets width ceil(2.25), which is 3, so 1 to 4 is marked. If the
// transform cannot be inverted nothing is marked.
void KMAbstractDrawingView::invalidateRect(const QRectF& rect)
{
    const QTransform toWindow = viewToWindowTransform();
    bool invertible = false;
    const QTransform fromWindow = toWindow.inverted(&invertible);
    if (!invertible)
        return;
    const QRectF r = toWindow.mapRect(rect);
    const qreal x0 = std::floor(r.x());
    const qreal y0 = std::floor(r.y());
    const QRectF marked(x0, y0, std::ceil(r.x() + r.width() - x0), std::ceil(r.y() + r.height() - y0));
    setNeedsDisplayInRect(fromWindow.mapRect(marked));
}

// The three kinds of content are looked at independently, so one notification may carry an area, a
// single graphic and a list together. A missing area reads as an empty rectangle and is passed
// over.
void KMAbstractDrawingView::invalidateGraphicsNotification(const Notification& notification)
{
    // The area the canvas announced: a change batch announces where its graphics stood before
    // their changes only once they are made, when the graphics' own areas no longer say it.
    if (const QRectF announced = notification.userInfo.value(DrawingBoundsNotificationKey).toRectF(); !announced.isEmpty())
        setNeedsDisplayInRect(alignedToWindowPixels(announced, kInvalidationOutset));
    if (Graphic* graphic = graphicFromUserInfo(notification.userInfo))
        invalidateGraphic(graphic);
    // In the order the canvas gave them (a batch's, as they changed).
    if (userInfoHasGraphics(notification.userInfo))
        invalidateGraphics(graphicsListFromUserInfo(notification.userInfo));
}
