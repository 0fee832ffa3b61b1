#include "drawing/KMDevicePixelBatch.h"

#include "Graphics/RowBands.h"

#include <QHash>
#include <QLineF>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygonF>
#include <QRgba64>

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cmath>
#include <optional>

namespace {

// Painters belong to one thread: workers rendering bitmaps never see the main thread's batch.
thread_local KMDevicePixelBatch* t_active = nullptr;

// Past this many items a batch's room is let go of at its end rather than kept for the next.
constexpr std::size_t kMostSpareItems = 1 << 15;

// Pixels this far inside the clip's edges are inside it however the clip's fractional edges are
// rounded to pixels.
constexpr int kClipRoundingMargin = 1; // device pixels

// The clip's rectangle in device pixels when the painter clips to one axis-aligned rectangle.
std::optional<QRectF> rectangularClip(const QPainter& painter)
{
    const QPolygonF polygon = painter.deviceTransform().map(painter.clipPath()).toFillPolygon();
    const QRectF bounds = polygon.boundingRect();
    if (polygon.size() != 5 || polygon.front() != polygon.back())
        return std::nullopt;
    for (const QPointF& point : polygon)
        if ((point.x() != bounds.left() && point.x() != bounds.right())
            || (point.y() != bounds.top() && point.y() != bounds.bottom()))
            return std::nullopt;
    return bounds;
}

// The opaque pixel a fill of color writes in the formats a direct fill takes, when it needs no
// rounding (eight bits a channel).
std::optional<quint32> opaquePixel(const QColor& color)
{
    const QRgba64 wide = color.rgba64();
    if (!color.isValid() || wide.alpha() != 65535 || wide.red() % 257 != 0 || wide.green() % 257 != 0
        || wide.blue() % 257 != 0)
        return std::nullopt;
    return color.rgba();
}

// Writes pixel into rows [first, end) of rect (device pixels) of an image's 32-bit pixels.
void fillRows(uchar* bits, qsizetype bytesPerLine, const QRect& rect, quint32 pixel, int first, int end)
{
    for (int y = rect.top() + first; y < rect.top() + end; ++y)
        std::fill_n(reinterpret_cast<quint32*>(bits + qsizetype(y) * bytesPerLine) + rect.left(), rect.width(), pixel);
}

// The raster engine hands a fill of many spans to its worker threads and waits for them; a
// smoothly scaled bitmap with antialiased edges gives up to three spans a row. For the small
// bitmaps of a frame (stand-ins scaled from another zoom, by the hundred) waking the workers
// costs far more than the pixels, so those are drawn in bands of rows few enough to stay on the
// drawing thread. Larger bitmaps are left to the engine's workers.
constexpr int kRowsPerBand = 24;            // device pixels: at most 72 spans
constexpr int kMostBandedRows = 8 * kRowsPerBand; // device pixels

// A bitmap of at most this many pixels copied one to one is blended straight into the image:
// the raster engine's set-up for each drawing costs more than the few dozen pixels of a graphic
// in a canvas fitted in its window, and a frame draws thousands. Larger ones go to the engine,
// whose blending of long rows is faster.
constexpr int kMostDirectBlendPixels = 400;
// Nor are rows this short: a narrow bitmap (a small shape whose text runs out below it) is
// blended a row of a few dozen pixels at a time however tall it is, where the engine's set-up
// for it costs more.
constexpr int kMostDirectBlendRowPixels = 32;

// x * a / 255 for each 8-bit channel of x, rounded as the raster engine rounds it.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffull) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffull) + 0x0080008000800080ull) >> 8;
    t &= 0x00ff00ff00ff00ffull;
    return quint32(t) | quint32(t >> 24);
}

