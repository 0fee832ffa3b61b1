// The outline tab of a shown document window: the tree built from the canvas and kept when it
// has not changed, the selection kept in step both ways, automatic layout after structural
// changes, new topics with their graphics, lines and canvas order, moves, deletes, copy and paste
// of outliner items and rows, what forged pasteboards do, and that each edit is one undo step.
#include "ArchiveIdentifiers.h"
#include "ShellTestSupport.h"

#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "tools/KMShapeTool.h"
#include "tools/KMToolManager.h"
#include "window/KMOutlineCell.h"
#include "window/KMOutlineSidebarController.h"
#include "window/KMOutlineTextView.h"
#include "window/KMOutlineView.h"
#include "window/MorvaneWindowController.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/Subgraph.h"
#include "layout/KMOutlineNode.h"
#include "layout/KMOutlinerXMLConverter.h"
#include "layout/LayoutInfo.h"
#include "lines/LineGraphic.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/Pasteboard.h"
#include "AppKit/Window.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/QueuedCalls.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {


// A null graphic, a graphic that is no ShapedGraphic and a shape without a text area all give a
// null string, so a comparison with an expected text fails instead of crashing.
QString textOf(Graphic* graphic)
{
    auto* shape = dynamic_cast<ShapedGraphic*>(graphic);
    return shape && shape->textArea() ? shape->textArea()->contents()->string() : QString();
}

// A shown window whose canvas starts empty with automatic layout off, the outline tab showing.
struct OutlineWindow : ShownDocument {
    // The canvas is emptied with undo registration off, so no test can undo its way back to the
    // graphics the document opened with. The outline controller is looked up only after that, and
    // settle() comes last so that a test starts with the outline already listing the empty canvas.
    OutlineWindow()
    {
        UndoManager* undo = document->undoManager();
        undo->disableUndoRegistration();
        for (const Ref<Graphic>& graphic : canvas()->graphics())
            canvas()->removeGraphic(graphic.get());
        // With 0 no layout is queued after a structural change, so graphics stay where a test puts
        // them. The layout test sets 2 itself.
        canvas()->layoutInfo()->setAutoLayout(0);
        canvas()->layoutInfo()->setAutoStyle(false);
        undo->enableUndoRegistration();
        // Drops whatever is still on the undo stack, so the first undo in a test takes back that
        // test's own edit.
        document->clearUndo();
        outline = KMOutlineSidebarController::controllerOfWindow(controller);
        view = outline->outlineView();
        controller->listOutlineTabView()->setCurrentIndex(MorvaneWindowController::kOutlineTab);
        settle();
    }
    // Handling one event can queue further work, such as a selection change that follows an
    // outline update, so the loop runs several times. Four passes are a fixed number and not a
    // wait until the queue is empty. It is static so that a test can use it without this fixture.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // The accessors return borrowed pointers and look them up anew at each call. The canvas is the
    // document's first model, so the helpers below work on that one only.
    KMModel* canvas() const { return document->models().first().get(); }
    GraphicView* canvasView() const { return controller->graphicView(); }
    KMSelection* selection() const { return canvasView()->selection(); }
    UndoManager* undo() const { return document->undoManager(); }
    // Setup that is no undo step.
    template <typename F>
    void quietly(F&& f)
    {
        // Registration is off only while f runs. Work that f queued runs in settle() with
        // registration on again and may record steps, which is why clearUndo() must come last.
        // With the last two calls swapped, a late step could be taken for part of the test's edit.
        undo()->disableUndoRegistration();
        f();
        undo()->enableUndoRegistration();
        settle();
        document->clearUndo();
    }
    // The pointer returned is borrowed: once the local Ref is gone, the canvas holds the shape. A
    // test that takes the shape off the canvas and goes on using it must take a Ref first, as the
    // subgraph test does.
    ShapedGraphic* shape(const QString& text, QPointF at)
    {
        Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
        g->reallySetBounds(QRectF(at, QSizeF(80, 30)));
        canvas()->addGraphicToFirstVisibleUnlockedLayer(g);
        g->textArea()->setContents(text);
        return g.get();
    }
    // The direction matters, because the outline reads the tail as the parent and the head as the
    // child.
    LineGraphic* connect(Graphic* tail, Graphic* head) { return canvasView()->newLineBetweenTailAndHead(tail, head); }
    // A(B, C), D — A's children B and C, D alone.
    void buildFamily()
    {
        // The order of creation is part of the setup: siblings are listed in canvas order, so B
        // comes before C and D is the last top-level topic. The rows are then A, B, C, D.
        quietly([this] {
            a = shape("A", {200, 20}), b = shape("B", {100, 120}), c = shape("C", {300, 120}), d = shape("D", {500, 20});
            connect(a, b);
            connect(a, c);
        });
        // Rebuilds the tree at once, so that node() finds the four topics without waiting for a
        // queued update.
        outline->forceUpdate();
    }
    // Searches the tree as it is now. A rebuild may replace nodes, so the tests ask again after
    // forceUpdate() instead of keeping a node pointer across it.
    KMOutlineNode* node(Graphic* g) const { return outline->rootNode()->itemWithGraphic(g); }
    QList<LineGraphic*> linesFrom(Graphic* tail, Graphic* head) const
    {
        QList<LineGraphic*> lines;
        // Both ends must match in the given direction: a line from B to A is not counted for
        // linesFrom(a, b). Callers check the size before they take first(), or rely on
        // buildFamily() having made the line.
        for (const Ref<Graphic>& g : canvas()->allGraphics())
            if (auto* line = dynamic_cast<LineGraphic*>(g.get()); line && line->tailGraphic() == tail && line->headGraphic() == head)
                lines.append(line);
        return lines;
    }
    // The edit, then its undo: the archive is what it was (a graphic that comes back takes a
    // fresh identifier, so identifiers are compared by what they name).
    void expectOneUndoStep(const std::function<void()>& edit, const char* what)
    {
        // The archive is compared as XML text, so a difference in any archived value counts, not
        // only in the graphics a test looks at.
        const QByteArray before = PropertyList::writeXML(renumberedUndoableArchive(*document));
        edit();
        // Queued work that belongs to the edit has to run before the comparison and the undo.
        // Otherwise it would run after the undo and change the restored document.
        settle();
        // Without this check an edit that did nothing would pass, since the archive would be equal
        // before and after. A failure leaves only this helper, and the calling test goes on.
        ASSERT_NE(PropertyList::writeXML(renumberedUndoableArchive(*document)), before) << what << ": the edit changed nothing";
        // Exactly one undo. An edit that had left two steps would be only half taken back, and the
        // last comparison would show it.
        undo()->undo();
        settle();
        EXPECT_EQ(PropertyList::writeXML(renumberedUndoableArchive(*document)), before) << what << ": one undo step restores the archive";
    }

