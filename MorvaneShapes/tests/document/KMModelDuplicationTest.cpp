// Copies of graphics made for a canvas: connected among themselves as the originals were, each
// on its original's layer, and not on the canvas until someone inserts them.
#include "CanvasTestSupport.h"

#include "graphics/Connection.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"

#include <gtest/gtest.h>

using namespace CanvasTest;

// Two shapes joined by a line are copied together, so the copied line has copies of both its ends
// to attach to.
TEST(KMModel, DuplicatedGraphicsAreConnectedAmongThemselvesAndLeftOffTheCanvas)
{
    CanvasFixture f;
    Ref<ShapedGraphic> a = Graphic::create<ShapedGraphic>();
    a->reallySetBounds({0, 0, 40, 40});
    Ref<ShapedGraphic> b = Graphic::create<ShapedGraphic>();
    b->reallySetBounds({100, 0, 40, 40});
    f.canvas->addGraphicToFirstVisibleUnlockedLayer(a);
    f.canvas->addGraphicToFirstVisibleUnlockedLayer(b);
    Ref<LineGraphic> line = Graphic::create<LineGraphic>();
    // The line runs between the centres of the shapes: a spans 0 to 40 in both directions, and b
    // spans 100 to 140 across.
    line->addPoint({20, 20});
    line->addPoint({120, 20});
    line->setTail(a->newConnectionAtPoint({20, 20}, 0));
    line->setHead(b->newConnectionAtPoint({120, 20}, 0));
    f.canvas->addGraphicToFirstVisibleUnlockedLayer(line);
    const qsizetype before = f.canvas->graphicCount();

    // The copies come back in the order of this list, which is why copies[0] and copies[1] can be
    // taken below as the copies of a and b.
    const QList<Graphic*> originals{a.get(), b.get(), line.get()};
    const QList<Ref<Graphic>> copies = f.canvas->duplicatedGraphics(originals);
    ASSERT_EQ(copies.size(), 3);
    EXPECT_EQ(f.canvas->graphicCount(), before);
    for (qsizetype k = 0; k < copies.size(); ++k) {
        EXPECT_NE(copies[k].get(), originals[k]);
        // A copy already answers with its original's layer although it is not in the graphics
        // list, so having a layer does not mean being on the canvas.
        EXPECT_EQ(copies[k]->layer(), originals[k]->layer());
        EXPECT_FALSE(copies[k]->isInGraphicsList());
        EXPECT_EQ(copies[k]->bounds(), originals[k]->bounds());
    }
    auto* copiedLine = dynamic_cast<LineGraphic*>(copies[2].get());
    ASSERT_NE(copiedLine, nullptr);
    EXPECT_EQ(copiedLine->tailGraphic(), copies[0].get());
    EXPECT_EQ(copiedLine->headGraphic(), copies[1].get());
    // The originals keep their own line.
    EXPECT_EQ(line->tailGraphic(), a.get());
    EXPECT_EQ(line->headGraphic(), b.get());
}
