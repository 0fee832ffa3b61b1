/*
 * Checks how a graphic places its magnets, hands them to line ends and keeps the two in step
 * through edits, flips, undo and archiving. A magnet is given in unit space, mapped to the canvas
 * by the graphic's transform and pulled onto the outline if it falls outside. Ends refer to
 * magnets by a one-based number, where 0 stands for the whole outline and n for the magnet at
 * index n - 1. Plain ellipses serve the geometry tests; NumberedEnds connects ends to one on a
 * canvas, and clears the undo stack last so that later undo checks see just the edit under test.
 */
#include "CanvasTestSupport.h"
#include "MagneticTestSupport.h"

#include "archiving/PropertyListExportContext.h"
#include "archiving/PropertyListImportContext.h"
#include "graphics/ConnectionMagnet.h"
#include "graphics/RenderingView.h"
#include "lines/KMLabelConnection.h"

#include "TestSupport.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace CanvasTest;
using namespace MagneticTest;

namespace {

// The empty override makes a reversed offset have no effect, since the tests look at nothing but
// this end's number.
class LabelEnd : public KMLabelConnection {
public:
    void fixReversedOffset(const QPointF&) override {}
};

// Unit space has its origin at the centre of the bounds and runs from -0.5 to 0.5 along each side.
// On bounds of 0 to 100, (0.5, 0) is therefore the canvas point (100, 50).
Ref<ConnectionMagnet> unitMagnet(qreal u, qreal v)
{
    return makeRef<ConnectionMagnet>(QPointF(u, v));
}

// Collects the unit positions in list order, so comparing two results shows a magnet that moved as
// well as one that changed places.
QList<QPointF> unitLocations(KMMagneticGraphic& graphic)
{
    QList<QPointF> locations;
    for (const Ref<ConnectionMagnet>& m : graphic.magnets())
        locations.append(m->magnetLocation());
    return locations;
}

// Compares each axis by itself. The default tolerance suits positions computed directly; callers
// widen it for points found by crossing a line with the outline.
void expectPointNear(QPointF actual, QPointF expected, qreal tolerance = 0.01)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// An ellipse on a canvas with four magnets and ends numbered 0 to 4 plus a label end on 2.
struct NumberedEnds : CanvasFixture {
    NumberedEnds()
    {
        graphic = ellipse();
        canvas->insertGraphic(graphic, 0, nullptr);
        graphic->setMagnets({unitMagnet(0.5, 0), unitMagnet(0, 0.5), unitMagnet(-0.5, 0), unitMagnet(0, -0.5)});
        line = Graphic::create<DependentGraphic>();
        // The index in ends equals the starting number, so a later list such as {0, 1, 3, 4, 5}
        // shows at once which ends were renumbered.
        for (qint32 n = 0; n <= 4; ++n) {
            ends.append(makeRef<Connection>(graphic.get(), n));
            ends.last()->connect(line.get());
        }
        // The label end shares number 2 with ends[2], so one edit shows how the two kinds of end
        // differ.
        label = makeRef<LabelEnd>();
        label->setTarget(graphic.get());
        label->setTargetInfo(2);
        label->connect(line.get());
        // Must stay last: whatever the setup registered would otherwise be undone along with, or
        // instead of, the edit a test makes.
        undo()->removeAllActions();
    }
    // Leaves the label end out, so tests check its number separately.
    QList<qint32> numbers() const
    {
        QList<qint32> list;
        for (const Ref<Connection>& end : ends)
            list.append(end->targetInfo());
        return list;
    }
    Ref<EllipseGraphic> graphic;
    Ref<DependentGraphic> line;
    QList<Ref<Connection>> ends;
    Ref<LabelEnd> label;
};

// Strokes its outline and draws its magnets.
class DrawnEllipse : public EllipseGraphic {
public:
    void drawInView(KMAbstractDrawingView* view) override
    {
        view->painter()->setPen(QPen(Qt::black, 1));
        view->painter()->drawPath(solidPath()->toQPainterPath());
        // Drawn after the outline so that the magnets lie on top of the stroke.
        drawMagnetsInView(view);
    }
};

// A view over which an end is being dragged onto one magnet.
class TargetingView : public RenderingView {
public:
    using RenderingView::RenderingView;
    Graphic* targetGraphic() const override { return target; }
    qint32 targetInfo() const override { return info; }
    // Not owned; the graphic must outlive the drawing done with this view.
    Graphic* target = nullptr;
    // One-based like an end's number, so 2 names the magnet at index 1.
    qint32 info = 0;
};

} // namespace

