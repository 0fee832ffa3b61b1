/*
 * Exercises a canvas that keeps its graphics in one front-to-back array, which its layers divide
 * into consecutive runs by their counts. Tests that change the order or the layers check both
 * sides: the labels in the array and the number of graphics per layer. Several wrap the edit in an
 * UndoStep inside its own braces, so that the step has closed before undo() is called, and then
 * compare with the state taken before. Other tests cover layer names, graphic identifiers, layers
 * shared from a master canvas and searches by rectangle.
 */
#include "CanvasTestSupport.h"

#include "document/KMLayerClone.h"

#include "Foundation/NSRange.h"

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace KMModelTestDetail {

QList<Ref<Graphic>> boxes(const QStringList& names)
{
    QList<Ref<Graphic>> list;
    for (const QString& name : names)
        list.append(box(name));
    return list;
}

// Gives the fixture's canvas one layer per list, from the top, each holding boxes with those
// labels front to back, and leaves nothing to undo.
void layersOfBoxes(CanvasFixture& f, const QList<QStringList>& layers)
{
    // Starts at 1 because the fixture's canvas already has its first layer.
    for (qsizetype i = 1; i < layers.size(); ++i)
        f.canvas->addLayerAtIndex(i);
    // A later box goes in front of an earlier one, so the list {"T2", "T1"} reads T1, T2 in
    // graphics(). Tests that index into that array depend on this.
    for (qsizetype i = 0; i < layers.size(); ++i)
        f.canvas->addGraphicsToLayerIndex(boxes(layers[i]), i);
    // Without this, the set-up would still be on the undo stack below the step under test.
    f.undo()->removeAllActions();
}

} // namespace KMModelTestDetail

using namespace KMModelTestDetail;

TEST(KMModel, InsertedGraphicsEndInReverseOrderAndUndoRemovesThemAtTheIndex)
{
    CanvasFixture f;
    NotificationRecorder recorder({GraphicsInvalidationNotification, GraphicsDidChangeNotification});
    {
        UndoStep step(f.document.get());
        // Each graphic goes in at index 0 in turn and pushes the earlier ones back: A, then B A,
        // then C B A.
        f.canvas->insertGraphics(boxes({"A", "B", "C"}), 0, f.canvas->layers().first().get());
    }
    EXPECT_EQ(labels(f.canvas->graphics()), QStringList({"C", "B", "A"}));
    EXPECT_EQ(f.canvas->layers().first()->graphicCount(), 3);
    // Three graphics inserted in one call post one pair of notifications, not three, and the
    // second carries all three graphics.
    EXPECT_EQ(recorder.names(), QStringList({"GraphicsInvalidated", "GraphicsDidChange"}));
    EXPECT_EQ(graphicsFromUserInfo(recorder.posted[1].userInfo).size(), 3);
    f.undo()->undo();
    EXPECT_EQ(f.canvas->graphicCount(), 0);
    EXPECT_EQ(f.canvas->layers().first()->graphicCount(), 0);
}

TEST(KMModel, MovingIndexTwoToFiveLandsAtFourAndUndoPutsItBack)
{
    CanvasFixture f;
    // The names are given backwards because insertion reverses them; the array then reads A to F.
    f.canvas->insertGraphics(boxes({"F", "E", "D", "C", "B", "A"}), 0, nullptr);
    ASSERT_EQ(labels(f.canvas->graphics()), QStringList({"A", "B", "C", "D", "E", "F"}));
    f.undo()->removeAllActions();
    Graphic* c = f.canvas->graphicAtIndex(2);
    {
        UndoStep step(f.document.get());
        // The target index counts places while C is still in the array. Index 5 is F's place; once
        // C leaves index 2, F moves down to 4, and C goes in there, just in front of F.
        f.canvas->moveGraphicToIndex(c, 5);
    }
    EXPECT_EQ(f.canvas->indexOfGraphic(c), 4);
    EXPECT_EQ(labels(f.canvas->graphics()), QStringList({"A", "B", "D", "E", "C", "F"}));
    f.undo()->undo();
    EXPECT_EQ(labels(f.canvas->graphics()), QStringList({"A", "B", "C", "D", "E", "F"}));
}

