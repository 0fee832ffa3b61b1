#include "LineTestSupport.h"

#include "geometry/PathMeasurement.h"

#include <gtest/gtest.h>

#include <QLineF>

using namespace LineTest;

namespace {

// The distance from point to the polyline through points.
qreal distanceToPolyline(QPointF point, const QList<QPointF>& points)
{
    qreal best = 1e9;
    for (int i = 0; i + 1 < points.size(); ++i) {
        const QPointF a = points[i], b = points[i + 1];
        const QPointF ab = b - a;
        const qreal len2 = QPointF::dotProduct(ab, ab);
        const qreal t = len2 > 0 ? std::clamp(QPointF::dotProduct(point - a, ab) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, QLineF(point, a + t * ab).length());
    }
    return best;
}

} // namespace

// Bounds follow the points with a one-point minimum; the true frame keeps the real size; the
// drawing bounds add the width, one point, and for mitered joins 2.8 widths.
TEST(LinePath, BoundsAndDrawingBounds)
{
    Ref<LineGraphic> l = line({{10, 20}, {110, 20}});
    EXPECT_EQ(l->bounds(), QRectF(10, 20, 100, 1));
    EXPECT_EQ(l->trueFrame(), QRectF(10, 20, 100, 0));

    l->lineElement()->setLineWidth(2);
    l->lineElement()->setLineJoin(StrokeStyleElement::kMiterJoin);
    const qreal grow = 2 + 1 + 5.6;
    const QRectF drawn = l->drawingBoundsWithoutShadow();
    EXPECT_NEAR(drawn.left(), 10 - grow, 1e-4);
    EXPECT_NEAR(drawn.top(), 20 - grow, 1e-4);
    EXPECT_NEAR(drawn.bottom(), 21 + grow, 1e-4);
}

// Turning a straight line into a Bézier line keeps its straight course; a curved one keeps its
// curve; other types drop the control offsets.
TEST(LinePath, SwitchingToBezierKeepsTheCourse)
{
    const QList<QPointF> points{{0, 0}, {100, 0}, {100, 80}, {200, 120}};
    Ref<LineGraphic> straight = line(points);
    straight->bezierPath();
    straight->lineElement()->setLineType(LineStyleElement::BezierLine);
    const BezierPath* bezier = straight->bezierPath();
    EXPECT_EQ(straight->relativeControlPoints().count(), 6u);
    for (int i = 0; i <= 20; ++i)
        EXPECT_LT(distanceToPolyline(bezier->getPointForPosition(i / 20.0f, 0), points), 0.01) << i;

    Ref<LineGraphic> curved = line(points, LineStyleElement::CurvedLine);
    const BezierPath curve = *curved->bezierPath();
    curved->lineElement()->setLineType(LineStyleElement::BezierLine);
    EXPECT_TRUE(isEqualToBezierPath(*curved->bezierPath(), &curve));

    curved->lineElement()->setLineType(LineStyleElement::StraightLine);
    curved->bezierPath();
    EXPECT_EQ(curved->relativeControlPoints().count(), 0u);
}

// A click on a rounded corner of a straight line counts as a click on the segment before it; a
// click off the line hits nothing, and a knob is inserted where the click was.
TEST(LinePath, SegmentUnderTheMouse)
{
    Ref<LineGraphic> l = line({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    l->lineElement()->setCornerRadius(20);
    struct Case {
        QPointF point;
        int segment;
    };
    const Case cases[] = {{{50, 0}, 1}, {{94.1, 5.9}, 1}, {{100, 50}, 2}, {{94.1, 94.1}, 2}, {{50, 100}, 3}, {{50, 50}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(l->segmentHitByPoint(c.point), c.segment) << c.point.x() << "," << c.point.y();

    LineCanvas f;
    LineGraphic* bent = f.add(line({{0, 0}, {100, 0}, {100, 100}}));
    f.settle();
    {
        CanvasTest::UndoStep step(f.document.get());
        EXPECT_EQ(bent->insertKnobAtPoint({100, 40}), 2);
    }
    EXPECT_EQ(bent->pointAtIndex(2), QPointF(100, 40));
    EXPECT_EQ(bent->insertKnobAtPoint({40, 40}), -1);
    f.undo()->undo();
    EXPECT_EQ(bent->pointCount(), 3);
}

// A line is hit on its stroke within the padding, and nowhere else.
TEST(LinePath, HitTesting)
{
    Ref<LineGraphic> l = line({{0, 0}, {100, 0}});
    EXPECT_TRUE(l->isHitByPoint({50, 2}, 3));
    EXPECT_FALSE(l->isHitByPoint({50, 6}, 3));
    EXPECT_TRUE(l->intersectsRect(QRectF(40, -5, 10, 10)));
    EXPECT_FALSE(l->intersectsRect(QRectF(40, 5, 10, 10)));
}
