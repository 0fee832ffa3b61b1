#include "drawing/PaperShadow.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

const QColor kPaperShadowColor(0, 0, 0, 51);
constexpr int kPaperShadowStrokes = 4;
// Device pixels around each edge of the paper that the strokes and their antialiasing can reach
// (the furthest is 8.5 pixels inside the top edge), with room to spare.
constexpr int kShadowBand = 12;
// The small paper is this many bands wide and high, so that its middle is out of every stroke.
constexpr int kSmallPaperBands = 4;
// The raster engine hands a fill of this many spans or more to its worker threads (Qt 6 draw
// helpers) and waits for them; the small paper's strokes are drawn in bands of rows below it.
constexpr int kMostSpansPerFill = 95;
// Coverage runs in a row of one stroke: the two ends of each of its two upright sides and the
// full run between them, and the joins at its corners.
constexpr int kMostRunsPerRow = 9;
constexpr int kRowsPerStroke = kMostSpansPerFill / kMostRunsPerRow;

// Where a device column (or row) of the full picture, counted from the picture's start, takes
// its pixel in the small one: the near band as it is, the far band moved by the difference in
// size, everything between from the first column past the near band (out of every stroke).
struct BandMapping {
    int nearEnd;  // first index past the near band
    int farStart; // first index of the far band in the small picture
    int extra;    // the full picture's extra length
    int map(int index) const
    {
        if (index < nearEnd)
            return index;
        if (index < farStart + extra)
            return nearEnd;
        return index - extra;
    }
};

// The part inside device of the full picture, from the small one.
QImage expand(const QImage& small, const QRect& device, QPoint origin, const BandMapping& across,
              const BandMapping& down)
{
    QImage out(device.size(), small.format());
    for (int y = 0; y < device.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(small.constScanLine(down.map(device.y() + y - origin.y())));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < device.width(); ++x)
            to[x] = from[across.map(device.x() + x - origin.x())];
    }
    return out;
}

// The last sides drawn on this thread, and what they were drawn for: a view repainting the same
// area at the same zoom (every frame that fits the canvas in the window) draws them again as they
// are, where stretching them again costs a frame most of a millisecond.
struct DrawnSides {
    QTransform toDevice;
    QRectF canvas;
    qreal pixel = 0;
    int renderHints = 0;
    QRect reachable;
    struct Side {
        QPoint at;
        QImage pixels;
    };
    std::vector<Side> sides;
    bool matches(const QTransform& t, const QRectF& c, qreal p, int hints, const QRect& r) const
    {
        return !sides.empty() && toDevice == t && canvas == c && pixel == p && renderHints == hints && reachable == r;
    }
};

thread_local DrawnSides t_drawnSides;

} // namespace

void PaperShadow::stroke(QPainter& painter, const QRectF& canvas, qreal pixel)
{
    QRectF shadow = canvas.adjusted(2 * pixel, 2 * pixel, -2 * pixel, -2 * pixel).translated(0, 4 * pixel);
    painter.save();
    painter.setPen(QPen(kPaperShadowColor, 5 * pixel));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < kPaperShadowStrokes; ++i) {
        if (i > 0)
            shadow = QRectF(shadow.x() - pixel, shadow.y() - pixel, shadow.width() + 2 * pixel, shadow.height());
        painter.drawRect(shadow);
    }
    painter.restore();
}

