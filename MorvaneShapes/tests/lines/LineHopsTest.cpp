#include "LineTestSupport.h"
#include "PaintTestSupport.h"
#include "TestSupport.h"

#include "graphics/Group.h"
#include "lines/LineCrossing.h"
#include "lines/LineHopShapes.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>

// Helpers and tests share one namespace: unity batches put other test files beside this one.
namespace LineHopsTest {

using namespace LineTest;

// A canvas on which each line added lies in front of the lines added before it.
struct HopCanvas : LineCanvas {
    LineGraphic* addLine(const QList<QPointF>& points, qint32 hopType = LineHopShapes::NoHops,
                         float width = 1, qint32 lineType = LineStyleElement::StraightLine)
    {
        LineGraphic* l = add(line(points, lineType));
        l->lineElement()->setHopType(hopType);
        l->lineElement()->setLineWidth(width);
        return l;
    }
    // A vertical line through x from y 0 to 200, crossing the hopping lines at y 100.
    LineGraphic* addVertical(qreal x, qint32 hopType = LineHopShapes::NoHops, float width = 1)
    {
        return addLine({{x, 0}, {x, 200}}, hopType, width);
    }
};

// The path as text: each element's letter and points, rounded to hundredths.
QString describe(const BezierPath& path)
{
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        QPointF points[3];
        const NSBezierPathElement type = path.elementAtIndex(i, points);
        const int count = type == NSCurveToBezierPathElement ? 3 : type == NSClosePathBezierPathElement ? 0 : 1;
        QString part = QString(QLatin1Char("MLCZ"[type]));
        for (int k = 0; k < count; ++k)
            part += QStringLiteral(" %1,%2").arg(std::round(points[k].x() * 100) / 100).arg(std::round(points[k].y() * 100) / 100);
        parts << part;
    }
    return parts.join(QStringLiteral(" | "));
}

int countElements(const BezierPath& path, NSBezierPathElement type)
{
    int n = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        n += path.elementAtIndex(i) == type;
    return n;
}

// Where along a horizontal hopping line its crossings are, as x.
QList<qreal> crossingXs(LineGraphic* l)
{
    l->findLineHops();
    QList<qreal> xs;
    if (const QList<LineCrossing>* crossings = l->crossPositions())
        for (const LineCrossing& c : *crossings)
            xs << std::round(l->baseDisplayPath().getPointForPosition(c.oldPosition(), 0).x());
    return xs;
}

TEST(LineCrossing, PositionsInSegmentsAndOrder)
{
    const LineCrossing c(2, 2, 0.5, 5);
    EXPECT_EQ(c.effectiveSegmentCount(), 4);
    EXPECT_FLOAT_EQ(c.oldPosition(), 0.375f);
    // Ordered by segment, then parameter; the width does not order, but it does tell apart.
    EXPECT_EQ(c.compare(LineCrossing(9, 2, 0.5, 5)), 0);
    EXPECT_NE(c, LineCrossing(9, 2, 0.5, 5));
    EXPECT_EQ(c, LineCrossing(2, 2, 0.5, 5));
    EXPECT_EQ(c.compare(LineCrossing(2, 1, 0.9, 5)), 1);
    EXPECT_EQ(c.compare(LineCrossing(2, 2, 0.6, 5)), -1);
    EXPECT_EQ(c.compare(LineCrossing(2, 3, 0.0, 5)), -1);
}

// Each hop type's elements from F to T, raised away from the line (toward -y, or sideways for a
// vertical step; the other way for the under types).
TEST(LineHopShapes, EveryTypeAndDirection)
{
    struct Case {
        qint32 type;
        QPointF to;
        const char* expected;
    };
    const Case cases[] = {
        {1, {10, 0}, "M 0,0 | C 0,-2 10,-2 10,0"},
        {2, {10, 0}, "M 0,0 | L 0,-2 | L 10,-2 | L 10,0"},
        {3, {10, 0}, "M 0,0 | L 5,-2 | L 10,0"},
        {4, {10, 0}, "M 0,0 | L 3.33,-2 | L 6.67,-2 | L 10,0"},
        {101, {10, 0}, "M 0,0 | M 10,0"},
        {102, {10, 0}, "M 0,0 | M 0,-1 | L 0,1 | M 10,-1 | L 10,1 | M 10,0"},
        {103, {10, 0}, "M 0,0 | C 0,2 10,2 10,0"},
        {104, {10, 0}, "M 0,0 | L 0,2 | L 10,2 | L 10,0"},
        {105, {10, 0}, "M 0,0 | L 5,2 | L 10,0"},
        {106, {10, 0}, "M 0,0 | L 3.33,2 | L 6.67,2 | L 10,0"},
        {0, {10, 0}, "M 0,0"},
        {5, {10, 0}, "M 0,0"},
        {100, {10, 0}, "M 0,0"},
        // Leftwards still up; a vertical step down the page bulges to +x, up the page to -x.
        {3, {-10, 0}, "M 0,0 | L -5,-2 | L -10,0"},
        {3, {0, 10}, "M 0,0 | L 2,5 | L 0,10"},
        {3, {0, -10}, "M 0,0 | L -2,-5 | L 0,-10"},
        {105, {0, 10}, "M 0,0 | L -2,5 | L 0,10"},
    };
    for (const Case& c : cases) {
        BezierPath path;
        path.moveToPoint({0, 0});
        addHopFromPoint({0, 0}, c.to, 2, c.type, path);
        EXPECT_EQ(describe(path), QString::fromLatin1(c.expected)) << "type " << c.type;
    }
}

