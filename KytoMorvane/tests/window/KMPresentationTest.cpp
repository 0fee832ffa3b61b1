// Presenting a document full screen: the keys that page, type a canvas number and end it; clicks
// that follow an action or page on; the highlight and its badge by preference; the pointer hidden
// after a quiet spell; the canvas fitted with equal bands and drawn as an off-screen render draws
// it; the thumbnail strip; the menu command that starts and ends it; and closing the last
// document window ending it.
#include "PictureComparison.h"
#include "ShellTestSupport.h"

#include "shell/KMDocumentController.h"
#include "window/KMPresentationCanvasCell.h"
#include "window/KMPresentationController.h"
#include "window/KMPresentationNavigationWindow.h"
#include "window/MorvaneWindowController.h"

#include "document/KMModel.h"
#include "graphics/DocumentJump.h"
#include "graphics/Link.h"
#include "graphics/RenderingView.h"
#include "graphics/ShapedGraphic.h"

#include "AppKit/MenuItem.h"
#include "AppKit/ResponderChain.h"
#include "AppKit/Window.h"
#include "KytoFoundation/KFPreference.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// An upper bound for QTest::qWaitFor, which returns as soon as its condition holds, so a passing
// test seldom waits this long.
constexpr int kEventWait = 2000; // ms: how long a deferred action may take

// A document of count canvases, titled "1", "2", …, shown in its window and presented.
struct Presenting {
    // The document window has to exist before the presentation, because its controller is what
    // starts one. The first window controller is picked up before showPresentation() runs, while
    // the document window's is the one there. The view takes the focus last, after its window is
    // activated.
    explicit Presenting(int count) : document(documentWithCanvases(count))
    {
        for (int i = 0; i < count; ++i)
            document->models().at(i)->setSheetTitle(QString::number(i + 1));
        KMDocumentController::sharedDocumentController().addDocument(document);
        document->makeWindowControllers();
        controller = qobject_cast<MorvaneWindowController*>(document->windowControllers().first());
        controller->showWindow();
        activateWindow(controller->window());
        presentation = controller->showPresentation();
        view = presentation->presentationView();
        activateWindow(presentation->window());
        view->setFocus();
        // Titling the canvases was an edit of its own.
        document->markSaved();
    }
    ~Presenting()
    {
        // Preferences outlive a test, so both that setBehavior() may have changed get an empty
        // value here; otherwise the next test would start with this one's highlight settings.
        for (const char* key : {"PresentationHighlightBehavior", "PresentationHighlightBadge"})
            KFPreference::preferenceForKey(QString::fromLatin1(key))->setObjectValue({});
        // A test may have closed the document itself, as the one that closes the last document
        // window does.
        if (!document->isClosed())
            document->close();
    }
    // The number of the canvas shown, counted from 1 (0: none).
    int shown() const { return int(document->models().indexOf(view->graphModel())) + 1; }
    // Asks the document for its current window controllers instead of using the stored
    // presentation pointer, which may no longer be valid once the presentation has ended. It
    // therefore also finds a presentation started later.
    bool running() const
    {
        return std::any_of(document->windowControllers().cbegin(), document->windowControllers().cend(),
                           [](KMAbstractWindowController* c) { return qobject_cast<KMPresentationController*>(c); });
    }
    // Takes the number counted from 1, as shown() returns it: show(3) asks for index 2.
    void show(int number) { view->showPageAtIndex(number - 1); }
    // Keys typed on the view as the window system delivers them.
    void type(std::initializer_list<Qt::Key> keys)
    {
        for (Qt::Key key : keys)
            QTest::keyClick(view, key);
    }
    // The result depends on the canvas shown and its scale at the time of the call, so work it out
    // after paging and not before. Rounded to the nearest whole pixel.
    QPoint widgetPointOf(QPointF canvasPoint) const { return view->convertToWidget(canvasPoint).toPoint(); }

