/*
 * Exercises how a canvas shows the layer of a master canvas through a KMLayerClone: adding,
 * moving, removing and undoing clones, refusing masters on a master, and passing settings on to
 * the canvases that show it. The tests start from a MasterFixture and compare combinedLayers,
 * layerClones and masterModels on the canvas with dependentModels on the master, which are two
 * ends of the same link and must agree. Where a single step is to be undone, the undo stack is
 * cleared just before it, so that undo() reaches that step and nothing older.
 */
#include "CanvasTestSupport.h"

#include "document/KMLayerClone.h"

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace {

// The master belongs to the document but no canvas shows it yet; each test adds it in its own way.
struct MasterFixture : CanvasFixture {
    MasterFixture()
    {
        master = KMModel::createMasterModel();
        document->addMasterModel(master);
        // A second layer of its own lets the canvas hold a clone in front of, between or behind
        // its layers, at combined index 0, 1 or 2.
        canvas->addLayerAtIndex(1);
        undo()->removeAllActions();
    }
    Ref<KMModel> master;
};

} // namespace

TEST(KMModelMasters, AddingTheSameMasterAtTheSameIndexReturnsTheCloneWithoutUndo)
{
    MasterFixture f;
    KMLayerClone* clone = f.canvas->addMasterModel(f.master.get(), 1);
    // Without this, the undo action of the first add would make canUndo() true below.
    f.undo()->removeAllActions();
    EXPECT_EQ(f.canvas->addMasterModel(f.master.get(), 1), clone);
    EXPECT_FALSE(f.undo()->canUndo());
    // A repeated add must not list the canvas twice among the dependents.
    EXPECT_EQ(f.master->dependentModels(), QList<KMModel*>({f.canvas.get()}));
}

TEST(KMModelMasters, AddingAShownMasterElsewhereMovesItsCloneAndUndoPutsItBack)
{
    MasterFixture f;
    KMLayerClone* clone = f.canvas->addMasterModel(f.master.get(), 0);
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        // Two own layers and the clone make three combined layers, so 3 means after the last. The
        // clone goes from index 0 to index 2 and stays the same object.
        EXPECT_EQ(f.canvas->addMasterModel(f.master.get(), 3), clone);
    }
    EXPECT_EQ(f.canvas->combinedLayers().last().get(), clone);
    f.undo()->undo();
    EXPECT_EQ(f.canvas->combinedLayers().first().get(), clone);
    // Moving must not leave a second clone behind, neither at the old nor at the new place.
    EXPECT_EQ(f.canvas->layerClones().size(), 1);
}

TEST(KMModelMasters, AFirstSharedLayerGoesBehindAllOwnLayersAndLaterOnesAboveIt)
{
    MasterFixture f;
    Ref<KMModel> second = KMModel::createMasterModel();
    f.document->addMasterModel(second);
    KMLayerClone* first = f.canvas->addMasterModel(f.master.get());
    // No index is given: the clone lands at 2, after own layers 0 and 1.
    EXPECT_EQ(f.canvas->combinedLayers().indexOf(Ref<KMLayer>(first)), 2);
    KMLayerClone* next = f.canvas->addMasterModel(second.get());
    // The second clone also takes index 2 and pushes the first to 3, which is why masterModels
    // lists second before the fixture's master.
    EXPECT_EQ(f.canvas->combinedLayers().indexOf(Ref<KMLayer>(next)), 2);
    EXPECT_EQ(f.canvas->masterModels(), QList<KMModel*>({second.get(), f.master.get()}));
}

TEST(KMModelMasters, UndoingTheRemovalOfAMasterRestoresItsCloneWhereItStood)
{
    MasterFixture f;
    f.canvas->addMasterModel(f.master.get(), 1);
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        f.canvas->removeLayer(f.canvas->combinedLayers()[1].get()); // a clone goes with its master
    }
    EXPECT_TRUE(f.canvas->layerClones().isEmpty());
    EXPECT_TRUE(f.master->dependentModels().isEmpty());
    f.undo()->undo();
    ASSERT_EQ(f.canvas->layerClones().size(), 1);
    // The clone is fetched again after the undo, so the test asks for a clone of the right master
    // layer at index 1, not for the same clone object as before.
    EXPECT_EQ(f.canvas->combinedLayers()[1], Ref<KMLayer>(f.canvas->layerClones().first()));
    EXPECT_EQ(f.canvas->layerClones().first()->masterLayer(), f.master->layers().first().get());
    EXPECT_EQ(f.master->dependentModels(), QList<KMModel*>({f.canvas.get()}));
}

