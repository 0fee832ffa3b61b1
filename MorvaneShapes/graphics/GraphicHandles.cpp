// A graphic's frame handles: their numbering and places, the shared handle images, the size rule
// for small handles, the handle under the mouse, the pressed handle, and the drawing of one
// handle image, shared by every graphic's handles and magnets.
#include "graphics/Graphic.h"

#include "graphics/KMAbstractDrawingView.h"
#include "shapes/Shape.h"
#include "shapes/ShapeHost.h"

#include "Foundation/UserDefaults.h"
#include "Graphics/GraphicsContext.h"
#include "Graphics/Image.h"
#include "KytoFoundation/KFDictionary.h"

#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString kAlwaysUseSmallKnobsKey = QStringLiteral("AlwaysUseSmallKnobs");
// Handles on opposite sides closer than this many pressed-handle widths (on screen) overlap.
constexpr qreal kOverlapHandleWidths = 3;
// The focus ring round a throbbing handle reaches this far outside the image.
constexpr qreal kThrobRingOutset = 2; // points on screen
constexpr qreal kHandleWhiteAlpha = 0.75;
// A click this near (in points on screen) to the centre of a tiny graphic hits the graphic.
constexpr qreal kCentreHitPadding = 2;
// The 5 point square is painted twice, one point apart, which is what makes up the 6 point side.
constexpr qreal kColorHandleSide = 6, kColorHandleSquare = 5; // points

// The values index the first dimension of the cache in `sharedHandle`, so adding a look means
// enlarging that array too.
enum class HandleLook { Resize, Pressed, Locked };

// Resize and pressed looks are plain squares and return early through `squareHandle`; the locked
// look falls through to the drawing below.
Ref<Image> makeHandleImage(HandleLook look, bool small)
{
    QColor white(Qt::white);
    white.setAlphaF(kHandleWhiteAlpha);
    if (look == HandleLook::Resize)
        return Graphic::squareHandle(white, Qt::black, small);
    // A small pressed handle differs from the normal one in its fill, a full-size one in its
    // frame.
    if (look == HandleLook::Pressed)
        return small ? Graphic::squareHandle(Qt::blue, Qt::black, true) : Graphic::squareHandle(white, Qt::cyan, false);
    // A grey padlock: a shackle over a body, on a pale square.
    const qreal side = small ? ShapeHost::kSmallResizeHandleSide : ShapeHost::kResizeHandleSide;
    QImage bitmap = Graphic::blankHandleBitmap(side);
    QPainter painter(&bitmap);
    // From here on coordinates are in points, while the bitmap holds `kHandlePixelsPerPoint`
    // pixels for each of them.
    painter.scale(Graphic::kHandlePixelsPerPoint, Graphic::kHandlePixelsPerPoint);
    // The half-point inset keeps a frame drawn with a 1 point pen inside the bitmap, because the
    // pen straddles the outline: the near edge covers 0 to 1 and the far edge `side - 1` to
    // `side`.
    const QRectF square(0.5, 0.5, side - 1, side - 1);
    const QColor grey(128, 128, 128);
    painter.fillRect(square, white);
    painter.setPen(QPen(grey, 0.75));
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = side - 1;
    painter.fillRect(QRectF(0.5 + w * 0.2, 0.5 + w * 0.45, w * 0.6, w * 0.45), grey);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this
    // draws the upper half of the ellipse.
    painter.drawArc(QRectF(0.5 + w * 0.3, 0.5 + w * 0.12, w * 0.4, w * 0.6), 0, 180 * 16);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(grey, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(square);
    // Painting has to end before the bitmap is handed on, as the painter still holds it as its
    // device.
    painter.end();
    return Image::imageWithBitmap(bitmap, QSizeF(side, side));
}

// Each image is made on first request and then kept in the static array, so all graphics share one
// image for a given look and size. Changing a returned image would change it for all of them.
Ref<Image> sharedHandle(HandleLook look, bool small)
{
    static Ref<Image> cache[3][2];
    Ref<Image>& image = cache[int(look)][small];
    if (!image)
        image = makeHandleImage(look, small);
    return image;
}

} // namespace

QImage Graphic::blankHandleBitmap(qreal side)
{
    const int pixels = qRound(side * kHandlePixelsPerPoint);
    QImage bitmap(QSize(pixels, pixels), QImage::Format_ARGB32_Premultiplied);
    // A `QImage` created from a size has uninitialised pixels, so whatever the caller leaves
    // unpainted depends on this fill.
    bitmap.fill(Qt::transparent);
    return bitmap;
}

