#include "drawing/ScaledShadowStandIn.h"

#include "drawing/KMDevicePixelBatch.h"

#include "graphics/ShadowImageSink.h"

#include <QPainter>

#include <optional>
#include <utility>

namespace {

// A frame that leaves its shadows for later draws a stand-in for each, scaled from another zoom:
// for a canvas of many graphics of one look, the same bitmap into frames that differ by whole
// pixels only, hundreds of times. The stand-in last drawn twice in a row is kept scaled, in its
// frame's fractions of a pixel, and copied one to one while the next ones land the same way.
// Main thread (a thread's own otherwise).
struct ScaledStandIn {
    qint64 bitmap = 0;   // the bitmap's cache key
    QSizeF frameSize;    // points
    qreal m11 = 0;       // the device transform's scale
    qreal m22 = 0;
    QPointF fraction;    // where the frame lands in the scaled pixels
    QImage scaled;       // null until the same stand-in comes a second time
    bool operator==(const ScaledStandIn& other) const
    {
        return bitmap == other.bitmap && frameSize == other.frameSize && m11 == other.m11 && m22 == other.m22
            && fraction == other.fraction;
    }
};
thread_local ScaledStandIn t_lastStandIn;
// Larger stand-ins are few on a screen; their copy is not kept.
constexpr qint64 kMostKeptPixels = 256 * 1024;

} // namespace

void paintScaledShadowStandIn(QPainter& painter, const QImage& bitmap, const QRectF& frame)
{
    const QTransform toDevice = painter.deviceTransform();
    const std::optional<QRect> interior = KMDevicePixelBatch::unclippedInterior(&painter);
    // A pixel of room on each side for the rounding of the scaled drawing's edges.
    const QRect pixels = toDevice.mapRect(frame).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (!interior || toDevice.type() > QTransform::TxScale || painter.opacity() != 1.0
        || painter.testRenderHint(QPainter::SmoothPixmapTransform) || !interior->contains(pixels)
        || qint64(pixels.width()) * pixels.height() > kMostKeptPixels) {
        paintShadowImage(painter, bitmap, frame);
        return;
    }
    const QTransform local = toDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top());
    ScaledStandIn seen{bitmap.cacheKey(), frame.size(), toDevice.m11(), toDevice.m22(), local.map(frame.topLeft()), {}};
    ScaledStandIn& last = t_lastStandIn;
    if (!(seen == last)) {
        last = std::move(seen);
        paintShadowImage(painter, bitmap, frame);
        return;
    }
    if (last.scaled.isNull() || last.scaled.size() != pixels.size()) {
        last.scaled = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        last.scaled.fill(Qt::transparent);
        QPainter scaling(&last.scaled);
        scaling.setRenderHints(painter.renderHints());
        scaling.setTransform(local);
        paintShadowImage(scaling, bitmap, frame);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // In device pixels and the usual composition mode.
    KMDevicePixelBatch::inDevicePixels(&painter, [&] { painter.drawImage(pixels.topLeft(), last.scaled); });
    painter.restore();
}
