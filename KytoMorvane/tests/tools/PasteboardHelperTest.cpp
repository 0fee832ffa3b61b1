// The graphic clipboard format read back: order, connections, rebasing by drawing scale and
// origin, layers without a destination canvas, the document information a paste may take (never
// the source's file name), click actions resolved against where the paste lands, and malformed
// dictionaries refused with one log line.
#include "tools/PasteboardHelper.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "graphics/Connection.h"
#include "graphics/DocumentJump.h"
#include "graphics/LayersActionLink.h"
#include "graphics/Link.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"

#include "AppKit/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// The source canvas for the clipboard tests: three 40 by 40 shapes and a line that joins the first
// two, with the third left unconnected. The canvas is not kept to scale, so copies are expected to
// keep their bounds.
struct ClipboardSourceFixture {
    ClipboardSourceFixture()
    {
        canvas = document->models().first();
        for (QRectF bounds : {QRectF(0, 0, 40, 40), QRectF(100, 0, 40, 40), QRectF(200, 100, 40, 40)}) {
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            shape->reallySetBounds(bounds);
            canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
            shapes.append(shape);
        }
        line = Graphic::create<LineGraphic>();
        line->addPoint({20, 20});
        line->addPoint({120, 20});
        // The connection points repeat the line's own two points, which are the centres of the
        // first two shapes: (0 + 20, 0 + 20) and (100 + 20, 0 + 20). The tail belongs to the first
        // shape and the head to the second.
        line->setTail(shapes[0]->newConnectionAtPoint({20, 20}, 0));
        line->setHead(shapes[1]->newConnectionAtPoint({120, 20}, 0));
        canvas->addGraphicToFirstVisibleUnlockedLayer(line);
    }
    // The order here is the written order that the tests count back from: the line goes in last
    // and so comes out at index 0, and the first shape comes out at index 3. The pointers are
    // borrowed, so the fixture must outlive their use.
    QList<Graphic*> copied() const { return {shapes[0].get(), shapes[1].get(), shapes[2].get(), line.get()}; }

    // Created by its member initializer, so it already exists when the constructor body asks it
    // for its first canvas.
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    Ref<KMModel> canvas;
    QList<Ref<ShapedGraphic>> shapes;
    Ref<LineGraphic> line;
};

// The assertion is fatal, which needs a function that returns void. On failure it leaves only this
// helper; the calling test runs on with the failure recorded.
void keepToScale(KMModel* canvas, const char* scale)
{
    canvas->setKeepGraphicsToScale(true);
    ASSERT_TRUE(canvas->displayScale()->setScaleString(QString::fromLatin1(scale), false)) << scale;
}

} // namespace

TEST(PasteboardHelper, GraphicsComeBackReversedAndConnectedThroughTheClipboardInAnotherDocument)
{
    ClipboardSourceFixture source;
    // This is the application-wide clipboard, not a private pasteboard, so the test empties it at
    // its end to keep its content from later users.
    Pasteboard pasteboard = Pasteboard::generalPasteboard();
    pasteboard.declareTypes({PasteboardHelper::GraphicPboardType});
    PasteboardHelper::loadGraphics(source.copied(), std::nullopt, 1.0f, nullptr, pasteboard);
    // The test declared only the graphic type, so this second type can be there only because
    // loadGraphics added it.
    EXPECT_FALSE(pasteboard.availableTypeFromArray({QStringLiteral("LinkBackData")}).isEmpty());

    const Ref<GraphDocument> destination = makeRef<GraphDocument>();
    KMModel* canvas = destination->models().first().get();
    PasteboardHelper helper;
    helper.unloadFromPasteboard(pasteboard, canvas, false);
    const QList<Ref<Graphic>>& graphics = helper.graphics();
    ASSERT_EQ(graphics.size(), 4);
    // The reverse of the written order: the line first, then the shapes from last to first.
    auto* line = dynamic_cast<LineGraphic*>(graphics[0].get());
    ASSERT_NE(line, nullptr);
    // Index 3 - k undoes the reversal: k = 0 compares the last graphic read with the first shape,
    // k = 2 compares index 1 with the third shape.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(graphics[3 - k]->bounds(), source.shapes[k]->bounds()) << k;
    // Compared by pointer: the pasted line must hold the pasted shapes, not the ones it was copied
    // from, and the source line must still hold its own first shape afterwards.
    EXPECT_EQ(line->tailGraphic(), graphics[3].get());
    EXPECT_EQ(line->headGraphic(), graphics[2].get());
    EXPECT_EQ(source.line->tailGraphic(), source.shapes[0].get());
    QGuiApplication::clipboard()->clear();
}

