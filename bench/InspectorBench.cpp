// Select All on a large canvas with inspector panes shown: the selection notification, the
// registry handing every pane what it accepts, and each pane's one deferred update.
#include "BenchDocuments.h"

#include "canvas/GraphicView.h"
#include "drawing/KMImageCaches.h"
#include "inspectors/InspectorPanel.h"
#include "shell/KMMorvaneDocument.h"
#include "window/MorvaneWindowController.h"

#include "graphics/KMSelection.h"

#include "AppKit/Window.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

constexpr int kShapeCount = 10000;

// A pane that reads what it was given, as a real pane's update does.
class ProbePane : public InspectorPanel {
public:
    explicit ProbePane(KFPredicate accepts) : m_accepts(std::move(accepts)) {}
    QString nibName() const override { return QStringLiteral("Probe"); }
    bool loadNib(const QString&) override
    {
        setInspectionView(new QWidget);
        return true;
    }
    void update() override { benchmark::DoNotOptimize(selectedGraphics().size() + selectedModels().size()); }
    QString label() const override { return QStringLiteral("Probe"); }
    KFPredicate inspectsClass() const override { return m_accepts; }

private:
    KFPredicate m_accepts;
};

// A window on the 10,000-shape document with three probe panes shown: all graphics, shaped
// graphics only, and canvases.
class InspectedWindow {
public:
    InspectedWindow()
    {
        // The canvas draws through the bitmap caches, as in the program.
        KMImageCaches::install();
        m_document = BenchDocuments::makeConnectedShapesDocument<KMMorvaneDocument>(kShapeCount, makeRef<KMMorvaneDocument>());
        auto made = std::make_unique<MorvaneWindowController>();
        controller = made.get();
        m_document->addWindowController(std::move(made));
        controller->showWindow();
        QApplication::setActiveWindow(controller->window());
        const KFPredicate kinds[] = {KFPredicate::isKindOfClassPredicate<Graphic>(), KFPredicate::isKindOfClassPredicate<ShapedGraphic>(),
                                     KFPredicate::isKindOfClassPredicate<KMModel>()};
        int n = 0;
        for (const KFPredicate& kind : kinds) {
            Ref<ProbePane> pane = makeRef<ProbePane>(kind);
            pane->initWithDictionary({{QStringLiteral("identifier"), QStringLiteral("bench.Probe%1").arg(++n)}}, QString());
            registry.addInspector(pane);
            pane->inspectionView()->setParent(&m_panel);
        }
        for (const Ref<Graphic>& g : controller->currentModel()->graphics())
            graphics.append(g.get());
    }
    ~InspectedWindow()
    {
        registry.removeAllInspectors();
        m_document->close();
        KMImageCaches::uninstall();
    }
    // Runs the event loop until the canvas has painted what was asked and rendered the bitmaps
    // it lacked.
    void settle() const
    {
        QCoreApplication::processEvents();
        while (controller->graphicView()->isRenderingLaterBitmaps())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    double inspectedGraphics() const { return double(registry.inspectedObjectsOfClass<Graphic>().size()); }

    KIInspectorRegistry& registry = KIInspectorRegistry::sharedInspector();
    MorvaneWindowController* controller = nullptr;
    QList<Graphic*> graphics;

private:
    Ref<KMMorvaneDocument> m_document;
    QWidget m_panel;
};

// Select All as the program delivers it: the event (the selection change and the inspectors'
// queued updates, which run before the event loop paints) and the frame painted after it, timed
// together or each alone.
enum class Timed { EventAndFrame, Event, Frame };

void selectAll(benchmark::State& state, Timed timed)
{
    InspectedWindow window;
    KMSelection* selection = window.controller->selection();
    for (auto _ : state) {
        state.PauseTiming();
        selection->clearAndSelectGraphics({});
        window.settle();
        if (timed != Timed::Frame)
            state.ResumeTiming();
        selection->clearAndSelectGraphics(window.graphics);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        if (timed == Timed::Event)
            state.PauseTiming();
        else if (timed == Timed::Frame)
            state.ResumeTiming();
        QCoreApplication::processEvents();
        if (timed == Timed::Event) {
            window.settle();
            state.ResumeTiming();
        }
    }
    state.counters["graphics"] = window.inspectedGraphics();
}

void BM_SelectAllWithInspectorsShown(benchmark::State& state) { selectAll(state, Timed::EventAndFrame); }
BENCHMARK(BM_SelectAllWithInspectorsShown)->Unit(benchmark::kMillisecond)->MinTime(2);
void BM_SelectAllEventAlone(benchmark::State& state) { selectAll(state, Timed::Event); }
BENCHMARK(BM_SelectAllEventAlone)->Unit(benchmark::kMillisecond)->MinTime(2);
void BM_SelectAllNextFrame(benchmark::State& state) { selectAll(state, Timed::Frame); }
BENCHMARK(BM_SelectAllNextFrame)->Unit(benchmark::kMillisecond)->MinTime(2);

// The inspectors' own share of Select All: with everything selected, the registry collects the
// inspection again and every pane takes what it accepts and updates; the canvas has nothing to
// redraw.
void BM_InspectorsTakeSelectAll(benchmark::State& state)
{
    InspectedWindow window;
    window.controller->selection()->clearAndSelectGraphics(window.graphics);
    window.settle();
    for (auto _ : state) {
        window.registry.reload(window.controller);
        QCoreApplication::processEvents();
    }
    state.counters["graphics"] = window.inspectedGraphics();
}
BENCHMARK(BM_InspectorsTakeSelectAll)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
