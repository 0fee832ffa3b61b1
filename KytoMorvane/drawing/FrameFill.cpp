#include "drawing/FrameFill.h"

#include "drawing/KMDevicePixelBatch.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The raster engine hands a fill of this many spans or more to its worker threads (Qt 6 draw
// helpers); every fill here stays below it.
constexpr int kMostSpansPerFill = 95;
// A rectangle's edge is placed on a 64th of a device pixel before it is rasterised: the pixels
// this close to an edge may be partly covered, whichever way the edge is rounded.
constexpr qreal kEdgeSlack = 1.0 / 32; // device pixels
// Beyond this the engine clips paths before rasterising them, and partly covered pixels may lie
// elsewhere: such fills go through the path whole.
constexpr qreal kLargestDeviceCoordinate = 1 << 14; // device pixels
// Coverage runs in a row of a band that the edges cross: each of the four vertical edges starts
// and ends one, with the runs between them.
constexpr int kMostRunsPerRow = 9;

// Whether the engine rasterises r (device pixels) as it is, unclipped.
bool withinLargestCoordinates(const QRectF& r)
{
    return std::abs(r.left()) < kLargestDeviceCoordinate && std::abs(r.right()) < kLargestDeviceCoordinate
        && std::abs(r.top()) < kLargestDeviceCoordinate && std::abs(r.bottom()) < kLargestDeviceCoordinate;
}

struct Range {
    int from = 0; // first pixel
    int to = 0;   // past the last
    bool isEmpty() const { return to <= from; }
};

// The pixels of a row (or column) that an edge at device coordinate e may partly cover.
Range edgePixels(qreal e)
{
    return {int(std::floor(e - kEdgeSlack)), int(std::ceil(e + kEdgeSlack))};
}

// Ranges merged where they touch or overlap, in order.
std::vector<Range> merged(std::vector<Range> ranges)
{
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.from < b.from; });
    std::vector<Range> out;
    for (const Range& r : ranges) {
        if (r.isEmpty())
            continue;
        if (!out.empty() && r.from <= out.back().to)
            out.back().to = std::max(out.back().to, r.to);
        else
            out.push_back(r);
    }
    return out;
}

void fillPath(QPainter& painter, const QRectF& outer, const QRectF& inner, const QColor& color)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(outer);
    path.addRect(inner);
    painter.fillPath(path, color);
}

class BandedFill {
public:
    BandedFill(QPainter& painter, const QRectF& outer, const QRectF& inner, const QColor& color)
        : m_painter(painter), m_outer(outer), m_inner(inner), m_color(color), m_toDevice(painter.deviceTransform())
    {
    }
    bool applies(QRect reach) const;
    void fill(QRect reach);

private:
    // Fills the pixels of rows band in columns (device pixels) through the path, cut to them.
    void fillThroughPath(Range band, Range columns);
    void fillWhole(Range rows, Range columns);
    // The world transform under which the painter draws in device pixels.
    QTransform inDevicePixels(const QTransform& world) const { return m_toDevice.inverted() * world; }
    qreal worldX(int deviceX) const { return (deviceX - m_toDevice.dx()) / m_toDevice.m11(); }
    qreal worldY(int deviceY) const { return (deviceY - m_toDevice.dy()) / m_toDevice.m22(); }
    template<typename Each>
    static void inBands(Range rows, int height, const Each& each)
    {
        for (int y = rows.from; y < rows.to; y += height)
            each(Range{y, std::min(rows.to, y + height)});
    }

    QPainter& m_painter;
    QRectF m_outer;
    QRectF m_inner;
    QColor m_color;
    QTransform m_toDevice;
};

bool BandedFill::applies(QRect reach) const
{
    QPaintEngine* engine = m_painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !m_painter.testRenderHint(QPainter::Antialiasing)
        || m_toDevice.type() > QTransform::TxScale || m_toDevice.m11() <= 0 || m_toDevice.m22() <= 0 || reach.isEmpty())
        return false;
    for (const QRectF& r : {m_toDevice.mapRect(m_outer), m_toDevice.mapRect(m_inner)})
        if (!withinLargestCoordinates(r))
            return false;
    return m_outer.contains(m_inner);
}