#ifdef __SSE2__
// Four premultiplied pixels of source over four of destination, each channel rounded as byteMul
// rounds it; a clear source pixel leaves its destination as it is.
inline __m128i blendFour(__m128i from, __m128i to)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_srli_epi32(from, 24);
    __m128i rest = _mm_sub_epi32(_mm_set1_epi32(0xff), alpha);
    rest = _mm_or_si128(rest, _mm_slli_epi32(rest, 16)); // in both 16-bit halves of each pixel
    const auto scaled = [&](__m128i channels, __m128i factor) {
        // Each channel times 255 - alpha stays within 16 bits, and so does t + (t >> 8) + 0x80.
        __m128i t = _mm_mullo_epi16(channels, factor);
        t = _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80));
        return _mm_srli_epi16(t, 8);
    };
    const __m128i low = scaled(_mm_unpacklo_epi8(to, zero), _mm_unpacklo_epi32(rest, rest));
    const __m128i high = scaled(_mm_unpackhi_epi8(to, zero), _mm_unpackhi_epi32(rest, rest));
    // Added as whole pixels, as the one-pixel path adds them.
    const __m128i blended = _mm_add_epi32(from, _mm_packus_epi16(low, high));
    const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
    return _mm_or_si128(_mm_and_si128(clear, to), _mm_andnot_si128(clear, blended));
}
#endif

// Premultiplied source over destination, pixel for pixel as the raster engine blends them. The
// bitmaps of a fitted canvas are a few pixels wide, mostly edges of every alpha: four at a time
// without a branch each.
void blendRows(const uchar* source, qsizetype sourceBytesPerLine, uchar* target, qsizetype targetBytesPerLine,
               int width, int height)
{
    for (int y = 0; y < height; ++y, source += sourceBytesPerLine, target += targetBytesPerLine) {
        const auto* from = reinterpret_cast<const quint32*>(source);
        auto* to = reinterpret_cast<quint32*>(target);
        int x = 0;
#ifdef __SSE2__
        for (; x + 4 <= width; x += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
            auto* destination = reinterpret_cast<__m128i*>(to + x);
            _mm_storeu_si128(destination, blendFour(four, _mm_loadu_si128(destination)));
        }
#endif
        for (; x < width; ++x) {
            const quint32 pixel = from[x];
            const quint32 alpha = pixel >> 24;
            if (alpha == 0xff)
                to[x] = pixel;
            else if (alpha != 0)
                to[x] = pixel + byteMul(to[x], 0xff - alpha);
        }
    }
}

} // namespace

// Where whole-pixel boxes of an opaque colour can be written straight into the raster image the
// painter draws on, to the pixels its own rectangle fill would give: a frame at a new zoom fills
// thousands of small boxes, and the raster engine's set-up for each costs more than its pixels.
// Boxes reaching outside interior go through the painter.
struct KMDevicePixelBatch::DirectFill {
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    QPoint offset;  // device pixels added to a box, as the raster engine adds its translation
    QRect interior; // image pixels certainly inside every clip of the painter
    QImage::Format format = QImage::Format_Invalid;
};

namespace {

// The image painter's raster engine paints on; null for any other engine or device.
QImage* rasterImageOf(QPainter* painter)
{
    QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return nullptr;
    QPaintDevice* device = engine->paintDevice();
    return device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
}

} // namespace

std::optional<QRect> KMDevicePixelBatch::unclippedInterior(QPainter* painter)
{
    const QImage* image = rasterImageOf(painter);
    if (!image)
        return std::nullopt;
    QPaintEngine* engine = painter->paintEngine();
    QRect interior = image->rect();
    const QRegion system = engine->systemClip();
    if (system.rectCount() > 1)
        return std::nullopt;
    if (!system.isEmpty())
        interior &= system.boundingRect();
    if (painter->hasClipping()) {
        const std::optional<QRectF> clip = rectangularClip(*painter);
        if (!clip)
            return std::nullopt;
        const int left = int(std::ceil(clip->left())) + kClipRoundingMargin;
        const int top = int(std::ceil(clip->top())) + kClipRoundingMargin;
        const int right = int(std::floor(clip->right())) - kClipRoundingMargin;
        const int bottom = int(std::floor(clip->bottom())) - kClipRoundingMargin;
        if (right <= left || bottom <= top)
            return std::nullopt;
        interior &= QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    }
    if (interior.isEmpty())
        return std::nullopt;
    return interior;
}

