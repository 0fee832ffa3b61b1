// The fill pane on a few shapes: what it shows for mixed selections, which kind, colour, angle
// and centre each control writes to every inspected fill as one named undo step, how angles
// wrap and snap, and that previews are redrawn only for the colours that changed.
#include "InspectorTestSupport.h"
#include "ShellTestSupport.h"

#include "inspectors/FillInspector.h"
#include "inspectors/KMSnappingSliderCell.h"
#include "inspectors/KMTextField.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/ColorWell.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace InspectorTestSupport;

namespace {

// Each colour has a different single component set, so a colour that lands in the wrong place
// cannot compare equal to the expected one.
const Color kRed = Color::colorWithCalibratedRed(1, 0, 0);
const Color kBlue = Color::colorWithCalibratedRed(0, 0, 1);
const Color kGreen = Color::colorWithCalibratedRed(0, 1, 0);

// A document of shapes with the given kinds, inspected by a shown fill pane.
struct FillFixture {
    // Makes one shape for each kind, in the order given, so fill(i) and shapes[i] match the i-th
    // kind passed in. The fills are set before the pane inspects them, and the undo stack is
    // emptied last.
    explicit FillFixture(std::initializer_list<int> kinds)
    {
        document = makeRef<GraphDocument>();
        if (document->models().isEmpty())
            document->addModel();
        KIInspectedObjects objects;
        for (int kind : kinds) {
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            // The size is read before the shape is appended, so it serves as the index: left edges
            // fall at 10, 60 and 110, and shapes 40 wide keep a gap of 10.
            shape->setBounds(QRectF(10 + 50 * shapes.size(), 10, 40, 30));
            canvas()->insertGraphic(shape, 0, nullptr);
            FillInspector::setFillTypeOfStyle(fill(shape.get()), kind);
            shapes.append(shape);
            objects.append(inspected(shape.get()));
        }
        pane = registered(makeRef<FillInspector>(), QStringLiteral("test.Fill"));
        // The pane's view goes into a shown host, because the tests send it real key and mouse
        // events and ask about its focus.
        pane->inspectionView()->setParent(&host);
        host.resize(260, 260);
        host.show();
        pane->inspectObjects(objects);
        settle();
        // The events have run by now, so the set-up's undo group is closed and can be removed.
        // From here on canUndo() speaks only of what a test does.
        undo()->removeAllActions();
    }
    // A widget deletes its children, so the pane's view is taken out of the host before the host
    // is destroyed.
    ~FillFixture() { pane->inspectionView()->setParent(nullptr); }
    KMModel* canvas() const { return document->models().first().get(); }
    static FillStyleElement* fill(ShapedGraphic* shape) { return shape->style()->fillStyle(); }
    FillStyleElement* fill(int i) const { return fill(shapes[i].get()); }
    UndoManager* undo() const { return document->undoManager(); }
    // The event ends: its undo group closes and the pane's refresh runs.
    static void settle() { QCoreApplication::processEvents(); }
    void expectOneStep(const char* undoKey) { expectOneUndoStep(undo(), undoKey); }
    void choose(ColorWell* well, const Color& color)
    {
        // The well is activated first, as a click would do, and then handed the colour directly,
        // so no test here has to work the panel's own chooser.
        well->activate();
        well->takeColorFromPanel(color);
    }

    // Members are destroyed from the last to the first: the pane, the host and the shapes go
    // before the document they refer to.
    Ref<GraphDocument> document;
    QList<Ref<ShapedGraphic>> shapes;
    QWidget host;
    Ref<FillInspector> pane;
};

} // namespace