    // This reference keeps the document alive for the whole test. The three pointers below own
    // nothing, and the presentation and its view may go while the fixture still stands.
    Ref<KMMorvaneDocument> document;
    MorvaneWindowController* controller = nullptr;
    KMPresentationController* presentation = nullptr;
    KMPresentationView* view = nullptr;
};

// The pointer moved over a widget (no button held): the window system's cursor goes there and the
// widget gets the move, as on a display (the offscreen platform only tracks the cursor).
void moveMouse(QWidget* widget, QPoint local)
{
    const QPoint global = widget->mapToGlobal(local);
    QCursor::setPos(global);
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(global), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Delivered synchronously, so the view's handler has run on return. Whatever the handler
    // defers still needs the event loop, which is why callers process events or wait afterwards.
    QApplication::sendEvent(widget, &move);
}

// Writes shared preferences that the destructor of Presenting resets, so use it only while a
// Presenting is alive.
void setBehavior(int behavior, bool badge)
{
    KFPreference::preferenceForKey(QStringLiteral("PresentationHighlightBehavior"))->setIntegerValue(behavior);
    KFPreference::preferenceForKey(QStringLiteral("PresentationHighlightBadge"))->setBoolValue(badge);
}

// Replaces the presentation view's clock with a number the test sets, so that seconds pass without
// waiting. The clock function holds a pointer to this object: declare it before the Presenting, so
// that it is there when the view starts and is destroyed after it.
struct FixedClock {
    FixedClock() { KMPresentationView::setClock([this] { return now; }); }
    ~FixedClock() { KMPresentationView::setClock({}); }
    double now = 100;
};

} // namespace

TEST(KMPresentation, KeysPageTypeACanvasNumberAndEndThePresentation)
{
    // Each row gives the number of canvases, the canvas to start from, the keys typed in order and
    // the canvas expected at the end, with canvases counted from 1.
    const struct {
        int canvases;
        int from;
        std::vector<Qt::Key> keys;
        int shown;
    } cases[] = {
        {15, 1, {Qt::Key_1, Qt::Key_2, Qt::Key_Return}, 12},
        {5, 1, {Qt::Key_1, Qt::Key_2, Qt::Key_Return}, 5}, // fewer canvases: the last
        {15, 1, {Qt::Key_1, Qt::Key_0, Qt::Key_Enter}, 10},
        {15, 4, {Qt::Key_3, Qt::Key_N}, 5},                  // the 3 is forgotten…
        {15, 4, {Qt::Key_3, Qt::Key_N, Qt::Key_Return}, 6}, // …so Return goes on
        {15, 4, {Qt::Key_Return}, 5},
        {15, 4, {Qt::Key_Space}, 5},
        {15, 4, {Qt::Key_N}, 5},
        {15, 4, {Qt::Key_Right}, 5},
        {15, 4, {Qt::Key_Down}, 5},
        {15, 4, {Qt::Key_PageDown}, 5},
        {15, 4, {Qt::Key_P}, 3},
        {15, 4, {Qt::Key_Left}, 3},
        {15, 4, {Qt::Key_Up}, 3},
        {15, 4, {Qt::Key_PageUp}, 3},
        {15, 4, {Qt::Key_Backspace}, 3},
        {15, 4, {Qt::Key_Home}, 1},
        {15, 4, {Qt::Key_End}, 15},
        {15, 1, {Qt::Key_P}, 1},                              // nothing before the first
        {15, 15, {Qt::Key_Return, Qt::Key_Space, Qt::Key_N, Qt::Key_Right, Qt::Key_Down, Qt::Key_PageDown}, 15},
        // Twelve digits would wrap a 32-bit number round to a small one; it stays the largest.
        {15, 1, {Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9,
                 Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_Return}, 15},
        {15, 1, {Qt::Key_4, Qt::Key_2, Qt::Key_9, Qt::Key_4, Qt::Key_9, Qt::Key_6, Qt::Key_7, Qt::Key_2, Qt::Key_9,
                 Qt::Key_7, Qt::Key_Return}, 15}, // 2^32 + 1: wrapping would show canvas 1
    };
    for (const auto& c : cases) {
        // A fresh presentation for each row, so that digits or a position left by one row cannot
        // reach the next.
        Presenting p(c.canvases);
        p.show(c.from);
        for (Qt::Key key : c.keys)
            QTest::keyClick(p.view, key);
        EXPECT_EQ(p.shown(), c.shown) << c.canvases << " canvases, from " << c.from << ", " << c.keys.size() << " keys";
        // Nothing typed is left over: Return and Enter use the number up, and a paging key drops
        // it.
        EXPECT_EQ(p.view->typedNumber(), 0u);
        // Paging on from the last canvas stays there and does not end the presentation.
        EXPECT_TRUE(p.running());
    }
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Minus}) {
        Presenting p(3);
        QTest::keyClick(p.view, key);
        // The presentation ends from the event loop and not within the key press, so the events
        // must run before running() is asked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(p.running()) << key;
        EXPECT_FALSE(p.document->isClosed()) << "the document window stays";
    }
}

