// Drags into and out of the canvas sidebar: how each kind of drop is retargeted and answered
// over every kind of row, and what the accepted drops do to canvases, layers and graphics, with
// undo. Drops arrive as the window system delivers them (drag contents in QMimeData).
#include "ShellTestSupport.h"

#include "shell/KMMorvaneDocument.h"
#include "tools/PasteboardHelper.h"
#include "window/KMCanvasController.h"
#include "window/KMCanvasOutlineView.h"
#include "window/KMSidebarDrags.h"
#include "window/MorvaneWindowController.h"

#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"

#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace ShellTestSupport;

namespace {


// A window on three canvases; the first has the layers L0 (top, with the fixture's two shapes),
// L1 and a hidden L2. The setup is no undo step.
struct DropWindow : ShownDocument {
    // Canvases and layers are added with undo registration off and the undo stack is then cleared,
    // so a test that undoes once reverses its own drop and not this setup. The sidebar is reloaded
    // last because the tests look up rows for layers that were added here.
    DropWindow()
    {
        UndoManager* undo = document->undoManager();
        undo->disableUndoRegistration();
        while (document->models().size() < 3)
            document->addModel();
        KMModel* first = canvas(0);
        // Inserting at the current size puts each new layer below the ones already there. With the
        // layer the canvas starts with, the two passes give indices 0, 1 and 2, which the names L0
        // to L2 then follow.
        for (int i = 1; i < 3; ++i)
            first->insertLayer(KMLayer::createWithModel(first), first->layers().size());
        first->layers().at(0)->setName(QStringLiteral("L0"));
        first->layers().at(1)->setName(QStringLiteral("L1"));
        first->layers().at(2)->setName(QStringLiteral("L2"));
        first->layers().at(2)->setIsVisible(false);
        undo->enableUndoRegistration();
        document->clearUndo();
        sidebar = controller->canvasController();
        sidebar->reloadOutlineViews(true);
        QCoreApplication::processEvents();
    }
    // These accessors look up by present position and hand out pointers the document owns. After a
    // drop reorders canvases, the same index can give another canvas, so tests that move things
    // keep the pointers they need from before the drop.
    KMModel* canvas(int i) const { return document->models().at(i).get(); }
    KMLayer* layer(int i) const { return canvas(0)->layers().at(i).get(); }
    Graphic* shape(int i) const { return canvas(0)->graphicAtIndex(i); }
    // The rows the tables name.
    KMCanvas* item(const std::string& name) const
    {
        // An empty name stands for the list itself, passed as a null item. Otherwise the first
        // letter picks the kind and the second character is the index: "c2" is the third canvas
        // and "l1" is L1 of the first canvas. Anything not starting with 'c' is read as a layer.
        if (name.empty())
            return nullptr;
        return name[0] == 'c' ? static_cast<KMCanvas*>(canvas(name[1] - '0')) : layer(name[1] - '0');
    }
    KMCanvasController* sidebar = nullptr;
};

// The drag contents as the window system hands them over.
struct Dragged {
    std::unique_ptr<QMimeData> mime;
    // The drop is built from a borrowed pointer to the contents, so the Dragged has to outlive it.
    // A temporary such as graphicsDrag(...).drop() lasts to the end of the full expression, which
    // covers the call it is passed to. Both actions are offered by default, leaving the sidebar to
    // choose.
    KMSidebarDrop drop(Qt::KeyboardModifiers keys = {}, Qt::DropActions mask = Qt::CopyAction | Qt::MoveAction) const
    {
        return {Pasteboard::pasteboardForMimeData(mime.get()), mask, keys};
    }
};

Dragged dragOf(const std::function<void(Pasteboard&)>& write)
{
    // The contents are written to a pasteboard of their own and then copied out, so what a test
    // holds does not depend on this local pasteboard, and several drags can exist side by side.
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    write(pasteboard);
    return {std::unique_ptr<QMimeData>(pasteboard.mimeDataCopy())};
}

Dragged itemsDrag(const QList<KFObject*>& items, const QString& type)
{
    // Goes through the sidebar's own writer, which makes the previous drag written this way stale.
    // Call it shortly before the drop it is for, and do not write another one in between.
    return dragOf([&](Pasteboard& p) { KMSidebarDrags::writeItems(items, type, p); });
}

Dragged graphicsDrag(const QList<Graphic*>& graphics)
{
    return dragOf([&](Pasteboard& p) {
        p.declareTypes({PasteboardHelper::GraphicPboardType});
        PasteboardHelper::loadGraphics(graphics, std::nullopt, 1.0f, nullptr, p);
    });
}

Dragged styleDrag(const QVariantMap& style)
{
    // The style travels as a property list inside the contents, with no token, so one such drag
    // can be validated again after other drags have been written.
    return dragOf([&](Pasteboard& p) {
        p.declareTypes({KMSidebarDrags::StyleFormatType});
        p.setPropertyList(style, KMSidebarDrags::StyleFormatType);
    });
}

Dragged rawDrag(const QString& type, const QByteArray& bytes)
{
    // Puts the bytes in under the given type without calling writeItems, so the contents can claim
    // to be a sidebar drag that was never registered.
    return dragOf([&](Pasteboard& p) {
        p.declareTypes({type});
        p.setData(bytes, type);
    });
}

QVariantMap styleOf(const Graphic* graphic)
{
    // Returns a separate dictionary, so the style read before a drop can be compared with the one
    // read after it.
    QVariantMap style;
    graphic->addStyleToDictionary(0xFFFFFF, style);
    return style;
}

} // namespace

