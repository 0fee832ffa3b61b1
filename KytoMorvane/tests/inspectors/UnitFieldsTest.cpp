// The panes' shared fields and small controls: lengths read and shown through a canvas's scale,
// arrow-key steps and refusals, the page and bounded fields, what leaving an edited field does
// with the resign flag, the check box's mixed state, and the colour panel's opacity rule.
#include "ShellTestSupport.h"

#include "inspectors/ButtonStateAdditions.h"
#include "inspectors/ColorPanelAdditions.h"
#include "inspectors/EditableTitlePopUpButton.h"
#include "inspectors/KMUtilityWindowTableView.h"
#include "inspectors/PreferenceCell.h"
#include "inspectors/KMPageUnitTextField.h"
#include "inspectors/KMPopUpButton.h"
#include "inspectors/KMSnappingSliderCell.h"
#include "inspectors/KMTextField.h"
#include "inspectors/UnitTextField.h"

#include "geometry/KMScale.h"

#include "AppKit/ColorPanel.h"
#include "AppKit/Workspace.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Counts beeps for the life of the scope. The handler belongs to the shared workspace, and the
// destructor clears it instead of putting an earlier one back, so only one counter may be alive at
// a time.
struct BeepCounter {
    // The handler keeps this object's address, so a counter has to stay where it was made until
    // its destructor takes the handler away.
    BeepCounter() { Workspace::sharedWorkspace().setBeepHandler([this] { ++beeps; }); }
    ~BeepCounter() { Workspace::sharedWorkspace().setBeepHandler({}); }
    int beeps = 0;
};

// A text the scale cannot read fails the test but still returns a scale. Callers keep the Ref in a
// local variable while the fields are handed the bare pointer.
Ref<KMScale> scaleFrom(const char* text)
{
    Ref<KMScale> scale = makeRef<KMScale>();
    EXPECT_TRUE(scale->setScaleString(QString::fromUtf8(text), false)) << text;
    return scale;
}

// A field's action and the beeps of one key.
struct KeyOutcome {
    int actions;
    int beeps;
};
// Sends one key and reports what that key alone caused, since the counter and the spy are both
// local. It installs its own BeepCounter, so do not call it while another one is alive.
template <typename Field>
KeyOutcome press(Field& field, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    BeepCounter counter;
    QSignalSpy actions(&field, &KMAbstractTextField::action);
    QTest::keyClick(&field, key, modifiers);
    // The result is built before the counter and the spy are destroyed, so it holds their final
    // counts.
    return {int(actions.count()), counter.beeps};
}

} // namespace

TEST(UnitTextField, LengthsAreReadInTheScalesUnitsAndPaperUnitsSkipTheRepresentativeFraction)
{
    Ref<KMScale> scale = scaleFrom("1 in = 1 ft");
    ASSERT_FLOAT_EQ(scale->representativeFraction(), 12);
    UnitTextField display;
    display.setScale(scale.get());
    // At a fraction of 12, 2 ft is 24 in, drawn as 2 in on paper, and 2 * 72 points gives 144.
    EXPECT_FLOAT_EQ(display.floatValueForString(QStringLiteral("2 ft")), 144);
    EXPECT_FLOAT_EQ(display.floatValueForString(QStringLiteral("2")), 144) << "a bare number is in the display unit";
    // A text without a number reads as 0 here, so the value alone cannot tell "wide" from a real
    // zero.
    EXPECT_FLOAT_EQ(display.floatValueForString(QStringLiteral("wide")), 0);

    UnitTextField paper;
    // The precision follows the unit switch: it is the display value until paper units are turned
    // on below.
    EXPECT_FLOAT_EQ(paper.precision(), UnitTextField::kDisplayPrecision);
    paper.setScale(scale.get());
    paper.setUsePaperUnits(true);
    EXPECT_FLOAT_EQ(paper.precision(), UnitTextField::kPaperPrecision);
    // Paper lengths go straight to points, 2 * 72 = 144. Dividing by the fraction as well would
    // give 12.
    EXPECT_FLOAT_EQ(paper.floatValueForString(QStringLiteral("2 in")), 144);
    EXPECT_FLOAT_EQ(paper.floatValueForString(QStringLiteral("2")), 144);

    UnitTextField unscaled;
    unscaled.setText(QStringLiteral("old"));
    // Without a scale there is no unit to show the number in, so the old text is cleared and not
    // left standing as if it were the new value.
    unscaled.setFloatValue(72);
    EXPECT_EQ(unscaled.text(), QString());
}

