/*
 * Checks a graphic's bounds, rotation, transforms and undoable properties, and its ties to
 * connections, layers and groups. OnCanvas inserts a RecordingGraphic and then empties the undo
 * history and the list of heard changes, so what a test finds there comes from its own edits. The
 * case tables use a fresh graphic for each row. Bracketed edits call startBoundsManipulation, the
 * setters and stopBoundsManipulation in that order inside an UndoStep, whose scope ends before
 * undo is called.
 */
#include "CanvasTestSupport.h"
#include "LogCapture.h"

#include "graphics/Connection.h"

#include "Foundation/AttributedString.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <limits>

using namespace CanvasTest;

namespace {

// Records the bits of every change it announces.
class RecordingGraphic : public Graphic {
public:
    void didChange(qint32 bits) override
    {
        // Noted before the base class runs, so a further announcement made from there would come
        // later in the list.
        heard.append(bits);
        Graphic::didChange(bits);
    }
    QList<qint32> heard;
};

Ref<RecordingGraphic> recording(const QRectF& bounds)
{
    Ref<RecordingGraphic> g = Graphic::create<RecordingGraphic>();
    g->reallySetBounds(bounds);
    return g;
}

// A graphic on a canvas with a clean undo history.
struct OnCanvas : CanvasFixture {
    explicit OnCanvas(const QRectF& bounds = QRectF(0, 0, 10, 10)) : graphic(recording(bounds))
    {
        // The insertion may itself register undo actions and announce changes, so both records are
        // cleared only after it.
        canvas->insertGraphic(graphic, 0, nullptr);
        undo()->removeAllActions();
        graphic->heard.clear();
    }
    Ref<RecordingGraphic> graphic;
};

// An end attached to a target that records what the target tells it.
class RecordingConnection : public Connection {
public:
    void targetMoved() override { ++moves; }
    void targetDeleted() override { ++deletions; }
    int moves = 0;
    int deletions = 0;
};

} // namespace

