/*
 * Turns the objects of a document into identifiers while an archive is written, and gathers on the
 * way what those identifiers refer to. Starting a canvas sets the current model and takes a
 * snapshot of its layers; the identifier calls made for its graphics then add shapes, line ends
 * and layers to the per-canvas tables; finishing the canvas writes the tables into its dictionary
 * and empties them. The graphics must therefore be archived between those two steps. The image
 * list is not per canvas and keeps growing as long as the context lives.
 */
#include "archiving/PropertyListExportContext.h"

#include "archiving/ContextIdentifiers.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "images/ImageReference.h"
#include "shapes/LoadableLineEnd.h"
#include "shapes/LoadableShape.h"

#include <QVariantList>

using ContextIdentifiers::indexIdentifier;
using ContextIdentifiers::unsignedIndexIdentifier;

namespace {

// Records a definition under its name unless one is recorded there already: the first wins.
template <typename T>
void recordFirst(QHash<QString, Ref<T>>& table, QStringList& order, const QString& name, T* definition)
{
    // Table and order list grow together, so both hold the same names, each once.
    if (table.contains(name))
        return;
    table.insert(name, Ref<T>(definition));
    order.append(name);
}

// The archived entries of the recorded definitions, in the order they were met.
template <typename Loadable, typename T>
QVariantList entries(const QHash<QString, Ref<T>>& table, const QStringList& order)
{
    QVariantList list;
    for (const QString& name : order) {
        // A recorded definition that is not of the loadable type gets no entry, so the list can be
        // shorter than the order list.
        if (const auto* loadable = dynamic_cast<const Loadable*>(table.value(name).get()))
            list.append(loadable->propertyListRepresentation());
    }
    return list;
}

} // namespace

PropertyListExportContext::PropertyListExportContext(GraphDocument* document)
    : m_document(document), m_includeLayerInfo(true), m_isDocumentContext(true)
{
}

Ref<PropertyListExportContext> PropertyListExportContext::createWithModel(KMModel* model,
                                                                         bool includeLayers,
                                                                         bool includeMasters)
{
    Ref<PropertyListExportContext> context =
        makeRef<PropertyListExportContext>(model ? model->document() : nullptr);
    // Both flags must be settled before beginExport, which chooses the layer snapshot by them.
    // Without a model no layers are included, whatever the caller asked, and masters count only
    // together with layers.
    context->m_includeLayerInfo = model && includeLayers;
    context->m_includeClones = context->m_includeLayerInfo && includeMasters;
    context->beginExport(model);
    // The constructor set this to true. Turned off, it makes finishModelExport keep m_model, so
    // graphic indexes can still be asked for afterwards.
    context->m_isDocumentContext = false;
    return context;
}

PropertyListExportContext::~PropertyListExportContext() = default;

void PropertyListExportContext::beginModelExport(KMModel* model)
{
    beginExport(model);
}

void PropertyListExportContext::beginExport(KMModel* model)
{
    m_model = model;
    clearCanvasTables();
    // A null model with layers included starts from an empty snapshot, which identifierForLayer
    // fills as layers are met.
    if (m_includeLayerInfo && model)
        m_exportLayers = m_includeClones ? model->combinedLayers() : model->layers();
    else if (m_includeLayerInfo)
        m_exportLayers.emplace();
}

void PropertyListExportContext::finishModelExport(QVariantMap& modelDictionary)
{
    if (!m_exportShapeNames.isEmpty())
        modelDictionary.insert(ExportShapesKey, entries<LoadableShape>(m_exportShapes, m_exportShapeNames));
    if (!m_exportLineEndNames.isEmpty())
        modelDictionary.insert(ExportLineEndsKey, entries<LoadableLineEnd>(m_exportLineEnds, m_exportLineEndNames));
    // Layers are written after the graphics have asked for their identifiers, because
    // identifierForLayer may have appended to the snapshot. The list must keep the snapshot's
    // order: the numbers handed out are positions in it.
    if (m_includeLayerInfo) {
        QVariantList layers;
        if (m_exportLayers) {
            for (const Ref<KMLayer>& layer : std::as_const(*m_exportLayers))
                layers.append(layer->propertyListRepresentation());
        }
        modelDictionary.insert(LayersKey, layers);
    }
    clearCanvasTables();
    if (m_isDocumentContext)
        m_model.reset();
}

