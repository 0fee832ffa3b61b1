// The outline editor's rows against a small data source over a tree of outline nodes: loading and
// visibility, selection by click, Shift, Command and keys, validation and the context menu, row
// geometry and hit codes, and typing into a topic in place with its undo, and what it looks like.
#include "window/KMOutlineCell.h"
#include "window/KMOutlineTextView.h"
#include "window/KMOutlineView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/Subgraph.h"
#include "graphics/TableGroup.h"
#include "layout/KMOutlineNode.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/MenuItem.h"
#include "AppKit/ScriptedEventSource.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Answers the tree of nodes it is given and counts the view's selection notices.
struct FakeSource : KMOutlineDataSource, KMOutlineDelegate {
    // The source holds the references while the view gets raw pointers from the two methods below,
    // so a node has to stay reachable from here for as long as the view may use it.
    QList<Ref<KMOutlineNode>> roots;
    Ref<KMModel> canvas;
    int selectionNotices = 0;

    // A null item stands for the invisible root: its children are the top-level nodes. For the
    // tree A(B(C), D), E that gives 2 for null, 2 for A and 0 for C.
    qsizetype outlineNumberOfChildrenOfItem(KMOutlineView*, KMOutlineNode* item) override
    {
        return item ? item->children().size() : roots.size();
    }
    // `at()` needs an index in range, so the count given by the method above sets the limit for
    // the caller.
    KMOutlineNode* outlineChildOfItem(KMOutlineView*, qsizetype index, KMOutlineNode* item) override
    {
        return item ? item->children().at(index).get() : roots.at(index).get();
    }
    Graphic* outlineObjectValueForItem(KMOutlineView*, KMOutlineNode* item) override { return item->graphic(); }
    void outlineViewSelectionDidChange() override { ++selectionNotices; }
    GraphicView* inspectingGraphicView() override { return nullptr; }
    KMModel* graphModel() override { return canvas.get(); }
};

// Records the structure edits the field editor and the keys reach.
class RecordingOutlineView : public KMOutlineView {
public:
    // The overrides append a name and do not call the base class. The tree therefore stays as it
    // was built, and a test can send several structure keys in a row without the rows shifting
    // under it.
    QStringList calls;
    void newItem() override { calls.append(QStringLiteral("newItem")); }
    void newItemBeforeSelection() override { calls.append(QStringLiteral("newItemBeforeSelection")); }
    void insertTab() override { calls.append(QStringLiteral("insertTab")); }
    void insertBacktab() override { calls.append(QStringLiteral("insertBacktab")); }
};