    KMOutlineSidebarController* outline = nullptr;
    KMOutlineView* view = nullptr;
    // Set by buildFamily() and null until then, so a test that does not call it must not use them.
    ShapedGraphic *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
};

} // namespace

TEST(OutlineSidebar, EmptyCanvasGivesARootWithoutChildrenAndTypingDoesNotRebuild)
{
    OutlineWindow w;
    ASSERT_TRUE(w.outline->areWeVisible());
    ASSERT_NE(w.outline->rootNode(), nullptr);
    EXPECT_TRUE(w.outline->rootNode()->children().isEmpty());
    // A null item stands for the root. Index 0 is already past the end of its empty child list,
    // and the answer is null.
    EXPECT_EQ(w.outline->outlineChildOfItem(w.view, 0, nullptr), nullptr);

    w.buildFamily();
    // Four rows for A, B, C and D: the children of A are showing without anything having been
    // opened.
    ASSERT_EQ(w.view->visibleCells().size(), 4);
    // Kept only to compare addresses: a tree rebuilt with equal contents would have another root
    // and other cells, and the checks below would fail.
    const KMOutlineCell* firstRow = w.view->cellForRow(0);
    const KMOutlineNode* root = w.outline->rootNode();
    // An unchanged rebuild keeps the tree and the rows; a changed text is read again.
    w.quietly([&] { w.a->textArea()->setContents(QStringLiteral("A2")); });
    w.outline->forceUpdate();
    EXPECT_EQ(w.outline->rootNode(), root);
    EXPECT_EQ(w.view->cellForRow(0), firstRow);

    // Typing into the row of A changes A's graphic; no rebuild is queued for it.
    w.view->editRow(0, nullptr);
    ASSERT_NE(w.view->textEditor(), nullptr);
    // Anything that opening the editor has queued must be done before the key is sent. Only then
    // can a pending update be put down to the keystroke.
    w.settle();
    ASSERT_FALSE(w.outline->updatePending());
    auto* editor = dynamic_cast<KMOutlineTextView*>(w.view->textEditor());
    ASSERT_NE(editor, nullptr);
    // Puts the insertion point behind "A2", so the typed x gives "A2x" whatever the editor
    // selected when it opened.
    editor->moveToEndOfDocument();
    editor->keyDown(Event::key(EventType::KeyDown, u'x'));
    EXPECT_FALSE(w.outline->updatePending()) << "the change comes from the topic being typed";
    // Read before endEditing(), so it shows that the graphic takes the text with the keystroke and
    // not only when editing ends.
    EXPECT_EQ(textOf(w.a), QStringLiteral("A2x"));
    w.view->endEditing();
}

