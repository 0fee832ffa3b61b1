/*
 * Checks a matrix of ten tool buttons by feeding it scripted mouse presses and reading back the
 * selection, stickiness, action count and opened menus. The fixture stores its user defaults
 * first, then builds the tools, hooks itself in as delegate and replaces menu display with a
 * recorder. A click queues its release in the scripted source and then hands the press to the
 * matrix, so the gesture is over when the call returns. Beyond clicks, the tests cover folding at
 * a divider, cell geometry and the painted one-shot mark.
 */
#include "ToolTestSupport.h"

#include "tools/KMToolNotifications.h"
#include "tools/StickyMatrix.h"
#include "tools/StickyMatrixDelegate.h"

#include "AppKit/ScriptedEventSource.h"

#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

namespace {
// Ten buttons over recording tools; the divider where asked, "Shape" (with a pop-up) second.
struct MatrixFixture : StickyMatrixDelegate {
    // Members are built in declaration order and defaults is declared first, so the settings are
    // already stored when the matrix is constructed.
    explicit MatrixFixture(int dividerIndex = -1, qint64 stickyBehavior = 1, bool expanded = false)
        : defaults{{ToolDefaultsKeys::StickyBehavior, stickyBehavior},
                   {ToolDefaultsKeys::ExpandedTools, expanded},
                   {ToolDefaultsKeys::ToolsOptionClickToInspect, true}}
    {
        // Index 1 alone gets the creation flag, from which RecordingTool also answers hasPopup, so
        // that button is the one with a menu. A dividerIndex of -1 matches no index and leaves ten
        // ordinary tools.
        for (int i = 0; i < 10; ++i) {
            const bool divider = i == dividerIndex;
            tools.push_back(std::make_unique<RecordingTool>(divider ? QStringLiteral("Divider") : QStringLiteral("Tool %1").arg(i),
                                                            /*creation*/ i == 1, false, divider));
        }
        // The cells must exist before tools can be put in them. They receive raw pointers; the
        // vector keeps ownership and is declared before the matrix, so the tools outlive it.
        matrix.setCellCount(10);
        for (int i = 0; i < 10; ++i)
            matrix.cellAt(i)->setTool(tools[std::size_t(i)].get());
        matrix.setAction([this] { ++actions; });
        matrix.setDelegate(this);
        matrix.setEventSource(&mouse);
        // Records the number of entries instead of showing the menu, which would wait for a user.
        // menuForCell adds one entry, so an opened menu appears in the list as 1.
        matrix.setMenuPresenter([this](QMenu* menu, QRectF) { menus.append(menu->actions().size()); });
        matrix.sizeToCells();
    }

    QPointF centre(int index) const { return matrix.cellFrameAt(index).center(); }
    void click(int index, ModifierFlags flags = {}, double releaseAfter = 0)
    {
        // The release has to be waiting in the source before the press is sent, because the press
        // is handled in a single call. Its timestamp is the source's current time plus
        // releaseAfter, which is how a test simulates a long hold without really waiting.
        mouse.addEvent([&] {
            Event up = Event::mouse(EventType::LeftMouseUp, centre(index), flags);
            up.timestamp = mouse.currentTime() + releaseAfter;
            return up;
        }());
        matrix.mouseDownEvent(Event::mouse(EventType::LeftMouseDown, centre(index), flags));
    }

    void menuForCell(QMenu* menu, int, int) override { menu->addAction(QStringLiteral("style")); }
    DragOperation draggingEntered(const QMimeData&, QPointF) override { return DragOperation::None; }
    DragOperation draggingUpdated(const QMimeData&, QPointF) override { return DragOperation::None; }
    void draggingExited() override {}
    void concludeDragOperation(const QMimeData&, QPointF) override {}

    ToolDefaultsScope defaults;
    std::vector<std::unique_ptr<RecordingTool>> tools;
    ScriptedEventSource mouse;
    StickyMatrix matrix;
    int actions = 0;
    QList<qsizetype> menus;
};
} // namespace

