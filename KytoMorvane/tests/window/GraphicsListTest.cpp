// The graphics list of the document window: which layers and graphics it lists, the selection
// kept the same on the list and the canvas, restacking by dragging rows, Delete, the row titles
// and geometry, and the drops it refuses.
#include "ShellTestSupport.h"

#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "tools/PasteboardHelper.h"
#include "window/KMListCell.h"
#include "window/KMListController.h"
#include "window/KMListModel.h"
#include "window/KMListView.h"
#include "window/KMSidebarDrags.h"
#include "window/MorvaneWindowController.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/Subgraph.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"

#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include "TestSupport.h"

#include <QApplication>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace ShellTestSupport;

namespace {


// A window whose canvas has the layers Top (five shapes), a hidden layer and a locked one (one
// shape each), the list tab showing. The setup is no undo step.
struct ListWindow : ShownDocument {
    // The three shapes made here join the two graphics that Top is expected to hold already, which
    // gives the five rows the tests count on. With one shape in each added layer the canvas holds
    // seven graphics in all.
    ListWindow()
    {
        UndoManager* undo = document->undoManager();
        // Must stay paired with the enable call below: if registration were left off, the undo()
        // calls in the tests would have nothing to revert.
        undo->disableUndoRegistration();
        KMModel* on = canvas();
        on->layers().first()->setName(QStringLiteral("Top"));
        for (int i = 0; i < 3; ++i) {
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            // The shapes are 20 by 20 at x = 10, 40 and 70, so no two share the same bounds. The
            // copying test relies on this to tell which copy came from which original.
            shape->reallySetBounds(QRectF(10 + 30 * i, 250, 20, 20));
            // The index graphicCount() appends, so these three become graphics 2, 3 and 4 of the
            // canvas.
            on->insertGraphic(shape, on->graphicCount(), on->layers().first().get());
        }
        for (const char* name : {"Hidden", "Locked"}) {
            Ref<KMLayer> layer = KMLayer::createWithModel(on);
            layer->setName(QString::fromLatin1(name));
            // Inserting at layers().size() also appends. Starting from one layer, the first added
            // layer gets index 1 and the second index 2, and those indexes are used below and in
            // the tests.
            on->insertLayer(layer, on->layers().size());
            layer->addGraphic(Graphic::create<ShapedGraphic>());
        }
        on->layers().at(1)->setIsVisible(false);
        on->layers().at(2)->setIsLocked(true);
        undo->enableUndoRegistration();
        // Drops whatever was recorded before this point, so the first undo() in a test can only
        // revert the test's own step.
        document->clearUndo();
        list = controller->listController();
        view = list->listView();
        // The tab has to be current before a test sends clicks or asks for row rectangles, since
        // both need the list laid out on screen.
        controller->listOutlineTabView()->setCurrentIndex(MorvaneWindowController::kListTab);
        settle();
    }
    // Makes three passes over the event queue, because handling one event may post another. Call
    // it after changing the model or a selection and before reading the other side. It is a fixed
    // number of passes, not a wait until nothing is pending.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    KMModel* canvas() const { return document->models().first().get(); }
    KMLayer* top() const { return canvas()->layers().first().get(); }
    // The index runs over the whole canvas, not one layer; 0 to 4 are the shapes of Top.
    // Restacking or deleting changes what an index means, so tests fetch the pointers they need
    // beforehand.
    Graphic* graphic(int i) const { return canvas()->graphicAtIndex(i); }
    KMSelection* selection() const { return controller->graphicView()->selection(); }
    // Gives an invalid index for a graphic that is not listed, which is how a test checks that
    // something is absent.
    QModelIndex row(Graphic* g) const { return list->listModel()->indexForGraphic(g); }
    // The argument counts listed layers, not the canvas's layers: row 1 exists only once a second
    // layer is shown. A child row that is not a graphic would come back as null and so break the
    // comparison in the test.
    QList<Graphic*> listedGraphicsOf(int layerRow) const
    {
        QList<Graphic*> graphics;
        const QModelIndex parent = list->listModel()->index(layerRow, 0);
        for (int r = 0; r < list->listModel()->rowCount(parent); ++r)
            graphics.append(dynamic_cast<Graphic*>(list->listModel()->itemForIndex(list->listModel()->index(r, 0, parent))));
        return graphics;
    }
    KMListController* list = nullptr;
    KMListView* view = nullptr;
};

// Owns the contents of one drag. The drop it makes is built on a bare pointer to them, so this
// object must outlive each use of that drop.
struct Dragged {
    std::unique_ptr<QMimeData> mime;
    // Both copy and move are always offered, so the action a test gets back is the list's own
    // choice from the contents, the target and the keys.
    KMSidebarDrop drop(Qt::KeyboardModifiers keys = {}) const
    {
        return {Pasteboard::pasteboardForMimeData(mime.get()), Qt::CopyAction | Qt::MoveAction, keys};
    }
};

// Fills a uniquely named pasteboard, so that tests do not share contents, then takes ownership of
// a copy of its data. The pasteboard itself ends with this call.
Dragged dragOf(const std::function<void(Pasteboard&)>& write)
{
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    write(pasteboard);
    return {std::unique_ptr<QMimeData>(pasteboard.mimeDataCopy())};
}

} // namespace

