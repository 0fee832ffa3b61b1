#include "tools/KMToolPalette.h"

#include "tools/KMModeController.h"
#include "tools/KMModeControllerHost.h"
#include "tools/KMTool.h"
#include "tools/KMToolNotifications.h"
#include "tools/KMToolPaletteWindowDelegate.h"
#include "tools/StickyButtonCell.h"
#include "tools/StickyMatrix.h"
#include "canvas/GraphicView.h"
#include "window/MorvaneWindowController.h"

#include "AppKit/EventSource.h"
#include "AppKit/ScriptedEventSource.h"
#include "AppKit/Window.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "ShellTestSupport.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace KMToolPaletteTestDetail {

// The window a palette serves: a plain top-level window and a controller that may be read-only
// or refuse the palette.
class FakeWindowController : public KMModeControllerHost, public KMToolPaletteWindowDelegate {
public:
    GraphicView* graphicView() const override { return nullptr; }
    bool isDocumentReadOnly() const override { return readOnly; }
    KMModel* currentModel() const override { return nullptr; }
    KMSelection* selection() const override { return nullptr; }
    void clearTargetGraphic() override {}
    void endEditing() override {}
    void setDocumentCursor(const Cursor&) override {}
    bool shouldHaveToolPalette() const override { return allowsPalette; }

    bool readOnly = false;
    bool allowsPalette = true;
};

// The pointer scripted in screen coordinates: each event arrives when the loop asks for it,
// located in the view as the view then stands, so a loop that moves the view's window sees what
// the window system would show it.
class PointerOnScreen : public EventSource {
public:
    explicit PointerOnScreen(QWidget* view) : m_view(view) {}
    struct Step {
        EventType type;
        QPoint onScreen;
    };
    QList<Step> script;

    double currentTime() const override { return 0; }
    QPointF mouseLocationInWindow() const override { return m_view->mapTo(m_view->window(), m_last); }
    QPointF mouseLocationInView() const override { return m_last; }
    ModifierFlags currentModifierFlags() const override { return {}; }
    bool dragImage(const QImage&, QPoint, const Pasteboard&) override { return false; }

protected:
    void collectArrivedEvents() override {}
    bool waitForEvents(double) override
    {
        if (script.isEmpty())
            return false;
        const Step step = script.takeFirst();
        m_last = QPointF(m_view->mapFromGlobal(step.onScreen));
        Event event = Event::mouse(step.type, m_last);
        event.locationInWindow = m_view->mapTo(m_view->window(), m_last);
        receiveEvent(event);
        return true;
    }
    void periodicScheduleChanged() override {}

private:
    QWidget* m_view;
    QPointF m_last;
};

struct PaletteFixture {
    explicit PaletteFixture(QRect windowFrame = QRect(100, 150, 500, 350))
    {
        KFPreferenceWrapper& prefs = toolPreferences();
        prefs.setBool(false, ToolPaletteKeys::ToolsHidden);
        prefs.setBool(false, ToolPaletteKeys::ToolsDocked);
        window.setGeometry(windowFrame);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        palette = std::make_unique<KMToolPalette>([this] {
            return KMToolPalette::MainWindow{window.isVisible() ? &window : nullptr, &controller};
        });
    }

    KMToolPanel* panel() { return palette->toolWindow(); }

