#include "canvas/KMDevicePixelBatch.h"

#include "canvas/DeviceImageBlend.h"

#include "Foundation/ConcurrentFor.h"

#include <QPaintEngine>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {

// Painters belong to one thread: workers rendering bitmaps never see the main thread's batch.
thread_local KMDevicePixelBatch* t_active = nullptr;

// How far the painter's clip may lie from the pass's device clip and still be that clip: a
// dirty area converted to view units and back comes out this close to whole pixels.
constexpr qreal kClipTolerance = 0.01; // device pixels
// A run of copies this long or longer is shared out among pool threads, each writing its own
// rows of the device; shorter ones cost more to hand out than to copy.
constexpr size_t kLeastParallelRun = 256; // copies
constexpr int kMostBands = 4;
bool g_copiesIntoDevice = true; // main thread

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
    m_items.push_back(Item{Kind::Bitmap, bitmap, QRectF(topLeft, bitmap.size()), {}, part});
}

void KMDevicePixelBatch::addScaledBitmap(const QImage& bitmap, const QRectF& target)
{
    m_items.push_back(Item{Kind::ScaledBitmap, bitmap, target, {}, {}});
}

void KMDevicePixelBatch::addFill(const QRect& rect, const QColor& color)
{
    m_items.push_back(Item{Kind::Fill, QImage(), QRectF(rect), color, {}});
}

void KMDevicePixelBatch::setCopiesIntoDevice(bool allowed) { g_copiesIntoDevice = allowed; }

QImage* KMDevicePixelBatch::directDevice() const
{
    // Called in device pixels (inDevicePixels): the painter's clip is then in device pixels too.
    if (!g_copiesIntoDevice || !m_deviceClip || !m_painter->isActive() || m_painter->opacity() != 1.0 || !m_painter->hasClipping())
        return nullptr;
    QPaintEngine* engine = m_painter->paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || engine->type() != QPaintEngine::Raster)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    if (!DeviceImageBlend::acceptsDevice(*image))
        return nullptr;
    // Something that clips tighter than the pass (or elsewhere) leaves the copies to the painter.
    const QRectF clip = m_painter->clipBoundingRect();
    const QRectF pass(*m_deviceClip);
    const auto near = [](qreal a, qreal b) { return std::abs(a - b) <= kClipTolerance; };
    if (!near(clip.left(), pass.left()) || !near(clip.top(), pass.top()) || !near(clip.right(), pass.right())
        || !near(clip.bottom(), pass.bottom()))
        return nullptr;
    return image;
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

bool KMDevicePixelBatch::isCopiedDirectly(const Item& item)
{
    switch (item.kind) {
    case Kind::Bitmap:
        return DeviceImageBlend::acceptsBitmap(item.bitmap);
    case Kind::Fill:
        return item.color.alpha() == 255;
    case Kind::ScaledBitmap:
        break;
    }
    return false;
}

void KMDevicePixelBatch::copyDirectly(QImage& device, std::vector<Item>::const_iterator first,
                                      std::vector<Item>::const_iterator end) const
{
    const QRect clip = m_deviceClip->intersected(device.rect());
    if (clip.isEmpty())
        return;
    // The pixels of each copy are those of the device and the copy alone: bands of rows come out
    // the same whichever thread writes them, and in any order.
    const auto copyInto = [first, end, &device](const QRect& band) {
        for (auto it = first; it != end; ++it) {
            if (it->kind == Kind::Fill)
                DeviceImageBlend::fillOpaque(device, it->target.toRect(), it->color.rgba(), band);
            else
                DeviceImageBlend::blend(device, it->bitmap, it->target.topLeft().toPoint() + it->part.topLeft(),
                                        it->part, band);
        }
    };
    const int bands = std::min({kMostBands, std::max(1, QThreadPool::globalInstance()->maxThreadCount()), clip.height()});
    if (size_t(end - first) < kLeastParallelRun || bands < 2) {
        copyInto(clip);
        return;
    }
    std::vector<QRect> rows;
    for (int i = 0; i < bands; ++i) {
        const int top = clip.top() + clip.height() * i / bands;
        const int bottom = clip.top() + clip.height() * (i + 1) / bands;
        rows.emplace_back(clip.left(), top, clip.width(), bottom - top);
    }
    concurrentFor(qsizetype(rows.size()), [&](qsizetype band) { copyInto(rows[std::size_t(band)]); });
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
        QImage* device = directDevice();
        for (auto it = items.cbegin(); it != items.cend();) {
            if (device && isCopiedDirectly(*it)) {
                const auto runEnd = std::find_if_not(it, items.cend(), isCopiedDirectly);
                copyDirectly(*device, it, runEnd);
                it = runEnd;
                continue;
            }
            const Item& item = *it;
            if (item.kind == Kind::Fill) {
                setAntialiasing(false);
                it = fillRun(it, items.cend());
                continue;
            }
            ++it;
            switch (item.kind) {
            case Kind::Bitmap:
                setAntialiasing(false);
                if (item.part == item.bitmap.rect())
                    painter->drawImage(item.target.topLeft(), item.bitmap);
                else
                    painter->drawImage(item.target.topLeft() + item.part.topLeft(), item.bitmap, item.part);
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
