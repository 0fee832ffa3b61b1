// The pane base: which objects each pane is handed and in what order, how the inspected objects
// are split into editable graphics and the rest, which change notifications reach a pane (and how
// a burst of them becomes one update), and the colour wells' refresh.
#include "InspectorTestSupport.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/ShapedGraphic.h"

#include "AppKit/ColorWell.h"
#include "Foundation/NotificationCenter.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace InspectorTestSupport;

namespace {

// A document of two canvases with one shape each, and a pane whose view sits in a window.
struct PaneFixture {
    // After construction shapes[i] sits on canvas(i). The tests below rely on that pairing: a
    // change posted for canvas(0) concerns shapes[0] and says nothing about shapes[1].
    PaneFixture()
    {
        document = makeRef<GraphDocument>();
        // Tops up whatever canvases a new document starts with, so that canvas(0) and canvas(1)
        // are valid indices.
        while (document->models().size() < 2)
            document->addModel();
        for (int i = 0; i < 2; ++i) {
            shapes.append(Graphic::create<ShapedGraphic>());
            shapes.last()->setBounds(QRectF(10, 10, 40, 30));
            canvas(i)->insertGraphic(shapes.last(), 0, nullptr);
        }
    }
    KMModel* canvas(int i) const { return document->models().at(i).get(); }
    // Loads the pane's view into the window and lets the update that loading queues run.
    void show(InspectorPanel& pane)
    {
        // Asking for the view is what creates it when the pane has none yet. Being in a window
        // here means having this parent; the window itself is not shown on screen.
        pane.inspectionView()->setParent(&window);
        settle();
    }
    // Updates are queued rather than run at once, so a test settles before it reads a pane's
    // count.
    static void settle() { QCoreApplication::processEvents(); }
    // Only the notification is posted, with the canvas as its sender. No graphic is altered, so an
    // update that follows comes from observing that canvas.
    static void changed(KMModel* canvas) { NotificationCenter::defaultCenter().post(GraphicsDidChangeNotification, canvas); }

    Ref<GraphDocument> document;
    QList<Ref<ShapedGraphic>> shapes;
    QWidget window;
};

} // namespace

TEST(InspectorPanel, TheRegistryHandsEachPaneWhatItAcceptsInOrderAndAnEmptyListWhenNothing)
{
    PaneFixture f;
    KIInspectorRegistry& registry = KIInspectorRegistry::sharedInspector();
    Ref<ProbePane> graphics = registered(makeRef<ProbePane>(), QStringLiteral("test.Graphics"));
    Ref<ProbePane> canvases = registered(makeRef<ProbePane>(KFPredicate::isKindOfClassPredicate<KMModel>()), QStringLiteral("test.Canvases"));
    Ref<ProbePane> nothing = registered(makeRef<ProbePane>(KFPredicate()), QStringLiteral("test.Nothing"));
    for (const auto& pane : {graphics, canvases, nothing})
        ASSERT_TRUE(registry.addInspector(pane));

    ListController controller;
    // The kinds are mixed and shape 1 comes before shape 0, so a pane has to keep the order of
    // this list among the objects it accepts, not the order of the canvases.
    controller.list = {inspected(f.document.get()), inspected(f.shapes[1].get()), inspected(f.canvas(0)), inspected(f.shapes[0].get())};
    registry.reload(&controller);

    EXPECT_EQ(graphics->selectedGraphics(), (QList<Graphic*>{f.shapes[1].get(), f.shapes[0].get()}));
    // An unset value, not an empty list, is how a pane reports that it was given nothing of this
    // kind.
    EXPECT_FALSE(graphics->otherInspectedObjects().has_value());
    EXPECT_TRUE(canvases->selectedGraphics().isEmpty());
    EXPECT_EQ(canvases->graphModel(), f.canvas(0));
    // The pane accepts canvases, not documents, so the document is reached through the canvas it
    // was handed.
    EXPECT_EQ(canvases->graphDocument(), f.document.get());
    EXPECT_FALSE(nothing->inspectingGraphics().has_value()) << "an empty inspection";
    EXPECT_FALSE(nothing->otherInspectedObjects().has_value());
    EXPECT_EQ(graphics->graphModel(), nullptr) << "a pane given only graphics has no canvas";
    EXPECT_EQ(graphics->graphDocument(), nullptr);

    // The insertion order: what stays keeps its place, what comes later goes after it.
    controller.list = {inspected(f.shapes[0].get()), inspected(f.shapes[1].get())};
    // The new selection names shape 0 first, yet sorting gives shape 1 first, because the earlier
    // reload had already placed it ahead.
    registry.reload(&controller);
    EXPECT_EQ(registry.objectsSortedByInsertionOrder(QList<Graphic*>{f.shapes[0].get(), f.shapes[1].get()}),
              (QList<Graphic*>{f.shapes[1].get(), f.shapes[0].get()}));
    // The registry is shared by the whole process, so the panes of this test are taken out again
    // for the tests that follow.
    registry.removeAllInspectors();
}

