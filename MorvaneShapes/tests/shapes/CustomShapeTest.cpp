/*
 * Checks the shapes whose outlines are computed from a few parameters: cut rectangles, arrows,
 * wedges, arcs and stars. Tests set parameters directly or through loadShapeData(), attach the
 * shape to a TestHost that supplies the box, flips and canvas flag, and then read the path back.
 * Setters and loading both have to bring values into range, since the outline is built from
 * whatever is stored. The later tests cover what the shapes share: undo, archive round trips,
 * lookup by name and similarity.
 */
#include "ShapeTestHost.h"

#include "shapes/BezierShape.h"
#include "shapes/FlattenedRectangle.h"
#include "shapes/KMAdjustableArcShape.h"
#include "shapes/KMAdjustableDoubleArrowShape.h"
#include "shapes/KMAdjustableStarShape.h"

#include "AppKit/BezierPath.h"
#include "geometry/KMPointArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace CustomShapeTestDetail {

using ShapeTestSupport::TestHost;

// The outline's points in path order, one per element (a curve's end point).
QList<QPointF> outlinePoints(const BezierPath& path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        // A close element adds no corner of its own, so leaving it out makes the list's size the
        // number of corners.
        if (path.elementAtIndex(i) != NSClosePathBezierPathElement)
            points.append(path.elementEndPoint(i));
    }
    return points;
}

bool isFinite(const BezierPath& path)
{
    // The control point bounds take in the handles of curves as well as the points on the outline,
    // so one box covers every coordinate of the path.
    const QRectF box = path.controlPointBounds();
    return std::isfinite(box.x()) && std::isfinite(box.y()) && std::isfinite(box.width()) && std::isfinite(box.height());
}

} // namespace CustomShapeTestDetail

TEST(FlattenedRectangle, CutsEightPointsOrAFifthOfTheShorterSide)
{
    // The cut is the smaller of 8 and a fifth of the shorter side: 30 / 5 = 6, 50 / 5 = 10 held to
    // 8, 40 / 5 = 8 where both rules meet, and 39 / 5 = 7.8.
    const struct {
        QSizeF size;
        qreal cut;
    } cases[] = {{{100, 30}, 6}, {{100, 50}, 8}, {{40, 40}, 8}, {{39, 100}, 7.8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        CustomShapeTestDetail::TestHost host;
        host.box = QRectF(QPointF(10, 20), c.size);
        host.attach(makeRef<FlattenedRectangle>());
        const QList<QPointF> points = CustomShapeTestDetail::outlinePoints(*host.shape->path());
        ASSERT_EQ(points.size(), 8);
        // The outline starts on the left edge just below the top corner and crosses the cut to the
        // top edge.
        EXPECT_TRUE(ShapeTestSupport::near(points[0], QPointF(10, 20 + c.cut)));
        EXPECT_TRUE(ShapeTestSupport::near(points[1], QPointF(10 + c.cut, 20)));
        EXPECT_EQ(host.shape->fillPath(), host.shape->path()); // one path object for both
    }
}

TEST(AdjustableArrow, NewAndArchivedArrowsDifferInHeadLength)
{
    const Ref<KMAdjustableArrowShape> fresh = makeRef<KMAdjustableArrowShape>();
    EXPECT_EQ(fresh->arrowWidth(), 54);
    // The default ratio of 0.5 is left out of the archive, but the width of 54 has to be written,
    // because an archive without "width" is read as 40.
    EXPECT_EQ(fresh->shapeData(), QVariantMap({{"width", 54.0}}));

    const Ref<KMAdjustableArrowShape> archived = makeRef<KMAdjustableArrowShape>();
    archived->loadShapeData(QVariantMap{{"ratio", 0.25}});
    EXPECT_EQ(archived->arrowWidth(), 40);
    EXPECT_EQ(archived->shapeData(), QVariantMap({{"ratio", 0.25}})); // "width" left out again

    const Ref<KMAdjustableArrowShape> copy = makeRef<KMAdjustableArrowShape>();
    copy->loadShapeData(fresh->shapeData());
    EXPECT_EQ(copy->arrowWidth(), 54);
    // Loading without any data puts the ratio back to its default instead of keeping the 0.25 read
    // before.
    archived->loadShapeData(std::nullopt);
    EXPECT_EQ(archived->shaftHeightRatio(), 0.5f);
    // A registered prototype hands out fresh arrows, whatever its own parameters.
    const Ref<Shape> named = Shape::shapeWithShapeName("AdjustableArrow");
    ASSERT_TRUE(dynamic_cast<KMAdjustableArrowShape*>(named.get()));
    EXPECT_EQ(static_cast<KMAdjustableArrowShape*>(named.get())->arrowWidth(), 54);
}

TEST(AdjustableArrow, HeadLengthFollowsWidthCanvasAndPreviewRules)
{
    using CustomShapeTestDetail::outlinePoints;
    const struct {
        const char* what;
        bool doubleArrow;
        QSizeF size;
        bool onCanvas;
        qreal headBase; // x of the head's base, from the left edge
    } cases[] = {
        {"preview of a small arrow", false, {30, 20}, false, 15},
        {"the same arrow on a canvas", false, {30, 20}, true, 0}, // head as wide as the shape
        {"a wide arrow", false, {200, 40}, true, 146},
        {"a double arrow narrower than two heads", true, {80, 40}, true, 40},
        {"a wide double arrow", true, {200, 40}, true, 54},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CustomShapeTestDetail::TestHost host;
        host.box = QRectF(QPointF(0, 0), c.size);
        host.onCanvas = c.onCanvas;
        if (c.doubleArrow)
            host.attach(makeRef<KMAdjustableDoubleArrowShape>());
        else
            host.attach(makeRef<KMAdjustableArrowShape>());
        const QList<QPointF> points = outlinePoints(*host.shape->path());
        // The single arrow's third point and the double arrow's second lie on a head's base.
        EXPECT_NEAR(points[c.doubleArrow ? 1 : 2].x(), c.headBase, 1e-4);
    }
}

TEST(AdjustableWedge, SetterBringsNegativeAnglesUpByWholeTurns)
{
    const struct {
        float start, end;
        float storedStart, storedEnd;
    } cases[] = {{-30, 30, 330, 30}, {-400, 10, 320, 10}, {400, -360, 400, 0}, {-720, 359, 0, 359}};
    // Whole turns are added only until the angle is no longer negative: -30 + 360 = 330, -400 +
    // 720 = 320, and -720 becomes 0. Positive angles are left alone, so 400 stays 400 instead of
    // becoming 40.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ", " << c.end);
        const Ref<KMAdjustableWedgeShape> wedge = makeRef<KMAdjustableWedgeShape>();
        wedge->setStartAngle(c.start, c.end);
        EXPECT_FLOAT_EQ(wedge->startAngle(), c.storedStart);
        EXPECT_FLOAT_EQ(wedge->endAngle(), c.storedEnd);
    }
    // Angles far below zero end within one turn at once; angles that are no number are refused.
    const Ref<KMAdjustableWedgeShape> wedge = makeRef<KMAdjustableWedgeShape>();
    // At this size neighbouring floats lie far more than 360 apart, so adding single turns in a
    // loop would never change the value. The result must come from a remainder.
    wedge->setStartAngle(-1e30f, 5);
    EXPECT_GE(wedge->startAngle(), 0);
    EXPECT_LT(wedge->startAngle(), 360);
    // A NaN fails every comparison, so a plain range check would let it through to the outline.
    wedge->setStartAngle(std::numeric_limits<float>::quiet_NaN(), 5);
    EXPECT_TRUE(std::isfinite(wedge->startAngle()));
}