TEST(OutlineSidebar, AWindowOpeningOnTheOutlineTabListsItsCanvasWithoutATabSwitch)
{
    // A plain ShownDocument is used because OutlineWindow selects the outline tab itself, which is
    // the very step this test has to do without.
    ShownDocument shown; // a rectangle and an oval
    ASSERT_EQ(shown.controller->listOutlineTabView()->currentIndex(), MorvaneWindowController::kOutlineTab);
    OutlineWindow::settle();
    KMOutlineSidebarController* outline = KMOutlineSidebarController::controllerOfWindow(shown.controller);
    ASSERT_TRUE(outline && outline->areWeVisible());
    ASSERT_NE(outline->rootNode(), nullptr);
    // Without a line between them, the two shapes are both top-level topics.
    EXPECT_EQ(outline->rootNode()->children().size(), 2);
}

TEST(OutlineSidebar, SelectionFollowsBothWaysAndTwoTopicsSelectTheirLine)
{
    OutlineWindow w;
    w.buildFamily();
    // This direction starts in the outline, and the canvas selection follows after the event loop
    // has run.
    w.view->setSelectedItems({w.node(w.a), w.node(w.b)});
    w.settle();
    const QList<Graphic*> selected = w.selection()->selectedGraphics();
    EXPECT_TRUE(selected.contains(w.a));
    EXPECT_TRUE(selected.contains(w.b));
    ASSERT_EQ(w.linesFrom(w.a, w.b).size(), 1);
    EXPECT_TRUE(selected.contains(w.linesFrom(w.a, w.b).first())) << "the line between two selected topics";
    // C is not selected, so the line from A to C has only one selected end and is left out.
    EXPECT_FALSE(selected.contains(w.linesFrom(w.a, w.c).first()));

    // Now the canvas leads. D has no lines, and comparing the whole list below also shows that A
    // and B are no longer selected in the outline.
    w.selection()->clearAndSelectGraphics({w.d});
    w.settle();
    EXPECT_EQ(w.view->selectedItems(), QList<KMOutlineNode*>{w.node(w.d)});
}

TEST(OutlineSidebar, AutomaticLayoutTwoLaysOutOnceAfterTheEventEvenHiddenAndZeroNever)
{
    OutlineWindow w;
    // Leaving the outline tab makes the controller invisible, so the layout queued below cannot
    // depend on the outline showing.
    w.controller->listOutlineTabView()->setCurrentIndex(MorvaneWindowController::kListTab);
    w.settle();
    ASSERT_FALSE(w.outline->areWeVisible());
    ShapedGraphic *one = nullptr, *two = nullptr, *three = nullptr;
    // The mode and the shapes are set up in quietly() because its settle() runs whatever they
    // queue. The checks after the two connections then see only what the connections caused.
    w.quietly([&] {
        w.canvas()->layoutInfo()->setAutoLayout(2);
        one = w.shape("one", {10, 10});
        two = w.shape("two", {10, 100});
        three = w.shape("three", {10, 200});
    });
    // Two lines connected in one event change the structure twice: one layout queued.
    w.connect(one, two);
    w.connect(one, three);
    // The pending state and the queue are both read before any event is processed. After settle()
    // both must be empty, which shows that the call ran and did not queue itself again.
    EXPECT_TRUE(w.outline->layoutPending());
    EXPECT_TRUE(hasQueuedCall(w.outline, QStringLiteral("_layoutTheGraphics")));
    w.settle();
    EXPECT_FALSE(w.outline->layoutPending());
    EXPECT_FALSE(hasQueuedCall(w.outline, QStringLiteral("_layoutTheGraphics")));
    // The layout pass uses up the structural flag. Left set, it would make a later change that is
    // not structural look like one.
    EXPECT_FALSE(w.canvas()->structuralChangeOccurred());

    w.quietly([&] { w.canvas()->layoutInfo()->setAutoLayout(0); });
    w.connect(two, three);
    EXPECT_FALSE(w.outline->layoutPending());
    EXPECT_FALSE(hasQueuedCall(w.outline, QStringLiteral("_layoutTheGraphics")));
    // Read without a settle() in between, so with automatic layout off the flag is cleared while
    // the change itself is handled, not by a later pass.
    EXPECT_FALSE(w.canvas()->structuralChangeOccurred()) << "the structural flag is cleared";
}