TEST(StickyMatrixTest, ASecondClickMakesTheButtonSticky)
{
    struct Case {
        qint64 behavior;
        bool stickyAfterFirst;
        bool stickyAfterSecond;
    } const cases[] = {{0, true, true}, {1, false, true}, {2, false, false}};
    // With behaviour 0 the first click already makes the button sticky, with 1 it takes the second
    // click on the same button, and with 2 neither click does.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behavior);
        MatrixFixture fixture(-1, c.behavior);
        fixture.click(3);
        EXPECT_EQ(fixture.matrix.selectedIndex(), 3);
        EXPECT_EQ(fixture.matrix.isSticky(), c.stickyAfterFirst);
        fixture.click(3);
        EXPECT_EQ(fixture.matrix.isSticky(), c.stickyAfterSecond);
        // Both clicks send the action, even though the second one leaves the selection at 3.
        EXPECT_EQ(fixture.actions, 2);
        EXPECT_TRUE(fixture.menus.isEmpty());
    }
}

TEST(StickyMatrixTest, HoldingAButtonWithAPopupOpensItsMenu)
{
    MatrixFixture fixture;
    // Released only after the hold time: the menu opens without waiting for the release.
    fixture.click(1, {}, StickyMatrix::kPopupHoldTime * 2);
    // One menu was opened and it held the single entry from menuForCell. The held press still
    // selects the button and sends the action once.
    EXPECT_EQ(fixture.menus, QList<qsizetype>{1});
    EXPECT_EQ(fixture.matrix.selectedIndex(), 1);
    EXPECT_EQ(fixture.actions, 1);

    // The arrow area opens it at once, with no wait for the mouse.
    const QRectF arrow = StickyButtonCell::popupRectForCellFrame(fixture.matrix.cellFrameAt(1));
    fixture.matrix.mouseDownEvent(Event::mouse(EventType::LeftMouseDown, arrow.center()));
    EXPECT_EQ(fixture.menus.size(), 2);

    // A button without a pop-up never opens one, however long it is held.
    fixture.click(4, {}, StickyMatrix::kPopupHoldTime * 2);
    // The count stays at the two menus opened from button 1, while the long press still selects
    // button 4 like an ordinary click.
    EXPECT_EQ(fixture.menus.size(), 2);
    EXPECT_EQ(fixture.matrix.selectedIndex(), 4);
}

TEST(StickyMatrixTest, ShiftClickKeepsTheOtherButtonsOn)
{
    MatrixFixture fixture;
    fixture.click(2);
    fixture.click(5, ModifierFlag::Shift);
    EXPECT_TRUE(fixture.matrix.cellAt(2)->isOn());
    EXPECT_TRUE(fixture.matrix.cellAt(5)->isOn());
    // A click without Shift ends the extended selection: buttons 2 and 5 both go off and 6 is left
    // on.
    fixture.click(6);
    EXPECT_FALSE(fixture.matrix.cellAt(2)->isOn());
    EXPECT_FALSE(fixture.matrix.cellAt(5)->isOn());
    EXPECT_TRUE(fixture.matrix.cellAt(6)->isOn());
}

TEST(StickyMatrixTest, ARightClickWithoutPopupSelectsWithoutAction)
{
    MatrixFixture fixture;
    fixture.matrix.rightMouseDownEvent(Event::mouse(EventType::RightMouseDown, fixture.centre(7)));
    EXPECT_EQ(fixture.matrix.selectedIndex(), 7);
    EXPECT_EQ(fixture.actions, 0);
    // Button 1 has a pop-up, so the same right click opens the menu and sends the action. The
    // count of 1 comes entirely from this press, as the one on button 7 added nothing.
    fixture.matrix.rightMouseDownEvent(Event::mouse(EventType::RightMouseDown, fixture.centre(1)));
    EXPECT_EQ(fixture.menus.size(), 1);
    EXPECT_EQ(fixture.actions, 1);
}