TEST(KMPresentation, TheMenuKeyStartsAndEndsItButARepeatingKeyDoesNotToggle)
{
    Presenting p(3);
    QAction* item = nullptr;
    // Looks the command up by its action name among the presentation window's own actions, since
    // the key has to work there as well as in the document window.
    for (QAction* action : p.presentation->window()->actions())
        if (MenuItem(action).action() == QLatin1String("showPresentation:"))
            item = action;
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(ResponderChain::validateItem(item));
    EXPECT_EQ(item->text(), QStringLiteral("End Presentation"));
    // Held down, the key repeats: the presentation stays.
    QTest::simulateEvent(p.view, true, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier, QString(), true);
    // Ending is deferred, so without this the next check would pass even if the repeated key had
    // asked for the end.
    QCoreApplication::processEvents();
    EXPECT_TRUE(p.running());
    pressKey(p.presentation->window(), QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_P));
    QCoreApplication::processEvents();
    EXPECT_FALSE(p.running());

    // From the document window the same key starts one, once.
    activateWindow(p.controller->window());
    // Ending took the presentation's controller off the document; the document window's is the one
    // left.
    EXPECT_TRUE(p.document->windowControllers().size() == 1);
    QTest::simulateEvent(p.controller->window(), true, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier, QString(), true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(p.running());
    pressKey(p.controller->window(), QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_P));
    // Checked without processing events first: unlike ending, starting has taken effect by the
    // time the key press returns.
    EXPECT_TRUE(p.running());
}

TEST(KMPresentation, AMasterCanvasShownStartsThePresentationOnTheFirstCanvas)
{
    Presenting p(2);
    // The fixture has already started a presentation on the first canvas. It must end completely,
    // or showPresentation() below would not be starting one from the canvas displayed in the
    // window.
    p.presentation->hidePresentation();
    QCoreApplication::processEvents();
    Ref<KMModel> master = p.document->duplicateModel(p.document->models().at(1).get(), 0, true);
    p.controller->displayModel(master.get());
    KMPresentationController* again = p.controller->showPresentation();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->presentationView()->graphModel(), p.document->models().first().get());
}

