// Workspaces keep the colour panel, the stencil browser and the tool palette with the inspector
// windows: a hidden panel closes and moves without showing, a visible one opens at its frame; a
// browser without state keeps the stored one; the default workspace starts the browser afresh;
// presetting browser settings merges or stores them; inspectors go below a shown browser.
#include "../stencils/ResourceBrowserFixture.h"

#include "inspectors/KMInspectorRegistry.h"

#include "AppKit/ColorPanel.h"
#include "AppKit/Window.h"
#include "Foundation/GeometryStrings.h"
#include "Foundation/UserDefaults.h"

namespace {

// Saves, restores and switches inspector workspaces through KMInspectorRegistry and checks what
// happens to the shared colour panel and stencil browser. A test either writes a workspace entry
// into user defaults itself or lets the registry save one, then calls restoreWorkspace or
// switchToDefault and reads back window frames, visibility or the stored entry. Panel, browser and
// defaults outlive a single test, so the fixture puts them back in TearDown. Events are processed
// after window changes so that frames and visibility have settled before they are compared.
const QString kWorkspace = QStringLiteral("Drawing");

class InspectorRegistryWorkspaceTest : public ResourceBrowserTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, since the manager started and shared below comes from the
        // base fixture. The version set here is the one storeWorkspace stamps on its entries.
        ResourceBrowserTest::SetUp();
        KIInspectorRegistry::setInspectorDefaultsVersion(QStringLiteral("5.0"));
        startManager();
        KMResourceController::setSharedStencilManager(manager.get());
    }
    void TearDown() override
    {
        // The shared panel would otherwise stay open into the next test, and the stored workspaces
        // and configuration would be read by it.
        ColorPanel::sharedColorPanel().hide();
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.removeObject(KIInspectorWorkspacesDefaultsKey);
        defaults.removeObject(KIInspectorConfigurationDefaultsKey);
        // The controller holds a plain pointer to the manager, so it is cleared before the base
        // fixture tears down.
        KMResourceController::setSharedStencilManager(nullptr);
        ResourceBrowserTest::TearDown();
    }
    // Stores a workspace of these entries, as the framework writes one.
    static void storeWorkspace(QVariantMap entries)
    {
        entries.insert(KIInspectorVersionKey, QStringLiteral("5.0"));
        // This replaces the whole dictionary of workspaces, so an entry stored or saved earlier in
        // the test is gone, not merged with the new one.
        UserDefaults::standardUserDefaults().setObject(QVariantMap{{kWorkspace, entries}}, KIInspectorWorkspacesDefaultsKey);
    }
    // A missing entry comes back as an empty map, whose values are invalid variants, so a
    // comparison with a real value fails rather than crashes.
    static QVariantMap storedWorkspace()
    {
        return UserDefaults::standardUserDefaults().objectForKey(KIInspectorWorkspacesDefaultsKey).toMap().value(kWorkspace).toMap();
    }

    // Built with the fixture object, thus before SetUp sets the defaults version.
    KMInspectorRegistry registry;
};

} // namespace

TEST_F(InspectorRegistryWorkspaceTest, TheColourPanelClosesAndMovesOrOpensAtItsStoredFrame)
{
    ColorPanel& panel = ColorPanel::sharedColorPanel();
    panel.orderFront();
    QApplication::processEvents();
    ASSERT_TRUE(panel.isVisible());
    // The panel keeps its current size and only the position differs, so no size limit of the
    // window can disturb the comparison of frames.
    const QRect stored(120, 140, panel.width(), panel.height());

    storeWorkspace({{KMInspectorRegistry::ColorFrameKey, stringFromRect(QRectF(stored))},
                    {KMInspectorRegistry::ColorVisibleKey, false}});
    ASSERT_TRUE(registry.restoreWorkspace(kWorkspace));
    QApplication::processEvents();
    EXPECT_FALSE(panel.isVisible());
    // The panel takes the stored position although it ends up hidden.
    EXPECT_EQ(panel.geometry(), stored);

    const QRect shown(200, 220, panel.width(), panel.height());
    storeWorkspace({{KMInspectorRegistry::ColorFrameKey, stringFromRect(QRectF(shown))},
                    {KMInspectorRegistry::ColorVisibleKey, true}});
    ASSERT_TRUE(registry.restoreWorkspace(kWorkspace));
    QApplication::processEvents();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.geometry(), shown);

    // Without a frame the panel is left alone, whatever the visibility says.
    storeWorkspace({{KMInspectorRegistry::ColorVisibleKey, false}});
    ASSERT_TRUE(registry.restoreWorkspace(kWorkspace));
    EXPECT_TRUE(panel.isVisible());

    // Storing writes what is there.
    registry.saveWorkspace(kWorkspace);
    // The entry said false until this save, so the true comes from the panel itself. The frame had
    // been dropped from the entry and is written again from where the panel stands.
    EXPECT_EQ(storedWorkspace().value(KMInspectorRegistry::ColorVisibleKey), QVariant(true));
    EXPECT_EQ(rectFromString(storedWorkspace().value(KMInspectorRegistry::ColorFrameKey).toString()), QRectF(shown));
}

