/*
 * Copies canvases and graphics by writing them out and reading them back through one object that
 * holds both ends, the source canvas and the destination canvas. Writing looks positions up in the
 * source canvas and wraps shapes, line ends and images as live objects. beginImportForModel then
 * names the destination, and reading compares the two ends to decide whether an image or layer can
 * be used as it is. A null source canvas is allowed, and each lookup that needs one checks for it.
 */
#include "archiving/DuplicationContext.h"

#include "archiving/ContextIdentifiers.h"
#include "archiving/NonFatalErrors.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "images/ImageReference.h"
#include "shapes/LineEnd.h"
#include "shapes/Shape.h"

#include "KytoBase/KBAssert.h"

#include <QVariantList>

using ContextIdentifiers::indexIdentifier;
using ContextIdentifiers::objectFromIdentifier;
using ContextIdentifiers::objectIdentifier;

DuplicationContext::DuplicationContext(KMModel* sourceModel, bool includeLayers)
    : m_sourceModel(sourceModel), m_withLayers(includeLayers)
{
}

DuplicationContext::~DuplicationContext() = default;

void DuplicationContext::beginImportForModel(KMModel* model)
{
    // Until this is set, images come back as they are and layer lookups go to the handed-in
    // layers, even for a copy within one canvas.
    m_destinationModel = model;
}

void DuplicationContext::finishModelExport(QVariantMap& modelDictionary)
{
    if (!m_withLayers)
        return;
    QVariantList layers;
    // With layers travelling but no source canvas, the key is still written, with an empty list;
    // without layers it is left out altogether.
    if (m_sourceModel) {
        for (const Ref<KMLayer>& layer : m_sourceModel->layers())
            layers.append(layer->propertyListRepresentation());
    }
    modelDictionary.insert(LayersKey, layers);
}

QVariant DuplicationContext::identifierForModel(KMModel* model)
{
    // Master canvases are never among the document's canvases, so they are always absent.
    GraphDocument* document = model ? model->document() : nullptr;
    if (!document)
        return kAbsentIndexIdentifier;
    // The third canvas gives 2; a canvas that indexOf does not find gives -1, written as
    // 2147483647.
    return indexIdentifier(document->models().indexOf(Ref<KMModel>(model)));
}

QVariant DuplicationContext::identifierForImageReference(ImageReference* reference)
{
    return objectIdentifier(reference);
}

QVariant DuplicationContext::identifierForGraphicByIndex(Graphic* graphic)
{
    if (!m_sourceModel)
        return kAbsentIndexIdentifier;
    return indexIdentifier(m_sourceModel->indexOfGraphic(graphic));
}

QVariant DuplicationContext::identifierForGraphicByID(Graphic* graphic)
{
    // No graphic gives a null identifier here, whereas the lookup by index answers with the absent
    // number.
    if (!graphic)
        return {};
    return qint64(graphic->uniqueID());
}

QVariant DuplicationContext::identifierForShape(Shape* shape)
{
    return objectIdentifier(shape);
}

QVariant DuplicationContext::identifierForLineEnd(LineEnd* lineEnd)
{
    if (!lineEnd)
        return NoLineEndIdentifier;
    return objectIdentifier(lineEnd);
}

QVariant DuplicationContext::identifierForLayer(KMLayer* layer)
{
    if (!layer || !m_withLayers)
        return {};
    // This is the position among the canvas's own layers, while identifierForSharedLayer counts in
    // the combined list, so the reader must pass the matching amongShared.
    return ContextIdentifiers::unsignedIndexIdentifier(layer->layerIndex());
}

QVariant DuplicationContext::identifierForSharedLayer(KMLayer* layer)
{
    if (!layer || !m_sourceModel)
        return {};
    const qsizetype index = m_sourceModel->combinedLayers().indexOf(Ref<KMLayer>(layer));
    // Leaving here with a null identifier keeps kAbsentLayerIdentifier from being written;
    // layerFromIdentifier takes null as no layer and reports nothing.
    if (index < 0)
        return {};
    return ContextIdentifiers::unsignedIndexIdentifier(index);
}

KMModel* DuplicationContext::modelFromIdentifier(const QVariant&)
{
    KBRejectUnusedImplementation("DuplicationContext", "modelFromIdentifier");
}

Ref<ImageReference> DuplicationContext::imageReferenceFromIdentifier(const QVariant& identifier)
{
    auto* reference = dynamic_cast<ImageReference*>(objectFromIdentifier(identifier));
    if (!reference)
        return {};
    GraphDocument* destination = m_destinationModel ? m_destinationModel->document() : nullptr;
    GraphDocument* source = m_sourceModel ? m_sourceModel->document() : nullptr;
    // A source without a document still counts as different from a destination that has one, so
    // its images are adopted.
    if (!destination || destination == source)
        return Ref<ImageReference>(reference);
    // Matched by address, not by content. The list keeps a Ref to each original, so an address
    // cannot be reused by another image while it is listed.
    for (const auto& [original, adopted] : std::as_const(m_adoptedImages)) {
        if (original.get() == reference)
            return adopted;
    }
    // The destination document copies the image under a new number, or answers an equal image
    // it already holds; asked once per source reference, however many copies show it.
    Ref<ImageReference> adopted = adoptImageReference(destination, reference);
    m_adoptedImages.append({Ref<ImageReference>(reference), adopted});
    return adopted;
}

Ref<ImageReference> DuplicationContext::adoptImageReference(GraphDocument* destination, ImageReference* reference)
{
    return destination->addImageFromReference(reference);
}

Graphic* DuplicationContext::graphicFromIndexIdentifier(const QVariant& identifier)
{
    return graphicFromIDIdentifier(identifier);
}

Ref<Shape> DuplicationContext::shapeFromIdentifier(const QVariant& identifier)
{
    const auto* shape = dynamic_cast<const Shape*>(objectFromIdentifier(identifier));
    // Each read asks for a new copy; unlike images, no table of earlier results is kept.
    return shape ? shape->copy() : Ref<Shape>();
}

Ref<LineEnd> DuplicationContext::lineEndFromIdentifier(const QVariant& identifier)
{
    const auto* lineEnd = dynamic_cast<const LineEnd*>(objectFromIdentifier(identifier));
    return lineEnd ? lineEnd->copy() : Ref<LineEnd>();
}

KMLayer* DuplicationContext::layerFromIdentifier(const QVariant& identifier, bool amongShared)
{
    if (!m_withLayers || identifier.isNull())
        return nullptr;
    const std::optional<quint32> index = ContextIdentifiers::unsignedIndexValue(identifier);
    if (m_destinationModel && m_destinationModel == m_sourceModel) {
        const QList<Ref<KMLayer>>& layers =
            amongShared ? m_destinationModel->combinedLayers() : m_destinationModel->layers();
        // With three layers, 2 gives the last one, while 3, 4294967295 or an identifier that is no
        // number falls through to the error.
        if (index && *index < quint64(layers.size()))
            return layers[*index].get();
        // Identifiers written by this context are in range unless layers went away meanwhile.
        nonFatalError(NonFatalErrors::error(kMissingLayerErrorCode,
                                            QStringLiteral("A copied item refers to layer #%@, which no longer exists."),
                                            {identifier.toString()}));
        return nullptr;
    }
    // Between different canvases an unreadable index is passed on as empty, and nothing is
    // reported here.
    return handedInLayer(index, amongShared);
}