void BandedFill::fillThroughPath(Range band, Range columns)
{
    // Each rectangle is cut to the pixels [columns) × [band): a side beyond them moves onto
    // their edge, a side among them stays where it was, with the very coordinates the whole
    // path gives it. A cut side lies on whole device pixels (placed on a 64th of a pixel, the
    // rounding of the way back to the world is gone), so it covers none of the pixels beyond
    // and leaves the coverage of those within as the whole rectangle gave it: the rasteriser
    // adds up each pixel's coverage from the edges at or before it in its row.
    const qreal left = worldX(columns.from);
    const qreal right = worldX(columns.to);
    const qreal top = worldY(band.from);
    const qreal bottom = worldY(band.to);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const QRectF& r : {m_outer, m_inner}) {
        // The corners as a rectangle of a path gives them.
        qreal x0 = r.x(), x1 = r.x() + r.width(), y0 = r.y(), y1 = r.y() + r.height();
        if (x1 <= left || x0 >= right || y1 <= top || y0 >= bottom)
            continue; // no edge of it reaches these pixels, nor anything to their left
        x0 = std::max(x0, left);
        x1 = std::min(x1, right);
        y0 = std::max(y0, top);
        y1 = std::min(y1, bottom);
        path.moveTo(x0, y0);
        path.lineTo(x1, y0);
        path.lineTo(x1, y1);
        path.lineTo(x0, y1);
        path.closeSubpath();
    }
    if (!path.isEmpty())
        m_painter.fillPath(path, m_color);
}

void BandedFill::fillWhole(Range rows, Range columns)
{
    if (rows.isEmpty() || columns.isEmpty())
        return;
    m_painter.fillRect(QRect(columns.from, rows.from, columns.to - columns.from, rows.to - rows.from), m_color);
}

void BandedFill::fill(QRect reach)
{
    const QRectF outer = m_toDevice.mapRect(m_outer);
    const QRectF inner = m_toDevice.mapRect(m_inner);
    const Range reachRows{reach.top(), reach.bottom() + 1};
    const Range reachColumns{reach.left(), reach.right() + 1};
    const auto within = [](Range r, Range limit) { return Range{std::max(r.from, limit.from), std::min(r.to, limit.to)}; };

    // Rows that a horizontal edge crosses go through the path across the whole width.
    const std::vector<Range> edgeRows = merged({within(edgePixels(outer.top()), reachRows),
                                                within(edgePixels(outer.bottom()), reachRows),
                                                within(edgePixels(inner.top()), reachRows),
                                                within(edgePixels(inner.bottom()), reachRows)});
    const int edgeRowsPerFill = std::max(1, kMostSpansPerFill / kMostRunsPerRow);
    for (const Range& rows : edgeRows)
        inBands(rows, edgeRowsPerFill, [&](Range band) { fillThroughPath(band, reachColumns); });

    // Between them, a run of rows is all inside or all outside each rectangle.
    std::vector<Range> runs;
    int y = reachRows.from;
    for (const Range& rows : edgeRows) {
        runs.push_back({y, rows.from});
        y = rows.to;
    }
    runs.push_back({y, reachRows.to});
    const Range outerColumns{edgePixels(outer.left()).to, edgePixels(outer.right()).from};
    const Range innerColumns{edgePixels(inner.left()).from, edgePixels(inner.right()).to};
    for (const Range& run : runs) {
        if (run.isEmpty())
            continue;
        const qreal middle = run.from + 0.5;
        if (!(middle > outer.top() && middle < outer.bottom()))
            continue;
        const bool besideInner = middle > inner.top() && middle < inner.bottom();
        std::vector<Range> edgeColumns{edgePixels(outer.left()), edgePixels(outer.right())};
        if (besideInner) {
            edgeColumns.push_back(edgePixels(inner.left()));
            edgeColumns.push_back(edgePixels(inner.right()));
        }
        for (const Range& columns : merged(edgeColumns)) {
            const Range reached = within(columns, reachColumns);
            if (reached.isEmpty())
                continue;
            // A run of coverage is at least a pixel wide.
            const int rowsPerFill = std::max(1, kMostSpansPerFill / (reached.to - reached.from));
            inBands(run, rowsPerFill, [&](Range band) { fillThroughPath(band, reached); });
        }
        // The pixels wholly inside the area, whole rectangles in device pixels.
        m_painter.save();
        m_painter.setRenderHint(QPainter::Antialiasing, false);
        m_painter.setWorldTransform(inDevicePixels(m_painter.worldTransform()));
        inBands(run, kMostSpansPerFill, [&](Range band) {
            if (besideInner) {
                fillWhole(band, within({outerColumns.from, innerColumns.from}, reachColumns));
                fillWhole(band, within({innerColumns.to, outerColumns.to}, reachColumns));
            } else {
                fillWhole(band, within(outerColumns, reachColumns));
            }
        });
        m_painter.restore();
    }
}

} // namespace