TEST(FillInspector, KindCodesReadAndWriteTheElementsDrawsTypeAndTripleBlend)
{
    // The double blends reuse the plain types with the triple flag set, so their code is the type
    // plus 2: type 2 with the flag is code 4, and type 3 with it is code 5.
    const struct {
        int code;
        bool draws;
        qint32 type;
        bool triple;
    } cases[] = {{1, true, 1, false}, {2, true, 2, false}, {3, true, 3, false}, {4, true, 2, true}, {5, true, 3, true}};
    for (const auto& c : cases) {
        // A new element for each case keeps a flag set by one code from hiding that the next code
        // fails to set it.
        FillStyleElement fill;
        FillInspector::setFillTypeOfStyle(&fill, c.code);
        EXPECT_EQ(fill.draws(), c.draws);
        EXPECT_EQ(fill.fillType(), c.type);
        EXPECT_EQ(fill.tripleBlend(), c.triple);
        EXPECT_EQ(FillInspector::fillTypeForStyle(&fill), c.code);
    }
    FillStyleElement unknown;
    // A code outside the known kinds must not leave the element without a readable kind; it reads
    // back as a radial blend.
    FillInspector::setFillTypeOfStyle(&unknown, 9);
    EXPECT_EQ(FillInspector::fillTypeForStyle(&unknown), FillInspector::RadialBlend);
}

TEST(FillInspector, AnglesWrapIntoATurnAndShiftOnTheSliderSnapsTo15)
{
    // The range includes 0 but not 360. So -30 + 360 = 330, 725 - 2 * 360 = 5, and both 360 and
    // -720 come out as 0.
    const struct {
        double in;
        float out;
    } wraps[] = {{-30, 330}, {725, 5}, {360, 0}, {-720, 0}, {0, 0}, {359.5, 359.5f}};
    for (const auto& w : wraps)
        EXPECT_FLOAT_EQ(FillInspector::wrappedAngle(w.in), w.out) << w.in;
    // Huge angles come back within a turn too, at once.
    for (double huge : {-1e30, 1e30, -1e9 - 0.25}) {
        // Near 1e30 neighbouring doubles lie much further apart than 360, so taking off one turn
        // at a time would never get anywhere. For -1e9 - 0.25 the remainder is -280.25, which
        // wraps to 79.75.
        const float wrapped = FillInspector::wrappedAngle(huge);
        EXPECT_GE(wrapped, 0.0f) << huge;
        // The limit is tested on the float, since a double just under 360 can round up to 360 when
        // it is narrowed.
        EXPECT_LT(wrapped, 360.0f) << huge;
    }

    FillFixture f{FillInspector::LinearBlend, FillInspector::LinearBlend};
    KMTextField* field = f.pane->rotationTextField();
    ASSERT_TRUE(field->isEnabled());
    for (const auto& typed : {std::pair{"-30", 330.0f}, std::pair{"725", 5.0f}}) {
        field->setFocus();
        // After the first pass the field shows 330, so the second entry has to replace that text,
        // not extend it.
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(typed.first));
        QTest::keyClick(field, Qt::Key_Return);
        f.settle();
        EXPECT_FLOAT_EQ(f.fill(0)->gradientAngle(), typed.second) << typed.first;
        EXPECT_FLOAT_EQ(f.fill(1)->gradientAngle(), typed.second) << typed.first;
        // The field shows the wrapped angle, 330 for a typed -30, not the text as it was entered.
        EXPECT_EQ(field->text(), QString::number(int(typed.second)));
    }

    f.undo()->removeAllActions();
    KMSnappingSliderCell* slider = f.pane->rotationSlider();
    {
        // Signals are blocked so that placing the slider at 51 writes no angle and makes no undo
        // step; only the key press below does.
        QSignalBlocker quiet(slider);
        slider->setValue(51);
    }
    // 51 lies 6 from 45 and 9 from 60, so with Shift held the key lands on 45 although it moves to
    // the right.
    QTest::keyClick(slider, Qt::Key_Right, Qt::ShiftModifier);
    f.settle();
    EXPECT_FLOAT_EQ(f.fill(0)->gradientAngle(), 45);
    EXPECT_FLOAT_EQ(f.fill(1)->gradientAngle(), 45);
    // The dial follows the slider, because the refresh reads the angle back from the fills.
    EXPECT_EQ(f.pane->rotationView()->floatValue(), 45);
    f.expectOneStep("Set Blend Rotation");

    // Angles a hair apart are one angle, not a mixed one.
    f.fill(1)->setGradientAngle(45.0004f);
    f.settle();
    EXPECT_EQ(f.pane->rotationTextField()->text(), QStringLiteral("45"));
    f.fill(1)->setGradientAngle(50);
    f.settle();
    EXPECT_EQ(f.pane->rotationTextField()->text(), QStringLiteral("0")) << "a mixed angle shows 0";
}

