// The layout settings of a canvas: defaults, undoable setters, the archive with its legacy key
// and rank constraints, and the position orderings.
#include "CanvasTestSupport.h"

#include "layout/GraphicOrdering.h"
#include "layout/LayoutInfo.h"

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace {

// Checks a canvas's layout settings through their setters, parameters by key, archive map and rank
// groups, and at the end the two position comparisons. A test changes the settings that info()
// hands out and reads them back directly, after an undo, or from a second canvas that loaded the
// archive. Rank groups hold boxes made by add(); rankForGraphic answers with a same-rank group's
// index, or -1 for maximum, -2 for minimum and -3 for no rank.
struct LayoutCanvas : CanvasFixture {
    LayoutInfo* info() const { return canvas->layoutInfo(); }
    BoxGraphic* add(const QRectF& bounds = QRectF(0, 0, 10, 10))
    {
        Ref<BoxGraphic> g = box(QString(), bounds);
        canvas->addGraphicToFirstVisibleUnlockedLayer(g);
        return g.get();
    }
};

} // namespace

TEST(LayoutInfo, NewSettingsReadTheArchiveDefaults)
{
    LayoutCanvas f;
    const LayoutInfo* info = f.info();
    EXPECT_EQ(info->layoutTarget(), 0);
    EXPECT_EQ(info->layoutType(), 1);
    EXPECT_EQ(info->hierarchicalOrientation(), 1);
    EXPECT_TRUE(info->isVertical());
    EXPECT_EQ(info->lineLengthConstant(), 1.0f);
    EXPECT_FALSE(info->isDirected());
    EXPECT_EQ(info->autoLayout(), 0);
    EXPECT_TRUE(info->autoStyle());
    EXPECT_FALSE(info->autoApplyStyleOnly());
    EXPECT_TRUE(info->storedLayoutEngine().isEmpty());
    EXPECT_EQ(info->layoutEngine(), "dot");
    EXPECT_EQ(info->neatoModel(), "shortpath");
    // 0.1f widened to double is about 0.1000000015, so a plain 0.1 in this table would not compare
    // equal to a default that came from a float.
    const std::pair<const char*, QVariant> parameters[] = {
        {"dotRankSep", 0.5}, {"dotNodeSep", 0.25}, {"neatoOverlap", true}, {"neatoSeparation", double(0.1f)},
        {"circoSeparation", double(0.1f)}, {"twopiSeparation", double(0.1f)}, {"neatoLineLength", 2.0},
        {"circoMinDist", 18.0}, {"twopiRankSep", 72.0}, {"circoOverlap", true}, {"twopiOverlap", true},
    };
    for (const auto& [key, value] : parameters)
        EXPECT_EQ(info->valueForKey(QLatin1String(key)), value) << key;
    EXPECT_FALSE(info->valueForKey("notAParameter").isValid());
}

TEST(LayoutInfo, AutoLayoutStoresOneAsZeroAndUndoes)
{
    LayoutCanvas f;
    // Starting from 2 makes the undo visible: 1 is stored as 0, which is also the default, so on a
    // fresh canvas the value would be 0 both before and after.
    f.info()->setAutoLayout(2);
    EXPECT_EQ(f.info()->autoLayout(), 2);
    // Drops the action for setting 2, so that undo() has just the step below to revert.
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        f.info()->setAutoLayout(1);
    }
    EXPECT_EQ(f.info()->autoLayout(), 0);
    f.undo()->undo();
    EXPECT_EQ(f.info()->autoLayout(), 2);
}

TEST(LayoutInfo, EngineParametersByKeyAreUndoableAndAnnounced)
{
    LayoutCanvas f;
    f.undo()->removeAllActions();
    NotificationRecorder recorder({ModelDidChangeNotification});
    {
        UndoStep step(f.document.get());
        f.info()->setValue(1.5, "dotRankSep");
        f.info()->setValue(1.5, "dotRankSep"); // unchanged: nothing more
    }
    EXPECT_EQ(f.info()->valueForKey("dotRankSep").toDouble(), 1.5);
    EXPECT_EQ(recorder.count(ModelDidChangeNotification, f.canvas.get()), 1);
    f.undo()->undo();
    EXPECT_EQ(f.info()->valueForKey("dotRankSep").toDouble(), 0.5);
}

