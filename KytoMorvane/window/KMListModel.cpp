/*
 * Presents the controller's visible layers and their graphics as a two-level tree. reload()
 * records the layers and their child counts, and index(), parent() and rowCount() answer from that
 * record alone, so the tree's shape holds still between reloads. itemForIndex() and
 * indexForGraphic() also consult the live canvas, which may have changed since, and therefore
 * check their bounds again. The internal id of an index tells the two levels apart and leads a
 * graphic row back to its layer.
 */
#include "window/KMListModel.h"

#include "window/KMListCell.h"
#include "window/KMListController.h"

#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "Foundation/NSRange.h"

namespace {
// A graphic row's internal id is its layer's row + 1; layer rows have 0.
quintptr idOfLayerRow(int row) { return quintptr(row) + 1; }

// The layer whose run of graphics a row shows: a shared layer shows its master layer's.
const KMLayer* graphicsLayerOf(const KMLayer* layer)
{
    // A graphic names the layer that holds it, never the shared layer that only shows it, so
    // indexForGraphic() has to compare through this mapping.
    if (auto* clone = dynamic_cast<const KMLayerClone*>(layer))
        return clone->masterLayer();
    return layer;
}
} // namespace

KMListModel::KMListModel(KMListController* controller, QObject* parent) : QAbstractItemModel(parent), m_controller(controller) {}

void KMListModel::reload()
{
    // The reset must open before the record is cleared: views drop their indexes and selection
    // with it, and would otherwise hold rows that no longer exist.
    beginResetModel();
    m_layers.clear();
    m_childCounts.clear();
    for (KMLayer* layer : m_controller->visibleLayers()) {
        m_layers.append(KFWeakRef<KMLayer>(layer));
        m_childCounts.append(int(layer->graphicCount()));
    }
    endResetModel();
}

void KMListModel::redisplayAll()
{
    for (int row = 0; row < m_layers.size(); ++row) {
        const QModelIndex layer = index(row, 0);
        emit dataChanged(layer, layer);
        // One signal can cover only rows under the same parent, hence one for each layer. A layer
        // without graphics is skipped, since its last row would be -1, which gives an invalid
        // index.
        if (m_childCounts.at(row) > 0)
            emit dataChanged(index(0, 0, layer), index(m_childCounts.at(row) - 1, 0, layer));
    }
}

KMLayer* KMListModel::layerAtRow(int row) const { return row >= 0 && row < m_layers.size() ? m_layers.at(row).get() : nullptr; }

KFObject* KMListModel::itemForIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    if (index.internalId() == 0)
        return layerAtRow(index.row());
    // Undoes idOfLayerRow(): id 3 means the layer at row 2.
    KMLayer* layer = layerAtRow(int(index.internalId()) - 1);
    if (!layer)
        return nullptr;
    const auto [start, count] = layer->graphicRange();
    KMModel* canvas = layer->graphicsModel();
    // The index may be older than the canvas's latest change, so the row is tested against the
    // layer's present run and the canvas's present count. With a run that starts at 10, row 2
    // reads graphic 12.
    if (start == NSNotFound || !canvas || index.row() >= count || start + index.row() >= canvas->graphicCount())
        return nullptr;
    return canvas->graphicAtIndex(start + index.row());
}

// An invalid result means the layer is not listed; the controller relies on this to refuse drops
// on rows it does not show.
QModelIndex KMListModel::indexForLayer(const KMLayer* layer) const
{
    for (int row = 0; row < m_layers.size(); ++row)
        if (m_layers.at(row).refersTo(layer))
            return createIndex(row, 0, quintptr(0));
    return {};
}

QModelIndex KMListModel::indexForGraphic(const Graphic* graphic) const
{
    KMLayer* own = graphic ? graphic->layer() : nullptr;
    if (!own)
        return {};
    for (int row = 0; row < m_layers.size(); ++row) {
        KMLayer* layer = m_layers.at(row).get();
        if (!layer || graphicsLayerOf(layer) != own)
            continue;
        KMModel* canvas = layer->graphicsModel();
        const qsizetype at = canvas ? canvas->indexOfGraphic(graphic) : NSNotFound;
        const qsizetype start = layer->graphicIndex();
        // The row is the distance from the start of the run: graphic 12 in a run that starts at 10
        // is row 2. A row at or past the recorded child count is treated as unlisted, because the
        // view has not been told of it yet.
        if (at == NSNotFound || start == NSNotFound || at - start < 0 || at - start >= m_childCounts.at(row))
            return {};
        return createIndex(int(at - start), 0, idOfLayerRow(row));
    }
    return {};
}

QModelIndex KMListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid())
        return row < m_layers.size() ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    // A parent with a nonzero id is a graphic row, which has no children. The rest is checked
    // against the recorded counts, so index() agrees with rowCount().
    if (parent.internalId() != 0 || parent.row() >= m_childCounts.size() || row >= m_childCounts.at(parent.row()))
        return {};
    return createIndex(row, 0, idOfLayerRow(parent.row()));
}

QModelIndex KMListModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // A graphic row with id 3 gets the layer row 2 as its parent, and id 0 marks that parent as a
    // top row.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int KMListModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_layers.size());
    if (parent.internalId() != 0 || parent.row() >= m_childCounts.size())
        return 0;
    return m_childCounts.at(parent.row());
}

int KMListModel::columnCount(const QModelIndex&) const { return 1; }

QVariant KMListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
        return {};
    return KMListCell::titleForItem(itemForIndex(index));
}

Qt::ItemFlags KMListModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the root, which takes drops so that the gaps between layers can
    // be targets.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // Layer rows can be neither selected nor dragged, only dropped on.
    if (index.internalId() == 0)
        return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (m_controller->shouldSelectItem(itemForIndex(index)))
        flags |= Qt::ItemIsSelectable;
    return flags;
}
