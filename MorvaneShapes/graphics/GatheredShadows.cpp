#include "graphics/GatheredShadows.h"

#include "graphics/Graphic.h"
#include "Foundation/ConcurrentFor.h"
#include "graphics/OffscreenDrawingView.h"
#include "graphics/ShadowImageSink.h"

#include <QByteArrayView>
#include <QHashFunctions>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <deque>
#include <map>
#include <tuple>
#include <vector>

namespace GatheredShadowsDetail {

struct PlacedImage {
    QImage image;
    QRectF destination; // points
    size_t hash = 0;    // of the image's bytes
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
        placed.push_back({image, destination, 0});
    }
    std::vector<PlacedImage> placed;
};

// One image for each distinct shadow: a later shadow with the same pixels is laid down with the
// image kept first, which vector output then writes once.
class SharedShadowImages {
public:
    const QImage& shared(const QImage& image, size_t hash)
    {
        auto& candidates = m_images[key(image, hash)];
        for (const QImage& kept : candidates)
            if (kept == image)
                return kept;
        if (m_bytes + image.sizeInBytes() > GatheredShadows::kSharedImageBytes)
            return image;
        m_bytes += image.sizeInBytes();
        candidates.push_back(image);
        return candidates.back();
    }

    static size_t hashOf(const QImage& image)
    {
        return qHash(QByteArrayView(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }

private:
    using Key = std::tuple<size_t, int, int, int>;
    static Key key(const QImage& image, size_t hash) { return {hash, image.width(), image.height(), int(image.format())}; }

    std::map<Key, std::deque<QImage>> m_images;
    qsizetype m_bytes = 0;
};

} // namespace GatheredShadowsDetail

using namespace GatheredShadowsDetail;

void GatheredShadows::draw(KMAbstractDrawingView* view, const QList<Graphic*>& graphics, bool shareImages)
{
    QPainter* painter = view ? view->painter() : nullptr;
    if (!painter || graphics.isEmpty())
        return;
    SharedShadowImages sharedImages;
    for (qsizetype first = 0; first < graphics.size(); first += kBatchSize) {
        const qsizetype count = std::min<qsizetype>(kBatchSize, graphics.size() - first);
        std::vector<std::vector<PlacedImage>> rendered(static_cast<size_t>(count));
        concurrentFor(count, [&](qsizetype index) {
            ShadowCaptureView capture(view);
            graphics[first + index]->drawShadowInView(&capture);
            if (shareImages)
                for (PlacedImage& placed : capture.placed)
                    placed.hash = SharedShadowImages::hashOf(placed.image);
            rendered[size_t(index)] = std::move(capture.placed);
        });
        for (const std::vector<PlacedImage>& images : rendered)
            for (const PlacedImage& placed : images)
                paintShadowImage(*painter, shareImages ? sharedImages.shared(placed.image, placed.hash) : placed.image,
                                 placed.destination);
    }
}
