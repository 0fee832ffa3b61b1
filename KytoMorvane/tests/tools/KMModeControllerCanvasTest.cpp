/*
 * Runs the mode controller against a real canvas view, so that what becomes of a newly made
 * graphic can be read from the view's selection. ModeCanvasWindowFixture joins a ViewFixture, a
 * host that answers the controller from that view, and a scripted mouse for the tool buttons. The
 * first two tests choose a tool by its button, add a graphic to the canvas themselves and then
 * call graphicViewDidCreateGraphic, standing in for the tool's own drag. The last test needs no
 * click: it asks the controller directly which tool a graphic belongs to.
 */
#include "graphics/Group.h" // the canvas view keeps weak references to groups

#include "CanvasViewTestSupport.h"
#include "ToolTestSupport.h"

#include "../../../MorvaneShapes/tests/LogCapture.h"

#include "tools/KMLineTool.h"
#include "tools/KMModeController.h"
#include "tools/KMToolManager.h"
#include "tools/KMToolNotifications.h"
#include "tools/StickyMatrix.h"

#include "graphics/ConnectedGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"

#include "AppKit/ScriptedEventSource.h"

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {
// A document window as the mode controller sees it: its canvas view and canvas.
class ViewHost : public KMModeControllerHost {
public:
    explicit ViewHost(ViewFixture& fixture) : m_fixture(fixture) {}
    GraphicView* graphicView() const override { return m_fixture.view; }
    bool isDocumentReadOnly() const override { return false; }
    KMModel* currentModel() const override { return m_fixture.canvas.get(); }
    KMSelection* selection() const override { return m_fixture.view->selection(); }
    void clearTargetGraphic() override { m_fixture.view->setTargetGraphic(nullptr); }
    void endEditing() override {}
    void setDocumentCursor(const Cursor&) override {}

private:
    // Held by reference, so the ViewFixture must be built before the host and outlive it.
    ViewFixture& m_fixture;
};

// Members are built from the top down: the defaults are in place before the constructor body makes
// the manager and controller, and the canvas exists before the host that refers to it. Destruction
// runs the other way, so the controller goes before the manager, mouse and host it was given
// pointers to.
struct ModeCanvasWindowFixture {
    ModeCanvasWindowFixture()
    {
        manager = std::make_unique<KMToolManager>();
        controller = std::make_unique<KMModeController>(&host, manager.get());
        controller->matrixView()->setEventSource(&mouse);
    }
    void clickButton(const QString& label)
    {
        // The label must belong to a tool in the controller's present list, because its index
        // there is also its cell index in the matrix.
        StickyMatrix* matrix = controller->matrixView();
        const QPointF centre = matrix->cellFrameAt(int(controller->tools().indexOf(controller->toolWithLabel(label)))).center();
        // The release is queued before the press is sent, since the matrix takes what follows a
        // press from the scripted source.
        mouse.addEvent(Event::mouse(EventType::LeftMouseUp, centre));
        matrix->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, centre));
    }

    LogCapture quiet; // the creation tools find no stored styles
    ToolDefaultsScope defaults{{ToolDefaultsKeys::ToolOrdering,
                                QVariantList{QStringLiteral("KMSelectionTool"), QStringLiteral("KMShapeTool"),
                                             QStringLiteral("KMLineTool"), QStringLiteral("KMTextTool")}},
                               {ToolDefaultsKeys::StickyBehavior, 1},
                               {ToolDefaultsKeys::ToolsOptionClickToInspect, true},
                               {QStringLiteral("MorvanePro Tool Line Prototypes"), QVariant()}};
    ViewFixture canvas;
    ViewHost host{canvas};
    ScriptedEventSource mouse;
    std::unique_ptr<KMToolManager> manager;
    std::unique_ptr<KMModeController> controller;
};
} // namespace

