// The outline editor over a canvas of 2,000 topics (200 top-level topics with 9 children each):
// reloading every row from the data source with the layout and a repaint, which must fit in a
// 16 ms frame, and typing one key into a topic in the middle (the character reaching the
// graphic's own text, the row measured again and the outline repainted), which must take no more
// than 8 ms. Adding a topic through the outline's controller to a connected canvas of 2,000
// topics, with the rebuild of the tree and the reload of the rows that follow, is measured
// beside a bare outline of the same canvas: it may take at most 1.5 times as long.
#include "window/KMOutlineCell.h"
#include "window/KMOutlineSidebarController.h"
#include "window/KMOutlineTextView.h"
#include "window/KMOutlineView.h"

#include "BenchCanvasView.h"

#include "canvas/GraphicView.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "layout/KMOutlineNode.h"
#include "layout/LayoutInfo.h"
#include "layout/LayoutManager.h"
#include "text/TextArea.h"

#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScrollArea>

#include <benchmark/benchmark.h>

namespace {

constexpr int kTopLevelTopics = 200;
constexpr int kChildrenPerTopic = 9;

class OutlineWindow : public KMOutlineDataSource, public KMOutlineDelegate {
public:
    OutlineWindow()
    {
        m_canvas = m_document->models().first();
        m_document->undoManager()->disableUndoRegistration();
        for (int i = 0; i < kTopLevelTopics; ++i) {
            const Ref<KMOutlineNode> top = makeRef<KMOutlineNode>(shape(QStringLiteral("Topic %1").arg(i)));
            QList<Ref<KMOutlineNode>> children;
            for (int j = 0; j < kChildrenPerTopic; ++j)
                children.append(makeRef<KMOutlineNode>(shape(QStringLiteral("Subtopic %1.%2 with a few words").arg(i).arg(j))));
            top->setChildren(children);
            m_roots.append(top);
        }
        m_document->undoManager()->enableUndoRegistration();
        m_scroll.resize(300, 800);
        view = new KMOutlineView;
        view->setScrollArea(&m_scroll);
        view->setDataSource(this);
        view->setDelegate(this);
        view->setEditable(true);
        m_scroll.show();
        view->reloadData();
        repaint();
    }

    void repaint()
    {
        view->repaint();
        QCoreApplication::processEvents();
    }

    qsizetype outlineNumberOfChildrenOfItem(KMOutlineView*, KMOutlineNode* item) override
    {
        return item ? item->children().size() : m_roots.size();
    }
    KMOutlineNode* outlineChildOfItem(KMOutlineView*, qsizetype index, KMOutlineNode* item) override
    {
        return item ? item->children().at(index).get() : m_roots.at(index).get();
    }
    Graphic* outlineObjectValueForItem(KMOutlineView*, KMOutlineNode* item) override { return item->graphic(); }
    void outlineViewSelectionDidChange() override {}
    GraphicView* inspectingGraphicView() override { return nullptr; }
    KMModel* graphModel() override { return m_canvas.get(); }

    KMOutlineView* view = nullptr; // owned by the scroll area

private:
    ShapedGraphic* shape(const QString& text)
    {
        const Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
        g->reallySetBounds(QRectF(10, 10, 120, 40));
        m_canvas->addGraphicToFirstVisibleUnlockedLayer(g);
        g->textArea()->setContents(text);
        return g.get();
    }

