#pragma once
// The context of copies made inside the running program (a graphic, a set of graphics, a whole
// canvas, a style): objects are written and read back through it, and wherever an object can be
// shared or copied directly (shapes, line ends, image references) it travels itself instead of
// a name. The unique IDs of the source graphics map to their copies, so that copied connections
// point at the copies.
#include "archiving/ImportContextBase.h"
#include "archiving/KMModelExportContext.h"

#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <utility>

class GraphDocument;

class DuplicationContext : public KFObject, public KMModelExportContext, public ImportContextBase {
public:
    // Code of the error reported for a layer identifier that no longer names a layer.
    static constexpr int kMissingLayerErrorCode = 4;

    // sourceModel may be null for graphics on no canvas.
    explicit DuplicationContext(KMModel* sourceModel, bool includeLayers = false);
    ~DuplicationContext() override;
    DuplicationContext(const DuplicationContext&) = delete;
    DuplicationContext& operator=(const DuplicationContext&) = delete;

    KMModel* sourceModel() const { return m_sourceModel.get(); }
    KMModel* destinationModel() const { return m_destinationModel.get(); }
    // Points the context at the canvas the copies are read for; called after writing.
    void beginImportForModel(KMModel* model);

    // Export side.
    void beginModelExport(KMModel*) override {}
    // Adds the source canvas's own layers under "Layers" when layers travel.
    void finishModelExport(QVariantMap& modelDictionary) override;
    bool includesLayers() const override { return m_withLayers; }
    QVariant identifierForModel(KMModel* model) override;
    QVariant identifierForImageReference(ImageReference* reference) override;
    QVariant identifierForGraphicByIndex(Graphic* graphic) override;
    QVariant identifierForGraphicByID(Graphic* graphic) override;
    QVariant identifierForShape(Shape* shape) override;
    QVariant identifierForLineEnd(LineEnd* lineEnd) override;
    QVariant identifierForLayer(KMLayer* layer) override;
    QVariant identifierForSharedLayer(KMLayer* layer) override;

    // Import side.
    void beginModelImport(const QVariantMap&, KMModel* model) override { beginImportForModel(model); }
    void finishModelImport() override {}
    void setModelForIdentifier(KMModel*, const QVariant&) override {}
    // Not offered: raises.
    KMModel* modelFromIdentifier(const QVariant& identifier) override;
    // The reference itself within one document (or without a destination document); otherwise
    // the destination document's own reference for the image, adopted once per context.
    Ref<ImageReference> imageReferenceFromIdentifier(const QVariant& identifier) override;
    // The same lookup as by ID: the copy registered under the source graphic's ID.
    Graphic* graphicFromIndexIdentifier(const QVariant& identifier) override;
    Ref<Shape> shapeFromIdentifier(const QVariant& identifier) override;
    Ref<LineEnd> lineEndFromIdentifier(const QVariant& identifier) override;
    // Within the source canvas, its own (or combined) layers; otherwise the layers handed in for
    // the destination. An index past the layers is no layer; within the source canvas it is also
    // reported as a non-fatal error (layers removed between writing and reading).
    KMLayer* layerFromIdentifier(const QVariant& identifier, bool amongShared) override;
    bool labelOffsetsMayBeReversed() const override { return false; }
    void labelOffsetMayBeReversed(KMLabelConnection*, const QPointF&) override {}
    void fixReversedLabelOffsets() override {}

private:
    static Ref<ImageReference> adoptImageReference(GraphDocument* destination, ImageReference* reference);

    Ref<KMModel> m_sourceModel;
    Ref<KMModel> m_destinationModel;
    bool m_withLayers = false;
    // Source references and the destination document's references adopted for them.
    QList<std::pair<Ref<ImageReference>, Ref<ImageReference>>> m_adoptedImages;
};
