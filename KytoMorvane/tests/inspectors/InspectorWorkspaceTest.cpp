// The inspector windows' layouts: a stored workspace brings back every window's frame, visibility
// and open panes after going through the property-list form the defaults are written in; a
// layout of another version is not applied; Tab and Show All Inspectors hide and bring back.
#include "InspectorTestSupport.h"

#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "KytoInspector/KIInspectorGroup.h"
#include "KytoInspector/KIInspectorRegistry.h"
#include "KytoInspector/KIInspectorWindow.h"

#include <gtest/gtest.h>

using namespace InspectorTestSupport;

namespace {

// Two groups of two panes each, taken away again at the end.
struct RegisteredPanes {
    RegisteredPanes()
    {
        // The version is static, and a stored layout is applied only under a matching one, so
        // every test starts from the same value.
        KIInspectorRegistry::setInspectorDefaultsVersion(QStringLiteral("5.0"));
        // The last argument marks the group as visible in the default layout; the canvas group
        // below goes without it.
        registry.addGroup(QStringLiteral("test.Style"), QStringLiteral("Style"), true);
        registry.addGroup(QStringLiteral("test.Canvas"), QStringLiteral("Canvas"));
        for (const char* name : {"Fill", "Stroke", "Size", "Grid"}) {
            Ref<ProbePane> pane = makeRef<ProbePane>();
            // qstrcmp gives 0 for equal strings, so the condition holds when the name is neither
            // Size nor Grid. Fill thus goes to test.Style, while Size makes the first operand 0
            // and goes to test.Canvas.
            const QString group = QLatin1String(qstrcmp(name, "Size") && qstrcmp(name, "Grid") ? "test.Style" : "test.Canvas");
            pane->initWithDictionary({{QStringLiteral("identifier"), QStringLiteral("test.") + QLatin1String(name)},
                                      {QStringLiteral("group"), group}},
                                     QString());
            registry.addInspector(pane);
        }
    }
    // The registry and the standard defaults outlive the fixture, so both are cleared for the next
    // test.
    ~RegisteredPanes()
    {
        registry.removeAllInspectors();
        UserDefaults::standardUserDefaults().removeObject(KIInspectorWorkspacesDefaultsKey);
    }
    // The group is used without a null check, so the identifier must be one that has been
    // registered.
    KIInspectorWindow* window(const char* group) const { return registry.groupWithIdentifier(QLatin1String(group))->window(); }

    // Bound by its initializer before the constructor's body runs, which is why the body can use
    // it.
    KIInspectorRegistry& registry = KIInspectorRegistry::sharedInspector();
};

} // namespace

TEST(InspectorWorkspaces, AStoredWorkspaceBringsBackFramesVisibilityAndOpenPanes)
{
    RegisteredPanes panes;
    KIInspectorWindow* style = panes.window("test.Style");
    KIInspectorWindow* canvas = panes.window("test.Canvas");
    style->orderFront();
    style->setExpanded(QStringLiteral("test.Stroke"), true);
    style->setGeometry(QRect(40, 50, 260, 300)); // as the user left it after opening the pane
    canvas->orderOut();
    panes.registry.saveWorkspace(QStringLiteral("Drawing"));

    // The layout as the defaults file holds it.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Going through XML and back leaves only what a property list can carry, so a layout that
    // depended on richer in-memory values would fail to restore below.
    const QVariant written = PropertyList::read(PropertyList::writeXML(defaults.objectForKey(KIInspectorWorkspacesDefaultsKey)));
    defaults.setObject(written, KIInspectorWorkspacesDefaultsKey);

    // Every saved property is now turned round: the style window is hidden and moved, its open
    // pane swapped, the canvas window shown. No expectation below can pass unless the restore did
    // the work.
    style->orderOut();
    style->setGeometry(QRect(400, 400, 260, 300));
    style->setExpanded(QStringLiteral("test.Stroke"), false);
    style->setExpanded(QStringLiteral("test.Fill"), true);
    canvas->orderFront();

    ASSERT_TRUE(panes.registry.restoreWorkspace(QStringLiteral("Drawing")));
    EXPECT_TRUE(style->isShown());
    EXPECT_FALSE(canvas->isShown());
    EXPECT_EQ(style->geometry(), QRect(40, 50, 260, 300));
    // The exact list matters: restoring has to close Fill, opened since the save, as well as
    // reopen Stroke.
    EXPECT_EQ(style->expandedIdentifiers(), QStringList{QStringLiteral("test.Stroke")});
    EXPECT_EQ(panes.registry.workspaceNames(), QStringList{QStringLiteral("Drawing")});

    KIInspectorRegistry::setInspectorDefaultsVersion(QStringLiteral("4.0"));
    EXPECT_FALSE(panes.registry.restoreWorkspace(QStringLiteral("Drawing"))) << "a layout of another version";
    // Back to the version the layout was saved under, so the next refusal is due to the unknown
    // name alone.
    KIInspectorRegistry::setInspectorDefaultsVersion(QStringLiteral("5.0"));
    EXPECT_FALSE(panes.registry.restoreWorkspace(QStringLiteral("Unknown")));
}

