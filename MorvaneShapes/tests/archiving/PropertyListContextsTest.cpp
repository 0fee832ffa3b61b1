/*
 * Tests the pair of contexts that write a canvas to a property list and read it back. The exporter
 * gathers custom shapes, line ends, layers and images as their identifiers are asked for, and
 * finishModelExport stores the definitions in the canvas map. The importer first registers the
 * definitions found there, then resolves identifiers, and collects errors instead of stopping.
 * Images and layers must be handed to the importer before they resolve. The shape registry is
 * reached through static calls, so the tests keep to names of their own.
 */
#include "ArchivingTestSupport.h"
#include "LogCapture.h"

#include "archiving/ContextIdentifiers.h"
#include "archiving/PropertyListExportContext.h"
#include "archiving/PropertyListImportContext.h"
#include "document/KMLayerClone.h"
#include "shapes/LoadableLineEnd.h"
#include "shapes/LoadableShape.h"

#include "KytoBase/KBAssert.h"

#include <gtest/gtest.h>

using ArchivingTestSupport::ArchivingCanvas;
using ArchivingTestSupport::customLineEndEntry;
using ArchivingTestSupport::customShapeEntry;
using ArchivingTestSupport::TestLabelConnection;

namespace PropertyListContextsTestDetail {

// Loads a definition without registering it, so a test can export a shape the registry does not
// know, or register it on purpose to cause a clash.
Ref<LoadableShape> loadShape(const QVariantMap& entry)
{
    Ref<LoadableShape> shape = makeRef<LoadableShape>();
    shape->loadPropertyListRepresentation(entry);
    return shape;
}

Ref<LoadableLineEnd> loadLineEnd(const QVariantMap& entry)
{
    Ref<LoadableLineEnd> end = makeRef<LoadableLineEnd>();
    end->loadPropertyListRepresentation(entry);
    return end;
}

// Two outlines that differ under isEqual, which lets a test tell the travelled shape from one
// registered under the same name.
const QList<QPointF> kTriangle{{0, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
const QList<QPointF> kDiamond{{0, -0.5}, {0.5, 0}, {0, 0.5}, {-0.5, 0}};

} // namespace PropertyListContextsTestDetail

using PropertyListContextsTestDetail::kDiamond;
using PropertyListContextsTestDetail::kTriangle;
using PropertyListContextsTestDetail::loadLineEnd;
using PropertyListContextsTestDetail::loadShape;

// The round trip of a canvas: three graphics share one custom shape, whose name the reading
// registry already holds for another outline; a fourth graphic names a shape nobody knows.
TEST(PropertyListContexts, CustomShapeTravelsOnceIsRenamedOnClashAndUnknownShapesAreReported)
{
    const QString name = QStringLiteral("ContextsTest.Blob");
    const Ref<LoadableShape> custom = loadShape(customShapeEntry(name, kTriangle));
    const Ref<LineEnd> customEnd = loadLineEnd(customLineEndEntry(QStringLiteral("ContextsTest.Hook")));

    ArchivingCanvas fixture;
    Ref<PropertyListExportContext> exporter = makeRef<PropertyListExportContext>(fixture.document.get());
    // Graphic and layer identifiers are relative to the canvas being written, so the export is
    // begun with it before any are asked for.
    exporter->beginModelExport(fixture.first.get());
    QVariantList graphics;
    // The same shape and line end are asked for three times, yet each must end up in the canvas
    // once.
    for (int i = 0; i < 3; ++i)
        graphics.append(QVariantMap{{"Shape", exporter->identifierForShape(custom.get())},
                                    {"Head", exporter->identifierForLineEnd(customEnd.get())}});
    // The name is written by hand, not through the exporter, so no definition travels for it and
    // the importer has to cope alone.
    graphics.append(QVariantMap{{"Shape", QStringLiteral("ContextsTest.Nobody")}});
    QVariantMap canvas{{"GraphicsList", graphics}};
    // This has to follow the identifier calls, since it stores the definitions gathered by them.
    exporter->finishModelExport(canvas);

    ASSERT_EQ(canvas.value(ExportShapesKey).toList().size(), 1);
    EXPECT_EQ(canvas.value(ExportShapesKey).toList().first(), QVariant(custom->propertyListRepresentation()));
    ASSERT_EQ(canvas.value(ExportLineEndsKey).toList().size(), 1);
    EXPECT_EQ(graphics.first().toMap().value("Shape"), QVariant(name));

    // The reading process already knows the name for a different outline.
    EXPECT_TRUE(Shape::registerShape(loadShape(customShapeEntry(name, kDiamond))).isNull());

    PropertyListImportContext importer;
    // The name is already taken by the diamond, so the triangle is registered under a new one. The
    // importer remembers the change, and lookups by the written name lead to the renamed shape.
    importer.beginModelImport(canvas, nullptr);
    QList<Ref<Shape>> shapes;
    // Identifiers are resolved between begin and finish, while what the importer knows about this
    // canvas is still in place.
    for (const QVariant& graphic : std::as_const(graphics))
        shapes.append(importer.shapeFromIdentifier(graphic.toMap().value("Shape")));
    importer.finishModelImport();

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(shapes[i]);
        EXPECT_NE(shapes[i]->shapeName(), name);
        EXPECT_TRUE(shapes[i]->isEqual(*custom)) << "the renamed shape keeps the travelled outline";
        // All three graphics must get the same new name: one clash leads to one renaming, not to
        // one per lookup.
        EXPECT_EQ(shapes[i]->shapeName(), shapes[0]->shapeName());
    }
    EXPECT_NE(shapes[0].get(), shapes[1].get()) << "each graphic gets its own copy";
    EXPECT_EQ(Shape::shapeWithShapeName(shapes[0]->shapeName())->isEqual(*custom), true);
    EXPECT_FALSE(Shape::shapeWithShapeName(name)->isEqual(*custom)) << "the registry keeps its own";

    ASSERT_TRUE(shapes[3]);
    // Only the unknown shape is reported. Renaming on a clash loses nothing and adds no error.
    ASSERT_EQ(importer.errors().size(), 1);
    const KMError& error = importer.errors().first();
    EXPECT_EQ(error.domain(), KMErrorDomain);
    EXPECT_EQ(error.code(), 5);
    // The replacement's name is taken from the result, so the check does not depend on which shape
    // is chosen.
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Unknown shape \"ContextsTest.Nobody\", will replace with %1").arg(shapes[3]->shapeName()));
    EXPECT_EQ(error.localizedFailureReason(), error.localizedDescription());
}

