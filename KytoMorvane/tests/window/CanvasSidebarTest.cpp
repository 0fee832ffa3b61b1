// The canvas and layer sidebar of the document window, driven as a user drives it: its row
// geometry, which rows a click selects and what the window then shows, titles edited in place,
// the layer toggles with Option to set one layer apart, the context menu and the add control for
// each selection, the expanded rows kept by title, and how the list looks.
#include "CanvasViewTestSupport.h"
#include "ShellTestSupport.h"

#include "canvas/GraphicView.h"
#include "drawing/KMCanvasImages.h"
#include "shell/KMMorvaneDocument.h"
#include "window/KMCanvasController.h"
#include "window/KMCanvasOutlineModel.h"
#include "window/KMCanvasOutlineView.h"
#include "window/KMCanvasTableCell.h"
#include "window/MorvaneWindowController.h"

#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"

#include "AppKit/MenuItem.h"
#include "AppKit/Workspace.h"
#include "Foundation/UndoManager.h"

#include "TestSupport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ShellTestSupport;

namespace {

// A document window whose canvases are 800 × 400; the edits of setting it up are no undo steps.
struct Sidebar : ShownDocument {
    explicit Sidebar(int canvases = 1)
    {
        document->undoManager()->disableUndoRegistration();
        while (document->models().size() < canvases)
            document->addModel();
        for (const Ref<KMModel>& canvas : document->models())
            canvas->setCanvasSize(QSizeF(800, 400));
        document->undoManager()->enableUndoRegistration();
        QCoreApplication::processEvents();
        document->clearUndo();
        sidebar = controller->canvasController();
        outline = sidebar->canvasOutlineView();
    }
    KMModel* canvas(int i) const { return document->models().at(i).get(); }
    // A layer more on the canvas, under the others, as setup.
    KMLayer* addLayer(KMModel* on)
    {
        document->undoManager()->disableUndoRegistration();
        Ref<KMLayer> layer = KMLayer::createWithModel(on);
        on->insertLayer(layer, on->layers().size());
        document->undoManager()->enableUndoRegistration();
        document->clearUndo();
        sidebar->reloadOutlineViews(true);
        return layer.get();
    }
    // A shared layer shown on each of the canvases, as setup.
    KMModel* share(std::initializer_list<KMModel*> canvases, const QString& title)
    {
        document->undoManager()->disableUndoRegistration();
        Ref<KMModel> master = document->addMasterModel();
        master->internalSetSheetTitle(title);
        for (KMModel* on : canvases)
            on->addMasterModel(master.get(), 0);
        document->undoManager()->enableUndoRegistration();
        document->clearUndo();
        sidebar->reloadOutlineViews(true);
        return master.get();
    }
    QModelIndex row(const KMCanvas* item) const { return outline->indexForItem(item); }
    void expand(KMModel* canvas) { outline->expand(row(canvas)); }
    QRectF cell(const KMCanvas* item) const { return outline->cellFrame(row(item)); }
    QPoint titlePoint(const KMCanvas* item) const
    {
        return KMCanvasTableCell::editBounds(cell(item), outline, item).topLeft().toPoint() + QPoint(3, 5);
    }
    QPoint iconPoint(const KMCanvas* item) const { return KMCanvasTableCell::iconRect(cell(item), outline, item).center().toPoint(); }
    void click(QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, keys, at);
        QCoreApplication::processEvents();
    }
    // A press on a toggle, released where given, as the window system delivers them.
    void pressToggle(KMLayer* layer, KMCanvasTableCell::LayerButton button, Qt::KeyboardModifiers keys, bool releaseInside = true)
    {
        const QRectF rect = KMCanvasTableCell::layerButtonRect(button, cell(layer), outline, layer);
        const QPoint at = rect.center().toPoint();
        const QPoint release = releaseInside ? at : at + QPoint(0, 40);
        QWidget* viewport = outline->viewport();
        QTimer::singleShot(0, viewport, [viewport, keys, release] {
            QTest::mouseMove(viewport, release);
            QTest::mouseRelease(viewport, Qt::LeftButton, keys, release);
        });
        QTest::mousePress(viewport, Qt::LeftButton, keys, at);
        QCoreApplication::processEvents();
    }
    // Types the title into the edit begun on the item and ends it with Return.
    void rename(KMCanvas* item, const QString& title)
    {
        sidebar->selectAndEditItem(item);
        auto* editor = qobject_cast<QLineEdit*>(outline->indexWidget(row(item)));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, title);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    KMCanvasController* sidebar = nullptr;
    KMCanvasOutlineView* outline = nullptr;
};