TEST(KMModelMasters, AMasterCanvasShowsNoOtherMasters)
{
    MasterFixture f;
    Ref<KMModel> second = KMModel::createMasterModel();
    EXPECT_EQ(f.master->addMasterModel(second.get(), 0), nullptr);
    // A second way to bring in clones, with layers and their indexes in parallel lists; the
    // refusal has to hold here too.
    f.master->setClonedLayers({second->layers().first().get()}, {0});
    EXPECT_TRUE(f.master->layerClones().isEmpty());
    EXPECT_EQ(f.master->activeLayer(), f.master->layers().first().get());
}

TEST(KMModelMasters, SettingsFollowTheMasterOnlyWhereTheyWereEqual)
{
    MasterFixture f;
    Ref<KMModel> follower = f.canvas;
    Ref<KMModel> own = makeRef<KMModel>();
    f.document->addModel(own);
    follower->addMasterModel(f.master.get());
    own->addMasterModel(f.master.get());
    // Now own differs from the master in row spacing alone, 50 against 36, while follower still
    // equals it in every setting tested.
    own->setRowSpacing(50);
    const struct {
        const char* setting;
        std::function<void(KMModel*)> change;
        std::function<QVariant(KMModel*)> read;
    } cases[] = {
        {"row spacing 36 -> 20", [](KMModel* m) { m->setRowSpacing(20); }, [](KMModel* m) { return QVariant(m->rowSpacing()); }},
        {"column spacing", [](KMModel* m) { m->setColumnSpacing(12); }, [](KMModel* m) { return QVariant(m->columnSpacing()); }},
        {"canvas colour", [](KMModel* m) { m->setCanvasColor(Qt::yellow); }, [](KMModel* m) { return QVariant(m->canvasColor()); }},
        {"row alignment", [](KMModel* m) { m->setRowAlignment(3); }, [](KMModel* m) { return QVariant(m->rowAlignment()); }},
        {"outline style", [](KMModel* m) { m->setOutlineStyleName("Tree"); }, [](KMModel* m) { return QVariant(m->outlineStyleName()); }},
    };
    for (const auto& c : cases) {
        const QVariant ownBefore = c.read(own.get());
        c.change(f.master.get());
        EXPECT_EQ(c.read(follower.get()), c.read(f.master.get())) << c.setting;
        // Row spacing is the one setting where own differed beforehand, so it is the one where own
        // must keep its value.
        if (QString(c.setting).startsWith("row spacing")) {
            EXPECT_EQ(c.read(own.get()), ownBefore) << c.setting; // 50 stays 50
        }
    }
    EXPECT_EQ(own->rowSpacing(), 50);
    EXPECT_EQ(follower->rowSpacing(), 20);
    f.undo()->undo(); // everything since the set-up is one event: back to the start
    EXPECT_EQ(follower->rowSpacing(), 36);
    EXPECT_EQ(f.master->rowSpacing(), 36);
    // The change of own to 50 was made in the same undo group, so it is taken back as well.
    EXPECT_EQ(own->rowSpacing(), 36);
}

TEST(KMModelMasters, ADeletedMasterLeavesItsDependents)
{
    MasterFixture f;
    f.canvas->addMasterModel(f.master.get());
    f.document->removeModel(f.master.get());
    EXPECT_TRUE(f.canvas->layerClones().isEmpty());
    EXPECT_TRUE(f.canvas->masterModels().isEmpty());
    // What remains are the two layers the canvas owns.
    EXPECT_EQ(f.canvas->combinedLayers().size(), 2);
}