TEST(UnitTextField, ArrowsStepByOneOrTenDisplayUnitsAndRefuseMixedOrForbiddenValues)
{
    // At one to one, an inch on the canvas is 72 points, so each step of one display unit changes
    // the value by 72.
    Ref<KMScale> inches = scaleFrom("1 in = 1 in");
    UnitTextField field;
    field.setScale(inches.get());
    field.setFloatValue(72);
    // Kept as the field's own spelling of one inch, to compare with after a refused step. Only the
    // leading digit is checked, which leaves the unit's format open.
    const QString oneInch = field.text();
    ASSERT_TRUE(oneInch.startsWith(QLatin1Char('1'))) << oneInch.toStdString();

    KeyOutcome up = press(field, Qt::Key_Up);
    EXPECT_EQ(up.actions, 1);
    EXPECT_EQ(up.beeps, 0);
    EXPECT_FLOAT_EQ(field.floatValue(), 144);
    EXPECT_TRUE(field.text().startsWith(QLatin1Char('2'))) << field.text().toStdString();

    field.setFloatValue(72);
    press(field, Qt::Key_Up, Qt::ShiftModifier);
    // Shift makes the step ten units: 1 + 10 = 11 inches, and the same step down returns to 1.
    EXPECT_FLOAT_EQ(field.floatValue(), 11 * 72);
    press(field, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(field.floatValue(), 72);

    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down}) {
        // "--" stands for differing values and offers no number to step from. The key must beep,
        // send nothing and keep the text, or the mixed values would be overwritten.
        field.setStringValue(QStringLiteral("--"));
        const KeyOutcome mixed = press(field, key);
        EXPECT_EQ(mixed.beeps, 1);
        EXPECT_EQ(mixed.actions, 0);
        EXPECT_EQ(field.text(), QStringLiteral("--"));
    }

    // Zero not allowed: Down from 1 stays at 1, and a typed 0 keeps the editing going.
    field.allowZero(false);
    field.setFloatValue(72);
    // The step from 1 to 0 is refused as a whole: no action is sent and the text is still the one
    // for an inch.
    const KeyOutcome toZero = press(field, Qt::Key_Down);
    EXPECT_EQ(toZero.beeps, 1);
    EXPECT_EQ(toZero.actions, 0);
    EXPECT_EQ(field.text(), oneInch);
    field.setText(QStringLiteral("0"));
    // Asks the field's own check directly, so no window or focus change is needed.
    EXPECT_FALSE(field.textShouldEndEditing());
    field.setText(QStringLiteral("3 in"));
    EXPECT_TRUE(field.textShouldEndEditing());

    field.allowNegativeNumbers(false);
    // -3 is not zero, so this refusal comes from the sign rule and not from the zero rule set
    // above.
    field.setText(QStringLiteral("-3"));
    EXPECT_FALSE(field.textShouldEndEditing());
    field.allowPercentages(true);
    field.setText(QStringLiteral("50%"));
    EXPECT_TRUE(field.textShouldEndEditing());
    field.setText(QStringLiteral("0%"));
    // Percentages are allowed by now, but the zero rule still applies to them.
    EXPECT_FALSE(field.textShouldEndEditing());
}

