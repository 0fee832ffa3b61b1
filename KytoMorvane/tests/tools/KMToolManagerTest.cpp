/*
 * Checks how the tool manager turns the ordering stored in the defaults into a list of tools, and
 * how tools read hot keys and announce changes. The manager makes its tools when it is
 * constructed, so each test sets its defaults first and creates the manager afterwards. A reload
 * only rearranges the tools already made. Notification and defaults observers count into local
 * variables and must be removed before those go out of scope.
 */
#include "ToolTestSupport.h"

#include "../../../MorvaneShapes/tests/LogCapture.h"

#include "tools/KMModePreferenceExtension.h"
#include "tools/KMSelectionTool.h"
#include "tools/KMToolManager.h"
#include "tools/KMToolNotifications.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

namespace {
QStringList labelsOf(const QList<KMTool*>& tools)
{
    QStringList labels;
    for (const KMTool* tool : tools)
        labels.append(tool->label());
    return labels;
}
} // namespace

class KMToolManagerTest : public ::testing::Test {
protected:
    // The orderings below use names such as TestShape, which the manager can resolve only once
    // these tools are registered.
    void SetUp() override { registerRecordingTools(); }
};

TEST_F(KMToolManagerTest, UnknownClassNamesAreSkippedQuietlyWithOneDebugLineEach)
{
    // The unknown name appears twice on purpose, to show that it is reported once and not once per
    // entry.
    ToolDefaultsScope defaults{{ToolDefaultsKeys::ToolOrdering,
                                QVariantList{QStringLiteral("TestSelection"), QStringLiteral("NoSuchTool"),
                                             QStringLiteral("TestShape"), QStringLiteral("NoSuchTool")}}};
    {
        // Tools the ordering names but this build lacks are no fault: nothing at the usual levels.
        LogCapture log;
        KMToolManager manager;
        EXPECT_EQ(labelsOf(manager.allTools()), (QStringList{QStringLiteral("Selection"), QStringLiteral("Shape")}));
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
    }
    QLoggingCategory::setFilterRules(QStringLiteral("morvane.tools.debug=true"));
    LogCapture log;
    KMToolManager manager;
    // Logging rules apply to the whole process, so they are put back as soon as the manager has
    // been constructed.
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Unknown tool NoSuchTool")});
}

TEST_F(KMToolManagerTest, MissingOrderingGivesNoTools)
{
    ToolDefaultsScope defaults{};
    // Takes the ordering away altogether instead of setting an empty list, so the manager meets a
    // missing value.
    defaults.unregister(ToolDefaultsKeys::ToolOrdering);
    KMToolManager manager;
    EXPECT_TRUE(manager.allTools().isEmpty());
}

TEST_F(KMToolManagerTest, TheRealSelectionToolIsKnownByItsClassName)
{
    // The ordering holds class names, not labels: this tool's label is "Selection".
    ToolDefaultsScope defaults{{ToolDefaultsKeys::ToolOrdering, QVariantList{QStringLiteral("KMSelectionTool")}}};
    KMToolManager manager;
    ASSERT_EQ(manager.allTools().size(), 1);
    EXPECT_NE(manager.firstToolOfClass<KMSelectionTool>(), nullptr);
}

TEST_F(KMToolManagerTest, ReloadReordersTheSameListAndPostsOnce)
{
    ToolDefaultsScope defaults{{ToolDefaultsKeys::ToolOrdering,
                                QVariantList{QStringLiteral("TestSelection"), QStringLiteral("TestShape"),
                                             QStringLiteral("TestDivider"), QStringLiteral("TestLine")}}};
    KMToolManager manager;
    // The address is kept because callers may hold on to the returned reference; a reload must
    // change the list in place.
    const QList<KMTool*>* list = &manager.allTools();
    // Line is last now and first after the reload, where the pointer must be the same: the tool is
    // moved, not made again.
    KMTool* line = manager.allTools().last();

    int posts = 0;
    // The address of posts identifies the observer for its removal, and the manager is given as
    // the sender to listen to.
    NotificationCenter::defaultCenter().addObserver(&posts, ActiveToolPreferencesDidChangeNotification, &manager,
                                                    [&posts](const Notification&) { ++posts; });
    // Reverses the four tools and names a fifth that the manager has never made.
    defaults.set(ToolDefaultsKeys::ToolOrdering,
                 QVariantList{QStringLiteral("TestLine"), QStringLiteral("TestDivider"), QStringLiteral("TestShape"),
                              QStringLiteral("TestSelection"), QStringLiteral("TestText")});
    manager.reloadTools();
    NotificationCenter::defaultCenter().removeObserver(&posts);

    EXPECT_EQ(list, &manager.allTools());
    // No tool is made on reload: the text tool was not there at start.
    EXPECT_EQ(labelsOf(manager.allTools()), (QStringList{QStringLiteral("Line"), QStringLiteral("Divider"),
                                                        QStringLiteral("Shape"), QStringLiteral("Selection")}));
    EXPECT_EQ(manager.allTools().first(), line);
    EXPECT_EQ(posts, 1);
    // The divider is left out of the floating tools but kept for the toolbar, hence three here and
    // four below.
    EXPECT_EQ(labelsOf(manager.floatingTools()),
              (QStringList{QStringLiteral("Line"), QStringLiteral("Shape"), QStringLiteral("Selection")}));
    EXPECT_EQ(manager.toolbarTools().size(), 4);
}