// A bridging line hops only over the lines behind it that let it; lines on hidden layers, lines
// that refuse hops and gap-type lines are crossed plainly, and so is everything in front.
TEST(LineHops, BridgesOnlyOverLinesBehindThatAllowIt)
{
    HopCanvas f;
    const Ref<KMLayer> hidden = f.canvas->addLayerAtIndex(1); // below the first layer
    f.addVertical(100);
    f.addVertical(150, LineHopShapes::NeverHopped);
    f.addVertical(250, LineHopShapes::GapHop);
    LineGraphic* onHidden = f.addLine({{200, 0}, {200, 200}});
    f.canvas->moveGraphicsToLayer({onHidden}, hidden.get());
    hidden->setIsVisible(false);
    LineGraphic* hopping = f.addLine({{0, 100}, {400, 100}}, LineHopShapes::RoundHop);
    LineGraphic* inFront = f.addVertical(300);
    ASSERT_LT(f.canvas->indexOfGraphic(inFront), f.canvas->indexOfGraphic(hopping)); // 0 is the front

    EXPECT_EQ(crossingXs(hopping), QList<qreal>({100}));
    const BezierPath& drawn = hopping->findLineHops();
    EXPECT_EQ(countElements(drawn, NSCurveToBezierPathElement), 1);
    EXPECT_EQ(describe(drawn), QStringLiteral("M 0,100 | L 94.5,100 | C 94.5,94.5 105.5,94.5 105.5,100 | L 400,100"));

    // Showing the layer is noticed.
    hidden->setIsVisible(true);
    EXPECT_EQ(crossingXs(hopping), QList<qreal>({100, 200}));
}

// Lines of one fan share a bar and run together from their common magnet: they do not hop one
// another, though a line from elsewhere crossing their bar does hop it.
TEST(LineHops, LinesOfOneSetDoNotHopEachOther)
{
    HopCanvas f;
    OutlineGraphic* parent = f.add(shape(QRectF(50, 50, 100, 50), false, {{0, 0.5}}));
    QList<LineGraphic*> fan;
    for (qreal x : {0, 100, 200}) {
        OutlineGraphic* child = f.add(shape(QRectF(x - 25, 200, 50, 30), false, {{0, -0.5}}));
        LineGraphic* l = f.addLine({{100, 100}, {x, 200}}, LineHopShapes::RoundHop, 1, LineStyleElement::OrthogonalLine);
        attachTail(l, parent, 1);
        attachHead(l, child, 1);
        fan << l;
    }
    LineGraphic* across = f.addLine({{-50, 180}, {250, 180}}, LineHopShapes::RoundHop); // below the bar
    for (LineGraphic* l : fan)
        l->findLineHops();
    ASSERT_NE(fan[0]->lineSet(), nullptr);
    EXPECT_EQ(fan[1]->lineSet(), fan[0]->lineSet());
    EXPECT_EQ(fan[2]->lineSet(), fan[0]->lineSet());
    for (LineGraphic* l : fan)
        EXPECT_EQ(l->crossPositions(), nullptr);
    EXPECT_EQ(crossingXs(across), QList<qreal>({0, 100, 200}));
}

