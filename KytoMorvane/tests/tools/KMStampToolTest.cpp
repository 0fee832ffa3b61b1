/*
 * Clicks the stamp tool on canvases and checks that an empty stamp picks up the graphic under the
 * pointer while a full one places a copy. The stamp's contents live in a pasteboard shared by all
 * documents, so a pickup in one can be placed in another, and each test must begin and end with it
 * empty.
 */
#include "graphics/Group.h" // the canvas view keeps weak references to groups

#include "CanvasViewTestSupport.h"

#include "tools/KMStampTool.h"
#include "tools/PasteboardHelper.h"

#include "AppKit/Pasteboard.h"
#include "Foundation/UndoManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {
struct StampFixture : ViewFixture {
    UndoManager* undo() const { return document->undoManager(); }
    void click(KMStampTool& tool, QPointF canvasPoint, ModifierFlags flags = {})
    {
        tool.mouseDown(Event::mouse(EventType::LeftMouseDown, view->convertToWidget(canvasPoint), flags), view);
        QCoreApplication::processEvents(); // the event's undo group closes
    }
    qsizetype count() const { return canvas->allGraphics().size(); }
};

// Clears the shared pasteboard at both ends of a test. Declared first, it is destroyed last, after
// the tool and the fixtures.
struct EmptyStamp {
    EmptyStamp() { KMStampTool::draggingPasteboard().declareTypes({}); }
    ~EmptyStamp() { KMStampTool::draggingPasteboard().declareTypes({}); }
};
} // namespace

TEST(KMStampToolTest, AGraphicPickedUpInOneDocumentIsStampedIntoAnotherOnceAClick)
{
    EmptyStamp empty;
    KMStampTool tool;
    StampFixture source;
    source.add(rectangle({40, 40, 50, 30}));
    // Forgets the step that added the rectangle, so that canUndo can show the pickup registers
    // nothing.
    source.undo()->removeAllActions();
    source.click(tool, {20, 200}); // empty canvas: nothing to pick up
    EXPECT_FALSE(KMStampTool::isFull());
    source.click(tool, {60, 50});
    ASSERT_TRUE(KMStampTool::isFull());
    EXPECT_EQ(tool.cursorForGraphicView(source.view).qCursor().pixmap().toImage(),
              KMStampTool::stampCursor().qCursor().pixmap().toImage());
    EXPECT_FALSE(source.undo()->canUndo()); // picking up changes no document

    StampFixture target;
    target.click(tool, {200, 150});
    // The stamp stays full after placing, so a second click places a second copy, with an undo
    // step of its own.
    target.click(tool, {100, 250});
    EXPECT_EQ(target.count(), 2);
    EXPECT_EQ(target.undo()->undoActionName(), QStringLiteral("Stamp"));
    target.undo()->undo();
    EXPECT_EQ(target.count(), 1);
    EXPECT_EQ(target.undo()->undoActionName(), QStringLiteral("Stamp"));
    target.undo()->undo();
    EXPECT_EQ(target.count(), 0);
    EXPECT_FALSE(target.undo()->canUndo());
    // The source keeps its graphic: the pickup copied it.
    EXPECT_EQ(source.count(), 1);
}

TEST(KMStampToolTest, ARefusedStampKeepsTheNameOfTheStepBeforeIt)
{
    EmptyStamp empty;
    KMStampTool tool;
    StampFixture fixture;
    Ref<ShapedGraphic> box = rectangle({40, 40, 50, 30});
    fixture.add(box);
    fixture.undo()->setActionName(QStringLiteral("Earlier Edit"));
    // An undo action that does nothing, there to give the name a step to belong to.
    fixture.undo()->registerUndoWithTarget(box.get(), [] {});
    fixture.undo()->setActionName(QStringLiteral("Earlier Edit"));
    QCoreApplication::processEvents();
    ASSERT_EQ(fixture.undo()->undoActionName(), QStringLiteral("Earlier Edit"));

    // Contents that do not read as graphics: the drop takes nothing.
    Pasteboard stamp = KMStampTool::draggingPasteboard();
    stamp.declareTypes({PasteboardHelper::GraphicPboardType});
    stamp.setData(QByteArray("not a graphics archive"), PasteboardHelper::GraphicPboardType);
    // Full means that contents are present, not that they can be read, so the next click tries to
    // place them.
    ASSERT_TRUE(KMStampTool::isFull());
    fixture.click(tool, {200, 150});
    EXPECT_EQ(fixture.count(), 1);
    // A stamp that places nothing must not leave its own name on the earlier step.
    EXPECT_EQ(fixture.undo()->undoActionName(), QStringLiteral("Earlier Edit"));

    // Clear Contents empties the stamp; the next click picks up again.
    tool.clearContents();
    EXPECT_FALSE(KMStampTool::isFull());
    fixture.click(tool, {60, 50});
    EXPECT_TRUE(KMStampTool::isFull());
    EXPECT_EQ(fixture.count(), 1);
}