TEST(KMModel, LayerNamesAreMadeUnique)
{
    CanvasFixture f;
    KMModel& canvas = *f.canvas;
    EXPECT_EQ(canvas.layers().first()->name(), "Layer 1");
    EXPECT_EQ(canvas.addLayerAtIndex(1)->name(), "Layer 2");
    // The two names leave "Layer" and "Layer 1" taken, so the first free numbered name is "Layer
    // 2".
    canvas.layers()[0]->setName("Layer");
    canvas.layers()[1]->setName("Layer 1");
    Ref<KMLayer> third = canvas.addLayerAtIndex(2);
    const struct {
        QString proposed;
        QString unique;
    } cases[] = {
        {"", "Layer 2"},        // the other layers are named Layer and Layer 1
        {"Layer 1", "Layer 2"}, // a taken name counts on from its number
        {"Layer 7", "Layer 7"},
        {"Notes", "Notes"},
        {"Layer x", "Layer x"},
    };
    // The third layer is passed as the one being named, so whatever name it was given on creation
    // does not affect the results.
    for (const auto& c : cases)
        EXPECT_EQ(canvas.uniqueName(c.proposed, third.get()), c.unique) << c.proposed.toStdString();
    third->setName("Notes");
    Ref<KMLayer> fourth = canvas.addLayerAtIndex(3);
    // "Notes" carries no number to count on from, so the first try is 1. "Layer" starts the same
    // way, but "Layer 1" is taken and it ends at 2.
    EXPECT_EQ(canvas.uniqueName("Notes", fourth.get()), "Notes 1");
    EXPECT_EQ(canvas.uniqueName("Layer", fourth.get()), "Layer 2");
    // The layer being named does not count as taken.
    EXPECT_EQ(canvas.uniqueName("Notes", third.get()), "Notes");
}

TEST(KMModel, RemovingLayersKeepsOneAndUndoRestoresLayerThenGraphics)
{
    CanvasFixture f;
    KMModel& canvas = *f.canvas;
    // A canvas keeps at least one layer, so removing the only one does nothing.
    canvas.removeLayer(canvas.layers().first().get());
    EXPECT_EQ(canvas.layers().size(), 1);

    layersOfBoxes(f, {{"T2", "T1"}, {"B3", "B2", "B1"}});
    // Holding a reference keeps the removed layer alive and lets the test check that undo puts
    // back the same object, not an equal copy.
    const Ref<KMLayer> second = canvas.layers()[1];
    const QList<Ref<Graphic>> before = canvas.graphics();
    {
        UndoStep step(f.document.get());
        canvas.removeLayer(second.get());
    }
    EXPECT_EQ(labels(canvas.graphics()), QStringList({"T1", "T2"}));
    EXPECT_EQ(canvas.layers().size(), 1);
    f.undo()->undo();
    EXPECT_EQ(canvas.graphics(), before);
    EXPECT_EQ(canvas.layers().size(), 2);
    EXPECT_EQ(canvas.layers()[1], second);
    // The array alone could look right with the boxes in the wrong layer. The counts show that the
    // three B boxes belong to the restored layer again.
    EXPECT_EQ(layerGraphicCounts(canvas), QList<qsizetype>({2, 3}));
}

TEST(KMModel, MergingTheTopLayerDownKeepsTheArrayAndAddsTheCounts)
{
    CanvasFixture f;
    KMModel& canvas = *f.canvas;
    layersOfBoxes(f, {{"A2", "A1"}, {"B1"}, {"C1"}});
    const QList<Ref<Graphic>> before = canvas.graphics();
    Ref<KMLayer> top = canvas.layers()[0];
    {
        UndoStep step(f.document.get());
        canvas.mergeLayerDown(top.get());
    }
    // The two runs are neighbours, so merging only drops the boundary between them: A1 A2 | B1 |
    // C1 becomes A1 A2 B1 | C1, and the counts 2 and 1 add up to 3.
    EXPECT_EQ(canvas.graphics(), before);
    EXPECT_EQ(layerGraphicCounts(canvas), QList<qsizetype>({3, 1}));
    // The graphics of the merged layer must point to the surviving layer, which has moved up to
    // index 0; undo has to turn that pointer back as well.
    EXPECT_EQ(before[0]->layer(), canvas.layers()[0].get());
    f.undo()->undo();
    EXPECT_EQ(canvas.graphics(), before);
    EXPECT_EQ(layerGraphicCounts(canvas), QList<qsizetype>({2, 1, 1}));
    EXPECT_EQ(canvas.layers()[0], top);
    EXPECT_EQ(before[0]->layer(), top.get());
    canvas.mergeLayerDown(canvas.layers().last().get()); // the bottom layer: nothing
    EXPECT_EQ(layerGraphicCounts(canvas), QList<qsizetype>({2, 1, 1}));
}

