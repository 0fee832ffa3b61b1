#pragma once
// A drawing view that keeps rendered shadow images instead of painting them, to lay them down
// later together with others: a shadow element hands its image to the view when the view is
// one of these.
#include <QImage>
#include <QPainter>
#include <QRectF>

#include <optional>

class ShadowImageSink {
public:
    virtual ~ShadowImageSink() = default;
    // image would have been painted with paintShadowImage.
    virtual void keepShadowImage(const QImage& image, const QRectF& destination) = 0;
    // The canvas area (points) that the drawing shows, as ShadowStyleElement::shownCanvasArea
    // read it from the painter before the shadows began; none: all of it.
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