TEST(PasteboardHelper, RebasesByTheRatioOfDrawingScalesAboutTheOrigins)
{
    const struct {
        const char* name;
        const char* sourceScale; // null: the source is not kept to scale
        QPointF sourceOrigin;
        const char* destinationScale;
        QPointF destinationOrigin;
        // The shape always starts as {50, 0, 100, 40}. Only the first row changes it: x is (50 -
        // 10) / 2 + 30 = 50, y is 0 / 2 + 5 = 5, and the size halves to 50 by 20. The other rows
        // expect it untouched although the origins differ; moving by the origins in the second row
        // would have given x = 80, y = 5.
        QRectF expected;
    } cases[] = {
        // 1 in = 1 ft (12) onto 1 in = 2 ft (24): half size, 40 pt from the origin becomes 20.
        {"halved", "1 in = 1 ft", {10, 0}, "1 in = 2 ft", {30, 5}, {30 + 20, 5 + 0, 50, 20}},
        {"same scale, source origin zero", "1 in = 1 ft", {0, 0}, "1 in = 1 ft", {30, 5}, {50, 0, 100, 40}},
        {"destination not kept to scale", "1 in = 1 ft", {10, 0}, nullptr, {30, 5}, {50, 0, 100, 40}},
        {"no scale in the dictionary", nullptr, {10, 0}, "1 in = 2 ft", {30, 5}, {50, 0, 100, 40}},
    };
    for (const auto& row : cases) {
        const Ref<GraphDocument> document = makeRef<GraphDocument>();
        KMModel* source = document->models().first().get();
        if (row.sourceScale)
            keepToScale(source, row.sourceScale);
        // Set even when the source has no scale, so that the last row shows that an origin alone
        // moves nothing.
        source->setCanvasOrigin(row.sourceOrigin);
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->reallySetBounds({50, 0, 100, 40});
        source->addGraphicToFirstVisibleUnlockedLayer(shape);

        // A second canvas of the same document: rebasing depends on the two canvases and not on a
        // change of document.
        KMModel* destination = document->addModel().get();
        if (row.destinationScale)
            keepToScale(destination, row.destinationScale);
        destination->setCanvasOrigin(row.destinationOrigin);
        PasteboardHelper helper;
        // Only the shape and the destination are passed, so the source's scale and origin have to
        // be found through the canvas the shape stands on.
        helper.copyGraphic(shape.get(), destination);
        ASSERT_EQ(helper.graphics().size(), 1) << row.name;
        EXPECT_EQ(helper.graphics().first()->bounds(), row.expected) << row.name;
    }
}