TEST(InspectorPanel, AnEmptyInspectionClearsEverythingStopsObservingAndStillUpdatesOnce)
{
    PaneFixture f;
    ProbePane pane;
    f.show(pane);
    // A graphic and a canvas together start both kinds of observation: graphics changes on a
    // canvas, and changes of the canvas itself.
    pane.inspectObjects({inspected(f.shapes[0].get()), inspected(f.canvas(0))});
    f.settle();
    ASSERT_EQ(pane.watchingGraphicsInModels(), QSet<KMModel*>{f.canvas(0)});
    ASSERT_TRUE(pane.watchingModels());
    const int before = pane.updates;

    pane.inspectObjects({});
    // Read before settling: the lists and the observations are cleared within the call, while the
    // update still waits in the queue.
    EXPECT_FALSE(pane.inspectingGraphics().has_value());
    EXPECT_FALSE(pane.otherInspectedObjects().has_value());
    EXPECT_TRUE(pane.watchingGraphicsInModels().isEmpty());
    EXPECT_FALSE(pane.watchingModels());
    f.settle();
    EXPECT_EQ(pane.updates, before + 1);

    f.changed(f.canvas(0));
    // A post without a sender concerns every pane that watches canvases, so a leftover observation
    // of that kind would show up here.
    NotificationCenter::defaultCenter().post(ModelDidChangeNotification, nullptr);
    f.settle();
    EXPECT_EQ(pane.updates, before + 1) << "nothing is observed any more";
}

TEST(InspectorPanel, GraphicsOfAReadOnlyDocumentAreDropped)
{
    PaneFixture f;
    // Set before the objects are handed over, because the split into graphics and the rest depends
    // on it.
    f.document->setReadOnly(true);
    ProbePane pane;
    pane.inspectObjects({inspected(f.shapes[0].get()), inspected(f.canvas(0))});
    // The list is set but empty, which differs from an empty inspection, where it has no value at
    // all.
    ASSERT_TRUE(pane.inspectingGraphics().has_value());
    EXPECT_TRUE(pane.selectedGraphics().isEmpty());
    ASSERT_TRUE(pane.otherInspectedObjects().has_value());
    EXPECT_EQ(pane.otherInspectedObjects()->size(), 1) << "only the canvas: the shape went into neither list";
    // The canvas stays among the other inspected objects and is left out here, so the two calls
    // answer different questions about the same object.
    EXPECT_TRUE(pane.selectedModels().isEmpty()) << "a canvas of a read-only document is not edited";
}

TEST(InspectorPanel, APrototypeGraphicWatchesEveryCanvasUntilItGoesAndTheCanvasObservationsStay)
{
    PaneFixture f;
    ProbePane pane;
    f.show(pane);
    Ref<ShapedGraphic> prototype = Graphic::create<ShapedGraphic>(); // on no canvas, as a tool's
    pane.inspectObjects({inspected(f.shapes[0].get()), inspected(prototype.get())});
    f.settle();
    EXPECT_TRUE(pane.watchingNilModel());
    int before = pane.updates;
    // Neither inspected graphic is on canvas(1), so an update can come only from watching every
    // canvas on the prototype's behalf.
    f.changed(f.canvas(1));
    f.settle();
    EXPECT_EQ(pane.updates, before + 1) << "a change on any canvas may concern the prototype";

    // Dropping the prototype has to end the watch on every canvas without taking along the one on
    // canvas(0), which shape 0 still needs.
    pane.inspectObjects({inspected(f.shapes[0].get())});
    f.settle();
    EXPECT_FALSE(pane.watchingNilModel());
    before = pane.updates;
    f.changed(f.canvas(1));
    f.settle();
    EXPECT_EQ(pane.updates, before) << "the other canvas is no longer watched";
    f.changed(f.canvas(0));
    f.settle();
    EXPECT_EQ(pane.updates, before + 1) << "the inspected graphic's canvas still is";
}

