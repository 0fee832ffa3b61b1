// When the canvas commands are offered: the answers of the one decision procedure over a set of
// small canvases, the rules with a twist (participants of alignment, shape combination, stacking
// inside layer runs, relatives, the paste ladder), and what menu and toolbar items show on top.
#include "TrackingWindowSupport.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "graphics/Group.h"
#include "shapes/BezierShape.h"
#include "shapes/LoadableShape.h"
#include "shapes/Shape.h"

#include "AppKit/MenuItem.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/ToolbarItem.h"

#include <QAction>

#include <gtest/gtest.h>

using CanvasTracking::TrackingWindow;

namespace {

// One row of the rule table. The build lambdas may hold references to locals of the test, since
// the array that stores them lives and dies in that same test.
struct ValidationCase {
    const char* name;
    // Goes to the constructor of the window, so it is settled before build puts anything on the
    // canvas.
    bool readOnly;
    // Puts graphics on the canvas and selects some.
    std::function<void(TrackingWindow&)> build;
};

// The order is a contract: entry n is column n of the expected table. A new command needs a new
// number in each row at the same position; the size check notices a row of the wrong length, but
// not two swapped columns.
const char* const kValidationCommands[] = {
    "copy:", "delete:", "lock:", "unlock:", "group:", "ungroup:", "alignLeftEdges:", "bringToFront:", "sendToBack:",
    "selectAll:", "autoLayout:", "newHorizontalGuide:", "unionShapes:", "addChild:", "removePointsAction:",
    "zoomToSelection:", "selectGraphicLeft:", "showGuides:",
};

// Gives the raw number, not a bool, because the answers are not just yes and no: the table expects
// 2 for showGuides: in each row, even the read-only one.
int answerOf(TrackingWindow& w, const char* action)
{
    return w.view->validateSelector(QString::fromLatin1(action));
}

} // namespace

TEST(GraphicViewValidationTest, CanvasesByCommandsGiveTheRuleTable)
{
    const QRectF a(40, 40, 60, 60), b(200, 40, 60, 60);
    const ValidationCase cases[] = {
        {"empty canvas", false, [](TrackingWindow&) {}},
        // The selected shape lies behind an unselected one.
        {"one shape", false, [&](TrackingWindow& w) {
             // The selected shape is added first and so lies behind the second. That is why its
             // row has 1 under bringToFront: and 0 under sendToBack:.
             ShapedGraphic* selected = w.addRectangle(a);
             w.addRectangle(b);
             w.selection()->selectGraphic(selected);
         }},
        {"two shapes", false, [&](TrackingWindow& w) {
             // Nothing unselected is left to pass, so both stacking columns are 0, while group:,
             // alignLeftEdges: and unionShapes: turn to 1 with the second shape.
             w.selection()->selectGraphics({w.addRectangle(a), w.addRectangle(b)});
         }},
        {"a locked shape", false, [&](TrackingWindow& w) {
             ShapedGraphic* locked = w.addRectangle(a);
             w.addRectangle(b);
             // Locking swaps the answers of lock: and unlock: and takes away delete:, but copy:
             // stays. bringToFront: is 0 although another shape lies in front.
             locked->setIsLocked(true);
             w.selection()->selectGraphic(locked);
         }},
        {"a group", false, [&](TrackingWindow& w) {
             // The Ref keeps the group alive while it is being selected; the selection is handed
             // only the bare pointer. This is the one row with ungroup: at 1.
             const Ref<Group> group = Group::groupGraphics({w.addRectangle(a), w.addRectangle(b)});
             w.selection()->selectGraphic(group.get());
         }},
        // A line attached to nothing does not count as a line for diagram growth.
        {"a line of three points", false, [](TrackingWindow& w) {
             LineGraphic* line = w.addLine(QPointF(40, 300), QPointF(300, 300));
             // Index 1 puts the new point between the two ends. With this third point the row is
             // the only one that offers removePointsAction:.
             line->insertPoint(QPointF(150, 200), 1);
             w.selection()->selectGraphic(line);
         }},
        // Whatever the selection object holds, the read-only view shows nothing selected.
        {"read-only", true, [&](TrackingWindow& w) {
             // The same selection as in the case of two shapes, so each 1 of that row that becomes
             // 0 here, even selectAll: and newHorizontalGuide:, is due to the read-only state
             // alone.
             w.selection()->selectGraphics({w.addRectangle(a), w.addRectangle(b)});
         }},
    };
    // One row per case, in the order of kValidationCommands.
    const std::vector<std::vector<int>> expected = {
        //  copy del lock unl grp ung algn frnt back all lay gd uni chd rmp zoom left show
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2},
        {1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 2},
        {1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 2},
        {1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 2},
        {1, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1, 1, 2},
        {1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 2},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
    };
    // Both size checks stop the test before a row or column past the end of the expected table
    // could be read.
    ASSERT_EQ(std::size(cases), expected.size());
    for (size_t row = 0; row < std::size(cases); ++row) {
        // A new window for each row keeps graphics, locks and selection of one case out of the
        // next.
        TrackingWindow w(cases[row].readOnly);
        cases[row].build(w);
        ASSERT_EQ(std::size(kValidationCommands), expected[row].size());
        for (size_t column = 0; column < std::size(kValidationCommands); ++column)
            EXPECT_EQ(answerOf(w, kValidationCommands[column]), expected[row][column])
                << cases[row].name << ", " << kValidationCommands[column];
    }
}

