/*
 * Checks the object that ties one end of a line to a target graphic. Connecting enters the end in
 * the target's list and remembers the dependent graphic, and through that list the target passes
 * on its moves and its deletion. Reading an archive takes two passes: loading keeps the target's
 * identifier, and restoring looks it up once the graphics are known to the import context. When
 * the target sits in a collapsed group, the end may be drawn on the group's background instead.
 */
#include "CanvasTestSupport.h"
#include "MagneticTestSupport.h"

#include "archiving/PropertyListExportContext.h"
#include "archiving/PropertyListImportContext.h"
#include "graphics/Connection.h"

#include <gtest/gtest.h>

using namespace CanvasTest;
using namespace MagneticTest;

namespace {

// A group that may stand collapsed, showing its background shape in place of its members.
class CollapsibleGroup : public TestGroup {
public:
    // Null stands for an expanded group. The pointer is borrowed; the background member keeps the
    // shape alive.
    Graphic* collapsedBackground() const override { return collapsed ? background.get() : nullptr; }
    bool collapsed = true;
    Ref<Graphic> background;
};

} // namespace

TEST(Connection, ConnectingTwiceListsOnceAndDisconnectKeepsTheTarget)
{
    Ref<Graphic> target = box();
    Ref<DependentGraphic> line = Graphic::create<DependentGraphic>();
    Ref<Connection> end = makeRef<Connection>(target.get(), 2);
    end->connect(line.get());
    // Connecting again to the same dependent must not add a second entry, or the target could pass
    // on one move twice.
    end->connect(line.get());
    ASSERT_EQ(target->connections().size(), 1);
    EXPECT_EQ(end->dependent(), line.get());
    EXPECT_TRUE(end->isConnected());

    // Takes the end out of the target's list and forgets the dependent, but keeps the target and
    // its info value.
    end->disconnect();
    EXPECT_TRUE(target->connections().isEmpty());
    EXPECT_EQ(end->dependent(), nullptr);
    EXPECT_EQ(end->target(), target.get());
    EXPECT_EQ(end->targetInfo(), 2);

    // Never listed: the target's list is left alone, the dependent is still forgotten.
    Ref<Connection> listed = makeRef<Connection>(target.get(), 0);
    listed->connect(line.get());
    Ref<Connection> unlisted = makeRef<Connection>(target.get(), 0);
    target->addConnection(unlisted); // listed by someone else, not through connect
    unlisted->disconnect();
    // Both ends remain: the one that connected, and the one added by hand, which disconnect does
    // not remove because that end did not list itself.
    EXPECT_EQ(target->connections().size(), 2);
}

TEST(Connection, TargetRelaysMovesAndDeletionAndItsEndLetsGoWhenFreed)
{
    CanvasFixture f;
    Ref<Graphic> target = box();
    f.canvas->insertGraphic(target, 0, nullptr);
    Ref<DependentGraphic> line = Graphic::create<DependentGraphic>();
    Ref<Connection> end = makeRef<Connection>(target.get(), 0);
    end->connect(line.get());

    // The target walks its list and tells the dependent, which counts one move.
    target->resetConnections();
    EXPECT_EQ(line->moves, 1);
    target->deleteGraphic();
    EXPECT_EQ(line->deletions, 1);
    EXPECT_TRUE(target->connections().isEmpty());

    Ref<Graphic> other = box();
    Ref<Connection> second = makeRef<Connection>(other.get(), 0);
    second->connect(line.get());
    // Drops the owning reference. The end does not keep its target alive, so the graphic is freed
    // and the end answers null instead of holding a dangling pointer.
    other.reset();
    EXPECT_EQ(second->target(), nullptr);
}

TEST(Connection, WithoutTargetTheQueriesAnswerNothing)
{
    Ref<Connection> loose = makeRef<Connection>();
    // Starts away from zero, so that a query writing to it without a target would be noticed.
    QPointF point(3, 4);
    qreal score = -1;
    EXPECT_FALSE(loose->findCrossing(&point));
    EXPECT_FALSE(loose->findCrossingFromPoint(&point, QPointF(100, 100), false, &score));
    EXPECT_EQ(point, QPointF(3, 4));
    EXPECT_EQ(loose->orthogonalBias(QPointF(0, 0), QPointF(10, 0)), 0);
}

