// The canvas and layer commands of the document window, sent through the window's menus as a
// user chooses them: where new canvases and layers go, what shows after a deletion, the question
// before the only copy of a shared layer goes, moving graphics between layers, the canvas and
// layer lists of the menus, and that each command is one undo step undone to the same archive.
#include "CanvasViewTestSupport.h"
#include "ShellTestSupport.h"

#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "window/MorvaneWindowController.h"
#include "window/ZoomScrollView.h"

#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"

#include "AppKit/Color.h"
#include "AppKit/MenuItem.h"
#include "AppKit/ResponderChain.h"
#include "AppKit/Window.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

constexpr int kSheetWait = 5000; // ms: how long a sheet may take to show

// The archive with the graphics' identifiers (and the references to them) left out.
QByteArray withoutIdentifiers(const QByteArray& archive)
{
    static const QRegularExpression identifier(QStringLiteral("<key>ID</key>\\s*<integer>-?\\d+</integer>"));
    return QString::fromUtf8(archive).remove(identifier).toUtf8();
}

// Holds the modifier keys a command reads while it runs.
struct HeldKeys {
    explicit HeldKeys(Qt::KeyboardModifiers keys)
    {
        MorvaneWindowController::setModifierSource([keys] { return keys; });
    }
    ~HeldKeys() { MorvaneWindowController::setModifierSource({}); }
};

// A document window on a document of count canvases, each with the two shapes of the shared
// fixture; the edits of setting it up are no undo steps.
struct Canvases : ShownDocument {
    explicit Canvases(int count)
    {
        // The archive says when it was written: one moment for the whole test.
        const QDateTime moment = QDateTime::currentDateTimeUtc();
        document->setClock([moment] { return moment; });
        document->undoManager()->disableUndoRegistration();
        while (document->models().size() < count)
            document->addModel()->setCanvasSize(QSizeF(400, 300));
        document->undoManager()->enableUndoRegistration();
        QCoreApplication::processEvents();
        document->clearUndo();
    }
    KMModel* canvas(int i) const { return document->models().at(i).get(); }
    qsizetype indexOf(KMModel* model) const { return document->models().indexOf(Ref<KMModel>(model)); }
    // Chooses the menu item of the window's menus that sends action, as a user does.
    void choose(const char* action)
    {
        QAction* found = item(QString::fromLatin1(action));
        ASSERT_NE(found, nullptr) << action;
        ASSERT_TRUE(ResponderChain::validateItem(found)) << action;
        found->trigger();
        QCoreApplication::processEvents(); // the undo group closes once the event is over
    }
    // A context-menu item about object, chosen.
    void chooseAbout(const char* action, const QVariant& object, int tag = 0)
    {
        QMenu menu;
        MenuItem made = MenuItem::add(&menu, QStringLiteral("item"), QString::fromLatin1(action), {});
        made.setRepresentedObject(object);
        made.setTag(tag);
        controller->performAction(QString::fromLatin1(action), made.qAction());
        QCoreApplication::processEvents();
    }
};

QVariant listOf(std::initializer_list<QVariant> entries) { return QVariantList(entries); }

} // namespace

TEST(MorvaneWindowCanvasCommands, NewCanvasGoesAfterTheCurrentOneOrAtTheEndWithItsZoomAndSharedLayers)
{
    Canvases shown(3);
    KMModel* first = shown.canvas(0);
    // A shared layer on the current canvas, under its own layer.
    Ref<KMModel> master = shown.document->addMasterModel();
    first->addMasterModel(master.get(), 1);
    dynamic_cast<ZoomScrollView*>(shown.controller->graphicView()->enclosingScrollView())->setZoom(2.0);
    shown.controller->zoomChanged(first);
    QCoreApplication::processEvents();
    shown.document->clearUndo();
    const QByteArray before = undoableArchiveXML(*shown.document);

    const struct {
        Qt::KeyboardModifiers keys;
        qsizetype expectedIndex; // of the new canvas, the document then having one more
    } cases[] = {{Qt::NoModifier, 1}, {Qt::ShiftModifier, 4}};
    for (const auto& c : cases) {
        shown.controller->displayModel(first);
        {
            HeldKeys held(c.keys);
            shown.choose("newWorksheet:");
        }
        KMModel* made = shown.controller->currentModel();
        EXPECT_NE(made, first);
        EXPECT_EQ(shown.indexOf(made), c.expectedIndex) << int(c.keys);
        EXPECT_DOUBLE_EQ(shown.controller->zoomForModel(made), 2.0);
        ASSERT_EQ(made->combinedLayers().size(), first->combinedLayers().size());
        auto* clone = dynamic_cast<KMLayerClone*>(made->combinedLayers().at(1).get());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->masterLayer()->model(), master.get());
        EXPECT_EQ(shown.document->undoManager()->undoActionName(), QStringLiteral("Add Canvas"));
    }
    // Each was one undo step: two undos give back the archive as it was.
    shown.document->documentUndo();
    shown.document->documentUndo();
    QCoreApplication::processEvents();
    EXPECT_EQ(undoableArchiveXML(*shown.document), before);
    EXPECT_EQ(shown.document->models().size(), 3);
}