TEST(PasteboardHelper, AScaleThatGivesNoFiniteFactorIsNotApplied)
{
    const Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMModel* source = document->models().first().get();
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->reallySetBounds({50, 0, 100, 40});
    source->addGraphicToFirstVisibleUnlockedLayer(shape);
    QVariantMap dictionary = PasteboardHelper::propertyListForGraphics({shape.get()}, source);
    // The source canvas is not kept to scale, so the scale is put in by hand. It equals the
    // destination's, which leaves the origin as the only thing that can spoil the result.
    dictionary.insert(QStringLiteral("Scale"), QStringLiteral("1 in = 1 ft"));
    // The origins are text, as the dictionary holds them. 1e400 is beyond the largest double,
    // about 1.8e308, so it cannot be read as a finite number either.
    for (const char* origin : {"{nan, 0}", "{inf, 0}", "{1e400, 1e400}"}) {
        dictionary.insert(QStringLiteral("Origin"), QString::fromLatin1(origin));
        // Each origin gets a fresh canvas, so that no earlier paste can affect the next one.
        KMModel* destination = document->addModel().get();
        keepToScale(destination, "1 in = 1 ft");
        PasteboardHelper helper;
        helper.unloadFromPropertyList(dictionary, document.get(), destination, false);
        ASSERT_EQ(helper.graphics().size(), 1) << origin;
        EXPECT_EQ(helper.graphics().first()->bounds(), QRectF(50, 0, 100, 40)) << origin;
    }
    // A destination scale of no size cannot divide.
    KMModel* destination = document->addModel().get();
    keepToScale(destination, "1 in = 1 ft");
    // Set after the scale string, which would otherwise replace the zero with a usable fraction.
    // The canvas still counts as kept to scale, so the reader does meet the zero.
    destination->displayScale()->setRepresentativeFraction(0);
    // Puts back a finite origin in place of the last bad one, so that the zero scale is tested by
    // itself.
    dictionary.insert(QStringLiteral("Origin"), QStringLiteral("{0, 0}"));
    PasteboardHelper helper;
    helper.unloadFromPropertyList(dictionary, document.get(), destination, false);
    ASSERT_EQ(helper.graphics().size(), 1);
    EXPECT_TRUE(std::isfinite(helper.graphics().first()->bounds().width()));
}

TEST(PasteboardHelper, DocumentInformationAddsBoundedCanvasesAndNeverTakesTheFileName)
{
    // A new document has one canvas. The rows follow max(1, count - 1): 5 gives 4, while 1, 2 and
    // -7 leave the one. The text "5" has the wrong type and adds nothing. The last row, 2 to the
    // 40th, is held to the maximum before the one is taken off; cut down to 32 bits it would be 0
    // and add no canvas.
    const struct {
        QVariant count;
        qsizetype canvases; // after the read, the destination canvas included
    } cases[] = {
        {qint64(1), 1}, {qint64(2), 1}, {qint64(5), 4}, {qint64(-7), 1}, {QStringLiteral("5"), 1},
        {qint64(1) << 40, PasteboardHelper::kMaxPastedModelCount - 1},
    };
    for (const auto& row : cases) {
        const Ref<GraphDocument> document = makeRef<GraphDocument>();
        // A known location is set first, so that a file name taken from the dictionary would show
        // as a change.
        const QUrl location = QUrl::fromLocalFile(QStringLiteral("/tmp/kept.morvane"));
        document->setFileURL(location);
        KMModel* canvas = document->models().first().get();
        const QVariantMap information{
            {QStringLiteral("ModelCount"), row.count},
            {QStringLiteral("FileName"), QStringLiteral("/etc/passwd")},
            {QStringLiteral("SheetTitle"), QStringLiteral("Plan")},
            {QStringLiteral("Creator"), QStringLiteral("Ada")},
        };
        // The graphics list is empty but present, so the document information is all there is to
        // act on.
        const QVariantMap dictionary{{GraphicsListKey, QVariantList()}, {QStringLiteral("DocumentSettings"), information}};
        PasteboardHelper helper;
        helper.unloadFromPropertyList(dictionary, document.get(), canvas, true);
        EXPECT_EQ(document->models().size(), row.canvases) << row.count.toString().toStdString();
        EXPECT_EQ(document->fileURL(), location);
        // The title goes to the destination canvas and the creator to the document. Checking both
        // in each row shows that a refused count does not stop the rest of the information from
        // being read.
        EXPECT_EQ(canvas->sheetTitle(), QStringLiteral("Plan"));
        EXPECT_EQ(document->creator(), QStringLiteral("Ada"));
    }
}