// Places are in a unit square centred on the origin, which `knobTransform` scales, turns and moves
// into position. For a 200 by 100 graphic, knob 1 lies at (-100, -50) from the centre before
// turning. Odd numbers are corners and even ones side middles; any other number gives the centre.
QPointF Graphic::pointForKnob(int knob)
{
    switch (knob) {
    case 1: return {-0.5, -0.5};
    case 2: return {-0.5, 0};
    case 3: return {-0.5, 0.5};
    case 4: return {0, 0.5};
    case 5: return {0.5, 0.5};
    case 6: return {0.5, 0};
    case 7: return {0.5, -0.5};
    case 8: return {0, -0.5};
    default: return {0, 0};
    }
}

// Gives the knob that takes the place of this one after a mirror. Horizontally 1 and 7, 2 and 6, 3
// and 5 trade places while 4 and 8 stay. The tables must follow the numbering in `pointForKnob`,
// and applying the same flip twice returns the original knob.
int Graphic::flipKnob(int knob, bool horizontal)
{
    static constexpr int kHorizontal[9] = {0, 7, 6, 5, 4, 3, 2, 1, 8};
    static constexpr int kVertical[9] = {0, 3, 2, 1, 8, 7, 6, 5, 4};
    if (knob < 1 || knob > 8)
        return 0;
    return horizontal ? kHorizontal[knob] : kVertical[knob];
}

int Graphic::knobUnderPoint(QPointF point, float knobScale, int* knobType, KMAbstractDrawingView* view) const
{
    Q_UNUSED(view);
    // Uses the same size rule as the drawing, so the clickable area matches the visible handle as
    // long as both are given the same scale. Multiplying by `knobScale` turns the on-screen side
    // into the graphic's own units.
    const qreal side = (areKnobsOverlapping(knobScale) ? ShapeHost::kSmallResizeHandleSide
                                                       : ShapeHost::kResizeHandleSide) * knobScale;
    const QSizeF size(side, side);
    if (knobType)
        *knobType = 0;
    // The centre is tested before the handles; otherwise, on a tiny graphic, the handles crowding
    // round it would take the click and the graphic itself could not be picked up.
    if (Shape::hitKnob(center(), point, size) && isHitByPoint(point, kCentreHitPadding / std::max<qreal>(knobScale, 1)))
        return 0;
    const QTransform t = knobTransform();
    const quint32 mask = knobMask();
    for (int knob = 1; knob <= 8; ++knob) {
        // Bit n of the mask stands for knob n, so knob 3 is tested with 8 and bit 0 is not used
        // here. Where handles overlap, the lowest number wins.
        if ((mask & (1u << knob)) && Shape::hitKnob(t.map(pointForKnob(knob)), point, size)) {
            if (knobType)
                *knobType = knob;
            return knob;
        }
    }
    return 0;
}

void Graphic::drawHandlesInView(KMAbstractDrawingView* view)
{
    // A view that returns true from `drawHandlesForGraphic` ends the drawing here.
    if (!view || !view->painter() || view->drawHandlesForGraphic(this))
        return;
    const bool small = areKnobsOverlapping(float(view->knobScale()));
    const bool locked = isLocked();
    const Ref<Image> normal = locked ? lockedHandle(small) : resizeHandle(small);
    // A locked graphic shows the padlock whether or not a knob is pressed.
    const Ref<Image> pressed = locked ? lockedHandle(small) : pressedHandle(small);
    const QTransform t = knobTransform();
    const quint32 mask = knobMask();
    for (int knob = 1; knob <= 8; ++knob) {
        if (mask & (1u << knob))
            drawHandle(isKnobPressed(knob, view) ? *pressed : *normal, t.map(pointForKnob(knob)), view);
    }
}

Ref<Image> Graphic::resizeHandle(bool small)
{
    return sharedHandle(HandleLook::Resize, small);
}

Ref<Image> Graphic::pressedHandle(bool small)
{
    return sharedHandle(HandleLook::Pressed, small);
}

Ref<Image> Graphic::lockedHandle(bool small)
{
    return sharedHandle(HandleLook::Locked, small);
}

