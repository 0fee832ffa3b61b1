// Arranging the favourite stencils by dragging rows of the stencil browser's outline: the rows
// travel as the stencil list's XML elements, and a drop into the favourites (or a folder in them)
// adds fresh items read back from that text, moving the dragged favourites or copying.
#include "stencils/KMResourceController.h"

#include "stencils/KMResourceOutlineView.h"
#include "stencils/KMStencilBrowserMessage.h"
#include "stencils/KMStencilCategoryStencilReference.h"
#include "stencils/KMStencilManager.h"
#include "stencils/KMStencilReferenceAlias.h"

#include "document/KMStencilReference.h"

#include "AppKit/Pasteboard.h"
#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/KFXMLDocument.h"

#include <QMimeData>
#include <QTreeWidgetItem>

// Carries the XML texts from which acceptDrop builds the new items. validateDrop needs only the
// helper type beside it, which holds the count, the row numbers and the operation, so judging a
// drop parses no stencil.
const QString KMResourceController::StencilDragPboardType = QStringLiteral("StencilDragPboard");
const QString KMResourceController::StencilHelperDragPboardType = QStringLiteral("StencilHelperDragPboard");

namespace {

// The most items one drag carries: a selection of the whole library is far less.
constexpr qsizetype kMaxDraggedItems = 10000;
const QString kCountKey = QStringLiteral("count");
const QString kMoveIndexesKey = QStringLiteral("moveIndexes");
const QString kDragOperationKey = QStringLiteral("dragOperation");

// Looks for this very object, not an equal one, through folders within folders. Nesting beyond
// kMaxScanDepth is not searched, so an item that deep counts as no favourite.
bool isInFavorites(const KMResourceItemList& favorites, const KMResourceItem* item, int depth = 0)
{
    if (depth > KMStencilCategory::kMaxScanDepth)
        return false;
    for (const Ref<KMResourceItem>& entry : favorites) {
        if (entry.get() == item)
            return true;
        if (auto* folder = dynamic_cast<const KMStencilCategory*>(entry.get()))
            if (isInFavorites(folder->children(), item, depth + 1))
                return true;
    }
    return false;
}

// The texts a dragged item adds to the drag, in order.
void appendDragTexts(const KMResourceItem* item, QStringList& texts)
{
    if (!item || dynamic_cast<const KMStencilBrowserMessage*>(item))
        return;
    // An alias travels as the stencil it refers to, and only when that has a location. The return
    // in either case keeps an alias out of the tests below.
    if (auto* alias = dynamic_cast<const KMStencilReferenceAlias*>(item)) {
        if (KMStencilReference* stencil = alias->stencilReference(); stencil && !stencil->locationAsString().isEmpty())
            texts.append(KMStencilManager::xmlTextOfElement(stencil->xmlElement()));
        return;
    }
    if (dynamic_cast<const KMStencilCategory*>(item)) {
        texts.append(KMStencilManager::xmlTextOfElement(item->xmlElement()));
        return;
    }
    if (dynamic_cast<const KMStencilCategoryStencilReference*>(item) && !item->locationAsString().isEmpty())
        texts.append(KMStencilManager::xmlTextOfElement(item->xmlElement()));
}

} // namespace

QMimeData* KMResourceController::mimeDataForOutlineRows(KMResourceOutlineView* outline, const QList<QTreeWidgetItem*>& rows)
{
    return outline == m_outline ? outlineMimeDataForRows(rows) : nullptr;
}