    Ref<GraphDocument> m_document = makeRef<GraphDocument>();
    Ref<KMModel> m_canvas;
    QList<Ref<KMOutlineNode>> m_roots;
    QScrollArea m_scroll;
};

void BM_OutlineEditorReloadAndLayout(benchmark::State& state)
{
    OutlineWindow window;
    for (auto _ : state) {
        window.view->reloadData();
        window.view->repaint();
    }
    state.counters["rows"] = double(window.view->allCells().size());
}
BENCHMARK(BM_OutlineEditorReloadAndLayout)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_OutlineEditorTypeKey(benchmark::State& state)
{
    OutlineWindow window;
    // A topic in the middle of the outline, scrolled into view and edited at the end of its text.
    const qsizetype middle = window.view->visibleCells().size() / 2;
    KMOutlineCell* cell = window.view->cellForRow(middle);
    window.view->scrollRectToVisible(cell->frame());
    window.view->setSelectedItems({cell->item()});
    cell->startEditingWithEvent(nullptr);
    auto* editor = dynamic_cast<KMOutlineTextView*>(window.view->textEditor());
    if (!editor) {
        state.SkipWithError("no editor");
        return;
    }
    editor->moveToEndOfDocument();
    window.repaint();
    // A character typed and taken back in turn, so the text keeps its length.
    const Event keys[2] = {Event::key(EventType::KeyDown, u'x'), Event::key(EventType::KeyDown, EventKeys::Delete)};
    int next = 0;
    for (auto _ : state) {
        editor->keyDown(keys[next]);
        next = 1 - next;
        window.view->repaint();
    }
    window.view->endEditing();
}
BENCHMARK(BM_OutlineEditorTypeKey)->Unit(benchmark::kMillisecond)->MinTime(2);

// The outline tab's controller over a canvas view of its own, without a window around it.
class BenchOutlineController : public KMOutlineSidebarController {
public:
    BenchOutlineController(GraphicView* canvasView, KMOutlineView* outlineView)
        : KMOutlineSidebarController(nullptr, outlineView), m_canvasView(canvasView)
    {
    }
    GraphicView* inspectingGraphicView() override { return m_canvasView; }
    KMModel* graphModel() override { return m_canvasView->graphModel(); }

private:
    GraphicView* m_canvasView;
};

// 200 top-level topics, each with 9 children joined to it by lines.
Ref<GraphDocument> connectedTopics()
{
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMModel* canvas = document->models().first().get();
    canvas->setCanvasSize(QSizeF(20000, 3000));
    canvas->layoutInfo()->setAutoLayout(0);
    document->undoManager()->disableUndoRegistration();
    BenchCanvasView::Shown scratch(document);
    for (int i = 0; i < kTopLevelTopics; ++i) {
        const Ref<ShapedGraphic> top = Graphic::create<ShapedGraphic>();
        top->reallySetBounds(QRectF(100.0 * i, 10, 80, 30));
        canvas->addGraphicToFirstVisibleUnlockedLayer(top);
        top->textArea()->setContents(QStringLiteral("Topic %1").arg(i));
        for (int j = 0; j < kChildrenPerTopic; ++j) {
            const Ref<ShapedGraphic> child = Graphic::create<ShapedGraphic>();
            child->reallySetBounds(QRectF(100.0 * i, 100 + 60.0 * j, 80, 30));
            canvas->addGraphicToFirstVisibleUnlockedLayer(child);
            child->textArea()->setContents(QStringLiteral("Subtopic %1.%2").arg(i).arg(j));
            scratch.view->newLineBetweenTailAndHead(top.get(), child.get());
        }
    }
    document->undoManager()->enableUndoRegistration();
    return document;
}

struct ConnectedOutline {
    ConnectedOutline() : shown(connectedTopics())
    {
        scroll.resize(300, 800);
        outlineView = new KMOutlineView;
        outlineView->setScrollArea(&scroll);
        scroll.show();
        controller = std::make_unique<BenchOutlineController>(shown.view, outlineView);
        controller->forceUpdate();
        QCoreApplication::processEvents();
    }
    BenchCanvasView::Shown shown;
    QScrollArea scroll;
    KMOutlineView* outlineView = nullptr; // owned by the scroll area
    std::unique_ptr<BenchOutlineController> controller;
};

void BM_OutlineBareOutlineForGraphics(benchmark::State& state)
{
    ConnectedOutline outline;
    KMModel* canvas = outline.shown.canvas.get();
    for (auto _ : state) {
        const QList<Ref<KMOutlineNode>> roots = LayoutManager::outlineForGraphics(LayoutManager::rawGraphics(canvas->graphics()), canvas);
        benchmark::DoNotOptimize(roots.constData());
    }
    state.counters["topics"] = double(outline.outlineView->allCells().size());
}
BENCHMARK(BM_OutlineBareOutlineForGraphics)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_OutlineAddTopicWithRebuild(benchmark::State& state)
{
    ConnectedOutline outline;
    UndoManager* undo = outline.shown.document->undoManager();
    int next = 0;
    for (auto _ : state) {
        // A new last child of a top-level topic, then the rebuild and reload its notices ask for.
        KMOutlineNode* parent = outline.controller->rootNode()->childAtIndex(next++ % kTopLevelTopics);
        outline.controller->outlineCreateNewItemAsChildOfItem(outline.outlineView, parent->children().size(), parent);
        outline.controller->forceUpdate();
        state.PauseTiming();
        // Taken back, so that every round adds to the same 2,000 topics.
        QCoreApplication::processEvents();
        undo->undo();
        outline.controller->forceUpdate();
        state.ResumeTiming();
    }
    state.counters["topics"] = double(outline.outlineView->allCells().size());
}
BENCHMARK(BM_OutlineAddTopicWithRebuild)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
