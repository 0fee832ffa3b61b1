#include "LineTestSupport.h"
#include "TestSupport.h"

#include "geometry/PathMeasurement.h"
#include "lines/LineSet.h"
#include "shapes/LineEnd.h"
#include "shapes/Shape.h"

#include "KytoFoundation/KFWeakRef.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace LineTest;

namespace LineRoutingTestDetail {

// A parent at the top with one magnet at the middle of its bottom edge, at (100, 100); children
// below with one magnet at the middle of their top edge. Lines leave the parent downwards and
// enter each child from above, so a bare line of width 1 stands off 7 points at both ends and
// wants its bar halfway between (child top - 7) and 107.
constexpr QPointF kParentMagnet(100, 100);
constexpr qreal kStandOff = 7;

Ref<OutlineGraphic> parentShape()
{
    return shape(QRectF(50, 50, 100, 50), false, {{0, 0.5}});
}

// A child whose top centre is at (x, top).
Ref<OutlineGraphic> childShape(qreal x, qreal top)
{
    return shape(QRectF(x - 25, top, 50, 30), false, {{0, -0.5}});
}

// The child top that makes the bar's desired position `bar`.
qreal topForBar(qreal bar)
{
    return kParentMagnet.y() + kStandOff + 2 * bar + kStandOff;
}

Ref<LineGraphic> elbow(OutlineGraphic* from, OutlineGraphic* to)
{
    const QPointF head = to->bounds().center() - QPointF(0, to->bounds().height() / 2);
    Ref<LineGraphic> l = line({kParentMagnet, head}, LineStyleElement::OrthogonalLine);
    attachTail(l.get(), from, 1);
    attachHead(l.get(), to, 1);
    return l;
}

// Builds the routes until every line keeps its path: members of a set rebuild one another.
bool settle(const QList<LineGraphic*>& lines)
{
    for (int round = 0; round < 10; ++round) {
        bool valid = true;
        for (LineGraphic* l : lines) {
            if (!l->isPathValid()) {
                valid = false;
                l->bezierPath();
            }
        }
        if (valid)
            return true;
    }
    return false;
}

} // namespace LineRoutingTestDetail

using namespace LineRoutingTestDetail;

// Biases come from the side of each target the end lies on; the stand-off is the stroke width
// plus 6 without a line end, and the line end's width plus the stroke width plus 1 with one;
// a free end routes with bias 0 and an automatic bar gets -1 (no bar).
TEST(LineRouting, BiasesStandOffAndFreeEnds)
{
    Ref<OutlineGraphic> top = parentShape();
    Ref<OutlineGraphic> child = childShape(250, 200);
    Ref<LineGraphic> l = elbow(top.get(), child.get());
    l->lineElement()->setLineWidth(2);
    l->bezierPath();
    EXPECT_EQ(l->startBias(), 2);
    EXPECT_EQ(l->endBias(), 1);
    EXPECT_FLOAT_EQ(l->standOffDistance(), 2 + 5 + 1);

    Shape::initialize();
    l->lineElement()->setHeadArrow(LineEnd::allLineEnds().first()->copy());
    l->bezierPath();
    LineEnd* head = l->lineElement()->headArrow();
    EXPECT_FLOAT_EQ(l->standOffDistance(), std::max(8.0f, head->widthEnd() + 2 + 1));
    // The head end points along the bias: the route enters from above.
    EXPECT_EQ(head->slope(), QPointF(0, -1));

    Ref<LineGraphic> free = line({kParentMagnet, {250, 300}}, LineStyleElement::OrthogonalLine);
    attachTail(free.get(), top.get(), 1);
    free->bezierPath();
    EXPECT_EQ(free->endBias(), 0);
    EXPECT_EQ(free->orthogonalBarPosition(), -1);
}

