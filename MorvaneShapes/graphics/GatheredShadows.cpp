#include "graphics/GatheredShadows.h"

#include "graphics/Graphic.h"
#include "graphics/OffscreenDrawingView.h"
#include "graphics/ShadowImageSink.h"
#include "styles/ShadowTentBlur.h"

#include "Foundation/ConcurrentFor.h"
#include "Foundation/PoolHandOver.h"
#include "Graphics/PDFImageStandIns.h"

#include <QByteArrayView>
#include <QHashFunctions>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace GatheredShadowsDetail {

struct PlacedImage {
    QImage image;                      // premultiplied ARGB, or a coverage with its colour
    std::optional<QRgb> coverageColor; // as RenderedShadow's
    QRectF destination;                // points
    size_t hash = 0;                   // of the image's bytes and its coverage colour
    std::optional<QRgb> tint; // the one colour of the image, where stand-ins are wanted and it has one

    bool sameLookAs(const PlacedImage& other) const { return coverageColor == other.coverageColor && image == other.image; }
    // A coverage made the premultiplied ARGB image it stands for.
    void tintCoverage()
    {
        if (coverageColor) {
            image = RenderedShadow{image, coverageColor}.painted();
            coverageColor.reset();
        }
    }
};

// The stand-ins' colour of a shadow (PDFImageStandIns::tintOf of its painted image). For a
// coverage it is read from one pixel for each level the coverage holds, the first of them the
// first pixel in row order of the greatest alpha, as tintOf reads the whole painted image: tintOf
// looks at nothing but which pixels there are and which comes first among the densest.
std::optional<QRgb> standInTint(const PlacedImage& placed)
{
    if (!placed.coverageColor)
        return PDFImageStandIns::tintOf(placed.image);
    const QImage& coverage = placed.image;
    const QRgb full = *placed.coverageColor;
    const int width = coverage.width();
    std::array<quint8, 256> present{};
    for (int y = 0; y < coverage.height(); ++y) {
        const quint8* row = coverage.constScanLine(y);
        for (int x = 0; x < width; ++x)
            present[row[x]] = 1;
    }
    int densest = 255;
    while (densest > 0 && !present[size_t(densest)])
        --densest;
    // The levels whose pixels are as dense as the densest: the alpha of a level rises with it.
    const int densestAlpha = qAlpha(ShadowTentBlur::coverageTint(quint8(densest), full));
    int firstDense = densest;
    while (firstDense > 0 && qAlpha(ShadowTentBlur::coverageTint(quint8(firstDense - 1), full)) == densestAlpha)
        --firstDense;
    int first = -1;
    for (int y = 0; y < coverage.height() && first < 0; ++y) {
        const quint8* row = coverage.constScanLine(y);
        const quint8* found = std::find_if(row, row + width, [firstDense](quint8 c) { return c >= firstDense; });
        if (found != row + width)
            first = *found;
    }
    QImage levels(256, 1, QImage::Format_ARGB32_Premultiplied);
    auto* pixels = reinterpret_cast<QRgb*>(levels.scanLine(0));
    int count = 0;
    pixels[count++] = ShadowTentBlur::coverageTint(quint8(first), full);
    for (int c = 0; c < 256; ++c)
        if (present[size_t(c)] && c != first)
            pixels[count++] = ShadowTentBlur::coverageTint(quint8(c), full);
    return PDFImageStandIns::tintOf(levels.copy(0, 0, count, 1));
}

// The alpha of the painted pixel for each level of a coverage under fullCoverage.
PDFImageStandIns::AlphaLevels alphaOfLevel(QRgb fullCoverage)
{
    PDFImageStandIns::AlphaLevels levels;
    for (int c = 0; c < 256; ++c)
        levels[size_t(c)] = uchar(qAlpha(ShadowTentBlur::coverageTint(quint8(c), fullCoverage)));
    return levels;
}

// Stands for the drawing view while one graphic's shadow renders on a worker: it answers the
// view's scale and the part of the page shown, read before the rendering began (the view's
// painter lays down other shadows meanwhile, so the workers never touch it), and keeps the
// images the shadow would have painted.
class ShadowCaptureView : public OffscreenDrawingView, public ShadowImageSink {
public:
    ShadowCaptureView(KMAbstractDrawingView* view, const std::optional<QRectF>& shownArea)
        : OffscreenDrawingView(nullptr, view->pixelsPerPoint(), view), m_shownArea(shownArea)
    {
    }
    void keepShadow(const RenderedShadow& shadow, const QRectF& destination) override
    {
        placed.push_back({shadow.image, shadow.coverageColor, destination, 0, std::nullopt});
    }
    std::optional<QRectF> shownArea() const override { return m_shownArea; }
    std::vector<PlacedImage> placed;

private:
    std::optional<QRectF> m_shownArea;
};

