// KMModel: master canvases, the clones that show their layers, and the arrangement undo.
#include "document/KMModel.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMLayerClone.h"

#include <QHash>
#include <QMultiHash>

#include <algorithm>

// Only m_layerClones is filled here. The caller places the clone in m_combinedLayers and records
// this canvas among the master's dependents.
Ref<KMLayerClone> KMModel::addCloneForLayer(KMLayer* masterLayer)
{
    Ref<KMLayerClone> clone = KMLayerClone::createWithModel(this);
    clone->setMasterLayer(masterLayer);
    m_layerClones.append(clone);
    return clone;
}

// Shows the master's first layer at combinedIndex, moving the clone if the layer is already shown
// and making one if not. Returns null for a null master, or when this canvas is itself a master.
KMLayerClone* KMModel::addMasterModel(KMModel* master, qsizetype combinedIndex)
{
    if (m_isMasterModel || !master)
        return nullptr;
    KMLayer* masterLayer = master->layerAtIndex(0);
    // Called for its effect on m_combinedLayers, which is read directly from here on.
    combinedLayers();
    Ref<KMLayerClone> clone;
    qsizetype shownAt = -1;
    for (const Ref<KMLayerClone>& candidate : m_layerClones) {
        if (candidate->masterLayer() == masterLayer) {
            clone = candidate;
            shownAt = m_combinedLayers.indexOf(Ref<KMLayer>(candidate));
            break;
        }
    }
    // Already in place: no undo step and no notification.
    if (clone && shownAt == combinedIndex)
        return clone.get();
    // Must come before any change below, since it records the present arrangement for undo.
    saveCombinedLayerInfo();
    combinedIndex = std::clamp<qsizetype>(combinedIndex, 0, m_combinedLayers.size());
    if (!clone) {
        master->m_dependentModels.append(KFWeakRef<KMModel>(this));
        clone = addCloneForLayer(masterLayer);
    } else if (shownAt >= 0) {
        m_combinedLayers.removeAt(shownAt);
        // Taking the clone out moves the layers behind it down by one. In A, clone, B, C with
        // index 3, removal leaves A, B, C and the index becomes 2, so the clone lands just before
        // C, the layer that stood at 3.
        if (shownAt < combinedIndex)
            --combinedIndex;
    }
    m_combinedLayers.insert(combinedIndex, clone);
    sortLayerClonesByCombinedOrder();
    graphicStructureDidChange();
    discardOwnCachedIcon();
    postModelChangeNotification();
    return clone.get();
}

// Brings m_layerClones into the order the clones have among all layers. saveCombinedLayerInfo
// searches forward only, and setClonedLayers gives the k-th smallest position to clone k, so both
// depend on it. Clones x, y shown as A, y, B, x become y, x; a clone not shown counts as -1 and
// sorts first.
void KMModel::sortLayerClonesByCombinedOrder()
{
    QHash<const KMLayer*, qsizetype> position;
    position.reserve(m_combinedLayers.size());
    for (qsizetype i = 0; i < m_combinedLayers.size(); ++i)
        position.insert(m_combinedLayers[i].get(), i);
    std::stable_sort(m_layerClones.begin(), m_layerClones.end(), [&position](const auto& x, const auto& y) {
        return position.value(x.get(), -1) < position.value(y.get(), -1);
    });
}

// Without an index, the master goes where the first clone stands, pushing that one back, or behind
// all layers when there are no clones.
KMLayerClone* KMModel::addMasterModel(KMModel* master)
{
    const QList<Ref<KMLayer>>& combined = combinedLayers();
    if (!m_layerClones.isEmpty()) {
        const qsizetype first = combined.indexOf(Ref<KMLayer>(m_layerClones.first()));
        if (first >= 0)
            return addMasterModel(master, first);
    }
    return addMasterModel(master, combined.size());
}

// Drops every entry for this dependent, and those whose canvas has gone, where removeMasterModel
// takes out a single entry.
void KMModel::removeDependent(KMModel* dependent)
{
    m_dependentModels.removeIf([dependent](const KFWeakRef<KMModel>& m) { return m.get() == dependent || !m.get(); });
}

// Removes one clone per call, the first that shows a layer of this master. The announcements at
// the end are made even if none was found.
void KMModel::removeMasterModel(KMModel* master)
{
    saveCombinedLayerInfo();
    combinedLayers();
    for (qsizetype i = 0; i < m_layerClones.size(); ++i) {
        // Keeps the clone alive after both lists let go of it, until its master layer is cleared.
        const Ref<KMLayerClone> clone = m_layerClones[i];
        KMLayer* masterLayer = clone->masterLayer();
        if (!masterLayer || masterLayer->model() != master)
            continue;
        // One entry per showing clone: only this clone's entry goes.
        const qsizetype entry = std::find_if(master->m_dependentModels.begin(), master->m_dependentModels.end(),
                                             [this](const KFWeakRef<KMModel>& m) { return m.get() == this; })
                                - master->m_dependentModels.begin();
        if (entry < master->m_dependentModels.size())
            master->m_dependentModels.removeAt(entry);
        m_combinedLayers.removeAll(Ref<KMLayer>(clone));
        m_layerClones.removeAt(i);
        clone->setMasterLayer(nullptr);
        break;
    }
    graphicStructureDidChange();
    discardOwnCachedIcon();
    postModelChangeNotification();
}