Ref<Image> Graphic::squareHandle(const QColor& fill, const QColor& frame, bool small)
{
    const qreal side = small ? ShapeHost::kSmallResizeHandleSide : ShapeHost::kResizeHandleSide;
    QImage bitmap = blankHandleBitmap(side);
    QPainter painter(&bitmap);
    painter.scale(kHandlePixelsPerPoint, kHandlePixelsPerPoint);
    const QRectF square(0.5, 0.5, side - 1, side - 1);
    painter.fillRect(square, fill);
    painter.setPen(QPen(frame, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(square);
    painter.end();
    return Image::imageWithBitmap(bitmap, QSizeF(side, side));
}

Ref<Image> Graphic::handleWithColor(const QColor& color)
{
    QImage bitmap = blankHandleBitmap(kColorHandleSide);
    QPainter painter(&bitmap);
    painter.scale(kHandlePixelsPerPoint, kHandlePixelsPerPoint);
    // The grey square goes down first and the coloured one covers all but a one-point strip on its
    // right and lower sides, which reads as a shadow.
    painter.fillRect(QRectF(1, 1, kColorHandleSquare, kColorHandleSquare), QColor(96, 96, 96));
    painter.fillRect(QRectF(0, 0, kColorHandleSquare, kColorHandleSquare), color);
    painter.end();
    return Image::imageWithBitmap(bitmap, QSizeF(kColorHandleSide, kColorHandleSide));
}

void Graphic::pressKnob(int knob, KMAbstractDrawingView* view, bool invalidate)
{
    // The earlier view is kept by the exchange because it must also be redrawn when the press
    // moves to another view; otherwise it would go on showing the old pressed handle. The new
    // state is stored before either view is invalidated.
    KMAbstractDrawingView* previous = std::exchange(m_viewForPressedKnob, view);
    m_pressedKnob = knob;
    if (invalidate) {
        if (previous && previous != view)
            previous->invalidateGraphic(this);
        if (view)
            view->invalidateGraphic(this);
    }
    // The enclosing group is told even when `invalidate` is false.
    if (Graphic* enclosing = group())
        enclosing->containedGraphicPressedKnob(this, knob, view);
}

bool Graphic::isKnobPressed(int knob, const KMAbstractDrawingView* view) const
{
    // Both the knob and the view must match, so a graphic shown in two views displays the press
    // only in the one where it happened.
    return knob == m_pressedKnob && view == m_viewForPressedKnob;
}

QTransform Graphic::toolbarImageTransform(QSizeF size) const
{
    Q_UNUSED(size);
    QTransform t;
    t.scale(0.5, 0.5);
    // Qt applies the transform added last to a point first, so the shift comes before the halving:
    // (10, 10) maps to (5.5, 5.5).
    t.translate(1, 1);
    return t;
}

// Decides between small and full-size handles. The user's preference forces small ones; otherwise
// they are used when either pair of opposite side handles comes too close on screen.
bool Graphic::areKnobsOverlapping(float knobScale) const
{
    const QVariant small = UserDefaults::standardUserDefaults().objectForKey(kAlwaysUseSmallKnobsKey);
    if (booleanFromValue(small).value_or(false))
        return true;
    // Scale is a divisor below, so zero or less is answered here.
    if (knobScale <= 0)
        return false;
    const qreal limit = kOverlapHandleWidths * ShapeHost::kResizeHandleSide;
    const QTransform t = knobTransform();
    const quint32 mask = knobMask();
    const auto closeOnScreen = [&](int a, QPointF unitA, int b, QPointF unitB) {
        const quint32 bits = (1u << a) | (1u << b);
        // A pair counts only if the mask offers both of its knobs. The mapped points are as far
        // apart as the graphic is wide or high, whatever its rotation, so a width of 30 at a knob
        // scale of 2 is compared as 15.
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
    // Multiplied into the current opacity rather than replacing it, so a painter that is already
    // translucent stays so. The handle image below fades along with the ring.
    painter->setOpacity(painter->opacity() * view->highlightThrob());
    const double pixels = view->pixelsPerPoint();
    // Image size, outset and ring width are divided by this so that they keep their size on screen
    // at any zoom.
    const QSizeF size = image.size() / pixels;
    const qreal outset = kThrobRingOutset / pixels;
    QPen ring(GraphicsContext::focusRingColor().toQColor(), GraphicsContext::kFocusRingWidth / pixels);
    painter->setPen(ring);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(point, size.width() / 2 + outset, size.height() / 2 + outset);
    drawHandle(image, point, view);
    painter->restore();
}

void Graphic::drawTinyImage(const Image& image, QPointF point, KMAbstractDrawingView* view) const
{
    QPainter* painter = view ? view->painter() : nullptr;
    if (!painter)
        return;
    // Floored rather than rounded (a whole-pixel centre stays where it is when the handle
    // drawing rounds it), and unsmoothed: a badge's pixels stay sharp.
    const double pixels = view->pixelsPerPoint();
    // At 2 pixels per point, an x of 10.7 becomes 21.4 pixels, is floored to 21 and ends up at
    // 10.5.
    const QPointF centre(std::floor(point.x() * pixels) / pixels, std::floor(point.y() * pixels) / pixels);
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    ShapeHost::drawHandleImage(image, centre, view);
    // Only this hint was changed, so it is put back by itself without saving the whole painter
    // state.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}
