// The shadow pane on a few shapes: the blur's base-2 slider and its step buttons, mixed offsets
// and the fields that type one component, dragging on the pad (snaps and limits), and which
// graphics and colours turn shadows on; each edit is one undo step that restores the archive.
#include "PaneFixture.h"

#include "inspectors/KMShadowVectorView.h"
#include "inspectors/ShadowInspector.h"
#include "inspectors/UnitTextField.h"

#include "graphics/SolidGraphic.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include "AppKit/ColorWell.h"
#include "AppKit/ScriptedEventSource.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>

namespace {

using ShadowFixture = PaneFixture<ShadowInspector>;

// The cast gives null when the style has no element under that name or one of another class.
// Callers use the result without a check, so pass only graphics whose style carries a shadow
// element.
ShadowStyleElement* shadowOf(Graphic* graphic)
{
    return dynamic_cast<ShadowStyleElement*>(graphic->style()->styleNamed(ShadowElementName));
}

// Every shape starts with its shadow drawn, so the pane sees a uniform selection. The undo stack
// is emptied last, which lets the tests' canUndo and action name checks see only their own edits.
struct Fixture : ShadowFixture {
    explicit Fixture(int count = 2) : ShadowFixture(count, QStringLiteral("test.Shadow"))
    {
        for (const Ref<ShapedGraphic>& shape : shapes)
            shadowOf(shape.get())->setDraws(true);
        settle();
        undo()->removeAllActions();
    }
    ShadowStyleElement* shadow(int i) const { return shadowOf(shapes[i].get()); }
};

// The drag from the pad's centre moved by each offset in turn, then released.
void dragFromCentre(KMShadowVectorView* pad, std::initializer_list<QPointF> offsets)
{
    InspectorTestSupport::dragFrom(pad, pad->centre(), offsets);
}

} // namespace

TEST(ShadowInspector, TheSliderShowsTheBlurOnABaseTwoScaleAndTheButtonsStepItOneUnit)
{
    // The radius is 2 to the power of the slider value, so -1 gives 0.5 and 3 gives 8. The bottom
    // value -2 is the exception: it stands for 0 rather than 0.25, and 0 must map back to -2
    // because it has no logarithm. Each row is checked in both directions.
    const struct {
        double slider;
        float radius;
    } scale[] = {{-2, 0}, {-1, 0.5f}, {0, 1}, {2, 4}, {3, 8}};
    for (const auto& step : scale) {
        EXPECT_FLOAT_EQ(ShadowInspector::blurRadiusForSliderValue(step.slider), step.radius) << step.slider;
        EXPECT_DOUBLE_EQ(ShadowInspector::sliderValueForBlurRadius(step.radius), step.slider) << step.radius;
    }
    // Values between whole steps are not rounded: 2 to the power of -1.5 is about 0.3536.
    EXPECT_NEAR(ShadowInspector::blurRadiusForSliderValue(-1.5), 0.354, 0.001);

    Fixture f;
    // The blur is set straight on the elements, not through the pane, so the stack has to be
    // cleared again before the first press. A radius of 4 puts the slider at 2.
    for (const Ref<ShapedGraphic>& shape : f.shapes)
        shadowOf(shape.get())->setFuzziness(4);
    f.settle();
    f.undo()->removeAllActions();
    ShadowInspector& pane = *f.pane;
    EXPECT_DOUBLE_EQ(pane.sliderValue(), 2);

    // The rows build on one another: the slider goes 2, 3, 2, 1 and the radius 4, 8, 4, 2. The
    // order matters, and each edit must still stand when expectOneStep returns.
    const struct {
        QPushButton* button;
        float radius;
    } presses[] = {{pane.fuzzyShadow(), 8}, {pane.sharpShadow(), 4}, {pane.sharpShadow(), 2}};
    for (const auto& press : presses) {
        const QByteArray before = f.archive();
        QTest::mouseClick(press.button, Qt::LeftButton);
        EXPECT_FLOAT_EQ(f.shadow(0)->fuzziness(), press.radius);
        EXPECT_FLOAT_EQ(f.shadow(1)->fuzziness(), press.radius);
        f.expectOneStep("Shadow Fuzziness", before);
    }
    // At the minimum a sharper step stays there: no blur at all.
    pane.shadowRadiusSlider()->setValue(pane.shadowRadiusSlider()->minimum());
    f.settle();
    QTest::mouseClick(pane.sharpShadow(), Qt::LeftButton);
    // QSlider holds integers, so the test moves it to its own minimum and reads the result in the
    // pane's scale through sliderValue.
    EXPECT_DOUBLE_EQ(pane.sliderValue(), ShadowInspector::kSliderMinimum);
    EXPECT_FLOAT_EQ(f.shadow(0)->fuzziness(), 0);
}

