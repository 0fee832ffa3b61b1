// Copying topics (the private drag of rows and the outliner items, the latter made on demand)
// and pasting or dropping them. Both types can come from any program: the private numbers are
// looked up only among the items of the drag in progress, and pasted outliner XML is read with
// no network, no entities and a bounded size.
#include "window/KMOutlineSidebarController.h"

#include "window/KMOutlineView.h"

#include "canvas/GraphicView.h"
#include "export/KMKytoOutlinerExportFilter.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"
#include "graphics/SolidGraphic.h"
#include "layout/KMOutlineNode.h"
#include "layout/KMOutlinerXMLConverter.h"
#include "layout/LayoutManager.h"
#include "text/TextArea.h"

#include "AppKit/Pasteboard.h"
#include "Foundation/AttributedString.h"

#include <QApplication>
#include <QRandomGenerator>

namespace {

// Compared for equality with the drop's operation, not tested as a bit: exactly 16 moves the
// dragged rows, while 17 or 0 goes to the copying branch.
constexpr int kOutlineDragOperationMove = 16;

} // namespace

// Fills m_draggedItems, whose order gives each private number its meaning, so the list must stay
// as it is until the drop has been resolved. Null entries are left out before numbering, which
// keeps positions free of gaps. With a base of 5000000000000 and three items, the numbers end in
// 0, 1 and 2, and resolveDraggedNumbers gets the position back by subtracting the base.
void KMOutlineSidebarController::outlineCopyItemsToPasteboard(KMOutlineView* view, const QList<KMOutlineNode*>& items,
                                                              Pasteboard& pasteboard)
{
    Q_UNUSED(view);
    m_draggedItems.clear();
    for (KMOutlineNode* item : items)
        if (item)
            m_draggedItems.append(Ref<KMOutlineNode>(item));
    // Numbers that stand for nothing outside this drag: a random base, plus each item's position.
    m_dragNumberBase = QRandomGenerator::global()->bounded(quint64(1) << 40, quint64(1) << 52);
    // Stored as signed 64-bit values because resolveDraggedNumbers accepts no other number type.
    // The base stays below 2^52, so adding a position cannot overflow.
    QVariantList numbers;
    for (qsizetype i = 0; i < m_draggedItems.size(); ++i)
        numbers.append(qint64(m_dragNumberBase + quint64(i)));
    pasteboard.declareTypes({PrivateKMOutlineDrag, KOXMLItemPboardType});
    pasteboard.setPropertyList(numbers, PrivateKMOutlineDrag);
    // The provider keeps its own list of references, so the outliner data can still be made after
    // m_draggedItems has been cleared or refilled. The nodes themselves are shared, so the export
    // shows them as they are when the data is asked for.
    const QList<Ref<KMOutlineNode>> copied = m_draggedItems;
    pasteboard.setDataProvider(KOXMLItemPboardType, [this, copied] {
        // The exporter reads its items from m_draggedItems, so the saved list is swapped in for
        // the call and the current one put back. Without the restore, a late request would replace
        // the items of a newer drag and its numbers would name the wrong rows.
        const QList<Ref<KMOutlineNode>> saved = m_draggedItems;
        m_draggedItems = copied;
        const QByteArray data = outlinerDataForDraggedItems();
        m_draggedItems = saved;
        return data;
    });
}

// Exports m_draggedItems without writing a topic twice when its ancestor is also in the list. For
// A, its child A1 and then B, only A and B are handed to the filter, since A brings A1 along. The
// check looks only at items met earlier, so it relies on ancestors coming before their
// descendants.
QByteArray KMOutlineSidebarController::outlinerDataForDraggedItems() const
{
    QList<Ref<KMOutlineNode>> kept;
    QSet<const KMOutlineNode*> covered;
    for (const Ref<KMOutlineNode>& item : m_draggedItems) {
        if (covered.contains(item.get()))
            continue;
        kept.append(item);
        QList<KMOutlineNode*> descendants;
        item->addAllChildrenToArray(descendants);
        for (const KMOutlineNode* descendant : descendants)
            covered.insert(descendant);
    }
    return KMKytoOutlinerExportFilter::kytoOutlinerExportFilter()->dataForNodes(kept);
}

void KMOutlineSidebarController::pasteboardChangedOwner()
{
    // An empty list makes resolveDraggedNumbers refuse every number, so rows left over from an
    // earlier drag can no longer be dropped.
    m_draggedItems.clear();
}

