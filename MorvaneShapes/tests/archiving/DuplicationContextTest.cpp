/*
 * Tests the context that carries copied items from a source canvas to a destination. A context is
 * built on the source, asked for identifiers, then switched to reading by naming the destination,
 * after which the same object resolves those identifiers. Shapes, line ends and images travel as
 * live objects, while graphics and layers travel as numbers that need a map or layer lists to
 * resolve. What an identifier resolves to therefore depends on the destination and on what its
 * reader has handed in.
 */
#include "ArchivingTestSupport.h"

#include "archiving/ContextIdentifiers.h"
#include "archiving/DuplicationContext.h"
#include "document/KMLayerClone.h"
#include "shapes/LoadableLineEnd.h"
#include "shapes/LoadableShape.h"

#include "KytoBase/KBAssert.h"

#include <gtest/gtest.h>

using ArchivingTestSupport::ArchivingCanvas;
using ArchivingTestSupport::customLineEndEntry;
using ArchivingTestSupport::customShapeEntry;
using ArchivingTestSupport::TestLabelConnection;

// Definitions that the registry does not hold travel as themselves and come back as copies.
TEST(DuplicationContext, ShapesAndLineEndsTravelLiveAndComeBackAsCopies)
{
    Ref<LoadableShape> shape = makeRef<LoadableShape>();
    shape->loadPropertyListRepresentation(customShapeEntry("DuplicationTest.Unregistered", {{0, 0}, {1, 0}, {0, 1}}));
    Ref<LoadableLineEnd> end = makeRef<LoadableLineEnd>();
    end->loadPropertyListRepresentation(customLineEndEntry("DuplicationTest.UnregisteredEnd"));
    // The case only holds for a definition the registry does not know, so a name that another test
    // registered must stop the test here.
    ASSERT_FALSE(Shape::knownShapeName(shape->shapeName()));

    // Shapes and line ends need no source canvas, so null is enough on both the writing and the
    // reading side.
    DuplicationContext context(nullptr);
    const QVariantMap written{{"Shape", context.identifierForShape(shape.get())},
                              {"Head", context.identifierForLineEnd(end.get())},
                              {"Tail", context.identifierForLineEnd(nullptr)},
                              {"None", context.identifierForShape(nullptr)}};
    // No line end is written as the text "0", not as an invalid variant, and it must read back as
    // none below.
    EXPECT_EQ(written.value("Tail"), QVariant(QStringLiteral("0")));
    context.beginImportForModel(nullptr);

    const Ref<Shape> shapeCopy = context.shapeFromIdentifier(written.value("Shape"));
    ASSERT_TRUE(shapeCopy);
    // The copy is a separate object with an equal outline, so a change to the pasted shape cannot
    // reach the original.
    EXPECT_NE(shapeCopy.get(), shape.get());
    EXPECT_TRUE(shapeCopy->isEqual(*shape));
    const Ref<LineEnd> endCopy = context.lineEndFromIdentifier(written.value("Head"));
    ASSERT_TRUE(endCopy);
    EXPECT_NE(endCopy.get(), end.get());
    EXPECT_EQ(endCopy->lineEndName(), end->lineEndName());
    EXPECT_FALSE(context.lineEndFromIdentifier(written.value("Tail")));
    EXPECT_FALSE(context.shapeFromIdentifier(written.value("None")));
    EXPECT_FALSE(context.shapeFromIdentifier(QStringLiteral("Rectangle"))) << "names are not looked up";
    EXPECT_TRUE(context.errors().isEmpty());
}

TEST(DuplicationContext, SourceIDsMapToTheCopies)
{
    ArchivingCanvas fixture;
    DuplicationContext context(fixture.first.get());
    // Both identifiers are taken while the context is still writing: one is the graphic's own ID,
    // the other its position in the source canvas.
    const QVariant byID = context.identifierForGraphicByID(fixture.onSecondLayer.get());
    const QVariant byIndex = context.identifierForGraphicByIndex(fixture.onSecondLayer.get());
    EXPECT_EQ(byID, QVariant(qint64(fixture.onSecondLayer->uniqueID())));
    EXPECT_EQ(byIndex, QVariant(qint64(fixture.first->indexOfGraphic(fixture.onSecondLayer.get()))));
    // A graphic on the master's layer is not among the canvas's own graphics, so it has no
    // position to write.
    EXPECT_EQ(context.identifierForGraphicByIndex(fixture.onMasterLayer.get()), QVariant(kAbsentIndexIdentifier));

    context.beginImportForModel(fixture.first.get());
    EXPECT_EQ(context.graphicFromIDIdentifier(byID), nullptr) << "not copied (yet)";
    const Ref<Graphic> copy = Graphic::create<Graphic>();
    const Ref<Graphic> laterCopy = Graphic::create<Graphic>();
    // The map is keyed by the source's ID, which is how a reference to an original leads to its
    // copy. Registering a second copy under the same ID replaces the first.
    context.setGraphicForID(copy.get(), byID);
    EXPECT_EQ(context.graphicFromIDIdentifier(byID), copy.get());
    context.setGraphicForID(laterCopy.get(), byID);
    EXPECT_EQ(context.graphicFromIDIdentifier(byID), laterCopy.get());
    // Index identifiers resolve through the same map as IDs.
    EXPECT_EQ(context.graphicFromIndexIdentifier(byID), laterCopy.get());
}