namespace {

// The device pixels painter may reach: its device's, within the bounds of its clip.
QRect deviceReach(const QPainter& painter)
{
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    QRect reach = device ? QRect(0, 0, device->width(), device->height()) : QRect();
    if (painter.hasClipping())
        reach &= painter.deviceTransform().mapRect(painter.clipBoundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    return reach;
}

} // namespace

void FrameFill::fill(QPainter& painter, const QRectF& outer, const QRectF& inner, const QColor& color)
{
    BandedFill banded(painter, outer, inner, color);
    const QRect reach = deviceReach(painter);
    if (!banded.applies(reach)) {
        fillPath(painter, outer, inner, color);
        return;
    }
    banded.fill(reach);
}

void FrameFill::fillAroundInterior(QPainter& painter, const QRectF& outer, const QRectF& inner, const QColor& color)
{
    const QTransform& toDevice = painter.deviceTransform();
    QPaintEngine* engine = painter.paintEngine();
    const QRectF device = toDevice.mapRect(outer);
    const QRectF deviceInner = toDevice.mapRect(inner);
    const Range columns{edgePixels(deviceInner.left()).to, edgePixels(deviceInner.right()).from};
    const Range rows{edgePixels(deviceInner.top()).to, edgePixels(deviceInner.bottom()).from};
    if (!engine || engine->type() != QPaintEngine::Raster || toDevice.type() > QTransform::TxScale || columns.isEmpty()
        || rows.isEmpty() || !withinLargestCoordinates(device) || !withinLargestCoordinates(deviceInner)) {
        painter.fillRect(outer, color);
        return;
    }
    const QRect hole(QPoint(columns.from, rows.from), QPoint(columns.to - 1, rows.to - 1));
    // The pixels outer covers wholly get the colour straight, where the image takes it.
    QRegion written;
    const Range outerColumns{edgePixels(device.left()).to, edgePixels(device.right()).from};
    const Range outerRows{edgePixels(device.top()).to, edgePixels(device.bottom()).from};
    if (!outerColumns.isEmpty() && !outerRows.isEmpty()) {
        const QRect whole(QPoint(outerColumns.from, outerRows.from), QPoint(outerColumns.to - 1, outerRows.to - 1));
        written = KMDevicePixelBatch::fillWholePixels(&painter, QRegion(whole).subtracted(hole), color);
    }
    // The rest through the painter's own fill, clipped off the inner pixels and those written:
    // every other pixel gets the coverage that fill gives it, edges off the pixel grid included.
    // Only what the painter reaches: a canvas zoomed in lies mostly beyond the device, and a
    // clip the size of all of it costs the engine more than the pixels.
    const QRegion rest = (QRegion(device.toAlignedRect().adjusted(-1, -1, 1, 1)) & deviceReach(painter)).subtracted(hole).subtracted(written);
    if (rest.isEmpty())
        return;
    const QTransform world = painter.worldTransform();
    painter.save();
    painter.setWorldTransform(toDevice.inverted() * world); // device pixels
    painter.setClipRegion(rest, Qt::IntersectClip);
    painter.setWorldTransform(world);
    painter.fillRect(outer, color);
    painter.restore();
}
