/*
 * Checks how a canvas layer reads and writes its dictionary, keeps its name unique, refuses to
 * stop printing when it is alone, and announces changes, and how a KMLayerClone answers for the
 * layer of a master canvas. Apart from the dictionary test, layers are taken from a canvas inside
 * a document, because names, undo and the print rule depend on what surrounds the layer. Clone
 * tests change a value at one end and read it at the other. A NotificationRecorder sees nothing
 * posted before it is built, so it comes after the set-up.
 */
#include "CanvasTestSupport.h"

#include "document/KMLayerClone.h"

#include "Foundation/NSRange.h"

#include <gtest/gtest.h>

using namespace CanvasTest;

// Each layer is first named "kept", then given the case's dictionary, so that name surviving shows
// that an absent or wrongly typed Name changes nothing. Flags may be YES/NO strings or the numbers
// 0 and 1; an unreadable one such as "maybe" falls back to its default: visible, printable,
// unlocked.
TEST(KMLayer, ReadsTheLayerDictionaryWithDefaultsForMissingFlags)
{
    const struct {
        QVariantMap dictionary;
        bool visible, printable, locked;
        QString name;
    } cases[] = {
        {{}, true, true, false, "kept"},
        {{{"Lock", "YES"}}, true, true, true, "kept"},
        {{{"View", "NO"}, {"Print", "NO"}, {"Name", "Notes"}}, false, false, false, "Notes"},
        {{{"View", qint64(0)}, {"Lock", qint64(1)}}, false, true, true, "kept"},
        {{{"View", "maybe"}, {"Name", qint64(3)}}, true, true, false, "kept"},
    };
    for (const auto& c : cases) {
        Ref<KMLayer> layer = makeRef<KMLayer>();
        layer->loadPropertyListRepresentation({{"Name", "kept"}});
        layer->loadPropertyListRepresentation(c.dictionary);
        EXPECT_EQ(layer->isVisible(), c.visible);
        EXPECT_EQ(layer->isPrintable(), c.printable);
        EXPECT_EQ(layer->isLocked(), c.locked);
        EXPECT_EQ(layer->name(), c.name);
    }
    Ref<KMLayer> layer = makeRef<KMLayer>();
    layer->loadPropertyListRepresentation({{"Name", "Back"}, {"Lock", "YES"}});
    // All four keys are written, even Print and View, which were never in the dictionary that was
    // read.
    EXPECT_EQ(layer->propertyListRepresentation(),
              (QVariantMap{{"Print", "YES"}, {"View", "YES"}, {"Lock", "YES"}, {"Name", "Back"}}));
}

TEST(KMLayer, RenamingToATakenNameTakesTheNextNumberAndUndoRestoresIt)
{
    CanvasFixture f;
    Ref<KMLayer> second = f.canvas->addLayerAtIndex(1);
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        second->setName("Layer 1");
    }
    EXPECT_EQ(second->name(), "Layer 2"); // Layer 2 was its own name, so it is free again
    second->setName("Sketch");
    // Emptying the stack leaves the single undo below nothing to revert but the rename, so it has
    // to bring back "Sketch".
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        second->setName("Layer 1");
    }
    EXPECT_EQ(second->name(), "Layer 2");
    f.undo()->undo();
    EXPECT_EQ(second->name(), "Sketch");
}

// A refusal leaves the flag as it was and beeps once, so the count of beeps tells refused calls
// from accepted ones.
TEST(KMLayer, TheOnlyLayerOfTheOnlyCanvasStaysPrintable)
{
    CanvasFixture f;
    KMLayer* only = f.canvas->layers().first().get();
    only->setIsPrintable(false);
    EXPECT_TRUE(only->isPrintable());
    EXPECT_EQ(f.document->beeps, 1);
    only->setIsPrintable(true); // refused whatever the flag
    EXPECT_EQ(f.document->beeps, 2);
    // With a second layer on the canvas the restriction is gone: the same call now takes effect
    // and the count stays at 2.
    Ref<KMLayer> second = f.canvas->addLayerAtIndex(1);
    only->setIsPrintable(false);
    EXPECT_FALSE(only->isPrintable());
    EXPECT_EQ(f.document->beeps, 2);
}