QList<KMCanvas*> items(std::initializer_list<KMCanvas*> list) { return QList<KMCanvas*>(list); }

// The menu as its actions, "-" for separators, a submenu as title[action=state ...].
std::string describe(QMenu* menu)
{
    QStringList parts;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            parts << QStringLiteral("-");
        } else if (QMenu* submenu = action->menu()) {
            QStringList states;
            for (QAction* inner : submenu->actions())
                states << QStringLiteral("%1=%2").arg(MenuItem(inner).action()).arg(MenuItem(inner).state());
            parts << QStringLiteral("%1[%2]").arg(action->text(), states.join(QLatin1Char(' ')));
        } else {
            parts << MenuItem(action).action();
        }
    }
    return parts.join(QLatin1Char(' ')).toStdString();
}

} // namespace

TEST(CanvasSidebar, RowGeometryFollowsTheCanvasShapeAndTheIconSize)
{
    Sidebar shown;
    KMModel* canvas = shown.canvas(0);
    KMLayer* layer = canvas->layers().first().get();
    EXPECT_EQ(KMCanvasTableCell::iconSizeForItem(canvas, false), QSizeF(96, 48));
    EXPECT_EQ(KMCanvasTableCell::rowHeight(canvas, false), 72);
    EXPECT_EQ(KMCanvasTableCell::iconSizeForItem(layer, false), QSizeF(32, 16));
    EXPECT_EQ(KMCanvasTableCell::rowHeight(layer, false), 33);
    EXPECT_EQ(KMCanvasTableCell::iconSizeForItem(canvas, true), QSizeF(28, 14));
    EXPECT_EQ(KMCanvasTableCell::rowHeight(canvas, true), 33);
    EXPECT_EQ(KMCanvasTableCell::rowHeight(layer, true), 33);
    // Tall canvases fit by their height; small ones keep their size.
    const struct {
        QSizeF canvasSize;
        QSizeF icon;
        qreal row;
    } sizes[] = {{{300, 900}, {32, 96}, 120}, {{20, 10}, {20, 10}, 34}, {{96, 96}, {96, 96}, 120}};
    for (const auto& c : sizes) {
        Ref<KMModel> other = makeRef<KMModel>();
        other->setCanvasSize(c.canvasSize);
        EXPECT_EQ(KMCanvasTableCell::iconSizeForItem(other.get(), false), c.icon) << c.canvasSize.width();
        EXPECT_EQ(KMCanvasTableCell::rowHeight(other.get(), false), c.row) << c.canvasSize.width();
    }
    // The list lays its rows out by these heights, in both sizes.
    shown.expand(canvas);
    EXPECT_EQ(shown.cell(canvas).height(), 72);
    EXPECT_EQ(shown.cell(layer).height(), 33);
    shown.sidebar->setUseSmallIcons(true);
    EXPECT_EQ(shown.cell(canvas).height(), 33);
    EXPECT_TRUE(shown.outline->isExpanded(shown.row(canvas))) << "the rows stay open across the change";
    // A title rectangle narrower than 25 shows only titles of at most 35.
    const struct {
        qreal title;
        qreal rect;
        bool drawn;
    } narrow[] = {{35, 24, true}, {35.5, 24, false}, {200, 25, true}, {10, 5, true}};
    for (const auto& c : narrow)
        EXPECT_EQ(KMCanvasTableCell::titleIsDrawn(c.title, c.rect), c.drawn) << c.title << " in " << c.rect;
}