TEST(FillInspector, TheDialTurnsEveryBlendAndLeavesAnAngleBeingTypedInEditing)
{
    FillFixture f{FillInspector::LinearBlend, FillInspector::DoubleLinearBlend};
    // A widget reports the keyboard focus only in an active window, so the focus check below
    // depends on this.
    ShellTestSupport::activateWindow(&f.host);
    KMTextField* field = f.pane->rotationTextField();
    field->setFocus(Qt::MouseFocusReason);
    // The digit is typed without Return, so it stays an open edit that has not reached the fills.
    QTest::keyClicks(field, QStringLiteral("1"));
    // The dial's angle goes through the same wrapping: -90 becomes 270.
    f.pane->rotateToDegrees(-90);
    f.settle();
    EXPECT_TRUE(field->hasFocus()) << "the angle field is still being edited";
    EXPECT_FLOAT_EQ(f.fill(0)->gradientAngle(), 270);
    EXPECT_FLOAT_EQ(f.fill(1)->gradientAngle(), 270);
    // The single step also shows that the unfinished 1 was not committed on the way, which would
    // have written an angle of its own.
    f.expectOneStep("Set Blend Rotation");
}

TEST(FillInspector, ASolidAndARadialBlendShowTheSolidPreviewNoMarkedKindAndAnEnabledCentrePicker)
{
    FillFixture f{FillInspector::Solid, FillInspector::RadialBlend};
    FillInspector& pane = *f.pane;
    // 0 stands for a mixed selection here, as the fills have no kind in common; the button then
    // falls back to the solid preview.
    EXPECT_EQ(pane.lastFillType(), 0);
    EXPECT_EQ(pane.fillTypePopUp()->image(), pane.previewImage(FillInspector::SolidPreview));
    // The caller owns the menu it is given, so it is held in a unique_ptr.
    std::unique_ptr<QMenu> menu(pane.fillTypePopUp()->newMenu());
    ASSERT_EQ(menu->actions().size(), 5) << "no item for no fill";
    for (QAction* item : menu->actions())
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
    // One radial fill in the selection is enough to show the centre picker. The dial stays out
    // because neither fill is linear, and the middle well because neither is a double blend.
    EXPECT_TRUE(FillInspector::isInView(pane.centerPointView()));
    EXPECT_TRUE(pane.centerPointView()->isEnabled());
    EXPECT_FALSE(FillInspector::isInView(pane.rotationView()));
    EXPECT_TRUE(FillInspector::isInView(pane.swapColorsButton()));
    EXPECT_FALSE(FillInspector::isInView(pane.middleColorWell()));

    // One kind: its item is marked and its preview shown.
    FillFixture same{FillInspector::DoubleLinearBlend, FillInspector::DoubleLinearBlend};
    EXPECT_EQ(same.pane->lastFillType(), FillInspector::DoubleLinearBlend);
    EXPECT_EQ(same.pane->fillTypePopUp()->image(), same.pane->previewImage(FillInspector::DoubleBlendPreview));
    std::unique_ptr<QMenu> marked(same.pane->fillTypePopUp()->newMenu());
    // The menu starts with code 1, so an item's index is its code less one: the double linear
    // blend, code 4, is at 3.
    EXPECT_TRUE(marked->actions().at(3)->isChecked());
    EXPECT_TRUE(FillInspector::isInView(same.pane->middleColorWell()));
    // Double blends bring in the middle colour well, and the swap button gives way to it.
    EXPECT_FALSE(FillInspector::isInView(same.pane->swapColorsButton()));
    EXPECT_TRUE(same.pane->rotationView()->isEnabled());
}