TEST(ShadowInspector, DifferentOffsetsShowTheMixedMarkerAndATypedComponentKeepsTheFirstShadowsOther)
{
    Fixture f;
    // The two offsets differ in both components, so both fields have to show the marker.
    f.shadow(0)->setShadowVector({3, 7});
    f.shadow(1)->setShadowVector({-2, 1});
    f.settle();
    f.undo()->removeAllActions();
    KMShadowVectorView* pad = f.pane->shadowVectorView();
    EXPECT_TRUE(pad->isMultiple());
    EXPECT_EQ(pad->xField()->text(), QStringLiteral("--"));
    EXPECT_EQ(pad->yField()->text(), QStringLiteral("--"));
    EXPECT_FALSE(pad->showsOffsetMark()) << "only the centre mark";

    const QByteArray before = f.archive();
    // Typing x as 5 makes both shadows (5, 7). The 7 comes from the first shadow and also replaces
    // the second one's 1, which is why the selection is no longer mixed afterwards.
    ShadowFixture::type(pad->xField(), QStringLiteral("5"));
    EXPECT_EQ(f.shadow(0)->shadowVector(), QPointF(5, 7));
    EXPECT_EQ(f.shadow(1)->shadowVector(), QPointF(5, 7));
    EXPECT_FALSE(pad->isMultiple());
    f.expectOneStep("Shadow Vector", before);

    // Beyond the element's range the pad refuses and shows its offset again.
    ShadowFixture::type(pad->yField(), QStringLiteral("20000"));
    EXPECT_EQ(f.shadow(0)->shadowVector(), QPointF(5, 7));
    // The stack is already empty after the accepted edit, so this shows that the refused value
    // registered nothing.
    EXPECT_FALSE(f.undo()->canUndo());
    EXPECT_FLOAT_EQ(pad->yField()->floatValue(), 7);
}

