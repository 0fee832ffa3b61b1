// The geometry pane on shapes and lines: positions from the canvas origin with the mixed marker,
// sizes in points or percent with the aspect lock (and a flat line that has no height to scale
// from), fitting and wrapping after a size given by hand, rotation entries and flips; each edit
// is one undo step that restores the archive.
#include "PaneFixture.h"

#include "inspectors/KMSnappingSliderCell.h"
#include "inspectors/KMTextField.h"
#include "inspectors/PositionInspector.h"
#include "inspectors/UnitTextField.h"

#include "document/KMModel.h"
#include "lines/KMLabelConnection.h"
#include "text/TextArea.h"
#include "lines/LineGraphic.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace {

// Drives a geometry pane through its own fields, slider and buttons, then reads the result back
// from the shapes instead of from the pane alone. A test sets up its shapes, clears the undo
// stack, keeps an archive, makes one edit and compares. Setup has to be off the undo stack before
// the edit, or the checks for exactly one step, or for none, would count it too. The rules for odd
// numbers are also tested without a pane, by tables passed to the static boundsForEntry and
// rotationForEntry.
struct Fixture : PaneFixture<PositionInspector> {
    explicit Fixture(int count = 2) : PaneFixture<PositionInspector>(count, QStringLiteral("test.Position")) {}
    QRectF bounds(int i) const { return shapes[i]->bounds(); }
    // A straight line on the canvas between the two points, attached to nothing.
    LineGraphic* addLine(QPointF from, QPointF to)
    {
        Ref<LineGraphic> line = Graphic::create<LineGraphic>();
        line->addPoint(from);
        line->addPoint(to);
        canvas()->insertGraphic(line, 0, nullptr);
        // The local Ref ends here, so the plain pointer handed back relies on the canvas holding
        // the line after the insert.
        return line.get();
    }
    // Places a shape as setup, not as an edit: the undo stack is emptied afterwards, so a later
    // canUndo or one-step check sees just what the test itself does.
    void setBounds(int i, const QRectF& r)
    {
        shapes[i]->setBounds(r);
        settle();
        undo()->removeAllActions();
    }
};

} // namespace

