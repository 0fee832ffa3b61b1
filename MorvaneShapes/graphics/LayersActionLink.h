#pragma once
// The layers action of a click: per layer of the canvas, in the canvas's layer order, whether to
// leave, show, hide or toggle it.
#include "graphics/LayerActionItem.h"

#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QVariantMap>

class KMExportContext;
class KMImportContext;
class KMLayer;

class LayersActionLink : public KFObject {
public:
    LayersActionLink() = default;
    // One item that leaves the layer alone per given layer.
    explicit LayersActionLink(const QList<Ref<KMLayer>>& layers);
    static Ref<LayersActionLink> createWithPropertyList(const QVariantMap& dictionary);
    QVariantMap propertyListRepresentation(KMExportContext* context) const;
    void restoreArchivedLayerActionLink(KMImportContext* context);

    const QList<Ref<LayerActionItem>>& layers() const { return m_actionLayers; }
    // One item per given layer, in their order: the layer's existing item, else a new one that
    // leaves it alone; items of layers not given are dropped.
    void updateWithLayers(const QList<Ref<KMLayer>>& layers);
    bool isDefined() const;
    void performAction() const;

private:
    LayerActionItem* layerActionItemForLayer(const KMLayer* layer) const;

    QList<Ref<LayerActionItem>> m_actionLayers;
};