TEST(FillInspector, FillsThatDoNotDrawShowAnOffBoxADisabledKindButtonAndAGreyWell)
{
    FillFixture f{FillInspector::NoFill, FillInspector::NoFill};
    FillInspector& pane = *f.pane;
    EXPECT_EQ(pane.fillCheckbox()->checkState(), Qt::Unchecked);
    // The box remains usable while the other controls are off, as it is the way to turn the fill
    // on again.
    EXPECT_TRUE(pane.fillCheckbox()->isEnabled());
    EXPECT_FALSE(pane.fillTypePopUp()->isEnabled());
    EXPECT_FALSE(pane.fillColorWell()->isEnabled());
    // The well shows a neutral grey, not the colour the fill still stores.
    EXPECT_EQ(pane.fillColorWell()->color(), Color::colorWithCalibratedWhite(0.9));

    // Nothing inspected: everything off, and an action changes nothing and names no step.
    f.pane->inspectObjects({});
    f.settle();
    EXPECT_FALSE(pane.fillCheckbox()->isEnabled());
    EXPECT_TRUE(pane.rotationTextField()->text().isEmpty());
    // The action is called directly, so the disabled controls do not shield it: it must itself
    // cope with an empty inspection.
    pane.swapColorsButtonAction();
    f.settle();
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(FillInspector, TheMixedCheckBoxTurnsEveryFillOnAsOneStep)
{
    FillFixture f{FillInspector::Solid, FillInspector::NoFill};
    QCheckBox* box = f.pane->fillCheckbox();
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    // Qt's tristate cycle goes from partially checked to checked, so one click on the mixed box
    // turns the fills on.
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    f.settle();
    EXPECT_TRUE(f.fill(0)->draws());
    EXPECT_TRUE(f.fill(1)->draws());
    EXPECT_EQ(box->checkState(), Qt::Checked);
    // Once the fills agree the third state is taken away; otherwise a click on the unchecked box
    // would lead to partially checked.
    EXPECT_FALSE(box->isTristate());
    f.expectOneStep("Set Fill");
}

TEST(FillInspector, KindChoicesSetEveryElementAndTagZeroOnlyTurnsTheFillOff)
{
    FillFixture f{FillInspector::Solid, FillInspector::LinearBlend};
    f.pane->fillTypePopUp()->popupAction(FillInspector::DoubleRadialBlend);
    f.settle();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(f.fill(i)->draws());
        // A double radial blend is stored as the radial type plus the triple flag, so both are
        // checked.
        EXPECT_EQ(f.fill(i)->fillType(), FillStyleElement::RadialFill);
        EXPECT_TRUE(f.fill(i)->tripleBlend());
    }
    EXPECT_EQ(f.pane->lastFillType(), FillInspector::DoubleRadialBlend);
    f.expectOneStep("Set Fill Type");

    // Tag 0 clears only the drawing flag. The type and the triple flag survive, so the fill keeps
    // its kind for when it is turned on again.
    f.pane->fillTypeMatrixAction(0);
    f.settle();
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(f.fill(i)->draws());
        EXPECT_EQ(f.fill(i)->fillType(), FillStyleElement::RadialFill);
        EXPECT_TRUE(f.fill(i)->tripleBlend());
    }
}

TEST(FillInspector, SwappingExchangesTheEndsAndKeepsTheMiddleColour)
{
    FillFixture f{FillInspector::DoubleLinearBlend, FillInspector::DoubleRadialBlend};
    for (int i = 0; i < 2; ++i) {
        f.fill(i)->setColor(kRed);
        f.fill(i)->setGradientColor(kBlue);
        f.fill(i)->setMiddleColor(kGreen);
    }
    f.settle();
    // Setting the colours is preparation; its steps are removed so that only the swap is counted.
    f.undo()->removeAllActions();
    f.pane->swapColorsButtonAction();
    f.settle();
    for (int i = 0; i < 2; ++i) {
        // Both ends are checked, because copying one over the other without keeping the old value
        // would leave two equal colours.
        EXPECT_EQ(f.fill(i)->color(), kBlue);
        EXPECT_EQ(f.fill(i)->gradientColor(), kRed);
        EXPECT_EQ(f.fill(i)->middleColor(), kGreen);
    }
    f.expectOneStep("Reverse Blend");
}