TEST(GraphicsList, ListsOnlyVisibleUnlockedLayersAndFollowsTheirFlags)
{
    ListWindow w;
    ASSERT_TRUE(w.list->areWeVisible());
    // The canvas has three layers, but one is hidden and one locked, which leaves a single layer
    // row.
    ASSERT_EQ(w.list->listModel()->layerRowCount(), 1);
    EXPECT_EQ(w.list->listModel()->layerAtRow(0), w.top());
    EXPECT_EQ(w.listedGraphicsOf(0).size(), 5);
    EXPECT_EQ(w.listedGraphicsOf(0).first(), w.graphic(0));
    EXPECT_TRUE(w.view->isExpanded(w.list->listModel()->index(0, 0)));
    // Showing the hidden layer lists it at once.
    w.canvas()->layers().at(1)->setIsVisible(true);
    ListWindow::settle();
    ASSERT_EQ(w.list->listModel()->layerRowCount(), 2);
    EXPECT_EQ(w.listedGraphicsOf(1).size(), 1);
    EXPECT_FALSE(w.row(w.canvas()->layers().at(2)->graphics().first().get()).isValid()) << "the locked layer's graphic";
}

TEST(GraphicsList, SelectionIsTheSameSetOnTheListAndTheCanvas)
{
    ListWindow w;
    w.canvas()->layers().at(1)->setIsVisible(true);
    ListWindow::settle();
    // Chosen from a second layer, so that the selection spans two parents in the list.
    Graphic* other = w.canvas()->layers().at(1)->graphics().first().get();
    // Canvas to list.
    w.selection()->clearAndSelectGraphics({w.graphic(1), other});
    ListWindow::settle();
    // This comparison depends on order: the items are expected from the top row down, with the
    // graphic of Top before that of the next layer.
    QList<KFObject*> expected{w.graphic(1), other};
    EXPECT_EQ(w.view->selectedItems(), expected);
    // List to canvas, as a click and a Control-click choose rows.
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, w.view->visualRect(w.row(w.graphic(3))).center());
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, Qt::ControlModifier, w.view->visualRect(w.row(w.graphic(4))).center());
    ListWindow::settle();
    QList<Graphic*> onCanvas = w.selection()->selectedGraphics();
    // Sorting by address serves only to compare the two lists as sets, since the order of the
    // canvas selection is not part of what is tested.
    std::sort(onCanvas.begin(), onCanvas.end());
    QList<Graphic*> chosen{w.graphic(3), w.graphic(4)};
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(onCanvas, chosen);
    // Layer rows are never chosen.
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, w.view->visualRect(w.list->listModel()->index(0, 0)).center());
    ListWindow::settle();
    // Either result passes: the click clears the canvas selection, or it keeps one and the layer
    // is still not among the chosen rows.
    EXPECT_TRUE(w.selection()->selectedGraphics().isEmpty() || !w.view->selectedItems().contains(w.top()));
}

