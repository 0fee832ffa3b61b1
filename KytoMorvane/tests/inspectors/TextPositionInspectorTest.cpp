// The text position pane on a few shapes: what it inspects (groups flattened, locked graphics and
// backgrounds left out), placement and flow with the padding they allow, the text rectangle in
// percent, rotation entries, character spacing written only where it differs, the kerning box's
// mixed state and texts that become non-empty; each edit is one undo step that restores the
// archive.
#include "PaneFixture.h"

#include "inspectors/KMSnappingSliderCell.h"
#include "inspectors/ButtonStateAdditions.h"
#include "inspectors/KMStepper.h"
#include "inspectors/KMTagMatrix.h"
#include "inspectors/KMTextField.h"
#include "inspectors/TextPositionInspector.h"

#include "graphics/Group.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"
#include "tools/KMFontManager.h"

#include "AppKit/TextAttributeNames.h"
#include "Foundation/NotificationCenter.h"

#include <QCheckBox>

namespace {

// Works on two shapes unless a test asks for another number. The tests drive the pane through this
// fixture, then compare the model, the undo stack and an archive taken before the edit.
struct Fixture : PaneFixture<TextPositionInspector> {
    explicit Fixture(int count = 2) : PaneFixture<TextPositionInspector>(count, QStringLiteral("test.TextPosition")) {}
    ShapedGraphic* shape(int i) const { return shapes[i].get(); }
    // Set up without an undo step, as a loaded document's text is.
    void setText(int i, const QString& text)
    {
        undo()->disableUndoRegistration();
        shape(i)->textArea()->setContents(text);
        undo()->enableUndoRegistration();
        settle();
    }
    void clickCell(KMTagMatrix* matrix, int tag)
    {
        // Clicking the middle of the cell's frame sends the choice through the matrix's own mouse
        // handling, as a user's click would, instead of setting the tag.
        QTest::mouseClick(matrix, Qt::LeftButton, {}, matrix->cellFrameWithTag(tag).center());
        settle();
    }
};

} // namespace

TEST(TextPositionInspector, GroupsAreFlattenedLockedGraphicsHideTheirTextsAndBackgroundsAreLeftOut)
{
    Fixture f(3);
    // The lock is set before grouping, so the group holds two members that may be inspected and
    // one that may not.
    f.shape(2)->setIsLocked(true);
    Ref<Group> group = Group::groupGraphics({f.shape(0), f.shape(1), f.shape(2)});
    ASSERT_TRUE(group);
    f.inspect({group.get()});
    // Has to stop the test on failure, because the loop below indexes entries 0 and 1.
    ASSERT_EQ(f.pane->inspectingSolidGraphics().size(), 2);
    // The expected order is read from the group itself, not assumed from the argument list. Taking
    // out shape 2 leaves the two unlocked members in that order.
    QList<Graphic*> unlocked = group->memberGraphics();
    unlocked.removeAll(f.shape(2));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(f.pane->inspectingSolidGraphics()[i].get(), unlocked[i]) << "in the group's order";

    // Two of the members are still unlocked themselves, so an empty list here can only come from
    // the group's own lock. With nothing left to edit, the pane asks to be dimmed and its
    // placement matrix goes off.
    group->setIsLocked(true);
    f.inspect({group.get()});
    EXPECT_TRUE(f.pane->inspectingSolidGraphics().isEmpty()) << "a locked group hides its members";
    EXPECT_EQ(f.pane->shouldBeDimmed(), std::optional<bool>(true));
    EXPECT_FALSE(f.pane->textPlacementMatrix()->isEnabled());

    Ref<SolidGraphic> background = Graphic::create<SolidGraphic>();
    f.canvas()->setBackgroundGraphic(background);
    // A background is turned away twice: the pane declines it when asked, and inspecting it all
    // the same leaves the list empty.
    EXPECT_FALSE(f.pane->mayInspectObject(InspectorTestSupport::inspected(background.get())));
    f.inspect({background.get()});
    EXPECT_TRUE(f.pane->inspectingSolidGraphics().isEmpty());
}

TEST(TextPositionInspector, MixedPlacementsSelectNoCellAndAChosenCellSetsEveryShape)
{
    Fixture f;
    f.shape(0)->setTextPlacement(TextPositionInspector::Top);
    f.shape(1)->setTextPlacement(TextPositionInspector::Middle);
    f.settle();
    // The placements above were set on the model directly, so the stack is emptied before the
    // archive is taken. The click is then the only edit that expectOneStep can find.
    f.undo()->removeAllActions();
    // Top and Middle disagree, and -1 is the matrix's answer when no cell is selected.
    EXPECT_EQ(f.pane->textPlacementMatrix()->selectedTag(), -1);
    const QByteArray before = f.archive();
    f.clickCell(f.pane->textPlacementMatrix(), TextPositionInspector::Bottom);
    EXPECT_EQ(f.shape(0)->textPlacement(), TextPositionInspector::Bottom);
    EXPECT_EQ(f.shape(1)->textPlacement(), TextPositionInspector::Bottom);
    f.expectOneStep("Set Text Placement", before);
    EXPECT_EQ(f.pane->textPlacementMatrix()->selectedTag(), TextPositionInspector::Bottom);
}

