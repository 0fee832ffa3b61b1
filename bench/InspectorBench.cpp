// Select All on a large canvas with inspector panes shown: the selection notification, the
// registry handing every pane what it accepts, and each pane's one deferred update.
#include "BenchDocuments.h"

#include "inspectors/InspectorPanel.h"
#include "shell/KMMorvaneDocument.h"
#include "window/MorvaneWindowController.h"

#include "graphics/KMSelection.h"

#include "AppKit/Window.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QApplication>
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

void BM_SelectAllWithInspectorsShown(benchmark::State& state)
{
    Ref<KMMorvaneDocument> document = BenchDocuments::makeConnectedShapesDocument<KMMorvaneDocument>(kShapeCount, makeRef<KMMorvaneDocument>());
    auto made = std::make_unique<MorvaneWindowController>();
    MorvaneWindowController* controller = made.get();
    document->addWindowController(std::move(made));
    controller->showWindow();
    QApplication::setActiveWindow(controller->window());

    KIInspectorRegistry& registry = KIInspectorRegistry::sharedInspector();
    QWidget panel;
    const KFPredicate kinds[] = {KFPredicate::isKindOfClassPredicate<Graphic>(), KFPredicate::isKindOfClassPredicate<ShapedGraphic>(),
                                 KFPredicate::isKindOfClassPredicate<KMModel>()};
    int n = 0;
    for (const KFPredicate& kind : kinds) {
        Ref<ProbePane> pane = makeRef<ProbePane>(kind);
        pane->initWithDictionary({{QStringLiteral("identifier"), QStringLiteral("bench.Probe%1").arg(++n)}}, QString());
        registry.addInspector(pane);
        pane->inspectionView()->setParent(&panel);
    }
    KMSelection* selection = controller->selection();
    const QList<Ref<Graphic>> all = controller->currentModel()->graphics();
    QList<Graphic*> graphics;
    for (const Ref<Graphic>& g : all)
        graphics.append(g.get());

    for (auto _ : state) {
        state.PauseTiming();
        selection->clearAndSelectGraphics({});
        QCoreApplication::processEvents();
        state.ResumeTiming();
        selection->clearAndSelectGraphics(graphics);
        QCoreApplication::processEvents();
    }
    state.counters["graphics"] = double(registry.inspectedObjectsOfClass<Graphic>().size());
    registry.removeAllInspectors();
    document->close();
}
BENCHMARK(BM_SelectAllWithInspectorsShown)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