TEST(GraphicsList, DraggingTheThirdAndFifthBetweenTheFirstAndSecondRestacksOrCopiesThem)
{
    ListWindow w;
    const QByteArray before = undoableArchiveXML(*w.document);
    Graphic* first = w.graphic(0);
    Graphic* second = w.graphic(1);
    Graphic* third = w.graphic(2);
    Graphic* fourth = w.graphic(3);
    Graphic* fifth = w.graphic(4);
    const auto drag = [&] {
        // A failed ASSERT here leaves only this inner lambda; the test itself goes on with
        // whatever was written.
        return dragOf([&](Pasteboard& p) { ASSERT_TRUE(w.list->writeItems({third, fifth}, p)); });
    };
    // A target is an item and a child position. Position 1 is the gap between the first and second
    // rows, while -1 means on the item itself.
    KMListController::DropTarget target{w.top(), 1};
    Dragged moving = drag();
    // validateDrop takes the target by reference and may rewrite it, so it runs first and
    // acceptDrop gets the target as it left it.
    ASSERT_EQ(w.list->validateDrop(moving.drop(), target), Qt::MoveAction);
    ASSERT_TRUE(w.list->acceptDrop(moving.drop(), target));
    // Taking the third and fifth out leaves first, second, fourth; putting them in at position 1
    // gives first, third, fifth, second, fourth. The dragged pair keeps its own order.
    EXPECT_EQ(w.listedGraphicsOf(0), (QList<Graphic*>{first, third, fifth, second, fourth}));
    w.document->undoManager()->undo();
    EXPECT_EQ(undoableArchiveXML(*w.document), before) << "one undo step";

    Dragged copying = drag();
    target = {w.top(), 1};
    ASSERT_EQ(w.list->validateDrop(copying.drop(Qt::AltModifier), target), Qt::CopyAction);
    ASSERT_TRUE(w.list->acceptDrop(copying.drop(Qt::AltModifier), target));
    const QList<Graphic*> rows = w.listedGraphicsOf(0);
    // Five originals plus two copies. The copies are new objects, so they are recognised by
    // bounds: x = 10 for the third and x = 70 for the fifth.
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows.at(0), first);
    EXPECT_NE(rows.at(1), third);
    EXPECT_NE(rows.at(2), fifth);
    EXPECT_EQ(rows.at(1)->bounds(), third->bounds()) << "the copies, in the originals' order";
    EXPECT_EQ(rows.at(2)->bounds(), fifth->bounds());
    EXPECT_EQ(rows.mid(3), (QList<Graphic*>{second, third, fourth, fifth}));
    w.document->undoManager()->undo();
    EXPECT_EQ(undoableArchiveXML(*w.document), before);
}

TEST(GraphicsList, DeleteChoosesTheGraphicAboveUnlessItWasTheFirst)
{
    ListWindow w;
    Graphic* first = w.graphic(0);
    Graphic* second = w.graphic(1);
    w.selection()->clearAndSelectGraphics({second});
    ListWindow::settle();
    // The list takes the focus from a click on its chosen row, then Delete reaches it.
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, w.view->visualRect(w.row(second)).center());
    ASSERT_TRUE(w.view->hasFocus());
    EXPECT_EQ(w.view->selectedItems(), QList<KFObject*>{second}) << "the click only gave the focus";
    // Backspace and Delete are both expected to delete; each is tried once. The count goes from
    // seven to six here, and the row above the deleted one becomes chosen.
    QTest::keyClick(w.view, Qt::Key_Backspace);
    ListWindow::settle();
    EXPECT_EQ(w.canvas()->graphicCount(), 6);
    EXPECT_EQ(w.selection()->selectedGraphics(), QList<Graphic*>{first});
    EXPECT_EQ(w.view->selectedItems(), QList<KFObject*>{first});
    QTest::keyClick(w.view, Qt::Key_Delete);
    ListWindow::settle();
    EXPECT_EQ(w.canvas()->graphicCount(), 5);
    // The first row has none above it, so nothing is chosen afterwards, even though other rows
    // remain.
    EXPECT_TRUE(w.selection()->selectedGraphics().isEmpty());
}