TEST(TextPositionInspector, MiddlePlacementInAShapeThatKeepsItsSizeHasNoTopOrBottomPadding)
{
    Fixture f(1);
    // The first two rows have both conditions that switch the vertical padding off: middle
    // placement and a flow that keeps the shape's size. The last two rows each drop one of them,
    // and the padding comes back.
    const struct {
        qint32 flow;
        qint32 placement;
        bool paddingEnabled;
    } cases[] = {
        {TextPositionInspector::Overflow, TextPositionInspector::Middle, false},
        {TextPositionInspector::Clip, TextPositionInspector::Middle, false},
        {TextPositionInspector::ResizeToFit, TextPositionInspector::Middle, true},
        {TextPositionInspector::Overflow, TextPositionInspector::Top, true},
    };
    for (const auto& c : cases) {
        // One shape serves all the rows, so each row sets both flow and placement; otherwise a
        // value from the row before would leak in.
        f.shape(0)->setTextFlow(c.flow);
        f.shape(0)->setTextPlacement(c.placement);
        f.settle();
        EXPECT_EQ(f.pane->verticalPaddingTextField()->isEnabled(), c.paddingEnabled) << c.flow << " " << c.placement;
        EXPECT_EQ(f.pane->verticalPaddingStepper()->isEnabled(), c.paddingEnabled);
        // The side padding does not depend on flow or placement and stays enabled in each row.
        EXPECT_TRUE(f.pane->horizontalPaddingTextField()->isEnabled());
    }
    f.undo()->removeAllActions();
    const QByteArray before = f.archive();
    Fixture::type(f.pane->horizontalPaddingTextField(), QStringLiteral("12"));
    EXPECT_EQ(f.shape(0)->textArea()->paddingAroundTextInPixels(), 12u);
    f.expectOneStep("Set Side Padding", before);
}