TEST_F(InspectorRegistryWorkspaceTest, TheBrowserStateIsStoredWhenThereIsOneAndRestoredWithTheWorkspace)
{
    saveStencil(QStringLiteral("Shapes.mvstencil"));
    const QVariantMap earlier{{QStringLiteral("visible"), false}, {QStringLiteral("frame"), QStringLiteral("{{1, 2}, {300, 400}}")}};
    storeWorkspace({{KMInspectorRegistry::StencilPaletteKey, earlier}});
    // No browser was opened: the stored entry stays.
    registry.saveWorkspace(kWorkspace);
    EXPECT_EQ(storedWorkspace().value(KMInspectorRegistry::StencilPaletteKey).toMap(), earlier);
    // The entry written above had no such key, so the false was added by the save.
    EXPECT_EQ(storedWorkspace().value(KMInspectorRegistry::ToolsVisibleKey), QVariant(false));

    KMResourceController& browser = KMResourceController::sharedResourceController();
    browser.showWindow();
    browser.window()->setGeometry(QRect(40, 50, 320, 700));
    QApplication::processEvents();
    registry.saveWorkspace(kWorkspace);
    const QVariantMap stored = storedWorkspace().value(KMInspectorRegistry::StencilPaletteKey).toMap();
    EXPECT_EQ(stored.value(QStringLiteral("visible")), QVariant(true));
    EXPECT_EQ(stored.value(QStringLiteral("frame")).toString(), stringFromRect(QRectF(40, 50, 320, 700)));

    // The window is moved away from the saved frame, so that only the restore can bring it back to
    // (40, 50) with size 320 by 700.
    browser.window()->setGeometry(QRect(300, 200, 300, 640));
    QApplication::processEvents();
    ASSERT_TRUE(registry.restoreWorkspace(kWorkspace));
    QApplication::processEvents();
    // The controller is asked for again, so the check does not depend on the earlier one having
    // outlived the restore.
    EXPECT_EQ(KMResourceController::sharedResourceController().window()->geometry(), QRect(40, 50, 320, 700));
}

TEST_F(InspectorRegistryWorkspaceTest, TheDefaultWorkspaceStartsTheBrowserAfreshWithoutAStoredState)
{
    saveStencil(QStringLiteral("Shapes.mvstencil"));
    KMResourceController* before = &KMResourceController::sharedResourceController();
    before->showWindow();
    before->window()->setGeometry(QRect(40, 50, 320, 700));
    QApplication::processEvents();
    registry.saveWorkspace(kWorkspace);
    // The framework's current layout carries a browser state that must not be applied.
    registry.configuration().insert(KMInspectorRegistry::StencilPaletteKey,
                                    QVariantMap{{QStringLiteral("frame"), QStringLiteral("{{5, 6}, {310, 500}}")}});

    registry.switchToDefault();
    QApplication::processEvents();
    EXPECT_FALSE(registry.isSwitchingToDefault());
    ASSERT_TRUE(KMResourceController::hasSharedResourceController());
    // Fetched anew, because the switch may have replaced the controller that the earlier pointer
    // names.
    KMResourceController& after = KMResourceController::sharedResourceController();
    EXPECT_NE(after.window()->geometry(), QRect(40, 50, 320, 700)) << "its saved frame was forgotten";
    EXPECT_NE(after.window()->geometry(), QRect(5, 6, 310, 500)) << "no stored state was applied";
    EXPECT_TRUE(after.isVisible());
}

TEST_F(InspectorRegistryWorkspaceTest, PresettingBrowserSettingsMergesOrStoresExactlyTheGivenOnes)
{
    const QVariantMap given{{QStringLiteral("visible"), true},
                            {QStringLiteral("selectedStencils"), QVariantList{QStringLiteral("<stencil-ref/>")}}};
    // Without an entry in the configuration the given settings are stored as they are.
    registry.configuration().remove(KMInspectorRegistry::StencilPaletteKey);
    registry.forceStencilPaletteDefaults(given);
    EXPECT_EQ(registry.configuration().value(KMInspectorRegistry::StencilPaletteKey).toMap(), given);

    // One key collides and one does not: the given true wins over the false for "visible", while
    // "UseStencilWells" survives, which makes three entries after the merge.
    registry.configuration().insert(KMInspectorRegistry::StencilPaletteKey,
                                    QVariantMap{{QStringLiteral("visible"), false}, {QStringLiteral("UseStencilWells"), true}});
    registry.forceStencilPaletteDefaults(given);
    QVariantMap merged = given;
    merged.insert(QStringLiteral("UseStencilWells"), true);
    EXPECT_EQ(registry.configuration().value(KMInspectorRegistry::StencilPaletteKey).toMap(), merged);
}

TEST_F(InspectorRegistryWorkspaceTest, InspectorsGoTenPointsBelowAShownBrowserElseWhereTheFrameworkProposes)
{
    saveStencil(QStringLiteral("Shapes.mvstencil"));
    const QPointF proposed(900, 30);
    EXPECT_EQ(registry.adjustTopLeftDefaultPositioningPoint(proposed), proposed) << "no browser";
    KMResourceController& browser = KMResourceController::sharedResourceController();
    browser.showWindow();
    browser.window()->setGeometry(QRect(700, 20, 300, 500));
    QApplication::processEvents();
    const QRect frame = browser.window()->frameGeometry();
    // QRect's bottom is the last row inside the rectangle, so 1 is added to reach the edge and 10
    // for the gap. For a window without decorations, top 20 and height 500 give a bottom of 519
    // and a point of (700, 530). The frame geometry is used so that a title bar or border counts
    // too.
    EXPECT_EQ(registry.adjustTopLeftDefaultPositioningPoint(proposed), QPointF(frame.left(), frame.bottom() + 1 + 10));
    browser.window()->hide();
    EXPECT_EQ(registry.adjustTopLeftDefaultPositioningPoint(proposed), proposed) << "a hidden browser";
}