// Workers that have run as far ahead as they may are woken each time this many more graphics have
// their images laid down.
constexpr qsizetype kPlacedBetweenWakes = 64;

// Where each graphic's shadow stands: nobody has taken it, a thread renders it, its images wait.
enum ShadowState : int { Unclaimed, Claimed, Rendered };

// One image for each distinct shadow: a later shadow with the same look is laid down with the
// image kept first, which vector output then writes once.
class SharedShadowImages {
public:
    // A look kept, with its painted image made at most once (where a coverage is painted as it is).
    struct Look {
        PlacedImage placed;
        QImage painted;
        const QImage& paintedImage()
        {
            if (!placed.coverageColor)
                return placed.image;
            if (painted.isNull())
                painted = RenderedShadow{placed.image, placed.coverageColor}.painted();
            return painted;
        }
    };

    // The look kept for placed's, kept now where it is new; none past the bytes kept.
    Look* shared(const PlacedImage& placed)
    {
        auto& candidates = m_images[key(placed.image, placed.hash)];
        for (Look& kept : candidates)
            if (kept.placed.sameLookAs(placed))
                return &kept;
        if (m_bytes + placed.image.sizeInBytes() > GatheredShadows::kSharedImageBytes)
            return nullptr;
        m_bytes += placed.image.sizeInBytes();
        candidates.push_back({placed, QImage()});
        return &candidates.back();
    }

    static size_t hashOf(const PlacedImage& placed)
    {
        return qHash(QByteArrayView(reinterpret_cast<const char*>(placed.image.constBits()), placed.image.sizeInBytes()),
                     placed.coverageColor ? size_t(*placed.coverageColor) + 1 : 0);
    }

    using Key = std::tuple<size_t, int, int, int>;
    static Key key(const QImage& image, size_t hash) { return {hash, image.width(), image.height(), int(image.format())}; }

private:
    std::map<Key, std::deque<Look>> m_images;
    qsizetype m_bytes = 0;
};

// The first image rendered for each look of shadow, found by the workers: a worker that renders a
// shadow with the same look as one rendered before keeps that one instead (and its colour), so that
// telling the drawing thread's shared images apart is a comparison of two references rather than of
// every pixel, and the copy is let go of on the worker that made it.
class FirstRenderedImages {
public:
    void share(PlacedImage& placed, bool wantsTint)
    {
        const Key key = SharedShadowImages::key(placed.image, placed.hash);
        std::unique_lock<std::mutex> lock(m_lock);
        const auto found = m_images.find(key);
        if (found == m_images.end()) {
            lock.unlock();
            if (wantsTint)
                placed.tint = standInTint(placed);
            lock.lock();
            if (m_bytes + placed.image.sizeInBytes() <= GatheredShadows::kSharedImageBytes
                && m_images.try_emplace(key, placed).second)
                m_bytes += placed.image.sizeInBytes();
            return;
        }
        const PlacedImage first = found->second;
        lock.unlock();
        if (first.sameLookAs(placed)) {
            placed.image = first.image;
            placed.tint = first.tint;
        } else if (wantsTint) {
            placed.tint = standInTint(placed);
        }
    }

private:
    using Key = SharedShadowImages::Key;

    std::mutex m_lock;
    std::map<Key, PlacedImage> m_images;
    qsizetype m_bytes = 0;
};

// The images of shadows already laid down, let go of on a pool thread a batch at a time. They were
// painted on the workers, in the workers' heaps: freed here, each of their blocks and of their paint
// engines' would be handed back under a lock that the worker that made it keeps taking, and the
// drawing thread would wait on it. A batch that no pool thread is free to take at once is let go of
// here: batches never wait in the pool's queue, holding memory.
class RetiredShadowImages {
public:
    ~RetiredShadowImages()
    {
        // Short of memory to hand the last batch over, it is let go of here.
        try {
            handOver();
        } catch (...) {
        }
    }
    void retire(std::vector<PlacedImage>&& images)
    {
        if (m_batch.empty())
            m_batch.reserve(kImagesPerBatch);
        for (PlacedImage& image : images)
            m_batch.push_back(std::move(image.image));
        images = {};
        if (m_batch.size() >= kImagesPerBatch)
            handOver();
    }

private:
    static constexpr size_t kImagesPerBatch = 128;

    void handOver()
    {
        if (m_batch.empty())
            return;
        auto images = std::make_shared<std::vector<QImage>>(std::move(m_batch));
        m_batch = {};
        std::function<void()> task = [images]() mutable {
            PoolHandOver::takenOver();
            images->clear();
        };
        PoolHandOver::handedOver();
        if (!QThreadPool::globalInstance()->tryStart(std::move(task)))
            images->clear();
    }