TEST(KMPageUnitTextField, PageCountsStayAtLeastOneAndAStepThatChangesNothingBeeps)
{
    KMPageUnitTextField pages;
    pages.setUsePages(true);
    pages.setStringValue(QStringLiteral("1"));
    // 1 - 1 = 0 is held at 1, which is what the field already shows. A step without effect beeps
    // and sends no action.
    const KeyOutcome down = press(pages, Qt::Key_Down);
    EXPECT_EQ(down.beeps, 1);
    EXPECT_EQ(down.actions, 0);
    EXPECT_EQ(pages.text(), QStringLiteral("1"));

    pages.setStringValue(QStringLiteral("5"));
    // 5 - 10 = -5 is also held at 1, but this time the text changes, so the action goes out and
    // there is no beep.
    const KeyOutcome bigDown = press(pages, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(bigDown.beeps, 0);
    EXPECT_EQ(bigDown.actions, 1);
    EXPECT_EQ(pages.text(), QStringLiteral("1"));

    // Zero, a negative number, a word and an empty text are each refused when typed; typing is not
    // corrected to 1 as the arrows are.
    for (const char* refused : {"0", "-2", "pages", ""}) {
        pages.setText(QString::fromUtf8(refused));
        EXPECT_FALSE(pages.textShouldEndEditing()) << refused;
    }
    pages.setText(QStringLiteral("3"));
    EXPECT_TRUE(pages.textShouldEndEditing());
}

TEST(KMTextField, ABoundedFieldRefusesValuesOutsideItsBoundsAndLettersButTakesZeroWrittenAsANumber)
{
    KMTextField field;
    field.setMaximumValue(100);
    field.setMinimumValue(0);
    // Zero lies inside the bounds, so the field has to tell a written 0 or .0 from texts such as
    // "abc" that hold no number.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"150", false}, {"abc", false}, {"", false}, {"-1", false}, {"0", true}, {".0", true}, {"99.5", true}, {"100", true}};
    for (const auto& c : cases) {
        // A fresh counter for each text gives it a count of its own, and it is gone before press()
        // below installs another.
        BeepCounter counter;
        field.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(field.textShouldEndEditing(), c.accepted) << c.text;
        EXPECT_EQ(counter.beeps, c.accepted ? 0 : 1) << c.text;
    }

    field.setDoubleValue(95);
    // 95 + 10 = 105 is refused outright and the field stays at 95; it is not cut back to 100. A
    // plain step to 96 still fits.
    EXPECT_EQ(press(field, Qt::Key_Up, Qt::ShiftModifier).beeps, 1) << "105 is past the maximum";
    EXPECT_EQ(field.doubleValue(), 95);
    EXPECT_EQ(press(field, Qt::Key_Up).actions, 1);
    EXPECT_EQ(field.doubleValue(), 96);
}

TEST(KMAbstractTextField, WithTheResignFlagOnlyAnEditLeftByAKeyIsApplied)
{
    // The window owns the three fields through their parent, so they go with it at the end of the
    // test.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new KMTextField(&window);
    auto* next = new QLineEdit(&window);
    auto* plain = new KMTextField(&window);
    layout->addWidget(field);
    layout->addWidget(next);
    layout->addWidget(plain);
    // Only this field gets the flag; the one called plain goes without it, for the comparison at
    // the end.
    field->setDontSendActionAfterResigningFirstResponder();
    field->setDoubleValue(10);
    // Focus changes reach the fields only in an active window, and the whole test rests on them.
    ShellTestSupport::activateWindow(&window);
    QSignalSpy actions(field, &KMAbstractTextField::action);

    // Clicking away from an edit puts the old value back.
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, QStringLiteral("5"));
    // Makes sure the field counts as edited; otherwise the restored 10 below would prove nothing.
    ASSERT_TRUE(field->didChange());
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_TRUE(next->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("10"));
    EXPECT_EQ(actions.count(), 0);

    // Tab after an edit applies it and moves on.
    field->setFocus(Qt::MouseFocusReason);
    // Selecting everything first makes the typed 42 replace the old text and not extend it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("42"));
    QTest::keyClick(field, Qt::Key_Tab);
    // Exactly one action: the focus loss that follows Tab must not send the edit a second time.
    EXPECT_EQ(actions.count(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("42"));
    EXPECT_TRUE(next->hasFocus());

    // Tab without an edit only moves on.
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Tab);
    // The spy still holds the one action from before, so an unchanged count means this Tab sent
    // none.
    EXPECT_EQ(actions.count(), 1);
    EXPECT_TRUE(next->hasFocus());
    EXPECT_FALSE(field->didChange());

    // Without the flag a changed text is entered however the field is left.
    QSignalSpy plainActions(plain, &KMAbstractTextField::action);
    plain->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(plain, QStringLiteral("7"));
    // Leaves by the mouse just as the first step did, but here the action is sent.
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(plainActions.count(), 1);
}