// The six cases fit one rule: at least two graphics in all, at least one of them unlocked. So {1,
// 2} gives 1, while {0, 2} has nothing that may move and {1, 0} has nothing to align with.
TEST(GraphicViewValidationTest, OneLockedGraphicMayBeTheReferenceOfAlignmentButTwoMayNot)
{
    struct Case {
        int unlocked;
        int locked;
        int answer;
    } const cases[] = {{2, 0, 1}, {1, 1, 1}, {0, 2, 0}, {1, 0, 0}, {0, 1, 0}, {1, 2, 1}};
    for (const Case& c : cases) {
        TrackingWindow w;
        QList<Graphic*> selected;
        for (int k = 0; k < c.unlocked + c.locked; ++k) {
            ShapedGraphic* shape = w.addRectangle(QRectF(40 + 80 * k, 40, 60, 60));
            // The unlocked ones come first: for {1, 2}, k = 0 stays unlocked and k = 1 and 2 are
            // locked.
            shape->setIsLocked(k >= c.unlocked);
            selected.append(shape);
        }
        w.selection()->selectGraphics(selected);
        for (const char* action : {"alignLeftEdges:", "distributeRow:", "makeSameSize:"})
            EXPECT_EQ(answerOf(w, action), c.answer) << c.unlocked << " unlocked, " << c.locked << " locked, " << action;
    }
}

// The same three graphics are asked about twice, with the line first on a visible layer and then
// on a hidden one, so the changed answer comes from the layer's visibility and not from another
// selection.
TEST(GraphicViewValidationTest, ShapeCombinationIgnoresGraphicsOnHiddenLayersButANonShapeElsewhereVetoes)
{
    TrackingWindow w;
    ShapedGraphic* first = w.addRectangle(QRectF(40, 40, 60, 60));
    ShapedGraphic* second = w.addRectangle(QRectF(80, 60, 60, 60));
    LineGraphic* line = w.addLine(QPointF(0, 0), QPointF(200, 200));
    w.selection()->selectGraphics({first, second, line});
    EXPECT_EQ(answerOf(w, "unionShapes:"), 0);

    const Ref<KMLayer> hidden = w.canvas()->addLayerAtIndex(0);
    w.canvas()->moveGraphicsToLayer({line}, hidden.get());
    hidden->setIsVisible(false);
    // Selecting all three again makes the check independent of what the move and the hiding left
    // selected.
    w.selection()->selectGraphics({first, second, line});
    for (const char* action : {"unionShapes:", "intersectShapes:", "subtractShapes:"})
        EXPECT_EQ(answerOf(w, action), 1) << action;

    // One locked shape of the two is enough to refuse. The selection is not touched in between, so
    // the answer has to follow the graphic's present state.
    first->setIsLocked(true);
    EXPECT_EQ(answerOf(w, "unionShapes:"), 0);
}

