// The outline editor's structure edits against a data source that records what it is asked and
// keeps a tree of nodes the way the sidebar's controller does: Return and Shift-Return, relatives,
// Tab and Shift-Tab, Delete with the reselection, drag operations, drop places and the drop.
#include "window/KMOutlineCell.h"
#include "window/KMOutlineView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "layout/KMOutlineNode.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/Pasteboard.h"
#include "AppKit/ScriptedEventSource.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives -1 for a node without a parent, because the loop condition tests the parent first. The
// node itself must not be null.
qsizetype indexIn(const KMOutlineNode* node)
{
    const KMOutlineNode* parent = node->parentNode();
    for (qsizetype i = 0; parent && i < parent->children().size(); ++i)
        if (parent->children().at(i).get() == node)
            return i;
    return -1;
}

// Keeps a tree of topics, each with a shape of its own, and records the edits asked of it.
struct TreeSource : KMOutlineDataSource, KMOutlineDelegate {
    // Gives the shapes a canvas to live on, and the view the undo manager whose action names the
    // tests read. The drag test also makes it read-only.
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    // The root has no graphic, and name() writes it as "root" in the recorded calls.
    Ref<KMOutlineNode> root = makeRef<KMOutlineNode>(nullptr);
    // Each edit appends one line before it changes the tree, so the names and indexes are those
    // the view asked with. Tests often use takeLast(), which also removes the entry.
    QStringList calls;
    QList<bool> preferSubgraphSeen;
    int endMoves = 0;
    // Numbers the new topics across children and spouses, so their names new1, new2 and so on stay
    // unique and can be looked up.
    int made = 0;

    // The outline passes null for the top level, and this turns it into the real root node.
    KMOutlineNode* rootOr(KMOutlineNode* item) { return item ? item : root.get(); }
    // All shapes get the same bounds, since only their place in the tree matters here.
    ShapedGraphic* shape(const QString& text)
    {
        Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
        g->reallySetBounds(QRectF(10, 10, 80, 30));
        document->models().first()->addGraphicToFirstVisibleUnlockedLayer(g);
        g->textArea()->setContents(text);
        return g.get();
    }
    // An index of -1 appends. The node returned is owned by its parent once the local Ref is gone.
    KMOutlineNode* add(KMOutlineNode* parent, const QString& text, qsizetype index = -1)
    {
        const Ref<KMOutlineNode> node = makeRef<KMOutlineNode>(shape(text));
        node->moveToParentNode(rootOr(parent), index);
        return node.get();
    }
    // Null, the root node and any node whose graphic is no ShapedGraphic give "root", so a call
    // recorded with a null parent reads the same as one with the root.
    static QString name(const KMOutlineNode* node)
    {
        auto* g = node ? dynamic_cast<ShapedGraphic*>(node->graphic()) : nullptr;
        return g ? g->textArea()->contents()->string() : QStringLiteral("root");
    }

