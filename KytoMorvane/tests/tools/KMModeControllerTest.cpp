/*
 * Checks how the mode controller picks the current tool, keeps or drops it after use, and takes
 * styles dropped on tool buttons. ModeControllerFixture sets the tool defaults, registers
 * recording tools, and then builds the manager and controller on top of them. Button clicks go
 * through the StickyMatrix with a scripted mouse, while keys and canvas presses go straight to the
 * controller. The results are read from the controller's current tool and from what each
 * RecordingTool has counted or stored. The drop tests use both the controller's dragging calls and
 * real Qt drag events sent to the matrix.
 */
#include "ToolTestSupport.h"

#include "tools/KMModeController.h"
#include "tools/KMToolManager.h"
#include "tools/KMToolNotifications.h"
#include "tools/PasteboardHelper.h"
#include "tools/StickyMatrix.h"

#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/Color.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/ScriptedEventSource.h"
#include "Foundation/PropertyList.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>

#include <memory>

#include <gtest/gtest.h>

namespace {
// These are labels, which toolWithLabel and the hot key map go by; ToolOrdering lists other names,
// such as TestShape.
const QString kSelection = QStringLiteral("Selection");
const QString kShape = QStringLiteral("Shape");
const QString kLine = QStringLiteral("Line");

// The order given here matters: it sets both the index of each button and the digit that chooses
// each tool.
QVariantList ordering(std::initializer_list<const char*> names)
{
    QVariantList list;
    for (const char* name : names)
        list.append(QString::fromLatin1(name));
    return list;
}

// A window's mode controller over recording tools, with a scripted mouse for its buttons.
class ModeControllerFixture {
public:
    // The defaults are set in the initialiser list and the recording tools are registered first in
    // the body, so both are in place when the manager and controller are made. A test that needs
    // another ordering or behaviour must pass it here.
    explicit ModeControllerFixture(const QVariantList& tools, qint64 stickyBehavior = 1)
        : defaults{{ToolDefaultsKeys::ToolOrdering, tools},
                   {ToolDefaultsKeys::StickyBehavior, stickyBehavior},
                   {ToolDefaultsKeys::ToolHotKeys, QVariantMap{{kLine, QStringLiteral("l")}, {kSelection, QStringLiteral("v")}}},
                   {ToolDefaultsKeys::ToolsOptionClickToInspect, true},
                   {ToolDefaultsKeys::ExpandedTools, true}}
    {
        registerRecordingTools();
        manager = std::make_unique<KMToolManager>();
        controller = std::make_unique<KMModeController>(&host, manager.get());
        controller->matrixView()->setEventSource(&mouse);
    }

    // Gives null when the controller does not offer the tool at present. The cast is unchecked and
    // relies on the tools here being the ones from registerRecordingTools.
    RecordingTool* tool(const QString& label) const
    {
        return static_cast<RecordingTool*>(controller->toolWithLabel(label));
    }
    QString current() const { return controller->currentTool() ? controller->currentTool()->label() : QString(); }

    // A quick click on the button of the tool (press and release at once).
    void clickButton(const QString& label, ModifierFlags flags = {}, int clickCount = 1)
    {
        StickyMatrix* matrix = controller->matrixView();
        // The tool's place in the controller's list is also its cell index, so the label must be
        // one that is offered now.
        const int index = int(controller->tools().indexOf(controller->toolWithLabel(label)));
        const QPointF centre = matrix->cellFrameAt(index).center();
        // The release has to be waiting in the source before the press is sent, because the matrix
        // looks there for what ends the click.
        mouse.addEvent(Event::mouse(EventType::LeftMouseUp, centre, flags, clickCount));
        matrix->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, centre, flags, clickCount));
    }
    // The point is of no matter and there is no view: a RecordingTool just counts the press in
    // mouseDowns.
    void canvasMouseDown() { controller->mouseDown(Event::mouse(EventType::LeftMouseDown, {50, 50}), nullptr); }
    bool keyDown(char16_t key, ModifierFlags flags = {})
    {
        // The result tells whether the controller took the key, which the tests check apart from
        // any change of tool.
        return controller->handleKeyDown(Event::key(EventType::KeyDown, key, flags));
    }
    bool keyUp(char16_t key) { return controller->handleKeyUp(Event::key(EventType::KeyUp, key)); }

    // Declared first so that it is destroyed last: the tool defaults stay in force for as long as
    // the manager and controller exist.
    ToolDefaultsScope defaults;
    ScriptedEventSource mouse;
    RecordingHost host;
    std::unique_ptr<KMToolManager> manager;
    // Declared after the mouse, host and manager it was given pointers to, so it is destroyed
    // before them.
    std::unique_ptr<KMModeController> controller;
};