TEST(GraphicsList, RowsAreTitledByWhatTheGraphicIs)
{
    ListWindow w;
    auto* shape = dynamic_cast<ShapedGraphic*>(w.graphic(2));
    ASSERT_TRUE(shape);
    const QString description = shape->shortHumanReadableDescription();
    shape->textArea()->setContents(QStringLiteral("Hello"));
    // With the stroke off, the fill alone decides whether the shape draws anything besides its
    // text. The cases below switch it: filled, it is titled by its description; unfilled, by its
    // text.
    shape->style()->strokeStyle()->setDraws(false);
    struct Case {
        bool fill;
        QString title;
    } cases[] = {{true, description}, {false, QStringLiteral("Text: Hello")}};
    for (const Case& c : cases) {
        shape->style()->fillStyle()->setDraws(c.fill);
        EXPECT_EQ(KMListCell::titleForItem(shape), c.title);
    }
    EXPECT_EQ(KMListCell::titleForItem(w.top()), QStringLiteral("Top"));
    const Ref<Subgraph> group = Subgraph::groupGraphics({w.graphic(3), w.graphic(4)});
    ASSERT_TRUE(group);
    EXPECT_TRUE(KMListCell::titleForItem(group.get()).startsWith(QStringLiteral("Group")));
    EXPECT_EQ(KMListCell::titleForItem(nullptr), QString());
}

TEST(GraphicsList, IdentifiersMoveThePictureAndTitleRight)
{
    ListWindow w;
    KFPreferenceWrapper& preferences = KFPreferenceWrapper::sharedPreferenceWrapper();
    // The preference is shared by the whole process, so the old value is kept and put back at the
    // end. The only ASSERT stands before the first change, so a failure there cannot skip the
    // restoring.
    const QVariant saved = preferences.objectForKey(KMListController::ShowGraphicIDsKey);
    Graphic* graphic = w.graphic(0);
    const QRectF cell = w.view->visualRect(w.row(graphic));
    // Without this, the later check for at least 25 could pass with no shift at all.
    ASSERT_LT(cell.x(), 25);
    preferences.setBool(false, KMListController::ShowGraphicIDsKey);
    const QRectF plainTitle = KMListCell::titleRect(cell, graphic);
    EXPECT_EQ(KMListCell::contentFrame(cell, graphic).x(), cell.x());
    preferences.setBool(true, KMListController::ShowGraphicIDsKey);
    EXPECT_GE(KMListCell::contentFrame(cell, graphic).x(), 25);
    EXPECT_GE(KMListCell::titleRect(cell, graphic).x(), plainTitle.x() + 10);
    w.view->grab(); // draws with identifiers
    preferences.setObject(saved, KMListController::ShowGraphicIDsKey);
}

