// One frame of a sidebar's width animation in the document window around a canvas of 10,000
// shapes, with both sidebars, the rulers and the style bar shown: the layout of the window's body
// and the repaint it causes must fit in a 16 ms frame. The canvas draws through the image caches
// as the program does (argument 1), or straight (argument 0).
#include "drawing/KMImageCaches.h"
#include "shell/KMMorvaneDocument.h"
#include "window/KMMainSplitView.h"
#include "window/MorvaneWindowController.h"

#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"

#include "AppKit/Window.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

namespace {

constexpr int kShapesPerSide = 100; // 10,000 shapes
constexpr qreal kShapePitch = 40;   // points
constexpr qreal kShapeSize = 30;    // points
const QSize kWindow(1400, 1000);    // pixels
constexpr int kFrameStep = 17;      // points the width changes between frames

void BM_SidebarAnimationFrame(benchmark::State& state)
{
    const bool cached = state.range(0) != 0;
    if (cached)
        KMImageCaches::install();
    Ref<KMMorvaneDocument> document = makeRef<KMMorvaneDocument>();
    document->undoManager()->disableUndoRegistration();
    KMModel* canvas = document->models().first().get();
    canvas->setCanvasSize(QSizeF(kShapesPerSide * kShapePitch, kShapesPerSide * kShapePitch));
    QList<Ref<Graphic>> shapes;
    for (int row = 0; row < kShapesPerSide; ++row)
        for (int column = 0; column < kShapesPerSide; ++column) {
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            shape->reallySetBounds(QRectF(column * kShapePitch, row * kShapePitch, kShapeSize, kShapeSize));
            shapes.append(shape);
        }
    canvas->insertGraphics(shapes, 0, canvas->layers().first().get());
    document->undoManager()->enableUndoRegistration();
    auto made = std::make_unique<MorvaneWindowController>();
    MorvaneWindowController* controller = made.get();
    document->addWindowController(std::move(made));
    controller->showWindow();
    controller->window()->resize(kWindow);
    controller->setIsShowingSidebar(true);
    controller->setIsShowingOutlineSidebar(true);
    controller->mainSplitView()->finishAnimation();
    controller->setRulersShouldBeVisible(true);
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();

    KMMainSplitView* split = controller->mainSplitView();
    QWidget* outline = controller->outlineSidebarContentView();
    const int full = outline->width();
    split->animateSubviewResize(outline, full, 1.0);
    int frame = 0;
    for (auto _ : state) {
        // One step of a hide, as the animation's timer gives it, with the repaint it causes.
        split->setAnimatedWidth(full - (frame * kFrameStep) % full);
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        ++frame;
    }
    split->finishAnimation();
    document->close();
    if (cached)
        KMImageCaches::uninstall();
}

} // namespace

BENCHMARK(BM_SidebarAnimationFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
