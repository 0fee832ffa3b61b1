// The canvas sidebar of a document of 200 canvases with 5 layers each, every canvas open (1,200
// rows): reloading the list as the window does after a change of the document and repainting it,
// rebuilding every row as when the canvases themselves change, and one pointer move from one
// layer row onto another with the repaint it causes. Each must fit in a 16 ms frame.
#include "drawing/KMCanvasImages.h"
#include "shell/KMMorvaneDocument.h"
#include "window/KMCanvasController.h"
#include "window/KMCanvasOutlineModel.h"
#include "window/KMCanvasOutlineView.h"
#include "window/MorvaneWindowController.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"

#include "AppKit/Window.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

namespace {

constexpr int kCanvasCount = 200;
constexpr int kLayersPerCanvas = 5;

class SidebarWindow {
public:
    SidebarWindow()
    {
        KMCanvasImages::install(); // the program's thumbnails
        m_document = makeRef<KMMorvaneDocument>();
        m_document->undoManager()->disableUndoRegistration();
        while (m_document->models().size() < kCanvasCount)
            m_document->addModel();
        for (const Ref<KMModel>& canvas : m_document->models()) {
            canvas->setCanvasSize(QSizeF(800, 400));
            while (canvas->layers().size() < kLayersPerCanvas)
                canvas->insertLayer(KMLayer::createWithModel(canvas.get()), canvas->layers().size());
        }
        m_document->undoManager()->enableUndoRegistration();
        auto made = std::make_unique<MorvaneWindowController>();
        controller = made.get();
        m_document->addWindowController(std::move(made));
        controller->showWindow();
        controller->window()->resize(1000, 800);
        sidebar = controller->canvasController();
        outline = sidebar->canvasOutlineView();
        outline->expandAll();
        // The rows on screen ask for their thumbnails, which are drawn while the program is idle:
        // the measured frames draw them from the cache.
        repaint();
        for (int round = 0; round < 10; ++round)
            QCoreApplication::processEvents();
        repaint();
    }
    ~SidebarWindow() { m_document->close(); }

    void repaint()
    {
        outline->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    QPoint layerRowPoint(int visibleRow) const
    {
        // Layer rows of the first canvas on screen, at their middle.
        KMModel* first = m_document->models().first().get();
        const QModelIndex row = outline->indexForItem(first->combinedLayers().at(visibleRow).get());
        return outline->viewport()->mapToGlobal(outline->visualRect(row).center());
    }

    MorvaneWindowController* controller = nullptr;
    KMCanvasController* sidebar = nullptr;
    KMCanvasOutlineView* outline = nullptr;

private:
    Ref<KMMorvaneDocument> m_document;
};

void BM_CanvasSidebarReloadAndRepaint(benchmark::State& state)
{
    SidebarWindow window;
    for (auto _ : state) {
        window.sidebar->reloadOutlineViews(true);
        window.outline->viewport()->repaint();
    }
    state.counters["rows"] = double(kCanvasCount * (kLayersPerCanvas + 1));
}
BENCHMARK(BM_CanvasSidebarReloadAndRepaint)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_CanvasSidebarRebuildAndRepaint(benchmark::State& state)
{
    SidebarWindow window;
    for (auto _ : state) {
        window.outline->outlineModel()->reload(KMCanvasOutlineModel::RebuildRows);
        window.outline->expandAll();
        window.outline->viewport()->repaint();
    }
    state.counters["rows"] = double(kCanvasCount * (kLayersPerCanvas + 1));
}
BENCHMARK(BM_CanvasSidebarRebuildAndRepaint)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_CanvasSidebarHoverMove(benchmark::State& state)
{
    SidebarWindow window;
    const QPoint rows[2] = {window.layerRowPoint(1), window.layerRowPoint(3)};
    int next = 0;
    for (auto _ : state) {
        window.outline->mouseDidMove(rows[next]);
        next = 1 - next;
        // The two rows that changed are painted now, as the next frame would.
        QCoreApplication::sendPostedEvents(window.controller->window(), QEvent::UpdateRequest);
    }
}
BENCHMARK(BM_CanvasSidebarHoverMove)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
