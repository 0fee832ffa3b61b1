#pragma once
// What a layers action does with one layer: leave it, show it, hide it or toggle it. Archived
// items keep the layer's identifier until the canvas's layers exist.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QVariant>
#include <QVariantMap>

class KMExportContext;
class KMImportContext;
class KMLayer;

class LayerActionItem : public KFObject {
public:
    enum Type : qint32 { None = 0, Show = 1, Hide = 2, Toggle = 3 };
    // What the archive named: a plain layer, a shared layer's clone, or neither.
    enum LayerType : qint32 { NoLayer = -1, PlainLayer = 0, CombinedLayer = 1 };

    LayerActionItem(qint32 type, KMLayer* layer);
    static Ref<LayerActionItem> createWithPropertyList(const QVariantMap& dictionary);
    // Empty when the context does not carry layers.
    QVariantMap propertyListRepresentation(KMExportContext* context) const;
    // A layer that cannot be found leaves the item doing nothing.
    void restoreArchivedLayerActionLink(KMImportContext* context);

    qint32 type() const { return m_type; }
    void setType(qint32 type) { m_type = type; }
    KMLayer* layer() const;
    void setLayer(KMLayer* layer);
    qint32 layerType() const { return m_layerType; }
    bool isDefined() const { return m_type != None; }
    // Shows, hides or toggles the layer, with the layer's own undo.
    void perform() const;

private:
    qint32 m_type = None;
    // Not owned: the canvas owns its layers; an item of a layer that went away does nothing.
    KFWeakRef<KMLayer> m_layer;
    qint32 m_layerType = NoLayer;
    QVariant m_archivedLayerIndex; // null once resolved
};