// Turns pasteboard numbers back into nodes, all or nothing: one entry of the wrong type or out of
// range empties the whole result, so a drop is never carried out in part. A repeated number gives
// its node once, at its first place.
QList<KMOutlineNode*> KMOutlineSidebarController::resolveDraggedNumbers(const QVariant& numbers) const
{
    QList<KMOutlineNode*> nodes;
    if (numbers.typeId() != QMetaType::QVariantList)
        return nodes;
    for (const QVariant& number : numbers.toList()) {
        if (number.typeId() != QMetaType::LongLong)
            return {};
        // A negative number becomes a huge unsigned one and fails the upper bound. The lower bound
        // is tested first because the subtraction would otherwise wrap. With three items, base + 2
        // is accepted and base + 3 is refused.
        const quint64 value = quint64(number.toLongLong());
        // A number names an item only when it lies within the current drag's own range.
        if (value < m_dragNumberBase || value - m_dragNumberBase >= quint64(m_draggedItems.size()))
            return {};
        KMOutlineNode* node = m_draggedItems.at(qsizetype(value - m_dragNumberBase)).get();
        if (!nodes.contains(node))
            nodes.append(node);
    }
    return nodes;
}

// Returns false, leaving the pasteboard untouched, unless the focus is in the outline or one of
// its child widgets and the window is active. Only outliner data is written here, at once, with no
// private numbers.
bool KMOutlineSidebarController::handleCopyToPasteboard(Pasteboard& pasteboard)
{
    if (!m_outlineView)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* window = m_outlineView->window();
    if (!focus || !(focus == m_outlineView || m_outlineView->isAncestorOf(focus)) || !window || !window->isActiveWindow())
        return false;
    // m_draggedItems is borrowed to pass the selection to the exporter and emptied again
    // afterwards, so no references to the rows are kept.
    m_draggedItems.clear();
    for (KMOutlineNode* item : m_outlineView->selectedItems())
        if (item)
            m_draggedItems.append(Ref<KMOutlineNode>(item));
    pasteboard.setData(outlinerDataForDraggedItems(), KOXMLItemPboardType);
    m_draggedItems.clear();
    return true;
}

// Builds one topic and then, by recursion, everything under it. Returns null when the node can't
// be made, and its whole subtree is then dropped. New graphics are appended parent first, so the
// caller can select them all together.
KMOutlineNode* KMOutlineSidebarController::addItemsFromColumnDictionary(const QVariantMap& item, KMOutlineNode* parent, qsizetype child,
                                                                        QList<Graphic*>& graphics, int outlineColumn, int notesColumn)
{
    KMOutlineNode* node = createNode(ChildRelation, parent, child, inspectingGraphicView());
    if (!node)
        return nullptr;
    Graphic* graphic = node->graphic();
    const QVariantList cells = item.value(QStringLiteral("Cols")).toList();
    // A row may have fewer cells than there are columns; a missing cell reads as empty text, and
    // the new topic's contents are then left alone.
    const QString text = outlineColumn < cells.size() ? cells.at(outlineColumn).toString() : QString();
    if (!text.isEmpty())
        if (TextArea* area = LayoutManager::firstTextAreaWithContents(graphic))
            area->setContents(text);
    if (graphic)
        graphics.append(graphic);
    // A notesColumn of -1 means the outline names no note column.
    const QString note = notesColumn >= 0 && notesColumn < cells.size() ? cells.at(notesColumn).toString() : QString();
    if (graphic && !note.isEmpty())
        graphic->setNotes(AttributedString(note));
    qsizetype index = 0;
    // The index advances only for children really made, so one that fails leaves no gap before the
    // next.
    for (const QVariant& sub : item.value(QStringLiteral("Children")).toList())
        if (addItemsFromColumnDictionary(sub.toMap(), node, index, graphics, outlineColumn, notesColumn))
            ++index;
    return node;
}