TEST(DuplicationContext, CanvasIdentifiersCountOnlyOrdinaryCanvases)
{
    ArchivingCanvas fixture;
    DuplicationContext context(fixture.first.get());
    // The second canvas has index 1. The master is not counted, so it gets the same absent
    // identifier as no canvas at all.
    EXPECT_EQ(context.identifierForModel(fixture.second.get()), QVariant(qint64(1)));
    EXPECT_EQ(context.identifierForModel(fixture.master.get()), QVariant(kAbsentIndexIdentifier));
    EXPECT_EQ(context.identifierForModel(nullptr), QVariant(kAbsentIndexIdentifier));
    // Canvas identifiers can be written but not resolved here: even the valid index 1 throws.
    EXPECT_THROW(context.modelFromIdentifier(qint64(1)), KBException);
}

TEST(DuplicationContext, LayersResolveOnlyWhenTheyTravel)
{
    ArchivingCanvas fixture;
    KMLayer* second = fixture.first->layers()[1].get();
    KMLayer* clone = fixture.first->layerClones().first().get();
    // The clone's place is looked up, not assumed, because shared identifiers count through the
    // combined list and not through the canvas's own layers.
    const qsizetype cloneIndex = fixture.first->combinedLayers().indexOf(Ref<KMLayer>(clone));

    // Layers do not travel unless the constructor is told so. Identifiers are then invalid, index
    // 0 resolves to nothing even on the source canvas, and the export leaves out the layers key.
    DuplicationContext without(fixture.first.get());
    EXPECT_FALSE(without.identifierForLayer(second).isValid());
    without.beginImportForModel(fixture.first.get());
    EXPECT_EQ(without.layerFromIdentifier(qint64(0), false), nullptr);
    QVariantMap canvas;
    without.finishModelExport(canvas);
    EXPECT_FALSE(canvas.contains(LayersKey));

    DuplicationContext with(fixture.first.get(), true);
    const QVariant own = with.identifierForLayer(second);
    const QVariant shared = with.identifierForSharedLayer(clone);
    // An own layer counts among the canvas's own layers, so the second one is 1.
    EXPECT_EQ(own, QVariant(qint64(1)));
    EXPECT_EQ(shared, QVariant(qint64(cloneIndex)));
    EXPECT_FALSE(with.identifierForLayer(nullptr).isValid());
    // A layer of another canvas is not in the combined list, so its shared identifier is invalid.
    EXPECT_FALSE(with.identifierForSharedLayer(fixture.second->layers().first().get()).isValid());
    with.finishModelExport(canvas);
    const QVariantList layers = canvas.value(LayersKey).toList();
    ASSERT_EQ(layers.size(), 2) << "the source canvas's own layers";
    EXPECT_EQ(layers[1], QVariant(second->propertyListRepresentation()));

    // Into the source canvas: its own arrays.
    with.beginImportForModel(fixture.first.get());
    // The flag picks the list an index is read against: false for the canvas's own layers, true
    // for the combined ones. An identifier must be read with the flag that matches how it was
    // written.
    EXPECT_EQ(with.layerFromIdentifier(own, false), second);
    EXPECT_EQ(with.layerFromIdentifier(shared, true), clone);
    EXPECT_EQ(with.layerFromIdentifier(QVariant(), false), nullptr);

    // Into another canvas: the arrays its reader handed in, nothing before that.
    const Ref<KMModel> destination = makeRef<KMModel>();
    with.beginModelImport(canvas, destination.get());
    // Starting on another canvas drops the source's lists, so the index that just resolved now
    // gives null until the reader hands in the new ones.
    EXPECT_EQ(with.layerFromIdentifier(own, false), nullptr);
    // The new layer goes in at index 1 because that is the identifier written for the second
    // source layer. Index 2 is then past the end.
    const Ref<KMLayer> added = destination->addLayerAtIndex(1);
    with.setLayersByIndex(destination->layers(), false);
    with.setLayersByIndex(destination->combinedLayers(), true);
    EXPECT_EQ(with.layerFromIdentifier(own, false), added.get());
    EXPECT_EQ(with.layerFromIdentifier(qint64(2), false), nullptr);
    EXPECT_EQ(with.layerFromIdentifier(shared, true), nullptr) << "the new canvas shows no master";
    // Indices past the end of handed-in lists give no layer and no error, unlike on the source
    // canvas, where the next test expects one.
    EXPECT_TRUE(with.errors().isEmpty());
}