TEST(KMLayer, NotificationsStayOffUntilEveryDisableIsMatched)
{
    CanvasFixture f;
    KMLayer* layer = f.canvas->layers().first().get();
    NotificationRecorder recorder({LayerDidChangeInModelNotification});
    layer->disableNotifications();
    layer->disableNotifications();
    layer->enableNotifications();
    // Two disables and one enable leave one outstanding, so this change is silent. It is not
    // posted late either: after the last enable only the change back to visible is recorded.
    layer->setIsVisible(false);
    EXPECT_TRUE(recorder.posted.empty());
    layer->enableNotifications();
    layer->setIsVisible(true);
    ASSERT_EQ(recorder.posted.size(), 1u);
    EXPECT_EQ(KMLayer::layerFromNotification(recorder.posted[0]), layer);
    EXPECT_EQ(recorder.posted[0].userInfo.value("LayerVisibility"), QVariant(true));
    EXPECT_EQ(recorder.posted[0].sender, f.canvas.get());
}

TEST(KMLayer, ARemovedLayerHasNoRun)
{
    CanvasFixture f;
    Ref<KMLayer> second = f.canvas->addLayerAtIndex(1);
    f.canvas->addGraphicToLayerIndex(box("A"), 1);
    f.canvas->removeLayer(second.get());
    // The test's own reference keeps the layer alive after removal. It then answers with
    // NSNotFound rather than a stale index, and its range is NSNotFound with length 0.
    EXPECT_EQ(second->graphicIndex(), NSNotFound);
    EXPECT_EQ(second->layerIndex(), NSNotFound);
    EXPECT_TRUE(second->graphics().isEmpty());
    EXPECT_EQ(second->graphicRange(), std::make_pair(NSNotFound, qsizetype(0)));
}

TEST(KMLayer, HidingAMasterLayerIsAnnouncedOnEveryCanvasThatShowsIt)
{
    CanvasFixture f;
    const SharedMaster shared(f);
    const Ref<KMModel>& master = shared.master;
    KMLayerClone* first = shared.onCanvas;
    KMLayerClone* second = shared.onOther;
    NotificationRecorder recorder({LayerDidChangeInModelNotification});
    second->setIsVisible(false); // through a clone: the master layer changes
    EXPECT_FALSE(master->layers().first()->isVisible());
    EXPECT_FALSE(first->isVisible());
    // One change gives three notifications: one from each canvas showing the master, carrying that
    // canvas's clone, and then one from the master itself with the real layer. The checks below
    // fix that order.
    ASSERT_EQ(recorder.posted.size(), 3u);
    EXPECT_EQ(recorder.posted[0].sender, f.canvas.get());
    EXPECT_EQ(KMLayer::layerFromNotification(recorder.posted[0]), first);
    EXPECT_EQ(recorder.posted[1].sender, shared.other.get());
    EXPECT_EQ(KMLayer::layerFromNotification(recorder.posted[1]), second);
    EXPECT_EQ(recorder.posted[2].sender, master.get());
    EXPECT_EQ(KMLayer::layerFromNotification(recorder.posted[2]), master->layers().first().get());
}

TEST(KMLayerClone, AnswersThroughItsMasterLayer)
{
    CanvasFixture f;
    Ref<KMModel> master = KMModel::createMasterModel();
    f.document->addMasterModel(master);
    master->setSheetTitle("Letterhead");
    master->addGraphicToLayerIndex(box("logo"), 0);
    Ref<KMLayerClone> clone(f.canvas->addMasterModel(master.get()));
    // The master's layer keeps its own name and uses the sheet title only for display, while the
    // clone gives the sheet title for both. Renaming the clone therefore retitles the master
    // canvas.
    EXPECT_EQ(master->layers().first()->name(), "Master layer");
    EXPECT_EQ(master->layers().first()->displayName(), "Letterhead");
    EXPECT_EQ(clone->name(), "Letterhead");
    EXPECT_EQ(clone->displayName(), "Letterhead");
    EXPECT_EQ(labels(clone->graphics()), QStringList({"logo"}));
    EXPECT_EQ(clone->graphicCount(), 1);
    EXPECT_TRUE(clone->isEditable());
    master->layers().first()->setIsLocked(true);
    EXPECT_FALSE(clone->isEditable());
    clone->setName("Footer");
    EXPECT_EQ(master->sheetTitle(), "Footer");
    EXPECT_NE(KMLayerClone::masterLayerColor(), KMLayerClone::masterLayerLabelColor());
    EXPECT_NEAR(KMLayerClone::masterLayerLabelColor().valueF(), 0.5, 1e-3);
    // A clone dropped with its master answers as an empty layer.
    f.document->removeModel(master.get());
    // The test's own reference must go too; otherwise the master would still exist and the checks
    // below would not show what a clone does without one.
    master.reset();
    EXPECT_EQ(clone->masterLayer(), nullptr);
    EXPECT_EQ(clone->graphicCount(), 0);
    EXPECT_TRUE(clone->graphics().isEmpty());
}