void PropertyListExportContext::clearCanvasTables()
{
    m_exportShapes.clear();
    m_exportShapeNames.clear();
    m_exportLineEnds.clear();
    m_exportLineEndNames.clear();
    m_exportLayers.reset();
}

QVariant PropertyListExportContext::identifierForModel(KMModel* model)
{
    // Without a document there is no list to count in: every canvas is canvas 0.
    if (!m_document)
        return qint64(0);
    // Master canvases and ordinary ones are counted in separate lists, so one of each can have the
    // same position.
    const bool master = model && model->isMasterModel();
    const QList<Ref<KMModel>>& models = master ? m_document->masterModels() : m_document->models();
    return indexIdentifier(models.indexOf(Ref<KMModel>(model)));
}

QVariant PropertyListExportContext::identifierForImageReference(ImageReference* reference)
{
    if (!reference)
        return {};
    const bool known = std::any_of(m_exportImages.cbegin(), m_exportImages.cend(),
                                   [reference](const Ref<ImageReference>& met) {
                                       return met.get() == reference || met->isEqual(*reference);
                                   });
    if (!known)
        m_exportImages.append(Ref<ImageReference>(reference));
    return qint64(reference->uniqueID());
}

QVariant PropertyListExportContext::identifierForGraphicByIndex(Graphic* graphic)
{
    // Graphics written without a canvas all get index 0.
    if (!m_model)
        return qint64(0);
    return indexIdentifier(m_model->indexOfGraphic(graphic));
}

QVariant PropertyListExportContext::identifierForGraphicByID(Graphic* graphic)
{
    if (!graphic)
        return {};
    return qint64(graphic->uniqueID());
}

QVariant PropertyListExportContext::identifierForShape(Shape* shape)
{
    if (!shape)
        return {};
    const QString name = shape->shapeName();
    // The name is returned whether or not the definition is recorded. A shape that is not recorded
    // is known to the reader by name only and has to come from its registry.
    if (shape->canExport() && shape->shouldExport())
        recordFirst(m_exportShapes, m_exportShapeNames, name, shape);
    return name;
}

QVariant PropertyListExportContext::identifierForLineEnd(LineEnd* lineEnd)
{
    // The import side reads this identifier back as no line end.
    if (!lineEnd)
        return NoLineEndIdentifier;
    const QString name = lineEnd->lineEndName();
    if (lineEnd->shouldExport())
        recordFirst(m_exportLineEnds, m_exportLineEndNames, name, lineEnd);
    return name;
}

QVariant PropertyListExportContext::identifierForLayer(KMLayer* layer)
{
    if (!layer || !m_includeLayerInfo)
        return {};
    // The snapshot is absent before a canvas begins and after it is finished; asking then starts
    // an empty one. The reference lets the append below change the member itself.
    QList<Ref<KMLayer>>& snapshot = m_exportLayers ? *m_exportLayers : m_exportLayers.emplace();
    const Ref<KMLayer> held(layer);
    qsizetype index = snapshot.indexOf(held);
    if (index < 0 && m_includeClones && layer->model() && layer->model()->isMasterModel()) {
        // A graphic of a master canvas's shared layer is shown here through a clone of it.
        for (qsizetype i = 0; i < snapshot.size(); ++i) {
            // The loop runs on after a match, so the last clone of the layer gives the index: with
            // clones at 1 and 3 the answer is 3.
            const auto* clone = dynamic_cast<const KMLayerClone*>(snapshot[i].get());
            if (clone && clone->masterLayer() == layer)
                index = i;
        }
    }
    // A layer found nowhere joins at the end, which leaves the numbers already handed out valid.
    // With three layers in the snapshot it becomes number 3, and finishModelExport writes it as
    // the fourth.
    if (index < 0) {
        snapshot.append(held);
        index = snapshot.size() - 1;
    }
    return unsignedIndexIdentifier(index);
}

QVariant PropertyListExportContext::identifierForSharedLayer(KMLayer* layer)
{
    if (!layer)
        return m_includeLayerInfo ? QVariant(kAbsentLayerIdentifier) : QVariant();
    if (!m_model)
        return kAbsentLayerIdentifier;
    // Counts in the canvas's combined layers and not in the snapshot, which may hold the canvas's
    // own layers alone.
    return unsignedIndexIdentifier(m_model->combinedLayers().indexOf(Ref<KMLayer>(layer)));
}