TEST(OutlineSidebar, NewChildrenTakeTheirPlaceInCanvasOrderWithLinesFromTheParent)
{
    OutlineWindow w;
    w.buildFamily();
    KMOutlineNode* a = w.node(w.a);
    // First child: just behind the former first child.
    KMOutlineNode* first = w.outline->outlineCreateNewItemAsChildOfItem(w.view, 0, a);
    ASSERT_NE(first, nullptr);
    // A higher index is further back on the canvas and earlier in the outline. If B is at 3, the
    // new first child is at 4.
    EXPECT_EQ(w.canvas()->indexOfGraphic(first->graphic()), w.canvas()->indexOfGraphic(w.b) + 1);
    EXPECT_EQ(w.linesFrom(w.a, first->graphic()).size(), 1);
    // The tree already has the new node in place when the call returns, before any rebuild.
    EXPECT_EQ(a->children().first().get(), first);
    w.settle();
    // A child at 2 (after B): just in front of child 1.
    w.outline->forceUpdate();
    // Looked up again because the rebuild may have replaced the node fetched above.
    a = w.node(w.a);
    // The children are now the new topic, B and C, so index 1 is B, and a child inserted at 2
    // belongs between B and C.
    Graphic* childOne = a->children().at(1)->graphic();
    KMOutlineNode* later = w.outline->outlineCreateNewItemAsChildOfItem(w.view, 2, a);
    ASSERT_NE(later, nullptr);
    // The mirror image of the first case: the topic after B has the next lower index. With B at 3
    // it is at 2, the place directly in front of B.
    EXPECT_EQ(w.canvas()->indexOfGraphic(later->graphic()) + 1, w.canvas()->indexOfGraphic(childOne));
    EXPECT_EQ(w.selection()->selectedGraphics(), QList<Graphic*>{later->graphic()});
}

TEST(OutlineSidebar, ParentSpouseAndSubgraphMemberRelations)
{
    OutlineWindow w;
    w.buildFamily();
    // Parent of B: a new top-level topic with a line to B.
    KMOutlineNode* parent = w.outline->outlineCreateParentOfItem(w.view, w.node(w.d));
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(w.linesFrom(parent->graphic(), w.d).size(), 1);
    // D is a top-level topic, so its new parent takes a place directly under the root.
    EXPECT_EQ(parent->parentNode(), w.outline->rootNode());
    w.settle();
    // Spouse of A: a line from A, and the same rank.
    w.outline->forceUpdate();
    KMOutlineNode* spouse = w.outline->outlineCreateSpouseOfItem(w.view, w.node(w.a));
    ASSERT_NE(spouse, nullptr);
    EXPECT_EQ(w.linesFrom(w.a, spouse->graphic()).size(), 1);
    const int rank = w.canvas()->layoutInfo()->rankForGraphic(w.a);
    // Equal ranks alone would prove little, since both graphics could give the same negative
    // number. The check that A's rank is at least 0 comes first.
    EXPECT_GE(rank, 0);
    EXPECT_EQ(w.canvas()->layoutInfo()->rankForGraphic(spouse->graphic()), rank);
    EXPECT_EQ(w.outline->outlineCreateSpouseOfItem(w.view, nullptr), nullptr);
}

