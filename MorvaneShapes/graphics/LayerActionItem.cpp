/*
 * Ties one layer to what should happen to it, and carries that pair through an archive in two
 * steps. createWithPropertyList keeps only the stored identifier and whether it named a plain or
 * combined layer; restoreArchivedLayerActionLink later trades the identifier for a layer through
 * the import context. Until that second step layer() is null, so perform does nothing and writing
 * leaves the layer out.
 */
#include "graphics/LayerActionItem.h"

#include "archiving/KMExportContext.h"
#include "archiving/KMImportContext.h"
#include "document/KMLayer.h"
#include "document/KMLayerClone.h"

#include "KytoFoundation/KFDictionary.h"

namespace LayerActionItemDetail {

const QString ItemTypeKey = QStringLiteral("Type");
const QString ItemLayerKey = QStringLiteral("Layer");
const QString ItemCombinedLayerKey = QStringLiteral("Combined-Layer");

} // namespace LayerActionItemDetail

using namespace LayerActionItemDetail;

LayerActionItem::LayerActionItem(qint32 type, KMLayer* layer) : m_type(type), m_layer(layer)
{
    if (layer)
        m_layerType = dynamic_cast<KMLayerClone*>(layer) ? CombinedLayer : PlainLayer;
}

KMLayer* LayerActionItem::layer() const
{
    return m_layer.get();
}

void LayerActionItem::setLayer(KMLayer* layer)
{
    m_layer = layer;
}

Ref<LayerActionItem> LayerActionItem::createWithPropertyList(const QVariantMap& dictionary)
{
    // A type that cannot be read becomes None. A number outside the enum is kept, and perform
    // ignores it.
    Ref<LayerActionItem> item = makeRef<LayerActionItem>(clampedIntForKey(dictionary, ItemTypeKey).value_or(None), nullptr);
    if (dictionary.contains(ItemLayerKey)) {
        item->m_archivedLayerIndex = dictionary.value(ItemLayerKey);
        item->m_layerType = PlainLayer;
    } else if (dictionary.contains(ItemCombinedLayerKey)) {
        item->m_archivedLayerIndex = dictionary.value(ItemCombinedLayerKey);
        item->m_layerType = CombinedLayer;
    }
    return item;
}

QVariantMap LayerActionItem::propertyListRepresentation(KMExportContext* context) const
{
    if (!context || !context->includesLayers())
        return {};
    QVariantMap dictionary{{ItemTypeKey, qint64(m_type)}};
    KMLayer* layer = m_layer.get();
    if (!layer)
        return dictionary;
    // The kind is asked of the layer itself, because setLayer changes the layer without updating
    // m_layerType.
    const bool clone = dynamic_cast<KMLayerClone*>(layer) != nullptr;
    const QVariant identifier = clone ? context->identifierForSharedLayer(layer) : context->identifierForLayer(layer);
    if (identifier.isValid())
        dictionary.insert(clone ? ItemCombinedLayerKey : ItemLayerKey, identifier);
    return dictionary;
}

void LayerActionItem::restoreArchivedLayerActionLink(KMImportContext* context)
{
    KMLayer* found = nullptr;
    if (context && (m_layerType == PlainLayer || m_layerType == CombinedLayer) && !m_archivedLayerIndex.isNull())
        found = context->layerFromIdentifier(m_archivedLayerIndex, m_layerType == CombinedLayer);
    // Cleared whether or not the lookup succeeded, so a second call looks nothing up.
    m_archivedLayerIndex.clear();
    // An item that already holds a living layer keeps it and its type when nothing is found.
    if (found)
        m_layer = found;
    else if (!m_layer)
        m_type = None;
}

void LayerActionItem::perform() const
{
    KMLayer* layer = m_layer.get();
    if (!layer || !layer->model())
        return;
    switch (m_type) {
    case Show:
        layer->setIsVisible(true);
        break;
    case Hide:
        layer->setIsVisible(false);
        break;
    case Toggle:
        layer->setIsVisible(!layer->isVisible());
        break;
    default:
        break;
    }
}
