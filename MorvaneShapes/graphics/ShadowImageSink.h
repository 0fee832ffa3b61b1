#pragma once
// A drawing view that keeps rendered shadow images instead of painting them, to lay them down
// later together with others: a shadow element hands its image to the view when the view is
// one of these.
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRectF>
#include <QRgb>
#include <QTransform>

#include <optional>

// A rendered shadow: a premultiplied ARGB image, or (where it was blurred) its blurred coverage
// alone, one byte a pixel, with the colour of full coverage that tints it. A coverage is a quarter
// of the bytes, and the coloured image is made only where pixels are painted.
struct RenderedShadow {
    QImage image;                      // premultiplied ARGB, or Format_Alpha8 with a coverage colour
    std::optional<QRgb> coverageColor; // premultiplied ARGB at full coverage
    // The premultiplied ARGB image to paint.
    QImage painted() const;
};

class ShadowImageSink {
public:
    virtual ~ShadowImageSink() = default;
    // shadow would have been painted (its painted image) with paintShadowImage.
    virtual void keepShadow(const RenderedShadow& shadow, const QRectF& destination) = 0;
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
    // The device's own coordinates: while a widget is drawn into another device (a grab of its
    // window), device() is still the widget, and the device transform adds where the widget
    // lies in the other device, which the widget's rectangle does not include.
    const QTransform toCanvas = painter->combinedTransform().inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    QRectF shown = toCanvas.mapRect(QRectF(0, 0, painter->device()->width(), painter->device()->height()));
    if (painter->hasClipping())
        shown = shown.intersected(painter->clipBoundingRect());
    return shown;
}
