// The diagramming tool on a canvas view with scripted events: what a click makes by the modifier
// keys (child, sibling, parent, spouse, top-level node), the lines it adds, centring, the move
// that follows, a click on a graphic, the cursors, and the divider's picture.
#include "graphics/Group.h" // the canvas view keeps weak references to groups

#include "ArchiveIdentifiers.h"
#include "CanvasViewTestSupport.h"
#include "ToolTestSupport.h"

#include "tools/KMDiagramTool.h"
#include "tools/KMDividerTool.h"
#include "tools/KMToolNotifications.h"

#include "layout/KMOutlineNode.h"
#include "layout/LayoutInfo.h"
#include "layout/LayoutManager.h"

#include "AppKit/ScriptedEventSource.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>

using namespace CanvasViewTest;

namespace {

// Three shapes for the tool to act on: R has a line to S and so is its parent, while T stands
// alone as another top-level node. The tool is called directly, and the view takes its further
// mouse events from the script.
struct DiagramFixture : ViewFixture {
    DiagramFixture() : ViewFixture(QSize(700, 600))
    {
        view->setEventSource(&events);
        // With automatic layout and styling off, a new node stays where the click put it, so the
        // tests can compare positions.
        canvas->layoutInfo()->setAutoLayout(0);
        canvas->layoutInfo()->setAutoStyle(false);
        r = add(rectangle({40, 40, 80, 40}));
        s = add(rectangle({40, 200, 80, 40}));
        t = add(rectangle({300, 200, 80, 40}));
        view->newLineBetweenTailAndHead(r, s);
        // The shapes and the line are setup; once they are off the undo stack, one undo after a
        // click takes back the click alone.
        document->undoManager()->removeAllActions();
    }
    // The events member is destroyed before the base fixture that holds the view, so the view must
    // let go of it here.
    ~DiagramFixture() { view->setEventSource(nullptr); }
    QByteArray archive() const { return PropertyList::writeXML(renumberedUndoableArchive(*document)); }
    // A press at the canvas point with the keys, released where it was pressed unless told.
    Graphic* click(QPointF at, ModifierFlags flags = {}, std::optional<QPointF> releaseAt = {})
    {
        const Event down = Event::mouse(EventType::LeftMouseDown, view->convertToWidget(at), flags);
        // The release is queued before mouseDown is called, because the tool follows the mouse
        // inside that call and needs an event to end on. A drag that a test queued earlier is read
        // before it.
        events.addEvent(Event::mouse(EventType::LeftMouseUp, view->convertToWidget(releaseAt.value_or(at)), flags));
        // The new node is found by comparison with this snapshot. Lines are left out, since a
        // click may add several along with the node; null means that no node was made.
        const QList<Graphic*> before = LayoutManager::rawGraphics(canvas->graphics());
        tool.mouseDown(down, view);
        QCoreApplication::processEvents();
        for (const Ref<Graphic>& g : canvas->graphics())
            if (!before.contains(g.get()) && !g->isConsideredALine())
                return g.get();
        return nullptr;
    }
    // Direction counts: a line from head to tail is not included, so the tests can tell a child
    // from a parent.
    int linesBetween(Graphic* tail, Graphic* head) const
    {
        int count = 0;
        for (const Ref<Graphic>& g : canvas->graphics())
            if (auto* l = dynamic_cast<LineGraphic*>(g.get()); l && l->tailGraphic() == tail && l->headGraphic() == head)
                ++count;
        return count;
    }
    // The returned pointer belongs to the tree under root. The caller supplies the Ref and must
    // keep it for as long as it uses the node.
    KMOutlineNode* nodeOf(Graphic* g, Ref<KMOutlineNode>& root) const
    {
        root = makeRef<KMOutlineNode>(nullptr);
        root->setChildren(LayoutManager::outlineForGraphics(LayoutManager::rawGraphics(canvas->graphics()), canvas.get()));
        return root->itemWithGraphic(g);
    }

    ScriptedEventSource events;
    KMDiagramTool tool;
    ShapedGraphic *r = nullptr, *s = nullptr, *t = nullptr;
};

} // namespace

