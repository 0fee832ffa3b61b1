/*
 * Keeps a list of per-layer items and passes reading, writing, link restoring and performing on to
 * them. After createWithPropertyList the items hold only identifiers, so
 * restoreArchivedLayerActionLink has to run before updateWithLayers, which matches items by their
 * living layer. Writing skips the items that do nothing, so a list read back can be shorter than
 * the canvas's until updateWithLayers fills it up.
 */
#include "graphics/LayersActionLink.h"

#include "archiving/KMExportContext.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"

#include "KytoFoundation/KFDictionary.h"

#include <algorithm>

namespace LayersActionLinkDetail {

const QString ActionItemsKey = QStringLiteral("ActionItems");
const QString LayersWorksheetKey = QStringLiteral("Worksheet");
const QString LayersMasterWorksheetKey = QStringLiteral("Master-Worksheet");
// No canvas has more layers than this; a longer list in a file is damaged.
constexpr qsizetype kMaximumActionItems = 10000;

} // namespace LayersActionLinkDetail

using namespace LayersActionLinkDetail;

LayersActionLink::LayersActionLink(const QList<Ref<KMLayer>>& layers)
{
    for (const Ref<KMLayer>& layer : layers)
        m_actionLayers.append(makeRef<LayerActionItem>(LayerActionItem::None, layer.get()));
}

Ref<LayersActionLink> LayersActionLink::createWithPropertyList(const QVariantMap& dictionary)
{
    Ref<LayersActionLink> link = makeRef<LayersActionLink>();
    const QVariantList items = arrayForKey(dictionary, ActionItemsKey);
    // Entries that are not dictionaries are skipped but still use up the limit: with 10001 entries
    // the last one is never looked at.
    for (const QVariant& item : items.mid(0, kMaximumActionItems))
        if (item.typeId() == QMetaType::QVariantMap)
            link->m_actionLayers.append(LayerActionItem::createWithPropertyList(item.toMap()));
    return link;
}

QVariantMap LayersActionLink::propertyListRepresentation(KMExportContext* context) const
{
    QVariantList items;
    // With three items set to None, Hide and None, one entry is written. An item also yields
    // nothing when the context carries no layers.
    for (const Ref<LayerActionItem>& item : m_actionLayers)
        if (item->isDefined())
            if (const QVariantMap entry = item->propertyListRepresentation(context); !entry.isEmpty())
                items.append(entry);
    QVariantMap dictionary{{ActionItemsKey, items}};
    if (m_actionLayers.isEmpty() || !context)
        return dictionary;
    // The first item stands for the whole list, even when its own type is None; if its layer is
    // gone or has no model, no worksheet is written.
    KMLayer* first = m_actionLayers.first()->layer();
    if (KMModel* model = first ? first->model() : nullptr)
        dictionary.insert(model->isMasterModel() ? LayersMasterWorksheetKey : LayersWorksheetKey, context->identifierForModel(model));
    return dictionary;
}

void LayersActionLink::restoreArchivedLayerActionLink(KMImportContext* context)
{
    for (const Ref<LayerActionItem>& item : m_actionLayers)
        item->restoreArchivedLayerActionLink(context);
}

LayerActionItem* LayersActionLink::layerActionItemForLayer(const KMLayer* layer) const
{
    for (const Ref<LayerActionItem>& item : m_actionLayers)
        if (item->layer() == layer)
            return item.get();
    return nullptr;
}

void LayersActionLink::updateWithLayers(const QList<Ref<KMLayer>>& layers)
{
    QList<Ref<LayerActionItem>> items;
    items.reserve(layers.size());
    for (const Ref<KMLayer>& layer : layers) {
        // Searched in the old list, which therefore stays in place until the loop is done. Each
        // lookup is linear, so 100 layers against 100 items cost up to 10000 comparisons.
        LayerActionItem* existing = layerActionItemForLayer(layer.get());
        items.append(existing ? Ref<LayerActionItem>(existing) : makeRef<LayerActionItem>(LayerActionItem::None, layer.get()));
    }
    m_actionLayers = items;
}

bool LayersActionLink::isDefined() const
{
    return std::any_of(m_actionLayers.cbegin(), m_actionLayers.cend(),
                       [](const Ref<LayerActionItem>& item) { return item->isDefined(); });
}

void LayersActionLink::performAction() const
{
    // A copy: showing a layer may run code that edits this action.
    const QList<Ref<LayerActionItem>> items = m_actionLayers;
    for (const Ref<LayerActionItem>& item : items)
        item->perform();
}