TEST(CanvasSidebar, ClicksChooseOneKindOfRowAndTheCanvasAndActiveLayerShown)
{
    Sidebar shown(2);
    KMModel* first = shown.canvas(0);
    KMModel* second = shown.canvas(1);
    KMLayer* lower = shown.addLayer(second);
    KMLayer* upper = second->layers().first().get();
    shown.expand(first);
    shown.expand(second);
    KMLayer* firstLayer = first->layers().first().get();

    // A click on a canvas's title shows that canvas.
    shown.click(shown.titlePoint(second));
    EXPECT_EQ(shown.controller->currentModel(), second);
    EXPECT_EQ(shown.outline->selectedItems(), items({second}));
    EXPECT_EQ(shown.controller->canvasOutlineSelection(), QList<KFObject*>({second}));

    // Command adds a layer row to a canvas row: the layer row stays alone, and its canvas shows.
    shown.click(shown.iconPoint(firstLayer), Qt::ControlModifier);
    EXPECT_EQ(shown.outline->selectedItems(), items({firstLayer}));
    EXPECT_EQ(shown.controller->currentModel(), first);

    // Collapsing the canvas of the only selected layer selects the canvas.
    const QRectF triangle = shown.outline->frameOfOutlineCellAtRow(shown.row(first));
    shown.click(triangle.center().toPoint());
    EXPECT_FALSE(shown.outline->isExpanded(shown.row(first)));
    EXPECT_EQ(shown.outline->selectedItems(), items({first}));

    // The zone left of x = 22 on a layer row makes the layer active, showing its canvas first.
    ASSERT_NE(second->activeLayer(), lower);
    const QPoint zone(KMCanvasTableCell::kActiveLayerHotZone - 4, int(shown.cell(lower).center().y()));
    shown.click(zone);
    EXPECT_EQ(shown.controller->currentModel(), second);
    EXPECT_EQ(shown.controller->graphicView()->activeLayer(), lower);
    // A double click on a layer's thumbnail does the same.
    QTest::mouseDClick(shown.outline->viewport(), Qt::LeftButton, Qt::NoModifier, shown.iconPoint(upper));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.controller->graphicView()->activeLayer(), upper);
    // On a layer of another canvas, that canvas shows first: the one shown keeps its own layer.
    QTest::mouseDClick(shown.outline->viewport(), Qt::LeftButton, Qt::NoModifier, shown.iconPoint(firstLayer));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.controller->currentModel(), first);
    EXPECT_EQ(first->activeLayer(), firstLayer);
    EXPECT_EQ(second->activeLayer(), upper);
}