TEST(GraphicGeometry, SetBoundsRaisesShrunkSidesToTheMinimumAndPullsFarOriginsBack)
{
    struct Case {
        const char* name;
        bool inGroup;
        QRectF requested;
        QRectF stored;
    };
    // The minimum applies to each side by itself: 20 by 0 becomes 20 by 0.125. It is far smaller
    // inside a group. A far origin is reset to 0 only in the coordinate that is too large, so
    // (2000000, 3) becomes (0, 3).
    const Case cases[] = {
        {"shrunk to nothing at the top level", false, QRectF(0, 0, 0, 0), QRectF(0, 0, 0.125, 0.125)},
        {"shrunk to nothing in a group", true, QRectF(0, 0, 0, 0), QRectF(0, 0, 0.000001, 0.000001)},
        {"wider but flat", false, QRectF(0, 0, 20, 0), QRectF(0, 0, 20, 0.125)},
        {"grown on both sides", false, QRectF(1, 2, 30, 40), QRectF(1, 2, 30, 40)},
        {"far origin", false, QRectF(2000000, 3, 10, 10), QRectF(0, 3, 10, 10)},
        {"far negative origin", false, QRectF(4, -1500000, 10, 10), QRectF(4, 0, 10, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<TestGroup> group = Graphic::create<TestGroup>();
        Ref<Graphic> g = box("g", QRectF(0, 0, 10, 10));
        // Membership has to be in place before setBounds, because it decides which minimum is
        // used.
        if (c.inGroup)
            group->setMembers({g});
        g->setBounds(c.requested);
        EXPECT_EQ(g->bounds(), c.stored);
    }
}

TEST(GraphicGeometry, SetBoundsRefusesNonFiniteValuesAndIgnoresTheCurrentBounds)
{
    OnCanvas f;
    LogCapture log;
    // One infinite side refuses the whole rectangle; the valid height of 5 is not taken over
    // either.
    f.graphic->setBounds(QRectF(0, 0, std::numeric_limits<qreal>::infinity(), 5));
    EXPECT_EQ(f.graphic->bounds(), QRectF(0, 0, 10, 10));
    EXPECT_TRUE(log.lines().contains("ERROR SETTING BOUNDS"));
    // Clears what the refused call may have left, so the checks below concern only the second
    // call.
    f.undo()->removeAllActions();
    f.graphic->heard.clear();
    f.graphic->setBounds(QRectF(0, 0, 10, 10));
    EXPECT_TRUE(f.graphic->heard.isEmpty());
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(GraphicGeometry, OneBracketedEditIsOneAnnouncementAndOneUndoStep)
{
    struct Case {
        const char* name;
        QRectF to;
        float rotation;
        qint32 announced;
    };
    // A changed origin announces GraphicChangedOffset, a changed size or angle GraphicChangedAll,
    // and an edit that does both combines the bits.
    const Case cases[] = {
        {"moved only", QRectF(5, 5, 10, 10), 0, GraphicChangedOffset},
        {"resized in place", QRectF(0, 0, 30, 10), 0, GraphicChangedAll},
        {"moved and resized", QRectF(5, 5, 30, 10), 0, GraphicChangedAll | GraphicChangedOffset},
        {"turned only", QRectF(0, 0, 10, 10), 30, GraphicChangedAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnCanvas f;
        {
            // Lives in its own block, so the step is closed before the undo below.
            UndoStep step(f.document.get());
            f.graphic->startBoundsManipulation();
            // This rectangle must leave no trace: a single undo has to return to (0, 0, 10, 10),
            // not to (1, 1, 2, 2).
            f.graphic->setBounds(QRectF(1, 1, 2, 2)); // an intermediate step of a drag
            f.graphic->setBounds(c.to);
            if (c.rotation != 0)
                f.graphic->setRotation(c.rotation);
            // Cleared after the setters, so the first entry checked below comes from
            // stopBoundsManipulation.
            f.graphic->heard.clear();
            f.graphic->stopBoundsManipulation();
        }
        ASSERT_FALSE(f.graphic->heard.isEmpty());
        EXPECT_EQ(f.graphic->heard.first(), c.announced);
        EXPECT_EQ(f.graphic->bounds(), c.to);
        f.undo()->undo();
        EXPECT_EQ(f.graphic->bounds(), QRectF(0, 0, 10, 10));
        // The same undo takes back the turn along with the bounds.
        EXPECT_EQ(f.graphic->rotation(), 0);
        f.undo()->redo();
        EXPECT_EQ(f.graphic->bounds(), c.to);
        EXPECT_EQ(f.graphic->rotation(), c.rotation);
    }
}

TEST(GraphicGeometry, AnEditThatEndsWhereItStartedAnnouncesNothing)
{
    OnCanvas f;
    f.graphic->startBoundsManipulation();
    f.graphic->setBounds(QRectF(4, 4, 10, 10));
    // Back at the starting bounds: what counts is the difference between start and end, not that
    // setters ran in between.
    f.graphic->setBounds(QRectF(0, 0, 10, 10));
    f.graphic->heard.clear();
    f.graphic->stopBoundsManipulation();
    EXPECT_TRUE(f.graphic->heard.isEmpty());
}

TEST(GraphicGeometry, RotationIsNormalisedAndAnUnchangedAngleDoesNothing)
{
    // Whole turns are added or removed until the angle lies from 0 up to, but not including, 360:
    // -450 + 720 = 270, and 405.5 - 360 = 45.5.
    const std::pair<float, float> cases[] = {{-90, 270}, {720, 0}, {360, 0}, {-450, 270}, {405.5f, 45.5f}};
    for (const auto& [given, stored] : cases) {
        SCOPED_TRACE(given);
        OnCanvas f;
        f.graphic->setRotation(given);
        EXPECT_FLOAT_EQ(f.graphic->rotation(), stored);
        // 720 and 360 come down to 0, the angle the graphic already has, so there is nothing to
        // announce or undo.
        if (stored == 0) {
            EXPECT_TRUE(f.graphic->heard.isEmpty());
            EXPECT_FALSE(f.undo()->canUndo());
        } else {
            EXPECT_TRUE(f.graphic->heard.contains(GraphicChangedAll));
        }
    }
}

TEST(GraphicGeometry, TransformsMapUnitHandlesAndUnturnCanvasPoints)
{
    Ref<Graphic> g = box("g", QRectF(10, 20, 40, 20));
    // Unit handles are measured from the centre. Here that is (30, 30), and (0.5, 0.5) adds half
    // of 40 and half of 20, giving (50, 40).
    EXPECT_EQ(g->knobTransform().map(QPointF(0.5, 0.5)), QPointF(50, 40));
    EXPECT_EQ(g->inverseTransform().map(QPointF(50, 40)), QPointF(0.5, 0.5));
    EXPECT_TRUE(g->unscaledTransform().isIdentity());
    g->setRotation(90);
    const QPointF corner = g->knobTransform().map(QPointF(0.5, 0.5));
    // A quarter turn changes the offset (20, 10) from the centre into (-10, 20), so the corner
    // moves to (20, 50).
    EXPECT_NEAR(corner.x(), 20, 1e-9);
    EXPECT_NEAR(corner.y(), 50, 1e-9);
    // Takes back only the rotation, so the turned corner returns to its canvas position (50, 40)
    // and not to unit coordinates.
    const QPointF back = g->unscaledTransform().map(corner);
    EXPECT_NEAR(back.x(), 50, 1e-9);
    EXPECT_NEAR(back.y(), 40, 1e-9);
    EXPECT_NEAR(g->frame().width(), 20, 1e-4);
    EXPECT_NEAR(g->frame().height(), 40, 1e-4);
    // A flat graphic keeps its handles apart.
    g->reallySetBounds(QRectF(0, 0, 0, 10));
    // A determinant other than 0 means that the transform can still be inverted, although the
    // width is 0.
    EXPECT_NE(g->knobTransform().determinant(), 0);
}

// The position shown to the user is the frame's corner from the canvas origin.
TEST(GraphicGeometry, TheDisplayPositionIsTheFrameCornerFromTheCanvasOrigin)
{
    Ref<Graphic> loose = box("loose", QRectF(10, 20, 40, 20));
    EXPECT_EQ(loose->displayPosition(), QPointF(10, 20)) << "off a canvas";

    CanvasFixture f;
    Ref<Graphic> g = box("g", QRectF(10, 20, 40, 20));
    f.canvas->addGraphicToLayerIndex(g, 0);
    f.canvas->setCanvasOrigin(QPointF(100, -50));
    // The origin is subtracted from the corner: 10 - 100 = -90 and 20 + 50 = 70.
    EXPECT_EQ(g->displayPosition(), QPointF(-90, 70));
    g->setRotation(90); // the frame turns to 20 wide and 40 high about the centre (30, 30)
    // The turned frame starts half its size before the centre, at (30 - 10, 30 - 20) = (20, 10).
    EXPECT_NEAR(g->displayPosition().x(), 20 - 100, 1e-4);
    EXPECT_NEAR(g->displayPosition().y(), 10 + 50, 1e-4);
}

TEST(GraphicGeometry, MovesAndCentringGoThroughTheBoundsSetter)
{
    Ref<Graphic> g = box("g", QRectF(0, 0, 10, 20));
    g->moveBy(3, 4);
    EXPECT_EQ(g->bounds(), QRectF(3, 4, 10, 20));
    // Keeps the size and moves the origin by half of it, to (-5, -10).
    g->setCenterPoint(QPointF(0, 0));
    EXPECT_EQ(g->bounds(), QRectF(-5, -10, 10, 20));
    // Sets centre and size together: 100 - 2 = 98 and 100 - 3 = 97.
    g->setCenter(QPointF(100, 100), QSizeF(4, 6));
    EXPECT_EQ(g->bounds(), QRectF(98, 97, 4, 6));
    g->setIsLocked(true);
    EXPECT_FALSE(g->isMovable());
}

TEST(GraphicProperties, SettersRegisterTheirInverseAndSkipUnchangedValues)
{
    struct Case {
        const char* name;
        std::function<void(Graphic&)> change;
        std::function<bool(const Graphic&)> changed;
    };
    // Each change moves away from the initial value, so the predicate must be false again after
    // undo and true after redo.
    const Case cases[] = {
        {"lock", [](Graphic& g) { g.setIsLocked(true); }, [](const Graphic& g) { return g.isLocked(); }},
        {"grid edges", [](Graphic& g) { g.setGridEdges(false); }, [](const Graphic& g) { return !g.gridEdges(); }},
        {"connections", [](Graphic& g) { g.setAllowConnections(false); }, [](const Graphic& g) { return !g.allowConnections(); }},
        {"layout length", [](Graphic& g) { g.setLineLength(72.0); }, [](const Graphic& g) { return g.lineLength().isValid(); }},
        {"notes", [](Graphic& g) { g.setNotes(AttributedString(QStringLiteral("n"))); },
         [](const Graphic& g) { return g.notes().length() == 1; }},
        {"user data", [](Graphic& g) { g.setUserData(QVariantMap{{"k", "v"}}); },
         [](const Graphic& g) { return !g.userData().isEmpty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnCanvas f;
        c.change(*f.graphic);
        EXPECT_TRUE(c.changed(*f.graphic));
        ASSERT_TRUE(f.undo()->canUndo());
        f.undo()->undo();
        EXPECT_FALSE(c.changed(*f.graphic));
        f.undo()->redo();
        EXPECT_TRUE(c.changed(*f.graphic));
    }
    // A new graphic is given the values it already has, so neither an undo action nor an
    // announcement may result.
    OnCanvas f;
    f.graphic->setIsLocked(false);
    f.graphic->setGridEdges(true);
    f.graphic->setAllowConnections(true);
    EXPECT_FALSE(f.undo()->canUndo());
    EXPECT_TRUE(f.graphic->heard.isEmpty());
}

TEST(GraphicProperties, UserDataKeepsStringsAndRefusesWhatIsNotADictionary)
{
    OnCanvas f;
    f.graphic->setUserData(QVariantMap{{"name", "box"}, {"weight", 3}, {"flag", true}});
    // Values are stored as strings: 3 becomes "3" and true becomes "1".
    EXPECT_EQ(f.graphic->userData(), (QVariantMap{{"name", "box"}, {"weight", "3"}, {"flag", "1"}}));
    LogCapture log;
    f.graphic->setUserData(QVariant(42));
    EXPECT_EQ(f.graphic->userData().value("name"), "box");
    // Asserted, because first() below needs a list that is not empty.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first(), "Failed to set user data on object #" + QString::number(f.graphic->uniqueID())
                                       + ".  Value was not a dictionary.");
    // An empty dictionary is still a dictionary, so it is accepted and clears the data.
    f.graphic->setUserData(QVariantMap());
    EXPECT_TRUE(f.graphic->userData().isEmpty());
}

TEST(GraphicProperties, AMemberLeavingItsGroupLandsOnTheGroupsLayer)
{
    CanvasFixture f;
    const Ref<Graphic> member = box("m");
    const Ref<TestGroup> group = groupOnCanvas(f, member);
    KMLayer* layer = group->layer();
    ASSERT_NE(layer, nullptr);
    // Cleared first, so the layer found afterwards must result from leaving the group.
    member->setLayer(nullptr);
    member->setGroup(nullptr);
    EXPECT_EQ(member->group(), nullptr);
    EXPECT_EQ(member->layer(), layer);
    EXPECT_NE(member->uniqueID(), 0);
}

TEST(GraphicProperties, DeletingTellsAttachedEndsAndLeavesTheCanvas)
{
    OnCanvas f;
    Ref<RecordingConnection> a = makeRef<RecordingConnection>();
    Ref<RecordingConnection> b = makeRef<RecordingConnection>();
    f.graphic->addConnection(a);
    f.graphic->addConnection(b);
    // Attaching the same connection again adds no second entry, so it is also told of the deletion
    // only once.
    f.graphic->addConnection(a);
    EXPECT_EQ(f.graphic->connections().size(), 2);
    f.graphic->deleteGraphic();
    EXPECT_EQ(a->deletions, 1);
    EXPECT_EQ(b->deletions, 1);
    EXPECT_TRUE(f.graphic->connections().isEmpty());
    EXPECT_EQ(f.canvas->graphicCount(), 0);
}

TEST(GraphicProperties, GroupAncestryAnswersForTheOutermostGroup)
{
    Ref<TestGroup> outer = Graphic::create<TestGroup>();
    Ref<TestGroup> inner = Graphic::create<TestGroup>();
    Ref<Graphic> member = box("m");
    inner->setMembers({member});
    outer->setMembers({inner});
    inner->reallySetBounds(QRectF(0, 0, 20, 40));
    inner->reallySetRotation(30);
    EXPECT_EQ(member->greatestAncestor(), outer.get());
    EXPECT_EQ(outer->greatestAncestor(), outer.get());
    // Centre and rotation come from the nearest group, inner, whose bounds of 20 by 40 put the
    // centre at (10, 20). Only greatestAncestor climbs to the top.
    EXPECT_EQ(member->centerOfContainingGroup(), QPointF(10, 20));
    EXPECT_FLOAT_EQ(member->rotationOfContainingGroup(), 30);
    // Outer is in no group, so it answers with the default point.
    EXPECT_EQ(outer->centerOfContainingGroup(), QPointF());
    EXPECT_EQ(member->minimumSize(), QSizeF(0.000001, 0.000001));
    EXPECT_EQ(outer->minimumSize(), QSizeF(0.125, 0.125));
}
