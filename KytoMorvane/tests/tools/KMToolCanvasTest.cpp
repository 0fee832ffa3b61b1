/*
 * Checks what creation tools show on a canvas before anything is drawn. The line and text tools
 * get pointer moves and must set or clear the view's target graphic, which is the highlight. The
 * shape tool's pop-up must list the styles in use on the canvas and rebuild that list only after a
 * change that can affect it. The tools come from freshTool(), so stored prototypes don't influence
 * the results.
 */
#include "graphics/Group.h" // the canvas view keeps weak references to groups

#include "CanvasViewTestSupport.h"
#include "ToolTestSupport.h"

#include "../../../MorvaneShapes/tests/LogCapture.h"

#include "tools/KMCanvasStyleItems.h"
#include "tools/KMLineTool.h"
#include "tools/KMShapeTool.h"
#include "tools/KMTextTool.h"

#include "document/KMLayer.h"
#include "shapes/Shape.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "text/TextArea.h"

#include "AppKit/Color.h"

#include <QCoreApplication>

#include <QMenu>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {
// A creation tool as the manager makes it, with no stored styles.
template <typename T>
std::unique_ptr<T> freshTool()
{
    LogCapture quiet;
    // The scope ends when this function returns, so the prototypes are masked only while the tool
    // is made and toolWasMade() runs.
    ToolDefaultsScope defaults{{QStringLiteral("MorvanePro Tool Line Prototypes"), QVariant()},
                               {QStringLiteral("MorvanePro Tool Text Prototypes"), QVariant()},
                               {QStringLiteral("MorvanePro Tool Shape Prototypes"), QVariant()}};
    auto tool = std::make_unique<T>();
    tool->toolWasMade();
    return tool;
}

Event moveTo(QPointF point, ModifierFlags flags = {})
{
    return Event::mouse(EventType::MouseMoved, point, flags, 0);
}
} // namespace

TEST(KMToolCanvasTest, TheLineToolHighlightsWhatALineWouldConnectTo)
{
    ViewFixture fixture;
    ShapedGraphic* box = fixture.add(rectangle({100, 100, 80, 60}));
    auto tool = freshTool<KMLineTool>();
    GraphicView* view = fixture.view;
    const QPointF inside = view->canvasPoint(moveTo({140, 130}));

    tool->mouseMoved(moveTo(inside), view);
    EXPECT_EQ(view->targetGraphic(), box);
    EXPECT_EQ(view->targetHighlightMode(), KMLineTool::kConnectionHighlightMode);

    // Option or Command held: no connection is offered.
    for (ModifierFlag modifier : {ModifierFlag::Option, ModifierFlag::Command}) {
        tool->mouseMoved(moveTo(inside, modifier), view);
        EXPECT_EQ(view->targetGraphic(), nullptr);
        // The plain move has to bring the highlight back, so the next modifier again starts from a
        // highlighted box and its null result means something.
        tool->mouseMoved(moveTo(inside), view);
        EXPECT_EQ(view->targetGraphic(), box);
    }
    tool->mouseMoved(moveTo({350, 700}), view); // empty canvas
    EXPECT_EQ(view->targetGraphic(), nullptr);

    // A line style that does not connect highlights nothing.
    static_cast<LineGraphic*>(tool->prototype())->setAllowConnectionsToBeMade(false);
    // The point is the one that highlighted the box before; only the prototype's setting differs,
    // so the tool must consult its prototype on each move.
    tool->mouseMoved(moveTo(inside), view);
    EXPECT_EQ(view->targetGraphic(), nullptr);
}

TEST(KMToolCanvasTest, TheTextToolHighlightsTextItWouldEdit)
{
    ViewFixture fixture;
    ShapedGraphic* labelled = fixture.add(rectangle({60, 60, 120, 60}));
    // The tool offers existing text for editing, so the shape needs some contents.
    labelled->textArea()->setContents(QStringLiteral("label"));
    auto tool = freshTool<KMTextTool>();
    GraphicView* view = fixture.view;
    const QPointF onText = labelled->bounds().center();

    tool->mouseMoved(moveTo(onText), view);
    EXPECT_EQ(view->targetGraphic(), labelled);
    EXPECT_EQ(view->targetHighlightMode(), KMTextTool::kEditTextHighlightMode);

    // Outside the visible part of the canvas the highlight goes.
    const QRectF visible = view->visibleRect();
    // Fifty points beyond the bottom right corner lies outside the visible rectangle in both
    // directions.
    tool->mouseMoved(moveTo(visible.bottomRight() + QPointF(50, 50)), view);
    EXPECT_EQ(view->targetGraphic(), nullptr);

    // Text on a locked layer is not offered.
    labelled->layer()->setIsLocked(true);
    // The same point was highlighted at the start of the test, so only the lock can explain the
    // missing target.
    tool->mouseMoved(moveTo(onText), view);
    EXPECT_EQ(view->targetGraphic(), nullptr);
}

