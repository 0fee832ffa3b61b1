/*
 * Exercises how groups are formed, taken apart, collapsed, connected to, visited and archived,
 * largely by comparing labels listed front-most first, with G standing for a group. groupGraphics
 * moves graphics out of the one container they share, canvas or group, into a new group put in
 * their place; ungroup and removeGraphic lead back the other way. After such a step the order of
 * labels and the members' group() pointers must agree, also after undo and redo. Archiving is
 * tested in two passes: members are created from the property list, then restored.
 */
#include "GroupTestSupport.h"

#include "archiving/PropertyListImportContext.h"
#include "graphics/Connection.h"
#include "graphics/GraphicClassRegistry.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace GroupTest;
using CanvasTest::UndoStep;

namespace {

Group* enclosingGroupOf(Graphic* g)
{
    return dynamic_cast<Group*>(g->group());
}

Group* groupAtIndex(KMModel* canvas, int index)
{
    return dynamic_cast<Group*>(canvas->graphicAtIndex(index));
}

} // namespace

TEST(Group, GroupingTakesTheFrontMostPlaceAndCanvasOrderAndUndoesInOneStep)
{
    SquaresOnCanvas f("ABCD");
    Ref<Group> made;
    {
        UndoStep step(f.document.get());
        // C is passed before B because the argument's order must not count: members follow the
        // canvas order, and the group takes index 1, the place of B, the front-most of the two.
        made = Group::groupGraphics({f[2], f[1]});
    }
    ASSERT_TRUE(made);
    EXPECT_EQ(f.onCanvas(), QStringList({"A", "G", "D"}));
    EXPECT_EQ(memberLabels(made->graphics()), QStringList({"B", "C"}));
    EXPECT_EQ(f[1]->group(), made.get());
    EXPECT_EQ(f[1]->layer(), made->layer());
    EXPECT_EQ(made->bounds(), QRectF(100, 0, 200, 100));

    f.undo()->undo();
    EXPECT_EQ(f.onCanvas(), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(f[1]->group(), nullptr);
    EXPECT_EQ(f[2]->group(), nullptr);

    f.undo()->redo();
    EXPECT_EQ(f.onCanvas(), QStringList({"A", "G", "D"}));
    // The redone group is looked up on the canvas rather than compared with made, so redo is not
    // held to putting back the same object.
    EXPECT_EQ(enclosingGroupOf(f[1]), groupAtIndex(f.canvas.get(), 1));
    EXPECT_EQ(memberLabels(groupAtIndex(f.canvas.get(), 1)->graphics()), QStringList({"B", "C"}));
}

TEST(Group, UngroupingPutsTheMembersInTheGroupsPlaceAndUndoesInOneStep)
{
    SquaresOnCanvas f("ABCD");
    Ref<Group> made = Group::groupGraphics({f[1], f[2]});
    f.undo()->removeAllActions();
    QList<Ref<Graphic>> released;
    {
        UndoStep step(f.document.get());
        released = made->ungroup();
    }
    EXPECT_EQ(memberLabels(released), QStringList({"C", "B"})); // back-most first
    EXPECT_EQ(f.onCanvas(), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(f[1]->group(), nullptr);
    EXPECT_EQ(f[1]->layer(), f.canvas->layers().first().get());

    f.undo()->undo();
    EXPECT_EQ(f.onCanvas(), QStringList({"A", "G", "D"}));
    // Here undo must bring back the same object, since made is still held and the members' group()
    // is compared with it.
    EXPECT_EQ(groupAtIndex(f.canvas.get(), 1), made.get());
    EXPECT_EQ(memberLabels(made->graphics()), QStringList({"B", "C"}));
    EXPECT_EQ(f[2]->group(), made.get());
    EXPECT_NE(f[2]->model(), nullptr); // back on the canvas with the group, so its edits undo
}

TEST(Group, GroupingAndUngroupingInsideAGroupKeepTheMemberIndex)
{
    SquaresOnCanvas f("ABCD");
    Ref<Group> outer = Group::groupGraphics({f[0], f[1], f[2], f[3]});
    f.undo()->removeAllActions();
    Ref<Group> inner;
    {
        UndoStep step(f.document.get());
        inner = Group::groupGraphics({f[3], f[1]});
    }
    EXPECT_EQ(memberLabels(outer->graphics()), QStringList({"A", "G", "C"}));
    EXPECT_EQ(memberLabels(inner->graphics()), QStringList({"B", "D"}));
    EXPECT_EQ(inner->group(), outer.get());
    EXPECT_EQ(f[3]->group(), inner.get());

    f.undo()->undo();
    EXPECT_EQ(memberLabels(outer->graphics()), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(f[3]->group(), outer.get());

    f.undo()->redo();
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        // Unlike at the top level, where ungroup returned C before B, the list here is front-most
        // first.
        EXPECT_EQ(memberLabels(inner->ungroup()), QStringList({"B", "D"}));
    }
    // Both members go in at inner's position 1, so D ends up ahead of C instead of back in its old
    // place behind it.
    EXPECT_EQ(memberLabels(outer->graphics()), QStringList({"A", "B", "D", "C"}));
    EXPECT_EQ(f[1]->group(), outer.get());
}

TEST(Group, GraphicsOfDifferentContainersRepeatsAndNullsAreRefusedBeforeAnythingChanges)
{
    SquaresOnCanvas f("ABCD");
    SquaresOnCanvas other("XY");
    Ref<Group> ab = Group::groupGraphics({f[0], f[1]});
    f.undo()->removeAllActions();

    // Mixed containers come in both orders and null in both places, so that a refusal cannot hinge
    // on which graphic is looked at first.
    const QList<QList<Graphic*>> mixed = {
        {f[0], f[2]},      // a member of a group with a top-level graphic
        {f[2], f[0]},      // the same, the top-level one taken first
        {f[2], other[0]},  // the top levels of two canvases
        {f[2], f[3], f[2]}, // a top-level graphic twice
        {f[0], f[0]},      // a member of a group twice
        {nullptr, f[2]},   // a missing graphic first
        {f[2], nullptr},   // and later
    };
    for (const QList<Graphic*>& graphics : mixed) {
        EXPECT_THROW(Group::groupGraphics(graphics), std::invalid_argument);
        EXPECT_EQ(f.onCanvas(), QStringList({"G", "C", "D"}));
        EXPECT_EQ(memberLabels(ab->graphics()), QStringList({"A", "B"}));
        EXPECT_EQ(f[2]->group(), nullptr);
        EXPECT_EQ(other.onCanvas(), QStringList({"X", "Y"}));
    }
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(Group, LockedGraphicsAreNotGrouped)
{
    SquaresOnCanvas f("AB");
    f[0]->setIsLocked(true);
    f[1]->setIsLocked(true);
    // Locked graphics give a null Ref instead of the exception used for mixed containers, so a
    // caller has to test the result.
    EXPECT_FALSE(Group::groupGraphics({f[0], f[1]}));
    EXPECT_EQ(f.onCanvas(), QStringList({"A", "B"}));
}

TEST(Group, RemovingMembersCollapsesOrDeletesTheGroup)
{
    struct Case {
        const char* members;
        QList<int> removed;
        QStringList canvasAfter;
    };
    const Case cases[] = {
        {"ABC", {1}, {"X", "G", "Z"}},       // two left: still a group
        {"AB", {0}, {"X", "B", "Z"}},        // one left: it takes the group's place
        {"AB", {0, 1}, {"X", "B", "Z"}},     // the survivor is no member any more
        {"ABC", {2, 0}, {"X", "B", "Z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        SquaresOnCanvas f(QStringLiteral("X%1Z").arg(QLatin1String(c.members)));
        QList<Graphic*> members;
        for (int i = 1; i <= int(qstrlen(c.members)); ++i)
            members.append(f[i]);
        Ref<Group> group = Group::groupGraphics(members);
        // With {0, 1}, removing A leaves B alone and B takes the group's place. The second call
        // then reaches a group that has left the canvas and is still held by the Ref; it must not
        // take B off the canvas.
        for (int k : c.removed)
            group->removeGraphic(f[k + 1]);
        EXPECT_EQ(f.onCanvas(), c.canvasAfter);
        for (int k : c.removed)
            EXPECT_EQ(f[k + 1]->group(), nullptr);
    }
}

TEST(Group, ASingleMemberInsideAGroupTakesTheGroupsPlaceThere)
{
    SquaresOnCanvas f("ABC");
    Ref<Group> outer = Group::groupGraphics({f[0], f[1], f[2]});
    Ref<Group> inner = Group::groupGraphics({f[1], f[2]});
    inner->removeGraphic(f[2]);
    // inner has collapsed by now and A belongs to outer, so this call must not take A out of
    // outer.
    inner->removeGraphic(f[0]); // not a member: nothing
    EXPECT_EQ(memberLabels(outer->graphics()), QStringList({"A", "B"}));
    EXPECT_EQ(f[1]->group(), outer.get());
    EXPECT_TRUE(inner->graphics().isEmpty());
}

TEST(Group, UngroupingReleasesLinesAttachedToTheGroup)
{
    SquaresOnCanvas f("AB");
    Ref<Group> group = Group::groupGraphics({f[0], f[1]});
    // Sits at the other end of the connection and counts the notices that it is gone; ungrouping
    // must send exactly one.
    struct Dependent : Graphic {
        void connectionDidDelete(Connection*) override { ++deletions; }
        int deletions = 0;
    };
    Ref<Dependent> dependent = Graphic::create<Dependent>();
    Ref<Connection> connection = group->newConnectionAtPoint(group->center(), 0);
    ASSERT_TRUE(connection);
    connection->connect(dependent.get());
    ASSERT_EQ(group->connections().size(), 1);
    group->ungroup();
    EXPECT_EQ(dependent->deletions, 1);
    EXPECT_TRUE(group->connections().isEmpty());
}

TEST(Group, TheConnectFlagDecidesBetweenTheGroupAndItsMembers)
{
    SquaresOnCanvas f("AB");
    f[1]->reallySetBounds(QRectF(50, 50, 100, 100)); // B lies behind A's lower right corner
    Ref<Group> group = Group::groupGraphics({f[0], f[1]});
    qint32 info = -1;
    // The squares overlap from 50 to 100, so (75, 75) lies in both and goes to A in front, while
    // (140, 140) lies in B alone.
    EXPECT_EQ(group->canConnectAtPoint(QPointF(75, 75), &info, 1, 0), f[0]);
    EXPECT_EQ(group->canConnectAtPoint(QPointF(140, 140), &info, 1, 0), f[1]);
    EXPECT_EQ(group->canConnectAtPoint(QPointF(500, 500), &info, 1, 0), nullptr);

    group->setOnlyConnectToTheGroup(true);
    EXPECT_EQ(group->canConnectAtPoint(QPointF(75, 75), &info, 1, 0), group.get());
    // info is 0 while the group has no magnet and 1 for the magnet inserted at index 0 below, so
    // it is not a plain index.
    EXPECT_EQ(info, 0);
    group->insertMagnet(makeRef<ConnectionMagnet>(QPointF(0, 0)), 0);
    EXPECT_EQ(group->canConnectAtPoint(group->center(), &info, 1, 0), group.get());
    EXPECT_EQ(info, 1);

    group->setIsLocked(true); // a locked group shields its members too
    group->setOnlyConnectToTheGroup(false);
    EXPECT_EQ(group->canConnectAtPoint(QPointF(75, 75), &info, 1, 0), nullptr);
}

TEST(Group, VisitsReachTheGroupBeforeAndAfterItsMembers)
{
    SquaresOnCanvas f("ABC");
    Ref<Group> inner = Group::groupGraphics({f[1], f[2]});
    Ref<Group> outer = Group::groupGraphics({f[0], inner.get()});
    struct Visit {
        Graphic* graphic;
        bool after;
    };
    QList<Visit> visits;
    // The callback captures nothing, so the list travels through context. argument is null when
    // the group is reached before its members and non-null after them.
    inner->applyFunctionToGraphics([](Graphic* g, void* argument, void* context) {
        static_cast<QList<Visit>*>(context)->append({g, argument != nullptr});
    }, &visits);
    ASSERT_EQ(visits.size(), 4);
    EXPECT_EQ(visits[0].graphic, inner.get());
    EXPECT_FALSE(visits[0].after);
    EXPECT_EQ(visits[1].graphic, f[1]);
    EXPECT_EQ(visits[2].graphic, f[2]);
    EXPECT_EQ(visits[3].graphic, inner.get());
    EXPECT_TRUE(visits[3].after);

    visits.clear();
    outer->applyFunctionToGraphics([](Graphic* g, void* argument, void* context) {
        static_cast<QList<Visit>*>(context)->append({g, argument != nullptr});
    }, &visits);
    // outer, A, the four visits of inner, then outer again: 1 + 1 + 4 + 1. childCount gives 3 for
    // A, B and C, leaving inner itself out.
    EXPECT_EQ(visits.size(), 7);
    EXPECT_EQ(outer->childCount(), 3);
}

namespace {

// Records the order in which graphics restore themselves in the second loading pass.
QStringList& groupRestoreLog()
{
    // One list serves the whole process, so it has to be cleared before a pass whose order is
    // checked.
    static QStringList log;
    return log;
}

// One class plays both parts: the flag sets the type name and whether the graphic counts as a
// line. Its restore step only logs that name and does not call the base class.
class RestoringSquare : public Square {
public:
    QString graphicType() const override { return m_line ? QStringLiteral("TestLine") : QStringLiteral("TestSquare"); }
    explicit RestoringSquare(bool line = false) : m_line(line) {}
    bool isConsideredALine() const override { return m_line; }
    void restoreFromArchiveWithContext(KMImportContext*) override { groupRestoreLog().append(graphicType()); }

private:
    bool m_line;
};

} // namespace

TEST(Group, ArchiveWritesMembersFrontFirstAndRestoresLinesAfterTheirTargets)
{
    // The registry is shared, so both names are removed again at the end. They must equal what
    // graphicType returns, since that is the Class entry by which an archived member finds its
    // factory.
    GraphicClassRegistry& registry = GraphicClassRegistry::shared();
    registry.registerClass("TestSquare", [] { return Ref<Graphic>(Graphic::create<RestoringSquare>(false)); });
    registry.registerClass("TestLine", [] { return Ref<Graphic>(Graphic::create<RestoringSquare>(true)); });

    Ref<Group> group = Graphic::create<Group>();
    Ref<RestoringSquare> line = Graphic::create<RestoringSquare>(true);
    Ref<RestoringSquare> a = Graphic::create<RestoringSquare>(false);
    Ref<RestoringSquare> b = Graphic::create<RestoringSquare>(false);
    a->reallySetBounds(QRectF(0, 0, 10, 10));
    b->reallySetBounds(QRectF(40, 20, 10, 10));
    line->reallySetBounds(QRectF(10, 5, 30, 20));
    // The line goes in front so that the two orders differ: it is archived first but has to be
    // restored last, after the squares.
    group->setGraphics({line, a, b});
    group->setOnlyConnectToTheGroup(true);

    QVariantMap archive = group->propertyListRepresentation(nullptr);
    // Bounds are left out of the archive because they follow from the members; the loaded group
    // has to arrive at them again.
    EXPECT_FALSE(archive.contains("Bounds"));
    EXPECT_EQ(archive.value("GroupConnect").toString(), "YES");
    const QVariantList members = archive.value("Graphics").toList();
    ASSERT_EQ(members.size(), 3);
    EXPECT_EQ(members[0].toMap().value("Class").toString(), "TestLine");

    // A member of an unknown class is skipped; the rest load.
    QVariantList withUnknown = members;
    // Index 1 puts the unknown entry between loadable ones, so loading has to carry on past it:
    // four entries, three members.
    withUnknown.insert(1, QVariantMap{{"Class", "NoSuchGraphic"}});
    archive.insert("Graphics", withUnknown);
    Ref<PropertyListImportContext> in = makeRef<PropertyListImportContext>();
    in->beginModelImport({}, nullptr);
    Ref<Graphic> loaded = Graphic::graphicWithPropertyListRepresentation(archive, in.get());
    auto* copy = dynamic_cast<Group*>(loaded.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->onlyConnectToTheGroup());
    ASSERT_EQ(copy->graphics().size(), 3);

    groupRestoreLog().clear();
    copy->restoreFromArchiveWithContext(in.get());
    EXPECT_EQ(groupRestoreLog(), QStringList({"TestSquare", "TestSquare", "TestLine"}));
    // The union runs from a's corner at (0, 0) to b's far corner at (50, 30); the line, 10 to 40
    // by 5 to 25, lies within it.
    EXPECT_EQ(copy->bounds(), QRectF(0, 0, 50, 30));
    for (const Ref<Graphic>& member : copy->graphics())
        EXPECT_EQ(member->group(), copy);

    registry.unregisterClass("TestSquare");
    registry.unregisterClass("TestLine");
}