TEST(GraphicViewValidationTest, StackingLooksForRoomWithinEachLayerRun)
{
    TrackingWindow w;
    // Added back to front: index 0 (the front) is the last one added.
    QList<ShapedGraphic*> shapes;
    for (int k = 0; k < 4; ++k)
        shapes.prepend(w.addRectangle(QRectF(40 + 30 * k, 40, 60, 60)));
    // Asks anew at each call, so one lambda serves each selection below. The numbers run front,
    // forward, backward, back.
    const auto answers = [&w] {
        return std::vector<int>{answerOf(w, "bringToFront:"), answerOf(w, "bringForward:"), answerOf(w, "sendBackward:"),
                                answerOf(w, "sendToBack:")};
    };
    // The two front-most: nothing is in front of them, but there is room behind.
    w.selection()->selectGraphics({shapes[0], shapes[1]});
    EXPECT_EQ(answers(), (std::vector<int>{0, 0, 1, 1}));
    // The front and the back one: each can move inwards.
    w.selection()->clearAndSelectGraphics({shapes[0], shapes[3]});
    EXPECT_EQ(answers(), (std::vector<int>{1, 1, 1, 1}));
    // Everything: nowhere to go.
    w.selection()->clearAndSelectGraphics({shapes[0], shapes[1], shapes[2], shapes[3]});
    EXPECT_EQ(answers(), (std::vector<int>{0, 0, 0, 0}));
    // The back one alone on a layer of its own behind the others: both ends of its run.
    const Ref<KMLayer> back = w.canvas()->addLayerAtIndex(w.canvas()->layers().size());
    // The index equal to the number of layers puts the new layer last, behind the others. Three
    // graphics still lie in front of the moved one, but on another layer, and stacking does not
    // cross layers.
    w.canvas()->moveGraphicsToLayer({shapes[3]}, back.get());
    w.selection()->clearAndSelectGraphic(shapes[3]);
    EXPECT_EQ(answers(), (std::vector<int>{0, 0, 0, 0}));
}