TEST(KMModel, MovingAnOwnLayerPastACloneMovesItsRunButNotTheClone)
{
    CanvasFixture f;
    Ref<KMModel> master = KMModel::createMasterModel();
    f.document->addMasterModel(master);
    KMModel& canvas = *f.canvas;
    canvas.addLayerAtIndex(1);
    canvas.addGraphicsToLayerIndex(boxes({"A"}), 0);
    canvas.addGraphicsToLayerIndex(boxes({"B"}), 1);
    KMLayerClone* clone = canvas.addMasterModel(master.get(), 1); // combined: L1, clone, L2
    Ref<KMLayer> top = canvas.layers()[0];
    ASSERT_EQ(canvas.combinedLayers()[1].get(), clone);
    // As with graphics, the target counts places before the move: from L1, clone, L2 the layer
    // goes past both others and ends at index 2. The clone shifts to 0 but owns no run in this
    // canvas's array, so A only has to pass B.
    canvas.moveCombinedLayer(top.get(), 3); // to the bottom
    EXPECT_EQ(labels(canvas.graphics()), QStringList({"B", "A"}));
    EXPECT_EQ(canvas.layers()[1], top);
    EXPECT_EQ(canvas.combinedLayers()[0].get(), clone);
    EXPECT_EQ(canvas.combinedLayers()[2], top);
    // Asked about the master's own layer, the canvas answers with the place of the clone that
    // stands for it.
    EXPECT_EQ(canvas.layerIndexInCombinedLayers(master->layers().first().get()), 0);
}

TEST(KMModel, AnIdentifierHeldByAnotherGraphicIsReplacedByAFreshOne)
{
    CanvasFixture f;
    Ref<Graphic> a = box("A"), b = box("B");
    a->setUniqueID(40);
    f.canvas->insertGraphic(a, 0, nullptr);
    EXPECT_EQ(a->uniqueID(), 40); // a free identifier is kept and raises the counter
    b->setUniqueID(40);
    f.canvas->insertGraphic(b, 0, nullptr);
    // Keeping 40 moved the counter on to 41, which b receives because 40 is taken; the next unused
    // identifier is then 42.
    EXPECT_EQ(b->uniqueID(), 41);
    EXPECT_EQ(f.canvas->getGraphicForUniqueID(40), a.get());
    EXPECT_EQ(f.canvas->unusedUniqueID(), 42);
    f.canvas->removeGraphic(a.get());
    // Removal resets the identifier to 0 and drops it from the lookup, so a graphic off the canvas
    // cannot be found by its old number.
    EXPECT_EQ(a->uniqueID(), 0);
    EXPECT_EQ(f.canvas->getGraphicForUniqueID(40), nullptr);
}

