/*
 * Writes canvases to property-list dictionaries and reads them back, checking layers, masters,
 * guides, the grid, identifiers and the background graphic. Reading adds a fresh canvas to a
 * document, loads a dictionary into it and keeps the import context, whose error list shows
 * whether the load raised warnings. Some tests feed it what propertyListRepresentation wrote;
 * others give it small hand-made dictionaries, so that absent, out-of-range and wrongly typed
 * values can be tried. The merging test calls the load itself, because it needs a canvas that
 * already has an identifier and a context with its version set.
 */
#include "CanvasTestSupport.h"

#include "archiving/PropertyListExportContext.h"
#include "archiving/PropertyListImportContext.h"
#include "document/GridInfo.h"
#include "document/KMLayerClone.h"
#include "graphics/RenderingView.h"
#include "graphics/SolidGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/Color.h"

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace KMModelArchiveTestDetail {

// Passing an invalid QVariant, as the default argument does, leaves the Layer key out altogether;
// that is how a case asks for a graphic without a layer number.
QVariantMap plainGraphic(const QVariant& layer = {})
{
    QVariantMap g{{"Class", "Graphic"}, {"Bounds", "{{0, 0}, {10, 10}}"}};
    if (layer.isValid())
        g.insert("Layer", layer);
    return g;
}

// The flags equal what a layer assumes when they are absent, so the layers of a case differ only
// in name.
QVariantMap layerEntry(const QString& name)
{
    return {{"Name", name}, {"View", "YES"}, {"Print", "YES"}, {"Lock", "NO"}};
}

QStringList layerNames(const QList<Ref<KMLayer>>& layers)
{
    QStringList names;
    for (const Ref<KMLayer>& l : layers)
        names.append(l->name());
    return names;
}


// Reads dictionary into a fresh canvas of document through a file import context.
struct Reading {
    // The context is a member so that its errors can still be read after the constructor has
    // finished loading.
    Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
    Ref<KMModel> canvas = makeRef<KMModel>();
    Reading(GraphDocument* document, const QVariantMap& dictionary, bool merging = false)
    {
        // The canvas joins the document before the load, which then already has a document whose
        // master canvases the dictionary can name by title.
        document->addModel(canvas);
        canvas->loadPropertyListRepresentation(dictionary, context.get(), merging);
    }
};

} // namespace KMModelArchiveTestDetail

using namespace KMModelArchiveTestDetail;

// A canvas of three own layers showing two master canvases writes a dictionary that, read into a
// new canvas of the same document, writes the same dictionary again.
TEST(KMModelArchive, ACanvasWithLayersAndMastersRoundTrips)
{
    CanvasFixture f;
    f.document->undoManager()->disableUndoRegistration();
    const Ref<KMModel> masterA = f.document->addMasterModel();
    const Ref<KMModel> masterB = f.document->addMasterModel();
    masterA->internalSetSheetTitle(QStringLiteral("Frame"));
    masterB->internalSetSheetTitle(QStringLiteral("Logo"));
    f.canvas->addLayerAtIndex(1);
    f.canvas->addLayerAtIndex(2);
    f.canvas->addGraphicToLayerIndex(box(QStringLiteral("a"), QRectF(1, 2, 3, 4)), 0);
    f.canvas->addGraphicToLayerIndex(box(QStringLiteral("b")), 2);
    f.canvas->addGraphicToLayerIndex(box(QStringLiteral("c")), 2);
    f.canvas->addMasterModel(masterA.get(), 1);
    f.canvas->addMasterModel(masterB.get(), 4);
    f.canvas->setActiveLayer(f.canvas->layers()[2].get());
    f.canvas->setCanvasSize(QSizeF(800, 600));
    f.canvas->setRowSpacing(20);
    f.canvas->gridInfo()->setShowsGrid(true);
    f.canvas->addHorizontalGuide(makeRef<KMManualGuide>(300, false).get());
    f.canvas->addHorizontalGuide(makeRef<KMManualGuide>(100, false).get());
    f.canvas->setUserData({{"k", "v"}});

    Ref<PropertyListExportContext> exporter = makeRef<PropertyListExportContext>(f.document.get());
    const QVariantMap written = f.canvas->propertyListRepresentation(exporter.get());
    EXPECT_EQ(written.value("MasterSheet"), "Frame");
    EXPECT_EQ(written.value("MasterSheetTitles"), (QVariantList{"Frame", "Logo"}));
    // AllLayers counts the two masters along with the three own layers, while Layers has the own
    // ones only. ActiveLayerIndex and a graphic's Layer number count among the own layers: 2 means
    // layers()[2], whatever masters lie between.
    EXPECT_EQ(written.value("AllLayers").toList().size(), 5);
    EXPECT_EQ(written.value("Layers").toList().size(), 3);
    EXPECT_EQ(written.value("ActiveLayerIndex"), 2);
    // The guides were added as 300 and then 100; they are written in ascending order.
    EXPECT_EQ(written.value("HorizontalGuides"), (QVariantList{100.0, 300.0}));
    EXPECT_EQ(written.value("GraphicsList").toList().value(1).toMap().value("Layer"), 2);

    Reading read(f.document.get(), written);
    EXPECT_TRUE(read.context->errors().isEmpty());
    // A load without merging takes over the stored identifier, even though the original canvas is
    // still in the same document.
    EXPECT_EQ(read.canvas->uniqueID(), f.canvas->uniqueID());
    EXPECT_EQ(layerNames(read.canvas->combinedLayers()), layerNames(f.canvas->combinedLayers()));
    EXPECT_EQ(layerGraphicCounts(*read.canvas), (QList<qsizetype>{1, 0, 2}));
    EXPECT_EQ(read.canvas->activeLayer(), read.canvas->layers()[2].get());
    Ref<PropertyListExportContext> again = makeRef<PropertyListExportContext>(f.document.get());
    const QVariantMap rewritten = read.canvas->propertyListRepresentation(again.get());
    // The key lists are compared first because the loop goes over the written keys only and would
    // miss a key that just the second dictionary has.
    EXPECT_EQ(rewritten.keys(), written.keys());
    for (const QString& key : written.keys())
        EXPECT_EQ(rewritten.value(key), written.value(key)) << key.toStdString();
}

