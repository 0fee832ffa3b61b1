// The General and Tools panes: the autosave controls by interval, the Return and Tab hints, hot
// keys as typed with conflicts in red, reordering by dropping rows, and Restore Defaults.
#include "ShellTestSupport.h"
#include "../tools/ToolTestSupport.h"

#include "shell/KMDividerLineCell.h"
#include "shell/KMGeneralPreferences.h"
#include "shell/KMModePreferences.h"
#include "shell/KMModeTableView.h"
#include "shell/KMPreferences.h"
#include "tools/KMTool.h"
#include "tools/KMToolManager.h"
#include "tools/KMToolNotifications.h"

#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts the notifications of one name.
struct PaneNotificationCounter {
    // The counter registers under its own address, which is also the handle its destructor uses to
    // deregister, and it filters on the name only, since the sender is null.
    explicit PaneNotificationCounter(const QString& name)
    {
        NotificationCenter::defaultCenter().addObserver(this, name, nullptr, [this](const Notification&) { ++count; });
    }
    // The registered block captures this object, so it has to be gone from the center before the
    // object's memory is.
    ~PaneNotificationCounter() { NotificationCenter::defaultCenter().removeObserver(this); }
    // A copy would have a different address from the one registered, so it would never count, and
    // the block would still write to the original.
    PaneNotificationCounter(const PaneNotificationCounter&) = delete;
    PaneNotificationCounter& operator=(const PaneNotificationCounter&) = delete;
    int count = 0;
};

// Reads the order from the shared manager itself, not from the stored defaults, so a reorder shows
// here only once the manager has taken it over. The first call may also be what creates that
// manager, so a test must store its ordering before calling this.
QStringList toolLabels()
{
    QStringList labels;
    for (const KMTool* tool : KMToolManager::sharedToolManager().allTools())
        labels.append(tool->label());
    return labels;
}

} // namespace

TEST(KMPreferencePanes, AutosaveIntervalChoosesLabelAndEnabling)
{
    struct Case {
        float interval;
        bool on;
        QString text;
    };
    // Intervals are in seconds and minutes are rounded down: 90 s reads "1 minute" and 30 s reads
    // "0 minutes", though autosave is on for both. Zero, negative values and 0.5 s count as off,
    // and an off state shows "2 minutes", the interval the checkbox would turn on. Only exactly
    // one minute is written in the singular.
    const Case cases[] = {
        {0, false, QStringLiteral("2 minutes")},   {30, true, QStringLiteral("0 minutes")}, {60, true, QStringLiteral("1 minute")},
        {90, true, QStringLiteral("1 minute")},    {120, true, QStringLiteral("2 minutes")}, {0.5f, false, QStringLiteral("2 minutes")},
        {-30, false, QStringLiteral("2 minutes")},
    };
    for (const Case& test : cases) {
        // Puts the interval into each failure message, as the loop would otherwise hide which case
        // failed.
        SCOPED_TRACE(test.interval);
        const KMGeneralPreferences::AutosaveDisplay shown = KMGeneralPreferences::autosaveDisplay(test.interval);
        EXPECT_EQ(shown.checked, test.on);
        EXPECT_EQ(shown.stepperEnabled, test.on);
        EXPECT_EQ(shown.minutesEnabled, test.on);
        EXPECT_EQ(shown.minutesText, test.text);
    }
}

TEST(KMPreferencePanes, GeneralPaneStoresAutosaveAndSwapsTheReturnHint)
{
    KFPreferenceWrapper& defaults = KFPreferenceWrapper::sharedPreferenceWrapper();
    // Both values are stored before the pane is made, because the checks that follow read controls
    // the pane filled in when it was constructed.
    defaults.setFloat(0, AutosaveIntervalKey);
    defaults.setBool(false, ReturnInsertsNewlineKey);
    KMGeneralPreferences pane;
    EXPECT_FALSE(pane.autosaveCheckbox()->isChecked());
    EXPECT_FALSE(pane.autosaveStepper()->isEnabled());
    EXPECT_FALSE(pane.minutesField()->isEnabled());
    EXPECT_EQ(pane.minutesField()->text(), QStringLiteral("2 minutes"));

    PaneNotificationCounter autosaveChanges(AutosavePreferencesDidChangeNotification);
    // Turning autosave on stores 120 seconds, matching the "2 minutes" already shown while it was
    // off. The second click stores 0, which is how "off" is represented, as there is no separate
    // flag.
    pane.autosaveCheckbox()->click();
    EXPECT_EQ(defaults.floatForKey(AutosaveIntervalKey), 120.0f);
    EXPECT_TRUE(pane.minutesField()->isEnabled());
    EXPECT_EQ(pane.minutesField()->text(), QStringLiteral("2 minutes"));
    pane.autosaveCheckbox()->click();
    EXPECT_EQ(defaults.floatForKey(AutosaveIntervalKey), 0.0f);
    // One notification per click, so two for on and off.
    EXPECT_EQ(autosaveChanges.count, 2);

    EXPECT_EQ(pane.returnText()->text(), KMGeneralPreferences::returnHint(false));
    // Row 0 is the choice that makes Return insert a newline. The hint then has to name another
    // way to end editing, so the label text changes along with the stored value.
    pane.returnNewlineRow(0)->click();
    EXPECT_TRUE(defaults.boolForKey(ReturnInsertsNewlineKey));
    EXPECT_EQ(pane.returnText()->text(), QStringLiteral("Press Alt+Return to end editing"));
    pane.tabRow(0)->click();
    EXPECT_EQ(pane.tabText()->text(), QStringLiteral("Press Alt+Tab to edit the next shape"));

    // The counter is made only now, so that the count of 1 covers the restore alone and none of
    // the earlier clicks.
    PaneNotificationCounter listChanges(ListViewPreferencesDidChangeNotification);
    pane.restoreDefaultsNoPrompt();
    EXPECT_EQ(listChanges.count, 1);
    // The click above stored true, so false here shows that the restore really went back to the
    // registered value.
    EXPECT_FALSE(defaults.boolForKey(ReturnInsertsNewlineKey));
}