TEST(PropertyListContexts, LineEndIdentifiers)
{
    const Ref<LineEnd> custom = loadLineEnd(customLineEndEntry(QStringLiteral("ContextsTest.Travelling")));
    const Ref<LineEnd> plain = LineEnd::lineEndWithName(QStringLiteral("FilledBall"));
    ASSERT_TRUE(plain);

    // Without a canvas the exporter can still name and gather line ends.
    Ref<PropertyListExportContext> exporter = PropertyListExportContext::createWithModel(nullptr, false);
    EXPECT_EQ(exporter->identifierForLineEnd(nullptr), QVariant(QStringLiteral("0")));
    EXPECT_EQ(exporter->identifierForLineEnd(plain.get()), QVariant(QStringLiteral("FilledBall")));
    EXPECT_EQ(exporter->identifierForLineEnd(custom.get()), QVariant(QStringLiteral("ContextsTest.Travelling")));
    QVariantMap canvas;
    exporter->finishModelExport(canvas);
    // Of the three identifiers asked for, only the custom end brings a definition along; the
    // built-in one is written by name alone. Keys with nothing to hold are left out.
    EXPECT_EQ(canvas.value(ExportLineEndsKey).toList().size(), 1) << "only ends that ask to travel";
    EXPECT_FALSE(canvas.contains(ExportShapesKey));
    EXPECT_FALSE(canvas.contains(LayersKey));

    PropertyListImportContext importer;
    importer.beginModelImport(canvas, nullptr);
    // Identifiers of several forms and the line end each must give. The legacy number 3 works both
    // as text and as an integer and gives FilledBall, while 0, an invalid variant and an unknown
    // name give none.
    const struct {
        QVariant identifier;
        QString expectedName; // null: no line end
    } cases[] = {
        {QVariant(), {}},
        {QStringLiteral("0"), {}},
        {qint64(0), {}},
        {QStringLiteral("x"), {}}, // one character that is no legacy number
        {QStringLiteral("3"), QStringLiteral("FilledBall")},
        {qint64(3), QStringLiteral("FilledBall")},
        {QStringLiteral("FilledBall"), QStringLiteral("FilledBall")},
        {QStringLiteral("ContextsTest.NoSuchEnd"), {}},
        {QStringLiteral("ContextsTest.Travelling"), QStringLiteral("ContextsTest.Travelling")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier.toString().toStdString());
        const Ref<LineEnd> end = importer.lineEndFromIdentifier(c.identifier);
        // A missing line end is compared as an empty name, which matches the empty expected names
        // in the table.
        EXPECT_EQ(end ? end->lineEndName() : QString(), c.expectedName);
        // Even the travelling end is a new object, read from its definition in the canvas and not
        // taken from the exporter.
        EXPECT_NE(end.get(), custom.get());
    }
    // Unlike an unknown shape, an unknown line end is dropped without an error or a replacement.
    EXPECT_TRUE(importer.errors().isEmpty());
}