// Answers null when no row has anything to carry. Besides building the data it records the drag in
// m_dragData and m_draggedRows, on which validateDrop and acceptDrop rely to recognise a move.
QMimeData* KMResourceController::outlineMimeDataForRows(const QList<QTreeWidgetItem*>& rows)
{
    // In the order the rows show.
    QList<std::pair<int, QTreeWidgetItem*>> ordered;
    for (QTreeWidgetItem* row : rows)
        ordered.append({m_outline->rowForItem(row), row});
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList texts;
    QVariantList moveIndexes;
    QHash<int, Ref<KMResourceItem>> dragged;
    bool allFavorites = true;
    const KMResourceItemList favorites = m_manager.favoriteStencilList();
    for (const auto& [rowNumber, row] : ordered) {
        KMResourceItem* item = itemForRow(row);
        // A row counts only if it left a non-empty text behind. With two texts before, an item
        // that adds just an empty one is back at two after removeAll, and so is neither a move
        // candidate nor a reason to copy.
        const qsizetype before = texts.size();
        appendDragTexts(item, texts);
        texts.removeAll(QString());
        if (texts.size() == before)
            continue;
        if (isInFavorites(favorites, item)) {
            moveIndexes.append(qint64(rowNumber));
            dragged.insert(rowNumber, Ref<KMResourceItem>(item));
        } else {
            // One item from outside the favourites turns the whole drag into a copy.
            allFavorites = false;
        }
    }
    if (texts.isEmpty())
        return nullptr;
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard.declareTypes({StencilDragPboardType, StencilHelperDragPboardType});
    pasteboard.setPropertyList(QVariant(texts), StencilDragPboardType);
    // dragInfoOf accepts numbers only as LongLong, hence the qint64 casts.
    pasteboard.setPropertyList(QVariantMap{{kCountKey, qint64(texts.size())},
                                           {kMoveIndexesKey, moveIndexes},
                                           {kDragOperationKey, qint64(allFavorites ? kDragOperationMove : kDragOperationCopy)}},
                               StencilHelperDragPboardType);
    QMimeData* data = pasteboard.mimeDataCopy();
    // Moves are honoured only for this very drag: another program's data, or an old drag's, names
    // rows it knows nothing of.
    m_dragData = data;
    m_draggedRows = dragged;
    return data;
}

QList<Ref<KFObject>> KMResourceController::itemsFromDragData(const QMimeData* data) const
{
    QList<Ref<KFObject>> items;
    if (!data)
        return items;
    const QVariant texts = Pasteboard::pasteboardForMimeData(data).propertyListForType(StencilDragPboardType);
    if (texts.typeId() != QMetaType::QVariantList)
        return items;
    for (const QVariant& text : texts.toList()) {
        // The limit counts items made, not texts read, so entries skipped below do not use it up.
        if (items.size() >= kMaxDraggedItems)
            break;
        if (text.typeId() != QMetaType::QString)
            continue;
        if (Ref<KMResourceItem> item = KMStencilManager::objectForXMLString(text.toString()))
            items.append(Ref<KFObject>(item.get()));
    }
    return items;
}

bool KMResourceController::canDropAtItem(const KMResourceItem* item) const
{
    return item && (item == m_manager.favoritesSourceList().get() || isInFavorites(m_manager.favoriteStencilList(), item));
}

namespace {

// The defaults stand in for missing or malformed entries: a count of 0 refuses the drop, and the
// operation is a copy unless a move is stated.
struct DragInfo {
    qint64 count = 0;
    QList<int> moveIndexes;
    int operation = KMResourceController::kDragOperationCopy;
};

DragInfo dragInfoOf(const QMimeData* data)
{
    DragInfo info;
    const QVariant helper =
        data ? Pasteboard::pasteboardForMimeData(data).propertyListForType(KMResourceController::StencilHelperDragPboardType) : QVariant();
    if (helper.typeId() != QMetaType::QVariantMap)
        return info;
    const QVariantMap map = helper.toMap();
    if (map.value(kCountKey).typeId() == QMetaType::LongLong)
        info.count = map.value(kCountKey).toLongLong();
    if (map.value(kDragOperationKey).typeId() == QMetaType::LongLong
        && map.value(kDragOperationKey).toLongLong() == KMResourceController::kDragOperationMove)
        info.operation = KMResourceController::kDragOperationMove;
    // Clamping comes before the narrowing to int: 5000000000 becomes INT_MAX instead of wrapping
    // to an unrelated row number, and negatives become -1.
    if (map.value(kMoveIndexesKey).typeId() == QMetaType::QVariantList)
        for (const QVariant& index : map.value(kMoveIndexesKey).toList())
            if (index.typeId() == QMetaType::LongLong && info.moveIndexes.size() < kMaxDraggedItems)
                info.moveIndexes.append(int(std::clamp<qint64>(index.toLongLong(), -1, INT_MAX)));
    return info;
}

} // namespace