TEST(InspectorWorkspaces, TabHidesTheShownWindowsAndBringsBackThoseAndShowAllTogglesEveryGroup)
{
    RegisteredPanes panes;
    KIInspectorWindow* style = panes.window("test.Style");
    KIInspectorWindow* canvas = panes.window("test.Canvas");
    // One window shown and one hidden is the state that tells the two commands apart: Tab brings
    // back just the first, Show All brings up both.
    canvas->orderFront();
    style->orderOut();

    KIInspectorRegistry::tabShowHidePanels();
    EXPECT_FALSE(canvas->isShown());
    KIInspectorRegistry::tabShowHidePanels();
    EXPECT_TRUE(canvas->isShown());
    EXPECT_FALSE(style->isShown()) << "only what Tab hid comes back";

    // With a window still shown the first toggle hides; with none shown the second brings up every
    // group, including the style window that was hidden before.
    KIInspectorRegistry::toggleAllInspectors();
    EXPECT_FALSE(canvas->isShown());
    KIInspectorRegistry::toggleAllInspectors();
    EXPECT_TRUE(canvas->isShown());
    EXPECT_TRUE(style->isShown());

    panes.registry.forceInspectorsVisible({QStringLiteral("test.Grid")});
    EXPECT_TRUE(canvas->isExpanded(QStringLiteral("test.Grid")));
    panes.registry.switchToDefault();
    EXPECT_TRUE(style->isShown()) << "the group marked visible";
    EXPECT_FALSE(canvas->isShown());
    // Fill is the first pane registered in its group; Stroke, the second, stays closed.
    EXPECT_EQ(style->expandedIdentifiers(), QStringList{QStringLiteral("test.Fill")});

}

// Shown after the default layout, each group hidden by default has a place of its own.
TEST(InspectorWorkspaces, TheDefaultLayoutGivesEveryGroupAPlaceOfItsOwn)
{
    RegisteredPanes panes;
    // A third group makes two that are hidden by default, so their places are checked against each
    // other as well as against the visible one.
    panes.registry.addGroup(QStringLiteral("test.Extra"), QStringLiteral("Extra"));
    panes.registry.switchToDefault();
    QList<KIInspectorWindow*> windows{panes.window("test.Style"), panes.window("test.Canvas"), panes.window("test.Extra")};
    for (KIInspectorWindow* window : windows)
        window->orderFront();
    // Starting j after i compares each pair once and no window with itself: for three windows the
    // pairs are 0 and 1, 0 and 2, 1 and 2.
    for (qsizetype i = 0; i < windows.size(); ++i)
        for (qsizetype j = i + 1; j < windows.size(); ++j)
            EXPECT_FALSE(windows[i]->geometry().intersects(windows[j]->geometry())) << i << " and " << j;
}
