// Random sequences of graphic and layer edits on canvases that show master canvases: every edit
// keeps the layer runs consistent, undoing the whole sequence restores the exact arrays, layers
// and shared-layer arrangements, and redoing it brings back the edited state.
#include "CanvasTestSupport.h"
#include "TestSupport.h"

#include "document/KMLayerClone.h"

#include <gtest/gtest.h>

#include <random>

using namespace CanvasTest;

namespace {

// Passed to TestSupport::randomCaseCount, which decides how many sequences are really run.
constexpr int kDefaultSequences = 300;
constexpr int kStepsPerSequence = 30;

// Layers are compared by address, so undoing the removal of a layer must bring back the same
// object and not an equal copy.
struct LayerState {
    const void* layer;
    qsizetype count;
    QString name;
    bool visible, locked;
    bool operator==(const LayerState&) const = default;
};

// A snapshot for comparison that owns nothing. The graphics form one flat list over all layers,
// and the counts in layers tell where each layer's run ends, so a graphic that slips into a
// neighbouring layer shows up even if the flat order is unchanged.
struct CanvasState {
    QList<Graphic*> graphics;
    QList<LayerState> layers;
    QList<std::pair<bool, const void*>> combined; // clones stand for their master layer
    QList<const void*> dependents;
    bool operator==(const CanvasState&) const = default;
};

CanvasState stateOf(KMModel& canvas)
{
    CanvasState state;
    for (const Ref<Graphic>& g : canvas.graphics())
        state.graphics.append(g.get());
    for (const Ref<KMLayer>& layer : canvas.layers())
        state.layers.append({layer.get(), layer->graphicCount(), layer->name(), layer->isVisible(), layer->isLocked()});
    for (const Ref<KMLayer>& layer : canvas.combinedLayers()) {
        auto* clone = dynamic_cast<KMLayerClone*>(layer.get());
        // Storing the master layer's address means a clone made anew by undo or redo still
        // compares equal; the flag tells it from an own layer.
        state.combined.append({clone != nullptr, clone ? static_cast<const void*>(clone->masterLayer()) : layer.get()});
    }
    for (KMModel* dependent : canvas.dependentModels())
        state.dependents.append(dependent);
    // The order of the dependents is not part of the state, so it is evened out before comparing.
    std::sort(state.dependents.begin(), state.dependents.end());
    return state;
}

// Holds a document with two canvases and two masters and edits them at random. The test takes
// states() first, then alternates step() and check(), and finally undoes and redoes everything,
// comparing states() with the earlier snapshots.
class RandomCanvasEditor {
public:
    explicit RandomCanvasEditor(unsigned seed) : m_random(seed)
    {
        document = makeRef<TestDocument>();
        for (int i = 0; i < 2; ++i) {
            Ref<KMModel> canvas = makeRef<KMModel>();
            document->addModel(canvas);
            canvases.append(canvas);
            Ref<KMModel> master = KMModel::createMasterModel();
            document->addMasterModel(master);
            masters.append(master);
        }
        for (const Ref<KMModel>& canvas : all())
            canvas->addGraphicsToLayerIndex({box("g"), box("g")}, 0);
        // The first canvas starts with two layers and a clone, so edits meet shared layers from
        // the first step on.
        canvases[0]->addLayerAtIndex(1);
        canvases[0]->addMasterModel(masters[0].get());
        // Undoing until the stack is empty must stop at this state, which the test records as its
        // starting point.
        document->undoManager()->removeAllActions();
    }

    // Canvases come first, then masters, so indexes 0 and 1 in a failure message are canvases, 2
    // and 3 masters.
    QList<Ref<KMModel>> all() const { return canvases + masters; }