// Three automatic lines from one magnet that want their bars at 30, 20 and 25 all put it at 20,
// the lowest; every route runs its bar there.
TEST(LineRouting, LinesFromOneMagnetShareTheLowestBar)
{
    LineCanvas f;
    OutlineGraphic* top = f.add(parentShape());
    QList<LineGraphic*> lines;
    const qreal wanted[] = {30, 20, 25};
    for (int i = 0; i < 3; ++i) {
        OutlineGraphic* child = f.add(childShape(250 + 100 * i, topForBar(wanted[i])));
        lines.append(f.add(elbow(top, child)));
    }
    ASSERT_TRUE(settle(lines));
    ASSERT_NE(lines[0]->lineSet(), nullptr);
    EXPECT_EQ(lines[0]->lineSet()->count(), 3);
    for (LineGraphic* l : lines) {
        EXPECT_EQ(l->lineSet(), lines[0]->lineSet());
        EXPECT_FLOAT_EQ(l->orthogonalBarPosition(), 20);
        EXPECT_EQ(l->bezierPath()->elementEndPoint(2), QPointF(100, 100 + kStandOff + 20));
    }
}

// The first manual bar met overrides the position of the line being routed, even one it wanted
// lower; after it, later answers can only lower it. The automatic partner takes the result.
TEST(LineRouting, FirstManualBarOverridesAndLaterAnswersLowerIt)
{
    struct Case {
        qreal partnerWants;
        float expected;
    };
    for (const Case c : {Case{50, 40}, Case{35, 35}}) {
        Ref<OutlineGraphic> top = parentShape();
        Ref<OutlineGraphic> c1 = childShape(250, topForBar(30));
        Ref<OutlineGraphic> c2 = childShape(350, topForBar(c.partnerWants));
        Ref<OutlineGraphic> c3 = childShape(450, topForBar(60));
        Ref<LineGraphic> routed = elbow(top.get(), c1.get());
        Ref<LineGraphic> partner = elbow(top.get(), c2.get());
        Ref<LineGraphic> manual = elbow(top.get(), c3.get());
        manual->setOrthogonalBarPosition(40);
        // Members in the order partner, manual, routed: routed visits manual first.
        manual->findLineSetWithEndBias(1);
        routed->findLineSetWithEndBias(1);
        ASSERT_EQ(routed->lineSet(), partner->lineSet());
        ASSERT_EQ(routed->lineSet()->components().indexOf(manual), 1);

        routed->bezierPath();
        EXPECT_FLOAT_EQ(routed->orthogonalBarPosition(), c.expected) << c.partnerWants;
        partner->bezierPath();
        EXPECT_FLOAT_EQ(partner->orthogonalBarPosition(), c.expected) << c.partnerWants;
        EXPECT_FLOAT_EQ(manual->orthogonalBarPosition(), 40);
        EXPECT_FALSE(manual->automaticBarPosition());
    }
}

// Lines from the same magnet join one set when their first points lie within 1 point on each
// axis (exactly 1 still joins) and they enter their heads with the same bias; a line that is not
// orthogonal offers no set.
TEST(LineRouting, JoiningASetWithinOnePoint)
{
    struct Case {
        QPointF offset;
        int bias;
        qint32 partnerType;
        bool joins;
    };
    const qint32 orthogonal = LineStyleElement::OrthogonalLine;
    const Case cases[] = {
        {{1, 0}, 1, orthogonal, true},      {{0, -1}, 1, orthogonal, true},
        {{1, 1}, 1, orthogonal, true},      {{1.01, 0}, 1, orthogonal, false},
        {{0, -1.5}, 1, orthogonal, false},  {{0, 0}, 2, orthogonal, false},
        {{0, 0}, 1, LineStyleElement::StraightLine, false},
    };
    for (const Case& c : cases) {
        Ref<OutlineGraphic> top = parentShape();
        Ref<OutlineGraphic> child = childShape(250, 200);
        Ref<LineGraphic> partner = elbow(top.get(), child.get());
        partner->lineElement()->setLineType(c.partnerType);
        Ref<LineGraphic> joining = line({kParentMagnet + c.offset, {350, 200}}, orthogonal);
        attachTail(joining.get(), top.get(), 1);
        LineSet* set = joining->findLineSetWithEndBias(c.bias);
        EXPECT_EQ(set != nullptr, c.joins) << c.offset.x() << "," << c.offset.y() << " bias " << c.bias;
        if (set) {
            EXPECT_EQ(set, partner->lineSet());
            EXPECT_EQ(set->count(), 2);
        }
    }
}