// The limit holds for each axis by itself: 0.25 against 0.255 differs by 0.005 and is equal, while
// 0.02 on either x or y alone is enough to tell two magnets apart.
TEST(ConnectionMagnet, EqualWhenUnitLocationsDifferByLessThanOneHundredth)
{
    const struct {
        QPointF a, b;
        bool equal;
    } cases[] = {
        {{0.25, 0.5}, {0.255, 0.5}, true},
        {{0.25, 0.5}, {0.27, 0.5}, false},
        {{0.25, 0.5}, {0.25, 0.52}, false},
        {{-0.5, 0.5}, {-0.5, 0.5}, true},
    };
    for (const auto& c : cases) {
        Ref<ConnectionMagnet> a = makeRef<ConnectionMagnet>(c.a);
        Ref<ConnectionMagnet> b = makeRef<ConnectionMagnet>(c.b);
        b->setActualLocation(QPointF(500, 500)); // canvas positions play no part
        b->setAtEdge(true);
        EXPECT_EQ(a->isEqual(b.get()), c.equal) << c.a.x() << "," << c.a.y() << " vs " << c.b.x() << "," << c.b.y();
    }
    // Comparing with null is allowed and gives false.
    EXPECT_FALSE(unitMagnet(0, 0)->isEqual(nullptr));
}

