#include "graphics/GatheredShadows.h"

#include "graphics/Graphic.h"
#include "Foundation/ConcurrentFor.h"
#include "Graphics/TransparentImage.h"
#include "graphics/OffscreenDrawingView.h"
#include "graphics/ShadowImageSink.h"

#include <QImage>
#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace GatheredShadowsDetail {

struct PlacedImage {
    QImage image;
    QRectF destination; // points
};

// Stands for the drawing view while one graphic's shadow renders on a worker: it answers the
// view's scale and, for reading only, its painter (the shown part of the page), and keeps the
// images the shadow would have painted.
class ShadowCaptureView : public OffscreenDrawingView, public ShadowImageSink {
public:
    ShadowCaptureView(KMAbstractDrawingView* view)
        : OffscreenDrawingView(view->painter(), view->pixelsPerPoint(), view)
    {
    }
    void keepShadowImage(const QImage& image, const QRectF& destination) override
    {
        placed.push_back({image, destination});
    }
    std::vector<PlacedImage> placed;
};

// Transparent tiles over the shown part of the page, made as shadows reach them.
class ShadowTiles {
public:
    ShadowTiles(const QRectF& area, double pixelsPerPoint)
        : m_area(area), m_pixelsPerPoint(pixelsPerPoint), m_side(GatheredShadows::kTileSide / pixelsPerPoint)
    {
    }

    void lay(const std::vector<PlacedImage>& images)
    {
        // Each tile takes the images that reach it, in order; tiles compose independently.
        std::map<std::pair<int, int>, std::vector<const PlacedImage*>> reached;
        for (const PlacedImage& placed : images) {
            const QRectF part = placed.destination.intersected(m_area);
            if (part.isEmpty())
                continue;
            const int firstColumn = int((part.left() - m_area.left()) / m_side);
            const int lastColumn = int((part.right() - m_area.left()) / m_side);
            const int firstRow = int((part.top() - m_area.top()) / m_side);
            const int lastRow = int((part.bottom() - m_area.top()) / m_side);
            for (int row = firstRow; row <= lastRow; ++row)
                for (int column = firstColumn; column <= lastColumn; ++column)
                    reached[{column, row}].push_back(&placed);
        }
        std::vector<std::pair<Tile*, const std::vector<const PlacedImage*>*>> work;
        for (const auto& [key, list] : reached) {
            Tile& tile = m_tiles[key];
            if (tile.image.isNull())
                makeTile(tile, key.first, key.second);
            if (!tile.image.isNull())
                work.emplace_back(&tile, &list);
        }
        concurrentFor(qsizetype(work.size()), [&](qsizetype index) {
            const auto& job = work[size_t(index)];
            QPainter painter(&job.first->image);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.scale(m_pixelsPerPoint, m_pixelsPerPoint);
            painter.translate(-job.first->rect.topLeft());
            for (const PlacedImage* placed : *job.second)
                painter.drawImage(placed->destination, placed->image);
        });
    }

    void drawInto(QPainter& painter) const
    {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Shadows are soft gradients: compressed exactly, they neither band nor ring.
        painter.setRenderHint(QPainter::LosslessImageRendering, true);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (const auto& [key, tile] : m_tiles)
            if (!tile.image.isNull())
                painter.drawImage(tile.rect, tile.image);
        painter.restore();
    }

private:
    struct Tile {
        QImage image;
        QRectF rect; // points
    };

    void makeTile(Tile& tile, int column, int row)
    {
        const QPointF origin = m_area.topLeft() + QPointF(column * m_side, row * m_side);
        const QSizeF size(std::min(m_side, m_area.right() - origin.x()), std::min(m_side, m_area.bottom() - origin.y()));
        const QSize pixels(int(std::ceil(size.width() * m_pixelsPerPoint)), int(std::ceil(size.height() * m_pixelsPerPoint)));
        if (pixels.isEmpty())
            return;
        tile.image = TransparentImage::create(pixels);
        if (tile.image.isNull())
            return;
        tile.rect = QRectF(origin, QSizeF(pixels) / m_pixelsPerPoint);
    }

    QRectF m_area;
    double m_pixelsPerPoint;
    qreal m_side; // points
    std::map<std::pair<int, int>, Tile> m_tiles;
};

// The part of the page the painter shows, in its user space (points).
QRectF shownArea(const QPainter& painter)
{
    bool invertible = false;
    const QTransform toUser = painter.deviceTransform().inverted(&invertible);
    if (!invertible || !painter.device())
        return {};
    QRectF shown = toUser.mapRect(QRectF(0, 0, painter.device()->width(), painter.device()->height()));
    if (painter.hasClipping())
        shown = shown.intersected(painter.clipBoundingRect());
    return shown;
}

} // namespace GatheredShadowsDetail

using namespace GatheredShadowsDetail;

void GatheredShadows::draw(KMAbstractDrawingView* view, const QList<Graphic*>& graphics, bool intoTiles)
{
    QPainter* painter = view ? view->painter() : nullptr;
    if (!painter || graphics.isEmpty())
        return;
    // Shadows render at no less than a pixel a point, as each would alone.
    std::optional<ShadowTiles> tiles;
    if (intoTiles)
        tiles.emplace(shownArea(*painter), std::max(1.0, view->pixelsPerPoint()));
    for (qsizetype first = 0; first < graphics.size(); first += kBatchSize) {
        const qsizetype count = std::min<qsizetype>(kBatchSize, graphics.size() - first);
        std::vector<std::vector<PlacedImage>> rendered(static_cast<size_t>(count));
        concurrentFor(count, [&](qsizetype index) {
            ShadowCaptureView capture(view);
            graphics[first + index]->drawShadowInView(&capture);
            rendered[size_t(index)] = std::move(capture.placed);
        });
        if (tiles) {
            std::vector<PlacedImage> batch;
            for (std::vector<PlacedImage>& images : rendered)
                std::move(images.begin(), images.end(), std::back_inserter(batch));
            tiles->lay(batch);
        } else {
            for (const std::vector<PlacedImage>& images : rendered)
                for (const PlacedImage& placed : images)
                    paintShadowImage(*painter, placed.image, placed.destination);
        }
    }
    if (tiles)
        tiles->drawInto(*painter);
}