TEST(StickyMatrixTest, TheDividerFoldsTheToolsAfterIt)
{
    struct Case {
        int divider;
        bool expanded;
        qreal width;
        int hiddenCell; // transparent and disabled; -1 for none
    } const cases[] = {
        {4, false, 4 * 28 + 28 + StickyMatrix::kCollapsedTrailing, 5},
        {4, true, 10 * 28, -1},
        {9, false, 10 * 28 - (28 - StickyMatrix::kDividerVisiblePart), 9},
        {-1, false, 10 * 28, -1},
    };
    // Cells are 28 wide. Collapsed at divider 4, the width covers the four tools before it, the
    // divider itself and the trailing part: 140 plus kCollapsedTrailing. A divider in last place
    // has nothing to fold, so it shrinks to its visible part and is itself the hidden cell.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "divider " << c.divider << (c.expanded ? " expanded" : " collapsed"));
        MatrixFixture fixture(c.divider, 1, c.expanded);
        EXPECT_DOUBLE_EQ(fixture.matrix.matrixSize().width(), c.width);
        for (int i = 0; i < 10; ++i) {
            // Just one cell is expected to change: with divider 4 that is cell 5, while 6 to 9
            // stay opaque and enabled although they lie past the folded width. A hiddenCell of -1
            // never equals i, so then all ten must be unchanged.
            EXPECT_EQ(fixture.matrix.cellAt(i)->isTransparent(), i == c.hiddenCell) << i;
            EXPECT_EQ(fixture.matrix.cellAt(i)->isEnabled(), i != c.hiddenCell) << i;
        }
    }
}

TEST(StickyMatrixTest, SmallControlSizeResizesTheCellsAndTheToolbarItem)
{
    MatrixFixture fixture(-1, 1, true);
    QSizeF itemSize;
    // The handler must be in place before the size changes, since itemSize is filled by that
    // notification: ten cells of 28 give 280.
    fixture.matrix.setSizeChangedHandler([&itemSize](QSizeF size) { itemSize = size; });
    fixture.matrix.setControlSize(true);
    EXPECT_EQ(fixture.matrix.cellSize(), QSizeF(28, 30));
    EXPECT_EQ(itemSize, QSizeF(280, 30));
    // The mark's size depends on the frame height: 30 still gives the 12-point square, 29 the
    // 9-point one. The pop-up arrow keeps its size of 6 and moves with the bottom edge, ending 3
    // above it at height 32 and 2 above it at height 29.
    EXPECT_EQ(StickyButtonCell::nonStickyRectForCellFrame({0, 0, 28, 30}), QRectF(3, 3, 12, 12));
    EXPECT_EQ(StickyButtonCell::nonStickyRectForCellFrame({0, 0, 28, 29}), QRectF(2, 2, 9, 9));
    EXPECT_EQ(StickyButtonCell::popupRectForCellFrame({0, 0, 28, 32}), QRectF(20, 23, 6, 6));
    EXPECT_EQ(StickyButtonCell::popupRectForCellFrame({0, 0, 28, 29}), QRectF(20, 21, 6, 6));
}

TEST(StickyMatrixTest, TheOneShotMarkIsDrawnOnlyOnAOneShotSelection)
{
    MatrixFixture fixture;
    const QRectF mark = StickyButtonCell::nonStickyRectForCellFrame(fixture.matrix.cellFrameAt(3));
    // Paints the whole matrix on white and counts pixels darker than grey 100 inside the mark's
    // rectangle of cell 3. The fill is needed because a new QImage has undefined contents.
    const auto darkPixelsInMark = [&] {
        QImage image(fixture.matrix.matrixSize().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        fixture.matrix.drawCells(painter, true);
        painter.end();
        int dark = 0;
        for (int y = int(mark.top()); y < int(mark.bottom()); ++y)
            for (int x = int(mark.left()); x < int(mark.right()); ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        return dark;
    };
    // Behaviour 1 applies here, so the count follows the button's state: unselected has no mark,
    // the first click selects for one use and shows it, and the second makes the button sticky and
    // removes it.
    EXPECT_EQ(darkPixelsInMark(), 0);
    fixture.click(3);
    EXPECT_GT(darkPixelsInMark(), 4);
    fixture.click(3);
    EXPECT_EQ(darkPixelsInMark(), 0);
}