TEST(KMPresentation, ClicksFollowAnActionOrGoToTheNextCanvas)
{
    Presenting p(4);
    KMModel* first = p.document->models().first().get();
    // Starting from canvas 3 tells the two outcomes apart: following the jump leads to 1, plain
    // paging would lead to 4.
    p.show(3);
    Graphic* rectangle = p.view->graphModel()->graphics().last().get();
    rectangle->setLink(Link::createWithDocumentJump(DocumentJump::createWithZoomRect(QRectF(0, 0, 10, 10), first)));
    QTest::mouseClick(p.view, Qt::LeftButton, {}, p.widgetPointOf(rectangle->bounds().center()));
    // The link is followed some time after the click returns, hence the wait; paging by a click,
    // checked further down, is immediate.
    EXPECT_TRUE(QTest::qWaitFor([&p] { return p.shown() == 1; }, kEventWait));
    EXPECT_EQ(p.view->graphModel(), first);
    EXPECT_EQ(p.view->convertFromWidget(QPointF(0, 0)).x(), p.view->bounds().x()) << "the whole canvas, not the rectangle";
    // With the whole canvas fitted, the view's left edge lies on the canvas's left edge or in the
    // band beside it, so its canvas coordinate is zero or negative.
    EXPECT_LE(p.view->convertFromWidget(QPointF(0, 0)).x(), 0.0);

    QTest::mouseClick(p.view, Qt::LeftButton, {}, p.widgetPointOf(QPointF(390, 10)));
    EXPECT_EQ(p.shown(), 2) << "a click on empty canvas goes on";
    QTest::mousePress(p.view, Qt::LeftButton, {}, p.widgetPointOf(QPointF(390, 10)));
    EXPECT_EQ(p.shown(), 2) << "pressing alone does nothing";
    // Completes the press above, so that no mouse button is still down when the presentation is
    // torn down.
    QTest::mouseRelease(p.view, Qt::LeftButton, {}, p.widgetPointOf(QPointF(390, 10)));
}

TEST(KMPresentation, TheHighlightFollowsThePointerOnlyWhenAskedAndTheBadgeNeverWithBehaviorTwo)
{
    Presenting p(2);
    Graphic* oval = p.view->graphModel()->graphics().first().get();
    Graphic* rectangle = p.view->graphModel()->graphics().last().get();
    // Gives the oval an action and leaves the rectangle plain. The test moves over the oval but
    // does not click it, so the address is not opened.
    oval->setLink(Link::createWithURLString(QStringLiteral("https://example.org/")));
    // Behaviour 0 highlights a graphic with an action under the pointer, 1 highlights a plain
    // graphic when clicked, and 2 does neither.
    const struct {
        int behavior;
        bool followsPointer;
        bool clickHighlightsPlainGraphic;
    } cases[] = {{0, true, false}, {1, false, true}, {2, false, false}};
    for (const auto& c : cases) {
        setBehavior(c.behavior, true);
        // Cleared before the move, and again before the click, so that a highlight found
        // afterwards comes from that step alone.
        p.view->setSelectedGraphic(nullptr);
        moveMouse(p.view, p.widgetPointOf(oval->bounds().center()));
        QCoreApplication::processEvents();
        EXPECT_EQ(p.view->selectedGraphic() == oval, c.followsPointer) << c.behavior;
        p.view->setSelectedGraphic(nullptr);
        QTest::mouseClick(p.view, Qt::LeftButton, {}, p.widgetPointOf(rectangle->bounds().center()));
        EXPECT_EQ(p.view->selectedGraphic() == rectangle, c.clickHighlightsPlainGraphic) << c.behavior;
        // A click that highlights is used up by it and the canvas stays at 1; with behaviours 0
        // and 2 the same click goes on to 2.
        EXPECT_EQ(p.shown(), c.clickHighlightsPlainGraphic ? 1 : 2) << c.behavior;
        p.show(1);
    }

    // The badge: drawn over a highlighted graphic with behaviour 0, never with behaviour 2.
    const auto picture = [&p, oval](int behavior, bool badge) {
        setBehavior(behavior, badge);
        // Highlighted directly and not through the pointer, so that the pictures differ by the
        // preferences alone, even with behaviour 2, which would not highlight it.
        p.view->setSelectedGraphic(oval);
        return p.view->grab().toImage();
    };
    const QImage plain = picture(0, false);
    EXPECT_GT(PictureComparison::largestChannelDifference(plain, picture(0, true)), 64) << "a badge";
    EXPECT_EQ(PictureComparison::largestChannelDifference(plain, picture(2, true)), 0) << "no badge";
}