TEST(PropertyListContexts, BadCustomDefinitionsAreReportedAndSkipped)
{
    // The entry keeps a valid name, so what fails is its path and not a missing name.
    QVariantMap brokenPath = customShapeEntry(QStringLiteral("ContextsTest.Broken"), kTriangle);
    brokenPath.insert("StrokePath", QStringLiteral("not a path"));
    // Bad entries come before good ones in both lists, so the good ones load only if the importer
    // goes on after a failure.
    const QVariantMap canvas{
        {ExportShapesKey, QVariantList{QStringLiteral("not a dictionary"), brokenPath,
                                       customShapeEntry(QStringLiteral("ContextsTest.Good"), kDiamond)}},
        {ExportLineEndsKey, QVariantList{QVariantMap{{"Width", 3.0}}, // no name: cannot register
                                         customLineEndEntry(QStringLiteral("ContextsTest.GoodEnd"))}},
    };
    // Must exist before the import starts, because the definitions are loaded, and their failures
    // logged, inside beginModelImport.
    LogCapture log;
    PropertyListImportContext importer;
    importer.beginModelImport(canvas, nullptr);

    ASSERT_EQ(importer.errors().size(), 3);
    // The number is the entry's position in its own list, counted from 0. That is why the bad line
    // end is #0 again after shapes #0 and #1.
    const QStringList expectedPrefixes{"Error while loading custom shape (#0): ",
                                       "Error while loading custom shape (#1): ",
                                       "Error while loading custom line ending (#0): "};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(importer.errors()[i].code(), 1);
        EXPECT_TRUE(importer.errors()[i].localizedDescription().startsWith(expectedPrefixes[i]))
            << importer.errors()[i].localizedDescription().toStdString();
    }
    // Each failure is logged as well as collected: two shapes and one line end make the three
    // errors above.
    EXPECT_EQ(log.lines().filter("Error loading custom shape:").size(), 2);
    EXPECT_EQ(log.lines().filter("Error loading custom line ending:").size(), 1);
    EXPECT_EQ(importer.shapeFromIdentifier(QStringLiteral("ContextsTest.Good"))->shapeName(),
              QStringLiteral("ContextsTest.Good"));
    EXPECT_TRUE(importer.lineEndFromIdentifier(QStringLiteral("ContextsTest.GoodEnd")));
    EXPECT_EQ(importer.errors().size(), 3);

    // Values of the wrong type are absent.
    PropertyListImportContext other;
    // A list of the wrong type counts as no list and is not reported, whereas a bad entry inside a
    // proper list is.
    other.beginModelImport({{ExportShapesKey, QStringLiteral("x")}, {ExportLineEndsKey, QVariantMap()}}, nullptr);
    EXPECT_TRUE(other.errors().isEmpty());
}