TEST(ShadowInspector, DraggingOnThePadSnapsToTheVerticalAndTheDiagonalAndStaysWithinItsEdges)
{
    Fixture f;
    KMShadowVectorView* pad = f.pane->shadowVectorView();
    // The limits expected below depend on this width: half of 84 is 42, less the 10-point margin
    // leaves 32 either way.
    ASSERT_EQ(pad->width(), 84);
    // Both columns are offsets from the pad's centre, with y growing downwards. One point off a
    // line still snaps, as with (-1, 6) and (20, 21); five points off the diagonal does not.
    const struct {
        QPointF to;
        QPointF offset;
    } drags[] = {
        {{0.8, 15}, {0, 15}},     // down within a point of the centre line
        {{-1, 6}, {0, 6}},
        {{20, 21}, {21, 21}},     // near the diagonal down and to the right
        {{20, 25}, {20, 25}},     // too far from it
        {{-60, 200}, {-32, 32}},  // an 84-point pad keeps 10 points from its edges
        {{90, -90}, {32, -32}},
    };
    for (const auto& drag : drags) {
        const QByteArray before = f.archive();
        // Passing through (5, -5) gives each drag more than one move, so a separate undo step for
        // each move would show up below.
        dragFromCentre(pad, {QPointF(5, -5), drag.to});
        f.settle();
        EXPECT_EQ(f.shadow(0)->shadowVector(), drag.offset) << drag.to.x() << "," << drag.to.y();
        EXPECT_EQ(f.shadow(1)->shadowVector(), drag.offset);
        EXPECT_EQ(pad->shadowVector(), drag.offset);
        EXPECT_FLOAT_EQ(pad->xField()->floatValue(), float(drag.offset.x()));
        EXPECT_EQ(f.undo()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Shadow Vector")));
        // A single undo has to bring back the archive from before the press, not the offset of the
        // first move. The action name is read before this, while the step is still on the stack.
        f.undo()->undo();
        f.settle();
        EXPECT_EQ(QString::fromUtf8(f.archive()), QString::fromUtf8(before)) << "the drag is one step";
        f.undo()->removeAllActions();
    }
}

TEST(ShadowInspector, BackgroundsAreNotInspectedColoursTurnShadowsOnAndMixedDrawingKeepsTheControlsEnabled)
{
    Fixture f;
    Ref<SolidGraphic> background = Graphic::create<SolidGraphic>();
    f.canvas()->setBackgroundGraphic(background);
    EXPECT_FALSE(f.pane->mayInspectObject(InspectorTestSupport::inspected(background.get())));
    f.inspect({background.get()});
    EXPECT_TRUE(f.pane->selectedGraphics().isEmpty());
    EXPECT_FALSE(f.pane->shadowCheckbox()->isEnabled());

    f.inspectShapes();
    // Now one shadow draws and the other does not, which gives the checkbox its third state.
    f.shadow(0)->setDraws(false);
    f.settle();
    EXPECT_EQ(f.pane->shadowCheckbox()->checkState(), Qt::PartiallyChecked);
    // The casts give the braced list one element type, which the loop needs to deduce it.
    for (QWidget* control : {static_cast<QWidget*>(f.pane->shadowRadiusSlider()), static_cast<QWidget*>(f.pane->shadowColorWell()),
                             static_cast<QWidget*>(f.pane->shadowMatrix())})
        EXPECT_TRUE(control->isEnabled());
    EXPECT_TRUE(f.pane->shadowVectorView()->isEnabledPad());

    f.undo()->removeAllActions();
    const QByteArray before = f.archive();
    ColorWell* well = f.pane->shadowColorWell();
    well->activate();
    well->takeColorFromPanel(Color::colorWithCalibratedRed(0, 0, 1));
    // Only the second shadow was drawing before the colour was taken. Turning the first one on
    // belongs to the same undo step as the colour change.
    EXPECT_TRUE(f.shadow(0)->draws());
    EXPECT_TRUE(f.shadow(1)->draws());
    f.expectOneStep("Set Shadow Color", before);
    EXPECT_EQ(f.pane->shadowCheckbox()->checkState(), Qt::Checked);
    for (const Ref<ShapedGraphic>& shape : f.shapes)
        shadowOf(shape.get())->setDraws(false);
    f.settle();
    // Enabling needs at least one drawn shadow: one of two was enough above, none is not.
    EXPECT_FALSE(f.pane->shadowVectorView()->isEnabledPad());
    EXPECT_FALSE(f.pane->shadowMatrix()->isEnabled());
    for (const Ref<ShapedGraphic>& shape : f.shapes)
        shadowOf(shape.get())->setDraws(true);
    f.settle();
    f.undo()->removeAllActions();

    // The matrix puts every shadow right beneath its own graphic.
    const QByteArray beneath = f.archive();
    // The click lands on the centre of the cell tagged 0, in the matrix's own coordinates.
    QTest::mouseClick(f.pane->shadowMatrix(), Qt::LeftButton, {}, f.pane->shadowMatrix()->cellFrameWithTag(0).center());
    EXPECT_TRUE(f.shadow(0)->drawImmediatelyBeneath());
    EXPECT_TRUE(f.shadow(1)->drawImmediatelyBeneath());
    f.expectOneStep("Shadow", beneath);
}
