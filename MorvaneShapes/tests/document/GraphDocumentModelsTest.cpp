/*
 * Checks how a document keeps its list of canvases: the titles and identifiers they get on
 * insertion, what deleting, moving and duplicating do to the list, and how titles are made unique
 * on renaming or turned into file names. The tests mostly seed titles with internalSetSheetTitle,
 * go through a call on the document or canvas, and compare the resulting titles. Edits to be
 * undone together sit in an UndoStep scope, which has to end before undo() is called.
 */
#include "CanvasTestSupport.h"

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace GraphDocumentModelsTestDetail {

// A document with canvases titled A, B, C, D.
Ref<TestDocument> fourCanvases()
{
    // A new document already holds one canvas, so that one is retitled A and just three are added,
    // which puts A to D at indexes 0 to 3.
    Ref<TestDocument> document = makeRef<TestDocument>();
    document->models().first()->internalSetSheetTitle(QStringLiteral("A"));
    for (const char* title : {"B", "C", "D"}) {
        Ref<KMModel> m = makeRef<KMModel>();
        m->internalSetSheetTitle(QString::fromLatin1(title));
        document->addModel(m);
    }
    return document;
}

} // namespace GraphDocumentModelsTestDetail

using namespace GraphDocumentModelsTestDetail;

TEST(GraphDocumentModels, ANewDocumentHasOneCanvasCalledCanvas1AndNothingToUndo)
{
    const Ref<TestDocument> document = makeRef<TestDocument>();
    ASSERT_EQ(document->models().size(), 1);
    EXPECT_EQ(document->models().first()->sheetTitle(), "Canvas 1");
    EXPECT_EQ(document->models().first()->uniqueID(), 1);
    EXPECT_EQ(document->models().first()->document(), document.get());
    EXPECT_TRUE(document->masterModels().isEmpty());
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_TRUE(document->hasOnlyOneModelAndOneLayer());
    document->models().first()->addLayerAtIndex(1);
    EXPECT_FALSE(document->hasOnlyOneModelAndOneLayer());
}

TEST(GraphDocumentModels, InsertedCanvasesGetUniqueTitlesAndIDs)
{
    // The rows run in order on one document, so each depends on the titles left by those before
    // it. At the empty title the document holds Sketch, Sketch 2, Sketch 3, Plan 0 and Plan 0 2,
    // five canvases, so the sixth becomes Canvas 6.
    const struct {
        QString inserted;
        QString expected;
    } cases[] = {
        {"Sketch", "Sketch 2"},   // next to Sketch
        {"Sketch 2", "Sketch 3"}, // Sketch 2 is now taken
        {"Plan 0", "Plan 0"},
        {"Plan 0", "Plan 0 2"},   // 0 counts as no number
        {"", "Canvas 6"},         // numbered from the count of canvases
        {"Fresh", "Fresh"},
    };
    const Ref<TestDocument> document = makeRef<TestDocument>();
    document->models().first()->internalSetSheetTitle(QStringLiteral("Sketch"));
    for (const auto& c : cases) {
        Ref<KMModel> m = makeRef<KMModel>();
        m->internalSetSheetTitle(c.inserted);
        m->setUniqueID(1); // taken by the first canvas
        document->insertModel(m, document->models().size());
        EXPECT_EQ(m->sheetTitle(), c.expected) << c.inserted.toStdString();
    }
    // A set drops duplicates, so it is as large as the canvas list only if no two identifiers are
    // equal.
    QSet<int> ids;
    for (const Ref<KMModel>& m : document->models())
        ids.insert(m->uniqueID());
    EXPECT_EQ(ids.size(), document->models().size());
    // Master canvases are numbered apart from canvases.
    EXPECT_EQ(document->addMasterModel()->sheetTitle(), "Shared 1");
}