// Two lines from one magnet whose bars are held 150 points out: the near child lies less than
// that far down, so the near line's bar stops at its stand-off point (y 253) and its last stretch,
// down to 260, crosses the far line's bar (y 257) at x 200. As members of one set they do not hop
// there; the same two lines leaving a twin shape in the same place are no set, and the far one
// hops.
TEST(LineHops, CrossingMembersOfOneSetDoNotHopEachOther)
{
    for (const bool oneSet : {true, false}) {
        HopCanvas f;
        OutlineGraphic* parent = f.add(shape(QRectF(50, 50, 100, 50), false, {{0, 0.5}}));
        OutlineGraphic* twin = f.add(shape(QRectF(50, 50, 100, 50), false, {{0, 0.5}}));
        QList<LineGraphic*> lines;
        for (const QPointF head : {QPointF(200, 260), QPointF(300, 300)}) {
            OutlineGraphic* child = f.add(shape(QRectF(head.x() - 15, head.y(), 30, 20), false, {{0, -0.5}}));
            LineGraphic* l = f.addLine({{100, 100}, head}, LineHopShapes::RoundHop, 1, LineStyleElement::OrthogonalLine);
            attachTail(l, oneSet || lines.isEmpty() ? parent : twin, 1);
            attachHead(l, child, 1);
            l->setOrthogonalBarPosition(150);
            lines << l;
        }
        LineGraphic* nearLine = lines[0];
        LineGraphic* farLine = lines[1]; // in front: it hops over the near line
        nearLine->findLineHops();
        EXPECT_EQ(describe(farLine->baseDisplayPath()),
                  QStringLiteral("M 100,100 | L 100,107 | L 100,257 | L 300,257 | L 300,293 | L 300,300")) << oneSet;
        EXPECT_EQ(nearLine->lineSet() && nearLine->lineSet() == farLine->lineSet(), oneSet);
        EXPECT_EQ(crossingXs(farLine), oneSet ? QList<qreal>() : QList<qreal>({200})) << oneSet;
        EXPECT_EQ(crossingXs(nearLine), QList<qreal>()) << oneSet;
    }
}

// A gap-type line leaves gaps where it passes under the lines in front of it, grouped ones too,
// and ignores the lines behind it and those that refuse hops.
TEST(LineHops, GapsUnderEachLineInFront)
{
    for (qint32 type : {LineHopShapes::GapHop, LineHopShapes::BarredGapHop, LineHopShapes::UnderRoundHop}) {
        HopCanvas f;
        f.addVertical(50);
        LineGraphic* hopping = f.addLine({{0, 100}, {400, 100}}, type);
        f.addVertical(100);
        f.addVertical(150, LineHopShapes::NeverHopped);
        f.addVertical(200, LineHopShapes::RoundHop);
        LineGraphic* first = f.addVertical(300);
        LineGraphic* second = f.addVertical(308);
        Group::groupGraphics({first, second});

        EXPECT_EQ(crossingXs(hopping), QList<qreal>({100, 200, 300, 308})) << type;
        const BezierPath& drawn = hopping->findLineHops();
        if (type == LineHopShapes::GapHop) {
            // One stroke before, between and after the gaps (300 and 308 make one gap).
            EXPECT_EQ(countElements(drawn, NSMoveToBezierPathElement), 4);
            EXPECT_EQ(describe(drawn).count(QStringLiteral("M 105.5,100")), 1);
        }
    }
}

// Crossings nearer to an end of the hopping line than its stroke width + 4.5 make no hop.
TEST(LineHops, NoHopNearEitherEnd)
{
    struct Case {
        qreal x;
        float width;
        bool hops;
    };
    const Case cases[] = {{5, 1, false},    {6, 1, true},    {194, 1, true}, {195, 1, false},
                          {7, 3, false},    {8, 3, true},    {193, 3, false}};
    for (const Case& c : cases) {
        HopCanvas f;
        f.addVertical(c.x);
        LineGraphic* hopping = f.addLine({{0, 100}, {200, 100}}, LineHopShapes::RoundHop, c.width);
        EXPECT_EQ(crossingXs(hopping).size(), c.hops ? 1 : 0) << c.x << " width " << c.width;
    }
}

// Where another line's head is attached to the hopping line's stroke there is no hop; where the
// same line crosses elsewhere there is.
TEST(LineHops, AttachedHeadOnTheStrokeMakesNoHop)
{
    for (bool attached : {false, true}) {
        HopCanvas f;
        LineGraphic* other = f.addLine({{300, 150}, {300, 50}, {200, 50}, {200, 100}});
        LineGraphic* hopping = f.addLine({{0, 100}, {400, 100}}, LineHopShapes::RoundHop);
        if (attached)
            attachHead(other, hopping, -1, {200, 100});
        other->bezierPath();
        EXPECT_TRUE(near(other->pointAtIndex(3), {200, 100}, 0.5));
        EXPECT_EQ(crossingXs(hopping), attached ? QList<qreal>({300}) : QList<qreal>({200, 300})) << attached;
    }
}