TEST(CanvasSidebar, TitlesEditedInPlaceRenameOnceEachAndRefuseEmptyTitles)
{
    Sidebar shown(2);
    KMModel* first = shown.canvas(0);
    KMModel* second = shown.canvas(1);
    KMModel* master = shown.share({first, second}, QStringLiteral("Notes"));
    auto* cloneOnFirst = dynamic_cast<KMLayerClone*>(first->combinedLayers().first().get());
    auto* cloneOnSecond = dynamic_cast<KMLayerClone*>(second->combinedLayers().first().get());
    ASSERT_TRUE(cloneOnFirst && cloneOnSecond);
    UndoManager* undo = shown.document->undoManager();
    int beeps = 0;
    Workspace::sharedWorkspace().setBeepHandler([&beeps] { ++beeps; });

    // An empty title beeps and keeps the old one, with nothing to undo.
    const QString before = first->sheetTitle();
    shown.rename(first, QString());
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(first->sheetTitle(), before);
    EXPECT_FALSE(undo->canUndo());

    // A shared layer's title is its master canvas's: every canvas showing it shows the new one.
    shown.rename(cloneOnFirst, QStringLiteral("Margin notes"));
    EXPECT_EQ(master->sheetTitle(), QStringLiteral("Margin notes"));
    EXPECT_EQ(KMCanvasController::nameForItem(cloneOnSecond), QStringLiteral("Margin notes"));
    EXPECT_EQ(shown.outline->model()->data(shown.row(cloneOnSecond), Qt::DisplayRole).toString(), QStringLiteral("Margin notes"));

    // Each rename is one undo step, whatever it renames.
    KMLayer* own = first->layers().first().get();
    shown.rename(own, QStringLiteral("Sketch"));
    shown.rename(second, QStringLiteral("Plan"));
    EXPECT_EQ(own->name(), QStringLiteral("Sketch"));
    EXPECT_EQ(second->sheetTitle(), QStringLiteral("Plan"));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Rename Canvas"));
    shown.document->documentUndo();
    EXPECT_NE(second->sheetTitle(), QStringLiteral("Plan"));
    EXPECT_EQ(own->name(), QStringLiteral("Sketch"));
    shown.document->documentUndo();
    EXPECT_NE(own->name(), QStringLiteral("Sketch"));
    EXPECT_EQ(master->sheetTitle(), QStringLiteral("Margin notes"));
    shown.document->documentUndo();
    EXPECT_EQ(master->sheetTitle(), QStringLiteral("Notes"));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(shown.outline->editingItem(), nullptr);
    Workspace::sharedWorkspace().setBeepHandler({});
}

TEST(CanvasSidebar, OptionClickOnAToggleSetsItsLayerApartAndAgainJoinsThemAll)
{
    Sidebar shown;
    KMModel* canvas = shown.canvas(0);
    KMLayer* top = canvas->layers().first().get();
    KMLayer* middle = shown.addLayer(canvas);
    KMLayer* bottom = shown.addLayer(canvas);
    shown.expand(canvas);
    UndoManager* undo = shown.document->undoManager();
    const auto visible = [&] { return QList<bool>{top->isVisible(), middle->isVisible(), bottom->isVisible()}; };

    shown.pressToggle(middle, KMCanvasTableCell::VisibleButton, Qt::AltModifier);
    EXPECT_EQ(visible(), (QList<bool>{false, true, false}));
    shown.pressToggle(middle, KMCanvasTableCell::VisibleButton, Qt::AltModifier);
    EXPECT_EQ(visible(), (QList<bool>{true, true, true}));
    // Through the layers' own setters: each Option-click is one undo step.
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Layer Change"));
    shown.document->documentUndo();
    EXPECT_EQ(visible(), (QList<bool>{false, true, false}));

    // Locks the other way round: the clicked layer is unlocked, the others locked.
    shown.pressToggle(bottom, KMCanvasTableCell::LockedButton, Qt::AltModifier);
    EXPECT_EQ((QList<bool>{top->isLocked(), middle->isLocked(), bottom->isLocked()}), (QList<bool>{true, true, false}));
    // A plain click toggles one flag; a press released outside the button changes nothing.
    shown.pressToggle(top, KMCanvasTableCell::PrintableButton, Qt::NoModifier);
    EXPECT_FALSE(top->isPrintable());
    shown.pressToggle(top, KMCanvasTableCell::PrintableButton, Qt::NoModifier, false);
    EXPECT_FALSE(top->isPrintable());
    EXPECT_TRUE(middle->isPrintable());
}