// Answers the operation a drop would perform, or 0 to refuse it, and changes nothing, so
// acceptDrop can ask it again.
int KMResourceController::validateDrop(const QMimeData* data, KMResourceItem* item, int, bool copyOnly) const
{
    if (!canDropAtItem(item) || !dynamic_cast<KMStencilCategory*>(item))
        return 0;
    const DragInfo info = dragInfoOf(data);
    // Null data ends here too, before it could equal an unset m_dragData below.
    if (info.count <= 0)
        return 0;
    // The favourites being moved: a folder can go neither onto itself nor into one of its own.
    KMResourceItemList moved;
    if (data == m_dragData)
        for (int row : info.moveIndexes)
            if (const Ref<KMResourceItem> original = m_draggedRows.value(row))
                moved.append(original);
    // This holds for copies as well, since moveIndexes lists the dragged favourites whatever the
    // operation.
    if (!moved.isEmpty() && KMStencilManager::isCategoryChildOf(item, moved))
        return 0;
    if (copyOnly || data != m_dragData)
        return kDragOperationCopy;
    return info.operation;
}

bool KMResourceController::acceptDrop(const QMimeData* data, KMResourceItem* item, int childIndex, bool copyOnly)
{
    auto* target = dynamic_cast<KMStencilCategory*>(item);
    const int operation = validateDrop(data, item, childIndex, copyOnly);
    if (!target || operation == 0)
        return false;
    const QList<Ref<KFObject>> dropped = itemsFromDragData(data);
    // The originals of moved favourites, by identity: only rows that still show what was dragged.
    KMResourceItemList originals;
    if (operation == kDragOperationMove && data == m_dragData) {
        // Done before inserting, because the row numbers describe the outline as it stood when the
        // drag began. An original whose row now shows another item is not removed, so it ends up
        // copied.
        for (int row : dragInfoOf(data).moveIndexes) {
            const Ref<KMResourceItem> original = m_draggedRows.value(row);
            if (original && m_outline && itemForRow(m_outline->itemAtRow(row)) == original.get())
                originals.append(original);
        }
    }
    // A negative index puts the items at the front. Later items follow the first in order: index 2
    // with three items fills 2, 3 and 4.
    qsizetype index = childIndex < 0 ? 0 : childIndex;
    for (const Ref<KFObject>& object : dropped) {
        Ref<KMResourceItem> added(static_cast<KMResourceItem*>(object.get()));
        if (target == m_manager.favoritesSourceList().get())
            m_manager.addItemAtIndex(added, index);
        else
            target->addChildAtIndex(added, index);
        ++index;
    }
    // The drag is over: the same data dropped again would count as foreign and only be copied.
    m_dragData = nullptr;
    m_draggedRows.clear();
    // The originals go last because the index was counted with them in place. Dragging A to index
    // 2 of A, B, C gives A, B, A, C and then B, A, C; with A removed first, index 2 would fall
    // after C. Removal goes by the noted objects, so the fresh A stays.
    if (!originals.isEmpty())
        m_manager.removeItems(originals);
    if (dropped.isEmpty())
        return true;
    if (originals.isEmpty())
        NotificationCenter::defaultCenter().post(KMStencilManager::StencilCategoryListHasChangedNotification);
    updateStencilListsForItem(m_manager.favoritesSourceList().get());
    // Comes after the list update, so that the selection is applied to the current rows.
    selectStencils(selectedStencils());
    return true;
}

// Only the browser's own outline is served; for another one the answer is 0, a refusal.
int KMResourceController::validateOutlineDrop(KMResourceOutlineView* outline, const QMimeData* data, QTreeWidgetItem* row,
                                              int childIndex, bool copyOnly)
{
    return outline == m_outline ? validateDrop(data, itemForRow(row), childIndex, copyOnly) : 0;
}

bool KMResourceController::acceptOutlineDrop(KMResourceOutlineView* outline, const QMimeData* data, QTreeWidgetItem* row,
                                             int childIndex, bool copyOnly)
{
    return outline == m_outline && acceptDrop(data, itemForRow(row), childIndex, copyOnly);
}