// An orthogonal line makes no hop where the crossing is at one of its bends or at an end of the
// other line.
TEST(LineHops, OrthogonalLineSkipsBendsAndOtherLinesEnds)
{
    struct Case {
        QList<QPointF> other;
        int crossings;
    };
    const Case cases[] = {
        {{{150, 150}, {250, 50}}, 0},   // through the bend at (200, 100)
        {{{100, 50}, {100, 100}}, 0},   // ends on the line
        {{{100, 50}, {100, 150}}, 1},   // crosses
        {{{150, 250}, {250, 150}}, 1},  // crosses the vertical run
    };
    for (const Case& c : cases) {
        HopCanvas f;
        f.addLine(c.other);
        LineGraphic* hopping = f.addLine({{0, 100}, {200, 100}, {200, 300}}, LineHopShapes::RoundHop, 1,
                                         LineStyleElement::OrthogonalLine);
        hopping->findLineHops();
        const QList<LineCrossing>* crossings = hopping->crossPositions();
        EXPECT_EQ(crossings ? crossings->size() : 0, c.crossings) << c.other.first().x();
    }
}

// Crossings whose hop stretches (half-width: the wider of the hopping line's and the crossed
// line's stroke + 4.5) overlap make one longer hop that ends where the furthest of them ends.
TEST(LineHops, OverlappingHopsMerge)
{
    struct Case {
        QList<qreal> xs;
        QList<float> widths;
        QList<qreal> hopEnds; // x of each hop's far end
    };
    const Case cases[] = {
        {{100, 108}, {1, 1}, {113.5}},
        {{100, 112}, {1, 1}, {105.5, 117.5}},
        {{100, 108, 116}, {1, 1, 1}, {121.5}},
        // A wide line's hop is not cut short by a narrow line crossing inside it.
        {{100, 104}, {20, 1}, {124.5}},
    };
    for (const Case& c : cases) {
        HopCanvas f;
        for (qsizetype i = 0; i < c.xs.size(); ++i)
            f.addVertical(c.xs[i], LineHopShapes::NoHops, c.widths[i]);
        LineGraphic* hopping = f.addLine({{0, 100}, {400, 100}}, LineHopShapes::SquareHop);
        const BezierPath& drawn = hopping->findLineHops();
        // A square hop is three line-tos; its last one lands back on the line at the far end.
        QList<qreal> ends;
        for (int i = 0; i + 3 < drawn.elementCount(); ++i) {
            QPointF p[3], q[3];
            drawn.elementAtIndex(i, p);
            drawn.elementAtIndex(i + 1, q);
            if (p[0].y() == 100 && q[0].y() < 100) {
                drawn.elementAtIndex(i + 3, q);
                ends << std::round(q[0].x() * 10) / 10;
            }
        }
        EXPECT_EQ(ends, c.hopEnds) << describe(drawn).toStdString();
    }
}

// Finding the same crossings again answers the same path object and reports no change; other
// crossings make a new path and report a change.
TEST(LineHops, UnchangedCrossingsKeepThePathObject)
{
    HopCanvas f;
    LineGraphic* crossed = f.addVertical(100);
    LineGraphic* far = f.addLine({{0, 500}, {50, 500}});
    LineGraphic* hopping = f.addLine({{0, 100}, {400, 100}}, LineHopShapes::RoundHop);
    const BezierPath* first = &hopping->findLineHops();
    const qint32 count = hopping->drawingChangeCount();

    hopping->invalidateLineHops();
    EXPECT_EQ(&hopping->findLineHops(), first);
    far->moveBy(10, 0);
    crossed->moveBy(0, 5); // still crosses at the same place
    EXPECT_EQ(&hopping->findLineHops(), first);
    EXPECT_EQ(hopping->drawingChangeCount(), count);

    crossed->moveBy(40, 0);
    const BezierPath* moved = &hopping->findLineHops();
    EXPECT_NE(moved, first);
    EXPECT_EQ(crossingXs(hopping), QList<qreal>({140}));
    EXPECT_GT(hopping->drawingChangeCount(), count);

    crossed->moveBy(0, 300); // crosses no more: the plain display path
    EXPECT_EQ(&hopping->findLineHops(), &hopping->baseDisplayPath());
    EXPECT_EQ(hopping->crossPositions(), nullptr);
}