TEST(KMPreferencePanes, DropRowArithmetic)
{
    // A drop onto row r is a drop above row r + 1; a tool dragged downwards lands one row
    // higher than the drop row, because its own row leaves the list first.
    EXPECT_EQ(KMModePreferences::validatedDropRow(2, true), 3);
    // A drop between rows already names the row it goes above, so it passes through unchanged.
    EXPECT_EQ(KMModePreferences::validatedDropRow(2, false), 2);
    struct Case {
        int source;
        int drop;
        int target;
    };
    // Moving 0 to drop row 3 gives 3 - 1 = 2, and 2 to 4 gives 3. Moving upwards, 3 to 0, needs no
    // correction. Drop rows 1 and 2 both leave tool 1 where it is: the first is the gap above it,
    // the second the gap below it, which becomes 1 again after the subtraction.
    for (const Case& test : {Case{0, 3, 2}, Case{3, 0, 0}, Case{1, 1, 1}, Case{1, 2, 1}, Case{2, 4, 3}}) {
        SCOPED_TRACE(testing::Message() << test.source << " -> " << test.drop);
        EXPECT_EQ(KMModePreferences::targetRowForDrop(test.source, test.drop), test.target);
    }
}

TEST(KMPreferencePanes, ToolsPaneTypesHotKeysMarksConflictsAndReorders)
{
    registerRecordingTools();
    // The ordering has to be stored before the shared manager is first asked for, which happens in
    // the label check below. The hot key map starts empty so that no key from elsewhere can cause
    // a conflict.
    ToolDefaultsScope scope{{ToolDefaultsKeys::ToolOrdering, QVariantList{QStringLiteral("TestSelection"), QStringLiteral("TestShape"),
                                                                         QStringLiteral("TestLine"), QStringLiteral("TestDivider")}},
                            {ToolDefaultsKeys::ToolHotKeys, QVariantMap{}}};
    // The pane edits the one shared manager, which makes its tools once, from the ordering it
    // meets first: an earlier test of the same process may have made it with other tools.
    if (toolLabels() != QStringList{QStringLiteral("Selection"), QStringLiteral("Shape"), QStringLiteral("Line"), QStringLiteral("Divider")})
        GTEST_SKIP() << "the shared tool manager was made before this test, with other tools";
    KMModePreferences pane;
    pane.show();
    KMModeTableView* table = pane.toolTable();
    KFPreferenceWrapper& defaults = KFPreferenceWrapper::sharedPreferenceWrapper();
    // Hot keys are stored under the tool's label ("Shape"), while the ordering is stored under its
    // class name ("TestShape"). A label without an entry gives an empty string.
    const auto storedKey = [&defaults](const char* label) {
        return defaults.objectForKey(ToolDefaultsKeys::ToolHotKeys).toMap().value(QLatin1String(label)).toString();
    };

    // Typing: the newest keystroke wins, a space reads "Space" and stores " ".
    table->editHotKey(1);
    QLineEdit* editor = table->hotKeyEditor();
    ASSERT_TRUE(editor);
    // The field keeps one key only, so after "a" and then "b" it holds "b", and the stored value
    // follows each keystroke without a separate commit.
    QTest::keyClicks(editor, QStringLiteral("ab"));
    EXPECT_EQ(editor->text(), QStringLiteral("b"));
    EXPECT_EQ(storedKey("Shape"), QStringLiteral("b"));
    QTest::keyClick(editor, Qt::Key_Space);
    EXPECT_EQ(editor->text(), QStringLiteral("Space"));
    EXPECT_EQ(storedKey("Shape"), QStringLiteral(" "));
    // Selecting everything first makes Backspace remove the whole word "Space", which stands for a
    // single stored character.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    // This accepts both a missing entry and an empty one, since a null QString equals an empty
    // one.
    EXPECT_EQ(storedKey("Shape"), QString());

    // Conflicts: both rows red, and both clear when one changes.
    pane.setHotKey(1, QStringLiteral("x"));
    // The lowered "X" is the same "x" that row 1 holds, so rows 1 and 2 now clash while row 0
    // stays out of it.
    pane.setHotKey(2, QStringLiteral("X").toLower());
    EXPECT_TRUE(pane.isRowInConflict(1));
    EXPECT_TRUE(pane.isRowInConflict(2));
    EXPECT_FALSE(pane.isRowInConflict(0));
    EXPECT_EQ(table->item(1, KMModePreferences::kHotKeyColumn)->foreground().color(), QColor(Qt::red));
    // Only row 2 is changed, yet row 1 must turn black as well: a conflict belongs to the pair, so
    // changing one key has to recolor the other row.
    pane.setHotKey(2, QStringLiteral("l"));
    EXPECT_FALSE(pane.isRowInConflict(1));
    EXPECT_EQ(table->item(1, KMModePreferences::kHotKeyColumn)->foreground().color(), QColor(Qt::black));
    pane.setHotKey(0, QVariant(5)); // not text: refused
    EXPECT_EQ(storedKey("Selection"), QString());

    // Dropping the first tool onto the third row puts it after the third tool.
    PaneNotificationCounter toolChanges(ActiveToolPreferencesDidChangeNotification);
    // Dropping onto row 2 becomes drop row 3, and moving from row 0 to drop row 3 lands on row 2.
    // "Selection" therefore ends up third, with "Shape" and "Line" each moving up by one.
    pane.acceptDrop(0, KMModePreferences::validatedDropRow(2, true));
    EXPECT_EQ(toolLabels(), (QStringList{QStringLiteral("Shape"), QStringLiteral("Line"), QStringLiteral("Selection"), QStringLiteral("Divider")}));
    // The new order must reach the defaults as well as the manager, here as class names.
    EXPECT_EQ(defaults.arrayForKey(ToolDefaultsKeys::ToolOrdering),
              (QVariantList{QStringLiteral("TestShape"), QStringLiteral("TestLine"), QStringLiteral("TestSelection"), QStringLiteral("TestDivider")}));
    // The current row follows the moved tool to its new place.
    EXPECT_EQ(table->currentRow(), 2);
    EXPECT_EQ(toolChanges.count, 1);
    // The divider is row 3 both before and after the move. Its first and third columns share one
    // delegate, the one that draws the line, so the row reads as a single rule across the table.
    EXPECT_EQ(table->itemDelegateForIndex(table->model()->index(3, 0)), table->itemDelegateForIndex(table->model()->index(3, 2)));
    EXPECT_TRUE(qobject_cast<KMDividerLineCell*>(table->itemDelegateForIndex(table->model()->index(3, 0))));
}