TEST(Connection, ArchiveWritesOnlyWhatIsSetAndResolvesTheTargetInTheSecondPass)
{
    CanvasFixture f;
    Ref<Graphic> target = box();
    f.canvas->insertGraphic(target, 0, nullptr);
    // Zero is the identifier a free end writes, so the target needs another one for the checks
    // below to mean anything.
    ASSERT_NE(target->uniqueID(), 0);
    Ref<PropertyListExportContext> out = makeRef<PropertyListExportContext>(f.document.get());

    struct Case {
        qint32 info;
        float position;
        QStringList keys;
    };
    // Info and position are written when they are not zero, so -2 is stored like 3. The keys are
    // listed in sorted order, as QVariantMap returns them, and 0.25 and 0.5 have exact binary
    // forms, so the positions can be compared directly.
    const Case cases[] = {
        {0, 0, {"ID"}},
        {3, 0, {"ID", "Info"}},
        {0, 0.25f, {"ID", "Position"}},
        {-2, 0.5f, {"ID", "Info", "Position"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.join(QLatin1Char(',')).toStdString());
        Ref<Connection> end = makeRef<Connection>(target.get(), c.info);
        end->setPosition(c.position);
        const QVariantMap written = end->propertyListRepresentation(out.get());
        EXPECT_EQ(written.keys(), c.keys);
        EXPECT_EQ(written.value("ID").toLongLong(), target->uniqueID());

        // A new context for each case, so no identifier registered earlier can resolve the target
        // too soon.
        Ref<PropertyListImportContext> in = makeRef<PropertyListImportContext>();
        Ref<Connection> read = makeRef<Connection>();
        read->loadPropertyListRepresentation(written, in.get());
        EXPECT_EQ(read->targetInfo(), c.info);
        EXPECT_EQ(read->position(), c.position);
        // The first pass cannot know the target: it may be read later.
        EXPECT_EQ(read->target(), nullptr);
        // Makes the target known under its archived identifier, which the second pass then looks
        // up. Once resolved, the stored identifier is cleared.
        in->setGraphicForID(target.get(), written.value("ID"));
        read->restoreFromArchiveWithContext(in.get());
        EXPECT_EQ(read->target(), target.get());
        EXPECT_FALSE(read->archivedTargetID().isValid());
    }

    Ref<Connection> loose = makeRef<Connection>();
    EXPECT_EQ(loose->propertyListRepresentation(out.get()), (QVariantMap{{"ID", qint64(0)}}));

    // An identifier that names nothing leaves the end free.
    Ref<PropertyListImportContext> in = makeRef<PropertyListImportContext>();
    // Starts out with a target, so the null at the end shows that the archive replaced it.
    Ref<Connection> dangling = makeRef<Connection>(target.get(), 0);
    dangling->loadPropertyListRepresentation({{"ID", qint64(999)}}, in.get());
    dangling->restoreFromArchiveWithContext(in.get());
    EXPECT_EQ(dangling->target(), nullptr);
}

TEST(Connection, EndsFromOutsideACollapsedGroupLandOnItsBackground)
{
    Ref<CollapsibleGroup> subgraph = Graphic::create<CollapsibleGroup>();
    subgraph->background = box("background", QRectF(200, 200, 40, 20));
    Ref<Graphic> member = box("member", QRectF(0, 0, 10, 10));
    Ref<Graphic> insider = Graphic::create<DependentGraphic>();
    // Membership decides the cases below: the insider belongs to the group and the outsider to
    // none.
    subgraph->setMembers({member, insider, subgraph->background});
    Ref<Graphic> outsider = Graphic::create<DependentGraphic>();

    struct Case {
        const char* name;
        Graphic* dependent;
        bool collapsed;
        QPointF crossing;
    };
    // The crossings are the centres of the shapes: (220, 210) for the background at 200, 200 with
    // size 40 by 20, and (5, 5) for the member. A line inside the group still aims at the member.
    const Case cases[] = {
        {"from outside, collapsed", outsider.get(), true, {220, 210}},
        {"from inside, collapsed", insider.get(), true, {5, 5}},
        {"from outside, expanded", outsider.get(), false, {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        subgraph->collapsed = c.collapsed;
        Ref<Connection> end = makeRef<Connection>(member.get(), 0);
        end->connect(c.dependent);
        QPointF crossing;
        EXPECT_TRUE(end->findCrossing(&crossing));
        EXPECT_EQ(crossing, c.crossing);
        EXPECT_EQ(end->target(), member.get()); // only where the end is drawn changes
        // Leaves the member's list empty for the next case.
        end->disconnect();
    }
    EXPECT_EQ(Connection::collapsedAncestor(subgraph.get()), nullptr); // itself is not tested
}
