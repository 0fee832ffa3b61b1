/*
 * Derives placement matrices from a graphic's bounds, rotation and flips, and paints knob images
 * centred on canvas points. The flips are left out of the knob matrix and have one of their own.
 * Highlight drawing goes through the virtual drawHandle, whose default ends in the static
 * drawHandleImage; without a view or painter nothing is drawn.
 */
#include "shapes/ShapeHost.h"

#include "graphics/KMAbstractDrawingView.h"

#include "AppKit/Cursor.h"
#include "Graphics/Image.h"

#include <QPainter>

#include <cmath>

QTransform ShapeHost::knobTransform() const
{
    const QRectF box = bounds();
    QTransform t;
    // QTransform applies the last call first, so a unit point is scaled, then rotated, then moved.
    // With 100 by 50 bounds centred at (200, 100) and no rotation, (0.5, 0.5) lands on (250, 125).
    t.translate(box.center().x(), box.center().y());
    t.rotate(rotation());
    t.scale(box.width(), box.height());
    return t;
}

QTransform ShapeHost::flippednessTransform() const
{
    return QTransform::fromScale(isFlippedHorizontally() ? -1 : 1, isFlippedVertically() ? -1 : 1);
}

QTransform ShapeHost::inverseTransform() const
{
    bool invertible = false;
    // A graphic of zero width or height collapses the unit square, which leaves no inverse.
    const QTransform inverse = transform().inverted(&invertible);
    return invertible ? inverse : QTransform();
}

bool ShapeHost::areKnobsOverlapping(float) const
{
    return false;
}

QSizeF ShapeHost::resizeHandleSize(bool small) const
{
    const qreal side = small ? kSmallResizeHandleSide : kResizeHandleSide;
    return {side, side};
}

bool ShapeHost::shouldHighlightKnob(KMAbstractDrawingView*, int) const
{
    return false; // only a selected graphic highlights its knobs
}

void ShapeHost::drawHandle(const Image& image, const QPointF& point, KMAbstractDrawingView* view) const
{
    drawHandleImage(image, point, view);
}

void ShapeHost::drawHandleImage(const Image& image, const QPointF& point, KMAbstractDrawingView* view)
{
    QPainter* painter = view ? view->painter() : nullptr;
    if (!painter)
        return;
    // The image keeps its size on screen whatever the zoom; its centre sits on a whole pixel.
    const double pixels = view->pixelsPerPoint();
    // At 2 pixels per point an image 7 wide takes 3.5 canvas points, and an x of 10.3 becomes
    // 20.6, rounds to 21 and lands on 10.5.
    const QSizeF size = image.size() / pixels;
    const QPointF centre(std::round(point.x() * pixels) / pixels, std::round(point.y() * pixels) / pixels);
    image.drawFlippedInRect(*painter, QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size));
}

void ShapeHost::drawSelectionHighlightForHandle(const Image& image, const QPointF& point,
                                                KMAbstractDrawingView* view) const
{
    QPainter* painter = view ? view->painter() : nullptr;
    if (!painter)
        return;
    // drawHandle is virtual, so whatever an override does to the painter's state is undone here.
    painter->save();
    drawHandle(image, point, view);
    painter->restore();
}

Cursor ShapeHost::creationCursor() const
{
    return Cursor::crosshairCursor();
}