TEST(OutlineSidebar, SubgraphTopicsMembersHaveNoLineWhileTabMakesAChildWithALine)
{
    OutlineWindow w;
    Subgraph* group = nullptr;
    ShapedGraphic* inside = nullptr;
    ShapedGraphic* loose = nullptr;
    ShapedGraphic* before = nullptr;
    w.quietly([&] {
        inside = w.shape("inside", {20, 20});
        Ref<Subgraph> made = Graphic::create<Subgraph>();
        // Removing the shape would otherwise destroy it before setGraphics() could take it over.
        const Ref<Graphic> held(inside); // the canvas held the only reference
        w.canvas()->removeGraphic(inside);
        made->setGraphics({held});
        w.canvas()->addGraphicToFirstVisibleUnlockedLayer(made);
        group = made.get();
        // Added right after the subgraph so that its row follows the subgraph's. Tab makes a topic
        // a child of the sibling above it, so this order decides which parent it gets.
        before = w.shape("before", {300, 20});
        loose = w.shape("loose", {300, 200});
    });
    w.outline->forceUpdate();
    KMOutlineNode* groupNode = w.node(group);
    ASSERT_NE(groupNode, nullptr);
    // A member of the subgraph: among its members, without a line.
    KMOutlineNode* member = KMOutlineSidebarController::createNode(KMOutlineSidebarController::MemberRelation, groupNode,
                                                                   groupNode->children().size(), w.canvasView());
    ASSERT_NE(member, nullptr);
    // Membership shows in group(), while a child relation shows as a line. The test checks both
    // each time to tell the two relations apart.
    EXPECT_EQ(member->graphic()->group(), group);
    EXPECT_TRUE(w.linesFrom(group, member->graphic()).isEmpty());
    w.settle();

    // Dropping "loose" on the subgraph topic makes it a member, without a line.
    w.outline->forceUpdate();
    // The null old parent means the top level, and -1 puts the topic after the existing members.
    w.outline->outlineParentItemMoveChildrenToNewParentItemBeforeIndex(w.view, nullptr, {w.node(loose)}, w.node(group), -1);
    EXPECT_EQ(loose->group(), group);
    EXPECT_TRUE(w.linesFrom(group, loose).isEmpty());
    w.settle();

    // Tab on the row after the subgraph's row (indenting) makes it a child with a line.
    w.outline->forceUpdate();
    w.view->reloadData();
    KMOutlineCell* row = w.view->visibleCellForGraphic(before);
    ASSERT_NE(row, nullptr);
    KMOutlineCell* groupRow = w.view->visibleCellForGraphic(group);
    ASSERT_NE(groupRow, nullptr);
    // Indenting needs the two rows to be siblings. If this did not hold, the missing line below
    // would say nothing about Tab.
    ASSERT_EQ(row->parent(), groupRow->parent());
    w.view->setSelectedItems({row->item()});
    QTest::keyClick(w.view, Qt::Key_Tab);
    w.settle();
    EXPECT_EQ(w.linesFrom(group, before).size(), 1) << "a child with a line";
    EXPECT_EQ(w.undo()->undoActionName(), QStringLiteral("Indent"));
}

TEST(OutlineSidebar, NewTopicWithoutStylePrototypeIsTheShapeToolsCopyOfOneHundredByFifty)
{
    OutlineWindow w;
    // The new topic is a copy of this tool's shape, so without the tool the size checked below
    // would have no source.
    ASSERT_NE(KMToolManager::sharedToolManager().firstToolOfClass<KMShapeTool>(), nullptr);
    KMOutlineNode* top = w.outline->outlineCreateNewItemAsChildOfItem(w.view, 0, nullptr);
    ASSERT_NE(top, nullptr);
    // The shapes this fixture makes itself are 80 by 30, so the size can only come from the tool's
    // copy.
    EXPECT_EQ(top->graphic()->bounds().size(), QSizeF(100, 50));
    EXPECT_EQ(textOf(top->graphic()), QStringLiteral("Topic"));
    EXPECT_EQ(top->graphic()->model(), w.canvas());
}

