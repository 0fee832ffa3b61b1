// Scrolling the stencil browser's tile area over 40 stencils of 30 graphics each, one screen a
// frame: the stencils drawn in place (live, no image caches), and as wells (the well pictures kept
// between frames). A frame is the scroll and the repaint of the area then visible. The goal is
// 16 ms or less a frame.
#include "stencils/KMMultipleResourceView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "document/KMStencilReference.h"
#include "graphics/ShapedGraphic.h"

#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace StencilTilesBenchDetail {

constexpr int kStencils = 40;
constexpr int kGraphicsPerStencil = 30;
constexpr QSize kViewport{600, 800}; // pixels

// A stencil of 30 shapes in rows of six, with notes that the search can find.
Ref<GraphDocument> makeStencil(int number)
{
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMModel* canvas = document->models().first().get();
    for (int i = 0; i < kGraphicsPerStencil; ++i) {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->reallySetBounds(QRectF(10 + (i % 6) * 90, 10 + (i / 6) * 70, 60 + (number % 3) * 5, 40));
        canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
    }
    return document;
}

struct TileArea {
    explicit TileArea(bool wells)
    {
        KFPreferenceWrapper::sharedPreferenceWrapper().setBool(wells, KMStencilReference::UseStencilWellsKey);
        QList<Ref<KFObject>> stencils;
        for (int i = 0; i < kStencils; ++i) {
            documents.append(makeStencil(i));
            stencils.append(Ref<KFObject>(new KMStencilReference(documents.last().get())));
        }
        scroll = std::make_unique<QScrollArea>();
        scroll->resize(kViewport + QSize(scroll->frameWidth() * 2 + scroll->verticalScrollBar()->sizeHint().width(), 0));
        area = new KMMultipleResourceView();
        area->resize(kViewport.width(), kViewport.height());
        scroll->setWidget(area);
        scroll->setWidgetResizable(false);
        scroll->show();
        area->setResources(stencils);
        frame = QImage(scroll->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QApplication::processEvents();
    }
    ~TileArea()
    {
        scroll.reset();
        KFPreferenceWrapper::sharedPreferenceWrapper().setObject(QVariant(), KMStencilReference::UseStencilWellsKey);
    }
    // Scrolls one screen on (back to the top after the end) and paints what shows then.
    void scrollOneScreen()
    {
        QScrollBar* bar = scroll->verticalScrollBar();
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        scroll->viewport()->render(&frame);
    }

    QList<Ref<GraphDocument>> documents;
    std::unique_ptr<QScrollArea> scroll;
    KMMultipleResourceView* area = nullptr; // owned by the scroll area
    QImage frame;
};

} // namespace StencilTilesBenchDetail

static void BM_StencilTilesScrollOneScreen(benchmark::State& state)
{
    using namespace StencilTilesBenchDetail;
    TileArea tiles(state.range(0) != 0);
    if (tiles.area->tiles().size() != kStencils)
        state.SkipWithError("the tile area lacks tiles");
    // One pass over the whole area first: the wells' pictures are made once and kept.
    const int pages = tiles.area->height() / kViewport.height() + 1;
    for (int i = 0; i < pages; ++i)
        tiles.scrollOneScreen();
    for (auto _ : state)
        tiles.scrollOneScreen();
    state.counters["area height"] = tiles.area->height();
}
BENCHMARK(BM_StencilTilesScrollOneScreen)->ArgName("wells")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