TEST(KMDiagramToolTest, ModifierTableDecidesTheNewNodesRelationAndItsExtraLines)
{
    const QPointF empty(500, 450);
    // The numbers are exact counts for each direction. In the plain row, 1, 0, 1, 0 means one line
    // from R and one from T to the new node, and none back.
    const struct {
        const char* what;
        ModifierFlags flags;
        int fromR, toR;         // lines R → new, new → R
        int fromT, toT;         // lines T → new, new → T (T is the second selected)
        int sameRankAsR;        // 1 when the new node shares R's rank
    } cases[] = {
        {"plain: child of R, a line from T too", {}, 1, 0, 1, 0, 0},
        {"Option: sibling, no extra lines", ModifierFlag::Option, 0, 0, 0, 0, 0},
        {"Shift: parent of R, a line to T too", ModifierFlag::Shift, 0, 1, 0, 1, 0},
        {"Shift-Option: spouse", ModifierFlags(ModifierFlag::Shift) | ModifierFlag::Option, 1, 0, 0, 0, 1},
        {"Command: top level, every selected gets a line to it", ModifierFlag::Command, 1, 0, 1, 0, 0},
        {"Command-Shift: top level with a line to every selected", ModifierFlags(ModifierFlag::Command) | ModifierFlag::Shift, 0, 1, 0, 1, 0},
        {"Command-Shift-Option: spouse of the root", ModifierFlags(ModifierFlag::Command) | ModifierFlag::Shift | ModifierFlag::Option, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        DiagramFixture f;
        // R comes first in the selection and is the node the new one is related to; T shows what
        // happens to the others.
        f.selection()->selectGraphics({f.r, f.t});
        const QByteArray before = f.archive();
        Graphic* made = f.click(empty, c.flags);
        ASSERT_NE(made, nullptr) << c.what;
        EXPECT_EQ(f.linesBetween(f.r, made), c.fromR) << c.what;
        EXPECT_EQ(f.linesBetween(made, f.r), c.toR) << c.what;
        EXPECT_EQ(f.linesBetween(f.t, made), c.fromT) << c.what;
        EXPECT_EQ(f.linesBetween(made, f.t), c.toT) << c.what;
        const int rank = f.canvas->layoutInfo()->rankForGraphic(f.r);
        // The rank must be 0 or more as well as equal, or two graphics without a rank could pass
        // for sharing one.
        EXPECT_EQ(rank >= 0 && f.canvas->layoutInfo()->rankForGraphic(made) == rank, c.sameRankAsR == 1) << c.what;
        // Centred on the click, selected alone.
        EXPECT_EQ(made->bounds().center().toPoint(), empty.toPoint()) << c.what;
        EXPECT_EQ(f.selection()->selectedGraphics(), QList<Graphic*>{made}) << c.what;
        // Node, lines and placement must all go with a single undo, leaving the archive byte for
        // byte as before.
        f.document->undoManager()->undo();
        EXPECT_EQ(f.archive(), before) << c.what << ": one undo step";
    }
}

TEST(KMDiagramToolTest, OptionClickBesideASelectedTopLevelNodeMakesAnotherAfterIt)
{
    DiagramFixture f;
    // T has no lines, so it has no parent graphic, and its sibling has to hang directly from the
    // outline's root.
    f.selection()->selectGraphics({f.t});
    Graphic* made = f.click({500, 450}, ModifierFlag::Option);
    ASSERT_NE(made, nullptr);
    Ref<KMOutlineNode> root;
    KMOutlineNode* node = f.nodeOf(made, root);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parentNode(), root.get()) << "a top-level node";
    EXPECT_EQ(f.linesBetween(f.t, made), 0);
}

TEST(KMDiagramToolTest, NothingSelectedMakesAnUnconnectedNodeAndAClickOnAGraphicSelectsIt)
{
    DiagramFixture f;
    // Cursors are compared by the pixels of their pictures. With nothing selected, the view gets
    // the solo cursor.
    EXPECT_EQ(f.tool.cursorForGraphicView(f.view).qCursor().pixmap().toImage(), KMDiagramTool::diagramSoloCursor().qCursor().pixmap().toImage());
    Graphic* made = f.click({500, 450});
    ASSERT_NE(made, nullptr);
    for (Graphic* other : {static_cast<Graphic*>(f.r), static_cast<Graphic*>(f.s), static_cast<Graphic*>(f.t)}) {
        EXPECT_EQ(f.linesBetween(other, made), 0);
        EXPECT_EQ(f.linesBetween(made, other), 0);
    }
    // Taken after the first click, so it includes the new node. The null below rules out another
    // node, and the unchanged count rules out a new line too.
    const qsizetype count = f.canvas->graphicCount();
    EXPECT_EQ(f.click(f.s->bounds().center()), nullptr);
    EXPECT_EQ(f.canvas->graphicCount(), count);
    EXPECT_EQ(f.selection()->selectedGraphics(), QList<Graphic*>{f.s});
}

TEST(KMDiagramToolTest, TheNewNodeFollowsTheMouseUntilRelease)
{
    DiagramFixture f;
    f.selection()->selectGraphics({f.r});
    const QPointF at(500, 450);
    // Queued before click adds the release, so the tool sees press, drag, release.
    f.events.addEvent(Event::mouse(EventType::LeftMouseDragged, f.view->convertToWidget(at + QPointF(40, 20))));
    Graphic* made = f.click(at, {}, at + QPointF(40, 20));
    ASSERT_NE(made, nullptr);
    // The drag is 40 points to the right; passing the halfway mark, x 520, proves that the node
    // followed without fixing the exact spot where it lands.
    EXPECT_GT(made->bounds().center().x(), at.x() + 20) << "dragged on with the button still down";
    EXPECT_EQ(f.linesBetween(f.r, made), 1);
}

TEST(KMDiagramToolTest, CursorsFollowModifiersAndTheDividerItsPreference)
{
    const struct {
        ModifierFlags flags;
        bool selection;
        Cursor expected;
    } cases[] = {
        {{}, false, KMDiagramTool::diagramSoloCursor()},
        {ModifierFlag::Command, true, KMDiagramTool::diagramSoloCursor()},
        {ModifierFlag::Option, true, KMDiagramTool::diagramSiblingCursor()},
        {ModifierFlag::Shift, true, KMDiagramTool::diagramParentCursor()},
        {{}, true, KMDiagramTool::diagramChildCursor()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KMDiagramTool::cursorForModifiers(c.flags, c.selection).qCursor().pixmap().toImage(), c.expected.qCursor().pixmap().toImage());
    ToolDefaultsScope scope({{ToolDefaultsKeys::ExpandedTools, true}});
    KMDividerTool divider;
    // The same divider is asked again after the preference changes, so its picture must follow the
    // setting and not stay as first drawn.
    const QImage expanded = divider.image();
    scope.set(ToolDefaultsKeys::ExpandedTools, false);
    EXPECT_NE(divider.image(), expanded);
    EXPECT_TRUE(divider.isDivider());
    EXPECT_FALSE(divider.isReadOnly());
    EXPECT_EQ(divider.toolMask(), 0x2000u);
}