TEST(KMModeControllerCanvasTest, GraphicsMadeWhileTheToolIsInspectedWaitForTheSelectionTool)
{
    for (bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "selection tool chosen by its button" : "selection tool chosen by its digit");
        ModeCanvasWindowFixture window;
        window.clickButton(QStringLiteral("Line"));
        // Under StickyBehavior 1 the first click gives a one-shot tool and the second makes it
        // sticky. A one-shot tool would have its graphic selected at once, as the next test shows.
        window.clickButton(QStringLiteral("Line"));
        ASSERT_TRUE(window.controller->isSticky());
        KMTool* lineTool = window.controller->currentTool();
        ASSERT_NE(dynamic_cast<KMLineTool*>(lineTool), nullptr);
        lineTool->setInspectTool(true);

        LineGraphic* made = window.canvas.add(line({20, 20}, {200, 120}));
        window.controller->graphicViewDidCreateGraphic(made);
        // The selection is put off: the line waits in graphicsToBeSelected until another tool is
        // chosen.
        EXPECT_FALSE(window.canvas.selection()->graphicIsSelected(made));
        EXPECT_EQ(window.controller->graphicsToBeSelected(), QList<Graphic*>{made});

        // The digit 1 names the first entry of ToolOrdering, the selection tool, so both ways end
        // in the same tool.
        if (byButton)
            window.clickButton(QStringLiteral("Selection"));
        else
            window.controller->handleKeyDown(Event::key(EventType::KeyDown, u'1'));
        EXPECT_EQ(window.controller->currentTool()->label(), QStringLiteral("Selection"));
        // The button hands the waiting line to the selection, while the digit drops it. Either way
        // the list must end empty, or the line would still be waiting at a later change of tool.
        EXPECT_EQ(window.canvas.selection()->graphicIsSelected(made), byButton);
        EXPECT_TRUE(window.controller->graphicsToBeSelected().isEmpty());
        EXPECT_FALSE(lineTool->isInspecting());
    }
}

TEST(KMModeControllerCanvasTest, AGraphicMadeByAOneShotToolIsSelectedAtOnce)
{
    ModeCanvasWindowFixture window;
    // One click leaves the tool one-shot, and it is not being inspected, so nothing has to wait.
    window.clickButton(QStringLiteral("Shape"));
    ShapedGraphic* made = window.canvas.add(rectangle({50, 50, 60, 40}));
    window.controller->graphicViewDidCreateGraphic(made);
    EXPECT_TRUE(window.canvas.selection()->graphicIsSelected(made));
}

TEST(KMModeControllerCanvasTest, EachGraphicBelongsToTheToolThatMakesSuchGraphics)
{
    ModeCanvasWindowFixture window;
    Ref<ShapedGraphic> text = rectangle({0, 0, 40, 20});
    // With neither fill nor stroke drawn, the words decide: this one belongs to Text, while the
    // same bare shape without words falls to Shape.
    text->style()->fillStyle()->setDraws(false);
    text->style()->strokeStyle()->setDraws(false);
    text->textArea()->setContents(QStringLiteral("words"));
    Ref<ShapedGraphic> emptyFrameless = rectangle({0, 0, 40, 20});
    emptyFrameless->style()->fillStyle()->setDraws(false);
    emptyFrameless->style()->strokeStyle()->setDraws(false);
    const Ref<Group> group = Graphic::create<Group>();
    const Ref<LineGraphic> plainLine = line({0, 0}, {10, 10});
    const Ref<ConnectedGraphic> connected = Graphic::create<ConnectedGraphic>();
    const Ref<ShapedGraphic> filled = rectangle({0, 0, 40, 20});
    // The table holds raw pointers; the Refs above keep the graphics alive through the loop.
    const struct {
        Graphic* graphic;
        const char* tool; // null: no tool
    } cases[] = {
        {plainLine.get(), "Line"},
        {connected.get(), "Line"},
        {filled.get(), "Shape"},
        {emptyFrameless.get(), "Shape"},
        {text.get(), "Text"},
        {group.get(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool ? c.tool : "none");
        KMTool* tool = window.controller->toolForGraphic(c.graphic);
        EXPECT_EQ(tool ? tool->label() : QString(), c.tool ? QString::fromLatin1(c.tool) : QString());
    }
}