TEST(CanvasSidebarDrops, EachKindOfDropIsRetargetedAndAnsweredOverEveryKindOfRow)
{
    DropWindow w;
    const Qt::KeyboardModifiers option = Qt::AltModifier;
    const Qt::DropActions copyOnly = Qt::CopyAction;
    std::map<std::string, Dragged> drags;
    drags["style"] = styleDrag(styleOf(w.shape(0)));
    drags["graphics"] = graphicsDrag({w.shape(0)});
    drags["page"] = itemsDrag({w.canvas(2)}, KMPageOrderPboardType);
    drags["layer"] = itemsDrag({w.layer(1)}, KMLayerOrderPboardType);
    // The token table holds one drag at a time: the graphic order drag is written last and the
    // others read theirs before it (below).
    struct Case {
        const char* drag;
        // Item and index form the proposed target. Index -1 means onto the item itself; 0 or more
        // means the gap before that child, where the children of an empty item are the canvases.
        std::string item;
        int index;
        Qt::KeyboardModifiers keys;
        Qt::DropActions mask;
        // The target expected after validation. It is compared just for accepted drops, so in rows
        // that expect no operation these two values have no effect.
        std::string finalItem;
        int finalIndex;
        Qt::DropAction operation;
    };
    const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
    const Qt::DropAction none = Qt::IgnoreAction, copy = Qt::CopyAction, move = Qt::MoveAction;
    // Worked rows: a page over L1 is taken to that layer's canvas, index 0, and lands after it at
    // 0 + 1 = 1 in the list. A layer over nothing goes to c2 at index 1, because that canvas has a
    // single layer and 1 is the place below it.
    const Case tokenFree[] = {
        {"style", "c0", -1, {}, both, "c0", -1, copy},
        {"style", "", 1, {}, both, "c1", -1, copy},   // between canvas rows: onto the canvas there
        {"style", "", 3, {}, both, "", 3, none},      // after the last canvas
        {"style", "l0", -1, {}, both, "l0", -1, none}, // onto a layer
        {"style", "", -1, {}, both, "", -1, none},    // onto nothing
        {"style", "c0", 1, {}, both, "c0", 1, none},  // between layer rows
        {"graphics", "l0", -1, {}, both, "l0", -1, copy},
        {"graphics", "c1", -1, {}, both, "c1", -1, copy},
        {"graphics", "c0", 1, {}, both, "l1", -1, copy}, // between layers: onto the layer there
        {"graphics", "c0", 2, {}, both, "c0", 2, none},  // ... which is hidden
        {"graphics", "l2", -1, {}, both, "l2", -1, none},
        {"graphics", "", 1, {}, both, "c1", -1, copy},
        {"graphics", "", 9, {}, both, "c2", -1, copy},   // after the last canvas: the last one
        {"graphics", "", -1, {}, both, "", -1, none},
        {"page", "c0", -1, {}, both, "", 1, move},       // onto a canvas: right after it
        {"page", "l1", -1, {}, both, "", 1, move},       // onto another canvas's layer: the same
        {"page", "", -1, {}, both, "", 3, move},         // onto nothing: after the last
        {"page", "", 0, {}, both, "", 0, move},
        {"page", "", 0, {}, copyOnly, "", 0, copy},
        {"page", "", 0, option, both, "", 0, copy},
        {"layer", "l2", -1, {}, both, "c0", 2, move},    // onto a layer: at its place
        {"layer", "c0", -1, {}, both, "c0", 0, move},    // onto its canvas: on top
        {"layer", "c1", -1, {}, both, "c1", 0, copy},    // onto another canvas: copied on top
        {"layer", "", 1, {}, both, "c1", 0, copy},
        {"layer", "", -1, {}, both, "c2", 1, copy},      // onto nothing: under the last canvas's layers
        {"layer", "", 3, {}, both, "c2", 1, copy},
        {"layer", "c0", 1, {}, both, "c0", 1, move},
        {"layer", "c0", 1, option, both, "c0", 1, copy},
    };
    for (const Case& c : tokenFree) {
        // Page and layer drags are written afresh for each of their cases, since writing one makes
        // the other stale. The style and graphics drags carry their contents with them and are
        // reused throughout.
        if (std::string(c.drag) == "page")
            drags["page"] = itemsDrag({w.canvas(2)}, KMPageOrderPboardType);
        if (std::string(c.drag) == "layer")
            drags["layer"] = itemsDrag({w.layer(1)}, KMLayerOrderPboardType);
        // The target is both input and output: validateDrop may replace the proposed item and
        // index with the place the drop would really go. It is therefore built anew for every
        // case.
        KMCanvasController::DropTarget target{w.item(c.item), c.index};
        const Qt::DropAction operation = w.sidebar->validateDrop(drags[c.drag].drop(c.keys, c.mask), target);
        EXPECT_EQ(operation, c.operation) << c.drag << " " << c.item << " " << c.index;
        if (operation != none) {
            EXPECT_EQ(target.item, w.item(c.finalItem)) << c.drag << " " << c.item << " " << c.index;
            EXPECT_EQ(target.childIndex, c.finalIndex) << c.drag << " " << c.item << " " << c.index;
        }
    }
    // Written after the loop above, whose page and layer drags would have overtaken it. No sidebar
    // drag is written after this one, so it stays current for the whole second table and for the
    // read-only checks.
    const Dragged order = itemsDrag({w.shape(0)}, KMGraphicOrderPboardType);
    const Case graphicOrder[] = {
        {"", "l2", -1, {}, both, "l2", -1, move}, // hidden layers take graphics of the list
        {"", "c0", 1, {}, both, "l1", -1, move},
        {"", "c0", 3, {}, both, "", 0, none},     // beyond the last layer row
        {"", "", 2, {}, both, "c2", -1, move},
        {"", "", 9, {}, both, "c2", -1, move},
        {"", "", -1, {}, both, "", 0, none},
        {"", "l0", -1, option, both, "l0", -1, copy},
    };
    for (const Case& c : graphicOrder) {
        KMCanvasController::DropTarget target{w.item(c.item), c.index};
        EXPECT_EQ(w.sidebar->validateDrop(order.drop(c.keys, c.mask), target), c.operation) << c.item << " " << c.index;
        if (c.operation != none) {
            EXPECT_EQ(target, (KMCanvasController::DropTarget{w.item(c.finalItem), c.finalIndex})) << c.item << " " << c.index;
        }
    }

    // The same drags are now refused because of the document's state: the order drag was accepted
    // over these kinds of target while the document was writable. The style over a layer is the
    // exception, being refused either way.
    w.document->setReadOnly(true);
    for (const KMCanvasController::DropTarget proposed : {KMCanvasController::DropTarget{w.canvas(0), -1}, {w.layer(0), -1}, {nullptr, 1}}) {
        KMCanvasController::DropTarget target = proposed;
        EXPECT_EQ(w.sidebar->validateDrop(order.drop(), target), none);
        // The first validation may have rewritten the target, so the proposal is restored before
        // the second drag is tried.
        target = proposed;
        EXPECT_EQ(w.sidebar->validateDrop(drags["style"].drop(), target), none);
    }
}