std::optional<KMDevicePixelBatch::DirectFill> KMDevicePixelBatch::writableImageFor(QPainter* painter)
{
    QImage* image = rasterImageOf(painter);
    if (!image || painter->opacity() != 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    const QImage::Format format = image->format();
    // Writing into a shared image would detach it from the buffer the engine paints into.
    if ((format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_ARGB32
         && format != QImage::Format_RGB32)
        || !image->isDetached())
        return std::nullopt;
    const std::optional<QRect> interior = unclippedInterior(painter);
    if (!interior)
        return std::nullopt;
    DirectFill fill;
    fill.interior = *interior;
    fill.bits = image->bits();
    fill.bytesPerLine = image->bytesPerLine();
    fill.format = format;
    return fill;
}

std::optional<KMDevicePixelBatch::DirectFill> KMDevicePixelBatch::directFillFor(QPainter* painter)
{
    const QTransform& toDevice = painter->deviceTransform();
    if (painter->testRenderHint(QPainter::Antialiasing) || toDevice.type() > QTransform::TxTranslate)
        return std::nullopt;
    std::optional<DirectFill> fill = writableImageFor(painter);
    if (fill)
        fill->offset = QPoint(int(toDevice.dx()), int(toDevice.dy()));
    return fill;
}

QRegion KMDevicePixelBatch::fillWholePixels(QPainter* painter, const QRegion& pixels, const QColor& color)
{
    const std::optional<quint32> pixel = opaquePixel(color);
    const std::optional<DirectFill> image = pixel && !pixels.isEmpty() ? writableImageFor(painter) : std::nullopt;
    if (!image)
        return {};
    const QRegion written = pixels & image->interior;
    for (const QRect& rect : written)
        RowBands::run(rect.height(), RowBands::kDefaultBandRows, [&](int first, int end) {
            fillRows(image->bits, image->bytesPerLine, rect, *pixel, first, end);
        });
    return written;
}

thread_local std::vector<KMDevicePixelBatch::Item> KMDevicePixelBatch::t_spareItems;
thread_local std::vector<QImage> KMDevicePixelBatch::t_spareBitmaps;

KMDevicePixelBatch::KMDevicePixelBatch(QPainter* painter) : m_painter(painter), m_outer(t_active)
{
    if (m_outer)
        m_outer->flush();
    t_active = this;
    m_items.swap(t_spareItems);
    m_bitmaps.swap(t_spareBitmaps);
}

KMDevicePixelBatch::~KMDevicePixelBatch()
{
    flush();
    t_active = m_outer;
    // flush leaves both empty, with their room.
    if (m_items.capacity() <= kMostSpareItems && m_items.capacity() > t_spareItems.capacity())
        m_items.swap(t_spareItems);
    if (m_bitmaps.capacity() <= kMostSpareItems && m_bitmaps.capacity() > t_spareBitmaps.capacity())
        m_bitmaps.swap(t_spareBitmaps);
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

int KMDevicePixelBatch::keptBitmap(const QImage& bitmap)
{
    // Graphics of one look share one bitmap, and a frame that shows thousands of them adds it
    // thousands of times: it is kept once (the key changes with every change of its pixels).
    const qint64 key = bitmap.cacheKey();
    if (!m_bitmaps.empty() && m_bitmaps.back().cacheKey() == key)
        return int(m_bitmaps.size() - 1);
    const auto add = [&] {
        m_bitmaps.push_back(bitmap);
        return int(m_bitmaps.size() - 1);
    };
    // A null bitmap has no key of its own; a table at most half full keeps its probes short.
    if (key == 0 || m_keptCount >= kKeptSlots / 2)
        return add();
    for (std::size_t i = std::size_t(qHash(key)) & (kKeptSlots - 1);; i = (i + 1) & (kKeptSlots - 1)) {
        KeptSlot& slot = m_keptSlots[i];
        if (slot.key == key)
            return slot.index;
        if (slot.key == 0) {
            slot = {key, add()};
            ++m_keptCount;
            return slot.index;
        }
    }
}

void KMDevicePixelBatch::addBitmap(const QImage& bitmap, QPoint topLeft, const QRect& part)
{
    m_items.push_back(Item{Kind::Bitmap, keptBitmap(bitmap), QRectF(topLeft, bitmap.size()), {}, part});
}

void KMDevicePixelBatch::addPolyline(const QPointF* points, qsizetype count, const QPen& pen)
{
    if (count < 2)
        return;
    Item item{Kind::Polyline, -1, {}, pen.color(), {}};
    item.firstPoint = qsizetype(m_points.size());
    item.pointCount = count;
    item.width = pen.widthF();
    item.cap = pen.capStyle();
    item.join = pen.joinStyle();
    m_points.insert(m_points.end(), points, points + count);
    m_items.push_back(item);
}

std::vector<KMDevicePixelBatch::Item>::const_iterator
KMDevicePixelBatch::strokeRun(std::vector<Item>::const_iterator first, std::vector<Item>::const_iterator end,
                              const std::vector<QPointF>& points)
{
    m_painter->setPen(QPen(first->color, first->width, Qt::SolidLine, first->cap, first->join));
    // Lines of one solid colour blend over each other to the same pixels in any order: the
    // single segments of the run go together in one call, after the polylines with corners
    // (whose joins a stroke of their segments apart would not draw).
    thread_local std::vector<QLineF> segments;
    segments.clear();
    auto it = first;
    for (; it != end && it->kind == Kind::Polyline && it->color == first->color && it->width == first->width
         && it->cap == first->cap && it->join == first->join;
         ++it) {
        const QPointF* from = points.data() + it->firstPoint;
        if (it->pointCount == 2)
            segments.emplace_back(from[0], from[1]);
        else
            m_painter->drawPolyline(from, int(it->pointCount));
    }
    m_painter->drawLines(segments.data(), int(segments.size()));
    return it;
}

void KMDevicePixelBatch::addScaledBitmap(const QImage& bitmap, const QRectF& target)
{
    m_items.push_back(Item{Kind::ScaledBitmap, keptBitmap(bitmap), target, {}, {}});
}

void KMDevicePixelBatch::drawScaledBitmap(QPainter* painter, const QImage& bitmap, const QRectF& target)
{
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRect rows = target.toAlignedRect();
    if (rows.height() <= kRowsPerBand || rows.height() > kMostBandedRows) {
        painter->drawImage(target, bitmap);
    } else {
        // Each band clips the one drawing to whole rows: every pixel gets the coverage and the
        // sample it gets from the whole.
        for (int top = rows.top(); top <= rows.bottom(); top += kRowsPerBand) {
            painter->save();
            painter->setClipRect(QRect(rows.left(), top, rows.width(), std::min(kRowsPerBand, rows.bottom() + 1 - top)),
                                 Qt::IntersectClip);
            painter->drawImage(target, bitmap);
            painter->restore();
        }
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void KMDevicePixelBatch::addFill(const QRect& rect, const QColor& color)
{
    m_items.push_back(Item{Kind::Fill, -1, QRectF(rect), color, {}});
}

std::vector<KMDevicePixelBatch::Item>::const_iterator
KMDevicePixelBatch::fillRun(std::vector<Item>::const_iterator first, std::vector<Item>::const_iterator end,
                            const DirectFill* direct)
{
    // Boxes of one colour next to each other in the order need no order among themselves.
    thread_local std::vector<QRect> boxes;
    boxes.clear();
    auto it = first;
    for (; it != end && it->kind == Kind::Fill && it->color == first->color; ++it)
        boxes.push_back(it->target.toRect());
    const std::optional<quint32> pixel = direct && boxes.size() > 1 ? opaquePixel(first->color) : std::nullopt;
    if (pixel) {
        // Those well inside the clip are written here; the rest go to the painter below.
        const QRect& interior = direct->interior;
        const auto inside = std::partition(boxes.begin(), boxes.end(), [&](const QRect& box) {
            const QRect pixels = box.normalized().translated(direct->offset);
            return pixels.left() < interior.left() || pixels.top() < interior.top()
                || pixels.right() > interior.right() || pixels.bottom() > interior.bottom();
        });
        for (auto box = inside; box != boxes.end(); ++box) {
            const QRect pixels = box->normalized().translated(direct->offset);
            fillRows(direct->bits, direct->bytesPerLine, pixels, *pixel, 0, pixels.height());
        }
        boxes.erase(inside, boxes.end());
        if (boxes.empty())
            return it;
    }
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

bool KMDevicePixelBatch::blendDirectly(const DirectFill& direct, const QImage& bitmap, QPoint topLeft, const QRect& part)
{
    // The device must take premultiplied pixels as they are (with RGB32 its alpha stays opaque).
    if (direct.format != QImage::Format_ARGB32_Premultiplied && direct.format != QImage::Format_RGB32)
        return false;
    const QRect pixels = QRect(topLeft + part.topLeft(), part.size()).translated(direct.offset);
    if (!direct.interior.contains(pixels) || !bitmap.rect().contains(part) || bitmap.devicePixelRatio() != 1)
        return false;
    blendRows(bitmap.constScanLine(part.y()) + qsizetype(part.x()) * 4, bitmap.bytesPerLine(),
              direct.bits + qsizetype(pixels.top()) * direct.bytesPerLine + qsizetype(pixels.left()) * 4,
              direct.bytesPerLine, pixels.width(), pixels.height());
    return true;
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
    std::vector<QPointF> points;
    points.swap(m_points);
    if (m_keptCount > 0) {
        m_keptSlots.fill({});
        m_keptCount = 0;
    }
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
    // Looked for at the first run of boxes, for the whole flush: the painter's clip, device and
    // transform stay as they are until its end.
    std::optional<std::optional<DirectFill>> direct;
    QPen savedPen;
    bool penSaved = false;
    inDevicePixels(painter, [&] {
        for (auto it = items.cbegin(); it != items.cend();) {
            const Item& item = *it;
            if (item.kind == Kind::Fill) {
                setAntialiasing(false);
                if (!direct)
                    direct = directFillFor(painter);
                it = fillRun(it, items.cend(), *direct ? &**direct : nullptr);
                continue;
            }
            if (item.kind == Kind::Polyline) {
                setAntialiasing(true);
                if (!penSaved) {
                    savedPen = painter->pen();
                    penSaved = true;
                }
                it = strokeRun(it, items.cend(), points);
                continue;
            }
            ++it;
            switch (item.kind) {
            case Kind::Bitmap: {
                setAntialiasing(false);
                const QImage& bitmap = bitmaps[size_t(item.bitmap)];
                if ((item.part.width() * item.part.height() <= kMostDirectBlendPixels
                     || item.part.width() <= kMostDirectBlendRowPixels)
                    && bitmap.format() == QImage::Format_ARGB32_Premultiplied) {
                    if (!direct)
                        direct = directFillFor(painter);
                    if (*direct && blendDirectly(**direct, bitmap, item.target.topLeft().toPoint(), item.part))
                        break;
                }
                                if (item.part == bitmap.rect())
                    painter->drawImage(item.target.topLeft(), bitmap);
                else
                    painter->drawImage(item.target.topLeft() + item.part.topLeft(), bitmap, item.part);
                break;
            }
            case Kind::ScaledBitmap: {
                setAntialiasing(antialiased);
                drawScaledBitmap(painter, bitmaps[size_t(item.bitmap)], item.target);
                break;
            }
            case Kind::Fill:
            case Kind::Polyline:
                break;
            }
        }
    });
    setAntialiasing(antialiased);
    if (penSaved)
        painter->setPen(savedPen);

    // The vectors' room is kept for the pass's next run.
    items.clear();
    if (m_items.empty())
        m_items.swap(items);
    bitmaps.clear();
    if (m_bitmaps.empty())
        m_bitmaps.swap(bitmaps);
    points.clear();
    if (m_points.empty())
        m_points.swap(points);
}
