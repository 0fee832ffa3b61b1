#include "canvas/KMDevicePixelBatch.h"

namespace {

// Painters belong to one thread: workers rendering bitmaps never see the main thread's batch.
thread_local KMDevicePixelBatch* t_active = nullptr;

} // namespace

KMDevicePixelBatch::KMDevicePixelBatch(QPainter* painter) : m_painter(painter), m_outer(t_active)
{
    if (m_outer)
        m_outer->flush();
    t_active = this;
}

KMDevicePixelBatch::~KMDevicePixelBatch()
{
    flush();
    t_active = m_outer;
}

KMDevicePixelBatch* KMDevicePixelBatch::activeFor(const QPainter* painter)
{
    return t_active && painter && t_active->m_painter == painter ? t_active : nullptr;
}

void KMDevicePixelBatch::flushActive()
{
    if (t_active)
        t_active->flush();
}

void KMDevicePixelBatch::addBitmap(const QImage& bitmap, QPoint topLeft)
{
    m_items.push_back(Item{Kind::Bitmap, bitmap, QRectF(topLeft, bitmap.size()), {}});
}

void KMDevicePixelBatch::addScaledBitmap(const QImage& bitmap, const QRectF& target)
{
    m_items.push_back(Item{Kind::ScaledBitmap, bitmap, target, {}});
}

void KMDevicePixelBatch::addFill(const QRect& rect, const QColor& color)
{
    m_items.push_back(Item{Kind::Fill, QImage(), QRectF(rect), color});
}

void KMDevicePixelBatch::flush()
{
    if (m_items.empty())
        return;
    // Taken out first: nothing drawn here may land in the batch again.
    std::vector<Item> items;
    items.swap(m_items);
    QPainter* painter = m_painter;
    // Bitmaps copied one to one and boxes on whole device pixels cover whole pixels: without
    // antialiasing they take the raster engine's plain paths, to the same pixels. Scaled
    // bitmaps land anywhere and keep the painter's hints.
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    bool antialiasing = antialiased;
    const auto setAntialiasing = [&](bool on) {
        if (antialiasing != on)
            painter->setRenderHint(QPainter::Antialiasing, antialiasing = on);
    };
    inDevicePixels(painter, [&] {
        for (const Item& item : items) {
            switch (item.kind) {
            case Kind::Bitmap:
                setAntialiasing(false);
                painter->drawImage(item.target.topLeft(), item.bitmap);
                break;
            case Kind::ScaledBitmap: {
                setAntialiasing(antialiased);
                const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
                painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
                painter->drawImage(item.target, item.bitmap);
                painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                break;
            }
            case Kind::Fill:
                setAntialiasing(false);
                painter->fillRect(item.target.toRect(), item.color);
                break;
            }
        }
    });
    setAntialiasing(antialiased);
    // The vector's room is kept for the pass's next run.
    items.clear();
    if (m_items.empty())
        m_items.swap(items);
}