TEST(KMPresentation, ThePointerHidesAfterThreeQuietSecondsOverTheView)
{
    FixedClock clock;
    Presenting p(2);
    const QPoint middle = p.view->rect().center();
    clock.now = 200;
    moveMouse(p.view, middle);
    // The wait is three seconds: a move at 200 sets the hiding time to 203. The view handles the
    // move later, so the time is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.view->nextCursorHideTime() == 203; }, kEventWait)) << "a move restarts the wait";
    const double moved = clock.now;
    const struct {
        double after; // seconds since the last move
        bool hidden;
    } ticks[] = {{1.0, false}, {2.9, false}, {3.0, true}, {7.0, true}};
    for (const auto& tick : ticks) {
        clock.now = moved + tick.after;
        // Stands in for the timer. The pointer hides once the clock reaches the hiding time, that
        // moment included: at 202.9 it stays, at 203 it goes.
        p.view->hideCursor();
        EXPECT_EQ(p.view->isCursorHidden(), tick.hidden) << tick.after;
        EXPECT_EQ(p.view->cursor().shape() == Qt::BlankCursor, tick.hidden) << tick.after;
    }
    // Moving shows it and starts the wait again.
    moveMouse(p.view, middle + QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&p] { return !p.view->isCursorHidden(); }, kEventWait));
    // The clock stands at 207 after the last tick, so the new hiding time is 210, and the call at
    // 208 below must leave the pointer visible.
    EXPECT_DOUBLE_EQ(p.view->nextCursorHideTime(), clock.now + KMPresentationView::kHideCursorDelay);
    clock.now += 1;
    p.view->hideCursor();
    EXPECT_FALSE(p.view->isCursorHidden());
    // Ending the presentation stops the timer.
    p.presentation->hidePresentation();
    // A negative time means that no hiding is pending.
    EXPECT_LT(p.view->nextCursorHideTime(), 0);
}

TEST(KMPresentation, AWideCanvasIsCentredWithEqualBandsAndDrawnAsAnOffscreenRenderDrawsIt)
{
    Ref<KMMorvaneDocument> document = documentWithCanvases(1);
    KMModel* canvas = document->models().first().get();
    // Four times as wide as high, in a 4:3 view: the width decides the scale, 400 / 800 = 0.5, so
    // the canvas is drawn 100 high and leaves (300 - 100) / 2 = 100 above and below.
    canvas->setCanvasSize(QSizeF(800, 200));
    KMPresentationView view;
    view.resize(400, 300); // 4:3
    view.setGraphModel(canvas);
    view.show();
    const qreal top = view.convertToWidget(QPointF(0, 0)).y();
    const qreal bottom = 300 - view.convertToWidget(QPointF(0, 200)).y();
    EXPECT_NEAR(top, 100, 0.01);
    EXPECT_NEAR(bottom, top, 0.01);
    EXPECT_NEAR(view.convertToWidget(QPointF(0, 0)).x(), 0, 0.01);

    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The same scale as the view arrives at, so the two pictures can be compared pixel by pixel.
    RenderingView renderer(0.5);
    renderer.setBackground(view.canvasColor());
    const QImage rendered = renderer.imageOfModel(canvas, QRectF(0, 0, 800, 200)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(rendered.size(), QSize(400, 100));
    // Builds the expected picture: the view's background colour everywhere, with the rendered
    // canvas laid in below the upper band of 100 rows.
    QImage letterboxed(400, 300, QImage::Format_ARGB32);
    letterboxed.fill(view.canvasColor());
    {
        QPainter painter(&letterboxed);
        painter.drawImage(QPoint(0, 100), rendered);
    }
    ASSERT_EQ(shown.size(), letterboxed.size());
    // Edges of antialiased shapes may fall a little differently.
    constexpr int kChannelTolerance = 48;
    int differing = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = letterboxed.pixel(x, y);
            // A pixel counts as different when its worst colour channel is off by more than the
            // tolerance; alpha is left out.
            if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > kChannelTolerance)
                ++differing;
        }
    // The limit is 1200 of the 120000 pixels, enough for shape edges but not for a canvas drawn
    // out of place.
    EXPECT_LT(differing, 400 * 300 / 100) << "more than 1% of the pixels differ";
    EXPECT_TRUE(view.hasCachedGraphics());
}