// With no master layers named, every clone is dropped, and setClonedLayers records the undo.
void KMModel::clearMasterModels()
{
    setClonedLayers({}, {});
}

// One entry per clone, so a master with two layers shown here is listed twice.
QList<KMModel*> KMModel::masterModels() const
{
    QList<KMModel*> masters;
    for (const Ref<KMLayerClone>& clone : m_layerClones)
        if (KMLayer* master = clone->masterLayer(); master && master->model())
            masters.append(master->model());
    return masters;
}

// Builds a separate list, so a caller may change m_dependentModels while walking it, as
// clearDependentModels does. A canvas appears once for each entry it has.
QList<KMModel*> KMModel::dependentModels() const
{
    QList<KMModel*> dependents;
    for (const KFWeakRef<KMModel>& m : m_dependentModels)
        if (KMModel* dependent = m.get())
            dependents.append(dependent);
    return dependents;
}

void KMModel::clearDependentModels()
{
    // The dropped clones and entries may be what kept this canvas alive, so it is held until the
    // loop ends.
    const Ref<KMModel> keep(this);
    for (KMModel* dependent : dependentModels())
        dependent->removeMasterModel(this);
}

// Replaces the whole set of clones, reusing those whose master layer is named again, then rebuilds
// the combined order from the canvas's own layers. Undo of an arrangement also comes through here.
void KMModel::setClonedLayers(const QList<KMLayer*>& masterLayers, const QList<qsizetype>& indices)
{
    if (m_isMasterModel)
        return;
    if (document())
        saveCombinedLayerInfo();
    // A multi-hash, as several clones may show the same layer; each is erased once reused, so what
    // remains at the end is what to drop.
    QMultiHash<KMLayer*, Ref<KMLayerClone>> aside;
    for (const Ref<KMLayerClone>& clone : m_layerClones)
        aside.insert(clone->masterLayer(), clone);
    m_layerClones.clear();
    for (KMLayer* masterLayer : masterLayers) {
        if (!masterLayer)
            continue;
        if (auto it = aside.find(masterLayer); it != aside.end()) {
            m_layerClones.append(it.value());
            aside.erase(it);
            continue;
        }
        // Only a new clone adds a dependent entry; a reused one has its entry already.
        if (KMModel* master = masterLayer->model())
            master->m_dependentModels.append(KFWeakRef<KMModel>(this));
        addCloneForLayer(masterLayer);
    }
    for (const Ref<KMLayerClone>& dropped : std::as_const(aside)) {
        KMLayer* masterLayer = dropped->masterLayer();
        if (KMModel* master = masterLayer ? masterLayer->model() : nullptr)
            master->removeDependent(this);
        dropped->setMasterLayer(nullptr);
        dropped->setModel(nullptr);
    }
    // The k-th smallest index receives clone k; a list that names too few or impossible
    // positions puts the remaining clones behind all layers.
    QList<qsizetype> positions = indices;
    std::sort(positions.begin(), positions.end());
    m_combinedLayers = m_layers;
    // Inserting in ascending order makes each position the final one, as later inserts go behind
    // it. Own layers A, B with clones x, y and positions 0, 2 become x, A, B and then x, A, y, B.
    for (qsizetype k = 0; k < m_layerClones.size(); ++k) {
        const qsizetype wanted = k < positions.size() ? positions[k] : m_combinedLayers.size();
        m_combinedLayers.insert(std::clamp<qsizetype>(wanted, 0, m_combinedLayers.size()), m_layerClones[k]);
    }
    graphicStructureDidChange();
    postModelChangeNotification();
    discardOwnCachedIcon();
}

// Records which master layers are shown and where, for setClonedLayers to restore. With A, x, B, y
// the positions are 1 and 3.
void KMModel::saveCombinedLayerInfo()
{
    const QList<Ref<KMLayer>>& combined = combinedLayers();
    QList<Ref<KMLayer>> masterLayers;
    QList<qsizetype> positions;
    qsizetype from = 0;
    for (const Ref<KMLayerClone>& clone : m_layerClones) {
        masterLayers.append(Ref<KMLayer>(clone->masterLayer()));
        // Each search starts behind the previous clone, so the positions come out ascending and
        // match the clones one to one.
        const qsizetype at = combined.indexOf(Ref<KMLayer>(clone), from);
        if (at < 0)
            break;
        positions.append(at);
        from = at + 1;
    }
    // The step owns references to the master layers, so they still exist when it runs; the raw
    // pointers are made only then.
    registerUndo([self = Ref<KMModel>(this), masterLayers, positions] {
        QList<KMLayer*> raw;
        for (const Ref<KMLayer>& layer : masterLayers)
            raw.append(layer.get());
        self->setClonedLayers(raw, positions);
    });
}
