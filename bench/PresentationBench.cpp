// A presentation paging to the 10,000-shape canvas on a 1920 by 1080 screen: the first frame
// (the canvas rendered once into the view's picture, then composited), against an off-screen
// render of the same canvas at the same size; then the redraws that composite the kept picture,
// and the highlight moving between two graphics.
#include "BenchDocuments.h"

#include "window/KMPresentationView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/RenderingView.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

const QSize kPresentationScreen(1920, 1080); // pixels

struct Presented {
    Presented()
        : document(BenchDocuments::makeLargeDiagram(100)), small(document->addModelAtIndex(0)),
          large(document->models().at(1)), view(std::make_unique<KMPresentationView>(QRectF(QPointF(), QSizeF(kPresentationScreen))))
    {
        small->setCanvasSize(large->canvasSize());
        view->resize(kPresentationScreen);
        view->setGraphModel(small.get());
        view->show();
        frame = QImage(kPresentationScreen, QImage::Format_ARGB32_Premultiplied);
        paint();
    }
    ~Presented() { view->setGraphModel(nullptr); }
    Presented(const Presented&) = delete;
    Presented& operator=(const Presented&) = delete;
    void paint(const QRegion& region = QRegion())
    {
        view->render(&frame, QPoint(), region.isEmpty() ? QRegion(view->rect()) : region);
        benchmark::DoNotOptimize(frame.constBits());
    }
    // The scale the view fits the canvas at: device pixels per point.
    double fitScale() const
    {
        const QSizeF canvas = large->canvasSize();
        return std::min(kPresentationScreen.width() / canvas.width(), kPresentationScreen.height() / canvas.height());
    }
    Ref<GraphDocument> document;
    Ref<KMModel> small;
    Ref<KMModel> large;
    std::unique_ptr<KMPresentationView> view;
    QImage frame;
};

Presented& presented()
{
    static Presented shared;
    return shared;
}

} // namespace

// Paging from a small canvas to the large one: the view shows it and paints its first frame.
void BM_PresentationFirstFrame(benchmark::State& state)
{
    Presented& p = presented();
    for (auto _ : state) {
        state.PauseTiming();
        p.view->setGraphModel(p.small.get());
        p.paint();
        state.ResumeTiming();
        p.view->setGraphModel(p.large.get());
        p.paint();
    }
}
BENCHMARK(BM_PresentationFirstFrame)->Unit(benchmark::kMillisecond);

// The same canvas rendered off screen at the size the presentation shows it.
void BM_PresentationPlainRender(benchmark::State& state)
{
    Presented& p = presented();
    RenderingView renderer(p.fitScale());
    const QRectF whole(QPointF(), p.large->canvasSize());
    for (auto _ : state) {
        const QImage image = renderer.imageOfModel(p.large.get(), whole);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PresentationPlainRender)->Unit(benchmark::kMillisecond);

// A later redraw of the whole screen: the kept picture composited.
void BM_PresentationRedraw(benchmark::State& state)
{
    Presented& p = presented();
    p.view->setGraphModel(p.large.get());
    p.paint();
    for (auto _ : state)
        p.paint();
}
BENCHMARK(BM_PresentationRedraw)->Unit(benchmark::kMillisecond);

// The highlight moving from one graphic to another: the two graphics' areas redrawn.
void BM_PresentationHighlightMove(benchmark::State& state)
{
    Presented& p = presented();
    p.view->setGraphModel(p.large.get());
    p.paint();
    const QList<Ref<Graphic>> graphics = p.large->graphics();
    Graphic* first = graphics.at(graphics.size() / 3).get();
    Graphic* second = graphics.at(2 * graphics.size() / 3).get();
    bool toFirst = true;
    for (auto _ : state) {
        Graphic* from = toFirst ? second : first;
        Graphic* to = toFirst ? first : second;
        p.view->setSelectedGraphic(to);
        const QRegion dirty = QRegion(p.view->convertRectToWidget(p.view->invalidationRectForGraphic(from)).toAlignedRect())
                                  .united(p.view->convertRectToWidget(p.view->invalidationRectForGraphic(to)).toAlignedRect());
        p.paint(dirty);
        toFirst = !toFirst;
    }
}
BENCHMARK(BM_PresentationHighlightMove)->Unit(benchmark::kMillisecond);