TEST(KMPreferencePanes, ToolsPaneRadioChoicesAndTheirHints)
{
    registerRecordingTools();
    ToolDefaultsScope scope{{ToolDefaultsKeys::ToolOrdering, QVariantList{QStringLiteral("TestSelection")}}};
    KFPreferenceWrapper& defaults = KFPreferenceWrapper::sharedPreferenceWrapper();
    KMModePreferences pane;
    // Button ids double as the stored values: id 2 in the persistence group is stored as the
    // integer 2, while the two-way groups below store a boolean.
    pane.persistentMatrix()->button(2)->click();
    EXPECT_EQ(defaults.integerForKey(ToolDefaultsKeys::StickyBehavior), 2);
    pane.optionToInspectMatrix()->button(1)->click();
    EXPECT_TRUE(defaults.boolForKey(ToolDefaultsKeys::ToolsOptionClickToInspect));
    pane.lineCreationMatrix()->button(0)->click();
    // Each hint describes the gesture left over by the choice: the text has to change as soon as
    // the button is clicked, without the pane being reopened.
    EXPECT_EQ(pane.lineCreationText(), QStringLiteral("Double-click to end the line"));
    pane.lineEditingMatrix()->button(1)->click();
    // Id 1 means that a double click creates a label, so adding a point moves to Alt-double-click,
    // as the hint then says.
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("DoubleClickCreatesLabel")));
    EXPECT_EQ(pane.lineEditingText(), QStringLiteral("Alt-double-click to add a point"));

    // The registered values: sticky for one use, Option-click inspects, double clicks add points.
    pane.restoreDefaultsNoPrompt();
    // The controls are checked here, not the stored values, because the restore must also refresh
    // a pane that is already open. The persistence choice goes from 2 back to 1, the line editing
    // choice from 1 back to 0.
    EXPECT_TRUE(pane.persistentMatrix()->button(1)->isChecked());
    EXPECT_TRUE(pane.optionToInspectMatrix()->button(1)->isChecked());
    EXPECT_TRUE(pane.lineEditingMatrix()->button(0)->isChecked());
}