TEST(OutlineSidebar, MovesDeleteReattachOrMakeTheLineAndADeleteAfterAMoveDeletesNothing)
{
    OutlineWindow w;
    w.buildFamily();
    // Kept so that the check after the move can compare addresses. A count of lines alone would
    // not tell a re-attached line from a new one.
    LineGraphic* toC = w.linesFrom(w.a, w.c).first();
    // C under D: the same line, its tail now on D.
    w.outline->outlineParentItemMoveChildrenToNewParentItemBeforeIndex(w.view, w.node(w.a), {w.node(w.c)}, w.node(w.d), -1);
    EXPECT_TRUE(w.linesFrom(w.a, w.c).isEmpty());
    ASSERT_EQ(w.linesFrom(w.d, w.c).size(), 1);
    EXPECT_EQ(w.linesFrom(w.d, w.c).first(), toC) << "re-attached, not made anew";
    // B to the top level: its line goes.
    w.outline->outlineParentItemMoveChildrenToNewParentItemBeforeIndex(w.view, w.node(w.a), {w.node(w.b)}, nullptr, -1);
    EXPECT_TRUE(w.linesFrom(w.a, w.b).isEmpty());
    // B from the top level under A: a new line.
    w.outline->outlineParentItemMoveChildrenToNewParentItemBeforeIndex(w.view, nullptr, {w.node(w.b)}, w.node(w.a), 0);
    EXPECT_EQ(w.linesFrom(w.a, w.b).size(), 1);
    w.settle();

    // A drag of B within the outline: the move happens in the paste; the deletion after it does
    // nothing.
    w.outline->forceUpdate();
    // A pasteboard with a name of its own keeps the test apart from the clipboard and from other
    // tests.
    Pasteboard drag = Pasteboard::pasteboardWithUniqueName();
    w.outline->outlineCopyItemsToPasteboard(w.view, {w.node(w.b)}, drag);
    w.outline->outlinePasteItemsFromPasteboard(w.view, drag, w.node(w.d), 0, KMOutlineView::DragOperationMove);
    EXPECT_EQ(w.linesFrom(w.d, w.b).size(), 1);
    // Counted after the paste, so that the next check measures the deletion alone.
    const qsizetype count = w.canvas()->graphicCount();
    // A drag that moves rows ends by asking for the deletion of its source rows. Here source and
    // result are the same topic, so carrying this out would remove what was just moved.
    w.outline->outlineDeleteItems(w.view, {w.node(w.b)});
    EXPECT_EQ(w.canvas()->graphicCount(), count);
    EXPECT_EQ(w.b->model(), w.canvas());
    // A topic dropped under its own child, or at an index past the end, breaks nothing.
    const QByteArray beforeCycle = PropertyList::writeXML(renumberedUndoableArchive(*w.document));
    ASSERT_EQ(w.node(w.c)->parentNode(), w.node(w.d));
    // C is a child of D, so this would make D its own descendant. The move is refused, and tree
    // and archive stay as they were.
    w.outline->outlineParentItemMoveChildrenToNewParentItemBeforeIndex(w.view, nullptr, {w.node(w.d)}, w.node(w.c), 0);
    EXPECT_EQ(w.node(w.d)->parentNode(), w.outline->rootNode());
    EXPECT_EQ(PropertyList::writeXML(renumberedUndoableArchive(*w.document)), beforeCycle);
    // By now A has no children, since C went to D and B followed it in the drag, so 99 is far past
    // the end. C still ends up under A.
    w.outline->outlineParentItemMoveChildrenToNewParentItemBeforeIndex(w.view, w.node(w.d), {w.node(w.c)}, w.node(w.a), 99);
    EXPECT_EQ(w.node(w.c)->parentNode(), w.node(w.a));
    // The next delete deletes.
    w.outline->outlineDeleteItems(w.view, {w.node(w.b)});
    // The deletion skipped above was a single one. If the skip stayed in force, the user's next
    // real delete would be lost.
    EXPECT_EQ(w.b->model(), nullptr);
}

TEST(OutlineSidebar, CopyingATopicAndItsChildWritesTheChildOnce)
{
    OutlineWindow w;
    w.buildFamily();
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    // B is passed although it is already part of A. Writing each passed item with its children
    // would put B into the XML twice.
    w.outline->outlineCopyItemsToPasteboard(w.view, {w.node(w.a), w.node(w.b)}, pasteboard);
    for (const QString& type : {KMOutlineSidebarController::PrivateKMOutlineDrag, KMOutlineSidebarController::KOXMLItemPboardType})
        EXPECT_EQ(pasteboard.availableTypeFromArray({type}), type);
    const QString xml = QString::fromUtf8(pasteboard.dataForType(KMOutlineSidebarController::KOXMLItemPboardType));
    // The angle brackets match a whole text between two tags, so a letter B elsewhere in the XML
    // is not counted.
    EXPECT_EQ(xml.count(QStringLiteral(">B<")), 1) << qPrintable(xml);
    EXPECT_EQ(xml.count(QStringLiteral(">A<")), 1);
    EXPECT_LT(xml.indexOf(QStringLiteral(">A<")), xml.indexOf(QStringLiteral(">B<")));
}