// Consecutive graphics with the same number form one run, and each run becomes a layer; the runs
// field holds the number of graphics expected on each layer. In the first case 0, 0, 1, 0 splits
// into runs of 2, 1 and 1, so two entries yield three layers.
TEST(KMModelArchive, LayersAreRebuiltFromRunsOfLayerNumbers)
{
    const struct {
        QVariantList numbers;
        int entries; // of "Layers"
        QStringList layers;
        QList<qsizetype> runs;
        int warnings;
    } cases[] = {
        // Returning to an earlier number makes a second layer from the same entry, and warns;
        // the clashing names are then made unique.
        {{0, 0, 1, 0}, 2, {"L0 1", "L1", "L0"}, {2, 1, 1}, 1},
        // An entry no graphic refers to becomes a layer after the nearest lower one.
        {{0, 2}, 3, {"L0", "L1", "L2"}, {1, 0, 1}, 0},
        // No number means layer 0; a number out of range gets a fresh layer.
        {{QVariant(), 7}, 1, {"L0", "Layer 2"}, {1, 1}, 0},
        // Without any layer information the graphics share one fresh layer.
        {{QVariant(), QVariant()}, 0, {"Layer 1"}, {2}, 0},
    };
    for (const auto& c : cases) {
        QVariantList graphics;
        for (const QVariant& n : c.numbers)
            graphics.append(plainGraphic(n));
        QVariantList entries;
        for (int k = 0; k < c.entries; ++k)
            entries.append(layerEntry(QStringLiteral("L%1").arg(k)));
        CanvasFixture f;
        // With zero entries the Layers key is still present, as an empty list. The sheet title is
        // given because the warning has to name the canvas it is about.
        Reading read(f.document.get(), {{"GraphicsList", graphics}, {"SheetTitle", "S"}, {"Layers", entries}});
        EXPECT_EQ(layerNames(read.canvas->layers()), c.layers) << c.layers.join(u',').toStdString();
        EXPECT_EQ(layerGraphicCounts(*read.canvas), c.runs) << c.layers.join(u',').toStdString();
        // This has to be an ASSERT: it leaves the test on a mismatch, so first() below is not
        // called on an empty list.
        ASSERT_EQ(read.context->errors().size(), c.warnings);
        if (c.warnings) {
            EXPECT_EQ(read.context->errors().first().code(), KMModel::kLayersOutOfOrderErrorCode);
            EXPECT_TRUE(read.context->errors().first().localizedDescription().contains("canvas \"S\""));
        }
        read.canvas->checkLayerRuns();
    }
}

TEST(KMModelArchive, AttributesAreClampedAndFarGuidesDropped)
{
    CanvasFixture f;
    // Page counts below one are raised to one. No CanvasSize is given, and the canvas then
    // measures itself in pages.
    Reading pages(f.document.get(), {{"HPages", 0}, {"VPages", -3}});
    EXPECT_EQ(pages.canvas->horizontalPages(), 1u);
    EXPECT_EQ(pages.canvas->verticalPages(), 1u);
    EXPECT_TRUE(pages.canvas->canvasSizeIsMeasuredInPages());
    EXPECT_EQ(pages.canvas->layers().size(), 1); // a canvas always keeps one layer

    // The positions lie on both sides of ten times the canvas dimension they are measured along.
    // With height 1000, 12000 is dropped and -9000 stays; with width 500, 5001 is dropped and 4999
    // stays. The text "x" is not a position and is skipped without losing the 50 after it.
    Reading guides(f.document.get(), {{"CanvasSize", "{500, 1000}"},
                                      {"HorizontalGuides", QVariantList{12000, -9000, "x", 50}},
                                      {"VerticalGuides", QVariantList{5001, 4999}}});
    EXPECT_EQ(guides.canvas->canvasSize(), QSizeF(500, 1000));
    EXPECT_EQ(rulerGuidePositions(guides.canvas->horizontalGuides()), (QList<float>{-9000, 50}));
    EXPECT_EQ(rulerGuidePositions(guides.canvas->verticalGuides()), (QList<float>{4999}));
}

