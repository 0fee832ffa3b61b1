#pragma once
// A drawing view that keeps rendered shadow images instead of painting them, to lay them down
// later together with others: a shadow element hands its image to the view when the view is
// one of these.
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <optional>

class ShadowImageSink {
public:
    virtual ~ShadowImageSink() = default;
    // image would have been painted with paintShadowImage.
    virtual void keepShadowImage(const QImage& image, const QRectF& destination) = 0;
    // The canvas area (points) that the drawing shows, as shownCanvasArea read it from the
    // painter before the shadows began; none: all of it.
    virtual std::optional<QRectF> shownArea() const = 0;
};

// How a rendered shadow image is painted: into destination (points), antialiasing off,
// source-over.
inline void paintShadowImage(QPainter& painter, const QImage& image, const QRectF& destination)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(destination, image);
    painter.restore();
}

// The canvas area (points) that painter's device shows, within its clip; none when the painter
// cannot tell (no device, a transform that cannot be undone).
inline std::optional<QRectF> shownCanvasArea(const QPainter* painter)
{
    if (!painter || !painter->device())
        return std::nullopt;
    bool invertible = false;
    const QTransform toCanvas = painter->deviceTransform().inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    QRectF shown = toCanvas.mapRect(QRectF(0, 0, painter->device()->width(), painter->device()->height()));
    if (painter->hasClipping())
        shown = shown.intersected(painter->clipBoundingRect());
    return shown;
}
