#pragma once
// Copies of cached bitmaps (and stand-in boxes) to a painter's device pixels, gathered while a
// drawing pass lays down thousands of them and drawn in their order under one switch of the
// painter's world transform: switching it for each small bitmap costs as much as the copy.
//
// One batch gathers for one painter on the thread that made it, for as long as it lives (its end
// draws what it holds). Anything that draws into that painter another way while it lives flushes
// it first (flushActive), so that the order of what is drawn stays the order it was asked in.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QTransform>

#include <array>
#include <optional>
#include <vector>

class KMDevicePixelBatch {
public:
    explicit KMDevicePixelBatch(QPainter* painter);
    ~KMDevicePixelBatch();
    KMDevicePixelBatch(const KMDevicePixelBatch&) = delete;
    KMDevicePixelBatch& operator=(const KMDevicePixelBatch&) = delete;

    // The batch gathering for painter on this thread; null when none is.
    static KMDevicePixelBatch* activeFor(const QPainter* painter);
    // Draws what this thread's batch holds; nothing without one.
    static void flushActive();

    // Bitmap one to one at topLeft (with part, only that part of it, where it lies in the
    // whole); bitmap scaled smoothly into target; rect filled with color. All in device pixels.
    void addBitmap(const QImage& bitmap, QPoint topLeft);
    void addBitmap(const QImage& bitmap, QPoint topLeft, const QRect& part);
    void addScaledBitmap(const QImage& bitmap, const QRectF& target);
    void addFill(const QRect& rect, const QColor& color);
    // A polyline of count points (at least two) stroked antialiased with a solid pen (its width
    // in device pixels), all in device pixels: a line of a zoomed-out frame, only a few pixels
    // long. Runs of one pen are stroked together, the two-point ones with one call.
    void addPolyline(const QPointF* points, qsizetype count, const QPen& pen);
    void flush();

    // Draws bitmap scaled smoothly into target, with painter's world transform already in device
    // pixels: the same pixels as one drawImage, but a small target is drawn a band of rows at a
    // time, so that the raster engine keeps the work on this thread.
    static void drawScaledBitmap(QPainter* painter, const QImage& bitmap, const QRectF& target);

    // Fills the whole device pixels of pixels that lie inside unclippedInterior with an opaque
    // color straight into painter's raster image, to the pixels the painter's own fill of them
    // gives; the rows of a large rectangle are shared with a pool thread free at once. Returns
    // the pixels written: none where the colour, the device, its format or the painter's state
    // do not allow it.
    static QRegion fillWholePixels(QPainter* painter, const QRegion& pixels, const QColor& color);

    // The device pixels of painter's raster device that lie certainly inside every clip of it
    // (its window's and its own, however their fractional edges round); none when those are not
    // one rectangle or the painter does not paint a raster image.
    static std::optional<QRect> unclippedInterior(QPainter* painter);

    // Runs draw with painter's world transform set so that it draws in device pixels, in the
    // usual composition mode; only the transform and the mode are swapped, not the whole state.
    template<typename Draw>
    static void inDevicePixels(QPainter* painter, const Draw& draw);

private:
    enum class Kind { Bitmap, ScaledBitmap, Fill, Polyline };
    // Plain values: a pass gathers thousands, mostly boxes, and a bitmap held in each item would
    // be made and released with every one of them.
    struct Item {
        Kind kind;
        int bitmap = -1; // index in m_bitmaps
        QRectF target; // device pixels: where the bitmap lands, or the filled rectangle
        QColor color;
        QRect part; // of a one-to-one bitmap: what of it is copied
        // Of a polyline: where its points start in m_points, how many, and the pen's width and
        // ends.
        qsizetype firstPoint = 0;
        qsizetype pointCount = 0;
        qreal width = 0;
        Qt::PenCapStyle cap = Qt::FlatCap;
        Qt::PenJoinStyle join = Qt::MiterJoin;
    };
    // Strokes the run of polylines of one pen that starts at first; returns the end.
    std::vector<Item>::const_iterator strokeRun(std::vector<Item>::const_iterator first,
                                                std::vector<Item>::const_iterator end,
                                                const std::vector<QPointF>& points);
    struct DirectFill;
    // The painter's image, where pixels written straight into it (inside the interior) are what
    // its own drawing at full opacity, source over, would lay; none where they would not be. Its
    // offset is left at zero.
    static std::optional<DirectFill> writableImageFor(QPainter* painter);
    // How boxes may be written straight into the painter's image (whole pixels, moved only by
    // whole pixels); none when they may not.
    static std::optional<DirectFill> directFillFor(QPainter* painter);
    // Fills the run of boxes of one colour that starts at first with one call (with direct,
    // those well inside the clip straight into the image); returns the end.
    std::vector<Item>::const_iterator fillRun(std::vector<Item>::const_iterator first,
                                              std::vector<Item>::const_iterator end, const DirectFill* direct);
    // Blends part of a small premultiplied bitmap, its whole lying at topLeft, straight into the
    // image when it lands well inside the clip; false when it is left to the painter.
    static bool blendDirectly(const DirectFill& direct, const QImage& bitmap, QPoint topLeft, const QRect& part);
    // The index in m_bitmaps of bitmap, added unless the batch holds it already.
    int keptBitmap(const QImage& bitmap);
    QPainter* m_painter;
    KMDevicePixelBatch* m_outer; // the batch active before this one on the thread
    std::vector<Item> m_items;
    std::vector<QImage> m_bitmaps;
    std::vector<QPointF> m_points;
    // Where each bitmap of m_bitmaps lies there, by cache key: graphics at a small scale land on
    // a few pixel phases, so a frame of thousands of them cycles through a few dozen bitmaps, and
    // a copy of one kept for each item would count its pixels' owner up and down each time. Open
    // addressing; a key of 0 is an empty slot. When it is full, bitmaps are simply added again.
    struct KeptSlot {
        qint64 key = 0;
        int index = -1;
    };
    static constexpr std::size_t kKeptSlots = 256; // a power of two
    std::array<KeptSlot, kKeptSlots> m_keptSlots{};
    std::size_t m_keptCount = 0;
    // The room of the last batch that ended on this thread, taken by the next one made: a pass
    // gathers thousands of items, and growing fresh vectors to that size every frame copies
    // them over and over and faults in new memory.
    static thread_local std::vector<Item> t_spareItems;
    static thread_local std::vector<QImage> t_spareBitmaps;
};

template<typename Draw>
void KMDevicePixelBatch::inDevicePixels(QPainter* painter, const Draw& draw)
{
    if (!painter)
        return;
    const QTransform world = painter->worldTransform();
    bool invertible = false;
    // The world transform that makes the device transform the identity.
    const QTransform rest = world.inverted(&invertible) * painter->deviceTransform();
    const QTransform undoRest = rest.inverted(&invertible);
    if (!invertible)
        return;
    const QPainter::CompositionMode mode = painter->compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver)
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setWorldTransform(undoRest);
    draw();
    painter->setWorldTransform(world);
    if (mode != QPainter::CompositionMode_SourceOver)
        painter->setCompositionMode(mode);
}
