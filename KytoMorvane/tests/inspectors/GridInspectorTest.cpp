// The grid pane: a new canvas's grid, the step count that keeps the major spacing, the spacing
// typed as the major distance, mixed canvases, read-only canvases that are shown but never
// changed, and the graphics' snapping by centre or edges with the grid commands.
#include "CanvasPaneFixture.h"

#include "inspectors/GridInspector.h"
#include "inspectors/KMStepper.h"
#include "inspectors/KMTagMatrix.h"
#include "inspectors/KMTextField.h"
#include "inspectors/UnitTextField.h"

#include "document/GridInfo.h"
#include "geometry/KMScale.h"
#include "graphics/ShapedGraphic.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

// Takes the number of canvases to inspect. Each is given a scale of one inch to one inch before
// the pane settles, so that 72 points read as "1 in" in the spacing field.
struct Fixture : CanvasPaneFixture<GridInspector> {
    explicit Fixture(int count = 1) : CanvasPaneFixture<GridInspector>(count, QStringLiteral("test.Grid"))
    {
        for (const Ref<KMModel>& model : document->models())
            model->displayScale()->setDisplay(1, KMScale::Inches, 1, KMScale::Inches);
        settleSetUp();
    }
    GridInfo* grid(int i = 0) const { return canvas(i)->gridInfo(); }
    // Adds a shape to the first canvas. It is locked last, once its bounds, its place in the
    // canvas and its snapping are set.
    Ref<ShapedGraphic> addShape(const QRectF& bounds, bool edges, bool locked = false)
    {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->setBounds(bounds);
        canvas()->insertGraphic(shape, 0, nullptr);
        shape->setGridEdges(edges);
        shape->setIsLocked(locked);
        settleSetUp();
        return shape;
    }
    // The matrix finds its cells by tag, and the row constants are those tags. The pane is settled
    // before returning, so callers can check it at once.
    void clickRow(int row)
    {
        QTest::mouseClick(pane->gridEdgesMatrix(), Qt::LeftButton, {}, pane->gridEdgesMatrix()->cellFrameWithTag(row).center());
        settle();
    }
};

} // namespace

TEST(GridInspector, ANewCanvasShowsTheDefaultGridAndShowingItEnablesMajorLines)
{
    Fixture f;
    GridInspector& pane = *f.pane;
    EXPECT_EQ(pane.showsGridCheckbox()->checkState(), Qt::Unchecked);
    EXPECT_EQ(pane.snapsToGridCheckbox()->checkState(), Qt::Unchecked);
    EXPECT_EQ(pane.gridInFrontCheckbox()->checkState(), Qt::Unchecked);
    EXPECT_EQ(pane.printGridCheckbox()->checkState(), Qt::Unchecked);
    // The field shows the distance between major lines: 8 steps of 9 points are 72.
    EXPECT_FLOAT_EQ(pane.gridSpacingField()->floatValue(), 72);
    EXPECT_EQ(pane.gridSpacingField()->text(), QStringLiteral("1 in"));
    EXPECT_EQ(pane.gridIntervalField()->text(), QStringLiteral("8"));
    // The grid itself already draws major lines, but the checkbox stays off and disabled while no
    // grid is shown. Turning the grid on below makes it show the stored setting.
    EXPECT_TRUE(f.grid()->drawMajorGrid());
    EXPECT_EQ(pane.drawMajorGridCheckbox()->checkState(), Qt::Unchecked);
    EXPECT_FALSE(pane.drawMajorGridCheckbox()->isEnabled());
    EXPECT_FALSE(pane.printGridCheckbox()->isEnabled());

    pane.showsGridCheckbox()->click();
    f.settle();
    EXPECT_TRUE(f.grid()->showsGrid());
    EXPECT_TRUE(pane.drawMajorGridCheckbox()->isEnabled());
    EXPECT_TRUE(pane.printGridCheckbox()->isEnabled());
    EXPECT_EQ(pane.drawMajorGridCheckbox()->checkState(), Qt::Checked);
    f.expectOneStep("Show Grid Change");
}

