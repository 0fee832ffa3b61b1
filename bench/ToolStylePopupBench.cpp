// Opening the shape tool's style pop-up over a canvas of 5,000 shapes that each have a style of
// their own (5,000 canvas styles in the menu): the menu filled as its button opens it, on a canvas
// that did not change since the last opening, or in which a shape only moved. The first opening
// after a change of a style is timed apart.
#include "canvas/GraphicView.h"
#include "tools/KMShapeTool.h"
#include "window/ZoomScrollView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "shapes/Shape.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/Color.h"
#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QMenu>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kShapes = 5000;
constexpr int kColumns = 100;
constexpr qreal kPitch = 60; // points between shape origins

struct StyledCanvas {
    StyledCanvas()
    {
        // The shape tool's factory styles, whatever this user stored.
        UserDefaults::standardUserDefaults().removeObject(QStringLiteral("MorvanePro Tool Shape Prototypes"));
        document = makeRef<GraphDocument>();
        canvas = document->models().first();
        canvas->setCanvasSize(QSizeF(kColumns * kPitch, (kShapes / kColumns) * kPitch));
        for (int i = 0; i < kShapes; ++i) {
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            shape->reallySetBounds(QRectF((i % kColumns) * kPitch + 10, (i / kColumns) * kPitch + 10, 40, 30));
            // A fill colour of its own: 5,000 distinct styles.
            shape->style()->fillStyle()->setColor(
                Color::colorWithCalibratedRed((i % 17) / 16.0, ((i / 17) % 17) / 16.0, (i / 289) / 17.0));
            canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
            if (!first)
                first = shape.get();
        }
        scroll = std::make_unique<ZoomScrollView>();
        scroll->resize(1200, 800);
        view = new GraphicView();
        view->setGraphModel(canvas.get());
        view->setCanvasSize(canvas->canvasSize());
        scroll->setGraphicView(view);
        tool.toolWasMade();
    }
    ~StyledCanvas() { view->setGraphModel(nullptr); }

    qsizetype open()
    {
        QMenu menu;
        tool.popupMenu(&menu, view);
        return menu.actions().size();
    }

    Ref<GraphDocument> document;
    Ref<KMModel> canvas;
    ShapedGraphic* first = nullptr;
    std::unique_ptr<ZoomScrollView> scroll;
    GraphicView* view = nullptr; // owned by the scroll view
    KMShapeTool tool;
};

void BM_ShapeToolStylePopupOpening(benchmark::State& state)
{
    StyledCanvas styled;
    styled.open(); // the first opening after the canvas was made
    qsizetype items = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(items = styled.open());
    state.counters["items"] = double(items);
}
BENCHMARK(BM_ShapeToolStylePopupOpening)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShapeToolStylePopupFirstOpening(benchmark::State& state)
{
    StyledCanvas styled;
    bool circle = false;
    for (auto _ : state) {
        state.PauseTiming();
        // A change of the canvas: the next opening makes the canvas styles again.
        circle = !circle;
        styled.first->setShape(Shape::shapeWithShapeName(circle ? QStringLiteral("Circle") : QStringLiteral("Rectangle")));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        benchmark::DoNotOptimize(styled.open());
    }
}
BENCHMARK(BM_ShapeToolStylePopupFirstOpening)->Unit(benchmark::kMillisecond)->Iterations(2);

// A graphic moved between openings: a move changes no style, so nothing is made again.
void BM_ShapeToolStylePopupOpeningAfterAMove(benchmark::State& state)
{
    StyledCanvas styled;
    styled.open();
    qreal step = 5;
    for (auto _ : state) {
        state.PauseTiming();
        step = -step;
        styled.first->setBounds(styled.first->bounds().translated(step, 0));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        benchmark::DoNotOptimize(styled.open());
    }
}
BENCHMARK(BM_ShapeToolStylePopupOpeningAfterAMove)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