TEST(MorvaneWindowCanvasCommands, NewCanvasFromTheSidebarDuplicatesWithAltAndPlacesAfterTheChosenCanvas)
{
    Canvases shown(3);
    KMModel* chosen = shown.canvas(0);
    const struct {
        Qt::KeyboardModifiers keys;
        qsizetype expectedIndex;
        bool copy;
    } cases[] = {
        {Qt::NoModifier, 1, false},
        {Qt::ShiftModifier, 4, false},
        {Qt::AltModifier, 1, true},
        {Qt::AltModifier | Qt::ShiftModifier, 6, true},
    };
    for (const auto& c : cases) {
        shown.controller->setCanvasOutlineSelection({chosen});
        HeldKeys held(c.keys);
        shown.controller->performAction(QStringLiteral("newCanvas:"), nullptr);
        KMModel* made = shown.controller->currentModel();
        EXPECT_EQ(shown.indexOf(made), c.expectedIndex) << int(c.keys);
        EXPECT_EQ(made->graphicCount(), c.copy ? chosen->graphicCount() : 0) << int(c.keys);
    }
}

TEST(MorvaneWindowCanvasCommands, DeletingACanvasShowsItsNeighbourAndTheLastCanvasCannotGo)
{
    Canvases shown(3);
    KMModel* first = shown.canvas(0);
    KMModel* second = shown.canvas(1);
    KMModel* third = shown.canvas(2);
    // The first canvas goes: the second shows.
    shown.choose("deleteWorksheet:");
    EXPECT_EQ(shown.controller->currentModel(), second);
    EXPECT_EQ(shown.document->undoManager()->undoActionName(), QStringLiteral("Delete Canvas"));
    // Any other: the one before it.
    shown.controller->displayModel(third);
    shown.choose("deleteWorksheet:");
    EXPECT_EQ(shown.controller->currentModel(), second);
    EXPECT_EQ(shown.document->models().size(), 1);
    EXPECT_FALSE(shown.validated(QStringLiteral("deleteWorksheet:")));
    shown.controller->performAction(QStringLiteral("deleteWorksheet:"), nullptr);
    EXPECT_EQ(shown.document->models().size(), 1);
    shown.document->documentUndo();
    shown.document->documentUndo();
    ASSERT_EQ(shown.document->models().size(), 3);
    EXPECT_EQ(shown.canvas(0), first);
    // A list that would empty the document deletes nothing.
    shown.chooseAbout("removeCanvasesAction:",
                      listOf({QVariant::fromValue(first), QVariant::fromValue(second), QVariant::fromValue(third)}));
    EXPECT_EQ(shown.document->models().size(), 3);
    shown.chooseAbout("removeCanvasesAction:", QVariant::fromValue(first)); // not a list: nothing
    EXPECT_EQ(shown.document->models().size(), 3);
}

TEST(MorvaneWindowCanvasCommands, NewLayersGoAboveTheirNeighbourElseAtTheBottom)
{
    Canvases shown(2);
    KMModel* first = shown.canvas(0);
    KMModel* other = shown.canvas(1);
    first->addLayerAtIndex(0);
    first->addLayerAtIndex(0);
    ASSERT_EQ(first->layers().size(), 3);
    KMLayer* middle = first->layers().at(1).get();
    const struct {
        const char* what;
        KMModel* canvas;
        KMLayer* near;
        qsizetype expectedIndex;
    } cases[] = {
        {"above its neighbour", first, middle, 1},
        {"no neighbour", first, nullptr, 4},
        {"a neighbour of another canvas", first, other->layers().first().get(), 5},
    };
    for (const auto& c : cases) {
        Ref<KMLayer> made = shown.controller->createNewLayerIn(c.canvas, c.near);
        ASSERT_TRUE(made) << c.what;
        EXPECT_EQ(first->layers().indexOf(made), c.expectedIndex) << c.what;
    }
    // Duplicating a layer of another canvas from a context menu puts the copy at the bottom of
    // the current canvas, with copies of its graphics and its flags.
    KMLayer* source = other->layers().first().get();
    source->setIsPrintable(false);
    const qsizetype before = first->layers().size();
    shown.chooseAbout("duplicateLayer:", QVariant::fromValue(source));
    ASSERT_EQ(first->layers().size(), before + 1);
    KMLayer* copy = first->layers().last().get();
    EXPECT_EQ(copy->graphicCount(), source->graphicCount());
    EXPECT_FALSE(copy->isPrintable());
    EXPECT_EQ(shown.document->undoManager()->undoActionName(), QStringLiteral("Duplicate Layer"));
}