// Membership and release: leaving a set makes the others rebuild; a set left with only the line
// itself is left on the next routing and goes away; a member that dies without leaving does not
// leave the set pointing at it.
TEST(LineRouting, SetMembershipAndRelease)
{
    LineCanvas f;
    OutlineGraphic* top = f.add(parentShape());
    LineGraphic* a = f.add(elbow(top, f.add(childShape(250, topForBar(30)))));
    LineGraphic* b = f.add(elbow(top, f.add(childShape(350, topForBar(40)))));
    LineGraphic* c = f.add(elbow(top, f.add(childShape(450, topForBar(20)))));
    ASSERT_TRUE(settle({a, b, c}));
    KFWeakRef<LineSet> set(a->lineSet());
    ASSERT_TRUE(set);
    ASSERT_EQ(set->count(), 3);
    EXPECT_FLOAT_EQ(b->orthogonalBarPosition(), 20);

    // The lowest bar leaves: the others move theirs up to the lowest that is left.
    c->deleteGraphic();
    EXPECT_EQ(c->lineSet(), nullptr);
    ASSERT_TRUE(settle({a, b}));
    EXPECT_EQ(set->count(), 2);
    EXPECT_FLOAT_EQ(a->orthogonalBarPosition(), 30);
    EXPECT_FLOAT_EQ(b->orthogonalBarPosition(), 30);

    b->deleteGraphic();
    a->bezierPath();
    EXPECT_EQ(a->lineSet(), nullptr);
    EXPECT_FALSE(set) << "a set nobody is in is freed";
    EXPECT_FLOAT_EQ(a->orthogonalBarPosition(), 30);

    Ref<OutlineGraphic> parent = parentShape();
    Ref<OutlineGraphic> c1 = childShape(250, 200);
    Ref<LineGraphic> kept = elbow(parent.get(), c1.get());
    KFWeakRef<LineSet> shared;
    {
        Ref<OutlineGraphic> c2 = childShape(350, 200);
        Ref<LineGraphic> dying = elbow(parent.get(), c2.get());
        ASSERT_TRUE(settle({kept.get(), dying.get()}));
        shared = kept->lineSet();
        ASSERT_EQ(shared->count(), 2);
    }
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->count(), 1);
    EXPECT_EQ(shared->components().first(), kept);
}

// Each shared stretch is drawn once, by the front-most line that runs it: a line behind another
// along the same route draws nothing and leaves its tail end to it; a line behind that parts
// from the front one draws from where they part; a rounded corner anywhere turns sharing off.
TEST(LineRouting, SharedStretchesAreDrawnOnceByTheFrontLine)
{
    struct Case {
        const char* name;
        qreal backChildX;     // where the line behind goes; the front line goes to x = 250
        float frontRadius;
        enum { Nothing, FromParting, Whole } backDraws;
    };
    const Case cases[] = {
        {"same route", 250, 0, Case::Nothing},
        {"parting", 350, 0, Case::FromParting},
        {"rounded front", 250, 4, Case::Whole},
    };
    Shape::initialize();
    for (const Case& c : cases) {
        LineCanvas f;
        OutlineGraphic* top = f.add(parentShape());
        OutlineGraphic* near = f.add(childShape(250, 200));
        OutlineGraphic* far = c.backChildX == 250 ? near : f.add(childShape(c.backChildX, 200));
        LineGraphic* back = f.add(elbow(top, far));
        LineGraphic* front = f.add(elbow(top, near));
        if (f.canvas->indexOfGraphic(front) > f.canvas->indexOfGraphic(back))
            std::swap(front, back);
        for (LineGraphic* l : {back, front})
            l->lineElement()->setTailArrow(LineEnd::allLineEnds().first()->copy());
        front->lineElement()->setCornerRadius(c.frontRadius);
        ASSERT_TRUE(settle({back, front})) << c.name;
        ASSERT_EQ(back->lineSet(), front->lineSet()) << c.name;

        EXPECT_FALSE(front->hasSharedOrthogonalDrawingPath()) << c.name;
        const BezierPath& drawn = back->orthogonalDrawingPath();
        switch (c.backDraws) {
        case Case::Nothing:
            EXPECT_TRUE(back->hasSharedOrthogonalDrawingPath()) << c.name;
            EXPECT_TRUE(drawn.isEmpty()) << c.name;
            EXPECT_TRUE(back->baseDisplayPath().isEmpty()) << c.name;
            break;
        case Case::FromParting: {
            // Both leave the magnet and cross on one bar; the back line starts where the front
            // one turns down.
            const BezierPath* route = back->bezierPath();
            ASSERT_EQ(drawn.elementCount(), route->elementCount() - 2) << c.name;
            EXPECT_EQ(drawn.elementEndPoint(0), front->bezierPath()->elementEndPoint(3)) << c.name;
            EXPECT_EQ(drawn.currentPoint(), route->currentPoint()) << c.name;
            break;
        }
        case Case::Whole:
            EXPECT_FALSE(back->hasSharedOrthogonalDrawingPath()) << c.name;
            EXPECT_TRUE(isEqualToBezierPath(drawn, back->bezierPath())) << c.name;
            break;
        }
    }
}