TEST(TextPositionInspector, TheTextRectangleShowsInPercentOfTheShapeAndASizeKeepsItsCentre)
{
    Fixture f;
    for (int i = 0; i < 2; ++i) {
        // Both shapes need a rectangle of their own: as soon as one uses the default, the size
        // fields are disabled, as the end of this test shows.
        f.shape(i)->setTextUseDefaultTextScale(false);
        // The rectangle is in fractions of the shape: it runs from 0.25 to 0.75 across and over
        // the full height.
        f.shape(i)->setTextScale(QRectF(0.25, 0, 0.5, 1));
    }
    f.settle();
    f.undo()->removeAllActions();
    TextPositionInspector& pane = *f.pane;
    // The position fields show how far the rectangle's centre lies from the shape's centre, not
    // its left edge: 0.25 + 0.5 / 2 - 0.5 = 0, hence 0% and not 25%.
    EXPECT_EQ(pane.xTextField()->text(), QStringLiteral("0%"));
    EXPECT_EQ(pane.yTextField()->text(), QStringLiteral("0%"));
    EXPECT_EQ(pane.widthTextField()->text(), QStringLiteral("50%"));
    EXPECT_EQ(pane.heightTextField()->text(), QStringLiteral("100%"));
    ASSERT_TRUE(pane.widthTextField()->isEnabled());

    const QByteArray before = f.archive();
    Fixture::type(pane.widthTextField(), QStringLiteral("80"));
    // The centre stays at 0.5 while the width becomes 0.8, so the left edge moves to 0.5 - 0.8 / 2
    // = 0.1.
    EXPECT_EQ(f.shape(0)->textScale(), QRectF(0.1, 0, 0.8, 1));
    EXPECT_EQ(f.shape(1)->textScale(), QRectF(0.1, 0, 0.8, 1));
    f.expectOneStep("Text Position", before);
    // After expectOneStep the 80% is still in place and the undo stack is empty, so a refused
    // entry has to leave both as they are.
    Fixture::type(pane.widthTextField(), QStringLiteral("500"));
    EXPECT_EQ(f.shape(0)->textScale(), QRectF(0.1, 0, 0.8, 1)) << "beyond the field's limits";
    EXPECT_FALSE(f.undo()->canUndo());

    // An offset of a quarter of the shape to the left.
    Fixture::type(pane.xTextField(), QStringLiteral("-25"));
    // The centre goes from 0.5 to 0.25, which puts the left edge at 0.25 - 0.4 = -0.15. A negative
    // edge is kept, so the rectangle may stick out of the shape.
    EXPECT_EQ(f.shape(0)->textScale(), QRectF(-0.15, 0, 0.8, 1));
    EXPECT_EQ(pane.xTextField()->text(), QStringLiteral("-25%"));

    // Only one of the two shapes goes back to the default, which makes the button mixed and turns
    // the width field off for both.
    f.shape(1)->setTextUseDefaultTextScale(true);
    f.settle();
    EXPECT_EQ(pane.useDefaultsButton()->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(pane.widthTextField()->isEnabled());
    f.undo()->removeAllActions();
    QTest::mouseClick(pane.useDefaultsButton(), Qt::LeftButton);
    EXPECT_FALSE(f.shape(0)->textUseDefaultScale()) << "a click on the mixed state turns the defaults off";
    EXPECT_FALSE(f.shape(1)->textUseDefaultScale());
}

TEST(TextPositionInspector, RotationsWrapIntoATurnAndShiftOnTheSliderSnapsUpToAFullTurn)
{
    Fixture f;
    TextPositionInspector& pane = *f.pane;
    const QByteArray before = f.archive();
    Fixture::type(pane.rotationTextField(), QStringLiteral("-30"));
    // A negative entry is brought into the turn by adding 360: -30 becomes 330, and the slider
    // follows the stored value.
    EXPECT_EQ(f.shape(0)->textRotation(), 330);
    EXPECT_EQ(f.shape(1)->textRotation(), 330);
    EXPECT_EQ(pane.rotationSlider()->value(), 330);
    f.expectOneStep("Text Rotation", before);

    pane.rotationSlider()->setValue(355);
    f.settle();
    QTest::keyClick(pane.rotationSlider(), Qt::Key_Right, Qt::ShiftModifier);
    f.settle();
    // From 355 the step lands on 360, which is stored as it is and not wrapped to 0.
    EXPECT_EQ(f.shape(0)->textRotation(), 360);
    EXPECT_EQ(pane.rotationTextField()->doubleValue(), 360);
}

TEST(TextPositionInspector, CharacterSpacingIsWrittenOnlyWhereItDiffersAndAMixedKerningClickChangesNothing)
{
    Fixture f;
    f.setText(0, QStringLiteral("Kerned"));
    f.setText(1, QStringLiteral("Plain"));
    // Tracking is set without an undo step, like the texts, so the stack holds nothing when the
    // field's entry is checked.
    f.undo()->disableUndoRegistration();
    f.shape(0)->textArea()->setTracking(3);
    f.undo()->enableUndoRegistration();
    f.inspectShapes();
    TextPositionInspector& pane = *f.pane;
    // Text without a kerning attribute has standard kerning: beside spacing 3 the box is mixed.
    EXPECT_EQ(pane.characterKerningCheckbox()->checkState(), Qt::PartiallyChecked);
    // Spacing 3 beside none gives no common value, which the field shows as "--" while staying
    // open for an entry.
    EXPECT_EQ(pane.characterSpacingTextField()->text(), QStringLiteral("--"));
    ASSERT_TRUE(pane.characterSpacingTextField()->isEnabled());

    const QByteArray before = f.archive();
    pane.characterSpacingTextField()->setStringValue(QStringLiteral("3"));
    pane.characterSpacingAction(pane.characterSpacingTextField());
    // The first shape had 3 before the entry, so only the second one differs; the edit still
    // counts as a single step.
    EXPECT_EQ(f.shape(0)->textArea()->kerning(), std::optional<qreal>(3));
    EXPECT_EQ(f.shape(1)->textArea()->kerning(), std::optional<qreal>(3));
    f.expectOneStep("Set Character Spacing", before);
    // No text with standard kerning is left, so the box goes from mixed to plainly off.
    EXPECT_EQ(pane.characterKerningCheckbox()->checkState(), Qt::Unchecked);
    EXPECT_EQ(pane.characterSpacingTextField()->text(), QStringLiteral("3"));

    // Both hold it already: nothing is written and no step is named.
    pane.characterSpacingAction(pane.characterSpacingTextField());
    f.settle();
    EXPECT_FALSE(f.undo()->canUndo());

    // A click the box leaves mixed writes nothing.
    morvaneSetState(pane.characterKerningCheckbox(), -1);
    // The action is called directly because a real click would first move the box out of its mixed
    // state.
    pane.characterKerningAction();
    f.settle();
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(TextPositionInspector, EmptyTextsLeaveSpacingOffUntilTheirFirstCharacter)
{
    Fixture f;
    TextPositionInspector& pane = *f.pane;
    // The casts give the list one element type; the controls are of different classes, and the
    // loop could not deduce a type from them.
    for (QWidget* control : {static_cast<QWidget*>(pane.characterKerningCheckbox()), static_cast<QWidget*>(pane.characterSpacingTextField()),
                             static_cast<QWidget*>(pane.interLineSpacingTextField())})
        EXPECT_FALSE(control->isEnabled());
    // No text means no value at all, so the fields are blank instead of showing the "--" of
    // differing values.
    EXPECT_TRUE(pane.characterSpacingTextField()->text().isEmpty());
    EXPECT_TRUE(pane.interLineSpacingTextField()->text().isEmpty());

    // The text area announces the change as typing does; the selection stays.
    f.shape(1)->textArea()->setContents(QStringLiteral("A"));
    NotificationCenter::defaultCenter().postNotificationName(TextAreaTextDidChangeNotification, f.shape(1)->textArea());
    // One text with a character is enough: the first shape is still empty.
    EXPECT_TRUE(pane.characterKerningCheckbox()->isEnabled());
    EXPECT_TRUE(pane.interLineSpacingTextField()->isEnabled());
}