TEST(KMPresentationNavigation, ThumbnailsAreScaledIntoTheCellTopAndCentre)
{
    // In a cell 100 wide, a 300 by 150 picture is scaled by 0.25 to 75 by 37.5 and centred at (100
    // - 75) / 2 = 12.5, five from the top. The tall one is limited by its height of 75 in the same
    // way.
    const struct {
        QSizeF image;
        QRectF icon;
    } cases[] = {
        {QSizeF(300, 150), QRectF(12.5, 5, 75, 37.5)},
        {QSizeF(150, 300), QRectF(31.25, 5, 37.5, 75)},
        {QSizeF(40, 20), QRectF(30, 5, 40, 20)}, // never enlarged
    };
    for (const auto& c : cases)
        EXPECT_EQ(KMPresentationCanvasCell::iconRect(c.image, QRectF(0, 0, 100, 100)), c.icon) << c.image.width();
    // The cell's own origin is added: 200 + 12.5.
    EXPECT_EQ(KMPresentationCanvasCell::iconRect(QSizeF(300, 150), QRectF(200, 0, 100, 100)).x(), 212.5);
}

TEST(KMPresentationNavigation, TheStripFollowsTheCanvasesCentredWhenFewScrollingWhenMany)
{
    Presenting p(3);
    KMPresentationNavigationController* strip = p.presentation->navigation();
    ASSERT_EQ(strip->numberOfColumns(), 3);
    EXPECT_EQ(strip->selectedColumn(), 0);

    // Removing a canvas takes the first column away and labels every cell again, in order.
    p.document->deleteModel(p.document->models().at(1).get());
    ASSERT_EQ(strip->numberOfColumns(), 2);
    EXPECT_EQ(strip->cellAt(0).stringValue(), QStringLiteral("1"));
    // Labels are canvas titles and not positions: with the canvas titled 2 gone, the second cell
    // reads 3.
    EXPECT_EQ(strip->cellAt(1).stringValue(), QStringLiteral("3"));

    const int visible = strip->scrollView()->maximumViewportSize().width();
    const QRect few = strip->matrixFrame();
    EXPECT_EQ(few.width(), 200);
    EXPECT_NEAR(few.center().x(), visible / 2, 1) << "centred";
    // A column is 100 wide and a cell 100 high, so two columns take 200 and the height is 100 + 2
    // * 3. Once the strip scrolls, as with 42 columns below, the frame starts at 0, 0 and the
    // extra points are gone.
    EXPECT_EQ(few.height(), 106) << "three points more above and below";
    EXPECT_EQ(strip->scrollView()->horizontalScrollBar()->maximum(), 0);

    for (int i = 0; i < 40; ++i)
        p.document->addModel();
    ASSERT_EQ(strip->numberOfColumns(), 42);
    EXPECT_EQ(strip->matrixFrame(), QRect(0, 0, 4200, 100));
    EXPECT_GT(strip->scrollView()->horizontalScrollBar()->maximum(), 0) << "many scroll";

    // The paging buttons sit side by side on the centre line.
    const int middle = strip->window()->width() / 2;
    // QRect::right() is the last pixel inside the rectangle, so one more gives the edge where the
    // next button begins.
    EXPECT_EQ(strip->prevButton()->geometry().right() + 1, middle);
    EXPECT_EQ(strip->nextButton()->x(), middle);

    // A thumbnail clicked shows its canvas; the buttons page; the exit button ends it.
    QTest::mouseClick(strip->canvasList(), Qt::LeftButton, {}, QPoint(150, 50));
    // The point at x 150 falls in the second column, which spans 100 to 199.
    EXPECT_EQ(p.shown(), 2);
    QTest::mouseClick(strip->canvasList(), Qt::LeftButton, {}, QPoint(150, 50));
    EXPECT_EQ(p.shown(), 2) << "the canvas shown again, unchanged";
    strip->nextButton()->click();
    EXPECT_EQ(p.shown(), 3);
    EXPECT_EQ(strip->selectedColumn(), 2);
    strip->prevButton()->click();
    EXPECT_EQ(p.shown(), 2);
    strip->exitButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(p.running());
}