TEST(CanvasSidebar, ContextMenuHoldsTheCommandsTheRowsAndTheDocumentAllow)
{
    Sidebar shown(2);
    KMModel* first = shown.canvas(0);
    KMModel* second = shown.canvas(1);
    KMLayer* top = first->layers().first().get();
    KMLayer* below = shown.addLayer(first);
    shown.share({first}, QStringLiteral("Notes"));
    auto* clone = dynamic_cast<KMLayerClone*>(first->combinedLayers().first().get());
    ASSERT_NE(clone, nullptr);
    {
        // Graphics to select and move: the top layer holds some, and one is selected on the lower.
        Ref<ShapedGraphic> shape = CanvasViewTest::rectangle(QRectF(10, 10, 50, 50));
        top->addGraphic(shape);
        Ref<ShapedGraphic> other = CanvasViewTest::rectangle(QRectF(100, 10, 50, 50));
        below->addGraphic(other);
        shown.controller->selectionForModel(first)->selectGraphic(other.get());
        shown.document->clearUndo();
    }
    below->setIsPrintable(false);
    shown.document->clearUndo();
    shown.expand(first);
    const auto rows = [&](std::initializer_list<KMCanvas*> list) {
        QModelIndexList indexes;
        for (KMCanvas* item : list)
            indexes.append(shown.row(item));
        return indexes;
    };
    const QString tail = QStringLiteral("- toggleUseSmallIcons:");
    const struct {
        const char* what;
        QModelIndexList rows;
        bool readOnly;
        bool button;
        QString expected;
    } cases[] = {
        {"nothing, right click", {}, false, false, QStringLiteral("toggleUseSmallIcons:")},
        {"nothing, button", {}, false, true, QStringLiteral("newWorksheet: ") + tail},
        {"one canvas", rows({second}), false, false,
         QStringLiteral("newWorksheet: duplicateWorksheet: removeCanvasesAction: - newLayer: newSharedLayer: ") + tail},
        {"both canvases", rows({first, second}), false, false, QStringLiteral("newWorksheet: - newSharedLayer: ") + tail},
        {"one own layer", rows({top}), false, false,
         QStringLiteral("newLayer: newSharedLayer: duplicateLayer: mergeLayerDown: removeLayersAction: "
                        "Layer Settings[setLayerVisible:=1 setLayerPrintable:=1 setLayerUnlocked:=1] - "
                        "selectLayerAction: moveToLayerAction: ") + tail},
        {"one shared layer, button", rows({clone}), false, true,
         QStringLiteral("newWorksheet: duplicateWorksheet: - newLayer: newSharedLayer: duplicateLayer: removeLayersAction: "
                        "deleteAllClones: Layer Settings[setLayerVisible:=1 setLayerPrintable:=1 setLayerUnlocked:=1] - "
                        "moveToLayerAction: ") + tail},
        {"two layers, one not printed", rows({top, below}), false, false,
         QStringLiteral("newLayer: newSharedLayer: removeLayersAction: "
                        "Layer Settings[setLayerVisible:=1 setLayerPrintable:=-1 setLayerUnlocked:=1] ") + tail},
        {"read-only, canvas", rows({first}), true, true, QStringLiteral("toggleUseSmallIcons:")},
        {"read-only, layers", rows({top, below}), true, false,
         QStringLiteral("Layer Settings[setLayerVisible:=1 setLayerPrintable:=-1 setLayerUnlocked:=1] ") + tail},
    };
    for (const auto& c : cases) {
        shown.document->setReadOnly(c.readOnly);
        QMenu* menu = shown.sidebar->menuForCanvasOutline(shown.outline, c.rows, c.button);
        EXPECT_EQ(describe(menu), c.expected.toStdString()) << c.what;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && !action->menu() && MenuItem(action).action() != QLatin1String("toggleUseSmallIcons:")) {
                EXPECT_EQ(MenuItem(action).tag(), KMCanvasController::kContextMenuTag) << c.what;
            }
        }
    }
    shown.document->setReadOnly(false);

    // What the items carry: the chosen canvas, the chosen layers.
    QMenu* menu = shown.sidebar->menuForCanvasOutline(shown.outline, rows({top, below}), false);
    for (QAction* action : menu->actions()) {
        if (MenuItem(action).action() == QLatin1String("removeLayersAction:")) {
            EXPECT_EQ(MenuItem(action).representedObject().toList(),
                      (QVariantList{QVariant::fromValue(top), QVariant::fromValue(below)}));
        }
    }
    // The context button asks for the menu of the selected rows; choosing an item runs it.
    shown.outline->setSelectedItem(second);
    ASSERT_TRUE(shown.sidebar->contextButton()->popUpContextMenu());
    QMenu* shownMenu = shown.sidebar->contextButton()->shownMenu();
    ASSERT_NE(shownMenu, nullptr);
    EXPECT_EQ(QString::fromStdString(describe(shownMenu)).section(QLatin1Char(' '), 0, 2).toStdString(),
              "newWorksheet: duplicateWorksheet: removeCanvasesAction:");
    shownMenu->actions().at(1)->trigger(); // Duplicate Canvas
    QCoreApplication::processEvents();
    shownMenu->close();
    EXPECT_EQ(shown.document->models().size(), 3);
    EXPECT_EQ(shown.document->models().at(2)->graphicCount(), second->graphicCount());
}