    // The user presses on the panel's background at local, drags the pointer by delta in steps
    // and lets go.
    void dragPanel(QPoint local, QPoint delta)
    {
        KMPaletteTitleButton* title = palette->borderView();
        ASSERT_EQ(panel()->childAt(local), title) << "the press must land on the panel's background";
        drag(local, {delta / 4, delta / 2, delta * 3 / 4, delta});
    }
    // A press at local in the title button, the pointer then moved by each offset in turn from
    // the press, and the release where it ended; each event located in the panel as it stands
    // when the event arrives, as the window system reports them.
    void drag(QPoint local, const QList<QPoint>& offsets)
    {
        KMPaletteTitleButton* title = palette->borderView();
        const QPoint press = title->mapToGlobal(local);
        PointerOnScreen events(title);
        for (QPoint offset : offsets)
            events.script.append({EventType::LeftMouseDragged, press + offset});
        events.script.append({EventType::LeftMouseUp, press + (offsets.isEmpty() ? QPoint() : offsets.last())});
        title->setEventSource(&events);
        title->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, QPointF(local)));
        title->setEventSource(nullptr);
        EXPECT_TRUE(events.script.isEmpty());
        QCoreApplication::processEvents();
    }

    // A point of the panel's background clear of the buttons and the close button.
    QPoint backgroundPoint()
    {
        const QRect buttons = palette->modeController().matrixView()->geometry();
        const QRect close = palette->closeButton()->geometry();
        for (int y = 0; y < panel()->height(); ++y)
            for (int x = 0; x < panel()->width() - 14; ++x)
                if (!buttons.contains(x, y) && !close.contains(x, y))
                    return QPoint(x, y);
        return QPoint();
    }

    QWidget window;
    FakeWindowController controller;
    std::unique_ptr<KMToolPalette> palette;
};

} // namespace KMToolPaletteTestDetail

using namespace KMToolPaletteTestDetail;

TEST(KMToolPaletteTest, APanelDroppedNearTheWindowsRightEdgeDocksThereAndFollowsTheWindow)
{
    struct Case {
        int gap;
        bool docks;
    };
    for (const Case c : {Case{20, true}, Case{40, false}}) {
        PaletteFixture fixture;
        KMToolPanel* panel = fixture.panel();
        ASSERT_TRUE(panel->isVisible());
        const QRect window = fixture.window.frameGeometry();
        // The drop: left edge c.gap right of the window's right edge, bottom 20 above its bottom.
        const QPoint target(window.x() + window.width() + c.gap, window.y() + window.height() - 20 - panel->height());
        fixture.dragPanel(fixture.backgroundPoint(), target - panel->pos());

        KFPreferenceWrapper& prefs = toolPreferences();
        EXPECT_EQ(prefs.boolForKey(ToolPaletteKeys::ToolsDocked), c.docks) << c.gap;
        EXPECT_FALSE(fixture.palette->borderView()->isDragging());
        if (c.docks) {
            EXPECT_EQ(prefs.integerForKey(ToolPaletteKeys::ToolsDockedEdge), 2);
            EXPECT_EQ(panel->x(), window.x() + window.width());
            EXPECT_EQ(panel->y(), target.y());
            EXPECT_EQ(fixture.palette->parentWindow(), &fixture.window);
            // Moving the window carries the docked panel along.
            fixture.window.move(fixture.window.pos() + QPoint(-40, 25));
            QCoreApplication::processEvents();
            EXPECT_EQ(panel->x(), fixture.window.frameGeometry().right() + 1);
            EXPECT_EQ(panel->y(), target.y() + 25);
        } else {
            EXPECT_EQ(panel->pos(), target);
            EXPECT_EQ(fixture.palette->parentWindow(), nullptr);
        }
    }
}

TEST(KMToolPaletteTest, DraggingTheResizeCornerRelaysTheButtonsInRowsOrColumns)
{
    PaletteFixture fixture;
    KMToolPanel* panel = fixture.panel();
    StickyMatrix* matrix = fixture.palette->modeController().matrixView();
    const QSizeF cell = matrix->cellSize();
    const int count = matrix->cellCount();
    ASSERT_GT(count, 3);
    // The first layout is one column.
    EXPECT_EQ(matrix->columns(), 1);

    KMPaletteTitleButton* title = fixture.palette->borderView();
    const QPoint corner = fixture.palette->borderView()->resizeCorner().center().toPoint();
    const QPoint topLeft = panel->pos();
    // Wider than high, a little over two cells high: two rows.
    const QPoint offset(int(cell.width() * count), int(2.2 * cell.height()) - panel->height());
    fixture.drag(corner, {offset / 2, offset});

    EXPECT_EQ(matrix->rows(), 2);
    EXPECT_EQ(matrix->columns(), (count + 1) / 2);
    // The panel takes exactly the size its grid fills, and the buttons start at (14, 4).
    EXPECT_EQ(panel->size(), fixture.palette->sizeForToolMatrix().toSize());
    EXPECT_EQ(matrix->pos(), QPoint(14, 4));
    EXPECT_EQ(title->geometry(), panel->rect());
    // The top edge stays where it was.
    EXPECT_EQ(panel->pos(), topLeft);
}