TEST(AdjustableArc, StrokesTheCurveAndFillsTheSlice)
{
    CustomShapeTestDetail::TestHost host;
    host.box = {0, 0, 100, 100};
    KMAdjustableArcShape* arc = host.attach(makeRef<KMAdjustableArcShape>());
    const BezierPath& outline = *arc->path();
    EXPECT_EQ(outline.elementAtIndex(0), NSMoveToBezierPathElement);
    // The stroked path stays open; a closing element would draw a chord between the arc's two
    // ends.
    EXPECT_NE(outline.elementAtIndex(outline.elementCount() - 1), NSClosePathBezierPathElement);
    // Measured from the centre (50, 50) the start is (-25, -43.3), which lies on the circle of
    // radius 50 at 240 degrees with y growing downwards.
    EXPECT_TRUE(ShapeTestSupport::near(outline.pointAt(0), QPointF(25, 50 - 25 * std::sqrt(3.0)), 1e-3));
    // Unlike the cut rectangle, the arc needs a second path object: its fill starts at the centre
    // and closes, which gives the slice.
    ASSERT_NE(arc->fillPath(), arc->path());
    EXPECT_TRUE(ShapeTestSupport::near(arc->fillPath()->pointAt(0), QPointF(50, 50)));
    EXPECT_EQ(arc->fillPath()->elementAtIndex(arc->fillPath()->elementCount() - 1), NSClosePathBezierPathElement);
}