TEST(PasteboardHelper, PastedCanvasStandsOnceAtTheIndexTheInformationNames)
{
    const Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMModel* canvas = document->models().first().get();
    // A count of 4 makes three canvases, as in the table above, and index 2 is then the last
    // place. The destination starts at index 0, so it has to move.
    const QVariantMap dictionary{
        {GraphicsListKey, QVariantList()},
        {QStringLiteral("DocumentSettings"), QVariantMap{{QStringLiteral("ModelCount"), qint64(4)}, {QStringLiteral("ModelIndex"), qint64(2)}}}};
    PasteboardHelper helper;
    helper.unloadFromPropertyList(dictionary, document.get(), canvas, true);
    ASSERT_EQ(document->models().size(), 3);
    EXPECT_EQ(document->models().indexOf(Ref<KMModel>(canvas)), 2);
    // The canvas must be moved, not inserted a second time; the index check alone would not notice
    // a duplicate further on.
    EXPECT_EQ(document->models().count(Ref<KMModel>(canvas)), 1);
}

TEST(PasteboardHelper, ReadingWithoutACanvasRebuildsTheLayers)
{
    ClipboardSourceFixture source;
    // Inserted at index 0, it pushes the layer that holds the graphics down to index 1.
    Ref<KMLayer> second = source.canvas->addLayerAtIndex(0);
    second->setName(QStringLiteral("Top"));
    source.canvas->moveGraphicsToLayer({source.shapes[2].get()}, second.get());
    const QVariantMap dictionary = PasteboardHelper::propertyListDictionaryForGraphics(source.copied(), source.canvas.get(),
                                                                                      std::nullopt, 2.0f, nullptr);
    PasteboardHelper helper;
    // With neither document nor canvas there is nothing to paste into, so the helper itself has to
    // hold the layers that the graphics refer to.
    helper.unloadFromPropertyList(dictionary, nullptr, nullptr, false);
    ASSERT_EQ(helper.layers().size(), 2);
    ASSERT_EQ(helper.graphics().size(), 4);
    // Reversed, the graphics are the line, the third shape, the second and the first. Index 1 is
    // thus the shape moved to "Top", and index 3 is the first shape, which stayed on the lower
    // layer.
    EXPECT_EQ(helper.graphics()[1]->layer(), helper.layers()[0].get());
    EXPECT_EQ(helper.layers()[0]->name(), QStringLiteral("Top"));
    EXPECT_EQ(helper.graphics()[3]->layer(), helper.layers()[1].get());
    EXPECT_FLOAT_EQ(helper.pixelsPerPoint(), 2.0f);
    // No colour was handed to the writer, so none may appear on reading.
    EXPECT_FALSE(helper.backgroundColor().has_value());
}

