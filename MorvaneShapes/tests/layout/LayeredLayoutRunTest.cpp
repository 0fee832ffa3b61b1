// The layered engine's own run on a canvas: shapes land on their ranks and long lines bend,
// undo restores every frame and line point exactly (also when the run fails midway, with undo
// back on and the change batch closed), and overlapping orthogonal bars are spread apart.
#include "LineTestSupport.h"

#include "layout/Edge.h"
#include "layout/KMGraph.h"
#include "layout/LMHierarchical.h"
#include "layout/LayoutDisplay.h"
#include "layout/LayoutInfo.h"
#include "layout/LayoutManager.h"
#include "lines/LineSet.h"

#include "Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace LineTest;

namespace {

// A window showing the canvas; it can fail on its first redraw, as a drawing error would.
class LayeredRunDisplay : public LayoutDisplay {
public:
    bool failOnDraw = false;
    int draws = 0;
    int finishes = 0;
    bool isShowingModel(const KMModel*) const override { return true; }
    void displayNow() override
    {
        ++draws;
        if (failOnDraw)
            throw std::runtime_error("drawing failed");
    }
    void layoutDidFinish() override { ++finishes; }
    void layoutWasCutShort(const QString& message) override { cutShort.append(message); }
    QStringList cutShort;
};

LayeredRunDisplay* layeredRunDisplay = nullptr;

LayoutDisplay* findLayeredRunDisplay(KMModel*)
{
    return layeredRunDisplay;
}

struct LayeredRunCanvas : LineCanvas {
    LayeredRunCanvas()
    {
        canvas->setCanvasSize(QSizeF(600, 600));
        LayoutDisplay::setFinder(&findLayeredRunDisplay);
    }
    ~LayeredRunCanvas() { LayoutDisplay::setFinder(nullptr); }
    OutlineGraphic* node(QPointF at) { return add(shape(QRectF(at, QSizeF(60, 30)))); }
    LineGraphic* connect(Graphic* from, Graphic* to, qint32 type = LineStyleElement::StraightLine)
    {
        LineGraphic* l = add(line({from->bounds().center(), to->bounds().center()}, type));
        attachTail(l, from);
        attachHead(l, to);
        return l;
    }
    // A diamond A → B, C → D, a line A → D across two ranks and a curved line B → D.
    void diamond()
    {
        a = node({400, 400});
        b = node({10, 10});
        c = node({300, 50});
        d = node({20, 500});
        connect(a, b);
        connect(a, c);
        connect(c, d);
        longLine = connect(a, d);
        curved = connect(b, d, LineStyleElement::CurvedLine);
    }
    struct Snapshot {
        QList<QRectF> frames;
        QList<QList<QPointF>> points;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const
    {
        Snapshot s;
        for (const Ref<Graphic>& g : canvas->graphics()) {
            s.frames.append(g->frame());
            if (auto* l = dynamic_cast<LineGraphic*>(g.get()))
                s.points.append(l->pointArray().points());
        }
        return s;
    }
    bool layOut(KMError* error = nullptr, const std::function<void(LMHierarchical&)>& prepare = {})
    {
        const Ref<LMHierarchical> engine = makeRef<LMHierarchical>();
        engine->setModel(canvas.get());
        if (prepare)
            prepare(*engine);
        const CanvasTest::UndoStep step(document.get());
        return engine->layoutGraphics(LayoutManager::rawGraphics(canvas->graphics()), true, error);
    }
    OutlineGraphic* a = nullptr;
    OutlineGraphic* b = nullptr;
    OutlineGraphic* c = nullptr;
    OutlineGraphic* d = nullptr;
    LineGraphic* longLine = nullptr;
    LineGraphic* curved = nullptr;
};

} // namespace

TEST(LayeredLayoutRun, ShapesTakeTheirRanksAndALineAcrossTwoRanksBends)
{
    LayeredRunCanvas f;
    f.diamond();
    CanvasTest::NotificationRecorder recorder({KMModelLayoutStatusChangeNotification});
    ASSERT_TRUE(f.layOut());
    // Top to bottom: A, then B and C side by side, then D.
    EXPECT_LT(f.a->frame().bottom(), f.b->frame().top());
    EXPECT_EQ(f.b->frame().top(), f.c->frame().top());
    EXPECT_FALSE(f.b->frame().intersects(f.c->frame()));
    EXPECT_LT(f.c->frame().bottom(), f.d->frame().top());
    // Frames land on whole points.
    for (const OutlineGraphic* g : {f.a, f.b, f.c, f.d})
        EXPECT_EQ(g->frame().topLeft(), g->frame().topLeft().toPoint()) << g->uniqueID();
    EXPECT_EQ(f.longLine->pointCount(), 3);
    const QPointF bend = f.longLine->pointAtIndex(1);
    EXPECT_GT(bend.y(), f.a->frame().bottom());
    EXPECT_LT(bend.y(), f.d->frame().top());
    // Every line still ends on its shapes.
    EXPECT_EQ(f.curved->tailGraphic(), f.b);
    EXPECT_EQ(f.curved->headGraphic(), f.d);
    // A layered run completes at once: it never runs in the background nor announces itself.
    EXPECT_EQ(LayoutManager::activeLayoutCount(), 0);
    EXPECT_TRUE(recorder.posted.empty());
}

TEST(LayeredLayoutRun, UndoRestoresEveryFrameAndLinePointExactly)
{
    struct Case {
        const char* name;
        bool onScreen;
        bool failOnDraw;
    };
    for (const Case c : {Case{"hidden", false, false}, Case{"animated", true, false}, Case{"failing midway", true, true}}) {
        LayeredRunCanvas f;
        LayeredRunDisplay display;
        display.failOnDraw = c.failOnDraw;
        layeredRunDisplay = c.onScreen ? &display : nullptr;
        f.diamond();
        f.settle();
        const LayeredRunCanvas::Snapshot before = f.snapshot();

        KMError error;
        const bool done = f.layOut(&error);
        layeredRunDisplay = nullptr;
        EXPECT_EQ(done, !c.failOnDraw) << c.name;
        EXPECT_EQ(error.isNull(), !c.failOnDraw) << c.name;
        EXPECT_NE(f.snapshot(), before) << c.name << ": the run moved nothing";
        EXPECT_TRUE(f.undo()->isUndoRegistrationEnabled()) << c.name;
        EXPECT_FALSE(f.canvas->isAccumlatingGraphicChanges()) << c.name;
        EXPECT_EQ(display.draws > 0, c.onScreen) << c.name;
        EXPECT_EQ(display.finishes, c.onScreen && !c.failOnDraw ? 1 : 0) << c.name;

        ASSERT_TRUE(f.undo()->canUndo()) << c.name;
        f.undo()->undo();
        EXPECT_EQ(f.snapshot(), before) << c.name;
    }
}

TEST(LayeredLayoutRun, ARunCutShortTellsTheWindowAndStillUndoesExactly)
{
    LayeredRunCanvas f;
    LayeredRunDisplay display;
    layeredRunDisplay = &display;
    f.diamond();
    // A line back from D closes a cycle, so that breaking cycles has work to be cut short.
    f.connect(f.d, f.a);
    f.settle();
    const LayeredRunCanvas::Snapshot before = f.snapshot();
    ASSERT_TRUE(f.layOut(nullptr, [](LMHierarchical& engine) {
        for (LayoutPhase phase : {LayoutPhase::CycleRemoval, LayoutPhase::Ranking, LayoutPhase::Ordering, LayoutPhase::RowPositions})
            engine.layoutLimits().setStepLimit(phase, 0);
    }));
    layeredRunDisplay = nullptr;
    ASSERT_EQ(display.cutShort.size(), 1);
    EXPECT_TRUE(display.cutShort.front().contains(QLatin1String("stopped early")));
    // Still a layout: A above B and C side by side above D.
    EXPECT_LT(f.a->frame().bottom(), f.b->frame().top());
    EXPECT_FALSE(f.b->frame().intersects(f.c->frame()));
    EXPECT_LT(f.c->frame().bottom(), f.d->frame().top());
    f.undo()->undo();
    EXPECT_EQ(f.snapshot(), before);

    // Within the limits nothing is said.
    LayeredRunCanvas g;
    LayeredRunDisplay quiet;
    layeredRunDisplay = &quiet;
    g.diamond();
    ASSERT_TRUE(g.layOut());
    layeredRunDisplay = nullptr;
    EXPECT_TRUE(quiet.cutShort.isEmpty());
}

TEST(LayeredLayoutRun, OverlappingOrthogonalBarsAreSpreadApart)
{
    LayeredRunCanvas f;
    LineGraphic* first = f.add(line({{0, 0}, {100, 100}}, LineStyleElement::OrthogonalLine));
    LineGraphic* second = f.add(line({{20, 0}, {120, 100}}, LineStyleElement::OrthogonalLine));
    LineGraphic* apart = f.add(line({{400, 400}, {500, 500}}, LineStyleElement::OrthogonalLine));
    const Ref<LMHierarchical> engine = makeRef<LMHierarchical>();
    engine->setModel(f.canvas.get());
    engine->setGraphics({first, second, apart});
    engine->adjustOrthogonalLines();
    // Two sets in one cluster: bars at 1/4 and 2/4; the line on its own stays automatic.
    EXPECT_FALSE(first->automaticBarPosition());
    EXPECT_FLOAT_EQ(first->orthogonalBarPosition(), 0.25f);
    EXPECT_FALSE(second->automaticBarPosition());
    EXPECT_FLOAT_EQ(second->orthogonalBarPosition(), 0.5f);
    EXPECT_TRUE(apart->automaticBarPosition());

    const Ref<LineSet> empty = makeRef<LineSet>(0, QPointF());
    EXPECT_TRUE(LMHierarchical::boundsForLineSet(*empty).isNull());
    empty->addComponent(apart);
    EXPECT_EQ(LMHierarchical::boundsForLineSet(*empty), apart->frame().adjusted(-5, -5, 5, 5));
}

TEST(LayeredLayoutRun, EdgesWeighTheirLinesStrokeHalvedWhenDashed)
{
    struct Case {
        float width;
        qint32 pattern;
        int weight;
    };
    for (const Case c : {Case{3, 0, 3}, Case{3, 2, 2}, Case{0.5f, 0, 1}, Case{7.25f, 0, 8}}) {
        LayeredRunCanvas f;
        OutlineGraphic* a = f.node({0, 0});
        OutlineGraphic* b = f.node({0, 200});
        LineGraphic* l = f.connect(a, b);
        l->lineElement()->setLineWidth(c.width);
        l->lineElement()->setLinePattern(c.pattern);
        // The weight written for Graphviz is not the layered graph's.
        l->setLineWeight(40);
        const Ref<LMHierarchical> engine = makeRef<LMHierarchical>();
        engine->setModel(f.canvas.get());
        engine->setGraphics(LayoutManager::rawGraphics(f.canvas->graphics()));
        const Ref<KMGraph> graph = makeRef<KMGraph>();
        engine->convertToGraph(*graph, 2);
        const auto* edge = dynamic_cast<const Edge*>(graph->edgeWithID(l->uniqueID()));
        ASSERT_TRUE(edge) << c.width;
        EXPECT_EQ(edge->weight(), c.weight) << c.width << " pattern " << c.pattern;
    }
}

TEST(LayeredLayoutRun, RankGroupsTakePartWhateverTheyHoldAndWhoeverReachesThem)
{
    enum class Group { SameReachedOnlyFromItself, FirstHoldingAll, LastHoldingAll };
    for (const Group kind : {Group::SameReachedOnlyFromItself, Group::FirstHoldingAll, Group::LastHoldingAll}) {
        LayeredRunCanvas f;
        OutlineGraphic* a = f.node({400, 400});
        OutlineGraphic* b = f.node({10, 10});
        OutlineGraphic* c = f.node({300, 50});
        OutlineGraphic* d = f.node({20, 500});
        f.connect(a, b);
        f.connect(c, d);
        QList<Graphic*> grouped = {c, d};
        if (kind == Group::SameReachedOnlyFromItself) {
            f.connect(d, c); // a cycle inside the group: nothing outside leads to it
            f.canvas->layoutInfo()->makeGraphicsSameRank(grouped);
        } else {
            f.connect(b, c);
            f.connect(d, a); // every node on a cycle: the group is reached only from itself
            grouped = {a, b, c, d};
            if (kind == Group::FirstHoldingAll)
                f.canvas->layoutInfo()->makeGraphicsMinRank(grouped);
            else
                f.canvas->layoutInfo()->makeGraphicsMaxRank(grouped);
        }
        KMError error;
        ASSERT_TRUE(f.layOut(&error)) << int(kind) << ": " << qPrintable(error.displayString());
        // The grouped shapes share a row, side by side (they started in different rows).
        for (Graphic* g : grouped) {
            EXPECT_EQ(g->frame().top(), grouped.front()->frame().top()) << int(kind);
            for (Graphic* other : grouped)
                EXPECT_TRUE(other == g || !g->frame().intersects(other->frame())) << int(kind);
        }
    }
}