QList<KMOutlineNode*> KMOutlineSidebarController::outlinePasteItemsFromPasteboard(KMOutlineView* view, const Pasteboard& pasteboard,
                                                                                  KMOutlineNode* parent, qsizetype child, int operation)
{
    // Both the canvas view and the model are needed before anything is changed; an empty result
    // means nothing was pasted.
    GraphicView* canvasView = inspectingGraphicView();
    if (!canvasView || !graphModel())
        return {};
    if (!m_rootNode)
        forceUpdate();
    const QString type = pasteboard.availableTypeFromArray(outlineAcceptedPasteboardTypes(view));
    if (type == KOXMLItemPboardType) {
        const QByteArray data = pasteboard.dataForType(type);
        // The size is checked before parsing, so an oversized document costs no parsing work.
        if (data.size() > KMOutlinerXMLConverter::kMaximumDocumentBytes)
            return {};
        KMOutlinerXMLConverter converter;
        const QVariantMap outline = converter.loadXMLRepresentation(data);
        if (outline.isEmpty())
            return {};
        const QString outlineIdentifier = outline.value(QStringLiteral("OutlineColumn")).toString();
        const QString noteIdentifier = outline.value(QStringLiteral("NoteColumn")).toString();
        // Without a matching identifier the text comes from the first column and no notes are
        // read. If the columns are a note column and then the outline column, notesColumn becomes
        // 0 and outlineColumn 1, and a row with cells "n" and "t" gets the text "t" and the note
        // "n".
        int outlineColumn = 0;
        int notesColumn = -1;
        const QVariantList columns = outline.value(QStringLiteral("Columns")).toList();
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QString identifier = columns.at(i).toMap().value(QStringLiteral("Identifier")).toString();
            if (!noteIdentifier.isEmpty() && identifier == noteIdentifier)
                notesColumn = int(i);
            if (!outlineIdentifier.isEmpty() && identifier == outlineIdentifier)
                outlineColumn = int(i);
        }
        QList<Graphic*> graphics;
        QList<KMOutlineNode*> made;
        KMOutlineNode* target = itemOrRoot(parent);
        qsizetype index = child;
        const QVariantList children = outline.value(QStringLiteral("Root Item")).toMap().value(QStringLiteral("Children")).toList();
        for (const QVariant& item : children) {
            if (KMOutlineNode* node = addItemsFromColumnDictionary(item.toMap(), target, index, graphics, outlineColumn, notesColumn)) {
                made.append(node);
                // A negative index is passed on unchanged for each item; only a real position is
                // stepped forward, which keeps the pasted topics in order.
                if (index >= 0)
                    ++index;
            }
        }
        if (KMSelection* selection = canvasView->selection())
            selection->clearAndSelectGraphics(graphics);
        if (m_outlineView)
            m_outlineView->reloadData();
        layoutTheGraphics(graphModel());
        return made;
    }
    if (type != PrivateKMOutlineDrag)
        return {};
    const QList<KMOutlineNode*> dragged = resolveDraggedNumbers(pasteboard.propertyListForType(type));
    if (dragged.isEmpty())
        return {};
    KMOutlineNode* target = itemOrRoot(parent);
    // A row whose direct parent is also dragged is skipped, because it travels inside that parent;
    // moving it separately would flatten the branch.
    if (operation == kOutlineDragOperationMove) {
        for (qsizetype i = dragged.size(); i-- > 0;) {
            KMOutlineNode* item = dragged.at(i);
            KMOutlineNode* itemParent = item->parentNode();
            if (!itemParent || !dragged.contains(itemParent))
                outlineParentItemMoveChildrenToNewParentItemBeforeIndex(view, itemParent, {item}, target, child);
        }
    } else {
        // Maps each dragged row to its copy so the hierarchy can be rebuilt. Dropping A, its child
        // A1 and B at position 2 puts A's copy at 2, A1's copy at the end of A's copy, and B's
        // copy at 3. A child listed before its parent finds no entry and goes to the target
        // instead.
        QHash<const KMOutlineNode*, KMOutlineNode*> copies;
        qsizetype index = child;
        for (KMOutlineNode* item : dragged) {
            KMOutlineNode* made = nullptr;
            if (KMOutlineNode* copiedParent = copies.value(item->parentNode())) {
                made = createNode(ChildRelation, copiedParent, copiedParent->children().size(), canvasView);
            } else {
                made = createNode(ChildRelation, target, index, canvasView);
                if (index >= 0)
                    ++index;
            }
            if (!made)
                continue;
            copies.insert(item, made);
            if (auto* solid = dynamic_cast<SolidGraphic*>(made->graphic()); solid && solid->textArea())
                solid->textArea()->setContents(item->string());
        }
    }
    layoutTheGraphics(graphModel());
    QList<KMOutlineNode*> result;
    for (const Ref<KMOutlineNode>& item : m_draggedItems)
        result.append(item.get());
    return result;
}