TEST(KMAbstractTextField, ARefusedTextKeepsTheFocusWhenTabbedAway)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new KMTextField(&window);
    auto* next = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(next);
    field->setMaximumValue(100);
    ShellTestSupport::activateWindow(&window);
    BeepCounter counter;
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, QStringLiteral("150"));
    // Uses the key directly instead of press(), whose own counter would take over the beep handler
    // from the one above.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(counter.beeps, 1);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->hasFocus());
    // Return has the text checked again, so it beeps a second time and the focus still does not
    // move.
    EXPECT_EQ(counter.beeps, 2);
}

TEST(MorvaneSetState, MixedIsAllowedOnlyWhileAskedForSoAClickNeverComesBackToIt)
{
    QCheckBox box;
    morvaneSetState(&box, -1);
    EXPECT_EQ(box.checkState(), Qt::PartiallyChecked);
    morvaneSetState(&box, 1);
    EXPECT_EQ(box.checkState(), Qt::Checked);
    // The third state has to be switched off again, or Qt would let the clicks below pass through
    // the mixed state.
    EXPECT_FALSE(box.isTristate());
    for (Qt::CheckState expected : {Qt::Unchecked, Qt::Checked, Qt::Unchecked}) {
        box.click();
        EXPECT_EQ(box.checkState(), expected);
    }
    morvaneSetState(&box, 0);
    EXPECT_EQ(box.checkState(), Qt::Unchecked);
}