TEST(PasteboardHelper, MalformedDictionariesBuildNothingAndCrashNothing)
{
    ClipboardSourceFixture source;
    QVariantMap good = PasteboardHelper::propertyListForGraphics({source.shapes[0].get()}, source.canvas.get());
    QVariantList entries = good.value(GraphicsListKey).toList();
    // The bad entry joins one good entry, and the table expects one graphic built: an unknown
    // class costs only its own entry, not the whole list.
    entries.prepend(QVariantMap{{QStringLiteral("Class"), QStringLiteral("NoSuchGraphic")}});
    // A map copy is independent once changed, so each variant spoils one thing and good itself
    // stays usable for the last check.
    QVariantMap unknownAmongGood = good;
    unknownAmongGood.insert(GraphicsListKey, entries);
    QVariantMap listNotArray = good;
    listNotArray.insert(GraphicsListKey, QStringLiteral("not a list"));
    QVariantMap badZoom = good;
    badZoom.insert(QStringLiteral("ZoomLevel"), std::nan(""));
    const struct {
        const char* name;
        // A QVariant and not a map, so that a row can carry an array at the top level.
        QVariant plist;
        qsizetype built;
    } cases[] = {
        {"an array where the dictionary belongs", QVariantList{good}, 0},
        {"a list that is no array", listNotArray, 0},
        {"an unknown class among good entries", unknownAmongGood, 1},
        {"a zoom that is no number", badZoom, 1},
    };
    for (const auto& row : cases) {
        PasteboardHelper helper;
        helper.unloadFromPropertyList(row.plist, source.document.get(), source.canvas.get(), false);
        EXPECT_EQ(helper.graphics().size(), row.built) << row.name;
        // The resolution must stay at its default of 1, also in the row where the zoom is not a
        // number but the graphic is still built.
        EXPECT_FLOAT_EQ(helper.pixelsPerPoint(), 1.0f) << row.name;
    }

    // The light read of drag feedback checks types too.
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    // An absent type gives no value at all, while a type that is present with unusable content
    // gives an empty list. Calling value() below checks the difference, since it throws when there
    // is none.
    EXPECT_FALSE(PasteboardHelper::pasteboardGraphics(pasteboard, source.canvas.get()).has_value());
    pasteboard.declareTypes({PasteboardHelper::GraphicPboardType});
    pasteboard.setPropertyList(QVariantList{good}, PasteboardHelper::GraphicPboardType);
    EXPECT_TRUE(PasteboardHelper::pasteboardGraphics(pasteboard, source.canvas.get()).value().isEmpty());
    pasteboard.setPropertyList(listNotArray, PasteboardHelper::GraphicPboardType);
    EXPECT_TRUE(PasteboardHelper::pasteboardGraphics(pasteboard, source.canvas.get()).value().isEmpty());
    pasteboard.setPropertyList(good, PasteboardHelper::GraphicPboardType);
    EXPECT_EQ(PasteboardHelper::pasteboardGraphics(pasteboard, source.canvas.get()).value().size(), 1);
}

namespace {

// A document of three canvases: on the first, one shape jumps to the graphic on the third and
// another toggles the first canvas's second layer.
struct ClickActionSourceFixture {
    ClickActionSourceFixture()
    {
        first = document->models().first().get();
        // The new layer goes below the first one, so layers().at(1) is the one the toggler acts
        // on.
        first->addLayerAtIndex(1);
        // An empty canvas in the middle, which puts the jump's target at canvas index 2.
        document->addModel();
        third = document->addModel().get();
        target = Graphic::create<ShapedGraphic>();
        third->addGraphicToFirstVisibleUnlockedLayer(target);
        jumper = Graphic::create<ShapedGraphic>();
        jumper->setLink(Link::createWithDocumentJump(DocumentJump::createWithSelectedGraphic(target.get())));
        first->addGraphicToFirstVisibleUnlockedLayer(jumper);
        const Ref<LayersActionLink> layers = makeRef<LayersActionLink>(first->combinedLayers());
        // This type is the mark by which toggledLayer finds the item again in a pasted copy.
        layers->layers().at(1)->setType(LayerActionItem::Toggle);
        toggler = Graphic::create<ShapedGraphic>();
        toggler->setLink(Link::createWithLayersActionLink(layers));
        first->addGraphicToFirstVisibleUnlockedLayer(toggler);
    }
    // The copies of the jumper and the toggler read into canvas.
    std::pair<Graphic*, Graphic*> pasteInto(PasteboardHelper& helper, KMModel* canvas) const
    {
        helper.copyGraphics({jumper.get(), toggler.get()}, canvas);
        // The copies come back in reverse, so the jumper is at 1 and the toggler at 0. value()
        // gives null for a missing index, which the callers assert on. The pointers are borrowed
        // from the helper, which must outlive them.
        return {helper.graphics().value(1).get(), helper.graphics().value(0).get()};
    }
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    // Plain pointers to canvases that the document owns; they hold only as long as it keeps them.
    KMModel* first = nullptr;
    KMModel* third = nullptr;
    Ref<ShapedGraphic> target, jumper, toggler;
};

// The layer a pasted layers action toggles; null when it toggles none.
KMLayer* toggledLayer(const Graphic* graphic)
{
    const LayersActionLink* action = graphic->link() ? graphic->link()->layersActionLink() : nullptr;
    if (!action)
        return nullptr;
    // The first item of this type wins, so an action with several toggles would show only one of
    // them.
    for (const Ref<LayerActionItem>& item : action->layers())
        if (item->type() == LayerActionItem::Toggle)
            return item->layer();
    return nullptr;
}

} // namespace

