#pragma once
// A drawing view that keeps rendered shadow images instead of painting them, to lay them down
// later together with others: a shadow element hands its image to the view when the view is
// one of these.
#include <QImage>
#include <QPainter>
#include <QRectF>

class ShadowImageSink {
public:
    virtual ~ShadowImageSink() = default;
    // image would have been painted with paintShadowImage.
    virtual void keepShadowImage(const QImage& image, const QRectF& destination) = 0;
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