    qsizetype outlineNumberOfChildrenOfItem(KMOutlineView*, KMOutlineNode* item) override { return rootOr(item)->children().size(); }
    KMOutlineNode* outlineChildOfItem(KMOutlineView*, qsizetype index, KMOutlineNode* item) override
    {
        return rootOr(item)->childAtIndex(index);
    }
    Graphic* outlineObjectValueForItem(KMOutlineView*, KMOutlineNode* item) override { return item ? item->graphic() : nullptr; }
    void outlineViewSelectionDidChange() override {}
    QStringList outlineAcceptedPasteboardTypes(KMOutlineView*) override
    {
        return {QStringLiteral("PrivateKMOutlineDrag"), QStringLiteral("KOXMLItemPboardType")};
    }
    KMOutlineNode* outlineCreateNewItemAsChildOfItem(KMOutlineView* view, qsizetype index, KMOutlineNode* item) override
    {
        calls.append(QStringLiteral("child %1 of %2").arg(index).arg(name(item)));
        // Read during the call, because what counts is the setting the view has while it asks for
        // the topic.
        preferSubgraphSeen.append(view->preferSubgraph());
        return add(item, QStringLiteral("new%1").arg(++made), index);
    }
    KMOutlineNode* outlineCreateSpouseOfItem(KMOutlineView*, KMOutlineNode* item) override
    {
        calls.append(QStringLiteral("spouse of %1").arg(name(item)));
        // The spouse simply becomes the first child of the item. Enough for a record of the call,
        // but the tree does not show a real spouse relation.
        return item ? add(item, QStringLiteral("new%1").arg(++made), 0) : nullptr;
    }
    void outlineParentItemMoveChildrenToNewParentItemBeforeIndex(KMOutlineView*, KMOutlineNode* oldParent,
                                                                 const QList<KMOutlineNode*>& items, KMOutlineNode* newParent,
                                                                 qsizetype index) override
    {
        QStringList names;
        for (const KMOutlineNode* item : items)
            names.append(name(item));
        calls.append(QStringLiteral("move %1 from %2 to %3 at %4").arg(names.join(QLatin1Char(','))).arg(name(oldParent)).arg(name(newParent)).arg(index));
        for (KMOutlineNode* item : items) {
            // Moving takes the node out of its old parent's list, which may hold the last
            // reference, so it is kept alive until it has its new place.
            const Ref<KMOutlineNode> held(item);
            item->moveToParentNode(rootOr(newParent), index);
            // The next item goes right behind this one. Moving C and D to 1 in a parent with X and
            // Y puts C at 1 and D at 2, giving X, C, D, Y. The place is read back because leaving
            // the same parent can shift the positions. With -1 each item is appended.
            if (index >= 0)
                index = indexIn(item) + 1;
        }
    }
    void outlineEndMove(KMOutlineView*) override { ++endMoves; }
    UndoManager* undoManager() override { return document->undoManager(); }
    void outlineDeleteItems(KMOutlineView*, const QList<KMOutlineNode*>& items) override
    {
        QStringList names;
        for (const KMOutlineNode* item : items)
            names.append(name(item));
        calls.append(QStringLiteral("delete %1").arg(names.join(QLatin1Char(','))));
        // Null goes to the node directly here, without rootOr(), so it means no parent at all and
        // the item leaves the tree.
        for (KMOutlineNode* item : items)
            item->moveToParentNode(nullptr, -1);
    }
    QList<KMOutlineNode*> outlinePasteItemsFromPasteboard(KMOutlineView*, const Pasteboard&, KMOutlineNode* parent, qsizetype child,
                                                          int operation) override
    {
        // Only the request is recorded. The empty result tells the view that nothing was made, and
        // the tree stays as it is.
        calls.append(QStringLiteral("paste into %1 at %2 op %3").arg(name(parent)).arg(child).arg(operation));
        return {};
    }
    GraphicView* inspectingGraphicView() override { return nullptr; }
    KMModel* graphModel() override { return document->models().first().get(); }
};

struct StructureOutline {
    // Declared first and therefore destroyed last, so the source outlives the scroll area that
    // shows its rows.
    TreeSource source;
    QScrollArea scroll;
    KMOutlineView* view = new KMOutlineView;