TEST_F(KMToolManagerTest, ObsoleteHotKeysAreRemovedAndWrittenBackOnlyWhenPresent)
{
    const QVariantMap clean{{QStringLiteral("Shape"), QStringLiteral("s")}};
    QVariantMap withObsolete = clean;
    // Polygon stands for a tool that no longer has a hot key; Shape has to survive the clean-up.
    withObsolete.insert(QStringLiteral("Polygon"), QStringLiteral("p"));
    ToolDefaultsScope defaults{{ToolDefaultsKeys::ToolHotKeys, withObsolete}};
    KFPreferenceWrapper& preferences = KFPreferenceWrapper::sharedPreferenceWrapper();

    // Reading the hot keys is what removes the obsolete entry, so this call must come before the
    // look at the stored values.
    EXPECT_EQ(toolHotKeysDefaults(preferences), clean);
    EXPECT_EQ(UserDefaults::standardUserDefaults().storedValues().value(ToolDefaultsKeys::ToolHotKeys).toMap(), clean);

    int writes = 0;
    UserDefaults::standardUserDefaults().addChangeObserver(&writes, [&writes](const QString&) { ++writes; });
    // The stored map is already clean, so this second read must return the same keys without
    // storing anything.
    EXPECT_EQ(toolHotKeysDefaults(preferences), clean);
    UserDefaults::standardUserDefaults().removeChangeObserver(&writes);
    EXPECT_EQ(writes, 0);
}

TEST_F(KMToolManagerTest, HotKeysAndToolTips)
{
    // Covers a space, an empty string and a string of two characters.
    ToolDefaultsScope defaults{{ToolDefaultsKeys::ToolHotKeys,
                                QVariantMap{{QStringLiteral("Selection"), QStringLiteral(" ")},
                                            {QStringLiteral("Shape"), QString()},
                                            {QStringLiteral("Line"), QStringLiteral("lx")}}}};
    KMSelectionTool selection;
    RecordingTool shape(QStringLiteral("Shape"));
    RecordingTool line(QStringLiteral("Line"));
    EXPECT_EQ(selection.hotKey(), u' ');
    // A space would be invisible in the tool tip, so it is spelled out as a word.
    EXPECT_EQ(selection.toolTip(), QStringLiteral("Selection Tool (Space): Select, resize, or reshape objects"));
    // An empty string gives the key 0, and the tool tip then has no parentheses.
    EXPECT_EQ(shape.hotKey(), 0);
    EXPECT_EQ(shape.toolTip(), QStringLiteral("Shape"));
    // Only the first character counts: "lx" gives l, in the key as well as in the tool tip.
    EXPECT_EQ(line.hotKey(), u'l');
    EXPECT_EQ(line.toolTipHotKeyString(), QStringLiteral("l"));
}

TEST_F(KMToolManagerTest, SetInspectToolPostsOnlyOnChange)
{
    RecordingTool tool(QStringLiteral("Shape"));
    int posts = 0;
    NotificationCenter::defaultCenter().addObserver(&posts, ToolPreferencesDidChangeNotification, &tool,
                                                    [&posts](const Notification& note) {
                                                        EXPECT_TRUE(note.userInfo.isEmpty());
                                                        ++posts;
                                                    });
    // A new tool is not being inspected, so false changes nothing. The first true posts and the
    // second does not, which makes one post for three calls.
    tool.setInspectTool(false);
    tool.setInspectTool(true);
    tool.setInspectTool(true);
    NotificationCenter::defaultCenter().removeObserver(&posts);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(tool.isInspecting());
}