TEST(KMModelArchive, MergingKeepsTheCanvasIdentifierButTheContextRecordsTheStoredOne)
{
    CanvasFixture f;
    const Ref<KMModel> target = f.document->addModel();
    const int own = target->uniqueID();
    const Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
    // The version must be on the context before the load. The GridInfo dictionary is empty, so no
    // setting in it accounts for the grid being shown.
    context->setLoadingVersion(2);
    target->loadPropertyListRepresentation({{"UniqueID", 42}, {"GridInfo", QVariantMap()}, {"SheetTitle", "T"}},
                                           context.get(), true);
    EXPECT_EQ(target->uniqueID(), own);
    EXPECT_EQ(target->sheetTitle(), "T");
    EXPECT_TRUE(target->gridInfo()->showsGrid()); // a version-2 grid
    // The same canvas and stored identifier, now without merging: this time 42 replaces the
    // canvas's own identifier.
    target->loadPropertyListRepresentation({{"UniqueID", 42}}, context.get(), false);
    EXPECT_EQ(target->uniqueID(), 42);
}

// Every canvas has a background: a solid graphic the size of the canvas, filled in the canvas
// colour, on a layer of its own. It travels under "BackgroundGraphic", is read back without a
// warning, keeps its colour through a resave, and is drawn behind the graphics.
TEST(KMModelArchive, TheBackgroundGraphicIsMadeWrittenReadAndDrawn)
{
    CanvasFixture f;
    auto* background = dynamic_cast<SolidGraphic*>(f.canvas->backgroundGraphic());
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->graphicType(), "SolidGraphic");
    EXPECT_EQ(background->model(), f.canvas.get());
    // The background layer stays out of layers(), so it does not shift the indexes of the canvas's
    // own layers.
    EXPECT_FALSE(f.canvas->layers().contains(Ref<KMLayer>(f.canvas->backgroundLayer())));
    EXPECT_TRUE(background->style()->fillStyle()->draws());
    EXPECT_FALSE(background->style()->strokeStyle()->draws());
    EXPECT_FALSE(background->style()->shadowStyle()->draws());
    // The background was made before this call, so its bounds must follow a later change of canvas
    // size.
    f.canvas->setCanvasSize(QSizeF(300, 200));
    EXPECT_EQ(background->bounds(), QRectF(0, 0, 300, 200));

    f.canvas->setCanvasColor(QColor(255, 0, 0));
    f.canvas->addGraphicToLayerIndex(box(QStringLiteral("a"), QRectF(10, 10, 20, 20)), 0);
    Ref<PropertyListExportContext> exporter = makeRef<PropertyListExportContext>(f.document.get());
    const QVariantMap written = f.canvas->propertyListRepresentation(exporter.get());
    ASSERT_EQ(written.value("BackgroundGraphic").toMap().value("Class"), "SolidGraphic");

    Reading read(f.document.get(), written);
    EXPECT_TRUE(read.context->errors().isEmpty());
    auto* readBack = dynamic_cast<SolidGraphic*>(read.canvas->backgroundGraphic());
    ASSERT_NE(readBack, nullptr);
    // The colour was set through the canvas, not on the graphic, so finding it in the fill shows
    // that setCanvasColor reaches the background's style and that the style survives the file.
    EXPECT_EQ(readBack->style()->fillStyle()->color().toQColor(), QColor(255, 0, 0));
    EXPECT_EQ(readBack->bounds(), QRectF(0, 0, 300, 200));
    Ref<PropertyListExportContext> again = makeRef<PropertyListExportContext>(f.document.get());
    EXPECT_EQ(read.canvas->propertyListRepresentation(again.get()).value("BackgroundGraphic"),
              written.value("BackgroundGraphic"));

    RenderingView view;
    view.setBackground(Qt::white);
    // The image is 400 wide and the canvas 300, so x = 350 falls outside the canvas. The point (5,
    // 5) is inside it but clear of the box, which starts at (10, 10), so only the background can
    // colour it.
    const QImage drawn = view.imageOfModel(read.canvas.get(), QRectF(0, 0, 400, 200));
    EXPECT_EQ(drawn.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(drawn.pixelColor(350, 5), QColor(Qt::white)) << "beyond the canvas: the view's colour";
    // This turns off the canvas's background graphic as well as the view's own colour: the point
    // that was red becomes fully transparent.
    view.setDrawBackground(false);
    EXPECT_EQ(view.imageOfModel(read.canvas.get(), QRectF(0, 0, 400, 200)).pixelColor(5, 5).alpha(), 0);
}