    StructureOutline()
    {
        scroll.resize(300, 400);
        view->setScrollArea(&scroll);
        view->setDataSource(&source);
        view->setDelegate(&source);
        view->setEditable(true);
        scroll.show();
        // The inline editor needs the keyboard focus, which Qt gives only within the active
        // window.
        QApplication::setActiveWindow(&scroll);
    }
    // A(B, C, D), E
    void family()
    {
        KMOutlineNode* a = source.add(nullptr, QStringLiteral("A"));
        source.add(a, QStringLiteral("B"));
        source.add(a, QStringLiteral("C"));
        source.add(a, QStringLiteral("D"));
        source.add(nullptr, QStringLiteral("E"));
        view->reloadData();
        QCoreApplication::processEvents();
    }
    // Searches the rows and not the source's tree, so a topic added directly to the source is
    // found only after reloadData(). The first match wins, so names must be unique, and an unknown
    // name gives null.
    KMOutlineNode* item(const QString& name) const
    {
        for (const Ref<KMOutlineCell>& cell : view->allCells())
            if (TreeSource::name(cell->item()) == name)
                return cell->item();
        return nullptr;
    }
    void select(const QStringList& names)
    {
        QList<KMOutlineNode*> items;
        for (const QString& n : names)
            items.append(item(n));
        view->setSelectedItems(items);
    }
    QStringList selectedNames() const
    {
        QStringList names;
        for (const KMOutlineNode* i : view->selectedItems())
            names.append(TreeSource::name(i));
        return names;
    }
    // The tree as text: A(B,C),E.
    QString tree(const KMOutlineNode* node = nullptr) const
    {
        // Null starts at the root, which is not written itself. For A with B and C, then E, the
        // inner call gives "B,C", A becomes "A(B,C)" and the result is "A(B,C),E". Topics without
        // children get no brackets.
        const KMOutlineNode* at = node ? node : source.root.get();
        QStringList parts;
        for (const Ref<KMOutlineNode>& child : at->children())
            parts.append(TreeSource::name(child.get())
                         + (child->children().isEmpty() ? QString() : QStringLiteral("(%1)").arg(tree(child.get()))));
        return parts.join(QLatin1Char(','));
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(view, key, modifiers);
        // Lets work that the key has queued finish before the test looks at rows or selection.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(OutlineStructureEdits, ReturnAddsAfterTheLastSelectedAndShiftReturnBeforeTheFirst)
{
    StructureOutline o;
    o.family();
    o.select({QStringLiteral("B"), QStringLiteral("C")});
    o.key(Qt::Key_Return);
    // C, the last selected, is child 1 of A, so the new topic is asked for at 2.
    EXPECT_EQ(o.source.calls.takeLast(), QStringLiteral("child 2 of A"));
    EXPECT_EQ(o.tree(), QStringLiteral("A(B,C,new1,D),E"));
    EXPECT_EQ(o.selectedNames(), QStringList{QStringLiteral("new1")});
    EXPECT_NE(o.view->textEditor(), nullptr) << "the new topic is being edited";
    EXPECT_EQ(o.source.document->undoManager()->undoActionName(), QStringLiteral("Add Item"));
    // While the editor is open, keys would go into the text. It has to close before the next
    // Return can reach the outline.
    o.view->endEditing();
    o.select({QStringLiteral("C"), QStringLiteral("D")});
    o.key(Qt::Key_Return, Qt::ShiftModifier);
    // The children are now B, C, new1, D. C is the first selected and sits at 1, and inserting at
    // its own index puts the new topic before it.
    EXPECT_EQ(o.source.calls.takeLast(), QStringLiteral("child 1 of A"));
    o.view->endEditing();
    // No selection: a last top-level topic; the context's Add: the same after clearing.
    o.view->setSelectedItems({});
    o.key(Qt::Key_Return);
    // A and E are the top-level topics, so index 2 is the end of the list.
    EXPECT_EQ(o.source.calls.takeLast(), QStringLiteral("child 2 of root"));
    EXPECT_EQ(o.source.preferSubgraphSeen, (QList<bool>{false, false, false}));
}

TEST(OutlineStructureEdits, RelativesAuntsOfTopLevelNoneAndSeveralChildrenEditNothing)
{
    StructureOutline o;
    o.family();
    // A new aunt is a sibling of the item's parent. E has only the root above it, so there is
    // nothing to place one beside.
    EXPECT_TRUE(o.view->addAuntsToItems({o.item(QStringLiteral("E"))}).isEmpty());
    const QList<KMOutlineNode*> aunts = o.view->addAuntsToItems({o.item(QStringLiteral("C"))});
    ASSERT_EQ(aunts.size(), 1);
    // A is C's parent and sits at 0 under the root, so the aunt comes right after it at 1.
    EXPECT_EQ(o.source.calls.takeLast(), QStringLiteral("child 1 of root"));
    // The new topic was made in the source, so the rows are read again before names are looked up
    // in them.
    o.view->reloadData();
    o.select({QStringLiteral("B"), QStringLiteral("E")});
    o.view->addChild();
    EXPECT_EQ(o.source.calls.mid(o.source.calls.size() - 2), (QStringList{QStringLiteral("child 0 of B"), QStringLiteral("child 0 of E")}));
    EXPECT_EQ(o.view->selectedItems().size(), 2);
    EXPECT_EQ(o.view->textEditor(), nullptr) << "two new topics: none is edited";
    o.select({QStringLiteral("C")});
    o.view->addSibling();
    // C is at 1 under A, and its sibling is asked for right behind it. The child that B got above
    // does not change A's own list.
    EXPECT_EQ(o.source.calls.takeLast(), QStringLiteral("child 2 of A"));
    EXPECT_EQ(o.source.preferSubgraphSeen.last(), false);
    EXPECT_NE(o.view->textEditor(), nullptr) << "one new topic is edited";
}

TEST(OutlineStructureEdits, TabOnAFirstChildStaysButEndsTheMoveAndNamesIndent)
{
    StructureOutline o;
    o.family();
    o.select({QStringLiteral("B")});
    o.key(Qt::Key_Tab);
    EXPECT_EQ(o.tree(), QStringLiteral("A(B,C,D),E"));
    // B has no sibling above it to move under, so no move is recorded. The end of the move is
    // still reported, and the undo action is still named.
    EXPECT_EQ(o.source.endMoves, 1);
    EXPECT_EQ(o.source.document->undoManager()->undoActionName(), QStringLiteral("Indent"));
    o.select({QStringLiteral("C"), QStringLiteral("D")});
    o.key(Qt::Key_Tab);
    // C goes under B first. The sibling above D is then B as well, so D follows C into B and does
    // not become a child of C.
    EXPECT_EQ(o.tree(), QStringLiteral("A(B(C,D)),E"));
    EXPECT_EQ(o.source.calls.mid(o.source.calls.size() - 2),
              (QStringList{QStringLiteral("move C from A to B at -1"), QStringLiteral("move D from A to B at -1")}));
    // The indenting state must not outlast the key, or the next structure edit would be taken for
    // part of it.
    EXPECT_FALSE(o.view->isIndenting());
}

TEST(OutlineStructureEdits, ShiftTabMovesGroupsAfterTheirParentsAndTheLastGroupAdoptsItsFollowers)
{
    StructureOutline o;
    o.family();
    o.select({QStringLiteral("E")});
    o.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(o.tree(), QStringLiteral("A(B,C,D),E")) << "a top-level topic stays";
    EXPECT_EQ(o.source.document->undoManager()->undoActionName(), QStringLiteral("Outdent"));
    // B outdented: C and D follow it and become its children.
    o.select({QStringLiteral("B")});
    o.key(Qt::Key_Backtab, Qt::ShiftModifier);
    // B moves to the place after its parent A. C and D stood below it, so in the row order nothing
    // changes, and only the levels do.
    EXPECT_EQ(o.tree(), QStringLiteral("A,B(C,D),E"));
    // Two topics under different parents: each group after its own parent.
    o.source.add(o.item(QStringLiteral("E")), QStringLiteral("F"));
    o.view->reloadData();
    o.select({QStringLiteral("D"), QStringLiteral("F")});
    o.key(Qt::Key_Backtab, Qt::ShiftModifier);
    // D goes after its parent B and F after its parent E. C stays in B because it stood above D,
    // and neither moved topic had siblings below it to adopt.
    EXPECT_EQ(o.tree(), QStringLiteral("A,B(C),D,E,F"));
}

TEST(OutlineStructureEdits, DeleteSelectsTheRowAboveTheFirstOrTheNewFirstAndNothingWhenEmpty)
{
    StructureOutline o;
    o.family();
    o.select({QStringLiteral("C")});
    o.key(Qt::Key_Delete);
    EXPECT_EQ(o.source.calls.takeLast(), QStringLiteral("delete C"));
    // The deleted row was C, and the row above it is B.
    EXPECT_EQ(o.selectedNames(), QStringList{QStringLiteral("B")});
    // A closed topic goes with the rows under it.
    o.view->cellForRow(0)->setExpanded(false);
    // Closing the cell alone does not change the list of visible rows. They are worked out again
    // here, so that B and D are hidden when A is deleted.
    o.view->updateVisibleCells();
    o.select({QStringLiteral("A")});
    o.key(Qt::Key_Delete);
    // Only A is selected, but the rows hidden under it are named too, parent first. C is missing
    // because it was deleted above.
    EXPECT_EQ(o.source.calls.takeLast(), QStringLiteral("delete A,B,D"));
    // A was the first row, so there is no row above it to select, and the selection falls to the
    // row that is first now.
    EXPECT_EQ(o.selectedNames(), QStringList{QStringLiteral("E")}) << "the new first row";
    EXPECT_EQ(o.view->visibleCells().size(), 1);
    o.key(Qt::Key_Delete);
    EXPECT_TRUE(o.view->visibleCells().isEmpty());
    EXPECT_TRUE(o.view->selectedItems().isEmpty());
}

TEST(OutlineStructureEdits, DragOperationsByOriginAndOption)
{
    StructureOutline o;
    o.family();
    Pasteboard rows = Pasteboard::pasteboardWithUniqueName();
    rows.declareTypes({QStringLiteral("PrivateKMOutlineDrag")});
    rows.setPropertyList(QVariantList{qint64(1)}, QStringLiteral("PrivateKMOutlineDrag"));
    Pasteboard items = Pasteboard::pasteboardWithUniqueName();
    items.declareTypes({QStringLiteral("KOXMLItemPboardType")});
    items.setData("<outline/>", QStringLiteral("KOXMLItemPboardType"));
    // Stands for another outline. Only its address matters, as a drag source that differs from the
    // view.
    QWidget otherView;
    // Rows dragged within their own view move, or are copied with Option held. Rows from another
    // view in the program are copied, and rows without a known source are refused. Outliner items
    // are copied even without a source.
    const struct {
        const Pasteboard* pasteboard;
        const void* source;
        ModifierFlags modifiers;
        int expected;
    } cases[] = {
        {&rows, o.view, {}, KMOutlineView::DragOperationMove},
        {&rows, o.view, ModifierFlag::Option, KMOutlineView::DragOperationCopy},
        {&rows, &otherView, {}, KMOutlineView::DragOperationCopy},
        {&rows, nullptr, {}, KMOutlineView::DragOperationNone},
        {&items, nullptr, {}, KMOutlineView::DragOperationCopy},
    };
    for (const auto& c : cases) {
        KMOutlineView::DraggingInfo info{*c.pasteboard, QPointF(50, 5), QPointF(0, 5), QSizeF(), c.source, c.modifiers};
        EXPECT_EQ(o.view->dragOperationForDraggingInfo(info), c.expected);
    }
    // A read-only document refuses everything.
    o.source.document->setReadOnly(true);
    // The same drag as the last case in the table, which was accepted as a copy. The refusal can
    // therefore come only from the read-only document.
    KMOutlineView::DraggingInfo info{items, QPointF(50, 5), QPointF(0, 5), QSizeF(), nullptr, {}};
    EXPECT_EQ(o.view->dragOperationForDraggingInfo(info), KMOutlineView::DragOperationNone);
}

TEST(OutlineStructureEdits, DropPlacesByTheImagesIndentAndTheDropHandsItToTheSource)
{
    StructureOutline o;
    o.family();
    Pasteboard items = Pasteboard::pasteboardWithUniqueName();
    items.declareTypes({QStringLiteral("KOXMLItemPboardType")});
    items.setData("<outline/>", QStringLiteral("KOXMLItemPboardType"));
    const KMOutlineCell* c = o.view->visibleCellForGraphic(o.item(QStringLiteral("C"))->graphic());
    // Two points below the upper edge of C's row, so C is the row the image is measured against.
    const qreal top = c->frame().top() + 2;
    auto dropAt = [&](QPointF image) {
        // The pointer stays at x 50 and only the image moves sideways, so a different result can
        // come only from the image's indent. The pointer's y is kept at 1 or more.
        KMOutlineView::DraggingInfo info{items, QPointF(50, std::max<qreal>(image.y(), 1)), image, QSizeF(40, 10), nullptr, {}};
        o.view->updateDragTarget(info);
        return std::pair{o.view->dragTargetCell() ? TreeSource::name(o.view->dragTargetCell()->item()) : QStringLiteral("none"),
                         o.view->dragChildIndex()};
    };
    // Left of C's indent + 15: after C under A; further left: after A at the top level.
    EXPECT_EQ(dropAt({c->indentLevel() + 5, top}), (std::pair{QStringLiteral("A"), qsizetype(2)}));
    // One level further left means a place beside A. A is at 0 under the root, so the index after
    // it is 1.
    EXPECT_EQ(dropAt({c->indentLevel() - 15, top}), (std::pair{QStringLiteral("root"), qsizetype(1)}));
    // Right of it: C's first child.
    EXPECT_EQ(dropAt({c->indentLevel() + 20, top}), (std::pair{QStringLiteral("C"), qsizetype(0)}));
    // Below the last row, the last row is the reference.
    EXPECT_EQ(dropAt({0, o.view->outlineHeight() + 30}), (std::pair{QStringLiteral("root"), qsizetype(2)}));
    // The drop goes to the data source, as a copy, at the place last shown.
    ASSERT_EQ(dropAt({c->indentLevel() + 20, top}), (std::pair{QStringLiteral("C"), qsizetype(0)}));
    // Carries the same positions as the last update of the target, which decided the place.
    // Without that update there would be no target to hand on.
    o.view->concludeDragOperation({items, QPointF(50, top), QPointF(c->indentLevel() + 20, top), QSizeF(40, 10), nullptr, {}});
    EXPECT_EQ(o.source.calls.takeLast(), QStringLiteral("paste into C at 0 op 1"));
}

TEST(OutlineStructureEdits, AnEmptyOutlineBelowItsTopHasNoDropTarget)
{
    StructureOutline o;
    o.view->reloadData();
    Pasteboard items = Pasteboard::pasteboardWithUniqueName();
    items.declareTypes({QStringLiteral("KOXMLItemPboardType")});
    items.setData("<outline/>", QStringLiteral("KOXMLItemPboardType"));
    // In an empty outline there is no row at y 40 and no last row to fall back on.
    KMOutlineView::DraggingInfo info{items, QPointF(50, 40), QPointF(10, 40), QSizeF(40, 10), nullptr, {}};
    o.view->updateDragTarget(info);
    EXPECT_EQ(o.view->dragTargetCell(), nullptr);
    // The index is reset together with the cell, so no earlier place is left for a drop to use.
    EXPECT_EQ(o.view->dragChildIndex(), -1);
    o.view->concludeDragOperation(info);
    EXPECT_TRUE(o.source.calls.isEmpty()) << "a drop without a target does nothing";
}

TEST(OutlineStructureEdits, APressOnAHandleDragsTheSelectedRowsOnlyPastTheDragDistance)
{
    StructureOutline o;
    o.family();
    // mouseDown() follows the mouse by taking further events from this source until the click or
    // the drag is decided. They have to be queued before it is called.
    ScriptedEventSource events;
    o.view->setEventSource(&events);
    int drags = 0;
    // Takes the place of the real drag, which would run a loop of its own, and only counts how
    // often one would start.
    o.view->setDragRunner([&drags](const Pasteboard&) { ++drags; });
    const KMOutlineCell* b = o.view->visibleCellForGraphic(o.item(QStringLiteral("B"))->graphic());
    const QPointF handle(b->frame().x() + b->indentLevel() + 5, b->frame().center().y());
    // Makes sure the point really lies on the handle. A press elsewhere on the row would also
    // start no drag, and the first check would then pass for the wrong reason.
    ASSERT_EQ(b->targetUnderPoint(handle), int(KMOutlineCell::HandleTarget));
    // With a start distance of 10, a movement of 9 is still a click and one of 10 starts the drag,
    // so the limit itself belongs to the drag.
    const qreal distance = QApplication::startDragDistance();
    events.addEvents({Event::mouse(EventType::LeftMouseDragged, handle + QPointF(0, distance - 1)),
                      Event::mouse(EventType::LeftMouseUp, handle + QPointF(0, distance - 1))});
    o.view->mouseDown(Event::mouse(EventType::LeftMouseDown, handle));
    EXPECT_EQ(drags, 0) << "a nudge and the release are a click";
    // Nothing was selected before, so the press itself selects the row.
    EXPECT_EQ(o.selectedNames(), QStringList({QStringLiteral("B")}));
    events.addEvent(Event::mouse(EventType::LeftMouseDragged, handle + QPointF(0, distance)));
    o.view->mouseDown(Event::mouse(EventType::LeftMouseDown, handle));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(o.view->draggingIndent(), float(b->indentLevel()));
    // The event source is declared after the outline and is destroyed before it, so the view has
    // to let go of it first.
    o.view->setEventSource(nullptr);
}
