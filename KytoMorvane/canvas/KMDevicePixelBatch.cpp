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
    addBitmap(bitmap, topLeft, bitmap.rect());
}

void KMDevicePixelBatch::addBitmap(const QImage& bitmap, QPoint topLeft, const QRect& part)
{
    m_bitmaps.push_back(bitmap);
    m_items.push_back(Item{Kind::Bitmap, int(m_bitmaps.size() - 1), QRectF(topLeft, bitmap.size()), {}, part});
}

void KMDevicePixelBatch::addScaledBitmap(const QImage& bitmap, const QRectF& target)
{
    m_bitmaps.push_back(bitmap);
    m_items.push_back(Item{Kind::ScaledBitmap, int(m_bitmaps.size() - 1), target, {}, {}});
}

void KMDevicePixelBatch::addFill(const QRect& rect, const QColor& color)
{
    m_items.push_back(Item{Kind::Fill, -1, QRectF(rect), color, {}});
}

std::vector<KMDevicePixelBatch::Item>::const_iterator
KMDevicePixelBatch::fillRun(std::vector<Item>::const_iterator first, std::vector<Item>::const_iterator end)
{
    // Boxes of one colour next to each other in the order need no order among themselves.
    thread_local std::vector<QRect> boxes;
    boxes.clear();
    auto it = first;
    for (; it != end && it->kind == Kind::Fill && it->color == first->color; ++it)
        boxes.push_back(it->target.toRect());
    if (boxes.size() == 1) {
        m_painter->fillRect(boxes.front(), first->color);
        return it;
    }
    // Without a pen and antialiasing, whole-pixel rectangles fill exactly their pixels, as
    // fillRect does.
    const QPen pen = m_painter->pen();
    const QBrush brush = m_painter->brush();
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(first->color);
    m_painter->drawRects(boxes.data(), int(boxes.size()));
    m_painter->setPen(pen);
    m_painter->setBrush(brush);
    return it;
}

void KMDevicePixelBatch::flush()
{
    if (m_items.empty())
        return;
    // Taken out first: nothing drawn here may land in the batch again.
    std::vector<Item> items;
    items.swap(m_items);
    std::vector<QImage> bitmaps;
    bitmaps.swap(m_bitmaps);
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
        for (auto it = items.cbegin(); it != items.cend();) {
            const Item& item = *it;
            if (item.kind == Kind::Fill) {
                setAntialiasing(false);
                it = fillRun(it, items.cend());
                continue;
            }
            ++it;
            switch (item.kind) {
            case Kind::Bitmap: {
                setAntialiasing(false);
                const QImage& bitmap = bitmaps[size_t(item.bitmap)];
                if (item.part == bitmap.rect())
                    painter->drawImage(item.target.topLeft(), bitmap);
                else
                    painter->drawImage(item.target.topLeft() + item.part.topLeft(), bitmap, item.part);
                break;
            }
            case Kind::ScaledBitmap: {
                setAntialiasing(antialiased);
                const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
                painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
                painter->drawImage(item.target, bitmaps[size_t(item.bitmap)]);
                painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                break;
            }
            case Kind::Fill:
                break;
            }
        }
    });
    setAntialiasing(antialiased);
    // The vectors' room is kept for the pass's next run.
    items.clear();
    if (m_items.empty())
        m_items.swap(items);
    bitmaps.clear();
    if (m_bitmaps.empty())
        m_bitmaps.swap(bitmaps);
}