TEST(MorvaneWindowCanvasCommands, RemovingTheLastOwnLayerLeavesAFreshEmptyLayer)
{
    Canvases shown(1);
    KMModel* canvas = shown.canvas(0);
    ASSERT_EQ(canvas->layers().size(), 1);
    KMLayer* only = canvas->layers().first().get();
    shown.chooseAbout("removeLayersAction:", listOf({QVariant::fromValue(only)}));
    ASSERT_EQ(canvas->layers().size(), 1);
    EXPECT_NE(canvas->layers().first().get(), only);
    EXPECT_EQ(canvas->graphicCount(), 0);
    EXPECT_EQ(shown.document->undoManager()->undoActionName(), QStringLiteral("Delete Layer"));
    shown.document->documentUndo();
    EXPECT_EQ(canvas->layers().first().get(), only);
    EXPECT_EQ(canvas->graphicCount(), 2);
}

TEST(MorvaneWindowCanvasCommands, TheOnlyCopyOfASharedLayerIsRemovedOnlyWhenTheUserSaysSo)
{
    const struct {
        const char* what;
        int canvases;
        const char* button; // the sheet's button chosen; null: no sheet is expected
        bool cloneRemoved;
    } cases[] = {
        {"two canvases, Cancel", 2, "CancelButton", false},
        {"two canvases, Delete", 2, "DeleteButton", true},
        {"one canvas, no question", 1, nullptr, true},
    };
    for (const auto& c : cases) {
        Canvases shown(c.canvases);
        KMModel* canvas = shown.canvas(0);
        Ref<KMModel> master = shown.document->addMasterModel();
        master->setSheetTitle(QStringLiteral("Shared"));
        KMLayerClone* clone = canvas->addMasterModel(master.get(), 0);
        KMLayer* own = canvas->addLayerAtIndex(0).get();
        shown.chooseAbout("removeLayersAction:", listOf({QVariant::fromValue<KMLayer*>(clone), QVariant::fromValue(own)}));
        if (c.button) {
            QMessageBox* sheet = nullptr;
            EXPECT_TRUE(QTest::qWaitFor([&] { return (sheet = shown.window->findChild<QMessageBox*>(QStringLiteral("OnlyCopySheet"))) && sheet->isVisible(); }, kSheetWait)) << c.what;
            ASSERT_NE(sheet, nullptr) << c.what;
            EXPECT_TRUE(sheet->text().contains(QStringLiteral("Shared"))) << c.what;
            // The rest waits for the answer.
            EXPECT_TRUE(canvas->layers().contains(Ref<KMLayer>(own))) << c.what;
            auto* button = sheet->findChild<QAbstractButton*>(QString::fromLatin1(c.button));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !canvas->layers().contains(Ref<KMLayer>(own)); }, kSheetWait)) << c.what;
        } else {
            EXPECT_EQ(shown.window->findChild<QMessageBox*>(QStringLiteral("OnlyCopySheet")), nullptr) << c.what;
        }
        EXPECT_EQ(master->dependentModels().isEmpty(), c.cloneRemoved) << c.what;
        EXPECT_FALSE(canvas->layers().contains(Ref<KMLayer>(own))) << c.what;
    }
}

