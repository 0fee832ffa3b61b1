// A canvas shown in a canvas view inside its scroll view, the size of a 1920 by 1080 screen on the
// offscreen platform, as the view benchmarks look at it; painting a frame renders what the
// viewport shows.
#pragma once

#include "canvas/GraphicView.h"
#include "window/ZoomScrollView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>

namespace BenchCanvasView {

inline const QSize kScreen(1920, 1080); // pixels

struct Shown {
    explicit Shown(Ref<GraphDocument> shownDocument)
        : document(std::move(shownDocument)), canvas(document->models().first())
    {
        scroll = std::make_unique<ZoomScrollView>();
        scroll->resize(kScreen);
        view = new GraphicView();
        view->setGraphModel(canvas.get());
        view->setCanvasSize(canvas->canvasSize());
        scroll->setGraphicView(view);
        scroll->show();
        frame = QImage(kScreen, QImage::Format_ARGB32_Premultiplied);
    }
    ~Shown() { view->setGraphModel(nullptr); }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;
    // Paints what the viewport shows, as one frame on screen.
    void paintFrame()
    {
        const QRect visible = view->convertRectToWidget(view->visibleRect()).toAlignedRect();
        view->render(&frame, QPoint(), QRegion(visible));
        benchmark::DoNotOptimize(frame.constBits());
    }
    // Lets the view render the bitmaps its last frame left for after it, as the program's idle
    // event loop does.
    void settle()
    {
        while (view->isRenderingLaterBitmaps())
            QApplication::processEvents();
        QApplication::processEvents();
    }
    Ref<GraphDocument> document;
    Ref<KMModel> canvas;
    std::unique_ptr<ZoomScrollView> scroll;
    GraphicView* view = nullptr; // the scroll view's
    QImage frame;
};

} // namespace BenchCanvasView