TEST(KMMagneticGraphic, MagnetsOutsideTheOutlineArePulledOntoItAndMarkedAtEdge)
{
    // Where the line from the centre (50, 50) to the corner meets the circle of radius 50: 50 +
    // 35.36 = 85.36 on both axes. The corner magnet, which maps to (100, 100), is pulled back to
    // there.
    const qreal diagonal = 50 + 50 / std::sqrt(2.0);
    const struct {
        const char* name;
        QPointF unit;
        bool flipped;
        QPointF actual;
        // Set when the magnet had to be moved. One that already lies exactly on the outline keeps
        // false.
        bool atEdge;
    } cases[] = {
        {"on the outline", {0.5, 0}, false, {100, 50}, false},
        {"inside", {0.1, 0.2}, false, {60, 70}, false},
        {"corner", {0.5, 0.5}, false, {diagonal, diagonal}, true},
        {"far outside", {3, 0}, false, {100, 50}, true},
        {"mirrored by the flip", {0.5, 0}, true, {0, 50}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<EllipseGraphic> g = ellipse();
        // Flipped before the magnets are set, so their canvas positions are worked out with the
        // mirrored transform: unit x 0.5 gives 50 - 50 = 0 rather than 100.
        if (c.flipped)
            g->flipHorizontally();
        g->setMagnets({makeRef<ConnectionMagnet>(c.unit)});
        // value() yields a null Ref if the list is empty, which the assertion below reports; at()
        // would be out of range.
        const Ref<ConnectionMagnet> m = g->magnets().value(0);
        ASSERT_TRUE(m);
        expectPointNear(m->actualLocation(), c.actual);
        EXPECT_EQ(m->atEdge(), c.atEdge);
    }

    // Without an outline the bounds stand in.
    Ref<KMMagneticGraphic> plain = Graphic::create<KMMagneticGraphic>();
    plain->reallySetBounds(QRectF(0, 0, 100, 100));
    expectPointNear(plain->constrainedLocationForPossibleMagnetLocation(QPointF(300, 50)), QPointF(100, 50));
    // (99, 99) is about 69 from the centre and would lie outside an ellipse in these bounds. It
    // stays put, which shows that the rectangle is what counts here.
    expectPointNear(plain->constrainedLocationForPossibleMagnetLocation(QPointF(99, 99)), QPointF(99, 99));
}

// An end numbered 0 is free to take any magnet. The choice goes by the angle at the centre between
// the magnet and the outside point: seen from (1000, 50), the magnet at (100, 50) is at 0 degrees
// and the one at (0, 50) at 180. The top and bottom magnets are both at 90, and the tie goes to
// the one later in the list.
TEST(KMMagneticGraphic, AnEndOnTheWholeOutlineTakesTheMagnetFacingTheOutsidePoint)
{
    const struct {
        const char* name;
        QList<QPointF> magnets;
        QPointF outside;
        QPointF chosen;
        bool lineEndsOnMagnet; // else it grazes the outline just before the magnet
    } cases[] = {
        {"from the right", {{0.5, 0}, {-0.5, 0}}, {1000, 50}, {100, 50}, true},
        {"from the left", {{0.5, 0}, {-0.5, 0}}, {-1000, 50}, {0, 50}, true},
        {"equal angles: the later wins", {{0, -0.5}, {0, 0.5}}, {1000, 50}, {50, 100}, false},
        {"equal angles, order swapped", {{0, 0.5}, {0, -0.5}}, {1000, 50}, {50, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<EllipseGraphic> g = ellipse();
        QList<Ref<ConnectionMagnet>> list;
        for (QPointF unit : c.magnets)
            list.append(makeRef<ConnectionMagnet>(unit));
        g->setMagnets(list);
        Ref<Connection> end = makeRef<Connection>(g.get(), 0);
        expectPointNear(g->connectionPointForOutsidePoint(c.outside, end.get()), c.chosen);
        QPointF crossing;
        qreal score = -1;
        EXPECT_TRUE(g->findCrossingFromPoint(&crossing, c.outside, end.get(), false, &score));
        // A line from (1000, 50) to the magnet at (50, 100) meets the circle slightly early, at
        // about (55.25, 99.72). That is 5.25 off in x, hence the tolerance of 6 for the top and
        // bottom magnets.
        expectPointNear(crossing, c.chosen, c.lineEndsOnMagnet ? 0.05 : 6);
        // kNoMagnetScore is what a crossing without a magnet reports, so a lower score shows that
        // a magnet was taken.
        EXPECT_LT(score, KMMagneticGraphic::kNoMagnetScore);
    }
}

TEST(KMMagneticGraphic, CrossingFollowsTheNumberedMagnetOrTheOutline)
{
    Ref<EllipseGraphic> g = ellipse();
    QPointF crossing;
    qreal score = -1;
    // No magnets: the line towards the centre stops on the outline, with the worst score.
    Ref<Connection> outline = makeRef<Connection>(g.get(), 0);
    EXPECT_TRUE(g->findCrossingFromPoint(&crossing, QPointF(1000, 50), outline.get(), false, &score));
    expectPointNear(crossing, QPointF(100, 50), 0.05);
    EXPECT_EQ(score, KMMagneticGraphic::kNoMagnetScore);

    // A magnet inside: an end on it sits on it, scored 0.
    g->setMagnets({unitMagnet(0.25, 0), unitMagnet(0.5, 0.5)});
    Ref<Connection> inner = makeRef<Connection>(g.get(), 1);
    EXPECT_TRUE(g->findCrossingFromPoint(&crossing, QPointF(50, -1000), inner.get(), false, &score));
    // Compared exactly, because the end takes the magnet's own position, 50 + 0.25 * 100 = 75,
    // whatever the direction the line comes from.
    EXPECT_EQ(crossing, QPointF(75, 50));
    EXPECT_EQ(score, 0);
    // A number above the count means the whole outline.
    Ref<Connection> beyond = makeRef<Connection>(g.get(), 9);
    // With two magnets, 9 is treated as 0 and the facing magnet is chosen: (75, 50) lies straight
    // towards (1000, 50), while the corner magnet is 45 degrees away.
    expectPointNear(g->connectionPointForOutsidePoint(QPointF(1000, 50), beyond.get()), QPointF(75, 50));
}

// Inserting at index 1 makes a new magnet 2, so ends on 2, 3 and 4 move up to 3, 4 and 5. Removing
// magnet 2 sends its end to 0 and moves 3 and 4 down to 2 and 3. Ends on 0 and 1 stay as they are
// in both cases.
TEST(KMMagneticGraphic, InsertAndRemoveRenumberTheEndsAndUndoRestoresThem)
{
    const struct {
        const char* name;
        bool insert;
        QList<qint32> after;
    } cases[] = {
        {"insert at index 1", true, {0, 1, 3, 4, 5}},
        // The end on the removed magnet goes to the whole outline rather than onto its neighbour.
        {"remove magnet 2", false, {0, 1, 0, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NumberedEnds f;
        const QList<QPointF> before = unitLocations(*f.graphic);
        {
            // The braces close this step before undo() is called, so the change to the magnets and
            // the renumbering are taken back together.
            UndoStep step(f.document.get());
            if (c.insert)
                f.graphic->insertMagnet(unitMagnet(0.3, 0.3), 1);
            else
                f.graphic->removeMagnet(f.graphic->magnets().at(1).get());
        }
        EXPECT_EQ(f.numbers(), c.after);
        // The label end keeps its number although the magnets behind it have shifted.
        EXPECT_EQ(f.label->targetInfo(), 2);
        EXPECT_EQ(f.graphic->magnets().size(), c.insert ? 5 : 3);

        f.undo()->undo();
        EXPECT_EQ(f.numbers(), (QList<qint32>{0, 1, 2, 3, 4}));
        EXPECT_EQ(unitLocations(*f.graphic), before);
        EXPECT_EQ(f.label->targetInfo(), 2);
        f.undo()->redo();
        EXPECT_EQ(f.numbers(), c.after);
    }
}

TEST(KMMagneticGraphic, EditsReRouteTheEndsAndIgnoreWhatIsNotTheirs)
{
    NumberedEnds f;
    // The line counts how often it is told to move, so a rise shows that the ends were routed
    // again.
    const int moves = f.line->moves;
    f.graphic->setMagnetLocation(QPointF(0.4, 0), 0);
    EXPECT_GT(f.line->moves, moves);
    expectPointNear(f.graphic->magnets().at(0)->actualLocation(), QPointF(90, 50));
    // Positions here are given by zero-based index, so with four magnets 4 is one past the end.
    EXPECT_THROW(f.graphic->setMagnetLocation(QPointF(0, 0), 4), std::out_of_range);

    // Drops what the move registered, so that canUndo() below can be true only if the removal
    // registered something.
    f.undo()->removeAllActions();
    Ref<ConnectionMagnet> stranger = unitMagnet(0.5, 0);
    // Removing a magnet that is not in the list changes nothing and leaves no undo action.
    f.graphic->removeMagnet(stranger.get());
    EXPECT_EQ(f.graphic->magnets().size(), 4);
    EXPECT_FALSE(f.undo()->canUndo());

    // setMagnets keeps the numbers: 3 and 4 now name the whole outline.
    f.graphic->setMagnets({unitMagnet(0, 0), unitMagnet(0.1, 0.1)});
    EXPECT_EQ(f.numbers(), (QList<qint32>{0, 1, 2, 3, 4}));
    EXPECT_EQ(unitLocations(*f.graphic), (QList<QPointF>{{0, 0}, {0.1, 0.1}}));
    f.graphic->setMagnets({});
    EXPECT_TRUE(f.graphic->magnets().isEmpty());
}

// A negative index puts the magnet first and one past the end puts it last, here at 4 behind the
// fixture's four. A new fixture for each case keeps that count.
TEST(KMMagneticGraphic, InsertionIndexIsClampedToTheList)
{
    const struct {
        int index;
        qsizetype landsAt;
    } cases[] = {{-3, 0}, {99, 4}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        NumberedEnds f;
        Ref<ConnectionMagnet> added = unitMagnet(0.2, 0.2);
        f.graphic->insertMagnet(added, c.index);
        EXPECT_EQ(f.graphic->magnets().indexOf(added), c.landsAt);
    }
}

TEST(KMMagneticGraphic, FlipsMirrorTheUnitSpaceAndUndoOnlyAtTopLevel)
{
    CanvasFixture f;
    Ref<EllipseGraphic> g = ellipse(QRectF(0, 0, 100, 40));
    f.canvas->insertGraphic(g, 0, nullptr);
    f.undo()->removeAllActions();
    const QTransform original = g->transform();

    {
        UndoStep step(f.document.get());
        g->flipHorizontally();
    }
    EXPECT_TRUE(g->isFlippedHorizontally());
    // Unflipped, this point would be (100, 20). The flip negates unit x and so mirrors about the
    // middle of the bounds, not about the canvas origin.
    expectPointNear(g->transform().map(QPointF(0.5, 0)), QPointF(0, 20));
    const QTransform mirrored = g->transform();
    g->flipVertically();
    expectPointNear(g->transform().map(QPointF(0, 0.5)), QPointF(50, 0));
    g->flipVertically();
    EXPECT_FALSE(g->isFlippedVertically());
    // Exact equality: flipping there and back must leave no rounding error in the transform.
    EXPECT_EQ(g->transform(), mirrored);
    // Clears the flips made so far, so the undo below meets just the second horizontal flip and
    // returns to the mirrored state.
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        g->flipHorizontally();
    }
    EXPECT_EQ(g->transform(), original); // flipped twice
    f.undo()->undo();
    EXPECT_TRUE(g->isFlippedHorizontally());

    // A member of a group registers nothing: the group's flip is undone whole.
    const Ref<EllipseGraphic> member = ellipse();
    groupOnCanvas(f, member);
    f.undo()->removeAllActions();
    member->flipVertically();
    EXPECT_TRUE(member->isFlippedVertically());
    EXPECT_FALSE(f.undo()->canUndo());
}

// The transform of an unturned graphic is made without multiplying matrices: it must map every
// unit point to exactly what the product of its flips and its handle transform gives, so that
// line ends land where they always did.
TEST(KMMagneticGraphic, UnturnedTransformIsTheProductOfFlipsAndHandlesExactly)
{
    // Fractions such as 1e5 / 3 have no exact binary form and would show a different order of
    // rounding; empty and flat bounds cover zero scales. The last case is turned by 30 degrees, so
    // the general route is held to the same result.
    const struct {
        QRectF bounds;
        bool flipH;
        bool flipV;
        float rotation;
    } cases[] = {
        {{0, 0, 100, 40}, false, false, 0},
        {{-17.25, 3.1, 72, 36}, true, false, 0},
        {{1e5 / 3, -2e4 / 7, 0.1, 1e3 / 3}, false, true, 0},
        {{12, 12, 1, 1}, true, true, 0},
        {{5, 9, 0, 0}, true, false, 0},
        {{0.3, 0.7, 45, 0}, false, true, 30},
    };
    for (const auto& test : cases) {
        Ref<EllipseGraphic> g = ellipse(test.bounds);
        g->reallySetBounds(test.bounds);
        if (test.flipH)
            g->flipHorizontally();
        if (test.flipV)
            g->flipVertically();
        g->reallySetRotation(test.rotation);
        // QTransform applies the left factor first, so the flip acts in unit space before the
        // handles place the result on the canvas. Swapped, it would mirror about the canvas
        // origin.
        const QTransform product = QTransform::fromScale(test.flipH ? -1 : 1, test.flipV ? -1 : 1) * g->knobTransform();
        const QTransform made = g->transform();
        EXPECT_EQ(made, product) << qPrintable(QStringLiteral("%1 %2").arg(test.bounds.x()).arg(test.rotation));
        for (const QPointF unit : {QPointF(0, 0), QPointF(0.5, -0.5), QPointF(-0.5, 0.25), QPointF(1 / 3.0, 0.1)}) {
            const QPointF a = made.map(unit);
            const QPointF b = product.map(unit);
            // QPointF's own comparison is fuzzy, so the coordinates are compared one by one to
            // demand identical values.
            EXPECT_TRUE(a.x() == b.x() && a.y() == b.y()) << unit.x() << "," << unit.y();
        }
    }
}

TEST(KMMagneticGraphic, EndsDroppedOnAMagnetTakeItsNumberElsewhereTheOutline)
{
    Ref<EllipseGraphic> g = ellipse();
    g->setMagnets({unitMagnet(0.5, 0), unitMagnet(0, 0.5)});
    const struct {
        const char* name;
        QPointF point;
        bool attaches;
        qint32 info;
    } cases[] = {
        {"on magnet 2", {51, 99}, true, 2},
        {"near magnet 1, within reach", {97, 53}, true, 1},
        {"inside, off the magnets", {50, 50}, true, 0},
        {"outside the drawing bounds", {150, 50}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at -1 so that a call which never writes the number cannot pass for the whole
        // outline, 0.
        qint32 info = -1;
        Graphic* target = g->canConnectAtPoint(c.point, &info, 1.0f, 0);
        EXPECT_EQ(target == g.get(), c.attaches);
        // The number means something only when the drop is accepted.
        if (c.attaches) {
            EXPECT_EQ(info, c.info);
        }
    }
    // The point is exactly 4 from the magnet at (100, 50), so a distance equal to the reach
    // already misses.
    EXPECT_EQ(g->magnetUnderPoint(QPointF(104, 50), 1.0f), -1); // reach is (7 + 1) / 2 = 4 points

    g->setAllowConnections(false);
    qint32 info = -1;
    EXPECT_EQ(g->canConnectAtPoint(QPointF(50, 50), &info, 1.0f, 0), nullptr);
    // Turning connections off refuses drops, but an end can still be made directly. It keeps the
    // number it is given and belongs to no line until connect() is called.
    Ref<Connection> made = g->newConnectionAtPoint(QPointF(0, 0), 2);
    EXPECT_EQ(made->target(), g.get());
    EXPECT_EQ(made->targetInfo(), 2);
    EXPECT_FALSE(made->isConnected());
}

// A flip is written just when it is on, so the loaded VFlip of NO disappears on the next save
// while HFlip comes back as YES. Magnets are stored as unit points, in list order because the
// ends' numbers depend on it.
TEST(KMMagneticGraphic, ArchiveKeepsFlipsAndMagnetsInOrderAndWritesNothingForDefaults)
{
    CanvasFixture f;
    Ref<PropertyListExportContext> out = makeRef<PropertyListExportContext>(f.document.get());
    Ref<PropertyListImportContext> in = makeRef<PropertyListImportContext>();

    Ref<EllipseGraphic> plain = ellipse();
    const QVariantMap bare = plain->propertyListRepresentation(out.get());
    EXPECT_FALSE(bare.contains("HFlip"));
    EXPECT_FALSE(bare.contains("VFlip"));
    EXPECT_FALSE(bare.contains("Magnets"));

    const QVariantMap loaded{{"Bounds", "{{0, 0}, {100, 100}}"},
                             {"HFlip", "YES"},
                             {"VFlip", "NO"},
                             {"Magnets", QVariantList{"{0.5, 0}", "{-0.5, 0}"}}};
    Ref<EllipseGraphic> read = Graphic::create<EllipseGraphic>();
    read->loadPropertyListRepresentation(loaded, in.get());
    EXPECT_TRUE(read->isFlippedHorizontally());
    EXPECT_FALSE(read->isFlippedVertically());
    EXPECT_EQ(unitLocations(*read), (QList<QPointF>{{0.5, 0}, {-0.5, 0}}));

    const QVariantMap written = read->propertyListRepresentation(out.get());
    EXPECT_EQ(written.value("HFlip"), "YES");
    EXPECT_FALSE(written.contains("VFlip"));
    EXPECT_EQ(written.value("Magnets"), (QVariantList{"{0.5, 0}", "{-0.5, 0}"}));
}

TEST(KMMagneticGraphic, DrawsEachMagnetAndThrobsTheOneAnEndWouldTake)
{
    CanvasFixture f;
    Ref<DrawnEllipse> g = Graphic::create<DrawnEllipse>();
    g->reallySetBounds(QRectF(10, 10, 100, 60));
    g->setMagnets({unitMagnet(0.5, 0), unitMagnet(0, 0.5), unitMagnet(-0.5, -0.5)});
    f.canvas->insertGraphic(g, 0, nullptr);

    TargetingView view(2.0);
    view.target = g.get();
    view.info = 2;
    const QImage drawn = view.imageOfModel(f.canvas.get(), QRectF(0, 0, 120, 80));
    EXPECT_TRUE(TestSupport::matchesReferenceImage(drawn, TestSupport::dataPath(MORVANE_TEST_DATA, "magnets.png")));

    g->setAllowConnections(false);
    const QImage without = view.imageOfModel(f.canvas.get(), QRectF(0, 0, 120, 80));
    // With connections off the magnets are not drawn, so the two images must differ.
    EXPECT_GT(TestSupport::imageDifference(drawn, without), 0.001);
    // Each magnet's ring is magenta, centred on its place; the corner magnet was pulled onto the
    // outline towards the centre.
    const auto magentaNear = [&drawn](QPointF canvasPoint) {
        // The view draws at twice the canvas scale, so (110, 40) is looked for around pixel (220,
        // 80). The search reaches 6 pixels, or 3 canvas units, to each side.
        const QPoint centre = (canvasPoint * 2).toPoint();
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx) {
                const QColor c = drawn.pixelColor(centre + QPoint(dx, dy));
                // Loose limits, so that pixels blended with the background by antialiasing still
                // count.
                if (c.red() > 180 && c.blue() > 180 && c.green() < 100)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(magentaNear(QPointF(110, 40)));
    EXPECT_TRUE(magentaNear(QPointF(60, 70)));
    // The corner at (10, 10) is pulled to about (24.64, 18.79), on the ellipse with radii 50 and
    // 30 about (60, 40).
    EXPECT_TRUE(magentaNear(QPointF(60 - 50 / std::sqrt(2.0), 40 - 30 / std::sqrt(2.0))));
    // The centre has no magnet; finding magenta here would mean that the search above accepts too
    // much.
    EXPECT_FALSE(magentaNear(QPointF(60, 40)));
}