TEST(KMPresentationNavigation, TheStripSlidesUpWhenThePointerReachesTheBottomEdge)
{
    Presenting p(2);
    KMPresentationNavigationWindow* strip = p.presentation->navigation()->window();
    const QRect screen = p.presentation->window()->geometry();
    const int height = p.presentation->navigation()->windowHeight();
    EXPECT_FALSE(strip->isShowing());
    // While hidden, the strip still overlaps the screen's bottom edge by kStripPeek.
    // QRect::bottom() is the last row on the screen, so the edge itself is one further down.
    EXPECT_EQ(p.presentation->navigationTargetFrame().top(), screen.bottom() + 1 - KMPresentationController::kStripPeek);
    // The order of the rows matters, as each starts from the state the one before left. At height
    // + 5 a strip already showing stays, but a hidden one does not come up; it takes a pointer
    // close to the edge to open it and one well above the strip to close it.
    const struct {
        int y; // pixels above the screen's bottom edge
        bool showing;
    } moves[] = {{300, false}, {5, true}, {height + 5, true}, {height + 20, false}, {height + 5, false}};
    for (const auto& move : moves) {
        moveMouse(p.view, p.view->mapFromGlobal(QPoint(screen.center().x(), screen.bottom() + 1 - move.y)));
        QCoreApplication::processEvents();
        EXPECT_EQ(strip->isShowing(), move.showing) << move.y;
        // Compares the frame the strip is heading for, so the result does not depend on how far
        // the slide has got.
        EXPECT_EQ(p.presentation->navigationTargetFrame().top(),
                  screen.bottom() + 1 - (move.showing ? height : KMPresentationController::kStripPeek))
            << move.y;
    }
}

TEST(KMPresentation, ClosingTheLastDocumentWindowEndsARunningPresentation)
{
    Presenting p(2);
    // A QPointer, because closing may delete the window; it then turns null instead of dangling.
    // The last check accepts a deleted window as well as a hidden one.
    QPointer<Window> presentationWindow = p.presentation->window();
    ASSERT_TRUE(p.running());
    p.controller->window()->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(p.document->isClosed());
    EXPECT_FALSE(p.running());
    EXPECT_TRUE(!presentationWindow || !presentationWindow->isVisible());
}

TEST(KMPresentation, NothingInAPresentationEditsTheDocument)
{
    Presenting p(2);
    EXPECT_FALSE(p.presentation->shouldHaveToolPalette());
    QMenu menu;
    for (const char* action : {"documentUndo:", "documentRedo:"}) {
        MenuItem item = MenuItem::add(&menu, QStringLiteral("item"), QString::fromLatin1(action), {});
        EXPECT_FALSE(ResponderChain::validateItem(item.qAction())) << action;
    }
    const QSizeF size = p.view->graphModel()->canvasSize();
    QTest::mouseClick(p.view, Qt::LeftButton, Qt::ControlModifier, p.widgetPointOf(QPointF(50, 50)));
    EXPECT_EQ(p.view->graphModel()->canvasSize(), size);
    // Holds only because the fixture marks the document saved after titling its canvases; without
    // that it would count as edited from the start.
    EXPECT_FALSE(p.document->isDocumentEdited());

    // A script that fails says so over the presentation.
    p.presentation->displayError({{LinkScriptErrorMessageKey, QStringLiteral("It went wrong.")}});
    // The alert must be a child of the presentation window; one belonging to the document window
    // would not be found here.
    auto* alert = p.presentation->window()->findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Script Error"));
    EXPECT_EQ(alert->text(), QStringLiteral("It went wrong."));
    alert->close();
}