// Moving a shape re-routes its lines, and the lines they crossed or now cross hop accordingly.
TEST(LineHops, MovingAShapeMovesTheHops)
{
    HopCanvas f;
    OutlineGraphic* top = f.add(shape(QRectF(80, 0, 40, 40)));
    OutlineGraphic* bottom = f.add(shape(QRectF(80, 200, 40, 40)));
    LineGraphic* attached = f.addLine({{100, 20}, {100, 220}});
    attachTail(attached, top);
    attachHead(attached, bottom);
    LineGraphic* hopping = f.addLine({{0, 100}, {400, 100}}, LineHopShapes::RoundHop);
    EXPECT_EQ(crossingXs(hopping), QList<qreal>({100}));
    top->moveShape({150, 0});
    bottom->moveShape({150, 0});
    EXPECT_EQ(crossingXs(hopping), QList<qreal>({250}));
}

// The crossings found through the canvas's index are those of a scan of every graphic, on
// random canvases of straight, curved and orthogonal lines, some grouped, some hidden, some on a
// master canvas shown behind, as lines move and change their hop types and as the canvas changes
// what it shows: lines taken off and put back, reordered, moved between layers, grouped and
// ungrouped, deleted from their groups, layers hidden and shown, lines added to and taken off the
// master.
TEST(LineHops, IndexFindsWhatAFullScanFinds)
{
    const int cases = TestSupport::randomCaseCount(40);
    const qint32 hopTypes[] = {0, 1, 2, 100, 101, 102, 105};
    for (int n = 0; n < cases; ++n) {
        QRandomGenerator random(quint32(n + 1));
        const auto coordinate = [&](qreal range) { return random.bounded(range); };
        const auto pick = [&](const auto& list) { return list[random.bounded(int(std::size(list)))]; };
        const auto randomLine = [&](qint32 hopType) {
            QList<QPointF> points;
            const int count = 2 + int(random.bounded(3));
            for (int k = 0; k < count; ++k)
                points << QPointF(coordinate(600), coordinate(600));
            Ref<LineGraphic> l = line(points, qint32(random.bounded(3)));
            l->lineElement()->setHopType(hopType);
            l->lineElement()->setLineWidth(float(1 + random.bounded(4)));
            return l;
        };
        HopCanvas f;
        const Ref<KMLayer> hidden = f.canvas->addLayerAtIndex(1);
        const Ref<KMModel> master = f.document->addMasterModel();
        f.canvas->addMasterModel(master.get());
        QList<Ref<LineGraphic>> onMaster;
        for (int i = 0; i < 4; ++i) {
            onMaster << randomLine(LineHopShapes::NoHops);
            master->addGraphicToFirstVisibleUnlockedLayer(onMaster.last());
        }
        QList<LineGraphic*> lines;
        for (int i = 0; i < 24; ++i)
            lines << f.add(randomLine(pick(hopTypes)));
        f.canvas->moveGraphicsToLayer({lines[0], lines[1]}, hidden.get());
        hidden->setIsVisible(false);
        Group::groupGraphics({lines[5], lines[6], lines[7]});
        const auto topLevel = [&] {
            QList<LineGraphic*> top;
            for (LineGraphic* l : lines)
                if (!l->group() && f.holds(l))
                    top << l;
            return top;
        };

        for (int round = 0; round < 8; ++round) {
            for (LineGraphic* l : lines) {
                if (!l->layer() || !l->layer()->isVisible())
                    continue;
                l->findLineHops();
                QList<LineCrossing> scanned;
                l->addCrossings(scanned, f.canvas->allGraphics(), l->baseDisplayPath());
                std::stable_sort(scanned.begin(), scanned.end());
                const QList<LineCrossing> found = l->crossPositions() ? *l->crossPositions() : QList<LineCrossing>();
                ASSERT_EQ(found, scanned) << "case " << n << " round " << round;
            }
            for (int change = 0; change < 3; ++change) {
                LineGraphic* l = pick(lines);
                if (random.bounded(3) == 0)
                    l->lineElement()->setHopType(pick(hopTypes));
                else
                    l->moveBy(coordinate(200) - 100, coordinate(200) - 100);
            }
            const QList<LineGraphic*> top = topLevel();
            if (top.isEmpty())
                continue;
            LineGraphic* some = pick(top);
            switch (random.bounded(9)) {
            case 0: { // taken off and put back elsewhere
                const Ref<Graphic> keep(some);
                f.canvas->removeGraphic(some);
                f.canvas->insertGraphic(keep, random.bounded(int(f.canvas->graphicCount()) + 1), nullptr);
                break;
            }
            case 1:
                f.canvas->moveGraphicToIndex(some, random.bounded(int(f.canvas->graphicCount())));
                break;
            case 2:
                f.canvas->moveGraphicsToLayer({some}, some->layer() == hidden.get() ? f.canvas->layers().first().get()
                                                                                     : hidden.get());
                break;
            case 3:
                hidden->setIsVisible(!hidden->isVisible());
                break;
            case 4: { // two lines of one layer grouped, or a group undone
                QList<Graphic*> pair;
                for (LineGraphic* other : top)
                    if (pair.size() < 2 && other->layer() == some->layer())
                        pair << other;
                if (pair.size() == 2)
                    Group::groupGraphics(pair);
                break;
            }
            case 5:
                for (LineGraphic* l : lines)
                    if (auto* group = dynamic_cast<Group*>(l->group())) {
                        group->ungroup();
                        break;
                    }
                break;
            case 6:
                if (random.bounded(2) == 0 && !onMaster.isEmpty()) {
                    master->removeGraphic(onMaster.takeLast().get());
                } else {
                    onMaster << randomLine(LineHopShapes::NoHops);
                    master->addGraphicToFirstVisibleUnlockedLayer(onMaster.last());
                }
                break;
            case 7:
                master->layers().first()->setIsVisible(!master->layers().first()->isVisible());
                break;
            case 8: // a grouped line deleted
                for (LineGraphic* l : lines)
                    if (Graphic* group = l->group()) {
                        group->removeGraphic(l);
                        break;
                    }
                break;
            }
        }
    }
}