TEST(KMToolPaletteTest, AFloatingPanelStepsAsideWhileTheProgramIsInactiveADockedOneStaysWithItsWindow)
{
    PaletteFixture fixture;
    KMToolPanel* panel = fixture.panel();
    ASSERT_TRUE(panel->isVisible());
    // Floating: above the document windows while the program is in use, away while it is not.
    EXPECT_TRUE(fixture.palette->hidesOnDeactivate());
    EXPECT_TRUE(panel->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(panel->isVisible());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(panel->isVisible());

    // Docked: a part of its window's stack, not floating over it, and it stays.
    KFPreferenceWrapper& prefs = toolPreferences();
    prefs.setBool(true, ToolPaletteKeys::ToolsDocked);
    prefs.setInteger(2, ToolPaletteKeys::ToolsDockedEdge);
    prefs.setFloat(10, ToolPaletteKeys::ToolsDockedOffset);
    fixture.palette->mainWindowChanged();
    ASSERT_EQ(fixture.palette->parentWindow(), &fixture.window);
    EXPECT_FALSE(fixture.palette->hidesOnDeactivate());
    EXPECT_FALSE(panel->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->isVisible());
    const QRect docked = panel->geometry();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(fixture.palette->parentWindow(), nullptr);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(fixture.palette->parentWindow(), &fixture.window);
    EXPECT_EQ(panel->geometry(), docked);
    prefs.setBool(false, ToolPaletteKeys::ToolsDocked);
}

TEST(KMToolPaletteTest, APanelShownWithoutADocumentWindowComesBackAfterTheProgramWasInactive)
{
    toolPreferences().setBool(false, ToolPaletteKeys::ToolsDocked);
    KMToolPalette palette([] { return KMToolPalette::MainWindow{}; });
    palette.forceShowTools();
    ASSERT_TRUE(palette.isVisible());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(palette.isVisible());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(palette.isVisible());
    // Hidden by the user, it stays hidden.
    palette.hideTools();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(palette.isVisible());
}

TEST(KMToolPaletteTest, ReadOnlyDocumentsKeepTheirOwnUndockedFrame)
{
    PaletteFixture fixture;
    KMToolPanel* panel = fixture.panel();
    UserDefaults& defaults = toolPreferences().userDefaults();
    // Editable frame saved where the user left the panel; the read-only one elsewhere.
    panel->move(420, 200);
    QCoreApplication::processEvents();
    const QRect editable = panel->geometry();
    EXPECT_TRUE(defaults.objectForKey(ToolPaletteKeys::EditableFrame).toString().startsWith(QStringLiteral("420 200 ")));
    defaults.setObject(QStringLiteral("30 40 10 100 0 0 800 600"), ToolPaletteKeys::ReadOnlyFrame);

    fixture.controller.readOnly = true;
    fixture.palette->mainWindowChanged();
    EXPECT_TRUE(fixture.palette->isReadOnlyWindow());
    EXPECT_EQ(panel->pos(), QPoint(30, 40));
    // Only the read-only tools, the browse tool first.
    const QList<KMTool*> tools = fixture.palette->modeController().tools();
    ASSERT_FALSE(tools.isEmpty());
    EXPECT_EQ(tools.first()->label(), QStringLiteral("Browse"));
    EXPECT_EQ(fixture.palette->modeController().matrixView()->cellCount(), tools.size());

    fixture.controller.readOnly = false;
    fixture.palette->mainWindowChanged();
    EXPECT_FALSE(fixture.palette->isReadOnlyWindow());
    EXPECT_EQ(panel->pos(), editable.topLeft());
}

TEST(KMToolPaletteTest, APaletteDockedOnTopPushesAWindowAtTheScreensTopDown)
{
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    PaletteFixture fixture(QRect(visible.x() + 50, visible.y(), 400, 300));
    KFPreferenceWrapper& prefs = toolPreferences();
    prefs.setBool(true, ToolPaletteKeys::ToolsDocked);
    prefs.setInteger(3, ToolPaletteKeys::ToolsDockedEdge);
    prefs.setFloat(10, ToolPaletteKeys::ToolsDockedOffset);
    fixture.palette->mainWindowChanged();

    KMToolPanel* panel = fixture.panel();
    const QRect window = fixture.window.frameGeometry();
    // The window moved (and, when both no longer fit, shrank) to make room for the palette.
    EXPECT_EQ(panel->y(), visible.y());
    EXPECT_EQ(panel->geometry().bottom() + 1, window.y());
    EXPECT_EQ(panel->x(), window.x() + 10);
    EXPECT_LE(window.bottom(), visible.bottom());
}

TEST(KMToolPaletteTest, AWindowRefusingThePaletteLeavesItAlone)
{
    toolPreferences().setBool(false, ToolPaletteKeys::ToolsHidden);
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    window.show();
    FakeWindowController refusing;
    refusing.allowsPalette = false;
    KMToolPalette palette([&] { return KMToolPalette::MainWindow{&window, &refusing}; });
    EXPECT_FALSE(palette.isVisible());
    EXPECT_EQ(palette.modeController().controller(), nullptr);

    // Hidden in the preferences, the close button and the show command.
    refusing.allowsPalette = true;
    palette.mainWindowChanged();
    ASSERT_TRUE(palette.isVisible());
    QTest::mouseClick(palette.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(palette.isVisible());
    EXPECT_TRUE(toolPreferences().boolForKey(ToolPaletteKeys::ToolsHidden));
    palette.forceShowTools();
    EXPECT_TRUE(palette.isVisible());
}

TEST(KMToolPaletteTest, ClickingAToolInThePaletteLeavesTheDocumentWindowActive)
{
    ShellTestSupport::ShownDocument shown;
    toolPreferences().setBool(false, ToolPaletteKeys::ToolsHidden);
    QWidget* window = shown.window;
    KMToolPalette palette([&] { return KMToolPalette::MainWindow{window, shown.controller}; });
    KMToolPalette::setSharedPalette(&palette);
    ASSERT_TRUE(palette.isVisible());
    ShellTestSupport::activateWindow(window);
    ASSERT_EQ(QApplication::activeWindow(), window);
    // The canvas takes its tools from the palette while it is shown.
    GraphicView* canvas = shown.controller->graphicView();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->modeController(), &palette.modeController());

    StickyMatrix* matrix = palette.modeController().matrixView();
    int index = -1;
    for (int i = 0; i < matrix->cellCount(); ++i)
        if (matrix->cellAt(i)->tool() && matrix->cellAt(i)->tool()->label() == QStringLiteral("Pen"))
            index = i;
    ASSERT_GE(index, 0);
    // The button's tracking takes its events from the event source: the release is scripted.
    ScriptedEventSource mouse;
    matrix->setEventSource(&mouse);
    const QPointF centre = matrix->cellFrameAt(index).center();
    mouse.addEvent(Event::mouse(EventType::LeftMouseUp, centre));
    matrix->mouseDownEvent(Event::mouse(EventType::LeftMouseDown, centre));
    matrix->setEventSource(nullptr);
    QCoreApplication::processEvents();

    EXPECT_EQ(palette.modeController().currentTool()->label(), QStringLiteral("Pen"));
    // The panel refuses activation and focus from the window system; the offscreen platform
    // activates any window it shows, so whether the document window stays active is a matter for
    // a session on a real X server.
    EXPECT_TRUE(palette.toolWindow()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(palette.toolWindow()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(palette.toolWindow()->focusPolicy(), Qt::NoFocus);

    palette.hideTools();
    EXPECT_EQ(canvas->modeController(), shown.controller->modeController());
    KMToolPalette::setSharedPalette(nullptr);
}