TEST(KMModel, RectangleQueriesSkipHiddenLockedAndMasterLayers)
{
    CanvasFixture f;
    KMModel& canvas = *f.canvas;
    canvas.addLayerAtIndex(1);
    canvas.addLayerAtIndex(2);
    canvas.addGraphicToLayerIndex(box("visible", QRectF(0, 0, 10, 10)), 0);
    canvas.addGraphicToLayerIndex(box("hidden", QRectF(0, 0, 10, 10)), 1);
    canvas.addGraphicToLayerIndex(box("locked", QRectF(0, 0, 10, 10)), 2);
    canvas.addGraphicToLayerIndex(box("outside", QRectF(500, 500, 10, 10)), 0);
    canvas.layers()[1]->setIsVisible(false);
    canvas.layers()[2]->setIsLocked(true);
    QSet<Graphic*> found;
    // The rectangle reaches from -20 to 80, so three boxes touch it and the one at 500 does not.
    // Of those three, the hidden and the locked layer's boxes are left out, which leaves one.
    EXPECT_EQ(canvas.addGraphicsInRect(QRectF(-20, -20, 100, 100), 0, found), 1);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(static_cast<BoxGraphic*>(*found.begin())->label, "visible");

    Ref<KMModel> master = KMModel::createMasterModel();
    f.document->addMasterModel(master);
    master->addGraphicToLayerIndex(box("shared", QRectF(0, 0, 5, 5)), 0);
    canvas.addMasterModel(master.get());
    QSet<Graphic*> onCanvas, onMaster, onMasterIncluded;
    EXPECT_EQ(canvas.addGraphicsInRect(QRectF(-20, -20, 100, 100), 0, onCanvas), 2); // the clone counts
    // The same box is found through the canvas that shows the master, but a search on the master
    // itself leaves it out unless the flag asks for master layers.
    EXPECT_EQ(master->addGraphicsInRect(QRectF(-20, -20, 100, 100), 0, onMaster), 0);
    EXPECT_EQ(master->addGraphicsInRect(QRectF(-20, -20, 100, 100), KMModel::kIncludeMasterCanvasLayers,
                                        onMasterIncluded), 1);
    QSet<Graphic*> inside;
    // The rectangle spans -1 to 7. The shared box, 0 to 5, lies wholly inside; the visible one, 0
    // to 10, only overlaps and does not count with this flag.
    EXPECT_EQ(canvas.addGraphicsInRect(QRectF(-1, -1, 8, 8), KMModel::kFrameInsideRect, inside), 1);
}

TEST(KMModel, GraphicsMovedIntoALayerLandAtItsTopFromAboveAndItsBottomFromBelow)
{
    CanvasFixture f;
    KMModel& canvas = *f.canvas;
    layersOfBoxes(f, {{"a2", "a1"}, {"m1"}, {"c2", "c1"}});
    const QList<Ref<Graphic>> before = canvas.graphics();
    const QList<Graphic*> moving{before[4].get(), before[1].get(), before[0].get(), before[2].get()}; // c2 a2 a1 m1
    {
        UndoStep step(f.document.get());
        // The array starts as a1 a2 | m1 | c1 c2. Moving c2 gives a1 a2 | m1 c2 | c1, then a2 goes
        // to place 1 of the middle run and a1 to place 2: m1 a2 a1 c2. Last, m1 is already in the
        // layer and stays where it is.
        canvas.moveGraphicsToLayer(moving, canvas.layers()[1].get());
    }
    // c2 (k = 0) goes to the bottom of the middle run; a2 and a1 (k = 1, 2) count their place
    // from the top of that run, k counting every graphic given.
    EXPECT_EQ(labels(canvas.graphics()), QStringList({"m1", "a2", "a1", "c2", "c1"}));
    // A layer emptied by the move stays in the canvas with a count of 0.
    EXPECT_EQ(layerGraphicCounts(canvas), QList<qsizetype>({0, 4, 1}));
    f.undo()->undo();
    EXPECT_EQ(canvas.graphics(), before);
    EXPECT_EQ(layerGraphicCounts(canvas), QList<qsizetype>({2, 1, 2}));
}

TEST(KMModel, AnInsertionIndexOutsideTheLayersRunStaysInsideIt)
{
    CanvasFixture f;
    KMModel& canvas = *f.canvas;
    canvas.addLayerAtIndex(1);
    canvas.addGraphicsToLayerIndex(boxes({"t"}), 0);
    canvas.addGraphicsToLayerIndex(boxes({"b"}), 1);
    // Index 0 belongs to the first layer's run, and the second layer's run starts at 1. The box is
    // therefore placed at 1, the nearest index inside the requested layer.
    canvas.insertGraphic(box("x"), 0, canvas.layers()[1].get());
    EXPECT_EQ(labels(canvas.graphics()), QStringList({"t", "x", "b"}));
    EXPECT_NO_THROW(canvas.checkLayerRuns());
    // A graphic already on the canvas is refused with an exception, since a second entry would
    // make the layer counts and the array disagree.
    EXPECT_THROW(canvas.insertGraphic(canvas.graphics().first(), 0, nullptr), std::logic_error);
}