// Selection is cell 0 and Shape cell 1, which the drop tests below use as plain indexes. Zoom, the
// last, is cell 4 and digit 5.
const QVariantList kBasicTools = ordering({"TestSelection", "TestShape", "TestLine", "TestText", "TestZoom"});
} // namespace

TEST(KMModeControllerTest, StartsInTheSelectionTool)
{
    ModeControllerFixture fixture(kBasicTools);
    EXPECT_EQ(fixture.current(), kSelection);
    EXPECT_EQ(fixture.controller->matrixView()->cellCount(), 5);
}

// Sticky behaviour x clicks on the Shape button: what is current after one use on the canvas,
// and whether the button shows the one-shot mark before it.
TEST(KMModeControllerTest, StickinessOfAButtonChoiceFollowsTheBehaviourAndTheClickCount)
{
    // Behaviour 0 makes a single click sticky, 1 asks for a double click, and 2 keeps the choice
    // one-shot even then. For example {1, 1} shows the mark and is back in Selection after one
    // use, while {1, 2} shows no mark and stays in Shape.
    struct Case {
        qint64 behavior;
        int clicks;
        bool oneShotMark;
        const char* afterUse;
    } const cases[] = {
        {0, 1, false, "Shape"},     {0, 2, false, "Shape"},
        {1, 1, true, "Selection"},  {1, 2, false, "Shape"},
        {2, 1, true, "Selection"},  {2, 2, true, "Selection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "behaviour " << c.behavior << ", clicks " << c.clicks);
        ModeControllerFixture fixture(kBasicTools, c.behavior);
        // A double click arrives as two presses, with click counts 1 and 2, so the first press has
        // already chosen the tool when the second one comes.
        for (int click = 1; click <= c.clicks; ++click)
            fixture.clickButton(kShape, {}, click);
        ASSERT_EQ(fixture.current(), kShape);
        const StickyButtonCell* cell = fixture.controller->matrixView()->selectedCell();
        ASSERT_NE(cell, nullptr);
        // The one-shot mark is a button that is on without being sticky.
        EXPECT_EQ(cell->isOn() && !cell->isSticky(), c.oneShotMark);
        fixture.canvasMouseDown();
        EXPECT_EQ(fixture.tool(kShape)->mouseDowns, 1);
        EXPECT_EQ(fixture.current(), QString::fromLatin1(c.afterUse));
        // A second press shows that a sticky tool goes on receiving events, and does not merely
        // put off its return to Selection by one use.
        if (QString::fromLatin1(c.afterUse) == kShape) {
            fixture.canvasMouseDown();
            EXPECT_EQ(fixture.tool(kShape)->mouseDowns, 2);
            EXPECT_EQ(fixture.current(), kShape);
        }
    }
}

TEST(KMModeControllerTest, AHeldHotKeyChoosesATemporaryToolUntilItsRelease)
{
    ModeControllerFixture fixture(kBasicTools);
    RecordingTool* line = fixture.tool(kLine);

    EXPECT_TRUE(fixture.keyDown(u'l'));
    EXPECT_EQ(fixture.current(), kLine);
    EXPECT_TRUE(line->isTemporary());
    // The tool to go back to is remembered on the first key down. Were a repeat to overwrite it
    // with Line, the release would have nowhere else to return to.
    EXPECT_EQ(fixture.controller->lastRealTool(), fixture.tool(kSelection));
    EXPECT_TRUE(fixture.keyDown(u'l')); // the key's repeats change nothing
    EXPECT_EQ(fixture.controller->lastRealTool(), fixture.tool(kSelection));

    fixture.canvasMouseDown(); // a temporary tool is sticky while its key is held
    EXPECT_EQ(line->mouseDowns, 1);
    EXPECT_EQ(fixture.current(), kLine);

    EXPECT_TRUE(fixture.keyUp(u'v')); // another tool's key: nothing changes
    EXPECT_EQ(fixture.current(), kLine);

    EXPECT_TRUE(fixture.keyUp(u'l'));
    EXPECT_EQ(fixture.current(), kSelection);
    // Cleared on release, so the next held key starts by remembering afresh.
    EXPECT_EQ(fixture.controller->lastRealTool(), nullptr);
    EXPECT_FALSE(fixture.keyDown(u'q')); // no tool has it
    EXPECT_FALSE(fixture.keyUp(u'q'));
}

TEST(KMModeControllerTest, ReleasingTheHotKeyRestoresAStickyPreviousTool)
{
    ModeControllerFixture fixture(kBasicTools);
    fixture.clickButton(kShape);
    // The second click carries count 2, which under the fixture's default behaviour 1 turns the
    // one-shot choice into a sticky one.
    fixture.clickButton(kShape, {}, 2);
    ASSERT_TRUE(fixture.controller->isSticky());
    fixture.keyDown(u'l');
    fixture.keyUp(u'l');
    EXPECT_EQ(fixture.current(), kShape);
    // The stickiness has to come back along with the tool; otherwise the next press on the canvas
    // would send the user back to Selection.
    EXPECT_TRUE(fixture.controller->isSticky());
}

TEST(KMModeControllerTest, DigitsChooseToolsOfTheWholeListWithoutTheDivider)
{
    // The divider is passed over in the count, so 3 is Line although TestLine is the fourth entry.
    // 0 stands for the tenth tool, here TestTool6, and is not handled when there are nine. Shift
    // leaves a digit working, while Command and Option leave the key to others.
    struct Case {
        char16_t key;
        ModifierFlags flags;
        int toolCount;
        bool handled;
        const char* current;
    } const cases[] = {
        {u'2', {}, 10, true, "Shape"},
        {u'0', {}, 10, true, "TestTool6"},
        {u'0', {}, 9, false, "Selection"},
        {u'1', ModifierFlag::Command, 10, false, "Selection"},
        {u'3', ModifierFlag::Option, 10, false, "Selection"},
        {u'3', ModifierFlag::Shift, 10, true, "Line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << char(c.key) << ", " << c.toolCount << " tools");
        QVariantList tools = ordering({"TestSelection", "TestShape", "TestDivider", "TestLine", "TestText",
                                       "TestTool1", "TestTool2", "TestTool3", "TestTool4", "TestTool5", "TestTool6"});
        // Takes off TestTool6, which leaves nine tools and the divider.
        if (c.toolCount == 9)
            tools.removeLast();
        ModeControllerFixture fixture(tools);
        EXPECT_EQ(fixture.keyDown(c.key, c.flags), c.handled);
        EXPECT_EQ(fixture.current(), QString::fromLatin1(c.current));
        EXPECT_TRUE(fixture.keyUp(u'5')); // digits are always swallowed on release
    }
}

TEST(KMModeControllerTest, ReadOnlyDocumentsOfferOnlyReadOnlyToolsBrowseFirst)
{
    ModeControllerFixture fixture(ordering({"TestSelection", "TestZoom", "TestShape", "TestBrowse"}));
    fixture.host.readOnly = true;
    // Changing the host's flag does nothing by itself here; this call makes the controller work
    // out its list of tools again.
    fixture.controller->activeToolsChanged();
    QStringList labels;
    for (KMTool* tool : fixture.controller->tools())
        labels.append(tool->label());
    // Browse comes first although the ordering puts Zoom before it.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Browse"), QStringLiteral("Zoom")}));
    EXPECT_EQ(fixture.current(), QStringLiteral("Browse"));
    EXPECT_TRUE(fixture.controller->isSticky());
    // The lookup covers the tools on offer, so one left out of a read-only window is not found by
    // its label. The digit below still counts the whole ordering, where Shape is third.
    EXPECT_EQ(fixture.controller->toolWithLabel(kShape), nullptr);
    // A digit naming a tool that is not read-only is swallowed and changes nothing.
    EXPECT_TRUE(fixture.keyDown(u'3'));
    EXPECT_EQ(fixture.current(), QStringLiteral("Browse"));
}

TEST(KMModeControllerTest, ShiftClickRunsTheToolsDoubleClickActionAndReturnsHome)
{
    ModeControllerFixture fixture(kBasicTools);
    RecordingTool* zoom = fixture.tool(QStringLiteral("Zoom"));
    zoom->doubleClickAction = true;
    fixture.clickButton(QStringLiteral("Zoom"), ModifierFlag::Shift);
    EXPECT_EQ(fixture.current(), kSelection);
    // Without Shift the same button simply chooses the tool, even though its double-click action
    // is set.
    fixture.clickButton(QStringLiteral("Zoom"));
    EXPECT_EQ(fixture.current(), QStringLiteral("Zoom"));
}

TEST(KMModeControllerTest, ADroppedStyleIsReadAsAPropertyListOnly)
{
    ModeControllerFixture fixture(kBasicTools);
    StickyMatrix* matrix = fixture.controller->matrixView();
    const QPointF shapeButton = matrix->cellFrameAt(1).center();
    const QPointF selectionButton = matrix->cellFrameAt(0).center();
    const QVariantMap style{{QStringLiteral("stroke"), QVariantMap{{QStringLiteral("Width"), 3.0}}}};

    QMimeData styleDrag;
    styleDrag.setData(QStringLiteral("application/x-kytomorvane-style"), PropertyList::writeXML(style));
    EXPECT_EQ(fixture.controller->draggingEntered(styleDrag, shapeButton), DragOperation::Copy);
    // The answer follows the button under the pointer: the same drag is taken over Shape and
    // refused over Selection.
    EXPECT_EQ(fixture.controller->draggingUpdated(styleDrag, selectionButton), DragOperation::None);
    fixture.controller->concludeDragOperation(styleDrag, shapeButton);
    EXPECT_EQ(fixture.tool(kShape)->appliedStyles, QList<QVariantMap>{style});

    QMimeData garbage;
    // The length is given because the bytes are raw data rather than text. They are no XML
    // property list, so the drop must leave appliedStyles at the one entry from before.
    garbage.setData(QStringLiteral("application/x-kytomorvane-style"), QByteArray("\x04\x0bstreamtyped\x81", 14));
    fixture.controller->concludeDragOperation(garbage, shapeButton);
    EXPECT_EQ(fixture.tool(kShape)->appliedStyles.size(), 1);

    QMimeData text;
    text.setText(QStringLiteral("plain"));
    EXPECT_EQ(fixture.controller->draggingEntered(text, shapeButton), DragOperation::None);
}

// A graphic dragged onto a creation tool's button, delivered as the window system delivers a
// drag: one graphic gives the tool its whole style; a group, or a graphic over a button of a tool
// that keeps no styles, is refused.
TEST(KMModeControllerTest, AGraphicDroppedOnAToolButtonGivesTheToolItsStyle)
{
    ModeControllerFixture fixture(kBasicTools);
    StickyMatrix* matrix = fixture.controller->matrixView();
    const QPoint shapeButton = matrix->cellFrameAt(1).center().toPoint();
    const QPoint selectionButton = matrix->cellFrameAt(0).center().toPoint();

    // Builds drag data the way a copied graphic is encoded: the property list goes through a
    // pasteboard, and its bytes are then filed under the matching MIME type. The uniquely named
    // pasteboard keeps the test away from any shared one.
    const auto dragOf = [](const QList<Graphic*>& graphics) {
        Pasteboard scratch = Pasteboard::pasteboardWithUniqueName();
        scratch.declareTypes({PasteboardHelper::GraphicPboardType});
        scratch.setPropertyList(PasteboardHelper::propertyListForGraphics(graphics, nullptr), PasteboardHelper::GraphicPboardType);
        auto data = std::make_unique<QMimeData>();
        data->setData(Pasteboard::mimeTypeForType(PasteboardHelper::GraphicPboardType),
                      scratch.dataForType(PasteboardHelper::GraphicPboardType));
        return data;
    };
    // Whether the button under at takes the drag, then the drop when it does.
    const auto dragAndDrop = [matrix](const QMimeData& data, QPoint at) {
        // The event only points at the data, so the QMimeData must stay alive until sendEvent has
        // returned.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(matrix, &enter);
        // Both conditions count: the matrix has to accept the event and also settle on a copy.
        const bool accepted = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
        if (accepted) {
            QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(matrix, &drop);
        } else {
            // A refused drag is ended by a leave event, as a window system would do, so that
            // nothing of it carries over into the next one.
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(matrix, &leave);
        }
        return accepted;
    };

    Ref<ShapedGraphic> red = Graphic::create<ShapedGraphic>();
    red->reallySetBounds(QRectF(0, 0, 40, 30));
    red->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(1, 0, 0));
    const std::unique_ptr<QMimeData> one = dragOf({red.get()});
    EXPECT_FALSE(dragAndDrop(*one, selectionButton));
    EXPECT_TRUE(dragAndDrop(*one, shapeButton));
    ASSERT_EQ(fixture.tool(kShape)->appliedStyles.size(), 1);
    QVariantMap expected;
    // The expected style is asked of the graphic itself, so the test need not spell out the keys
    // and also covers the red fill set above.
    red->addStyleToDictionary(0xFFFFFF, expected);
    EXPECT_EQ(fixture.tool(kShape)->appliedStyles.first(), expected);

    Ref<ShapedGraphic> blue = Graphic::create<ShapedGraphic>();
    blue->reallySetBounds(QRectF(50, 0, 40, 30));
    // Encoded before the two graphics are put in a group below, so this drag holds two separate
    // graphics and the later one a single group.
    const std::unique_ptr<QMimeData> two = dragOf({red.get(), blue.get()});
    EXPECT_FALSE(dragAndDrop(*two, shapeButton));
    const Ref<Group> group = Graphic::create<Group>();
    group->setGraphics({red, blue});
    const std::unique_ptr<QMimeData> grouped = dragOf({group.get()});
    EXPECT_FALSE(dragAndDrop(*grouped, shapeButton));
    // Still the one style from the red graphic: neither refused drag has reached the tool.
    EXPECT_EQ(fixture.tool(kShape)->appliedStyles.size(), 1);
}