TEST(LayoutInfo, LegacyOrientationKeyDecides)
{
    LayoutCanvas f;
    f.info()->loadPropertyListRepresentation({{"Orientation", "YES"}, {"HierarchicalOrientation", qint64(3)}});
    EXPECT_EQ(f.info()->hierarchicalOrientation(), 1);
    f.info()->loadPropertyListRepresentation({{"Orientation", "NO"}, {"HierarchicalOrientation", qint64(3)}});
    EXPECT_EQ(f.info()->hierarchicalOrientation(), 0);
    // All three loads go to one object, so this one also shows that no orientation from an earlier
    // legacy key lingers: without the key the 3 gets through.
    f.info()->loadPropertyListRepresentation({{"HierarchicalOrientation", qint64(3)}});
    EXPECT_EQ(f.info()->hierarchicalOrientation(), 3);
}

TEST(LayoutInfo, ArchiveRoundTripKeepsEveryAttributeButTheTarget)
{
    LayoutCanvas f;
    LayoutInfo* info = f.info();
    // The values set here differ from the defaults, such as 1.25 against 1.0; an attribute missing
    // from the archive would otherwise load as its default and still match.
    info->setLayoutType(0);
    info->setHierarchicalOrientation(2);
    info->setLineLengthConstant(1.25f);
    info->setIsDirected(true);
    info->setAutoLayout(2);
    info->setAutoStyle(false);
    info->setAutoApplyStyleOnly(true);
    info->setLayoutEngine("circo");
    info->setLayoutTarget(3);
    info->setValue(72.0, "circoMinDist");
    info->setValue(0.75, "dotNodeSep");
    info->setValue(0.3, "neatoSeparation");
    info->setValue(0.4, "circoSeparation");
    info->setValue(0.6, "twopiSeparation");
    info->setValue(false, "twopiOverlap");

    const QVariantMap archive = info->propertyListRepresentation();
    EXPECT_EQ(archive.value("Animate"), "NO");
    LayoutCanvas other;
    other.info()->loadPropertyListRepresentation(archive);
    const LayoutInfo* copy = other.info();
    EXPECT_EQ(copy->layoutType(), 0);
    EXPECT_EQ(copy->hierarchicalOrientation(), 2);
    EXPECT_EQ(copy->lineLengthConstant(), 1.25f);
    EXPECT_TRUE(copy->isDirected());
    EXPECT_EQ(copy->autoLayout(), 2);
    EXPECT_FALSE(copy->autoStyle());
    EXPECT_TRUE(copy->autoApplyStyleOnly());
    EXPECT_EQ(copy->layoutEngine(), "circo");
    EXPECT_EQ(copy->layoutTarget(), 0);
    for (const QString& key : LayoutInfo::engineParameterKeys())
        EXPECT_EQ(copy->valueForKey(key), info->valueForKey(key)) << qPrintable(key);
    // The loop compares the two objects with each other, and they would also agree if setValue had
    // done nothing; the literal 72 rules out the default of 18.
    EXPECT_EQ(copy->valueForKey("circoMinDist").toDouble(), 72.0);
}

TEST(LayoutInfo, CanvasArchiveCarriesTheSettingsAndRankGroups)
{
    LayoutCanvas f;
    BoxGraphic* a = f.add();
    BoxGraphic* b = f.add();
    BoxGraphic* c = f.add();
    f.info()->makeGraphicsMinRank({a});
    f.info()->makeGraphicsSameRank({b, c});
    f.info()->makeGraphicsSameRank({}); // an empty group is not written
    f.info()->setHierarchicalOrientation(0);
    const QVariantMap archive = f.info()->propertyListRepresentation();
    const QVariantMap rankInfo = archive.value("RankInfo").toMap();
    EXPECT_EQ(rankInfo.value("Min").toList(), QVariantList{qint64(a->uniqueID())});
    EXPECT_FALSE(rankInfo.contains("Max"));
    EXPECT_EQ(rankInfo.value("Same").toList().size(), 1);

    LayoutCanvas other;
    other.info()->loadPropertyListRepresentation(archive);
    // Until the graphics exist the archived rank info is written back unchanged.
    EXPECT_EQ(other.info()->propertyListRepresentation().value("RankInfo"), archive.value("RankInfo"));
    // The groups form here, by unique ID and not by position: c, a, b is neither the order of
    // creation nor that of grouping.
    other.info()->restoreRankInfoWithGraphics({c, a, b});
    EXPECT_EQ(other.info()->rankForGraphic(a), -2);
    EXPECT_EQ(other.info()->rankForGraphic(b), 0);
    EXPECT_EQ(other.info()->rankForGraphic(c), 0);
}