TEST(CanvasSidebar, AddControlFollowsTheSelectionAndExpandedRowsComeBackByTitle)
{
    Sidebar shown(3);
    KMModel* a = shown.canvas(0);
    KMModel* b = shown.canvas(1);
    KMModel* c = shown.canvas(2);
    shown.expand(a);
    KMLayer* layer = a->layers().first().get();
    const auto select = [&](std::initializer_list<KMCanvas*> list) {
        shown.sidebar->setSelectingModelInACanvasOutline(true);
        QItemSelection chosen;
        for (KMCanvas* item : list)
            chosen.select(shown.row(item), shown.row(item));
        shown.outline->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
        shown.sidebar->setSelectingModelInACanvasOutline(false);
        shown.sidebar->updateAddAndRemoveButtons();
    };
    const struct {
        std::initializer_list<KMCanvas*> rows;
        bool readOnly;
        bool canvas;
        bool layer;
    } cases[] = {
        {{a}, false, true, true},     {{a, b}, false, true, false}, {{layer}, false, true, true},
        {{}, false, false, false},    {{a}, true, false, false},
    };
    for (const auto& k : cases) {
        shown.document->setReadOnly(k.readOnly);
        select(k.rows);
        EXPECT_EQ(shown.sidebar->addControlSegment(0)->isEnabled(), k.canvas) << k.rows.size() << k.readOnly;
        EXPECT_EQ(shown.sidebar->addControlSegment(1)->isEnabled(), k.layer) << k.rows.size() << k.readOnly;
    }
    shown.document->setReadOnly(false);
    // Segment 1 adds a layer to the chosen canvas, and its title is then edited in place.
    select({a});
    shown.document->clearUndo();
    const qsizetype layersBefore = a->layers().size();
    shown.sidebar->addControlSegment(1)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(a->layers().size(), layersBefore + 1);
    EXPECT_NE(shown.outline->editingItem(), nullptr);
    shown.outline->endTitleEdit();

    // Expanded rows are kept by title and come back in any order; unknown titles are passed over.
    shown.outline->collapseAll();
    shown.expand(c);
    shown.expand(a);
    const QVariantList saved = shown.sidebar->expandedItems();
    EXPECT_EQ(saved.size(), 2);
    EXPECT_EQ(shown.controller->propertyListRepresentation().value(QStringLiteral("ExpandedCanvases")).toList(), saved);
    QVariantList reordered{QVariantMap{{QStringLiteral("name"), QStringLiteral("No such canvas")}}};
    for (auto it = saved.crbegin(); it != saved.crend(); ++it)
        reordered.append(*it);
    shown.outline->collapseAll();
    shown.sidebar->setExpandedItems(reordered);
    EXPECT_TRUE(shown.outline->isExpanded(shown.row(a)));
    EXPECT_FALSE(shown.outline->isExpanded(shown.row(b)));
    EXPECT_TRUE(shown.outline->isExpanded(shown.row(c)));
}