TEST(PropertyListContexts, CanvasAndGraphicIdentifiers)
{
    ArchivingCanvas fixture;
    Ref<PropertyListExportContext> context = makeRef<PropertyListExportContext>(fixture.document.get());
    // Ordinary canvases and masters are counted separately, so the second canvas is 1 and the
    // master 0. The number alone does not tell which list it belongs to.
    EXPECT_EQ(context->identifierForModel(fixture.second.get()), QVariant(qint64(1)));
    EXPECT_EQ(context->identifierForModel(fixture.master.get()), QVariant(qint64(0))) << "among the masters";
    const Ref<KMModel> stray = makeRef<KMModel>();
    // A canvas in neither list is written as the absent index.
    EXPECT_EQ(context->identifierForModel(stray.get()), QVariant(qint64(2147483647)));

    context->beginModelExport(fixture.first.get());
    EXPECT_EQ(context->identifierForGraphicByIndex(fixture.onSecondLayer.get()),
              QVariant(qint64(fixture.first->indexOfGraphic(fixture.onSecondLayer.get()))));
    // The graphic sits on the master's layer, so it has no index in the canvas being written, even
    // though that canvas shows it.
    EXPECT_EQ(context->identifierForGraphicByIndex(fixture.onMasterLayer.get()), QVariant(qint64(2147483647)));
    EXPECT_EQ(context->identifierForGraphicByID(fixture.onTopLayer.get()),
              QVariant(qint64(fixture.onTopLayer->uniqueID())));

    // Without a canvas (and so without a document) canvas and graphic indices are 0.
    Ref<PropertyListExportContext> loose = PropertyListExportContext::createWithModel(nullptr, true, true);
    // Layers were asked for, but without a canvas there are none to take, so the exporter turns
    // them off and layer identifiers come out invalid.
    EXPECT_FALSE(loose->includesLayers());
    EXPECT_EQ(loose->identifierForModel(fixture.first.get()), QVariant(qint64(0)));
    EXPECT_EQ(loose->identifierForGraphicByIndex(fixture.onTopLayer.get()), QVariant(qint64(0)));
    EXPECT_FALSE(loose->identifierForLayer(fixture.first->layers().first().get()).isValid());
    EXPECT_FALSE(loose->identifierForSharedLayer(nullptr).isValid());
}