TEST(LayoutInfo, RestoringSkipsGroupsThatMatchOneGraphic)
{
    LayoutCanvas f;
    BoxGraphic* a = f.add();
    // The first group finds a but nothing for 9999, the second names only a, and 4242 matches
    // nothing, so no same-rank group reaches two members and a stays unranked.
    f.info()->loadPropertyListRepresentation(
        {{"RankInfo", QVariantMap{{"Same", QVariantList{QVariantList{qint64(a->uniqueID()), qint64(9999)}, QVariantList{qint64(a->uniqueID())}}},
                                  {"Max", QVariantList{qint64(4242)}}}}});
    f.info()->restoreRankInfoWithGraphics({a});
    EXPECT_TRUE(f.info()->rankGroups().isEmpty());
    EXPECT_TRUE(f.info()->maxRankGroup().isEmpty());
    EXPECT_EQ(f.info()->rankForGraphic(a), -3);
}

TEST(LayoutInfo, ClearingRankShrinksOrRemovesSameRankGroups)
{
    LayoutCanvas f;
    BoxGraphic* a = f.add();
    BoxGraphic* b = f.add();
    BoxGraphic* c = f.add();
    BoxGraphic* d = f.add();
    BoxGraphic* e = f.add();
    f.info()->makeGraphicsSameRank({a, b, c});
    f.info()->makeGraphicsSameRank({d, e});
    EXPECT_EQ(f.info()->rankForGraphic(a), 0);
    EXPECT_EQ(f.info()->rankForGraphic(d), 1);

    // Taking a out leaves {b, c}, which goes behind {d, e}: d's index falls from 1 to 0 and b's
    // becomes 1. An index read before a change may therefore name another group afterwards.
    f.info()->clearRankForGraphic(a); // three: the rest moves to the end
    EXPECT_EQ(f.info()->rankForGraphic(a), -3);
    EXPECT_EQ(f.info()->rankForGraphic(d), 0);
    EXPECT_EQ(f.info()->rankForGraphic(b), 1);
    f.info()->clearRankForGraphic(d); // two: the group goes
    EXPECT_EQ(f.info()->rankForGraphic(e), -3);
    EXPECT_EQ(f.info()->rankGroups().size(), 1);

    f.info()->makeGraphicsMaxRank({b});
    EXPECT_EQ(f.info()->rankForGraphic(b), -1);
    EXPECT_EQ(f.info()->rankForGraphic(c), -3); // a group of one no longer holds c either
}

TEST(LayoutInfo, OrderingComparesEdgesThenTieBreaks)
{
    // Left and top are (10, 5) for a, (0, 5) for b and (0, 0) for c. Top to bottom, a and b tie at
    // 5, so left edges 10 against 0 give 1; left to right, b and c tie at 0, so tops 5 against 0
    // give 1.
    const Ref<BoxGraphic> a = box({}, QRectF(10, 5, 10, 10));
    const Ref<BoxGraphic> b = box({}, QRectF(0, 5, 10, 10));
    const Ref<BoxGraphic> c = box({}, QRectF(0, 0, 10, 10));
    const Ref<BoxGraphic> same = box({}, QRectF(10, 5, 10, 10));
    EXPECT_EQ(orderGraphicsTopToBottom(a.get(), b.get(), nullptr), 1);  // same top: left edges
    EXPECT_EQ(orderGraphicsTopToBottom(c.get(), b.get(), nullptr), -1);
    EXPECT_EQ(orderGraphicsLeftToRight(b.get(), c.get(), nullptr), 1);  // same left: top edges
    // Equal bounds give 0 even for two separate objects, so only a stable sort keeps such graphics
    // in their given order.
    EXPECT_EQ(orderGraphicsLeftToRight(a.get(), same.get(), nullptr), 0);
    EXPECT_EQ(orderGraphicsTopToBottom(a.get(), same.get(), nullptr), 0);
}