TEST(KMToolCanvasTest, AShapeToolsPopupOffersTheCanvasStylesOfItsView)
{
    ViewFixture fixture;
    fixture.add(rectangle({10, 10, 50, 50}));
    fixture.add(rectangle({100, 10, 50, 50})); // the same style: listed once
    // A line has a style of its own, yet the shape tool's list must not include it; the separator
    // position checked at the end would shift by one if it did.
    fixture.add(line({0, 200}, {100, 250}));
    auto tool = freshTool<KMShapeTool>();
    QMenu menu;
    tool->popupMenu(&menu, fixture.view);
    QStringList titles;
    for (QAction* item : menu.actions())
        titles.append(item->text());
    EXPECT_EQ(titles.count(QStringLiteral("Canvas Styles")), 1);
    const qsizetype header = titles.indexOf(QStringLiteral("Canvas Styles"));
    // Stops the test here if the header is missing, since the next line uses its index to reach
    // into the menu.
    ASSERT_GE(header, 0);
    // The header is at index h, the one style at h + 1, and so the separator at h + 2.
    EXPECT_TRUE(menu.actions()[header + 2]->isSeparator()) << "one canvas style, then the commands";
}

// The canvas styles of the pop-up are made once per change of the canvas: opening it again
// reuses them; a graphic that changes its style, a new one or a hidden layer makes them again.
TEST(KMToolCanvasTest, TheShapeToolsCanvasStylesAreMadeOncePerChangeOfTheCanvas)
{
    ViewFixture fixture;
    ShapedGraphic* first = fixture.add(rectangle({10, 10, 50, 50}));
    fixture.add(rectangle({100, 10, 50, 50}));
    auto tool = freshTool<KMShapeTool>();
    // Opens a new pop-up and counts the entries between the header and the next separator. With
    // the header at 4 and the separator at 6, that is 6 - 4 - 1 = 1 style.
    const auto canvasStyles = [&tool, &fixture] {
        QMenu menu;
        tool->popupMenu(&menu, fixture.view);
        QStringList titles;
        for (QAction* item : menu.actions())
            titles.append(item->text());
        const qsizetype header = titles.indexOf(QStringLiteral("Canvas Styles"));
        // A separator has no text, and a null string compares equal to an empty one. Without a
        // header the search starts from -1, but its result is then unused because the count
        // returned is 0.
        const qsizetype commands = titles.indexOf(QString(), header); // the separator
        return header < 0 ? 0 : int(commands - header - 1);
    };
    EXPECT_EQ(canvasStyles(), 1);
    EXPECT_EQ(canvasStyles(), 1);
    EXPECT_EQ(tool->canvasStyleItems().buildCount(), 1) << "opened again without a change";

    // Gives queued change notices a chance to be delivered before the menu is opened again.
    const auto settle = [] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    first->setBounds(first->bounds().translated(200, 40));
    settle();
    EXPECT_EQ(canvasStyles(), 1);
    EXPECT_EQ(tool->canvasStyleItems().buildCount(), 1) << "a move changes no style";

    // The two rectangles no longer look alike, so the single shared entry becomes two.
    first->setShape(Shape::shapeWithShapeName(QStringLiteral("Circle")));
    settle();
    EXPECT_EQ(canvasStyles(), 2);
    EXPECT_EQ(tool->canvasStyleItems().buildCount(), 2);

    // The first rectangle already had its own entry, so the number of styles stays at 2; only the
    // build count shows that the list was made again.
    first->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(1, 0, 0));
    settle();
    EXPECT_EQ(canvasStyles(), 2);
    EXPECT_EQ(tool->canvasStyleItems().buildCount(), 3) << "a new fill colour";

    // An empty list counts as a build too: the styles drop to 0 while the build count goes from 3
    // to 4.
    first->layer()->setIsVisible(false);
    settle();
    EXPECT_EQ(canvasStyles(), 0);
    EXPECT_EQ(tool->canvasStyleItems().buildCount(), 4);
}
