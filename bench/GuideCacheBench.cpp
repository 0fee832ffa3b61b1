// Smart guides over a canvas of 10,000 shapes: making the guide cache of a drag (the sorted
// lists built on the first query), and the guide search of one proposed frame while moving
// (ruler guides, abutments, aligned edges and equal spacing along both axes) against a plain
// scan of every graphic's edges and centre for the same frame. "per_frame" is the time of one
// proposed frame; the goal is 1 ms or less.
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/KMMagneticGraphic.h"
#include "guides/KMGuide.h"
#include "guides/KMGuideCache.h"

#include "Foundation/UndoManager.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace GuideCacheBench {

class Node : public KMMagneticGraphic {};

constexpr qsizetype kShapes = 10000;
constexpr qsizetype kPerRow = 100;
constexpr qreal kTolerance = 4; // points, the move loop's trip distance at 100 %

// 10,000 shapes in rows of 100 with uneven sizes and gaps, on a canvas with smart and
// equal-spacing guides on.
struct Canvas {
    Canvas()
    {
        document = makeRef<GraphDocument>();
        canvas = makeRef<KMModel>();
        document->addModel(canvas);
        document->undoManager()->disableUndoRegistration();
        document->setSmartGuidesEnabled(true);
        document->setDistanceGuidesEnabled(true);
        QList<Ref<Graphic>> shapes;
        for (qsizetype i = 0; i < kShapes; ++i) {
            Ref<Node> n = Graphic::create<Node>();
            const qreal x = qreal(i % kPerRow) * 60 + qreal((i * 7) % 13);
            const qreal y = qreal(i / kPerRow) * 50 + qreal((i * 11) % 17);
            n->reallySetBounds(QRectF(x, y, 30 + qreal(i % 9), 20 + qreal(i % 5)));
            shapes.append(n);
        }
        canvas->setCanvasSize(QSizeF(kPerRow * 60 + 100, (kShapes / kPerRow) * 50 + 100));
        canvas->insertGraphics(shapes, 0, canvas->layers().first().get());
        for (const Ref<Graphic>& s : shapes)
            graphics.append(s.get());
        moving = Graphic::create<Node>();
        moving->reallySetBounds(QRectF(0, 0, 34, 22));
    }
    ~Canvas() { document->undoManager()->enableUndoRegistration(); }
    // The i-th frame of a drag wandering across the whole canvas.
    static QRectF proposedFrame(qint64 i)
    {
        const qreal t = qreal(i % 997);
        return QRectF(std::fmod(t * 37.3, 5900), std::fmod(t * 23.9, 4900), 34, 22);
    }
    Ref<GraphDocument> document;
    Ref<KMModel> canvas;
    QList<Graphic*> graphics;
    Ref<Graphic> moving;
};

void perFrame(benchmark::State& state)
{
    state.counters["per_frame"] = benchmark::Counter(double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Making the cache and its sorted lists, as the first step of a drag does.
void BM_GuideCacheBuild(benchmark::State& state)
{
    Canvas c;
    for (auto _ : state) {
        auto cache = makeRef<KMGuideCache>(c.graphics, c.canvas.get());
        cache->sortByPositions();
        cache->sortBySizes();
        benchmark::DoNotOptimize(cache.get());
    }
}
BENCHMARK(BM_GuideCacheBuild)->Unit(benchmark::kMillisecond);

// One step of a move: the guides of both axes for a proposed frame, through the cache; with
// equal-spacing guides on (argument 1) or only the alignment guides (0).
void BM_GuideCacheProposedFrame(benchmark::State& state)
{
    Canvas c;
    c.document->setDistanceGuidesEnabled(state.range(0) != 0);
    auto cache = makeRef<KMGuideCache>(c.graphics, c.canvas.get());
    cache->sortByPositions();
    qint64 i = 0;
    for (auto _ : state) {
        const QRectF frame = Canvas::proposedFrame(i++);
        const QList<Ref<KMGuide>> h = c.moving->horizontalGuidesWithProposedFrame(frame, cache.get(), kTolerance);
        const QList<Ref<KMGuide>> v = c.moving->verticalGuidesWithProposedFrame(frame, cache.get(), kTolerance);
        benchmark::DoNotOptimize(h.size() + v.size());
    }
    perFrame(state);
}
BENCHMARK(BM_GuideCacheProposedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same frame matched by walking every graphic: the nearest left edge, centre or right
// edge (and top, middle, bottom) within the tolerance. It finds only aligned edges, less than
// the cache answers, so it is a lower bound of what a search without sorted lists costs.
void BM_LinearScanProposedFrame(benchmark::State& state)
{
    Canvas c;
    qint64 i = 0;
    for (auto _ : state) {
        const QRectF f = Canvas::proposedFrame(i++);
        qreal bestX = kTolerance;
        qreal bestY = kTolerance;
        const Graphic* foundX = nullptr;
        const Graphic* foundY = nullptr;
        for (const Graphic* g : c.graphics) {
            const QRectF r = g->frame();
            for (const qreal d : {r.center().x() - f.center().x(), r.left() - f.left(), r.right() - f.right()})
                if (std::abs(d) < bestX) {
                    bestX = std::abs(d);
                    foundX = g;
                }
            for (const qreal d : {r.center().y() - f.center().y(), r.top() - f.top(), r.bottom() - f.bottom()})
                if (std::abs(d) < bestY) {
                    bestY = std::abs(d);
                    foundY = g;
                }
        }
        benchmark::DoNotOptimize(foundX);
        benchmark::DoNotOptimize(foundY);
    }
    perFrame(state);
}
BENCHMARK(BM_LinearScanProposedFrame)->Unit(benchmark::kMicrosecond);

} // namespace GuideCacheBench