void PaperShadow::draw(QPainter& painter, const QRectF& canvas, qreal pixel)
{
    const QTransform toDevice = painter.deviceTransform();
    const QRectF device = toDevice.mapRect(canvas);
    constexpr int kSmallSide = kSmallPaperBands * kShadowBand;
    const bool scaledOnly = toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0;
    if (!scaledOnly || !(device.width() >= kSmallSide + 2 * kShadowBand && device.height() >= kSmallSide + 2 * kShadowBand)
        || device.width() > std::numeric_limits<int>::max() / 2 || device.height() > std::numeric_limits<int>::max() / 2) {
        stroke(painter, canvas, pixel);
        return;
    }
    // The small paper: shorter by whole device pixels, so its edges fall on the same sub-pixel
    // positions and its strokes cover the same fractions of pixels.
    const int extraX = int(std::floor(device.width())) - kSmallSide;
    const int extraY = int(std::floor(device.height())) - kSmallSide;
    const QRectF small(canvas.x(), canvas.y(), canvas.width() - extraX / toDevice.m11(),
                       canvas.height() - extraY / toDevice.m22());
    const QRectF smallDevice = toDevice.mapRect(small);
    const QPoint origin(int(std::floor(device.x())) - kShadowBand, int(std::floor(device.y())) - kShadowBand);
    const QSize smallSize(int(std::ceil(smallDevice.right())) + kShadowBand - origin.x(),
                          int(std::ceil(smallDevice.bottom())) + kShadowBand - origin.y());
    // Only what the painter can still change.
    bool invertible = false;
    const QTransform worldToDevice = painter.worldTransform().inverted(&invertible) * toDevice;
    const QTransform deviceToWorld = worldToDevice.inverted(&invertible);
    if (!invertible) {
        stroke(painter, canvas, pixel);
        return;
    }
    const QRect full(origin, QSize(smallSize.width() + extraX, smallSize.height() + extraY));
    QRect reachable = full;
    if (painter.hasClipping())
        reachable = toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(full);
    const int hints = int(painter.renderHints());
    DrawnSides& drawn = t_drawnSides;
    if (!drawn.matches(toDevice, canvas, pixel, hints, reachable)) {
        drawn.sides.clear();
        drawn.toDevice = toDevice;
        drawn.canvas = canvas;
        drawn.pixel = pixel;
        drawn.renderHints = hints;
        drawn.reachable = reachable;
        QImage picture(smallSize, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        {
            QPainter smallPainter(&picture);
            smallPainter.setRenderHints(painter.renderHints());
            const QTransform toPicture = toDevice * QTransform::fromTranslate(-origin.x(), -origin.y());
            // Each band clipped to its rows, set in the picture's pixels: a clip keeps the pixels
            // of the rows it leaves as the whole stroke gives them.
            for (int top = 0; top < smallSize.height(); top += kRowsPerStroke) {
                smallPainter.resetTransform();
                smallPainter.setClipRect(QRect(0, top, smallSize.width(), std::min(kRowsPerStroke, smallSize.height() - top)));
                smallPainter.setTransform(toPicture);
                stroke(smallPainter, small, pixel);
            }
        }
        const BandMapping across{2 * kShadowBand, smallSize.width() - 2 * kShadowBand, extraX};
        const BandMapping down{2 * kShadowBand, smallSize.height() - 2 * kShadowBand, extraY};
        const int middleTop = full.y() + down.nearEnd;
        const int middleBottom = full.y() + down.farStart + extraY; // first row of the far band
        const QRect sides[] = {
            QRect(QPoint(full.x(), full.y()), QPoint(full.right(), middleTop - 1)),
            QRect(QPoint(full.x(), middleBottom), QPoint(full.right(), full.bottom())),
            QRect(QPoint(full.x(), middleTop), QPoint(full.x() + across.nearEnd - 1, middleBottom - 1)),
            QRect(QPoint(full.x() + across.farStart + extraX, middleTop), QPoint(full.right(), middleBottom - 1)),
        };
        for (const QRect& side : sides) {
            const QRect part = side.intersected(reachable);
            if (!part.isEmpty())
                drawn.sides.push_back({part.topLeft(), expand(picture, part, origin, across, down)});
        }
        if (drawn.sides.empty())
            return;
    }
    painter.save();
    painter.setWorldTransform(deviceToWorld);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const DrawnSides::Side& side : drawn.sides)
        painter.drawImage(side.at, side.pixels);
    painter.restore();
}