TEST(OutlineSidebar, PastedOutlinerItemsBecomeTopicsWithTextsAndNotes)
{
    OutlineWindow w;
    // There are two columns but one text in the values of each item: the note is held in its own
    // element and does not take a place among the values. The child's text is empty on purpose.
    const QByteArray xml = R"(<?xml version="1.0"?>
<outline><columns>
<column is-note-column="yes" type="text"><title><text><p><run><lit>Notes</lit></run></p></text></title></column>
<column is-outline-column="yes" type="text"><title><text><p><run><lit>Topic</lit></run></p></text></title></column>
</columns><root>
<item><values><text><p><run><lit>Parent</lit></run></p></text></values><note><text><p><run><lit>a note</lit></run></p></text></note>
<children><item><values><text/></values></item></children></item>
</root></outline>)";
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard.declareTypes({KMOutlineSidebarController::KOXMLItemPboardType});
    pasteboard.setData(xml, KMOutlineSidebarController::KOXMLItemPboardType);
    w.expectOneUndoStep(
        [&] {
            const QList<KMOutlineNode*> made = w.outline->outlinePasteItemsFromPasteboard(w.view, pasteboard, nullptr, 0, 1);
            // Only the outermost topic is returned. The nested one is reached through it, although
            // both end up selected. An ASSERT that fails here leaves only the lambda, not the
            // test.
            ASSERT_EQ(made.size(), 1);
            Graphic* parent = made.first()->graphic();
            EXPECT_EQ(textOf(parent), QStringLiteral("Parent"));
            EXPECT_EQ(parent->notes().string(), QStringLiteral("a note"));
            ASSERT_EQ(made.first()->children().size(), 1);
            Graphic* child = made.first()->children().first()->graphic();
            EXPECT_EQ(textOf(child), QStringLiteral("Topic")) << "an item without text keeps the default";
            EXPECT_EQ(w.linesFrom(parent, child).size(), 1);
            EXPECT_EQ(w.selection()->selectedGraphics().size(), 2);
        },
        "paste");
}

TEST(OutlineSidebar, ForgedDragNumbersAndXMLWithEntitiesChangeNothing)
{
    OutlineWindow w;
    w.buildFamily();
    const QByteArray before = PropertyList::writeXML(renumberedUndoableArchive(*w.document));
    // A copy in progress, and numbers another program wrote: none is among the drag's own.
    Pasteboard real = Pasteboard::pasteboardWithUniqueName();
    w.outline->outlineCopyItemsToPasteboard(w.view, {w.node(w.b)}, real);
    // The number the controller really wrote for B. The forgeries are built around it, so they
    // come as close to a valid one as possible.
    const qint64 genuine = real.propertyListForType(KMOutlineSidebarController::PrivateKMOutlineDrag).toList().first().toLongLong();
    // The address of a real node, the two neighbours of a valid number, a valid number next to an
    // unknown one, and text in place of a number. The fourth shows that one unknown number rejects
    // the whole list, where pasting just the known row would change the document.
    const QList<QVariantList> forgeries = {
        {qint64(reinterpret_cast<quintptr>(w.node(w.c)))},
        {genuine + 1},
        {genuine - 1},
        {genuine, qint64(12345)},
        {QStringLiteral("1")},
    };
    for (const QVariantList& numbers : forgeries) {
        Pasteboard forged = Pasteboard::pasteboardWithUniqueName();
        forged.declareTypes({KMOutlineSidebarController::PrivateKMOutlineDrag});
        forged.setPropertyList(numbers, KMOutlineSidebarController::PrivateKMOutlineDrag);
        for (int operation : {1, 16})
            EXPECT_TRUE(w.outline->outlinePasteItemsFromPasteboard(w.view, forged, w.node(w.d), 0, operation).isEmpty());
    }
    // An external entity, entities built from other entities, XML that breaks off inside an item,
    // and data one byte longer than kMaximumDocumentBytes. Each has to give an empty result.
    for (const QByteArray& xml : {
             QByteArray(R"(<?xml version="1.0"?><!DOCTYPE outline [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
                        R"(<outline><root><item><values><text><p><run><lit>&x;</lit></run></p></text></values></item></root></outline>)"),
             QByteArray(R"(<?xml version="1.0"?><!DOCTYPE outline [<!ENTITY a "aaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>)"
                        R"(<outline><root><item><values><text><p><run><lit>&b;</lit></run></p></text></values></item></root></outline>)"),
             QByteArray("<outline><root><item>"),
             QByteArray(KMOutlinerXMLConverter::kMaximumDocumentBytes + 1, ' '),
         }) {
        Pasteboard pasted = Pasteboard::pasteboardWithUniqueName();
        pasted.declareTypes({KMOutlineSidebarController::KOXMLItemPboardType});
        pasted.setData(xml, KMOutlineSidebarController::KOXMLItemPboardType);
        EXPECT_TRUE(w.outline->outlinePasteItemsFromPasteboard(w.view, pasted, nullptr, 0, 1).isEmpty());
    }
    // Work that a refused paste had queued would only now change the document, so the archive is
    // compared after it.
    w.settle();
    EXPECT_EQ(PropertyList::writeXML(renumberedUndoableArchive(*w.document)), before);
}

