// Undo and redo of a whole layout, by every engine, on a canvas with a subgraph, a group and a
// line hanging on an interior point of another line: the canvas's archive comes back byte for
// byte, and the hanging line stays on an interior point after the layout.
#include "LineTestSupport.h"

#include "archiving/PropertyListExportContext.h"
#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/Subgraph.h"
#include "layout/LMHierarchical.h"
#include "layout/LayoutInfo.h"
#include "layout/LayoutManager.h"

#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace LineTest;

namespace {

// Real shapes: they tell the lines attached to them when they move.
struct LayoutUndoCanvas : LineCanvas {
    LayoutUndoCanvas() { canvas->setCanvasSize(QSizeF(800, 800)); }

    ShapedGraphic* node(const QRectF& bounds)
    {
        Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
        g->reallySetBounds(bounds);
        return add(g);
    }
    LineGraphic* connect(Graphic* from, Graphic* to, const QList<QPointF>& between = {})
    {
        QList<QPointF> points = {from->bounds().center()};
        points += between;
        points.append(to->bounds().center());
        LineGraphic* l = add(line(points));
        attachTail(l, from);
        attachHead(l, to);
        return l;
    }
    // Shapes A … E, a subgraph of two 60×30 members, a group of two, a four-point line A → B
    // and a line from its third point (past the middle) to C.
    void build()
    {
        a = node({500, 40, 60, 30});
        b = node({40, 400, 60, 30});
        c = node({300, 300, 60, 30});
        d = node({600, 500, 60, 30});
        e = node({100, 100, 60, 30});
        first = node({200, 600, 60, 30});
        second = node({400, 640, 60, 30});
        subgraph = Subgraph::groupGraphics({first, second});
        ShapedGraphic* g1 = node({650, 200, 40, 40});
        ShapedGraphic* g2 = node({700, 260, 40, 40});
        group = Group::groupGraphics({g1, g2});
        carrier = connect(a, b, {{400, 150}, {200, 300}});
        hanging = add(line({carrier->pointAtIndex(2), c->bounds().center()}));
        attachTail(hanging, carrier, 2);
        attachHead(hanging, c);
        connect(a, d);
        connect(d, first);
        connect(c, second);
        connect(e, group.get());
        connect(b, e);
        settle();
    }
    QByteArray archive() const
    {
        const Ref<PropertyListExportContext> context = makeRef<PropertyListExportContext>(document.get());
        return PropertyList::writeXML(canvas->propertyListRepresentation(context.get()));
    }
    // Runs the canvas's layout as one undo step and waits for a Graphviz program to answer.
    Ref<LayoutManager> layOut(const Ref<LayoutManager>& engine, KMError* error)
    {
        engine->setModel(canvas.get());
        bool started = false;
        {
            const CanvasTest::UndoStep step(document.get());
            started = engine->layout(error);
        }
        const QDeadlineTimer limit(30000);
        while (started && engine->isRunning() && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return engine;
    }

    ShapedGraphic* a = nullptr;
    ShapedGraphic* b = nullptr;
    ShapedGraphic* c = nullptr;
    ShapedGraphic* d = nullptr;
    ShapedGraphic* e = nullptr;
    ShapedGraphic* first = nullptr;
    ShapedGraphic* second = nullptr;
    Ref<Subgraph> subgraph;
    Ref<Group> group;
    LineGraphic* carrier = nullptr;
    LineGraphic* hanging = nullptr;
};

} // namespace

TEST(LayoutUndo, UndoAndRedoOfEveryEngineRestoreTheArchiveByteForByte)
{
    for (const char* engineName : {"built-in", "dot", "neato"}) {
        const bool graphviz = QString::fromLatin1(engineName) != QLatin1String("built-in");
        if (graphviz && QStandardPaths::findExecutable(QString::fromLatin1(engineName)).isEmpty()) {
            ADD_FAILURE() << engineName << " is not installed";
            continue;
        }
        LayoutUndoCanvas f;
        f.build();
        if (graphviz)
            f.canvas->layoutInfo()->setLayoutEngine(QString::fromLatin1(engineName));
        f.settle();
        const QByteArray before = f.archive();

        KMError error;
        const Ref<LayoutManager> engine = f.layOut(graphviz ? LayoutManager::layoutManagerForModel(f.canvas.get())
                                                            : Ref<LayoutManager>(makeRef<LMHierarchical>()),
                                                   &error);
        ASSERT_TRUE(error.isNull()) << engineName << ": " << qPrintable(error.displayString());
        ASSERT_TRUE(engine->lastError().isNull()) << engineName << ": " << qPrintable(engine->lastError().displayString());
        const QByteArray after = f.archive();
        ASSERT_NE(after, before) << engineName << ": the layout moved nothing";
        // The subgraph's members keep their sizes.
        EXPECT_EQ(f.first->bounds().size(), QSizeF(60, 30)) << engineName;
        EXPECT_EQ(f.second->bounds().size(), QSizeF(60, 30)) << engineName;
        // The hanging line still hangs on an interior point of its carrier.
        const qint32 index = f.hanging->tail()->targetInfo();
        EXPECT_EQ(f.hanging->tail()->position(), 0.0f) << engineName;
        EXPECT_GE(index, 1) << engineName;
        EXPECT_LE(index, f.carrier->pointCount() - 2) << engineName;

        ASSERT_TRUE(f.undo()->canUndo()) << engineName;
        f.undo()->undo();
        EXPECT_EQ(QString::fromUtf8(f.archive()), QString::fromUtf8(before)) << engineName << ": undo";
        ASSERT_TRUE(f.undo()->canRedo()) << engineName;
        f.undo()->redo();
        EXPECT_EQ(QString::fromUtf8(f.archive()), QString::fromUtf8(after)) << engineName << ": redo";
        f.undo()->undo();
        EXPECT_EQ(QString::fromUtf8(f.archive()), QString::fromUtf8(before)) << engineName << ": undo after redo";
    }
}
