/*
 * Checks when the thumbnails of canvases and layers are drawn, how often and at what size. Each
 * test makes an IconDrawingLog, which takes the place of the icon drawer and observes the change
 * notification, and then a fixture with a canvas. Asking for a picture, editing or discarding at
 * most queues a drawing; the event loop does the work, so a test calls idle() before it counts.
 * The log is declared before the fixture and so outlives it: canvases are destroyed while the
 * drawer is still in place.
 */
#include "CanvasTestSupport.h"

#include "document/KMLayer.h"

#include "Foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QHash>

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace {

// Records every thumbnail drawing the model asks for, by object and size.
struct IconDrawingLog {
    IconDrawingLog()
    {
        current = this;
        KMCanvas::setSidebarIconDrawer([](KMCanvas& canvas, QSizeF size) {
            // Logged before the null answer below, so a drawing that yields nothing still counts
            // as a drawing.
            current->drawings.append({&canvas, size});
            if (current->nothingToShow)
                return QImage();
            QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            return image;
        });
        NotificationCenter::defaultCenter().addObserver(this, KMCanvas::CanvasIconChangeNotification, nullptr,
                                                        [this](const Notification& n) { changes.append(n.sender); });
    }
    ~IconDrawingLog()
    {
        NotificationCenter::defaultCenter().removeObserver(this);
        // The drawer goes before the pointer it dereferences is cleared.
        KMCanvas::setSidebarIconDrawer(nullptr);
        current = nullptr;
    }
    // Compares addresses only; a layer can be counted too, since a KMLayer converts to a KMCanvas.
    int drawingsOf(const KMCanvas* canvas) const
    {
        return int(std::count_if(drawings.begin(), drawings.end(), [&](const auto& d) { return d.first == canvas; }));
    }
    static void idle()
    {
        // Two passes, so that work posted while the first one runs gets its turn as well.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The drawer lambda captures nothing and finds its log here, so one log may live at a time: a
    // second would take the drawings over and clear the pointer when it goes.
    static inline IconDrawingLog* current = nullptr;
    bool nothingToShow = false;
    QList<std::pair<const KMCanvas*, QSizeF>> drawings;
    QList<const void*> changes;
};

} // namespace

TEST(KMCanvasIcon, RequestsBeforeTheFirstDrawingGiveOneDrawingAtTheLargestSize)
{
    IconDrawingLog log;
    CanvasFixture f;
    EXPECT_TRUE(f.canvas->variableIconImage(32).isNull());
    // Raises the size of the drawing already queued from 32 to 64 and adds no second one.
    EXPECT_TRUE(f.canvas->variableIconImage(64).isNull());
    EXPECT_TRUE(f.canvas->willUpdateIcons());
    IconDrawingLog::idle();
    ASSERT_EQ(log.drawingsOf(f.canvas.get()), 1);
    EXPECT_EQ(log.drawings.first().second, QSizeF(64, 64));
    EXPECT_EQ(log.changes, QList<const void*>{f.canvas.get()});
    EXPECT_FALSE(f.canvas->willUpdateIcons());
    // The size never shrinks, and a kept picture is answered at once.
    EXPECT_EQ(f.canvas->variableIconImage(16).size(), QSize(64, 64));
    EXPECT_EQ(f.canvas->requestedVariableSize(), 64);
    IconDrawingLog::idle();
    EXPECT_EQ(log.drawingsOf(f.canvas.get()), 1);
}

// A sidebar repaints on every new thumbnail and asks for it while painting: a drawing that gave
// nothing must not be queued again by that request, or the idle loop never rests.
TEST(KMCanvasIcon, ADrawingWithNothingToShowIsAskedAgainOnlyAfterAChange)
{
    IconDrawingLog log;
    log.nothingToShow = true;
    CanvasFixture f;
    // Each turn stands for a repaint of the sidebar, which asks for the thumbnail as it paints.
    const auto repaintTurns = [&f] {
        for (int turn = 0; turn < 5; ++turn) {
            EXPECT_TRUE(f.canvas->variableIconImage(64).isNull());
            IconDrawingLog::idle();
        }
    };
    repaintTurns();
    EXPECT_EQ(log.drawingsOf(f.canvas.get()), 1);
    EXPECT_FALSE(f.canvas->willUpdateIcons());
    // Forgets that the last drawing gave nothing, so the next five turns add one drawing: 1 + 1 =
    // 2.
    f.canvas->discardCachedIcon();
    repaintTurns();
    EXPECT_EQ(log.drawingsOf(f.canvas.get()), 2);
}

TEST(KMCanvasIcon, DiscardingAThumbnailNeverShownQueuesNothing)
{
    IconDrawingLog log;
    CanvasFixture f;
    KMLayer* layer = f.canvas->layers().first().get();
    f.canvas->discardCachedIcon();
    layer->discardCachedIcon();
    EXPECT_FALSE(f.canvas->willUpdateIcons());
    EXPECT_FALSE(layer->willUpdateIcons());
    IconDrawingLog::idle();
    EXPECT_TRUE(log.drawings.isEmpty());
    EXPECT_TRUE(log.changes.isEmpty());
}

TEST(KMCanvasIcon, TenEditsInOneEventRedrawTheCanvasAndItsLayerOnceAndKeepTheOldPictureMeanwhile)
{
    IconDrawingLog log;
    CanvasFixture f;
    KMLayer* layer = f.canvas->layers().first().get();
    Ref<Graphic> g = box("a", QRectF(10, 10, 20, 20));
    f.canvas->insertGraphic(g, 0, nullptr);
    f.canvas->variableIconImage(48);
    layer->variableIconImage(48);
    IconDrawingLog::idle();
    // One drawing for the canvas and one for its layer. Both lists are then cleared, so the counts
    // below come from the edits alone.
    ASSERT_EQ(log.drawings.size(), 2);
    log.drawings.clear();
    log.changes.clear();

    // Step 0 sets the bounds the box already has; steps 1 to 9 take it to x = 19, all before the
    // event loop runs.
    for (int step = 0; step < 10; ++step)
        g->setBounds(QRectF(10 + step, 10, 20, 20));
    EXPECT_TRUE(f.canvas->willUpdateIcons());
    EXPECT_TRUE(layer->willUpdateIcons());
    EXPECT_FALSE(f.canvas->cachedIcon().isNull()); // the old picture stays on show
    IconDrawingLog::idle();
    EXPECT_EQ(log.drawingsOf(f.canvas.get()), 1);
    EXPECT_EQ(log.drawingsOf(layer), 1);
    EXPECT_EQ(log.changes.count(f.canvas.get()), 1);
    EXPECT_EQ(log.changes.count(layer), 1);
}

TEST(KMCanvasIcon, AMasterCanvasDiscardReachesTheCanvasesThatShowIt)
{
    IconDrawingLog log;
    CanvasFixture f;
    SharedMaster shared(f);
    // Each canvas is asked for its picture first, because discarding one that was never shown
    // queues nothing.
    for (KMModel* canvas : {shared.master.get(), f.canvas.get(), shared.other.get()})
        canvas->variableIconImage(32);
    IconDrawingLog::idle();
    log.drawings.clear();
    shared.master->discardCachedIcon();
    IconDrawingLog::idle();
    EXPECT_EQ(log.drawingsOf(shared.master.get()), 1);
    EXPECT_EQ(log.drawingsOf(f.canvas.get()), 1);
    EXPECT_EQ(log.drawingsOf(shared.other.get()), 1);
}

TEST(KMCanvasIcon, ACanvasDestroyedWithADrawingQueuedIsNotDrawn)
{
    IconDrawingLog log;
    {
        // The inner scope destroys the canvas while its request is pending; a drawing made after
        // that would hand the drawer a dangling reference.
        CanvasFixture f;
        f.canvas->variableIconImage(32);
    }
    IconDrawingLog::idle();
    EXPECT_TRUE(log.drawings.isEmpty());
}