TEST(InspectorPanel, TwentyChangesInOneEventGiveOneUpdateAndAPaneInNoWindowIgnoresThem)
{
    PaneFixture f;
    ProbePane shown;
    ProbePane unshown;
    f.show(shown);
    // Asking for the view creates it without a parent, so this pane has a view but no window. That
    // separates it from a pane whose view was not made at all.
    ASSERT_NE(unshown.inspectionView(), nullptr);
    PaneFixture::settle();
    for (ProbePane* pane : {&shown, &unshown})
        pane->inspectObjects({inspected(f.shapes[0].get()), inspected(f.shapes[1].get())});
    f.settle();
    const int shownBefore = shown.updates;
    const int unshownBefore = unshown.updates;
    // The posts alternate between the two canvases, ten each, so they must merge across senders
    // and not merely per canvas.
    for (int i = 0; i < 20; ++i)
        f.changed(f.canvas(i % 2));
    f.settle();
    EXPECT_EQ(shown.updates, shownBefore + 1);
    EXPECT_EQ(unshown.updates, unshownBefore);
}

TEST(InspectorPanel, ACanvasChangeRefreshesPanesInspectingThatCanvasOrAnyWhenItNamesNone)
{
    PaneFixture f;
    ProbePane pane(KFPredicate::isKindOfClassPredicate<KMModel>());
    f.show(pane);
    pane.inspectObjects({inspected(f.canvas(0))});
    f.settle();
    // Each row gives the sender of one post and the updates it should cause: the inspected canvas
    // 1, the other canvas 0, no named canvas 1.
    const struct {
        const void* sender;
        int updates;
    } cases[] = {{f.canvas(0), 1}, {f.canvas(1), 0}, {nullptr, 1}};
    for (const auto& c : cases) {
        const int before = pane.updates;
        NotificationCenter::defaultCenter().post(ModelDidChangeNotification, c.sender);
        // Settling within the loop keeps the cases apart; otherwise the first and the last post
        // would merge into a single update.
        f.settle();
        EXPECT_EQ(pane.updates - before, c.updates);
    }
}

TEST(InspectorPanel, AWellShowingTheColourAlreadyIsLeftAloneAndAnotherColourDisablesIt)
{
    ColorWell well;
    const Color red = Color::colorWithCalibratedRed(1, 0, 0);
    well.setColor(red);
    // Enabled beforehand, so that the later disabling can be told from a well that was off all
    // along.
    well.setEnabled(true);
    InspectorPanel::setColorForWell(red, &well);
    EXPECT_TRUE(well.isEnabled());
    const Color blue = Color::colorWithCalibratedRed(0, 0, 1);
    InspectorPanel::setColorForWell(blue, &well);
    EXPECT_FALSE(well.isEnabled()) << "the caller enables it as it wants";
    EXPECT_EQ(well.color(), blue);
}

TEST(InspectorPanel, APaneWhoseViewIsMadeAfterItWasHandedTheSelectionFollowsThatSelectionsChanges)
{
    // A collapsed pane gets the selection before its view exists; opening it later must not leave
    // it blind to the canvases of that selection.
    PaneFixture f;
    ProbePane pane;
    // The view does not exist yet at this point; show() below creates it, and the observations for
    // this selection have to be in place from then on.
    pane.inspectObjects({inspected(f.shapes[0].get()), inspected(f.canvas(1))});
    f.show(pane);
    // show() has settled already, so the update queued by loading the view is part of this count.
    const int before = pane.updates;
    // Canvas 0 is watched because shape 0 is on it, canvas 1 because it is inspected itself. Using
    // different canvases tests the two observations separately.
    f.changed(f.canvas(0));
    f.settle();
    EXPECT_EQ(pane.updates, before + 1) << "a change of the inspected graphic's canvas";
    NotificationCenter::defaultCenter().post(ModelDidChangeNotification, f.canvas(1));
    f.settle();
    EXPECT_EQ(pane.updates, before + 2) << "a change of the inspected canvas";
    // The same selection handed over again is observed once, not twice.
    pane.inspectObjects({inspected(f.shapes[0].get()), inspected(f.canvas(1))});
    f.settle();
    // Taken after settling, so the update caused by the second handover is not counted with the
    // one for the change.
    const int again = pane.updates;
    f.changed(f.canvas(0));
    f.settle();
    EXPECT_EQ(pane.updates, again + 1);
}