TEST(PasteboardHelper, PastedClickActionsKeepTheirTargetsInTheSameDocument)
{
    ClickActionSourceFixture source;
    PasteboardHelper helper;
    const auto [jumper, toggler] = source.pasteInto(helper, source.first);
    ASSERT_TRUE(jumper && toggler);
    const DocumentJump* jump = jumper->link() ? jumper->link()->documentJump() : nullptr;
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->model(), source.third);
    // The target was not among the copied graphics, so within one document the pasted jump must
    // still lead to the original.
    EXPECT_EQ(jump->graphic(), source.target.get());
    EXPECT_EQ(toggledLayer(toggler), source.first->layers().at(1).get());
}

TEST(PasteboardHelper, PastedClickActionsResolveByIndexInAnotherDocumentOrLoseTheirTarget)
{
    struct Case {
        const char* name;
        int canvases;      // of the destination document
        int layers;        // of its first canvas
        bool jumpResolves; // a third canvas with a graphic to jump to
        bool layerResolves;
    };
    const Case cases[] = {
        {"large enough", 3, 2, true, true},
        {"one canvas, one layer", 1, 1, false, false},
    };
    for (const Case& c : cases) {
        ClickActionSourceFixture source;
        const Ref<GraphDocument> destination = makeRef<GraphDocument>();
        KMModel* canvas = destination->models().first().get();
        // Counting starts at 1 because a new canvas already has a layer; the canvas loop below
        // does the same for the document's first canvas.
        for (int k = 1; k < c.layers; ++k)
            canvas->addLayerAtIndex(k);
        Ref<ShapedGraphic> there;
        for (int k = 1; k < c.canvases; ++k) {
            KMModel* added = destination->addModel().get();
            // Index 2 matches the target's canvas in the source. The graphic is the only one
            // there, as the target is on its own canvas, so the same indexes lead to it.
            if (k == 2) {
                there = Graphic::create<ShapedGraphic>();
                added->addGraphicToFirstVisibleUnlockedLayer(there);
            }
        }
        PasteboardHelper helper;
        const auto [jumper, toggler] = source.pasteInto(helper, canvas);
        ASSERT_TRUE(jumper && toggler) << c.name;
        const DocumentJump* jump = jumper->link() ? jumper->link()->documentJump() : nullptr;
        if (c.jumpResolves) {
            ASSERT_NE(jump, nullptr) << c.name;
            EXPECT_EQ(jump->model(), destination->models().at(2).get()) << c.name;
            EXPECT_EQ(jump->graphic(), there.get()) << c.name;
        } else {
            // Only the jump has to be gone; whether the copy keeps an empty link is left open,
            // which is why the link is tested for null above.
            EXPECT_EQ(jump, nullptr) << c.name << ": a jump to a canvas the document lacks is no jump";
        }
        // With one layer in the destination, index 1 does not exist, and the toggle must be
        // dropped instead of falling back to the layer that is there.
        EXPECT_EQ(toggledLayer(toggler), c.layerResolves ? canvas->layers().at(1).get() : nullptr) << c.name;
        // Nothing points back into the source document.
        EXPECT_NE(toggledLayer(toggler), source.first->layers().at(1).get()) << c.name;
    }
}