TEST(CanvasSidebarDrops, CanvasesDroppedOnAnotherCanvasLandAfterItAndOptionCopiesThem)
{
    DropWindow w;
    KMModel* a = w.canvas(0);
    KMModel* b = w.canvas(1);
    KMModel* c = w.canvas(2);
    // Onto a layer row of the first canvas, as the window system delivers the drop.
    KMCanvasOutlineView* outline = w.sidebar->canvasOutlineView();
    // Layer rows have a place on screen only while their canvas is open, and the drop below needs
    // the rectangle of one. The row is opened before the archive is taken, so that opening it
    // cannot show up as a difference after the undo.
    outline->expand(outline->indexForItem(a));
    const QByteArray before = undoableArchiveXML(*w.document);
    const Dragged drag = itemsDrag({c}, KMPageOrderPboardType);
    const QRect row = outline->visualRect(outline->indexForItem(w.layer(1)));
    ASSERT_TRUE(row.isValid());
    // The position is in viewport coordinates, matching visualRect, and the event goes to the
    // viewport. The enter event comes before the drop as in a real drag, and it is what stops the
    // list from opening canvases until the drop ends.
    QDragEnterEvent enter(row.center(), Qt::CopyAction | Qt::MoveAction, drag.mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(outline->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    EXPECT_FALSE(outline->shouldExpand()) << "canvases passing over the list open no canvas";
    QDropEvent event(QPointF(row.center()), Qt::CopyAction | Qt::MoveAction, drag.mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(outline->viewport(), &event);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(event.dropAction(), Qt::MoveAction);
    EXPECT_TRUE(outline->shouldExpand());
    // The drop on L1 counts as a drop on its canvas a, so c goes in at index 1 and the order a, b,
    // c becomes a, c, b.
    ASSERT_EQ(w.document->models().size(), 3);
    EXPECT_EQ(w.document->models().at(1).get(), c);
    EXPECT_EQ(w.document->models().at(2).get(), b);
    w.document->undoManager()->undo();
    EXPECT_EQ(undoableArchiveXML(*w.document), before) << "one undo step restores the archive";

    const Dragged again = itemsDrag({c}, KMPageOrderPboardType);
    KMCanvasController::DropTarget target{a, -1};
    // Each call to drop() builds a new object, so Option has to be given to validation and
    // acceptance alike. Validation turns the target {a, -1} into the list at index 1, and
    // acceptDrop is handed that result.
    ASSERT_EQ(w.sidebar->validateDrop(again.drop(Qt::AltModifier), target), Qt::CopyAction);
    ASSERT_TRUE(w.sidebar->acceptDrop(again.drop(Qt::AltModifier), target));
    // The copy goes in at index 1, giving a, copy, b, c. That pushes the original c from index 2
    // to 3.
    ASSERT_EQ(w.document->models().size(), 4);
    EXPECT_EQ(w.document->models().at(3).get(), c) << "the original stays";
    EXPECT_NE(w.document->models().at(1).get(), c);
    w.document->undoManager()->undo();
    EXPECT_EQ(undoableArchiveXML(*w.document), before);
}

TEST(CanvasSidebarDrops, MovingALayerIsOneNamedUndoStep)
{
    DropWindow w;
    KMModel* a = w.canvas(0);
    const QByteArray before = undoableArchiveXML(*w.document);
    const Dragged drag = itemsDrag({w.layer(2)}, KMLayerOrderPboardType);
    KMCanvasController::DropTarget target{w.layer(0), -1};
    ASSERT_EQ(w.sidebar->validateDrop(drag.drop(), target), Qt::MoveAction);
    ASSERT_TRUE(w.sidebar->acceptDrop(drag.drop(), target));
    // Dropping on L0 takes that layer's place, index 0, so L0, L1, L2 becomes L2, L0, L1.
    EXPECT_EQ(a->combinedLayers().first()->name(), QStringLiteral("L2"));
    EXPECT_EQ(a->combinedLayers().at(1)->name(), QStringLiteral("L0"));
    EXPECT_EQ(w.document->undoManager()->undoActionName(), QStringLiteral("Move Layer"));
    w.document->undoManager()->undo();
    EXPECT_EQ(undoableArchiveXML(*w.document), before);
}

TEST(CanvasSidebarDrops, ALayerDroppedOnAnotherDocumentArrivesOnTopWithGraphicsFlagsAndName)
{
    DropWindow w;
    ShownDocument other;
    KMCanvasController* target = other.controller->canvasController();
    KMModel* destination = other.document->models().first().get();
    KMLayer* dragged = w.layer(0);
    {
        UndoManager* undo = w.document->undoManager();
        undo->disableUndoRegistration();
        // Locked and not printable are set on the source so that the checks on the arrived layer
        // show the flags being carried over. The change is made in the source document, with
        // registration off there.
        dragged->setIsLocked(true);
        dragged->setIsPrintable(false);
        undo->enableUndoRegistration();
    }
    // The copy shows open in the list; the window keeps that in the document.
    target->canvasOutlineView()->expand(target->canvasOutlineView()->indexForItem(destination));
    const QByteArray before = undoableArchiveXML(*other.document);
    const Dragged drag = itemsDrag({dragged}, KMLayerOrderPboardType);
    KMCanvasController::DropTarget onto{destination, -1};
    // The drag offers both move and copy, yet the answer is copy because the layer belongs to
    // another document.
    ASSERT_EQ(target->validateDrop(drag.drop(), onto), Qt::CopyAction);
    ASSERT_TRUE(target->acceptDrop(drag.drop(), onto));
    KMLayer* arrived = destination->combinedLayers().first().get();
    EXPECT_EQ(arrived->name(), QStringLiteral("L0"));
    EXPECT_EQ(arrived->graphicCount(), 2);
    EXPECT_TRUE(arrived->isLocked());
    EXPECT_FALSE(arrived->isPrintable());
    EXPECT_TRUE(arrived->isVisible());
    EXPECT_EQ(dragged->graphicCount(), 2) << "the source keeps its layer";
    EXPECT_EQ(target->canvasOutlineView()->selectedItems(), QList<KMCanvas*>{arrived});
    other.document->undoManager()->undo();
    EXPECT_EQ(undoableArchiveXML(*other.document), before);

    // A shared layer of another document becomes a master canvas of this one.
    KMModel* master = nullptr;
    {
        UndoManager* undo = w.document->undoManager();
        undo->disableUndoRegistration();
        Ref<KMModel> made = w.document->addMasterModel();
        made->internalSetSheetTitle(QStringLiteral("Letterhead"));
        made->layers().first()->addGraphic(Graphic::create<ShapedGraphic>());
        // Shown at index 0, the shared layer becomes the first of the combined layers, where the
        // clone is picked up below. The raw master pointer is kept beyond this block, in which the
        // Ref ends, because the document holds the master canvas.
        w.canvas(0)->addMasterModel(made.get(), 0);
        master = made.get();
        undo->enableUndoRegistration();
    }
    KMLayer* clone = w.canvas(0)->combinedLayers().first().get();
    ASSERT_TRUE(dynamic_cast<KMLayerClone*>(clone));
    const qsizetype masters = other.document->masterModels().size();
    const Dragged shared = itemsDrag({clone}, KMLayerOrderPboardType);
    onto = {destination, -1};
    ASSERT_EQ(target->validateDrop(shared.drop(), onto), Qt::CopyAction);
    ASSERT_TRUE(target->acceptDrop(shared.drop(), onto));
    ASSERT_EQ(other.document->masterModels().size(), masters + 1);
    KMModel* copy = other.document->masterModels().last().get();
    EXPECT_NE(copy, master);
    EXPECT_EQ(copy->sheetTitle(), QStringLiteral("Letterhead"));
    EXPECT_EQ(copy->graphicCount(), 1);
    auto* shown = dynamic_cast<KMLayerClone*>(destination->combinedLayers().first().get());
    ASSERT_TRUE(shown);
    // The clone that arrived must refer to the master canvas made in this document. Pointing at
    // the source's master would tie the two documents together.
    EXPECT_EQ(shown->masterLayer()->model(), copy);
}

TEST(CanvasSidebarDrops, HiddenOrLockedLayersTakeTheListsGraphicsButNotOthers)
{
    DropWindow w;
    KMLayer* hidden = w.layer(2);
    KMLayer* locked = w.layer(1);
    {
        UndoManager* undo = w.document->undoManager();
        undo->disableUndoRegistration();
        locked->setIsLocked(true);
        undo->enableUndoRegistration();
    }
    for (KMLayer* layer : {hidden, locked}) {
        KMCanvasController::DropTarget target{layer, -1};
        EXPECT_EQ(w.sidebar->validateDrop(graphicsDrag({w.shape(0)}).drop(), target), Qt::IgnoreAction);
        // acceptDrop is called although validation has just refused, which checks that it turns
        // the drop down by itself and does not rely on the caller having asked first.
        EXPECT_FALSE(w.sidebar->acceptDrop(graphicsDrag({w.shape(0)}).drop(), target));
    }
    const QByteArray before = undoableArchiveXML(*w.document);
    Graphic* moved = w.shape(1);
    const Dragged drag = itemsDrag({moved}, KMGraphicOrderPboardType);
    KMCanvasController::DropTarget target{hidden, -1};
    ASSERT_EQ(w.sidebar->validateDrop(drag.drop(), target), Qt::MoveAction);
    ASSERT_TRUE(w.sidebar->acceptDrop(drag.drop(), target));
    EXPECT_EQ(moved->layer(), hidden);
    // The shape changes layers within one canvas, so the canvas still counts two graphics, and the
    // same object now reports the hidden layer as its own.
    EXPECT_EQ(w.canvas(0)->graphicCount(), 2);
    w.document->undoManager()->undo();
    EXPECT_EQ(undoableArchiveXML(*w.document), before);

    // Graphics from elsewhere go onto a visible layer as copies.
    const Dragged format = graphicsDrag({w.shape(0)});
    target = {w.layer(0), -1};
    ASSERT_TRUE(w.sidebar->acceptDrop(format.drop(), target));
    // Two shapes were on L0 and one copy is added, giving three.
    EXPECT_EQ(w.layer(0)->graphicCount(), 3);
    w.document->undoManager()->undo();
    EXPECT_EQ(undoableArchiveXML(*w.document), before);
}

TEST(CanvasSidebarDrops, GraphicsOfTheListCopiedToAnotherDocumentStayWhereTheyWere)
{
    DropWindow w;
    ShownDocument other;
    KMModel* destination = other.document->models().first().get();
    const Dragged drag = itemsDrag({w.shape(0), w.shape(1)}, KMGraphicOrderPboardType);
    KMCanvasController::DropTarget target{destination, -1};
    KMCanvasController* sidebar = other.controller->canvasController();
    ASSERT_EQ(sidebar->validateDrop(drag.drop(), target), Qt::CopyAction);
    ASSERT_TRUE(sidebar->acceptDrop(drag.drop(), target));
    // The other document starts with the fixture's two shapes, and the two dragged ones arrive as
    // copies: 2 + 2 = 4.
    EXPECT_EQ(destination->graphicCount(), 4);
    EXPECT_EQ(w.canvas(0)->graphicCount(), 2) << "a drop shown as a copy takes nothing away";
}

TEST(CanvasSidebarDrops, ForgedStaleAndArchivedContentsChangeNothing)
{
    DropWindow w;
    const QByteArray before = undoableArchiveXML(*w.document);
    struct Case {
        const char* what;
        Dragged drag;
    };
    Case cases[] = {
        {"a token of an earlier drag", itemsDrag({w.canvas(2)}, KMPageOrderPboardType)},
        {"a forged token", rawDrag(KMPageOrderPboardType, "(12345)")},
        {"an address", rawDrag(KMLayerOrderPboardType, QByteArray::number(quintptr(w.layer(0))))},
        {"a forged graphic token", rawDrag(KMGraphicOrderPboardType, "(\"1\", \"2\")")},
        {"a style as an object archive", rawDrag(KMSidebarDrags::StyleFormatType, QByteArray("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@", 20))},
        {"a keyed object archive", styleDrag({{QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
                                              {QStringLiteral("$objects"), QVariantList{QStringLiteral("$null")}}})},
    };
    // The first case's drag was overtaken by the next one written.
    (void)itemsDrag({w.canvas(0)}, KMPageOrderPboardType);
    for (Case& c : cases) {
        for (KMCanvasController::DropTarget proposed : {KMCanvasController::DropTarget{w.canvas(0), -1}, {nullptr, 1}, {w.layer(0), -1}}) {
            KMCanvasController::DropTarget target = proposed;
            const Qt::DropAction operation = w.sidebar->validateDrop(c.drag.drop(), target);
            // A case passes when either step refuses. Contents may look acceptable while hovering
            // and still be turned down on acceptance, which is reached only if validation offered
            // an operation.
            EXPECT_FALSE(operation != Qt::IgnoreAction && w.sidebar->acceptDrop(c.drag.drop(), target)) << c.what;
        }
        EXPECT_EQ(undoableArchiveXML(*w.document), before) << c.what;
    }
}

TEST(CanvasSidebarDrops, AStyleDroppedOnACanvasStylesItsBackground)
{
    DropWindow w;
    const QByteArray before = undoableArchiveXML(*w.document);
    const QVariantMap style = styleOf(w.shape(0));
    // Taken from the second canvas before the drop, then also compared with the first canvas
    // afterwards. That works because both backgrounds start with the same style.
    const QVariantMap plain = styleOf(w.canvas(1)->backgroundGraphic());
    KMCanvasController::DropTarget target{nullptr, 1};
    ASSERT_EQ(w.sidebar->validateDrop(styleDrag(style).drop(), target), Qt::CopyAction);
    ASSERT_TRUE(w.sidebar->acceptDrop(styleDrag(style).drop(), target));
    EXPECT_NE(undoableArchiveXML(*w.document), before);
    EXPECT_NE(styleOf(w.canvas(1)->backgroundGraphic()), plain);
    EXPECT_EQ(styleOf(w.canvas(0)->backgroundGraphic()), plain) << "only the canvas dropped on";
    w.document->undoManager()->undo();
    EXPECT_EQ(undoableArchiveXML(*w.document), before);
}

TEST(CanvasSidebarDrops, AMoveOfGraphicsFromSeveralCanvasesBringsEveryOneOver)
{
    DropWindow w;
    Ref<Graphic> elsewhere = Graphic::create<ShapedGraphic>();
    {
        UndoManager* undo = w.document->undoManager();
        undo->disableUndoRegistration();
        w.canvas(1)->addGraphicToLayerIndex(elsewhere, 0);
        undo->enableUndoRegistration();
    }
    // The last dragged graphic is on the target canvas; the first is not.
    const Dragged drag = itemsDrag({elsewhere.get(), w.shape(0)}, KMGraphicOrderPboardType);
    KMCanvasController::DropTarget target{w.layer(1), -1};
    ASSERT_EQ(w.sidebar->validateDrop(drag.drop(), target), Qt::MoveAction);
    ASSERT_TRUE(w.sidebar->acceptDrop(drag.drop(), target));
    EXPECT_EQ(w.canvas(1)->graphicCount(), 0) << "moved away";
    EXPECT_EQ(w.layer(1)->graphicCount(), 2);
    // The first canvas had two shapes and gains one, making three: two now on L1, and the
    // undragged shape still on L0.
    EXPECT_EQ(w.canvas(0)->graphicCount(), 3);
}