    // One random edit as one undo step; returns its name.
    QString step()
    {
        UndoStep undoStep(document.get());
        // About one edit in four goes to a master, whose changes its dependents have to follow.
        const bool onMaster = pick(4) == 0;
        KMModel& canvas = onMaster ? *masters[pick(2)] : *canvases[pick(2)];
        const qsizetype n = canvas.graphicCount();
        Graphic* someGraphic = n ? canvas.graphicAtIndex(pick(n)) : nullptr;
        // Indexing like this requires that a canvas keeps at least one own layer, whatever was
        // removed or merged before.
        KMLayer* ownLayer = canvas.layers()[pick(canvas.layers().size())].get();
        const QList<Ref<KMLayer>> combined = canvas.combinedLayers();
        // Unlike ownLayer, this may be a clone. It is used for edits that act on shared layers
        // too, such as renaming, flags, removing and moving.
        KMLayer* anyLayer = combined[pick(combined.size())].get();
        // Masters get only cases 0 to 7, which leave the number of layers alone, as check()
        // expects a single layer on a master. Canvases get 0 to 16, where 16 is the default
        // branch.
        switch (pick(onMaster ? 8 : 17)) {
        case 0: {
            // The index must lie in the layer's own run or just past its end: a run starting at 4
            // with 2 graphics allows 4, 5 and 6.
            const qsizetype start = ownLayer->graphicIndex();
            canvas.insertGraphics(newGraphics(), start + pick(ownLayer->graphicCount() + 1), ownLayer);
            return "insert";
        }
        case 1:
            canvas.addGraphicsToLayerIndex(newGraphics(), ownLayer->layerIndex());
            return "add to layer";
        case 2:
            // The index runs from -1 to n, so with 5 graphics both -1 and 5 miss the array and
            // must be put up with.
            canvas.removeGraphicAtIndex(pick(n + 2) - 1); // now and then outside the array
            return "remove";
        case 3:
            if (someGraphic)
                canvas.replaceGraphic(someGraphic, box("r"));
            return "replace";
        case 4:
            if (someGraphic)
                canvas.moveGraphicToIndex(someGraphic, pick(n + 1));
            return "move";
        case 5: {
            QList<Graphic*> chosen;
            // Up to three draws, with repeats skipped, so the list holds 0 to 3 different
            // graphics. The empty list is a wanted case, and testing n keeps an empty canvas from
            // being indexed.
            for (int i = 0, count = int(pick(4)); i < count && n; ++i)
                if (Graphic* g = canvas.graphicAtIndex(pick(n)); !chosen.contains(g))
                    chosen.append(g);
            canvas.moveGraphicsToLayer(chosen, ownLayer);
            return "move to layer";
        }
        case 6:
            // So few names make clashes frequent, and they include the empty name and one ending
            // in a number.
            anyLayer->setName(QStringList({"", "Layer 1", "A", "A 2"})[pick(4)]);
            return "rename";
        case 7:
            if (pick(2))
                anyLayer->setIsVisible(!anyLayer->isVisible());
            else
                anyLayer->setIsLocked(!anyLayer->isLocked());
            return "flags";
        case 8:
            canvas.addGraphicToFirstVisibleUnlockedLayer(box("f"));
            return "add to first free layer";
        case 9:
            canvas.addLayerAtIndex(pick(canvas.layers().size() + 1));
            return "add layer";
        case 10:
            canvas.addLayerAtCombinedIndex(pick(combined.size() + 1));
            return "add layer among combined";
        case 11:
            canvas.removeLayer(anyLayer);
            return "remove layer";
        case 12:
            canvas.mergeLayerDown(ownLayer);
            return "merge down";
        case 13:
            canvas.moveCombinedLayer(anyLayer, pick(combined.size() + 1));
            return "move layer";
        case 14:
            // With 3 combined layers the index runs from 0 to 4, where 3 appends and 4 lies beyond
            // the end. The master may be shown already, in which case its clone is moved.
            canvas.addMasterModel(masters[pick(2)].get(), pick(combined.size() + 2));
            return "add master";
        case 15:
            canvas.removeMasterModel(masters[pick(2)].get());
            return "remove master";
        // The layer is one the canvas already has, so this must not make it appear twice.
        default:
            canvas.insertLayerAtCombinedIndex(Ref<KMLayer>(ownLayer), pick(combined.size() + 1));
            return "reinsert layer";
        }
    }

