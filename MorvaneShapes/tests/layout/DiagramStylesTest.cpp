// Diagram styles by outline depth: a graphic takes the look of the sample at its place, keeps
// what the user changed since its last styling, is taken over in full when its style is applied
// again, and is left alone when locked.
#include "CanvasTestSupport.h"

#include "graphics/ShapedGraphic.h"
#include "layout/KMOutlineNode.h"
#include "layout/LayoutInfo.h"
#include "layout/LayoutManager.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/Color.h"

#include <gtest/gtest.h>

namespace {

const Color kGreen = Color::colorWithCalibratedRed(0, 1, 0);
const Color kBlue = Color::colorWithCalibratedRed(0, 0, 1);

Ref<ShapedGraphic> shaped(const QRectF& bounds = QRectF(0, 0, 60, 30))
{
    Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
    g->reallySetBounds(bounds);
    return g;
}

// A root standing for no graphic over a chain of nodes for the graphics, each under the previous.
Ref<KMOutlineNode> chain(const QList<Graphic*>& graphics)
{
    const Ref<KMOutlineNode> root = makeRef<KMOutlineNode>(nullptr);
    KMOutlineNode* parent = root.get();
    for (Graphic* graphic : graphics) {
        const Ref<KMOutlineNode> node = makeRef<KMOutlineNode>(graphic);
        parent->setChildren({node});
        parent = node.get();
    }
    return root;
}

struct Styles {
    // The old sample: the look the canvas's graphics have now. The new sample: blue, 3 points.
    Ref<ShapedGraphic> oldTop = shaped();
    Ref<ShapedGraphic> newTop = shaped(QRectF(0, 0, 90, 40));
    Ref<ShapedGraphic> newChild = shaped();
    Ref<KMOutlineNode> oldRoot = chain({oldTop.get()});
    Ref<KMOutlineNode> newRoot = chain({newTop.get(), newChild.get()});
    Styles()
    {
        newTop->style()->fillStyle()->setColor(kBlue);
        newTop->style()->strokeStyle()->setLineWidth(3);
    }
    void apply(KMOutlineNode* canvasRoot, KMOutlineNode* previousRoot)
    {
        LayoutManager::updateStyle(LayoutManager::RecordPrototypes, previousRoot, canvasRoot);
        LayoutManager::updateStyle(LayoutManager::Restyle, newRoot.get(), canvasRoot);
        LayoutManager::updateStyle(LayoutManager::ClearPrototypes, nullptr, canvasRoot);
    }
};

} // namespace

TEST(DiagramStyles, AUserFillSurvivesANewStyle)
{
    Styles styles;
    const Ref<ShapedGraphic> top = shaped();
    top->style()->fillStyle()->setColor(kGreen); // the user's change since the old style
    const Ref<KMOutlineNode> root = chain({top.get()});
    styles.apply(root.get(), styles.oldRoot.get());
    EXPECT_EQ(top->style()->fillStyle()->color(), kGreen);
    EXPECT_EQ(top->style()->strokeStyle()->lineWidth(), 3.0f);
    EXPECT_EQ(top->bounds().size(), QSizeF(90, 40)); // its size was the old sample's
    EXPECT_EQ(top->prototype(), nullptr);
}

TEST(DiagramStyles, ReapplyingTakesEveryAspectAndSkipsLockedGraphics)
{
    Styles styles;
    const Ref<ShapedGraphic> top = shaped(QRectF(0, 0, 10, 10));
    const Ref<ShapedGraphic> locked = shaped();
    top->style()->fillStyle()->setColor(kGreen);
    locked->setIsLocked(true);
    const Ref<KMOutlineNode> root = chain({top.get(), locked.get()});
    styles.apply(root.get(), nullptr); // the same style again: no previous style
    EXPECT_EQ(top->style()->fillStyle()->color(), kBlue);
    EXPECT_EQ(top->bounds().size(), QSizeF(90, 40));
    EXPECT_NE(locked->style()->fillStyle()->color(), kBlue);
    EXPECT_EQ(locked->style()->strokeStyle()->lineWidth(), styles.newChild->style()->strokeStyle()->lineWidth());
    EXPECT_NE(locked->style()->strokeStyle()->lineWidth(), 3.0f);
}

TEST(DiagramStyles, PreservedSizesAndResizedShapesKeepTheirSize)
{
    CanvasTest::CanvasFixture f;
    Styles styles;
    const Ref<ShapedGraphic> resized = shaped(QRectF(0, 0, 70, 70)); // the user resized it
    f.canvas->addGraphicToFirstVisibleUnlockedLayer(resized);
    Ref<KMOutlineNode> root = chain({resized.get()});
    styles.apply(root.get(), styles.oldRoot.get());
    EXPECT_EQ(resized->bounds().size(), QSizeF(70, 70));

    const Ref<ShapedGraphic> kept = shaped();
    f.canvas->addGraphicToFirstVisibleUnlockedLayer(kept);
    f.canvas->layoutInfo()->setAutoApplyStyleOnly(true);
    root = chain({kept.get()});
    styles.apply(root.get(), styles.oldRoot.get());
    EXPECT_EQ(kept->bounds().size(), QSizeF(60, 30));
    EXPECT_EQ(kept->style()->fillStyle()->color(), kBlue);
}