// A fan of lines with arrowheads from one magnet, one of them hidden behind another on the same
// route: each stretch is drawn once and every head keeps its arrow.
TEST(LineRouting, FanOfSharedRoutesPicture)
{
    Shape::initialize();
    LineCanvas f;
    QList<Graphic*> drawn;
    OutlineGraphic* top = f.add(parentShape());
    drawn << top;
    QList<LineGraphic*> lines;
    const qreal xs[] = {-50, 100, 250, 250, 400};
    const qreal bars[] = {30, 20, 25, 25, 40};
    for (int i = 0; i < 5; ++i) {
        OutlineGraphic* child = i == 3 ? static_cast<OutlineGraphic*>(drawn.last()) : f.add(childShape(xs[i], topForBar(bars[i])));
        if (i != 3)
            drawn << child;
        LineGraphic* l = f.add(elbow(top, child));
        l->lineElement()->setLineWidth(2);
        l->lineElement()->setHeadArrow(LineEnd::allLineEnds().at(1)->copy());
        lines << l;
    }
    ASSERT_TRUE(settle(lines));
    QImage image(520, 240, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(90, -30);
    PictureView view(&painter);
    for (Graphic* g : drawn)
        g->drawInView(&view);
    for (LineGraphic* l : lines)
        l->drawInView(&view);
    painter.end();
    EXPECT_TRUE(TestSupport::matchesReferenceImage(
        image, TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("orthogonal-fan.png"))));
}

// Moving the shape one line of a set runs to re-routes that line and the others of its set (the
// stretch drawn for them may have moved) and nothing else: the back line's drawing path starts
// where the front one now turns off.
TEST(LineRouting, MovingAShapeReroutesItsLinesAndTheirSets)
{
    LineCanvas f;
    OutlineGraphic* top = f.add(parentShape());
    OutlineGraphic* near = f.add(childShape(250, 200));
    LineGraphic* back = f.add(elbow(top, f.add(childShape(350, 200))));
    LineGraphic* front = f.add(elbow(top, near));
    OutlineGraphic* elsewhere = f.add(parentShape());
    elsewhere->moveShape({0, 400});
    LineGraphic* apart = f.add(elbow(elsewhere, f.add(childShape(250, 600))));
    ASSERT_LT(f.canvas->indexOfGraphic(front), f.canvas->indexOfGraphic(back));
    ASSERT_TRUE(settle({back, front, apart}));
    ASSERT_EQ(back->orthogonalDrawingPath().elementEndPoint(0).x(), 250);

    const qint32 apartChanges = apart->drawingChangeCount();
    near->moveShape({-30, 0});
    // Only what is out of date is routed, as a redraw of what changed does.
    ASSERT_TRUE(settle({back, front}));
    EXPECT_EQ(front->bezierPath()->elementEndPoint(3).x(), 220);
    EXPECT_EQ(back->orthogonalDrawingPath().elementEndPoint(0).x(), 220);
    EXPECT_TRUE(apart->isPathValid());
    EXPECT_EQ(apart->drawingChangeCount(), apartChanges);
}