TEST(PositionInspector, PositionsAreShownFromTheCanvasOriginAndATypedXMovesEveryShape)
{
    Fixture f;
    // With the origin at 100, the left edges 110 and 120 read as 10 and 20. They differ, hence the
    // mixed marker, while the shared top of 10 and width of 40 show as plain numbers.
    f.canvas()->setCanvasOrigin(QPointF(100, 0));
    f.setBounds(0, QRectF(110, 10, 40, 30));
    f.setBounds(1, QRectF(120, 10, 40, 30));
    f.inspectShapes();
    PositionInspector& pane = *f.pane;
    EXPECT_EQ(pane.xTextField()->text(), QStringLiteral("--"));
    EXPECT_FLOAT_EQ(pane.yTextField()->floatValue(), 10);
    EXPECT_FLOAT_EQ(pane.widthTextField()->floatValue(), 40);

    const QByteArray before = f.archive();
    // The typed 50 counts from the origin, so both left edges go to 100 + 50 = 150 on the canvas,
    // and the field can show one number again.
    Fixture::type(pane.xTextField(), QStringLiteral("50"));
    EXPECT_EQ(f.bounds(0), QRectF(150, 10, 40, 30));
    EXPECT_EQ(f.bounds(1), QRectF(150, 10, 40, 30));
    EXPECT_FLOAT_EQ(pane.xTextField()->floatValue(), 50) << "no longer mixed";
    f.expectOneStep("Set Bounds", before);

    // The mixed marker left alone changes nothing.
    f.setBounds(1, QRectF(160, 10, 40, 30));
    f.settle();
    EXPECT_EQ(pane.xTextField()->text(), QStringLiteral("--"));
    // The left edges are 150 and 160 again, so the field holds the marker. Calling the action
    // directly stands for leaving the field without typing; the marker must not be read as a
    // number.
    pane.dimensionTextFieldAction(pane.xTextField());
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(PositionInspector, PercentagesScaleEachShapesOwnSizeAndTheLockKeepsItsProportions)
{
    Fixture f;
    f.setBounds(0, QRectF(0, 0, 100, 60));
    f.setBounds(1, QRectF(200, 0, 40, 30));
    f.settle();
    PositionInspector& pane = *f.pane;
    // Half is taken of each shape's own width: 100 becomes 50 and 40 becomes 20. The lock is still
    // off, so the heights of 60 and 30 stay.
    Fixture::type(pane.widthTextField(), QStringLiteral("50%"));
    EXPECT_EQ(f.bounds(0).size(), QSizeF(50, 60));
    EXPECT_EQ(f.bounds(1).size(), QSizeF(20, 30));

    const QByteArray before = f.archive();
    // The archive was taken before the lock goes on, so the comparison further down also requires
    // that switching it leaves the document unchanged.
    pane.aspectRatioSwitch()->setChecked(true);
    f.undo()->removeAllActions();
    Fixture::type(pane.widthTextField(), QStringLiteral("50%"));
    EXPECT_EQ(f.bounds(0).size(), QSizeF(25, 30));
    EXPECT_EQ(f.bounds(1).size(), QSizeF(10, 15));
    f.expectOneStep("Set Bounds", before);

    // Without a percent sign the number is the new height for both shapes. Heights of 30 and 15
    // grow by 2 and by 4, and the lock applies the same factors to the widths: 25 to 50 and 10 to
    // 40.
    Fixture::type(pane.heightTextField(), QStringLiteral("60"));
    EXPECT_EQ(f.bounds(0).size(), QSizeF(50, 60));
    EXPECT_EQ(f.bounds(1).size(), QSizeF(40, 60));
}

TEST(PositionInspector, AFlatLineKeepsItsOtherDimensionUnderTheLockAndNoBoundIsEverNotANumber)
{
    Fixture f(0);
    LineGraphic* line = f.addLine(QPointF(10, 50), QPointF(110, 50));
    f.inspect({line});
    PositionInspector& pane = *f.pane;
    ASSERT_TRUE(pane.widthTextField()->isEnabled());
    pane.aspectRatioSwitch()->setChecked(true);
    // A line's bounds hold its stroke: a flat one is as high as its line is wide.
    const qreal height = line->bounds().height();
    Fixture::type(pane.widthTextField(), QStringLiteral("50"));
    EXPECT_EQ(line->bounds().size(), QSizeF(50, height));
    const QByteArray archive = f.archive();
    EXPECT_FALSE(archive.contains("<real>nan")) << "no bound that is not a number";
    EXPECT_FALSE(archive.contains("<real>inf"));
    EXPECT_FALSE(archive.contains("nan,")) << "nor a point";

    // Where the edited dimension is zero, the other one stays rather than becoming no number.
    const struct {
        QRectF bounds;
        PositionInspector::Dimension dimension;
        double value;
        std::optional<double> percent;
        // An empty result means that the entry is refused and gives no bounds, as for the infinite
        // width in the last row.
        std::optional<QRectF> result;
    } entries[] = {
        {{0, 0, 0, 80}, PositionInspector::Dimension::Width, 30, {}, QRectF(0, 0, 30, 80)},
        {{0, 0, 0, 80}, PositionInspector::Dimension::Height, 40, {}, QRectF(0, 0, 0, 40)},
        {{0, 0, 100, 0}, PositionInspector::Dimension::Height, 0, 0.5, QRectF(0, 0, 100, 0)},
        {{0, 0, 10, 10}, PositionInspector::Dimension::Width, std::numeric_limits<double>::infinity(), {}, std::nullopt},
    };
    // Each row runs with the lock on. In the first, a width of 0 gives no factor for reaching 30,
    // so the height stays 80. In the second, going from 80 to 40 is a factor of one half, and half
    // of a zero width is still 0.
    for (const auto& entry : entries)
        EXPECT_EQ(PositionInspector::boundsForEntry(entry.bounds, {}, entry.dimension, entry.value, entry.percent, true), entry.result);
}

TEST(PositionInspector, SizesGivenByHandMakeFittedTextWrapAndThenStopFitting)
{
    Fixture f(1);
    f.shapes[0]->setTextFlowAutoWrap(TextArea::FlowResizeGraphic, false);
    f.settle();
    f.undo()->removeAllActions();
    ASSERT_TRUE(f.shapes[0]->sizesToFitText());
    // A width by hand fixes the measure that text wraps to, so wrapping comes on while the shape
    // still fits its text. Only the height typed next ends the fitting.
    Fixture::type(f.pane->widthTextField(), QStringLiteral("90"));
    EXPECT_TRUE(f.shapes[0]->autoWrap());
    EXPECT_TRUE(f.shapes[0]->sizesToFitText());
    EXPECT_EQ(f.bounds(0).width(), 90);
    Fixture::type(f.pane->heightTextField(), QStringLiteral("70"));
    EXPECT_FALSE(f.shapes[0]->sizesToFitText());
    EXPECT_EQ(f.bounds(0).height(), 70);
}

TEST(PositionInspector, RotationsWrapIntoATurnSnapWithShiftAndMixedOnesLeaveTheSliderOff)
{
    const struct {
        // Without snapping an angle is brought into one turn: -90 + 360 = 270, and 720 comes to 0.
        // Snapping goes to the nearest multiple of 15, parted here at 352.5: 352 falls to 345, and
        // 353 rises to 360, which is kept and not turned into 0.
        double in;
        bool snap;
        double out;
    } angles[] = {{-90, false, 270}, {353, true, 360}, {352, true, 345}, {720, false, 0}, {-30, false, 330}};
    for (const auto& angle : angles)
        EXPECT_DOUBLE_EQ(PositionInspector::rotationForEntry(angle.in, angle.snap), angle.out) << angle.in;

    Fixture f;
    PositionInspector& pane = *f.pane;
    const QByteArray before = f.archive();
    Fixture::type(pane.rotationTextField(), QStringLiteral("-90"));
    EXPECT_EQ(f.shapes[0]->rotation(), 270);
    EXPECT_EQ(f.shapes[1]->rotation(), 270);
    EXPECT_EQ(pane.rotationSlider()->value(), 270);
    f.expectOneStep("Rotation", before);

    // Shift on the slider snaps to 15 degrees, up to a full turn.
    pane.rotationSlider()->setValue(352);
    f.settle();
    QTest::keyClick(pane.rotationSlider(), Qt::Key_Right, Qt::ShiftModifier);
    f.settle();
    // 353 snaps to 360, a full turn: the shapes stand as at 0.
    EXPECT_EQ(f.shapes[0]->rotation(), Graphic::normalizedRotation(360));
    EXPECT_EQ(f.shapes[1]->rotation(), Graphic::normalizedRotation(360));
    f.undo()->removeAllActions();

    // One shape now stands at 10 and the other at the full turn, so there is no common angle to
    // show.
    f.shapes[1]->setRotation(10);
    f.settle();
    f.undo()->removeAllActions();
    EXPECT_FALSE(pane.rotationSlider()->isEnabled());
    EXPECT_TRUE(pane.rotationTextField()->text().isEmpty());
    pane.rotationAction(pane.rotationTextField());
    EXPECT_FALSE(f.undo()->canUndo()) << "an empty field sends nothing";
}

TEST(PositionInspector, MixedFlipsShowOffAndAClickFlipsEachShapeItsOwnWay)
{
    Fixture f;
    f.shapes[0]->flipHorizontally();
    f.settle();
    f.undo()->removeAllActions();
    PositionInspector& pane = *f.pane;
    EXPECT_FALSE(pane.flipHorizontallyButton()->isChecked());
    const QByteArray before = f.archive();
    // The click leaves the flips mixed, the other way round. Giving both shapes one common state
    // would pass only one of the two checks below.
    QTest::mouseClick(pane.flipHorizontallyButton(), Qt::LeftButton);
    EXPECT_FALSE(f.shapes[0]->isFlippedHorizontally());
    EXPECT_TRUE(f.shapes[1]->isFlippedHorizontally());
    f.expectOneStep("Flip", before);
}

TEST(PositionInspector, LabelsOnlyKeepTheirPlaceOnTheLineAndTurnedByHandKeepTheirRotation)
{
    Fixture f(1);
    LineGraphic* line = f.addLine(QPointF(0, 200), QPointF(200, 200));
    Ref<KMLabelConnection> connection = line->newLabelConnectionAtPosition(0.5f);
    // The link is made from both ends, the shape holding the connection and the connection told of
    // its shape, before the location is computed from it.
    f.shapes[0]->setLabelConnection(connection);
    connection->connect(f.shapes[0].get());
    f.shapes[0]->computeLabelLocation();
    ASSERT_TRUE(f.shapes[0]->isLineLabel());
    f.inspectShapes();
    PositionInspector& pane = *f.pane;
    EXPECT_FALSE(pane.xTextField()->isEnabled());
    EXPECT_TRUE(pane.xTextField()->text().isEmpty());
    EXPECT_TRUE(pane.widthTextField()->isEnabled());
    EXPECT_TRUE(pane.orientationPopUp()->isEnabled());

    // The centre is noted before the width changes, because a label is placed by its centre: a
    // resize from a fixed left edge would shift it off the middle of the line.
    const QPointF centre = f.bounds(0).center();
    Fixture::type(pane.widthTextField(), QStringLiteral("80"));
    EXPECT_EQ(f.bounds(0).width(), 80);
    EXPECT_NEAR(f.bounds(0).center().x(), centre.x(), 0.01) << "back on its place on the line";
    EXPECT_NEAR(f.bounds(0).center().y(), centre.y(), 0.01);

    // Turning the label by hand must also change the connection's rotation type; the orientation
    // pop-up then shows that choice at index 4.
    pane.rotationSlider()->setValue(30);
    f.settle();
    EXPECT_EQ(f.shapes[0]->rotation(), 30);
    EXPECT_EQ(connection->rotationType(), KMLabelConnection::KeepsOwnRotation);
    EXPECT_EQ(pane.orientationPopUp()->currentIndex(), 4);
}
