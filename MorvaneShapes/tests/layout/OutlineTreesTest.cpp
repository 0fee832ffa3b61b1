// Outline trees: the hierarchy a canvas's lines lay over its shapes, and the node operations
// (paths that wrap, moving nodes, change detection).
#include "LineTestSupport.h"

#include "layout/KMOutlineNode.h"
#include "layout/LMHierarchical.h"
#include "layout/LayoutManager.h"
#include "layout/OutlineInputs.h"

#include "document/KMLayer.h"
#include "graphics/Group.h"

#include <gtest/gtest.h>

using namespace LineTest;

namespace {

// Draws small canvases of shapes and attached lines, has LayoutManager turn them into a forest of
// outline nodes, and compares that forest as text. node() and connect() build the drawing;
// outline() and inputs() both gather the canvas's graphics anew at each call, so an edit shows in
// the next result. shapeOf() writes the forest as nested names, which makes parentage and sibling
// order part of each comparison. The tests of paths and moves need no canvas and work on a plain
// textTree().
struct OutlineCanvas : LineCanvas {
    OutlineGraphic* node(qreal x = 0)
    {
        return add(shape(QRectF(x, 0, 40, 20)));
    }
    // The attachments make the parent and child, tail to head; the centre points only give the
    // line its drawn course. A line must have both ends attached to count.
    LineGraphic* connect(Graphic* from, Graphic* to)
    {
        LineGraphic* l = add(line({from->bounds().center(), to->bounds().center()}));
        attachTail(l, from);
        attachHead(l, to);
        return l;
    }
    QList<Graphic*> all() const
    {
        QList<Graphic*> graphics;
        for (const Ref<Graphic>& g : canvas->graphics())
            graphics.append(g.get());
        return graphics;
    }
    QList<Ref<KMOutlineNode>> outline() const { return LayoutManager::outlineForGraphics(all(), canvas.get()); }
    OutlineInputs inputs() const { return OutlineInputs::of(all(), canvas.get()); }
};

// "A(B(C))" style text of a forest, naming graphics through names.
QString shapeOf(const QList<Ref<KMOutlineNode>>& nodes, const QHash<const Graphic*, QString>& names)
{
    QStringList parts;
    for (const Ref<KMOutlineNode>& node : nodes) {
        // A graphic without a name shows as "?", so an unexpected entry breaks the comparison
        // instead of going unnoticed.
        QString part = names.value(node->graphic(), QStringLiteral("?"));
        if (!node->children().isEmpty())
            part += QLatin1Char('(') + shapeOf(node->children(), names) + QLatin1Char(')');
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

// Each child's text is its original index, so the order after a move can be read straight from the
// texts.
Ref<KMOutlineNode> textTree(int childCount)
{
    Ref<KMOutlineNode> root = KMOutlineNode::createWithText("root");
    QList<Ref<KMOutlineNode>> children;
    for (int i = 0; i < childCount; ++i)
        children.append(KMOutlineNode::createWithText(QString::number(i)));
    root->setChildren(children);
    return root;
}

} // namespace

TEST(OutlineTrees, ACycleBecomesAChainInDrawnDirection)
{
    OutlineCanvas f;
    OutlineGraphic* a = f.node(0);
    OutlineGraphic* b = f.node(100);
    OutlineGraphic* c = f.node(200);
    f.connect(a, b);
    f.connect(b, c);
    // Closes the ring, so no shape is left without an incoming line to serve as the root. A is
    // taken as the root, and this line adds no second A below C.
    f.connect(c, a);
    const QHash<const Graphic*, QString> names{{a, "A"}, {b, "B"}, {c, "C"}};
    EXPECT_EQ(shapeOf(f.outline(), names), "A(B(C))");
}

TEST(OutlineTrees, ASharedChildStaysUnderItsFirstParent)
{
    OutlineCanvas f;
    OutlineGraphic* a = f.node(0);
    OutlineGraphic* b = f.node(100);
    OutlineGraphic* c = f.node(200);
    OutlineGraphic* lone = f.node(300);
    f.connect(a, c);
    // C now has two incoming lines but appears once, under A; B stays in the outline as a root
    // without children.
    f.connect(b, c);
    const QHash<const Graphic*, QString> names{{a, "A"}, {b, "B"}, {c, "C"}, {lone, "D"}};
    EXPECT_EQ(shapeOf(f.outline(), names), "A(C) B D");
}

TEST(OutlineTrees, LockedLayersAndFreeLinesAreLeftOut)
{
    OutlineCanvas f;
    OutlineGraphic* a = f.node(0);
    OutlineGraphic* b = f.node(100);
    f.connect(a, b);
    LineGraphic* dangling = f.add(line({{0, 0}, {50, 50}}));
    attachTail(dangling, b);
    const QHash<const Graphic*, QString> names{{a, "A"}, {b, "B"}};
    EXPECT_EQ(shapeOf(f.outline(), names), "A(B)");
    f.canvas->layers().first()->setIsLocked(true);
    EXPECT_TRUE(f.outline().isEmpty());
}

TEST(OutlineTrees, PointNodesAreNotOutlineEntries)
{
    // A line from A to B with a bend where another line, from C, is attached: the bend is a
    // graph node of its own but no outline entry; what hangs below it is left out with it.
    OutlineCanvas f;
    OutlineGraphic* a = f.node(0);
    OutlineGraphic* b = f.node(200);
    OutlineGraphic* c = f.node(100);
    LineGraphic* trunk = f.add(line({{20, 10}, {100, 80}, {220, 10}}));
    attachTail(trunk, a);
    attachHead(trunk, b);
    LineGraphic* branch = f.add(line({{120, 10}, {100, 80}}));
    attachTail(branch, c);
    attachHead(branch, trunk, 1);
    // Without a connection at point 1 the trunk would be a plain line from A to B, and the
    // expectation below would not be about bends at all.
    ASSERT_TRUE(trunk->isThereAConnectionAtIndex(1));
    const QHash<const Graphic*, QString> names{{a, "A"}, {b, "B"}, {c, "C"}};
    // B is not promoted to a root: it still has a parent in the graph, the bend, and is lost
    // together with it.
    EXPECT_EQ(shapeOf(f.outline(), names), "A C");
}

// An outline is not built again while its inputs stay equal: every edit that changes the tree
// must change them, and moving or resizing graphics must not.
TEST(OutlineTrees, InputsChangeWithEveryEditThatChangesTheTreeAndNotWithGeometry)
{
    struct Family : OutlineCanvas {
        // A(B(D) C) E: B's line to D has a bend, a line from C ends free.
        Family()
        {
            a = node(0), b = node(100), c = node(200), d = node(300), e = node(400);
            ab = connect(a, b);
            ac = connect(a, c);
            // Point 1, at (60, 80), is the bend that the last case in the table attaches a line
            // to.
            bend = add(line({{20, 10}, {60, 80}, {220, 10}}));
            attachTail(bend, b);
            attachHead(bend, d);
            free = add(line({{200, 10}, {250, 60}}));
            attachTail(free, c);
            names = {{a, "A"}, {b, "B"}, {c, "C"}, {d, "D"}, {e, "E"}};
        }
        OutlineGraphic *a, *b, *c, *d, *e;
        LineGraphic *ab, *ac, *bend, *free;
        QHash<const Graphic*, QString> names;
    };
    const struct {
        const char* edit;
        bool changesTree;
        std::function<void(Family&)> apply;
    } cases[] = {
        {"move a shape", false, [](Family& f) { f.b->moveBy(500, 300); }},
        {"resize a shape", false, [](Family& f) { f.c->setBounds(QRectF(10, 400, 90, 60)); }},
        {"move a line", false, [](Family& f) { f.ab->moveBy(7, 9); }},
        {"reconnect a head", true, [](Family& f) { attachHead(f.ac, f.d); }},
        {"end a free line on a shape", true, [](Family& f) { attachHead(f.free, f.e); }},
        {"remove a line", true, [](Family& f) { f.canvas->removeGraphic(f.ab); }},
        {"restack a child", true, [](Family& f) { f.canvas->moveGraphicToIndexLayer(f.b, 0, f.b->layer()); }},
        {"lock the layer", true, [](Family& f) { f.canvas->layers().first()->setIsLocked(true); }},
        {"group two children", true, [](Family& f) { Group::groupGraphics({f.b, f.c}); }},
        {"attach a line to a bend", true, [](Family& f) {
             // Once a line hangs on it, the bend stands between B and D as a node of its own, so D
             // drops out of the outline with it.
             attachHead(f.free, f.bend, 1);
             attachTail(f.free, f.a);
         }},
    };
    for (const auto& test : cases) {
        // Each case edits a fresh family, because the edits would otherwise build on one another.
        Family f;
        const OutlineInputs before = f.inputs();
        const QString tree = shapeOf(f.outline(), f.names);
        test.apply(f);
        const bool treeChanged = shapeOf(f.outline(), f.names) != tree;
        // First the table's flag is held against the real tree, then the inputs against the flag.
        // Inputs that stayed equal after a change of tree would leave a stale outline in use.
        EXPECT_EQ(treeChanged, test.changesTree) << test.edit << ": " << qPrintable(shapeOf(f.outline(), f.names));
        EXPECT_EQ(f.inputs() == before, !test.changesTree) << test.edit;
    }
}

TEST(OutlineTrees, PathsWrapAroundAndStopAtLeaves)
{
    const Ref<KMOutlineNode> root = textTree(3);
    // With three children, 5 wraps to 5 - 3 = 2 and -1 to the last, also 2. childAtIndex does not
    // wrap and gives null outside 0 to 2.
    EXPECT_EQ(root->outlineNodeAtIndexes({5}), root->childAtIndex(2));
    EXPECT_EQ(root->outlineNodeAtIndexes({-1}), root->childAtIndex(2));
    KMOutlineNode* leaf = root->childAtIndex(0);
    // A leaf has no children to wrap among, so the rest of the path is ignored and the leaf itself
    // is returned.
    EXPECT_EQ(leaf->outlineNodeAtIndexes({5, 7}), leaf);
    EXPECT_EQ(root->childAtIndex(3), nullptr);
    EXPECT_EQ(root->childAtIndex(-1), nullptr);
    EXPECT_EQ(root->childAtIndex(1)->indexesFromRoot(), QList<int>{1});
    EXPECT_EQ(leaf->rootNode(), root.get());
}

TEST(OutlineTrees, MovingUnderTheSameParent)
{
    const Ref<KMOutlineNode> root = textTree(3);
    const auto order = [&root] {
        QStringList texts;
        for (const Ref<KMOutlineNode>& child : root->children())
            texts.append(child->string());
        return texts.join(QLatin1Char(','));
    };
    // -1 means the end, and so does an index past it, like the 10 below: 0,1,2 becomes 1,2,0 and
    // then 2,0,1.
    root->childAtIndex(0)->moveToParentNode(root.get(), -1);
    EXPECT_EQ(order(), "1,2,0");
    root->childAtIndex(0)->moveToParentNode(root.get(), 10);
    EXPECT_EQ(order(), "2,0,1");
    root->childAtIndex(1)->moveToParentNode(root.get(), 1); // its own place: nothing changes
    EXPECT_EQ(order(), "2,0,1");
    root->childAtIndex(2)->moveToParentNode(root.get(), 0);
    EXPECT_EQ(order(), "1,2,0");

    const Ref<KMOutlineNode> other = KMOutlineNode::createWithText("other");
    // childAtIndex returns a bare pointer; this Ref keeps the node alive once it is detached from
    // both parents below.
    const Ref<KMOutlineNode> moved(root->childAtIndex(0));
    moved->moveToParentNode(other.get(), 0);
    EXPECT_EQ(order(), "2,0");
    EXPECT_EQ(other->childAtIndex(0), moved.get());
    EXPECT_EQ(moved->parentNode(), other.get());
    moved->moveToParentNode(nullptr, -1);
    EXPECT_TRUE(other->children().isEmpty());
    EXPECT_EQ(moved->parentNode(), nullptr);
}

TEST(OutlineTrees, EqualityFollowsGraphicsAndChildren)
{
    OutlineCanvas f;
    OutlineGraphic* a = f.node(0);
    OutlineGraphic* b = f.node(100);
    f.connect(a, b);
    // Two separate calls over the same graphics must compare equal, so equality cannot rest on the
    // nodes' identity.
    const QList<Ref<KMOutlineNode>> first = f.outline();
    const QList<Ref<KMOutlineNode>> second = f.outline();
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first[0]->isEqualToOutlineNode(second[0].get()));
    EXPECT_EQ(first[0]->itemWithGraphic(b), first[0]->childAtIndex(0));
    QList<Graphic*> graphics;
    first[0]->addGraphicsToArray(graphics);
    EXPECT_EQ(graphics, (QList<Graphic*>{a, b}));
    EXPECT_FALSE(first[0]->isEqualToOutlineNode(first[0]->childAtIndex(0)));
}