    std::vector<QImage> m_batch;
};

} // namespace GatheredShadowsDetail

using namespace GatheredShadowsDetail;

void GatheredShadows::draw(KMAbstractDrawingView* view, const QList<Graphic*>& graphics, bool shareImages,
                           PDFImageStandIns* standIns)
{
    QPainter* painter = view ? view->painter() : nullptr;
    if (!painter || graphics.isEmpty())
        return;
    const qsizetype count = graphics.size();
    const std::optional<QRectF> shownArea = shownCanvasArea(painter);
    std::vector<std::vector<PlacedImage>> rendered(static_cast<size_t>(count));
    std::vector<std::atomic<int>> states(static_cast<size_t>(count));
    std::atomic<qsizetype> next{0};   // the next graphic a worker looks at
    std::atomic<qsizetype> placed{0}; // graphics whose images are laid down
    std::mutex failureLock;
    std::exception_ptr failure;
    FirstRenderedImages firstRendered;

    const auto render = [&](qsizetype index) {
        try {
            ShadowCaptureView capture(view, shownArea);
            graphics[index]->drawShadowInView(&capture);
            for (PlacedImage& image : capture.placed) {
                // Only stand-ins take a coverage as it is: anything else paints the coloured image.
                if (!standIns)
                    image.tintCoverage();
                if (shareImages) {
                    image.hash = SharedShadowImages::hashOf(image);
                    firstRendered.share(image, standIns != nullptr);
                } else if (standIns) {
                    image.tint = standInTint(image);
                }
            }
            rendered[size_t(index)] = std::move(capture.placed);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
        states[size_t(index)].store(Rendered, std::memory_order_release);
        states[size_t(index)].notify_all();
    };
    const auto claim = [&](qsizetype index) {
        int expected = Unclaimed;
        return states[size_t(index)].compare_exchange_strong(expected, Claimed, std::memory_order_acq_rel);
    };
    const auto work = [&] {
        for (qsizetype index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
            for (qsizetype done = placed.load(); index >= done + kMaxRenderedAhead; done = placed.load())
                placed.wait(done);
            if (claim(index))
                render(index);
        }
    };

    PoolWorkers workers(count, work);
    // However this thread leaves, the workers stop taking graphics and none waits to run ahead.
    auto stopWorkers = qScopeGuard([&] {
        next.store(count);
        placed.store(count);
        placed.notify_all();
        workers.wait();
    });

    SharedShadowImages sharedImages;
    RetiredShadowImages retired;
    std::optional<QRgb> levelsColor; // the coverage colour whose levels are at hand
    std::optional<PDFImageStandIns::AlphaLevels> levels;
    for (qsizetype index = 0; index < count; ++index) {
        // A graphic no worker has come to yet is rendered here rather than waited for.
        if (claim(index))
            render(index);
        for (int state = states[size_t(index)].load(std::memory_order_acquire); state != Rendered;
             state = states[size_t(index)].load(std::memory_order_acquire))
            states[size_t(index)].wait(state);
        for (const PlacedImage& image : rendered[size_t(index)]) {
            SharedShadowImages::Look* look = shareImages ? sharedImages.shared(image) : nullptr;
            const QImage& shown = look ? look->placed.image : image.image;
            QImage standIn;
            if (standIns && image.tint) {
                if (image.coverageColor) {
                    if (levelsColor != *image.coverageColor) {
                        levels = alphaOfLevel(*image.coverageColor);
                        levelsColor = *image.coverageColor;
                    }
                    standIn = standIns->standInForCoverage(shown, *levels, *image.tint);
                } else {
                    standIn = standIns->standInFor(shown, *image.tint);
                }
            }
            if (!standIn.isNull())
                paintShadowImage(*painter, standIn, image.destination);
            else if (look)
                paintShadowImage(*painter, look->paintedImage(), image.destination);
            else
                paintShadowImage(*painter, RenderedShadow{shown, image.coverageColor}.painted(), image.destination);
        }
        retired.retire(std::move(rendered[size_t(index)]));
        placed.store(index + 1);
        // Workers waiting to run ahead are woken every few graphics, not at each one.
        if ((index + 1) % kPlacedBetweenWakes == 0 || index + 1 == count)
            placed.notify_all();
    }
    stopWorkers.dismiss();
    next.store(count);
    workers.wait();
    if (failure)
        std::rethrow_exception(failure);
    // The pool's threads are free again: the images of this run's stand-ins are encoded there
    // while the graphics over the shadows are drawn.
    if (standIns)
        standIns->encodeInBackground();
}