TEST(PropertyListContexts, LayerSnapshotFindsClonesAndAppendsStrangers)
{
    ArchivingCanvas fixture;
    const QList<Ref<KMLayer>>& combined = fixture.first->combinedLayers();
    // Two own layers and the clone of the master's layer. The expected identifiers below are built
    // on this count.
    ASSERT_EQ(combined.size(), 3);
    const qsizetype cloneIndex = combined.indexOf(Ref<KMLayer>(fixture.first->layerClones().first()));
    KMLayer* foreign = fixture.second->layers().first().get();
    KMLayer* top = fixture.first->layers().first().get();

    // The expected indices depend on the list the exporter starts from. With own layers it holds
    // two, so the master's layer is appended as 2 and the foreign one as 3. With combined layers
    // it holds three, so the master's layer is found through its clone and the foreign one is
    // again 3.
    struct Case {
        const char* what;
        bool includeMasters;
        qint64 topIdentifier, masterLayerIdentifier, foreignIdentifier;
    } cases[] = {
        {"own layers", false, 0, 2, 3},
        {"combined layers", true, combined.indexOf(Ref<KMLayer>(top)), cloneIndex, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new context for each case, since asking for an unknown layer makes its list grow.
        Ref<PropertyListExportContext> context =
            PropertyListExportContext::createWithModel(fixture.first.get(), true, c.includeMasters);
        EXPECT_EQ(context->identifierForLayer(nullptr), QVariant());
        EXPECT_EQ(context->identifierForLayer(top), QVariant(c.topIdentifier));
        // Asked for before the foreign layer on purpose: appended layers are numbered in the order
        // of the calls, so swapping the two would swap 2 and 3 in the first case.
        EXPECT_EQ(context->identifierForLayer(fixture.masterLayer()), QVariant(c.masterLayerIdentifier));
        EXPECT_EQ(context->identifierForLayer(foreign), QVariant(c.foreignIdentifier));
        EXPECT_EQ(context->identifierForLayer(foreign), QVariant(c.foreignIdentifier)) << "appended once";
        // Shared identifiers do not append. Null and a layer not in the combined list both give
        // the absent value, whereas a null own layer gives an invalid variant.
        EXPECT_EQ(context->identifierForSharedLayer(nullptr), QVariant(kAbsentLayerIdentifier));
        EXPECT_EQ(context->identifierForSharedLayer(foreign), QVariant(kAbsentLayerIdentifier));
        // The clone's index counts in the combined list in both cases, even when the exporter's
        // own list leaves the masters out.
        EXPECT_EQ(context->identifierForSharedLayer(fixture.first->layerClones().first().get()),
                  QVariant(qint64(cloneIndex)));
        QVariantMap canvas;
        context->finishModelExport(canvas);
        const QVariantList layers = canvas.value(LayersKey).toList();
        // Two own layers plus two appended, or three combined plus one appended: four either way,
        // with the foreign layer last.
        ASSERT_EQ(layers.size(), 4);
        EXPECT_EQ(layers[c.topIdentifier], QVariant(top->propertyListRepresentation()));
        EXPECT_EQ(layers.last(), QVariant(foreign->propertyListRepresentation()));
    }
}

TEST(PropertyListContexts, ImagesAreCollectedOnceByEqualityAndNamedByTheirID)
{
    const Ref<Image> photoImage = ArchivingTestSupport::swatchImage(Qt::red);
    const Ref<ImageReference> photo = ArchivingTestSupport::imageReference(4, photoImage);
    // Holds the same image as photo under another ID, so it is equal in content but not the same
    // reference.
    const Ref<ImageReference> samePhoto = ArchivingTestSupport::imageReference(9, photoImage);
    const Ref<ImageReference> logo = ArchivingTestSupport::imageReference(5, ArchivingTestSupport::swatchImage(Qt::blue));
    Ref<PropertyListExportContext> context = PropertyListExportContext::createWithModel(nullptr, false);
    EXPECT_FALSE(context->identifierForImageReference(nullptr).isValid());
    // Each reference is named by its own ID, so samePhoto gives 9 although the exporter keeps only
    // photo, the equal one it met first. The list ends up with photo and logo, in the order they
    // were first asked for.
    for (const Ref<ImageReference>& image : {photo, logo, photo, samePhoto})
        EXPECT_EQ(context->identifierForImageReference(image.get()), QVariant(qint64(image->uniqueID())));
    ASSERT_EQ(context->imageReferences().size(), 2);
    EXPECT_EQ(context->imageReferences()[0].get(), photo.get());
    EXPECT_EQ(context->imageReferences()[1].get(), logo.get());

    PropertyListImportContext importer;
    // The canvas map does not bring images with it; the reader hands them in by ID. ID 5 therefore
    // resolves, while 4 stays unknown although the exporter had used it.
    importer.setImageReference(logo.get(), qint64(5));
    EXPECT_EQ(importer.imageReferenceFromIdentifier(qint64(5)).get(), logo.get());
    EXPECT_FALSE(importer.imageReferenceFromIdentifier(QVariant()));
    EXPECT_FALSE(importer.imageReferenceFromIdentifier(qint64(4)));
}

TEST(PropertyListContexts, ImportResolvesGraphicsAndLayersOfTheCanvasBeingRead)
{
    ArchivingCanvas fixture;
    PropertyListImportContext context;
    EXPECT_EQ(context.loadingVersion(), 6);
    // Neither canvases nor graphics by index can be resolved by this context, so both throw.
    // Graphics are found by ID only.
    EXPECT_THROW(context.modelFromIdentifier(qint64(0)), KBException);
    EXPECT_THROW(context.graphicFromIndexIdentifier(qint64(0)), KBException);

    // Counted before the import, so that any registration made by an empty canvas would show as a
    // difference.
    const qsizetype shapeCount = Shape::allShapeNames().size();
    const qsizetype lineEndCount = LineEnd::allLineEnds().size();
    context.beginModelImport({}, fixture.first.get());
    EXPECT_EQ(Shape::allShapeNames().size(), shapeCount) << "nothing travelled, nothing registered";
    EXPECT_EQ(LineEnd::allLineEnds().size(), lineEndCount);
    EXPECT_EQ(context.layerFromIdentifier(QVariant(), false), nullptr) << "no layers handed in yet";
    // Own and combined layers are handed in separately, and the flag given here is the one a
    // lookup must use later.
    context.setLayersByIndex(fixture.first->layers(), false);
    context.setLayersByIndex(fixture.first->combinedLayers(), true);
    // Index 2 shows the difference between the lists: past the end of the two own layers, but the
    // last of the three combined ones. An invalid identifier gives the first layer, while a
    // negative number, the absent value and a text give none.
    const struct {
        QVariant identifier;
        bool amongShared;
        qsizetype expected; // -1: no layer
    } cases[] = {
        {QVariant(), false, 0},
        {qint64(1), false, 1},
        {qint64(2), false, -1}, // the number of own layers
        {qint64(2), true, 2},
        {qint64(3), true, -1},
        {qint64(-1), false, -1},
        {kAbsentLayerIdentifier, true, -1},
        {QStringLiteral("layer"), false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier.toString().toStdString());
        const QList<Ref<KMLayer>>& layers = c.amongShared ? fixture.first->combinedLayers() : fixture.first->layers();
        EXPECT_EQ(context.layerFromIdentifier(c.identifier, c.amongShared),
                  c.expected < 0 ? nullptr : layers[c.expected].get());
    }

    context.setGraphicForID(fixture.onTopLayer.get(), qint64(7));
    EXPECT_EQ(context.graphicFromIDIdentifier(qint64(7)), fixture.onTopLayer.get());
    // The real 7.0 and the integer 7 lead to the same entry, so the way a number was stored does
    // not matter.
    EXPECT_EQ(context.graphicFromIDIdentifier(7.0), fixture.onTopLayer.get()) << "the number as stored";
    context.setGraphicForID(fixture.onSecondLayer.get(), qint64(7));
    EXPECT_EQ(context.graphicFromIDIdentifier(qint64(7)), fixture.onSecondLayer.get()) << "the later one wins";
    EXPECT_EQ(context.graphicFromIDIdentifier(QVariant()), nullptr);

    // The error and the version are set before the canvas is finished, to show which state
    // outlasts it.
    context.nonFatalErrorWithDomain(KMErrorDomain, 4, {{NSLocalizedDescriptionKey, "kept"}});
    context.setLoadingVersion(5);
    // Forgets the graphics and layer lists of this canvas, so the next one cannot resolve to them.
    context.finishModelImport();
    EXPECT_EQ(context.graphicFromIDIdentifier(qint64(7)), nullptr);
    EXPECT_EQ(context.layerFromIdentifier(QVariant(), false), nullptr);
    // The single error also shows that the layer lookups above that found nothing were not
    // reported.
    ASSERT_EQ(context.errors().size(), 1) << "errors and version survive the canvas";
    EXPECT_EQ(context.errors().first().localizedDescription(), QStringLiteral("kept"));
    EXPECT_EQ(context.loadingVersion(), 5);
}

TEST(PropertyListContexts, ReversedLabelOffsetsAreFixedInQueueOrderOnlyWhenAsked)
{
    // Both connections write to this one list, so it records the order in which they are fixed as
    // well as the offsets.
    QList<std::pair<TestLabelConnection*, QPointF>> log;
    const Ref<TestLabelConnection> a = makeRef<TestLabelConnection>(&log);
    const Ref<TestLabelConnection> b = makeRef<TestLabelConnection>(&log);

    PropertyListImportContext context;
    EXPECT_FALSE(context.labelOffsetsMayBeReversed());
    // With the flag off the offset is dropped at once. It does not turn up later either, when the
    // flag is on and the queue is worked through.
    context.labelOffsetMayBeReversed(a.get(), {1, 1});
    context.fixReversedLabelOffsets();
    EXPECT_TRUE(log.isEmpty()) << "nothing is queued unless the archive may hold reversed offsets";

    context.setLabelOffsetsMayBeReversed(true);
    // b is queued before a although it was created after it, so the expected order can only come
    // from the queue.
    context.labelOffsetMayBeReversed(b.get(), {2, 3});
    context.labelOffsetMayBeReversed(a.get(), {4, 5});
    context.fixReversedLabelOffsets();
    // The first call empties the queue, so the second changes nothing. Otherwise the log would
    // hold four entries and each offset would be fixed twice.
    context.fixReversedLabelOffsets();
    const QList<std::pair<TestLabelConnection*, QPointF>> expected{{b.get(), {2, 3}}, {a.get(), {4, 5}}};
    EXPECT_EQ(log, expected);
}