TEST(GraphDocumentModels, DeletingTwoCanvasesUndoesInOneStepToTheOldIndexes)
{
    const Ref<TestDocument> document = fourCanvases();
    // Plain pointers taken before the deletion. b is read again once it has left the document, so
    // a removed canvas has to stay alive, and undo must put back that same object rather than a
    // copy.
    KMModel* b = document->models()[1].get();
    KMModel* d = document->models()[3].get();
    document->setLastModifier(document->fullUserName()); // edits do not change the modifier
    NotificationRecorder recorder({DocumentDidChangeNotification});
    {
        UndoStep step(document.get());
        // Handed over in the reverse of document order, so the outcome must not rest on the order
        // of the list.
        document->deleteModels({d, b}, {});
    }
    EXPECT_EQ(titles(document->models()), (QStringList{"A", "C"}));
    EXPECT_EQ(b->document(), nullptr);
    ASSERT_EQ(recorder.posted.size(), 1u);
    // The notification carries the whole list from before the step, not a halfway one with a
    // single canvas gone.
    EXPECT_EQ(titles(recorder.posted[0].userInfo.value(GraphDocument::PreviousModelsKey).value<QList<Ref<KMModel>>>()),
              (QStringList{"A", "B", "C", "D"}));
    document->undoManager()->undo();
    EXPECT_EQ(titles(document->models()), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(b->document(), document.get());
    EXPECT_EQ(recorder.posted.size(), 3u); // one per insertion put back
}

// A move lands before the canvas that stood at the index; undo puts it back exactly, whichever
// way it went.
TEST(GraphDocumentModels, MovesLandBeforeTheIndexAndUndoExactly)
{
    // The target index counts in the list as it stood before the move. Taking A from 0 to 3 puts
    // it before D, at index 2 once its old place has closed up; 4, the size of the list, means the
    // end. A move towards the front ends at the index itself, as D does from 3 to 1.
    const struct {
        int from;
        int to;
        QStringList after;
    } cases[] = {
        {0, 3, {"B", "C", "A", "D"}},
        {0, 4, {"B", "C", "D", "A"}},
        {3, 0, {"D", "A", "B", "C"}},
        {3, 1, {"A", "D", "B", "C"}},
        {2, 1, {"A", "C", "B", "D"}},
    };
    for (const auto& c : cases) {
        // Each row needs a fresh document, as its indexes assume the order A, B, C, D.
        const Ref<TestDocument> document = fourCanvases();
        {
            UndoStep step(document.get());
            document->moveModel(document->models()[c.from].get(), c.to);
        }
        EXPECT_EQ(titles(document->models()), c.after) << c.from << " -> " << c.to;
        document->undoManager()->undo();
        EXPECT_EQ(titles(document->models()), (QStringList{"A", "B", "C", "D"})) << c.from << " -> " << c.to;
        document->undoManager()->redo();
        EXPECT_EQ(titles(document->models()), c.after) << c.from << " -> " << c.to;
    }
}

TEST(GraphDocumentModels, DuplicatingCopiesGraphicsLayersAndSettingsUnderAFreshTitle)
{
    CanvasFixture f;
    f.canvas->addLayerAtIndex(1);
    // One graphic on each of the two layers, so a copy that missed a layer would show in the
    // graphic count as well.
    f.canvas->addGraphicToLayerIndex(box(QStringLiteral("top")), 0);
    f.canvas->addGraphicToLayerIndex(box(QStringLiteral("bottom")), 1);
    f.canvas->setRowSpacing(12);
    const Ref<KMModel> copy = f.document->duplicateModel(f.canvas.get(), 1);
    ASSERT_EQ(f.document->models().size(), 2);
    EXPECT_EQ(f.document->models()[1], copy);
    EXPECT_EQ(copy->sheetTitle(), "Canvas 2");
    EXPECT_NE(copy->uniqueID(), f.canvas->uniqueID());
    EXPECT_EQ(copy->graphicCount(), 2);
    EXPECT_EQ(copy->layers().size(), 2);
    EXPECT_EQ(copy->rowSpacing(), 12);
    // The copy holds graphic objects of its own, not references to those of the source canvas.
    EXPECT_NE(copy->graphicAtIndex(0), f.canvas->graphicAtIndex(0));
}

TEST(GraphDocumentModels, AReadOnlyDocumentRecordsNoUndo)
{
    CanvasFixture f;
    f.document->setReadOnly(true);
    // There is no undo manager at all while the document is read-only, so the edits below must
    // work without one. It is back once the flag is cleared, with nothing recorded from the time
    // between.
    EXPECT_EQ(f.document->undoManager(), nullptr);
    f.document->addModel();
    f.canvas->setRowSpacing(3);
    f.document->setReadOnly(false);
    EXPECT_FALSE(f.document->undoManager()->canUndo());
}

TEST(KMModelTitles, RenamingMakesTheTitleUniqueAmongCanvasesOfTheSameKind)
{
    // Renaming numbers differently from insertion: a taken title without a number gets 1 here (B
    // 1), while an inserted canvas gets 2 (Sketch 2). A title that ends in a number counts on from
    // it, so Plan 3 gives Plan 4.
    const struct {
        QString title;
        QString expected;
    } cases[] = {
        {"B", "B 1"},
        {"Plan 3", "Plan 4"},
        {"Shared", "Shared"}, // a master's title does not count
        {"C", "C"},           // its own title
    };
    const Ref<TestDocument> document = fourCanvases();
    document->models()[3]->internalSetSheetTitle(QStringLiteral("Plan 3"));
    document->addMasterModel()->internalSetSheetTitle(QStringLiteral("Shared"));
    KMModel* c = document->models()[2].get();
    for (const auto& row : cases) {
        // Back to C before each row, so that no row sees the title the last one left and the final
        // row renames the canvas to the title it already has.
        c->internalSetSheetTitle(QStringLiteral("C"));
        c->setSheetTitle(row.title);
        EXPECT_EQ(c->sheetTitle(), row.expected) << row.title.toStdString();
    }
}

TEST(KMModelTitles, RenamingUndoesAndAnnouncesDocumentThenCanvas)
{
    CanvasFixture f;
    f.document->setLastModifier(f.document->fullUserName()); // the edit does not change the modifier
    NotificationRecorder recorder({DocumentDidChangeNotification, ModelDidChangeNotification});
    {
        UndoStep step(f.document.get());
        f.canvas->setSheetTitle(QStringLiteral("Plan"));
        // A title that stays the same must post nothing, or the list of names below would be
        // longer than two.
        f.canvas->setSheetTitle(QStringLiteral("Plan")); // unchanged
    }
    EXPECT_EQ(recorder.names(), (QStringList{DocumentDidChangeNotification, ModelDidChangeNotification}));
    f.undo()->undo();
    EXPECT_EQ(f.canvas->sheetTitle(), "Canvas 1");
}

TEST(KMModelTitles, SafeTitlesAreFileNamesUniqueWithoutRegardToCase)
{
    // A run of unsuitable characters becomes one underscore, so " / " gives a single one. A name
    // that would begin with an underscore gets Canvas in front, slashes alone leave just Canvas,
    // and 200 characters are cut to 150. Since a and A count as the same name, the later ones take
    // -1 and -2.
    const struct {
        QString title;
        QString safe;
    } cases[] = {
        {"Floor plan / level 2", "Floor_plan_level_2"},
        {"///", "Canvas"},
        {"_x", "Canvas_x"},
        {"A", "A"},
        {"a", "a-1"},
        {"a", "a-2"},
        {"Näme(1)+=;", "N_me(1)+=;"},
        {QString(200, u'x'), QString(150, u'x')},
    };
    const Ref<TestDocument> document = makeRef<TestDocument>();
    // Without the canvas every new document starts with, the index of a canvas equals the index of
    // its row in cases.
    document->removeModel(document->models().first().get());
    for (const auto& c : cases) {
        Ref<KMModel> m = makeRef<KMModel>();
        m->internalSetSheetTitle(c.title);
        document->addModel(m);
    }
    for (qsizetype i = 0; i < document->models().size(); ++i)
        EXPECT_EQ(document->models()[i]->safeTitle(), cases[i].safe) << i;
    // A rename gives the others their plain form back where it is free.
    document->models()[3]->internalSetSheetTitle(QStringLiteral("B"));
    // Row 3 no longer holds A, so the first of the two canvases called a drops its -1.
    EXPECT_EQ(document->models()[4]->safeTitle(), "a");
    // A canvas that belongs to no document has a null safe title.
    EXPECT_TRUE(makeRef<KMModel>()->safeTitle().isNull());
}