TEST(KMSnappingSliderCell, ShiftKeepsAKeyboardOrMouseStepOnTheTickMarks)
{
    KMSnappingSliderCell slider;
    slider.setRange(0, 100);
    slider.setTickInterval(25);
    slider.setTickPosition(QSlider::TicksBelow);
    slider.setValue(40);
    QTest::keyClick(&slider, Qt::Key_Right, Qt::ShiftModifier);
    // The marks are at 0, 25, 50, 75 and 100, so a step from 40 with Shift goes to 50 instead of
    // 41.
    EXPECT_EQ(slider.value(), 50);
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_EQ(slider.value(), 51) << "without Shift any value";
    // The interval of 25 is still set; the missing marks alone stop the snapping, so 51 goes to
    // 52.
    slider.setTickPosition(QSlider::NoTicks);
    QTest::keyClick(&slider, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(slider.value(), 52) << "a slider without tick marks never snaps";
}

TEST(KMPopUpButton, OptionSendsTheAlternateActionInsteadOfOpeningTheMenu)
{
    KMPopUpButton button;
    button.addItems({QStringLiteral("1 in = 1 ft"), QStringLiteral("No scale")});
    int alternates = 0;
    button.setAlternateAction([&alternates](KMPopUpButton*) { ++alternates; });
    button.resize(120, 24);
    button.show();
    // Qt's Alt modifier is the Option key on the Mac.
    QTest::mouseClick(&button, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(alternates, 1);
    // The alternate action replaces the menu, so the list of items must not have opened.
    EXPECT_FALSE(button.view()->isVisible());
}

TEST(ColorPanelAdditions, ThePatternModeHidesOpacityOnTheNextPassAndOtherModesShowIt)
{
    installColorPanelOpacityRule();
    ColorPanel& panel = ColorPanel::sharedColorPanel();
    EXPECT_TRUE(panel.setFrameAutosaveName(QStringLiteral("Anything")));
    // The name given above is accepted, yet the key under which the frame is kept stays the same.
    EXPECT_EQ(ColorPanel::frameDefaultsKey(), QStringLiteral("NSWindow Frame KMColorPanel"));
    panel.setMode(KMPatternModeColorPanel);
    EXPECT_TRUE(panel.showsAlpha()) << "the picker's view is not in place yet";
    // The rule acts from the event loop, so opacity is read both before and after the pending
    // events run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.showsAlpha());
    // The panel is shared by the whole process; this also puts it back to showing opacity for
    // whatever uses it next.
    panel.setMode(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.showsAlpha());
}

TEST(EditableTitlePopUpButton, OptionOpensAnEditorOverTheTitleThatRenamesTheItemAndFitsTheButton)
{
    QWidget host;
    host.resize(400, 60);
    auto* button = new EditableTitlePopUpButton(&host);
    button->addItems({QStringLiteral("Canvas 1"), QStringLiteral("Canvas 2")});
    button->setGeometry(10, 10, 120, 26);
    QSignalSpy renamed(button, &EditableTitlePopUpButton::popUpDidChangeTitle);
    ShellTestSupport::activateWindow(&host);
    QTest::mouseClick(button, Qt::LeftButton, Qt::AltModifier, button->rect().center());
    // The editor exists only while a title is being edited. After Return the button reports none,
    // so this pointer must not be used past that key.
    QLineEdit* editor = button->fieldEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Canvas 1"));
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_LE(editor->geometry().right(), host.width()) << "it may grow only to the right edge";
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("A much longer title"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Return and the closing of the editor together may announce the new title only once.
    EXPECT_EQ(renamed.count(), 1);
    EXPECT_EQ(button->itemText(0), QStringLiteral("A much longer title"));
    // The width is worked out from the new title plus a fixed margin, while the top left corner
    // has to stay in place.
    EXPECT_EQ(button->width(), button->fontMetrics().horizontalAdvance(button->currentText()) + EditableTitlePopUpButton::kTitleMargin);
    EXPECT_EQ(button->pos(), QPoint(10, 10));
    EXPECT_EQ(button->fieldEditor(), nullptr);
}

TEST(SmallControls, TypeAheadLabelsSkipRowsWithoutOneAndAPreferenceGraphicIsCentredOnHalfPoints)
{
    // Declared before the table so that it outlives the view that refers to it.
    QStandardItemModel rows;
    for (const char* label : {"Fill", "", "Stroke"})
        rows.appendRow(new QStandardItem(QString::fromUtf8(label)));
    KMUtilityWindowTableView table;
    table.setModel(&rows);
    // The blank row is left out, so places in this list are not row numbers: "Stroke" is row 2 but
    // entry 1.
    EXPECT_EQ(table.typeAheadSelectionItems(), (QStringList{QStringLiteral("Fill"), QStringLiteral("Stroke")}));

    // Across, (40 - 10) / 2 - 5 = 10, moved on to 10.5; down, (30 - 9) / 2 - 5 = 5.5, which
    // already is a half point and stays.
    EXPECT_EQ(PreferenceCell::centringTranslation(QRectF(0, 0, 40, 30), QRectF(5, 5, 10, 9)), QPointF(10.5, 5.5));
    EXPECT_EQ(PreferenceCell::centringTranslation(QRectF(0, 0, 41, 41), QRectF(0, 0, 20, 20)), QPointF(10.5, 10.5));
}