TEST(GraphicViewValidationTest, RelativesAreOfferedOnlyWhereAnUnselectedLineLeads)
{
    TrackingWindow w;
    ShapedGraphic* parent = w.addRectangle(QRectF(40, 40, 60, 60));
    ShapedGraphic* child = w.addRectangle(QRectF(40, 200, 60, 60));
    // The line runs from parent to child, so ancestors are found against its direction and
    // descendents along it.
    LineGraphic* line = w.view->newLineBetweenTailAndHead(parent, child);
    ASSERT_TRUE(line);
    // With {child, line} the only way to the parent is itself selected, so selectAncestors: drops
    // from 1 to 0; addAunt: keeps its 1, as it does not need the line to be unselected.
    struct Case {
        QList<Graphic*> selected;
        int ancestors, descendents, aunt;
    } const cases[] = {
        {{child}, 1, 0, 1},
        {{parent}, 0, 1, 0},
        {{child, line}, 0, 0, 1},
        {{line}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        w.selection()->clearAndSelectGraphics(c.selected);
        EXPECT_EQ(answerOf(w, "selectAncestors:"), c.ancestors) << c.selected.size();
        EXPECT_EQ(answerOf(w, "selectDescendents:"), c.descendents) << c.selected.size();
        EXPECT_EQ(answerOf(w, "addAunt:"), c.aunt) << c.selected.size();
    }
    // The commands on the target graphic look at its lines alone.
    w.view->setTargetGraphic(parent);
    EXPECT_EQ(answerOf(w, "selectRelatedGraphicsToTarget:"), 1);
    // The new rectangle has no lines, so the answer falls to 0. The selection is still the line of
    // the last case both times, which shows that only the target counts.
    w.view->setTargetGraphic(w.addRectangle(QRectF(300, 300, 20, 20)));
    EXPECT_EQ(answerOf(w, "selectRelatedGraphicsToTarget:"), 0);
}

// Each fill declares its types before the two questions are asked, so a case does not depend on
// the one before it.
TEST(GraphicViewValidationTest, PasteClimbsTheLadderOfWhatThePasteboardOffers)
{
    TrackingWindow w;
    Pasteboard pasteboard = Pasteboard::generalPasteboard();
    struct Case {
        const char* name;
        std::function<void()> fill;
        int paste, plainText;
    } const cases[] = {
        {"nothing", [&] { pasteboard.declareTypes({}); }, 0, 0},
        {"graphics", [&] {
             pasteboard.declareTypes({QStringLiteral("KytoMorvane Graphic Format")});
             // An empty map is enough for paste: to be offered; the check does not ask for a
             // graphic inside. Plain text stays refused, since no string is on offer.
             pasteboard.setPropertyList(QVariantMap{}, QStringLiteral("KytoMorvane Graphic Format"));
         }, 1, 0},
        {"text", [&] {
             pasteboard.declareTypes({Pasteboard::StringType});
             pasteboard.setString(QStringLiteral("words"), Pasteboard::StringType);
         }, 1, 1},
    };
    for (const Case& c : cases) {
        c.fill();
        EXPECT_EQ(answerOf(w, "paste:"), c.paste) << c.name;
        EXPECT_EQ(answerOf(w, "pasteAsPlainText:"), c.plainText) << c.name;
    }
    // The general pasteboard is shared beyond this test, so it is emptied rather than left holding
    // the words.
    pasteboard.declareTypes({});
}

TEST(GraphicViewValidationTest, MenuItemsShowTheDocumentsSettingsAndTheSelectionsTexts)
{
    TrackingWindow w;
    GraphDocument* document = w.canvas()->document();
    QAction action;
    MenuItem item(&action);
    // One item serves the whole test, and without a title argument it keeps the title the last
    // validation gave it. The calls therefore depend on their order.
    const auto validate = [&](const char* name, const QString& title = {}) {
        item.setAction(QString::fromLatin1(name));
        if (!title.isEmpty())
            item.setTitle(title);
        return w.view->validateMenuItem(item);
    };

    document->setShowGuides(true);
    EXPECT_TRUE(validate("showGuides:"));
    EXPECT_EQ(item.state(), MenuItem::OnState);
    EXPECT_EQ(item.indentationLevel(), 2);
    document->setLockGuides(true);
    EXPECT_TRUE(validate("lockGuides:", QStringLiteral("Lock Guides")));
    EXPECT_EQ(item.title(), QStringLiteral("Unlock Guides"));
    document->setLockGuides(false);
    // The item comes in as "Unlock Guides" from the check above, so this shows the title being
    // changed back and not merely left alone.
    EXPECT_TRUE(validate("lockGuides:"));
    EXPECT_EQ(item.title(), QStringLiteral("Lock Guides"));

    // No editable text selected: hyphenation cannot be toggled.
    EXPECT_FALSE(validate("toggleHyphenation:", QStringLiteral("Allow Hyphenation")));
    EXPECT_FALSE(validate("editLinkBack:"));

    // One free-form shape and one stock shape of one path: neither conversion applies to both.
    ShapedGraphic* freeForm = w.addRectangle(QRectF(40, 40, 60, 60));
    freeForm->setShape(makeRef<BezierShape>());
    ShapedGraphic* stock = w.addRectangle(QRectF(200, 40, 60, 60));
    // Makes sure that addRectangle gives a stock shape; otherwise the selection below would not be
    // the mixed one the refusal is about.
    ASSERT_TRUE(dynamic_cast<LoadableShape*>(stock->shape()));
    w.selection()->selectGraphics({freeForm, stock});
    EXPECT_FALSE(validate("toggleShapePointsEditable:", QStringLiteral("Make Custom Shape")));
    // The title is rewritten even though the item is disabled: it went in as "Make Custom Shape".
    EXPECT_EQ(item.title(), QStringLiteral("Make Points Editable"));
    w.selection()->clearAndSelectGraphic(freeForm);
    EXPECT_TRUE(validate("toggleShapePointsEditable:"));
    EXPECT_EQ(item.title(), QStringLiteral("Make Custom Shape"));
}

// Menu items are asked of the view alone, toolbar items of both the view and the window's
// controller, and each has to refuse.
TEST(GraphicViewValidationTest, AReadOnlyDocumentDisablesTheEditingItemsOfMenusAndToolbars)
{
    TrackingWindow w(true);
    QAction action;
    MenuItem menuItem(&action);
    for (const char* name : {"lockGuides:", "editLinkBack:", "toggleShapePointsEditable:", "synchronizeStyle:", "reapplyStyle:"}) {
        menuItem.setAction(QString::fromLatin1(name));
        EXPECT_FALSE(w.view->validateMenuItem(menuItem)) << name;
    }
    // Looking at the canvas stays possible.
    menuItem.setAction(QStringLiteral("togglePageBreaks:"));
    EXPECT_TRUE(w.view->validateMenuItem(menuItem));

    ToolbarItem toolbarItem(&action);
    for (const char* name : {"smartGroup:", "smartUngroup:", "smartLock:", "smartUnlock:", "toggleSnapsToGrid:"}) {
        toolbarItem.setAction(QString::fromLatin1(name));
        EXPECT_FALSE(w.view->validateToolbarItem(toolbarItem)) << name;
        EXPECT_FALSE(w.controller->validateToolbarItem(toolbarItem)) << name;
    }
    toolbarItem.setAction(QStringLiteral("toggleSmartAndDistanceGuides:"));
    EXPECT_TRUE(w.view->validateToolbarItem(toolbarItem));
}

TEST(GraphicViewValidationTest, ToolbarItemsShowTheStateTheyWillChange)
{
    TrackingWindow w;
    QAction action;
    ToolbarItem item(&action);
    item.setAction(QStringLiteral("toggleSnapsToGrid:"));
    EXPECT_TRUE(w.view->validateToolbarItem(item));
    // The picture is set as a side effect of validating, so the item must be validated again after
    // each change before its image or label is read.
    EXPECT_EQ(item.imageName(), QStringLiteral("DontSnapToGrid"));
    w.canvas()->gridInfo()->setSnapsToGrid(true);
    EXPECT_TRUE(w.view->validateToolbarItem(item));
    EXPECT_EQ(item.imageName(), QStringLiteral("SnapToGrid"));

    // Only both of a locked and an unlocked graphic make the second lock button useful.
    ShapedGraphic* locked = w.addRectangle(QRectF(40, 40, 60, 60));
    locked->setIsLocked(true);
    w.selection()->selectGraphics({locked, w.addRectangle(QRectF(200, 40, 60, 60))});
    item.setAction(QStringLiteral("smartUnlock:"));
    EXPECT_TRUE(w.view->validateToolbarItem(item));
    EXPECT_EQ(item.imageName(), QStringLiteral("Locked"));
    EXPECT_EQ(item.label(), QStringLiteral("Lock"));
    // With both graphics unlocked the selection is no longer mixed, and the button goes off
    // without any change to the selection.
    locked->setIsLocked(false);
    EXPECT_FALSE(w.view->validateToolbarItem(item));

    // The window treats a command the canvas leaves undecided as disabled.
    item.setAction(QStringLiteral("undecidedByTheCanvas:"));
    EXPECT_FALSE(w.controller->validateToolbarItem(item));
    item.setAction(QStringLiteral("copy:"));
    // The two rectangles are still selected, so the view allows copying and the controller passes
    // that yes on.
    EXPECT_TRUE(w.controller->validateToolbarItem(item));
}