TEST(CanvasSidebar, ThreeCanvasesWithASharedLayerLookAsTheyShould)
{
    KMCanvasImages::install(); // the program's thumbnails
    Sidebar shown(3);
    KMModel* first = shown.canvas(0);
    KMModel* second = shown.canvas(1);
    shown.addLayer(first);
    KMModel* letterhead = shown.share({first, second}, QStringLiteral("Letterhead"));
    {
        // Something on the shared layer and on the second canvas, so that their thumbnails differ.
        shown.document->undoManager()->disableUndoRegistration();
        letterhead->addGraphicToLayerIndex(CanvasViewTest::rectangle(QRectF(0, 0, 800, 60)), 0);
        second->addGraphicToLayerIndex(CanvasViewTest::rectangle(QRectF(300, 150, 200, 200)), 0);
        shown.document->undoManager()->enableUndoRegistration();
    }
    shown.expand(first);
    shown.expand(second);
    shown.controller->graphicView()->setFocus();
    // The thumbnails are drawn when the program is idle, then the list shows them.
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
    const struct {
        bool small;
        const char* reference;
    } cases[] = {{false, "canvas-sidebar-large.png"}, {true, "canvas-sidebar-small.png"}};
    for (const auto& c : cases) {
        shown.sidebar->setUseSmallIcons(c.small);
        shown.expand(first);
        shown.expand(second);
        for (int round = 0; round < 20; ++round)
            QCoreApplication::processEvents();
        QWidget* view = shown.sidebar->sidebarView();
        view->resize(view->width(), 560);
        const QImage picture = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(TestSupport::matchesReferenceImage(picture, TestSupport::dataPath(MORVANE_TEST_DATA, QString::fromLatin1(c.reference))))
            << c.reference;
    }
}

TEST(CanvasSidebar, NewCanvasesAndLayersAreNamedInPlaceOnceTheCommandsEventIsHandled)
{
    Sidebar shown(1);
    // As the sidebar's controls send them: without a sender.
    for (const char* action : {"newCanvas:", "newWorksheet:", "newLayerOrSharedLayer:"}) {
        const qsizetype canvases = shown.document->models().size();
        const qsizetype layers = shown.controller->currentModel()->layers().size();
        ASSERT_TRUE(shown.controller->performAction(QString::fromLatin1(action), nullptr)) << action;
        // Not yet: the new row may not exist while the command runs.
        EXPECT_EQ(shown.outline->editingItem(), nullptr) << action;
        QCoreApplication::processEvents();
        KMCanvas* made = shown.document->models().size() > canvases
            ? static_cast<KMCanvas*>(shown.controller->currentModel())
            : shown.controller->currentModel()->layers().size() > layers ? shown.controller->graphicView()->activeLayer() : nullptr;
        ASSERT_NE(made, nullptr) << action;
        EXPECT_EQ(shown.outline->editingItem(), made) << action;
        shown.outline->endTitleEdit();
    }
    // The sidebar lists canvases only: asking it for shared layers leaves it so.
    ASSERT_TRUE(shown.controller->performAction(QStringLiteral("viewSharedLayersAction:"), nullptr));
    EXPECT_FALSE(shown.sidebar->isViewingSharedLayers());
}

TEST(CanvasSidebar, TheLayerIconsSetTheActiveLayersFlags)
{
    Sidebar shown(1);
    shown.addLayer(shown.canvas(0)); // the only layer of a document must stay printable
    QButtonGroup icons;
    icons.setExclusive(false);
    QToolButton visible, printable, locked;
    int id = 0;
    for (QToolButton* button : {&visible, &printable, &locked}) {
        button->setCheckable(true);
        icons.addButton(button, id++);
    }
    const struct {
        bool visible, printable, locked;
    } cases[] = {{false, true, true}, {true, false, false}, {true, true, false}};
    for (const auto& c : cases) {
        visible.setChecked(c.visible);
        printable.setChecked(c.printable);
        locked.setChecked(c.locked);
        KMLayer* layer = shown.controller->graphicView()->activeLayer();
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(shown.controller->performAction(QStringLiteral("layerIconsDidChange:"), &icons));
        EXPECT_EQ(layer->isVisible(), c.visible);
        EXPECT_EQ(layer->isPrintable(), c.printable);
        EXPECT_EQ(layer->isLocked(), c.locked);
    }
}