TEST(GridInspector, AStepCountKeepsTheMajorSpacingAndTheSpacingFieldTakesTheMajorDistance)
{
    Fixture f;
    GridInspector& pane = *f.pane;
    f.type(pane.gridIntervalField(), QStringLiteral("4"));
    EXPECT_EQ(f.grid()->majorGridSpacing(), 4);
    // The major distance of 72 stays and the step is worked out from it: 72 / 4 = 18.
    EXPECT_FLOAT_EQ(f.grid()->gridSpacing(), 18);
    EXPECT_FLOAT_EQ(pane.gridSpacingField()->floatValue(), 72);
    EXPECT_EQ(pane.gridIntervalSlider()->intValue(), 4);
    f.expectOneStep("Major Grid Spacing");

    // The stepper shows the field its count at once.
    pane.gridIntervalSlider()->step(false);
    // One step down goes from 4 to 3, and 72 / 3 = 24. There is no settling in between, so both
    // the field and the grid must change within the call.
    EXPECT_EQ(pane.gridIntervalField()->text(), QStringLiteral("3"));
    EXPECT_FLOAT_EQ(f.grid()->gridSpacing(), 24);
    f.settleSetUp();

    // One step: no major lines.
    f.type(pane.gridIntervalField(), QStringLiteral("1"));
    EXPECT_FALSE(f.grid()->drawMajorGrid());
    // With a single step the small spacing is the whole major distance, 72 / 1.
    EXPECT_FLOAT_EQ(f.grid()->gridSpacing(), 72);

    f.type(pane.gridIntervalField(), QStringLiteral("8"));
    // With 8 steps the spacing was back at 9, which is also what typing 1 in gives. Setting it to
    // 10 first, a major distance of 80, lets the typed value show an effect: 72 / 8 = 9.
    f.grid()->setGridSpacing(10);
    f.settleSetUp();
    f.type(pane.gridSpacingField(), QStringLiteral("1 in"));
    EXPECT_FLOAT_EQ(f.grid()->gridSpacing(), 9);
}

TEST(GridInspector, MixedCanvasesShowTheMixedMarker)
{
    Fixture f(2);
    GridInspector& pane = *f.pane;
    // The second canvas now has 8 steps of 10, a major distance of 80 against 72. The distances
    // differ while the step counts agree, so only the spacing field is mixed.
    f.grid(1)->setGridSpacing(10);
    f.settleSetUp();
    EXPECT_EQ(pane.gridSpacingField()->text(), QStringLiteral("--"));
    EXPECT_EQ(pane.gridIntervalField()->text(), QStringLiteral("8"));

    // The opposite case: 4 steps of 18 and 8 steps of 9 both make 72, so the spacing agrees and
    // only the count is mixed.
    f.grid(1)->setMajorGridSpacing(4);
    f.grid(1)->setGridSpacing(18);
    f.grid(1)->setShowsGrid(true);
    f.settleSetUp();
    EXPECT_EQ(pane.gridSpacingField()->text(), QStringLiteral("1 in"));
    EXPECT_EQ(pane.gridIntervalField()->text(), QStringLiteral("--"));
    // The stepper holds a number and has no mixed state; it keeps the first canvas's 8.
    EXPECT_EQ(pane.gridIntervalSlider()->intValue(), 8);
    EXPECT_EQ(pane.showsGridCheckbox()->checkState(), Qt::PartiallyChecked);
}