TEST(OutlineSidebar, EachEditIsOneUndoStep)
{
    OutlineWindow w;
    w.buildFamily();
    // The edits take the window as a parameter and look up their nodes when they run. Nodes stored
    // in the table would be out of date after the first edit and its undo.
    const struct {
        const char* what;
        std::function<void(OutlineWindow&)> edit;
    } edits[] = {
        {"Return", [](OutlineWindow& o) {
             o.view->setSelectedItems({o.node(o.b)});
             QTest::keyClick(o.view, Qt::Key_Return);
         }},
        {"child", [](OutlineWindow& o) { o.outline->outlineCreateNewItemAsChildOfItem(o.view, 0, o.node(o.a)); }},
        {"parent", [](OutlineWindow& o) { o.outline->outlineCreateParentOfItem(o.view, o.node(o.d)); }},
        {"spouse", [](OutlineWindow& o) { o.outline->outlineCreateSpouseOfItem(o.view, o.node(o.a)); }},
        {"Tab", [](OutlineWindow& o) {
             o.view->setSelectedItems({o.node(o.c)});
             QTest::keyClick(o.view, Qt::Key_Tab);
         }},
        {"Shift-Tab", [](OutlineWindow& o) {
             o.view->setSelectedItems({o.node(o.b)});
             QTest::keyClick(o.view, Qt::Key_Backtab, Qt::ShiftModifier);
         }},
        {"move", [](OutlineWindow& o) {
             o.outline->outlineParentItemMoveChildrenToNewParentItemBeforeIndex(o.view, o.node(o.a), {o.node(o.c)}, o.node(o.d), -1);
         }},
        {"delete", [](OutlineWindow& o) {
             o.view->setSelectedItems({o.node(o.b)});
             QTest::keyClick(o.view, Qt::Key_Delete);
         }},
    };
    for (const auto& edit : edits) {
        // The undo of the previous edit may have brought graphics back as other nodes. Tree and
        // rows are both refreshed, because some edits go through node() and others through the
        // selected rows.
        w.outline->forceUpdate();
        w.view->reloadData();
        w.expectOneUndoStep([&] { edit.edit(w); }, edit.what);
    }
}

TEST(OutlineSidebar, UndoReachesTheDocumentFromTheFocusedOutline)
{
    OutlineWindow w;
    w.buildFamily();
    // A widget gets the keyboard focus only in an active window, so this has to come before
    // setFocus().
    activateWindow(w.controller->window());
    w.view->setSelectedItems({w.node(w.b)});
    w.view->setFocus(Qt::OtherFocusReason);
    w.settle();
    ASSERT_TRUE(w.view->hasFocus());
    // buildFamily() cleared the undo stack, so there is nothing to undo yet. This makes the later
    // true answer the result of the deletion.
    EXPECT_FALSE(w.validated(QStringLiteral("documentUndo:")));
    QTest::keyClick(w.view, Qt::Key_Delete);
    w.settle();
    // The command is answered starting from the focused view. If the deletion had moved the focus,
    // the next check would no longer test the way through the outline.
    ASSERT_TRUE(w.view->hasFocus());
    EXPECT_TRUE(w.validated(QStringLiteral("documentUndo:"))) << "the outline passes what it does not answer on";
}