TEST(AdjustableStar, SettersLimitPointsAndRadiusAndTheTextSquareFollows)
{
    const Ref<KMAdjustableStarShape> star = makeRef<KMAdjustableStarShape>();
    EXPECT_NEAR(star->scaleRect().width(), 0.343769, 1e-6);
    EXPECT_NEAR(star->scaleRect().center().x(), 0.5, 1e-6);
    const struct {
        int points;
        // The point count is held to 3 to 32, so 2 rises to 3 and 40 drops to 32.
        int stored;
    } counts[] = {{2, 3}, {40, 32}, {7, 7}};
    for (const auto& c : counts) {
        star->setStarPoints(c.points);
        EXPECT_EQ(star->starPoints(), c.stored);
    }
    const struct {
        float radius;
        float stored;
    } radii[] = {{1.5f, 1}, {-0.2f, 0}, {0.05f, 0.05f}};
    for (const auto& c : radii) {
        star->setInnerRadius(c.radius);
        EXPECT_FLOAT_EQ(star->innerRadius(), c.stored);
    }
    EXPECT_NEAR(star->scaleRect().width(), 0.1, 1e-6);
    // The square stays centred, so a side of 0.1 starts at (1 - 0.1) / 2 = 0.45.
    EXPECT_NEAR(star->scaleRect().x(), 0.45, 1e-6);
}

TEST(AdjustableStar, PointsSitOnTheEllipseAndTheInnerRadius)
{
    const Ref<KMAdjustableStarShape> star = makeRef<KMAdjustableStarShape>();
    EXPECT_TRUE(ShapeTestSupport::near(star->outerPointAtIndex(0), QPointF(0, -0.5)));
    // Five outer points are 72 degrees apart and the first is at 270, so the inner point between
    // the first two is at 270 + 36 = 306.
    EXPECT_TRUE(ShapeTestSupport::near(star->innerPointAtIndex(0),
                                       QPointF(std::cos(306 * std::numbers::pi / 180), std::sin(306 * std::numbers::pi / 180)) * 0.190983));
    CustomShapeTestDetail::TestHost host;
    host.box = {0, 0, 200, 100};
    host.flipV = true; // a star flipped upside down points down
    host.attach(makeRef<KMAdjustableStarShape>());
    const QList<QPointF> points = CustomShapeTestDetail::outlinePoints(*host.shape->path());
    // Five outer and five inner points alternate along the outline.
    ASSERT_EQ(points.size(), 10);
    // The first outer point is (0, -0.5) in unit terms. The vertical flip turns it into (0, 0.5),
    // which the 200 by 100 box places at 100 + 0 and 50 + 50.
    EXPECT_TRUE(ShapeTestSupport::near(points[0], QPointF(100, 100)));
}

TEST(ParametricShapes, SettersLeaveOneUndoStepThatRestores)
{
    UndoManager undo;
    CustomShapeTestDetail::TestHost host;
    KMAdjustableWedgeShape* wedge = host.attach(makeRef<KMAdjustableWedgeShape>());
    // With this flag on, a setter also has to pass the shape's new text rectangle on to the host's
    // position. The undo manager is connected after the shape, so that only the setter is
    // recorded.
    host.usesShapeTextRect = true;
    host.undo = &undo;
    wedge->setStartAngle(90, 180);
    EXPECT_EQ(host.position->textScale(), wedge->scaleRect());
    // Both angles change in one call, so one undo must bring back both and leave nothing more to
    // undo.
    undo.undo();
    EXPECT_EQ(wedge->startAngle(), 330);
    EXPECT_EQ(wedge->endAngle(), 30);
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(wedge->startAngle(), 90);
}