// A layer removed between writing and reading leaves an identifier past the canvas's layers:
// no layer, and the reader hears about it.
TEST(DuplicationContext, StaleLayerIndexOnTheSourceCanvasIsReportedNotRead)
{
    ArchivingCanvas fixture;
    DuplicationContext context(fixture.first.get(), true);
    const QVariant identifier = context.identifierForLayer(fixture.first->layers()[1].get());
    // The identifier still says 1, but index 0 is now the last one left.
    fixture.first->removeLayer(fixture.first->layers()[1].get());
    context.beginImportForModel(fixture.first.get());

    EXPECT_EQ(context.layerFromIdentifier(identifier, false), nullptr);
    // A negative index takes the same path as one past the end: null, plus an error of its own,
    // which makes two.
    EXPECT_EQ(context.layerFromIdentifier(qint64(-3), false), nullptr);
    ASSERT_EQ(context.errors().size(), 2);
    EXPECT_EQ(context.errors()[0].domain(), KMErrorDomain);
    EXPECT_EQ(context.errors()[0].code(), DuplicationContext::kMissingLayerErrorCode);
    EXPECT_EQ(context.errors()[0].localizedDescription(),
              QStringLiteral("A copied item refers to layer #1, which no longer exists."));
    // A valid index still resolves after the failures and adds no error.
    EXPECT_EQ(context.layerFromIdentifier(qint64(0), false), fixture.first->layers()[0].get());
    EXPECT_EQ(context.errors().size(), 2);
}

TEST(DuplicationContext, ImagesStayWithinOneDocument)
{
    ArchivingCanvas fixture;
    // A canvas in no document. Together with a null destination it shows that the image itself
    // comes back when there is no other document to take it in.
    const Ref<KMModel> loose = makeRef<KMModel>();
    const Ref<ImageReference> photo = ArchivingTestSupport::imageReference(3, ArchivingTestSupport::swatchImage(Qt::red));
    const struct {
        const char* what;
        KMModel* destination;
    } cases[] = {
        {"same canvas", fixture.first.get()},
        {"another canvas of the document", fixture.second.get()},
        {"a canvas outside any document", loose.get()},
        {"no canvas", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh context, so no earlier destination affects the result.
        DuplicationContext context(fixture.first.get());
        const QVariant identifier = context.identifierForImageReference(photo.get());
        context.beginImportForModel(c.destination);
        EXPECT_EQ(context.imageReferenceFromIdentifier(identifier).get(), photo.get());
        EXPECT_FALSE(context.imageReferenceFromIdentifier(QVariant()));
    }
}

TEST(DuplicationContext, CollectsReportedErrorsInOrder)
{
    DuplicationContext context(nullptr);
    EXPECT_FALSE(context.labelOffsetsMayBeReversed());
    // The two ways of reporting, from a user info map and from a finished error, end up in one
    // list in the order of the calls.
    context.nonFatalErrorWithDomain(KMErrorDomain, 4, {{NSLocalizedDescriptionKey, "first"}});
    context.nonFatalError(KMError(KMErrorDomain, 1, "second"));
    ASSERT_EQ(context.errors().size(), 2);
    EXPECT_EQ(context.errors()[0].localizedDescription(), QStringLiteral("first"));
    EXPECT_EQ(context.errors()[0].code(), 4);
    EXPECT_EQ(context.errors()[1].localizedDescription(), QStringLiteral("second"));
}

// Copies into another document take the image into that document once per context, under the
// destination's next image number; a later copy finds the image already there.
TEST(DuplicationContext, ImagesCopiedToAnotherDocumentAreAdoptedOnce)
{
    ArchivingCanvas fixture;
    const Ref<ImageReference> photo = ArchivingTestSupport::imageReference(0, ArchivingTestSupport::swatchImage(Qt::red));
    fixture.document->addImageReference(photo);
    const Ref<GraphDocument> destination = makeRef<GraphDocument>();
    const Ref<KMModel> canvas = makeRef<KMModel>();
    // The canvas must belong to the destination document. Without one, the photo itself would come
    // back, as in the test of images within one document.
    destination->addModel(canvas);
    destination->addImageReference(ArchivingTestSupport::imageReference(0, ArchivingTestSupport::swatchImage(Qt::blue)));

    Ref<ImageReference> adopted;
    // Each pass builds a new context. The first adds the image to the destination, the second must
    // find the equal one there and not add another.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        DuplicationContext context(fixture.first.get());
        const QVariant identifier = context.identifierForImageReference(photo.get());
        context.beginImportForModel(canvas.get());
        const Ref<ImageReference> taken = context.imageReferenceFromIdentifier(identifier);
        ASSERT_TRUE(taken);
        EXPECT_NE(taken.get(), photo.get());
        EXPECT_TRUE(taken->isEqual(*photo));
        // The blue image is already in the destination, so the adopted one gets number 2, whatever
        // number it had in its source.
        EXPECT_EQ(taken->uniqueID(), 2);
        // Asking again within one context gives the same object, so several graphics with one
        // image keep sharing it.
        EXPECT_EQ(context.imageReferenceFromIdentifier(identifier).get(), taken.get());
        // The first pass has nothing to compare with yet; the second must get the very object the
        // first one added.
        if (adopted) {
            EXPECT_EQ(taken.get(), adopted.get());
        }
        adopted = taken;
    }
    // The blue image and one adopted photo, although two contexts asked for the photo twice each.
    EXPECT_EQ(destination->imageReferences().size(), 2);
    EXPECT_EQ(adopted->originalExtension(), QStringLiteral("tiff")) << "the image's data travels with it";
}