TEST(MorvaneWindowCanvasCommands, MovingALineToAnotherCanvasBringsItsLabelsAndLeavesLockedGraphics)
{
    Canvases shown(2);
    KMModel* from = shown.canvas(0);
    KMModel* to = shown.canvas(1);
    Ref<LineGraphic> line = CanvasViewTest::line(QPointF(10, 200), QPointF(300, 200));
    from->addGraphicToLayerIndex(line, 0);
    SolidGraphic* label = line->addLabelAtPosition(0.5f, 0, Color::whiteColor(), false, std::nullopt, std::nullopt);
    Ref<ShapedGraphic> locked = CanvasViewTest::rectangle(QRectF(10, 250, 30, 30));
    from->addGraphicToLayerIndex(locked, 0);
    locked->setIsLocked(true);
    QCoreApplication::processEvents();
    shown.document->clearUndo();
    const QByteArray before = undoableArchiveXML(*shown.document);
    const qsizetype toBefore = to->graphicCount();
    shown.controller->graphicView()->selection()->clearAndSelectGraphics({line.get(), locked.get()});

    shown.chooseAbout("moveToLayerAction:", QVariant::fromValue(to->layers().first().get()));
    EXPECT_EQ(to->graphicCount(), toBefore + 2); // the line and its label
    EXPECT_EQ(line->model(), nullptr);
    EXPECT_EQ(label->model(), nullptr);
    EXPECT_EQ(locked->model(), from);
    EXPECT_EQ(shown.document->undoManager()->undoActionName(), QStringLiteral("Move to Layer"));
    shown.document->documentUndo();
    QCoreApplication::processEvents();
    // A graphic that leaves its canvas and comes back is given a new identifier by the canvas:
    // all else is as it was.
    EXPECT_EQ(withoutIdentifiers(undoableArchiveXML(*shown.document)), withoutIdentifiers(before));
    EXPECT_EQ(line->model(), from);
    EXPECT_EQ(label->model(), from);
    EXPECT_EQ(to->graphicCount(), toBefore);
}

TEST(MorvaneWindowCanvasCommands, TheMenusListCanvasesAndLayersOnceEachWithTheCurrentOnesMarked)
{
    Canvases shown(2);
    KMModel* canvas = shown.canvas(0);
    Ref<KMModel> master = shown.document->addMasterModel();
    canvas->addMasterModel(master.get(), 0);
    canvas->layers().first()->setName(QStringLiteral("Own"));
    canvas->setActiveLayer(canvas->layers().first().get());
    QMenu* layerMenu = MenuItem(shown.item(QStringLiteral("newLayer:"))).menu();
    QMenu* canvasMenu = MenuItem(shown.item(QStringLiteral("previousWorksheet:"))).menu();
    // Each menu opened twice, as a user opens it: its list is rebuilt each time.
    for (int round = 0; round < 2; ++round)
        for (QMenu* menu : {canvasMenu, layerMenu}) {
            menu->popup(shown.window->mapToGlobal(QPoint(10, 10)));
            QCoreApplication::processEvents();
            menu->hide();
        }
    QStringList layers;
    QStringList checked;
    for (QAction* action : layerMenu->actions())
        if (MenuItem item(action); item.action() == QLatin1String("selectLayer:")) {
            layers.append(action->text().trimmed());
            if (item.state() == MenuItem::OnState)
                checked.append(action->text().trimmed());
        }
    EXPECT_EQ(layers, (QStringList{canvas->combinedLayers().at(0)->name(), QStringLiteral("Own")}));
    EXPECT_EQ(checked, QStringList{QStringLiteral("Own")});
    qsizetype canvasItems = 0;
    for (QAction* action : canvasMenu->actions())
        if (MenuItem item(action); item.action() == QLatin1String("moveToCanvas:")) {
            ++canvasItems;
            EXPECT_EQ(item.state() == MenuItem::OnState, item.representedObject().value<KMModel*>() == canvas);
        }
    EXPECT_EQ(canvasItems, 2);
    // Choosing a listed canvas shows it.
    for (QAction* action : canvasMenu->actions())
        if (MenuItem(action).representedObject().value<KMModel*>() == shown.canvas(1))
            action->trigger();
    EXPECT_EQ(shown.controller->currentModel(), shown.canvas(1));
}

TEST(MorvaneWindowCanvasCommands, ANewSharedLayerShowsOnTheCurrentCanvasAsItsActiveLayerInOneUndoStep)
{
    Canvases shown(2);
    KMModel* canvas = shown.canvas(0);
    const QByteArray before = undoableArchiveXML(*shown.document);
    shown.choose("newSharedLayer:");
    ASSERT_EQ(shown.document->masterModels().size(), 1);
    KMModel* master = shown.document->masterModels().first().get();
    ASSERT_EQ(canvas->layerClones().size(), 1);
    EXPECT_EQ(shown.controller->graphicView()->activeLayer(), canvas->layerClones().first().get());
    EXPECT_EQ(master->dependentModels(), QList<KMModel*>{canvas});
    EXPECT_TRUE(shown.canvas(1)->layerClones().isEmpty());
    EXPECT_EQ(shown.document->undoManager()->undoActionName(), QStringLiteral("Add Shared Layer"));
    shown.document->documentUndo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.document->masterModels().isEmpty());
    EXPECT_EQ(undoableArchiveXML(*shown.document), before);
}
