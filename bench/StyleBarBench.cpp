// After Select All on the 10,000-shape canvas: the style bar's update (every control refreshed
// from the combined values of all the selected graphics) and the push of the selection's text
// state into the font manager, each of which must fit in a frame.
#include "BenchDocuments.h"

#include "shell/KMMorvaneDocument.h"
#include "tools/FontHelper.h"
#include "window/MorvaneWindowController.h"
#include "window/RulerAccessoryView.h"

#include "document/KMModel.h"
#include "graphics/KMSelection.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kShapeCount = 10000;

class SelectedWindow {
public:
    SelectedWindow()
    {
        m_document = BenchDocuments::makeConnectedShapesDocument<KMMorvaneDocument>(kShapeCount, makeRef<KMMorvaneDocument>());
        auto made = std::make_unique<MorvaneWindowController>();
        controller = made.get();
        m_document->addWindowController(std::move(made));
        controller->showWindow();
        controller->setRulersShouldBeVisible(true);
        for (const Ref<Graphic>& g : controller->currentModel()->graphics())
            graphics.append(g.get());
        controller->selectionForModel(controller->currentModel())->clearAndSelectGraphics(graphics);
        QCoreApplication::processEvents();
    }
    ~SelectedWindow() { m_document->close(); }

    MorvaneWindowController* controller = nullptr;
    QList<Graphic*> graphics;

private:
    Ref<KMMorvaneDocument> m_document;
};

void BM_StyleBarUpdateAfterSelectAll(benchmark::State& state)
{
    SelectedWindow window;
    RulerAccessoryView* bar = window.controller->rulerAccessoryView();
    for (auto _ : state)
        bar->updateControls();
    state.counters["graphics"] = double(window.graphics.size());
}
BENCHMARK(BM_StyleBarUpdateAfterSelectAll)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_FontStatePushAfterSelectAll(benchmark::State& state)
{
    SelectedWindow window;
    const QList<Graphic*> selected = window.controller->selectionForModel(window.controller->currentModel())->selectedGraphics();
    for (auto _ : state)
        FontHelper::fontHelper().updateFontManagerForGraphics(selected);
    state.counters["graphics"] = double(selected.size());
}
BENCHMARK(BM_FontStatePushAfterSelectAll)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