TEST(GraphicsList, DropsAreRetargetedOrRefusedAndForgedContentsChangeNothing)
{
    ListWindow w;
    w.canvas()->layers().at(1)->setIsVisible(true);
    ListWindow::settle();
    KMLayer* hidden = w.canvas()->layers().at(1).get();
    // Taken after the second layer is shown, so that change is already part of the state compared
    // against.
    const QByteArray before = undoableArchiveXML(*w.document);
    const Dragged style = dragOf([&](Pasteboard& p) {
        QVariantMap dictionary;
        w.graphic(1)->addStyleToDictionary(0xFFFFFF, dictionary);
        p.declareTypes({KMSidebarDrags::StyleFormatType});
        p.setPropertyList(dictionary, KMSidebarDrags::StyleFormatType);
    });
    const Dragged graphics = dragOf([&](Pasteboard& p) {
        p.declareTypes({PasteboardHelper::GraphicPboardType});
        PasteboardHelper::loadGraphics({w.graphic(0)}, std::nullopt, 1.0f, nullptr, p);
    });
    using T = KMListController::DropTarget;
    // Each case gives the proposed target, the one validateDrop should leave, and the action. A
    // style proposed at position 2 of Top goes onto the graphic in row 2; position 5 is past the
    // last of the five rows and is refused. Graphics proposed at top-level position 1 go onto the
    // second listed layer, while position 2 is past both layers.
    struct Case {
        const Dragged* drag;
        T proposed;
        T final;
        Qt::DropAction operation;
    } cases[] = {
        {&style, {w.graphic(0), -1}, {w.graphic(0), -1}, Qt::CopyAction},
        {&style, {w.top(), 2}, {w.graphic(2), -1}, Qt::CopyAction},
        {&style, {w.top(), 5}, {}, Qt::IgnoreAction},
        {&style, {w.top(), -1}, {}, Qt::IgnoreAction},
        {&style, {nullptr, 0}, {}, Qt::IgnoreAction},
        {&graphics, {w.top(), -1}, {w.top(), -1}, Qt::CopyAction},
        {&graphics, {w.top(), 3}, {w.top(), 3}, Qt::CopyAction},
        {&graphics, {nullptr, 1}, {hidden, -1}, Qt::CopyAction},
        {&graphics, {nullptr, 2}, {}, Qt::IgnoreAction},
        {&graphics, {w.graphic(0), -1}, {}, Qt::IgnoreAction},
        {&graphics, {nullptr, -1}, {}, Qt::IgnoreAction},
    };
    for (const Case& c : cases) {
        T target = c.proposed;
        EXPECT_EQ(w.list->validateDrop(c.drag->drop(), target), c.operation) << &c - cases;
        // The rewritten target matters only for a drop that is allowed, so refused cases leave it
        // unchecked.
        if (c.operation != Qt::IgnoreAction) {
            EXPECT_EQ(target, c.final) << &c - cases;
        }
    }
    // Validation runs while the drag is still moving, so by itself it must not alter the document.
    EXPECT_EQ(undoableArchiveXML(*w.document), before);

    const auto raw = [](const QString& type, const QByteArray& bytes) {
        return dragOf([&](Pasteboard& p) {
            p.declareTypes({type});
            p.setData(bytes, type);
        });
    };
    const Dragged forged[] = {
        raw(KMGraphicOrderPboardType, "(\"98765\")"),
        raw(KMGraphicOrderPboardType, QByteArray::number(quintptr(w.graphic(0)))),
        raw(KMSidebarDrags::StyleFormatType, QByteArray("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@", 20)),
    };
    for (const Dragged& drag : forged) {
        // Each forged drag is tried both between rows and on a graphic. Either outcome of
        // validateDrop is allowed; what counts is that the archive afterwards equals the one from
        // before.
        for (T proposed : {T{w.top(), 1}, T{w.graphic(0), -1}}) {
            T target = proposed;
            if (w.list->validateDrop(drag.drop(), target) != Qt::IgnoreAction)
                w.list->acceptDrop(drag.drop(), target);
        }
    }
    EXPECT_EQ(undoableArchiveXML(*w.document), before);

    // A read-only document: rows cannot be chosen and every drop is refused.
    w.document->setReadOnly(true);
    // The same drag and target gave a copy in the table above, so the refusal here comes from the
    // read-only state alone.
    T target{w.top(), -1};
    EXPECT_EQ(w.list->validateDrop(graphics.drop(), target), Qt::IgnoreAction);
    EXPECT_FALSE(w.list->listModel()->flags(w.row(w.graphic(0))).testFlag(Qt::ItemIsSelectable));
}