TEST(KMPreferencePanes, DividerLineStaysSevenPointsFromTheEdges)
{
    // Across, the line starts at 0 + 7 and is 300 - 2 * 7 = 286 wide. It is one unit high and its
    // y of 27 lies within the cell, which runs from 20 to 38.
    const QRectF line = KMDividerLineCell::lineRect(QRectF(0, 20, 300, 18), QRectF(0, 0, 300, 400));
    EXPECT_EQ(line, QRectF(7, 27, 286, 1));
}

TEST(KMPreferencePanes, TemplateSheetOkWithoutATileKeepsTheTemplateAndEnds)
{
    KFPreferenceWrapper& defaults = KFPreferenceWrapper::sharedPreferenceWrapper();
    // A stored choice is needed beforehand, so that the last check can tell "kept" from "never
    // set".
    defaults.setObject(QStringLiteral("/nowhere/Chosen.mvtemplate"), NewDocumentTemplateKey);
    KMGeneralPreferences pane;
    pane.show();
    // The sheet opens without blocking, so the test can go on to inspect it and press OK itself.
    pane.templateChooseButtonAction();
    ASSERT_TRUE(pane.templateWindow());
    EXPECT_TRUE(pane.templateWindow()->isVisible());
    EXPECT_EQ(pane.sourceList()->item(0)->text(), QStringLiteral("All"));
    // With no tile selected, OK has nothing to store. It must still close the sheet and leave the
    // earlier choice alone instead of replacing it with an empty path.
    pane.templateView()->clearSelection();
    pane.okayAction();
    EXPECT_FALSE(pane.templateWindow()->isVisible());
    // 1 is QDialog::Accepted: the sheet ends as confirmed, not as cancelled, even though nothing
    // was picked.
    EXPECT_EQ(pane.templateWindow()->result(), 1);
    EXPECT_EQ(defaults.objectForKey(NewDocumentTemplateKey).toString(), QStringLiteral("/nowhere/Chosen.mvtemplate"));
}

// Every key the panes name is named as this system's keyboard labels it (Alt, Ctrl), in every
// hint the choices can show.
TEST(KMPreferencePanes, KeysAreNamedAsThisKeyboardLabelsThem)
{
    registerRecordingTools();
    ToolDefaultsScope scope{{ToolDefaultsKeys::ToolOrdering, QVariantList{QStringLiteral("TestSelection")}}};
    KMGeneralPreferences general;
    KMModePreferences tools;
    QStringList texts;
    // Gathers tooltips from every descendant, and visible text from labels, buttons and group
    // boxes. The search covers children at any depth but not the pane itself.
    const auto collect = [&texts](const QWidget& pane) {
        for (const QWidget* widget : pane.findChildren<QWidget*>()) {
            texts.append(widget->toolTip());
            if (const auto* label = qobject_cast<const QLabel*>(widget))
                texts.append(label->text());
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
                texts.append(button->text());
            if (const auto* group = qobject_cast<const QGroupBox*>(widget))
                texts.append(group->title());
        }
    };
    for (QWidget* pane : std::initializer_list<QWidget*>{&general, &tools}) {
        collect(*pane);
        // Some hints exist only while their choice is active, so each radio button is clicked and
        // the texts are gathered again. Repeated texts do no harm, as they are merely checked
        // twice.
        for (QRadioButton* choice : pane->findChildren<QRadioButton*>()) {
            choice->click();
            collect(*pane);
        }
    }
    texts.append({tools.lineCreationText(), tools.lineEditingText()});
    // Word boundaries keep words such as "Optional" from matching. The two escaped characters are
    // the Command and Option key symbols, which need no boundary.
    const QRegularExpression otherKeyboard(QStringLiteral("\\b(Option|Command|Cmd)\\b|\u2318|\u2325"));
    for (const QString& text : std::as_const(texts))
        EXPECT_FALSE(text.contains(otherKeyboard)) << text.toStdString();
    // Guards against an empty harvest: without a known text in the list, the loop above would pass
    // even if nothing had been gathered.
    EXPECT_TRUE(texts.contains(QStringLiteral("Alt-click on a tool")));
}
