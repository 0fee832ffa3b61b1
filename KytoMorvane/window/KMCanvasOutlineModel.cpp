/*
 * Serves a two-level tree from a stored picture of the canvas list. snapshot() fills three
 * containers that share one row numbering, and reload() either keeps those rows or replaces them
 * inside a model reset. Row counts and indexes are answered from the stored picture, while layers
 * and names are fetched from the controller when asked for. After the controller's items change,
 * reload() or reloadCanvas() has to run before the view's rows match them again.
 */
#include "window/KMCanvasOutlineModel.h"

#include "window/KMCanvasController.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"

namespace {
// A layer row's internal id is its canvas's row + 1; canvas rows have 0.
quintptr idOfCanvasRow(int row) { return quintptr(row) + 1; }
} // namespace

KMCanvasOutlineModel::KMCanvasOutlineModel(KMCanvasController* controller, QObject* parent)
    : QAbstractItemModel(parent), m_controller(controller)
{
}

// Sends no signals itself, so it has to run between beginResetModel() and endResetModel(), as in
// reload(). The list, the counts and the hash are filled together because a row number found in
// one is used to index the others.
void KMCanvasOutlineModel::snapshot()
{
    m_canvases.clear();
    m_childCounts.clear();
    m_rowOfCanvas.clear();
    const int count = m_controller->numberOfChildrenOfItem(nullptr);
    m_canvases.reserve(count);
    m_childCounts.reserve(count);
    for (int row = 0; row < count; ++row) {
        auto* canvas = static_cast<KMModel*>(m_controller->childOfItem(row, nullptr));
        m_canvases.append(KFWeakRef<KMModel>(canvas));
        m_childCounts.append(m_controller->numberOfChildrenOfItem(canvas));
        m_rowOfCanvas.insert(canvas, row);
    }
}

void KMCanvasOutlineModel::reload(ReloadKind kind)
{
    // The same canvases in the same order (a rename, a layer added): their rows stay, so that a
    // title edit, the open rows and the selection live on; only changed layer lists are read.
    const int count = m_controller->numberOfChildrenOfItem(nullptr);
    // The loop stops at the first row that differs. A canvas that has gone reads as null from its
    // weak reference, so it does not match a living one and the rows are rebuilt.
    bool same = kind == KeepRows && count == m_canvases.size();
    for (int row = 0; same && row < count; ++row)
        same = m_canvases.at(row).get() == m_controller->childOfItem(row, nullptr);
    if (same) {
        for (int row = 0; row < count; ++row) {
            KMModel* canvas = m_canvases.at(row).get();
            if (m_childCounts.at(row) != m_controller->numberOfChildrenOfItem(canvas))
                reloadCanvas(canvas);
        }
        redisplayAll();
        return;
    }
    beginResetModel();
    snapshot();
    endResetModel();
}

void KMCanvasOutlineModel::reloadCanvas(KMModel* canvas)
{
    const auto found = m_rowOfCanvas.constFind(canvas);
    // The hash compares bare addresses, and a new canvas may lie where a deleted one was. The weak
    // reference settles whether the row still holds this canvas; if not, the whole list is read
    // again.
    if (found == m_rowOfCanvas.constEnd() || m_canvases.at(*found).get() != canvas) {
        reload();
        return;
    }
    const int row = *found;
    const QModelIndex parentIndex = createIndex(row, 0, quintptr(0));
    const int before = m_childCounts.at(row);
    const int after = m_controller->numberOfChildrenOfItem(canvas);
    if (before == after) {
        emit dataChanged(parentIndex, parentIndex);
        if (after > 0)
            emit dataChanged(index(0, 0, parentIndex), index(after - 1, 0, parentIndex));
        return;
    }
    // The layers changed: the rows under the canvas are read again.
    if (before > 0) {
        beginRemoveRows(parentIndex, 0, before - 1);
        // The count changes between the begin and end calls, so that rowCount() agrees with what
        // the view is being told. Going from 3 layers to 4 removes rows 0 to 2 and then inserts
        // rows 0 to 3.
        m_childCounts[row] = 0;
        endRemoveRows();
    }
    if (after > 0) {
        beginInsertRows(parentIndex, 0, after - 1);
        m_childCounts[row] = after;
        endInsertRows();
    }
    emit dataChanged(parentIndex, parentIndex);
}

void KMCanvasOutlineModel::redisplayAll()
{
    if (m_canvases.isEmpty())
        return;
    emit dataChanged(index(0, 0), index(int(m_canvases.size()) - 1, 0));
}

KMCanvas* KMCanvasOutlineModel::itemForIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    if (index.internalId() == 0)
        return index.row() < m_canvases.size() ? m_canvases.at(index.row()).get() : nullptr;
    // An internal id of 3 stands for a layer under canvas row 2.
    const qsizetype canvasRow = qsizetype(index.internalId()) - 1;
    KMModel* canvas = canvasRow < m_canvases.size() ? m_canvases.at(canvasRow).get() : nullptr;
    if (!canvas)
        return nullptr;
    return m_controller->childOfItem(index.row(), canvas);
}

QModelIndex KMCanvasOutlineModel::indexForItem(const KMCanvas* item) const
{
    if (!item)
        return {};
    if (auto* canvas = dynamic_cast<const KMModel*>(item)) {
        const int row = m_rowOfCanvas.value(canvas, -1);
        return row >= 0 && m_canvases.at(row).get() == canvas ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    }
    auto* layer = dynamic_cast<const KMLayer*>(item);
    KMModel* canvas = layer ? layer->model() : nullptr;
    const int canvasRow = canvas ? m_rowOfCanvas.value(canvas, -1) : -1;
    if (canvasRow < 0 || m_canvases.at(canvasRow).get() != canvas)
        return {};
    // The search runs over the stored count, not the controller's current one, so the index
    // returned lies within the rows the view knows.
    const int count = m_childCounts.at(canvasRow);
    for (int row = 0; row < count; ++row)
        if (m_controller->childOfItem(row, canvas) == item)
            return createIndex(row, 0, idOfCanvasRow(canvasRow));
    return {};
}

QModelIndex KMCanvasOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid())
        return row < m_canvases.size() ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    // A nonzero id marks the parent as a layer, and layers have no children.
    if (parent.internalId() != 0 || parent.row() >= m_childCounts.size() || row >= m_childCounts.at(parent.row()))
        return {};
    return createIndex(row, 0, idOfCanvasRow(parent.row()));
}

QModelIndex KMCanvasOutlineModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // The id alone gives the parent's row, so this works even when the layer or its canvas has
    // gone.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int KMCanvasOutlineModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_canvases.size());
    if (parent.internalId() != 0 || parent.row() >= m_childCounts.size())
        return 0;
    return m_childCounts.at(parent.row());
}

int KMCanvasOutlineModel::columnCount(const QModelIndex&) const { return 1; }

QVariant KMCanvasOutlineModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::AccessibleTextRole)
        return {};
    return KMCanvasController::nameForItem(itemForIndex(index));
}

Qt::ItemFlags KMCanvasOutlineModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    if (index.internalId() != 0)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}