// Documents may hold anything under "ShapeData"; every value must read as a shape that draws.
TEST(ParametricShapes, BadShapeDataLoadsASaneShape)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The numbers cover zero, negatives, sizes beyond a float such as 1e300, and values that are
    // not finite. The strings repeat two of these as text, the containers and bytes are wrong
    // types, and the last value is one below the smallest 32-bit integer.
    const QVariant values[] = {0.0, -5.0, 1e9, -1e30, 1e300, nan, inf, -inf, QString("nan"), QString("1e40"),
                               QString("many"), QVariantList{1, 2}, QVariantMap{}, QByteArray("x"), true, qint64(-2147483649)};
    const char* const classes[] = {"KMAdjustableArrowShape", "KMAdjustableDoubleArrowShape", "KMAdjustableWedgeShape",
                                   "KMAdjustableArcShape", "KMAdjustableStarShape"};
    const char* const keys[] = {"width", "ratio", "startAngle", "endAngle", "innerRadius", "starPoints"};
    for (const char* className : classes) {
        for (const QVariant& value : values) {
            // Every key is tried on every class, so a shape also meets keys that mean nothing to
            // it: 5 classes, 16 values and 6 keys make 480 loads.
            for (const char* key : keys) {
                SCOPED_TRACE(testing::Message() << className << " " << key << " = " << value.toString().toStdString());
                // The arrow is the fallback that the chain below replaces for the other four
                // names. A new shape is made for each load, so no bad value carries over.
                Ref<Shape> shape = makeRef<KMAdjustableArrowShape>();
                if (QString(className) == "KMAdjustableDoubleArrowShape")
                    shape = makeRef<KMAdjustableDoubleArrowShape>();
                else if (QString(className) == "KMAdjustableWedgeShape")
                    shape = makeRef<KMAdjustableWedgeShape>();
                else if (QString(className) == "KMAdjustableArcShape")
                    shape = makeRef<KMAdjustableArcShape>();
                else if (QString(className) == "KMAdjustableStarShape")
                    shape = makeRef<KMAdjustableStarShape>();
                shape->loadShapeData(QVariantMap{{key, value}});
                CustomShapeTestDetail::TestHost host;
                // Attached only after loading, so the outline is drawn from the values that were
                // just read.
                host.attach(shape);
                EXPECT_TRUE(CustomShapeTestDetail::isFinite(*shape->path()));
                EXPECT_TRUE(CustomShapeTestDetail::isFinite(*shape->fillPath()));
                // A failed cast gives null and skips the block, so the limits are tested only on
                // shapes that have those members.
                if (auto* star = dynamic_cast<KMAdjustableStarShape*>(shape.get())) {
                    EXPECT_GE(star->starPoints(), 3);
                    EXPECT_LE(star->starPoints(), 32);
                    EXPECT_GE(star->innerRadius(), 0);
                    EXPECT_LE(star->innerRadius(), 1);
                }
                if (auto* arrow = dynamic_cast<KMAdjustableArrowShape*>(shape.get())) {
                    EXPECT_GE(arrow->arrowWidth(), 0);
                    EXPECT_GE(arrow->shaftHeightRatio(), 0);
                    EXPECT_LE(arrow->shaftHeightRatio(), 1);
                }
                if (auto* wedge = dynamic_cast<KMAdjustableWedgeShape*>(shape.get())) {
                    EXPECT_GE(wedge->startAngle(), 0);
                    EXPECT_TRUE(std::isfinite(wedge->endAngle()));
                }
                // What it writes back reads the same.
                const Ref<Shape> again = shape->copy();
                // Loading must already have corrected the value, so writing it and reading it
                // again may not change it any further. Comparing the two archives covers the
                // parameters without naming them.
                again->loadShapeData(shape->shapeData());
                EXPECT_EQ(again->shapeData(), shape->shapeData());
            }
        }
    }
}

TEST(ParametricShapes, RegistryHandsOutEachClassByName)
{
    const struct {
        const char* name;
        // Wedge and arc share one inspector position, so the position does not identify a class;
        // the name does.
        float position;
    } cases[] = {{"FlattenedRectangle", 32}, {"AdjustableArrow", 10}, {"AdjustableDoubleArrow", 10.1f},
                 {"AdjustableWedge", 10.2f}, {"AdjustableArc", 10.2f}, {"AdjustableStar", 10.3f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Shape::knownShapeName(c.name));
        const Ref<Shape> shape = Shape::shapeWithShapeName(c.name);
        EXPECT_EQ(shape->shapeName(), c.name);
        EXPECT_FLOAT_EQ(shape->inspectorPosition(), c.position);
    }
    // The name "Star" leads to the same class, and the shape then reports the name
    // "AdjustableStar" instead of the one asked for.
    EXPECT_EQ(Shape::shapeWithShapeName("Star")->shapeName(), "AdjustableStar");
    EXPECT_TRUE(dynamic_cast<BezierShape*>(Shape::shapeWithShapeName("Bezier").get()));
}

TEST(ParametricShapes, SimilarityByClassAndArrowParameters)
{
    const Ref<KMAdjustableArrowShape> arrow = makeRef<KMAdjustableArrowShape>();
    const Ref<KMAdjustableArrowShape> other = makeRef<KMAdjustableArrowShape>();
    EXPECT_TRUE(arrow->isSimilarToShape(*other));
    // Arrows compare their parameters as well as their class, so a changed head width is enough to
    // make them differ.
    other->setArrowWidth(20, 0.5f);
    EXPECT_FALSE(arrow->isSimilarToShape(*other));
    EXPECT_FALSE(arrow->isSimilarToShape(*makeRef<KMAdjustableDoubleArrowShape>()));
    const Ref<KMAdjustableStarShape> star = makeRef<KMAdjustableStarShape>();
    const Ref<KMAdjustableStarShape> many = makeRef<KMAdjustableStarShape>();
    many->setStarPoints(9);
    // Stars compare by class alone: nine points against the default five still count as similar.
    EXPECT_TRUE(star->isSimilarToShape(*many));
    EXPECT_FALSE(makeRef<KMAdjustableWedgeShape>()->isSimilarToShape(*makeRef<KMAdjustableArcShape>()));
}