// A press, a move to `to` with the button held and the release, posted as the window system's
// input would be and delivered by the event loop.
void pressMoveRelease(QWidget* view, QPoint from, QPoint to)
{
    // `postEvent` takes ownership of the event, which is why it is created with `new` and not
    // deleted here. `at` is in the view's own coordinates, and the global position is derived from
    // it.
    const auto post = [view](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QCoreApplication::postEvent(view, new QMouseEvent(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, buttons, {}));
    };
    post(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Qt's convention for a move: no button caused the event, but the left one is still in the
    // held set. The release below is the other way round, naming the left button with nothing held
    // any more.
    post(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    post(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    // Nothing has reached the view until this point; the three events are delivered here in the
    // order they were posted, so callers can check the result straight after the call.
    QCoreApplication::processEvents();
}

// One document, one scroll area and one view wired to a fake source. Tests make graphics with
// `shape()`, arrange them with `node()` into `source.roots` and call `show()`, or use
// `buildTree()` for the standard five rows. Members are destroyed in reverse order, so the scroll
// area goes before the source and the document.
struct Outline {
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    FakeSource source;
    QScrollArea scroll;
    RecordingOutlineView* view = new RecordingOutlineView;

    Outline()
    {
        source.canvas = document->models().first();
        scroll.resize(300, 400);
        view->setScrollArea(&scroll);
        view->setDataSource(&source);
        view->setDelegate(&source);
        // Being editable makes a click on text open the field editor. Tests that want plain
        // selection switch this off first.
        view->setEditable(true);
    }
    // Puts a shape on the canvas but not in the outline: a row appears once a node for the shape
    // is placed in `source.roots`. `y` moves the shape down the canvas, which matters where member
    // texts are ordered top to bottom. The raw pointer returned relies on the canvas keeping the
    // graphic, as the local reference ends here.
    ShapedGraphic* shape(const QString& text, qreal y = 0)
    {
        Ref<ShapedGraphic> g = Graphic::create<ShapedGraphic>();
        g->reallySetBounds(QRectF(10, 10 + y, 80, 30));
        source.canvas->addGraphicToFirstVisibleUnlockedLayer(g);
        UndoManager* undo = document->undoManager();
        // Setting the text is fixture work, so it is kept off the undo stack. The two calls have
        // to stay paired, or later edits would register nothing either.
        undo->disableUndoRegistration();
        g->textArea()->setContents(text);
        undo->enableUndoRegistration();
        return g.get();
    }
    // Children are passed in ready made, so a tree is written from the inside out in one
    // expression.
    static Ref<KMOutlineNode> node(Graphic* g, const QList<Ref<KMOutlineNode>>& children = {})
    {
        const Ref<KMOutlineNode> n = makeRef<KMOutlineNode>(g);
        n->setChildren(children);
        return n;
    }
    // A(B(C), D), E
    void buildTree()
    {
        a = shape("A"), b = shape("B"), c = shape("C"), d = shape("D"), e = shape("E");
        source.roots = {node(a, {node(b, {node(c)}), node(d)}), node(e)};
        show();
    }
    // `source.roots` must be filled before this call, because the reload reads it. The window is
    // made active so that focus and key events can reach the view and its editor, and the pending
    // events are run before a test starts to click.
    void show()
    {
        scroll.show();
        view->reloadData();
        QApplication::setActiveWindow(&scroll);
        QApplication::processEvents();
    }
    // A cell without a primary text area yields "?", so it still takes its place in the list and
    // the comparison fails visibly instead of being one short.
    QStringList texts(const QList<Ref<KMOutlineCell>>& cells) const
    {
        QStringList out;
        for (const Ref<KMOutlineCell>& cell : cells)
            out.append(cell->primaryTextArea() ? cell->primaryTextArea()->contents()->string() : QStringLiteral("?"));
        return out;
    }
    // The cast is unchecked, so this is meant for nodes over shaped graphics. Where a node holds a
    // group, subgraph or table, compare the node pointers instead.
    QStringList itemTexts(const QList<KMOutlineNode*>& items) const
    {
        QStringList out;
        for (const KMOutlineNode* item : items)
            out.append(static_cast<ShapedGraphic*>(item->graphic())->textArea()->contents()->string());
        return out;
    }
    KMOutlineCell* row(qsizetype index) const { return view->cellForRow(index); }
    // A point 20 past the start of the text area and halfway down the row, clear of the triangle
    // and the handle to its left. On a top-level row with a text indent of 36 it lies 56 from the
    // row's left edge.
    QPoint textPoint(qsizetype index) const
    {
        const KMOutlineCell* cell = row(index);
        return QPointF(cell->frame().x() + cell->textIndent() + 20, cell->frame().center().y()).toPoint();
    }
    // The row must exist and be visible, since the point is computed from its current frame at the
    // time of the call.
    void click(qsizetype index, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(view, Qt::LeftButton, modifiers, textPoint(index));
    }
    // Null when nothing is being edited, so tests assert on it before using it.
    KMOutlineTextView* editor() const { return dynamic_cast<KMOutlineTextView*>(view->textEditor()); }
    // Hands the event straight to the editor, bypassing Qt's focus handling. The assertion leaves
    // this helper but not the calling test, which records the failure and goes on.
    void key(char16_t character, ModifierFlags flags = {})
    {
        ASSERT_NE(editor(), nullptr);
        editor()->keyDown(Event::key(EventType::KeyDown, character, flags));
    }

    // Filled in by `buildTree()` and null until then. They do not own the graphics.
    ShapedGraphic *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
};

// Pictures to look at, into the folder MORVANE_TEST_PICTURES names.
void savePicture(const QImage& picture, const QString& name)
{
    if (const QByteArray out = qgetenv("MORVANE_TEST_PICTURES"); !out.isEmpty())
        picture.save(QString::fromLocal8Bit(out) + QLatin1Char('/') + name);
}

TEST(KMOutlineView, LoadsDepthFirstAndShowsRowsAsTheyCollapseAndOpen)
{
    Outline o;
    o.buildTree();
    EXPECT_EQ(o.texts(o.view->allCells()), QStringList({"A", "B", "C", "D", "E"}));
    EXPECT_EQ(o.texts(o.view->visibleCells()), QStringList({"A", "B", "C", "D", "E"}));

    // Closing the row changes its state; the list of visible rows is worked out again by the call
    // that follows. E is a root of its own and stays.
    o.row(0)->setExpanded(false);
    o.view->updateVisibleCells();
    EXPECT_EQ(o.texts(o.view->visibleCells()), QStringList({"A", "E"}));
    EXPECT_TRUE(o.a->childrenCollapsedInOutline()) << "the graphic keeps the row's state";

    // A reload takes the state from the graphics: B closed inside an open A.
    o.a->setChildrenCollapsedInOutline(false);
    // The states are set on the graphics, not on the rows, so the reload has to read them back: C
    // is hidden under B while D, a child of the open A, still shows.
    o.b->setChildrenCollapsedInOutline(true);
    o.view->reloadData();
    EXPECT_EQ(o.texts(o.view->visibleCells()), QStringList({"A", "B", "D", "E"}));
    EXPECT_EQ(o.texts(o.view->allCells()), QStringList({"A", "B", "C", "D", "E"}));
    // Row numbers count visible rows. With C hidden, E is row 3, although it is the fifth of the
    // loaded cells.
    EXPECT_EQ(o.view->rowForItem(o.source.roots.at(1).get()), 3);
    // D comes out because it is the last row showing under A; the hidden C does not count.
    EXPECT_EQ(o.view->lastVisibleDescendent(o.row(0))->objectValue(), o.d);

    // Rows are laid out 2 points apart, as wide as the content less 2.
    EXPECT_EQ(o.row(1)->frame().y(), 19);
    EXPECT_EQ(o.row(0)->frame().width(), o.scroll.viewport()->width() - 2);
}

TEST(KMOutlineView, SelectedItemsOfACollapsedRowIncludeItsDescendantsButNotForASubgraph)
{
    Outline o;
    o.buildTree();
    o.row(0)->setExpanded(false);
    o.view->updateVisibleCells();
    // Only A is handed in. B, C and D come back as well because A is closed, so a command on the
    // selection covers what the closed row hides.
    o.view->setSelectedItems({o.source.roots.at(0).get()});
    EXPECT_EQ(o.itemTexts(o.view->selectedItems()), QStringList({"A", "B", "C", "D"}));

    // A subgraph row closed over its members selects itself alone.
    Outline s;
    ShapedGraphic* inner = s.shape("in", 0);
    ShapedGraphic* other = s.shape("other", 50);
    const Ref<Subgraph> subgraph = Subgraph::groupGraphics({inner, other});
    ASSERT_TRUE(subgraph);
    const Ref<KMOutlineNode> top = Outline::node(subgraph.get(), {Outline::node(inner), Outline::node(other)});
    s.source.roots = {top};
    // Set before `show()` so that the first load already finds the subgraph closed.
    subgraph->setChildrenCollapsedInOutline(true);
    s.show();
    s.view->setSelectedItems({top.get()});
    // Compared by node and not by text, as the subgraph is not a shaped graphic and `itemTexts`
    // would miscast it.
    EXPECT_EQ(s.view->selectedItems(), QList<KMOutlineNode*>{top.get()});
}

TEST(KMOutlineView, ShiftClickRunsFromTheNearestSelectedRowAndCommandClickDeselectsQuietly)
{
    Outline o;
    o.buildTree();
    o.view->setEditable(false); // clicks on text select without editing
    o.click(0);
    o.click(4, Qt::ShiftModifier);
    EXPECT_EQ(o.itemTexts(o.view->selectedItems()), QStringList({"A", "B", "C", "D", "E"}));

    // Rows 0 and 4 selected; Shift-click on 3 runs from 4, not from 0.
    o.click(0);
    o.click(4, Qt::ControlModifier);
    o.click(3, Qt::ShiftModifier);
    EXPECT_EQ(o.itemTexts(o.view->selectedItems()), QStringList({"A", "D", "E"}));

    const int before = o.source.selectionNotices;
    // D is selected at this point, so the first Command-click takes it out without a notice, and
    // the same click repeated puts it back with exactly one.
    o.click(3, Qt::ControlModifier); // Command is the Ctrl key here
    EXPECT_EQ(o.itemTexts(o.view->selectedItems()), QStringList({"A", "E"}));
    EXPECT_EQ(o.source.selectionNotices, before) << "deselecting tells the data source nothing";
    o.click(3, Qt::ControlModifier);
    EXPECT_EQ(o.source.selectionNotices, before + 1);

    // Shift-click with nothing selected selects just that row.
    o.view->setSelectedItems({});
    o.click(2, Qt::ShiftModifier);
    EXPECT_EQ(o.itemTexts(o.view->selectedItems()), QStringList({"C"}));
}

TEST(KMOutlineView, RubberBandSelectsTheRowsItCrossesAndNotifiesOnlyOnChange)
{
    Outline o;
    o.buildTree();
    // Tracking a band happens inside `mouseDown`, which takes its further events from this source.
    // The script therefore has to be queued before the call and has to end with a mouse up.
    ScriptedEventSource events;
    o.view->setEventSource(&events);
    // Row 4 spans 76 to 93, so the press lands at 123, on empty ground where it starts a band and
    // not a click on a row.
    const qreal below = o.row(4)->frame().bottom() + 30;
    const QPointF start(150, below);
    // The pointer stops over row 3, waits there through periodic events, goes on to row 1, comes up.
    const auto at = [](EventType type, QPointF point, double time) {
        Event event = Event::mouse(type, point);
        event.timestamp = time;
        return event;
    };
    // The band first reaches up to 65.5, the middle of row 3, and crosses D and E; then up to
    // 27.5, the middle of row 1, and adds B and C. The time between 0.05 and 0.35 leaves room for
    // periodic events. The mouse up repeats the last position, so it brings no further change.
    events.addEvents({at(EventType::LeftMouseDragged, {150, o.row(3)->frame().center().y()}, 0.05),
                      at(EventType::LeftMouseDragged, {150, o.row(1)->frame().center().y()}, 0.35),
                      at(EventType::LeftMouseUp, {150, o.row(1)->frame().center().y()}, 0.5)});
    const int before = o.source.selectionNotices;
    o.view->mouseDown(Event::mouse(EventType::LeftMouseDown, start));
    EXPECT_EQ(o.itemTexts(o.view->selectedItems()), QStringList({"B", "C", "D", "E"}));
    EXPECT_EQ(o.source.selectionNotices - before, 2) << "once for row 3 on, once for row 1 on; the waits change nothing";
    // The periodic events started for tracking must be stopped once `mouseDown` returns.
    EXPECT_FALSE(events.periodicEventsRunning());

    // Shift keeps what was selected before the band.
    o.view->setSelectedItems({o.row(0)->item()});
    events.addEvents({Event::mouse(EventType::LeftMouseDragged, {150, o.row(4)->frame().center().y()}),
                      Event::mouse(EventType::LeftMouseUp, {150, o.row(4)->frame().center().y()})});
    // The band now crosses row 4 alone, so the result is the A kept from before plus E.
    o.view->mouseDown(Event::mouse(EventType::LeftMouseDown, start, ModifierFlag::Shift));
    EXPECT_EQ(o.itemTexts(o.view->selectedItems()), QStringList({"A", "E"}));
}

TEST(KMOutlineView, DisclosureFlipsARowAndAnEmptyOutlineMakesATopic)
{
    Outline o;
    o.buildTree();
    const QRectF f = o.row(0)->frame();
    const int before = o.source.selectionNotices;
    // 12 points from the row's left edge is inside the disclosure triangle, before the handle,
    // which starts at the indent level of 19.
    QTest::mouseClick(o.view, Qt::LeftButton, {}, QPoint(int(f.x() + 12), int(f.center().y())));
    EXPECT_EQ(o.texts(o.view->visibleCells()), QStringList({"A", "E"}));
    EXPECT_GT(o.source.selectionNotices, before);
    QTest::mouseClick(o.view, Qt::LeftButton, {}, QPoint(int(f.x() + 12), int(f.center().y())));
    EXPECT_EQ(o.view->visibleCells().size(), 5);
    // A press that moves short of the drag distance is still a click; past it, a drag of the rows
    // and no flip.
    int drags = 0;
    // Counts drags in place of running one, so the test can see whether the press turned into a
    // drag without a drop having to follow.
    o.view->setDragRunner([&drags](const Pasteboard&) { ++drags; });
    const QPoint triangle(int(f.x() + 12), int(f.center().y()));
    // One point short of the threshold, so it counts as a click and closes the open row A.
    pressMoveRelease(o.view, triangle, triangle + QPoint(QApplication::startDragDistance() - 1, 0));
    EXPECT_EQ(o.texts(o.view->visibleCells()), QStringList({"A", "E"}));
    // Exactly the threshold already makes a drag, and the distance counts vertically too. A stays
    // closed because the triangle is not flipped as well.
    pressMoveRelease(o.view, triangle, triangle + QPoint(0, QApplication::startDragDistance()));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(o.texts(o.view->visibleCells()), QStringList({"A", "E"}));
    QTest::mouseClick(o.view, Qt::LeftButton, {}, triangle);
    EXPECT_EQ(drags, 1);
    // Asserted, not just expected: the lines below use rows 2 and 4, which exist only while A is
    // open again.
    ASSERT_EQ(o.view->visibleCells().size(), 5);
    // The handle of a leaf only selects.
    const QRectF leaf = o.row(2)->frame();
    // Five points past the indent level falls on the handle. C has no children, so there is
    // nothing to flip and the number of rows stays at 5.
    QTest::mouseClick(o.view, Qt::LeftButton, {}, QPoint(int(leaf.x() + o.row(2)->indentLevel() + 5), int(leaf.center().y())));
    EXPECT_EQ(o.itemTexts(o.view->selectedItems()), QStringList({"C"}));
    EXPECT_EQ(o.view->visibleCells().size(), 5);

    // A double click below the rows, and any click in an empty outline, asks for a new topic.
    o.view->calls.clear();
    QTest::mouseDClick(o.view, Qt::LeftButton, {}, QPoint(150, int(o.row(4)->frame().bottom() + 40)));
    Outline empty;
    empty.show();
    QTest::mouseClick(empty.view, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(o.view->calls, QStringList({"newItem"}));
    EXPECT_EQ(empty.view->calls, QStringList({"newItem"}));

    // A read-only document takes the focus and nothing else.
    o.document->setReadOnly(true);
    o.view->setSelectedItems({});
    o.click(1);
    EXPECT_TRUE(o.view->selectedItems().isEmpty());
    EXPECT_EQ(o.view->editingCell(), nullptr);
}

TEST(KMOutlineView, KeysMoveTheSelectionAndStopAtTheEnds)
{
    Outline o;
    o.buildTree();
    o.view->setFocus();
    struct Case {
        qsizetype from;
        int key;
        qsizetype to;
    };
    // The first two cases sit at the ends, where the key has nowhere to go and the selection must
    // stay. The other two move one step from the middle.
    const Case cases[] = {
        {0, Qt::Key_Up, 0}, {4, Qt::Key_Down, 4}, {2, Qt::Key_Up, 1}, {2, Qt::Key_Down, 3},
    };
    for (const Case& c : cases) {
        o.view->selectOnly(o.row(c.from));
        QTest::keyClick(o.view, Qt::Key(c.key));
        EXPECT_EQ(o.view->rowForCell(o.view->selectedCell()), c.to) << "from row " << c.from;
    }
    // Cleared so that the list compared below holds just these four keys, in the order they were
    // pressed.
    o.view->calls.clear();
    QTest::keyClick(o.view, Qt::Key_Return);
    QTest::keyClick(o.view, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(o.view, Qt::Key_Tab);
    QTest::keyClick(o.view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(o.view->calls, QStringList({"newItem", "newItemBeforeSelection", "insertTab", "insertBacktab"}));

    // Escape edits the selected row with its whole text selected, Right arrow from its start.
    o.view->selectOnly(o.row(3));
    QTest::keyClick(o.view, Qt::Key_Escape);
    ASSERT_NE(o.editor(), nullptr);
    EXPECT_EQ(o.view->editingCell(), o.row(3));
    // The text of row 3 is "D", so a selected length of 1 is the whole of it.
    EXPECT_EQ(o.editor()->selectedRange().length, 1);
    // Ending the edit and giving the focus back to the outline matter here: otherwise Right would
    // move the caret in the open editor instead of starting a new edit.
    o.view->endEditing();
    o.view->setFocus();
    QTest::keyClick(o.view, Qt::Key_Right);
    ASSERT_NE(o.editor(), nullptr);
    EXPECT_EQ(o.editor()->selectedRange().location, 0);
}

TEST(KMOutlineView, ValidatesCommandsBySelectionAndTheEditableDocument)
{
    Outline o;
    o.buildTree();
    struct Case {
        const char* action;
        QList<qsizetype> selected;
        bool enabled;
    };
    // A is top level with nothing before it, so it can have no aunt and can be neither indented
    // nor outdented. D can be indented because B stands before it under the same parent. One
    // top-level row in the selection is enough to turn outdenting off, as {0, 1} shows.
    const Case cases[] = {
        {"deleteItem:", {}, false},   {"deleteItem:", {1}, true},   {"addChild:", {}, false},
        {"addChild:", {0}, true},     {"addAunt:", {0}, false},     {"addAunt:", {1}, true},
        {"indentItem:", {0}, false},  {"indentItem:", {3}, true},   {"outdentItem:", {0}, false},
        {"outdentItem:", {0, 1}, false}, {"outdentItem:", {2}, true}, {"reapplyStyle:", {0}, false},
        {"insertTableRow:", {0}, false}, {"selectAll:", {}, true},
    };
    for (const Case& c : cases) {
        QList<KMOutlineNode*> items;
        for (qsizetype row : c.selected)
            items.append(o.row(row)->item());
        o.view->setSelectedItems(items);
        EXPECT_EQ(o.view->validateAction(QString::fromLatin1(c.action)), c.enabled) << c.action;
    }
    // Row 1 alone is a selection for which the table above expects deleting to be enabled, so the
    // refusal comes from the read-only document.
    o.view->setSelectedItems({o.row(1)->item()});
    o.document->setReadOnly(true);
    EXPECT_FALSE(o.view->validateAction(QStringLiteral("deleteItem:")));
    o.document->setReadOnly(false);
    // Select All needs no selection and changes no document, yet it too goes off when the view is
    // not editable.
    o.view->setEditable(false);
    EXPECT_FALSE(o.view->validateAction(QStringLiteral("selectAll:")));
}

TEST(KMOutlineView, ContextMenuOffersNewTopicOnlyWithoutASelection)
{
    Outline o;
    o.buildTree();
    auto titles = [&] {
        // The caller owns the menu, so it is freed after its titles are read, and a second call
        // builds a new one for the selection of that moment.
        std::unique_ptr<QMenu> menu(o.view->menuForContextControl());
        QStringList out;
        for (QAction* action : menu->actions())
            out.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    };
    EXPECT_EQ(titles(), QStringList({"New Topic", "-", "Choose Diagram Style\\U2026"}));
    o.view->setSelectedItems({o.row(2)->item()});
    // C is the only child of B, with no sibling before it, so Outdent is offered and no indent
    // command appears.
    EXPECT_EQ(titles(), QStringList({"Add Child", "Add Sibling", "Add Aunt", "Add Parent", "Add Spouse", "Outdent", "-", "Choose Diagram Style\\U2026"}));
}

TEST(KMOutlineCell, GeometryOfPlainStackedAndSubgraphRows)
{
    Outline o;
    ShapedGraphic* plain = o.shape("plain", 0);
    ShapedGraphic* m1 = o.shape("one", 40);
    ShapedGraphic* m2 = o.shape("two", 80);
    ShapedGraphic* m3 = o.shape("three", 120);
    const Ref<Group> group = Group::groupGraphics({m1, m2, m3});
    // Set before the rows are loaded, so the group's row comes up stacked at once: 3 texts × 17 =
    // 51.
    group->setGroupExpandedInOutline(true);
    ShapedGraphic* in = o.shape("in", 200);
    ShapedGraphic* in2 = o.shape("in2", 240);
    const Ref<Subgraph> subgraph = Subgraph::groupGraphics({in, in2});
    ShapedGraphic* lone = o.shape("lone", 300);
    const Ref<TableGroup> table = TableGroup::tableWithGraphics({lone}, 1, 1);
    ASSERT_TRUE(group && subgraph && table);
    // `in2` belongs to the subgraph but gets no node, so the rows are 0 plain, 1 group, 2
    // subgraph, 3 its one member and 4 the table.
    const Ref<KMOutlineNode> inNode = Outline::node(in);
    o.source.roots = {Outline::node(plain), Outline::node(group.get()), Outline::node(subgraph.get(), {inNode}),
                      Outline::node(table.get())};
    o.show();

    KMOutlineCell* top = o.row(0);
    EXPECT_EQ(top->indentLevel(), 19);
    EXPECT_EQ(top->textIndent(), 36);
    EXPECT_EQ(top->textIndent() + KMOutlineCell::kTextPadding, 41);
    EXPECT_EQ(top->rightIndent(), 12);
    EXPECT_EQ(top->frame().height(), 17);
    EXPECT_EQ(o.row(1)->frame().height(), 51) << "three texts stacked";
    KMOutlineCell* member = o.row(3);
    // One level down adds 15 to the indent: 19 + 15 = 34.
    EXPECT_EQ(member->indentLevel(), 34);
    // Each enclosing subgraph takes another 12 on the right for its strip: 12 for a top-level row,
    // 24 here.
    EXPECT_EQ(member->rightIndent(), 24) << "inside one subgraph";
    EXPECT_EQ(o.row(2)->textIndent(), 36 + 15);
    KMOutlineCell* tableRow = o.row(4);
    EXPECT_TRUE(tableRow->multipleText()) << "a table with one text counts as several";
    EXPECT_TRUE(tableRow->summaryText().startsWith(QStringLiteral("Table: ")));
    EXPECT_FALSE(o.row(1)->textAreas().isEmpty());
    EXPECT_EQ(o.row(1)->textAreas().first()->contents()->string(), QStringLiteral("one")) << "texts top to bottom";

    // Hit codes across a plain row, and the strip and switcher of the others.
    const QRectF f = top->frame();
    struct Case {
        KMOutlineCell* cell;
        QPointF point;
        int code;
    };
    // On the plain row 2 lies left of the triangle, 12 on it, 25 between the handle's start at 19
    // and the text at 36, and 45 in the text. One point below the bottom is in the gap between
    // rows and belongs to neither. On the member, 20 from the right edge falls in the strip
    // between 24 and 12.
    const Case cases[] = {
        {top, {f.x() + 45, f.y() + 8}, KMOutlineCell::TextTarget},
        {top, {f.x() + 12, f.y() + 8}, KMOutlineCell::DisclosureTarget},
        {top, {f.x() + 25, f.y() + 8}, KMOutlineCell::HandleTarget},
        {top, {f.x() + 2, f.y() + 8}, KMOutlineCell::ElsewhereTarget},
        {top, {f.x() + 45, f.bottom() + 1}, KMOutlineCell::NotInRow},
        {member, {member->frame().right() - 20, member->frame().y() + 8}, KMOutlineCell::SubgraphStripTarget},
        {tableRow, {tableRow->frame().right() - 5, tableRow->frame().y() + 8}, KMOutlineCell::TextSwitcherTarget},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cell->targetUnderPoint(c.point), c.code) << c.point.x() << "," << c.point.y();

    // The member's strip collapses its subgraph.
    const QPointF strip(member->frame().right() - 20, member->frame().y() + 8);
    // The call does two things: it collapses the subgraph that owns the strip and returns that
    // subgraph's row, which lies above the member.
    EXPECT_EQ(member->toggleSubgraphUnderPoint(strip), o.row(2));
    EXPECT_TRUE(subgraph->isCollapsed());
}

TEST(KMOutlineCell, NestedSubgraphsShowAStripEachAndAClickOnOneTogglesItsSubgraph)
{
    Outline o;
    ShapedGraphic* outerMember = o.shape("outer member", 0);
    ShapedGraphic* in1 = o.shape("in one", 40);
    ShapedGraphic* in2 = o.shape("in two", 80);
    const Ref<Subgraph> inner = Subgraph::groupGraphics({in1, in2});
    const Ref<Subgraph> outer = Subgraph::groupGraphics({outerMember, inner.get()});
    ASSERT_TRUE(inner && outer);
    o.source.roots = {Outline::node(outer.get(), {Outline::node(outerMember),
                                                  Outline::node(inner.get(), {Outline::node(in1), Outline::node(in2)})})};
    o.show();
    KMOutlineCell* member = o.row(3);
    ASSERT_EQ(member->objectValue(), in1);
    // Two enclosing subgraphs give 12 + 2 × 12 = 36. The inner strip runs from 36 to 24 before the
    // right edge and the outer one from 24 to 12, so 30 hits the inner and 18 the outer.
    EXPECT_EQ(member->rightIndent(), 36);
    // Taken once and used for both clicks. The second click needs the member's row to be still in
    // place, so collapsing a subgraph on the canvas must not close its row in the outline.
    const QRectF f = member->frame();
    const int y = int(f.center().y());
    QTest::mouseClick(o.view, Qt::LeftButton, {}, QPoint(int(f.right() - 30), y)); // the left strip
    EXPECT_TRUE(inner->isCollapsed());
    EXPECT_FALSE(outer->isCollapsed());
    EXPECT_EQ(o.view->selectedCell(), o.row(2)) << "the inner subgraph's row";
    QTest::mouseClick(o.view, Qt::LeftButton, {}, QPoint(int(f.right() - 18), y)); // the right strip
    EXPECT_TRUE(outer->isCollapsed());
    EXPECT_EQ(o.view->selectedCell(), o.row(0));
    EXPECT_EQ(member->targetUnderPoint(QPointF(f.right() - 6, y)), KMOutlineCell::TextTarget)
        << "the last 12 points carry no strip";
}

TEST(KMOutlineCell, TypingEditsTheGraphicsTextAsOneUndoableStep)
{
    Outline o;
    o.buildTree();
    UndoManager* undo = o.document->undoManager();
    // Building the fixture may have left actions behind; they would hide whether the edit itself
    // registered one.
    undo->removeAllActions();

    // An edit that changes nothing registers nothing.
    o.click(1);
    ASSERT_NE(o.editor(), nullptr);
    EXPECT_EQ(o.view->editingCell(), o.row(1));
    o.key(EventKeys::Escape);
    EXPECT_EQ(o.view->editingCell(), nullptr);
    EXPECT_FALSE(undo->canUndo());

    o.click(1);
    ASSERT_NE(o.editor(), nullptr);
    // A caret after the "B": location 1, length 0.
    o.editor()->setSelectedRange({1, 0});
    QTest::keyClicks(o.editor(), QStringLiteral("xy"));
    // The edit is still open here, so the graphic's text changes while typing and not just when
    // the edit ends.
    EXPECT_EQ(o.b->textArea()->contents()->string(), QStringLiteral("Bxy")) << "through the linked storage";
    o.key(EventKeys::Enter);
    EXPECT_EQ(o.b->textArea()->contents()->string(), QStringLiteral("Bxy\n")) << "Enter breaks the line";
    EXPECT_GT(o.row(1)->frame().height(), 17) << "the row follows its text";
    o.key(EventKeys::Escape);
    EXPECT_EQ(o.row(1)->frame().height(), 17);
    ASSERT_TRUE(undo->canUndo());
    // One undo takes back the typed letters and the line break together, and nothing is left to
    // undo after it.
    undo->undo();
    EXPECT_EQ(o.b->textArea()->contents()->string(), QStringLiteral("B"));
    EXPECT_FALSE(undo->canUndo());
}

TEST(KMOutlineCell, AnEditLivesThroughAReloadAndEndsWhenTheFocusGoes)
{
    Outline o;
    o.buildTree();
    o.click(3);
    ASSERT_NE(o.editor(), nullptr);
    o.editor()->setSelectedRange({1, 0});
    // Reloading replaces the rows, so the open edit has to move to the new row of the same node
    // with its caret kept at 1. The "!" typed below proves that the editor is still linked to D's
    // text.
    o.view->reloadData();
    ASSERT_NE(o.editor(), nullptr);
    EXPECT_EQ(o.view->editingCell(), o.row(3));
    EXPECT_EQ(o.editor()->selectedRange().location, 1);
    EXPECT_TRUE(o.row(3)->isSelected());
    QTest::keyClicks(o.editor(), QStringLiteral("!"));
    EXPECT_EQ(o.d->textArea()->contents()->string(), QStringLiteral("D!"));

    // The outline taking the focus back (a click elsewhere in it) ends the edit.
    o.view->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(o.view->editingCell(), nullptr);
    EXPECT_EQ(o.view->textEditor(), nullptr);
}

TEST(KMOutlineCell, TheTextSwitcherStacksAGroupsTexts)
{
    Outline o;
    ShapedGraphic* m1 = o.shape("one", 0);
    ShapedGraphic* m2 = o.shape("", 40);
    ShapedGraphic* m3 = o.shape("three", 80);
    const Ref<Group> group = Group::groupGraphics({m1, m2, m3});
    o.source.roots = {Outline::node(group.get())};
    o.show();
    KMOutlineCell* row = o.row(0);
    // The empty middle text is left out of the summary, but it keeps a slot when the texts are
    // stacked, hence 51 and not 34 below.
    EXPECT_EQ(row->summaryText(), QStringLiteral("Group: one, three"));
    EXPECT_EQ(row->frame().height(), 17);
    const QRectF f = row->frame();
    QTest::mouseClick(o.view, Qt::LeftButton, {}, QPoint(int(f.right() - 5), int(f.center().y())));
    EXPECT_TRUE(group->groupExpandedInOutline());
    EXPECT_EQ(o.row(0)->frame().height(), 51);
    // A refresh of the row reads the graphic again.
    group->setGroupExpandedInOutline(false);
    o.view->reloadNodes({o.row(0)->item()});
    EXPECT_EQ(o.row(0)->frame().height(), 17);
    group->setGroupExpandedInOutline(true);
    o.view->reloadNodes({o.row(0)->item()});
    // A click on the third slot edits the third text.
    const QRectF g = o.row(0)->frame();
    // Slots are 17 high, so the third spans 34 to 51 from the top of the row, and 17 × 2 + 8 = 42
    // falls inside it. Its index counts from 0, which makes it 2.
    QTest::mouseClick(o.view, Qt::LeftButton, {}, QPoint(int(g.x() + 80), int(g.y() + 17 * 2 + 8)));
    ASSERT_NE(o.editor(), nullptr);
    EXPECT_EQ(o.row(0)->multipleTextIndex(), 2);
    EXPECT_EQ(o.view->editingGraphic(), m3);
}

TEST(KMOutlineCell, UpAndDownMoveTheEditBetweenRowsAndReturnAndTabReachTheStructure)
{
    Outline o;
    o.buildTree();
    o.c->textArea()->setContents(QStringLiteral("Caret goes here"));
    o.d->textArea()->setContents(QStringLiteral("Deep row text"));
    // The longer texts were set behind the view's back; the reload brings the rows up to date
    // before the click.
    o.view->reloadData();
    o.click(3);
    ASSERT_NE(o.editor(), nullptr);
    o.editor()->setSelectedRange({5, 0});
    // The caret's x is relative to the editor, so the editor's own x is added. C is indented
    // further than D, and the same x in the view therefore falls at a different character of its
    // text.
    const qreal x = o.editor()->frame().x() + o.editor()->insertionPoint().x();
    o.key(EventKeys::UpArrow);
    ASSERT_EQ(o.view->editingCell(), o.row(2));
    EXPECT_EQ(o.view->selectedCell(), o.row(2));
    const qreal landed = o.editor()->frame().x() + o.editor()->insertionPoint().x();
    // A caret can only stand between characters, so it lands at a near boundary and not at the
    // exact x.
    EXPECT_NEAR(landed, x, 8) << "the caret stays at the same x";
    EXPECT_GT(o.editor()->selectedRange().location, 0);
    o.key(EventKeys::DownArrow);
    EXPECT_EQ(o.view->editingCell(), o.row(3));

    // On the first row Up does nothing; on the last row Down does nothing.
    o.click(0);
    o.key(EventKeys::UpArrow);
    EXPECT_EQ(o.view->editingCell(), o.row(0));
    o.click(4);
    o.key(EventKeys::DownArrow);
    EXPECT_EQ(o.view->editingCell(), o.row(4));

    o.view->calls.clear();
    // The recorded `insertTab` changes nothing and the editor stays open, which the second key
    // needs. Return then closes it.
    o.key(EventKeys::Tab);
    o.key(EventKeys::Return);
    EXPECT_EQ(o.view->calls, QStringList({"insertTab", "newItem"}));
    EXPECT_EQ(o.view->editingCell(), nullptr) << "Return ends the edit";
}

TEST(KMOutlineView, EmptyOutlineShowsTheHintAndATreeDrawsItsRows)
{
    Outline empty;
    empty.show();
    QImage picture(empty.view->size(), QImage::Format_ARGB32_Premultiplied);
    empty.view->render(&picture);
    savePicture(picture, QStringLiteral("outline-empty.png"));
    // Starts at the full width, so a picture without dark pixels fails the upper limit below
    // instead of passing.
    int leftmost = picture.width();
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) < 160)
                leftmost = std::min(leftmost, x);
    EXPECT_GE(leftmost, 10);
    EXPECT_LE(leftmost, 12) << "the hint starts at x 10";

    Outline o;
    ShapedGraphic* outer1 = o.shape("Outer member", 0);
    ShapedGraphic* in1 = o.shape("Inner one", 40);
    ShapedGraphic* in2 = o.shape("Inner two", 80);
    const Ref<Subgraph> inner = Subgraph::groupGraphics({in1, in2});
    const Ref<Subgraph> outer = Subgraph::groupGraphics({outer1, inner.get()});
    ShapedGraphic* plain = o.shape("Plain topic", 200);
    ShapedGraphic* empty2 = o.shape("", 240);
    o.source.roots = {Outline::node(outer.get(), {Outline::node(outer1), Outline::node(inner.get(), {Outline::node(in1),
                                                                                                    Outline::node(in2)})}),
                      Outline::node(plain, {Outline::node(empty2)})};
    o.show();
    // Rows are 0 outer, 1 its member, 2 inner, 3 and 4 the inner texts, 5 "Plain topic" and 6 its
    // empty child. The picture thus shows an open editor in row 4, a second selected row and a
    // drop mark at once.
    o.click(4);
    ASSERT_NE(o.editor(), nullptr);
    o.view->addCellToSelection(o.row(5));
    o.view->setDropTarget(o.row(5), 0); // a drop as the first child of "Plain topic"
    QApplication::processEvents();
    QImage tree(o.view->size(), QImage::Format_ARGB32_Premultiplied);
    o.view->render(&tree);
    savePicture(tree, QStringLiteral("outline-tree.png"));
    EXPECT_EQ(o.view->rowForCell(o.view->visibleCellForGraphic(in2)), 4);
    // A reload drops every row, the drop target among them.
    o.view->reloadData();
    // The view must not keep pointing at a cell that the reload has replaced.
    EXPECT_EQ(o.view->dragTargetCell(), nullptr);
}

} // namespace