    // Throws (or fails) when a canvas breaks an invariant.
    void check() const
    {
        for (const Ref<KMModel>& canvas : all()) {
            canvas->checkLayerRuns();
            const QList<Ref<KMLayer>> combined = canvas->combinedLayers();
            // A failed ASSERT only leaves check(), not the test, which is why the loop over the
            // steps asks HasFatalFailure afterwards.
            ASSERT_EQ(combined.size(), canvas->layers().size() + canvas->layerClones().size());
            for (const Ref<KMLayerClone>& clone : canvas->layerClones()) {
                KMModel* master = clone->masterLayer()->model();
                // The link between canvas and master is checked from the clone's side here and
                // from the master's side below; a link undone at one end only fails one of the
                // two.
                ASSERT_TRUE(master->dependentModels().contains(canvas.get()));
            }
        }
        for (const Ref<KMModel>& master : masters) {
            ASSERT_EQ(master->layers().size(), 1);
            for (KMModel* dependent : master->dependentModels())
                ASSERT_TRUE(dependent->masterModels().contains(master.get()));
        }
    }

    QList<CanvasState> states() const
    {
        QList<CanvasState> list;
        for (const Ref<KMModel>& canvas : all())
            list.append(stateOf(*canvas));
        return list;
    }

    Ref<TestDocument> document;
    QList<Ref<KMModel>> canvases;
    QList<Ref<KMModel>> masters;

private:
    // Gives 0 to bound - 1. A bound of 0 or less gives 0 without drawing, since the distribution
    // needs a range that is not empty.
    qsizetype pick(qsizetype bound) { return bound <= 0 ? 0 : std::uniform_int_distribution<qsizetype>(0, bound - 1)(m_random); }
    QList<Ref<Graphic>> newGraphics()
    {
        QList<Ref<Graphic>> list;
        for (qsizetype i = 0, count = 1 + pick(3); i < count; ++i)
            list.append(box("n"));
        return list;
    }

    // The standard fixes the numbers this engine yields but not how the distribution uses them, so
    // a seed repeats its sequence only with the same standard library.
    std::mt19937 m_random;
};

} // namespace

TEST(KMModelRandom, EditsKeepTheLayerRunsAndUndoRestoresEverything)
{
    const int sequences = TestSupport::randomCaseCount(kDefaultSequences);
    // A fresh editor per seed keeps the sequences independent, so a failing seed can be run alone.
    for (int seed = 1; seed <= sequences; ++seed) {
        RandomCanvasEditor editor{unsigned(seed)};
        const QList<CanvasState> before = editor.states();
        QStringList done;
        for (int i = 0; i < kStepsPerSequence; ++i) {
            // Exceptions are caught to report the seed and the edits so far. If check() throws,
            // the last name listed is the edit that broke the rule; if step() throws, that edit is
            // not in the list yet.
            try {
                done.append(editor.step());
                editor.check();
            } catch (const std::exception& e) {
                FAIL() << "seed " << seed << " after " << done.join(", ").toStdString() << ": " << e.what();
            }
            if (::testing::Test::HasFatalFailure())
                FAIL() << "seed " << seed << " after " << done.join(", ").toStdString();
        }
        const QList<CanvasState> edited = editor.states();
        UndoManager* undo = editor.document->undoManager();
        // Checking after each undo demands that the states in between are consistent too, not just
        // the last.
        while (undo->canUndo()) {
            undo->undo();
            editor.check();
        }
        const QList<CanvasState> after = editor.states();
        for (qsizetype c = 0; c < after.size(); ++c) {
            EXPECT_EQ(after[c].graphics, before[c].graphics) << "canvas " << c;
            EXPECT_TRUE(after[c].layers == before[c].layers) << "canvas " << c << " layers";
            EXPECT_EQ(after[c].combined, before[c].combined) << "canvas " << c;
            EXPECT_EQ(after[c].dependents, before[c].dependents) << "canvas " << c;
        }
        // The comparisons above carry on after a mismatch to show all differences; this then stops
        // at the first failing seed and prints its edits.
        ASSERT_FALSE(::testing::Test::HasFailure()) << "seed " << seed << ": " << done.join(", ").toStdString();
        while (undo->canRedo()) {
            undo->redo();
            editor.check();
        }
        ASSERT_TRUE(editor.states() == edited) << "redo, seed " << seed << ": " << done.join(", ").toStdString();
    }
}
