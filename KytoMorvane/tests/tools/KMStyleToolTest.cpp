/*
 * Drives the style brush the way a user would, by clicking graphics on a canvas view and opening
 * its menu. The brush's contents live on a pasteboard reached through a static function, and the
 * parts it may apply live in the defaults as a bit mask. A click with an empty brush picks up a
 * style and leaves nothing to undo; a click with a loaded one applies the masked parts. The
 * fixture empties the pasteboard before and after each test.
 */
#include "graphics/Group.h" // the canvas view keeps weak references to groups

#include "CanvasViewTestSupport.h"
#include "ShellTestSupport.h"
#include "ToolTestSupport.h"

#include "tools/KMStyleTool.h"

#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/Color.h"
#include "AppKit/Pasteboard.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {
struct BrushFixture : ViewFixture {
    BrushFixture()
    {
        // Whatever another test left on the shared brush would turn the first click from a pick-up
        // into an application.
        KMStyleTool::brushPasteboard().declareTypes({});
        painted = add(rectangle({40, 40, 60, 40}));
        painted->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(0.9, 0.1, 0.1));
        painted->style()->strokeStyle()->setLineWidth(6);
        plain = add(rectangle({200, 40, 60, 40}));
        // Forgets what the setup registered, so canUndo() answers only for the clicks that follow.
        document->undoManager()->removeAllActions();
    }
    ~BrushFixture() { KMStyleTool::brushPasteboard().declareTypes({}); }
    UndoManager* undo() const { return document->undoManager(); }
    QByteArray archive() const { return ShellTestSupport::undoableArchiveXML(*document); }
    void click(QPointF canvasPoint, ModifierFlags flags = {})
    {
        tool.mouseDown(Event::mouse(EventType::LeftMouseDown, view->convertToWidget(canvasPoint), flags), view);
        QCoreApplication::processEvents(); // the event's undo group closes
    }

    KMStyleTool tool;
    ShapedGraphic* painted = nullptr;
    ShapedGraphic* plain = nullptr;
};
} // namespace

TEST(KMStyleToolTest, AFillOnlyBrushChangesOnlyTheFillAsOneUndoableStep)
{
    // The absolute value of -1 is 1, the fill bit alone.
    ToolDefaultsScope mask{{KMStyleTool::StyleBrushStylesKey, qint64(-0x1)}}; // used as its absolute value
    BrushFixture fixture;
    const float plainStroke = fixture.plain->style()->strokeStyle()->lineWidth();
    const QByteArray before = fixture.archive();
    // (70, 60) is the centre of painted: 40 + 60/2 and 40 + 40/2. The same sum gives (230, 60) for
    // plain.
    fixture.click({70, 60}); // empty brush: picks up
    ASSERT_TRUE(KMStyleTool::isLoaded());
    EXPECT_FALSE(fixture.undo()->canUndo());

    fixture.click({230, 60});
    EXPECT_EQ(fixture.plain->style()->fillStyle()->color().toQColor(), fixture.painted->style()->fillStyle()->color().toQColor());
    EXPECT_EQ(fixture.plain->style()->strokeStyle()->lineWidth(), plainStroke);
    EXPECT_EQ(fixture.undo()->undoActionName(), QStringLiteral("Brush"));
    EXPECT_TRUE(fixture.view->selection()->graphicIsSelected(fixture.plain));
    // A single undo has to restore the archive byte for byte and leave nothing more to undo, which
    // shows the click made exactly one step.
    fixture.undo()->undo();
    EXPECT_EQ(fixture.archive(), before);
    EXPECT_FALSE(fixture.undo()->canUndo());
}

TEST(KMStyleToolTest, BrushTextThatIsNoDictionaryIsAnEmptyBrush)
{
    BrushFixture fixture;
    // An array, a dictionary cut off halfway and no bytes at all. Each turn overwrites the brush
    // that the previous turn's click loaded.
    for (const QByteArray& text : {QByteArray("(a, b)"), QByteArray("{ Style = { stroke = "), QByteArray()}) {
        Pasteboard brush = KMStyleTool::brushPasteboard();
        brush.declareTypes({KMStyleTool::StylePasteboardType});
        brush.setData(text, KMStyleTool::StylePasteboardType);
        EXPECT_FALSE(KMStyleTool::isLoaded()) << text.constData();
        fixture.click({230, 60}); // picks up instead of applying
        EXPECT_TRUE(KMStyleTool::isLoaded());
        EXPECT_FALSE(fixture.undo()->canUndo());
    }
}

TEST(KMStyleToolTest, TheMenuTogglesPartsButNeverTheLastAndEmptiesTheBrush)
{
    ToolDefaultsScope mask{{KMStyleTool::StyleBrushStylesKey, qint64(0x2)}};
    BrushFixture fixture;
    fixture.click({70, 60});
    ASSERT_TRUE(KMStyleTool::isLoaded());
    QMenu menu;
    fixture.tool.popupMenu(&menu, fixture.view);
    QStringList titles;
    for (QAction* action : menu.actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"Fill", "Stroke", "Shadow", "Image", "Font", "Shape", "Line Type", "Line Endings",
                                   "Text Position", "-", "All Styles", "No Styles", "Clear Contents"}));

    // Toggling 0x2 off would leave a mask of 0, so the call changes nothing and the brush keeps
    // its contents.
    fixture.tool.menuStyleAction(0x2); // the last part checked: kept
    EXPECT_EQ(KMStyleTool::allowedStyles(), 0x2u);
    EXPECT_TRUE(KMStyleTool::isLoaded());
    // 0x2 with 0x1 added is 0x3. A real change of the mask also empties the brush.
    fixture.tool.menuStyleAction(0x1);
    EXPECT_EQ(KMStyleTool::allowedStyles(), 0x3u);
    EXPECT_FALSE(KMStyleTool::isLoaded());
    fixture.tool.selectAllStyles();
    QMenu all;
    fixture.tool.popupMenu(&all, fixture.view);
    EXPECT_EQ(all.actions().size(), 11); // nine parts, the separator, "No Styles"
}