TEST(FillInspector, ColourWellsWriteEveryFillAndANewEndColourRedrawsOnlyTheFourBlendPreviews)
{
    FillFixture f{FillInspector::LinearBlend, FillInspector::RadialBlend};
    // Returns a copy of the render counters, so an earlier snapshot stays unchanged while the pane
    // goes on drawing.
    auto counts = [&f] {
        std::array<int, FillInspector::PreviewCount> now{};
        for (int i = 0; i < FillInspector::PreviewCount; ++i)
            now[i] = f.pane->previewRenderCount(FillInspector::Preview(i));
        return now;
    };
    const auto before = counts();
    f.choose(f.pane->gradientColorWell(), kGreen);
    f.settle();
    EXPECT_EQ(f.fill(0)->gradientColor(), kGreen);
    EXPECT_EQ(f.fill(1)->gradientColor(), kGreen);
    const auto after = counts();
    // The solid preview uses only the start colour, so a new end colour gives it nothing to
    // redraw.
    EXPECT_EQ(after[FillInspector::SolidPreview], before[FillInspector::SolidPreview]);
    for (FillInspector::Preview blend : {FillInspector::BlendedPreview, FillInspector::RadialPreview, FillInspector::DoubleBlendPreview,
                                         FillInspector::DoubleRadialPreview})
        EXPECT_EQ(after[blend], before[blend] + 1) << blend;
    f.expectOneStep("Set Blend Color");

    // A refresh with the same colours draws nothing.
    f.pane->update();
    // The counters must not move at all here, which also keeps this snapshot valid as the base for
    // the next colour.
    EXPECT_EQ(counts(), after);

    // A new start colour redraws all five; the fill well's colour reaches every fill.
    f.choose(f.pane->fillColorWell(), kRed);
    f.settle();
    EXPECT_EQ(f.fill(0)->color(), kRed);
    EXPECT_EQ(f.fill(1)->color(), kRed);
    EXPECT_EQ(f.fill(1)->fillType(), FillStyleElement::RadialFill) << "a blend keeps its kind";
    for (int i = 0; i < FillInspector::PreviewCount; ++i)
        EXPECT_EQ(counts()[i], after[i] + 1) << i;
    f.expectOneStep("Set Fill Color");
}

TEST(FillInspector, TheCentrePickerAndTheFractionSliderWriteEveryFill)
{
    FillFixture f{FillInspector::DoubleRadialBlend, FillInspector::RadialBlend};
    // The two coordinates differ in size and sign, so exchanged axes or a lost sign would be
    // noticed.
    f.pane->setCenterPoint(QPointF(0.25, -0.5));
    f.settle();
    EXPECT_EQ(f.fill(0)->gradientCenter(), QPointF(0.25, -0.5));
    EXPECT_EQ(f.fill(1)->gradientCenter(), QPointF(0.25, -0.5));
    EXPECT_NEAR(f.pane->centerPointView()->centerPoint().x(), 0.25, 1e-6);
    EXPECT_NEAR(f.pane->centerPointView()->centerPoint().y(), -0.5, 1e-6);
    f.expectOneStep("Set Blend Center");

    f.pane->fractionSlider()->setValue(30);
    f.settle();
    // The slider runs against the stored fraction: position 30 gives 1 - 30 / 100 = 0.7.
    EXPECT_FLOAT_EQ(f.fill(0)->middleFraction(), 0.7f);
    EXPECT_FLOAT_EQ(f.fill(1)->middleFraction(), 0.7f);
    // The refresh turns the stored 0.7 back into a position, and rounding must not move the slider
    // off 30.
    EXPECT_EQ(f.pane->fractionSlider()->value(), 30);
    f.expectOneStep("Set Blend Fraction");
}

TEST(FillInspector, ACanvasBackgroundDisablesTheCheckBox)
{
    FillFixture f{FillInspector::Solid};
    Ref<ShapedGraphic> background = Graphic::create<ShapedGraphic>();
    f.canvas()->setBackgroundGraphic(background);
    // The test relies on the canvas using this very graphic as its background, not another one in
    // its place.
    ASSERT_EQ(f.canvas()->backgroundGraphic(), background.get());
    f.pane->inspectObjects({inspected(background.get())});
    f.settle();
    EXPECT_FALSE(f.pane->fillCheckbox()->isEnabled());
    f.pane->inspectObjects({inspected(f.shapes[0].get())});
    // Returning to an ordinary shape enables the box again, so the disabled state belongs to the
    // inspected object and does not stick to the pane.
    f.settle();
    EXPECT_TRUE(f.pane->fillCheckbox()->isEnabled());
}