// Every hop type, one row each, on an orthogonal line routed between two shapes (left) and on a
// curved line (right). Each crosses two grey lines behind it (bridges) and two blue lines in front
// of it (gaps and under-bridges), one of each pair across a vertical run.
TEST(LineHops, EveryHopTypeOnOrthogonalAndCurvedLines)
{
    const qint32 types[] = {1, 2, 3, 4, 101, 102, 103, 104, 105, 106};
    constexpr qreal kColumn = 260;
    constexpr qreal kRow = 70;
    HopCanvas f;
    QList<Graphic*> drawn;
    const auto crossing = [&](QPointF a, QPointF b, bool inFront) {
        LineGraphic* l = f.addLine({a, b}, LineHopShapes::NoHops, 1);
        l->lineElement()->setColor(inFront ? Color::colorWithDeviceRed(0.2, 0.4, 0.9) : Color::colorWithDeviceWhite(0.6));
        return l;
    };
    for (int row = 0; row < int(std::size(types)); ++row) {
        for (int column = 0; column < 2; ++column) {
            const QPointF o(10 + column * kColumn, 10 + row * kRow);
            QList<Graphic*> behind, front;
            behind << crossing(o + QPointF(60, 0), o + QPointF(60, 60), false)
                   << crossing(o + QPointF(100, 32), o + QPointF(160, 32), false);
            LineGraphic* hopping;
            if (column == 0) {
                OutlineGraphic* from = f.add(shape(QRectF(o + QPointF(0, 4), QSizeF(20, 16))));
                OutlineGraphic* to = f.add(shape(QRectF(o + QPointF(220, 40), QSizeF(20, 16))));
                hopping = f.addLine({o + QPointF(10, 12), o + QPointF(230, 48)}, types[row], 1.5,
                                    LineStyleElement::OrthogonalLine);
                attachTail(hopping, from);
                attachHead(hopping, to);
                drawn << from << to;
            } else {
                hopping = f.addLine({o + QPointF(10, 12), o + QPointF(130, 24), o + QPointF(230, 48)}, types[row], 1.5,
                                    LineStyleElement::CurvedLine);
            }
            front << crossing(o + QPointF(180, 0), o + QPointF(180, 60), true)
                  << crossing(o + QPointF(100, 40), o + QPointF(160, 40), true);
            drawn << behind << hopping << front;
        }
    }
    const QImage image = PaintTest::paint(QSize(int(20 + 2 * kColumn), int(20 + std::size(types) * kRow)), 1,
                                          [&](KMAbstractDrawingView& view) {
                                              for (Graphic* g : drawn)
                                                  g->drawInView(&view);
                                          });
    EXPECT_TRUE(TestSupport::matchesReferenceImage(
        image, TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("line-hops.png"))));
}

} // namespace LineHopsTest