TEST(GridInspector, ACanvasOfAReadOnlyDocumentIsShownButNeverChanged)
{
    Fixture f;
    Ref<GraphDocument> stencil = makeRef<GraphDocument>();
    // There must be a canvas for first() below, and it is added while the document can still be
    // changed.
    if (stencil->models().isEmpty())
        stencil->addModel();
    stencil->setReadOnly(true);
    // This pointer owns nothing; stencil keeps the canvas alive until the test ends.
    KMModel* readOnly = stencil->models().first().get();
    GridInspector& pane = *f.pane;

    f.inspect({readOnly});
    EXPECT_FALSE(pane.showsGridCheckbox()->isEnabled());
    EXPECT_FALSE(pane.gridSpacingField()->isEnabled());
    EXPECT_FALSE(pane.gridIntervalSlider()->isEnabled());
    EXPECT_EQ(pane.shouldBeDimmed(), std::optional<bool>(true));

    // Shown together with an editable canvas, the read-only one keeps its grid whatever is set.
    f.inspect({f.canvas(), readOnly});
    pane.showsGridCheckbox()->click();
    f.type(pane.gridIntervalField(), QStringLiteral("4"));
    f.type(pane.gridSpacingField(), QStringLiteral("2 in"));
    EXPECT_TRUE(f.grid()->showsGrid());
    EXPECT_EQ(f.grid()->majorGridSpacing(), 4);
    // Nothing has set this grid, so the defaults are what it must still have after all three
    // edits.
    EXPECT_FALSE(readOnly->gridInfo()->showsGrid());
    EXPECT_EQ(readOnly->gridInfo()->majorGridSpacing(), GridInfo::defaultMajorGridSpacing());
    EXPECT_FLOAT_EQ(readOnly->gridInfo()->gridSpacing(), GridInfo::defaultGridSpacing());
}

TEST(GridInspector, GraphicsSnapByCentreOrEdgesAndLockedOnesOnlyShowTheirs)
{
    Fixture f;
    // The three stand at y 13, off the 9-point grid, so a shape that is aligned visibly moves.
    const Ref<ShapedGraphic> centre = f.addShape(QRectF(13, 13, 40, 40), false);
    const Ref<ShapedGraphic> edges = f.addShape(QRectF(100, 13, 40, 40), true);
    const Ref<ShapedGraphic> locked = f.addShape(QRectF(200, 13, 40, 40), false, true);
    GridInspector& pane = *f.pane;
    f.inspect({centre.get(), edges.get(), locked.get(), f.canvas()});
    // The two unlocked shapes disagree, so no row is selected, yet the matrix can still be used to
    // give them one setting.
    EXPECT_EQ(pane.gridEdgesMatrix()->selectedTag(), -1);
    EXPECT_TRUE(pane.gridEdgesMatrix()->isEnabled());

    f.clickRow(GridInspector::EdgesRow);
    EXPECT_TRUE(centre->gridEdges());
    EXPECT_TRUE(edges->gridEdges());
    EXPECT_FALSE(locked->gridEdges());
    // The locked shape still snaps by its centre, but it does not make the matrix mixed while
    // unlocked shapes are selected with it.
    EXPECT_EQ(pane.gridEdgesMatrix()->selectedTag(), int(GridInspector::EdgesRow));
    f.expectOneStep("Grid Alignment");

    pane.alignToGridButton()->click();
    f.settle();
    // The default step is 9, and 13 is 4 away from 9 but 5 away from 18, so both coordinates go to
    // 9.
    EXPECT_EQ(centre->bounds().topLeft(), QPointF(9, 9));
    // 200 is no multiple of 9, so a locked shape that was moved by mistake would be noticed.
    EXPECT_EQ(locked->bounds().topLeft(), QPointF(200, 13));
    f.expectOneStep("Align Objects to Grid");

    // With only the locked shape left, the matrix shows that shape's own setting but is disabled.
    f.inspect({locked.get(), f.canvas()});
    EXPECT_FALSE(pane.gridEdgesMatrix()->isEnabled());
    EXPECT_FALSE(pane.alignToGridButton()->isEnabled());
    EXPECT_EQ(pane.gridEdgesMatrix()->selectedTag(), int(GridInspector::CentreRow));

    // The canvas's background, inspected when nothing is selected, is no graphic to align.
    f.inspect({f.canvas()->backgroundGraphic(), f.canvas()});
    EXPECT_FALSE(pane.alignToGridButton()->isEnabled());
    EXPECT_EQ(pane.gridEdgesMatrix()->selectedTag(), -1);
}
