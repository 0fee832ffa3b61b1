// The outline's structure edits: new topics and relatives, indent and outdent, delete, table rows
// and columns, dragging rows out and dropping onto the outline. The view changes no diagram
// itself: each edit goes to the data source, and the rows are read again or adjusted.
#include "window/KMOutlineView.h"

#include "window/KMOutlineCell.h"

#include "canvas/GraphicView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/Subgraph.h"
#include "graphics/TableGroup.h"
#include "layout/KMOutlineNode.h"
#include "text/TextArea.h"

#include "MorvaneShapes.h"

#include "AppKit/EventSource.h"
#include "AppKit/QtEventSource.h"
#include "AppKit/TextView.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr qreal kOutlineDropIndentStep = 15; // points right of a row's indent that make a drop its child
constexpr qreal kOutlineDropScrollSide = 20; // points: the square kept in view around the pointer

qsizetype outlineCellIndex(const KMOutlineCell* cell)
{
    const KMOutlineCell* parent = cell ? cell->parent() : nullptr;
    if (!parent)
        return -1;
    for (qsizetype i = 0; i < parent->children().size(); ++i)
        if (parent->children().at(i).get() == cell)
            return i;
    return -1;
}


} // namespace

KMOutlineNode* KMOutlineView::selectedItem() const
{
    return m_selectedCells.isEmpty() ? nullptr : m_selectedCells.first()->item();
}

// ---- New topics and relatives ----------------------------------------------------------------------

void KMOutlineView::newItemAsChild(qsizetype index, KMOutlineNode* item)
{
    if (!m_editable || !m_dataSource)
        return;
    KMOutlineNode* made = m_dataSource->outlineCreateNewItemAsChildOfItem(this, index, item);
    reloadData();
    if (!made) {
        update();
        return;
    }
    setSelectedItems({made});
    if (UndoManager* undo = m_dataSource->undoManager())
        undo->setActionName(KFLocalizedString(QStringLiteral("Add Item"), QStringLiteral("UndoStrings"), MorvaneShapesBundleIdentifier));
    if (KMOutlineCell* cell = selectedCell()) {
        scrollRectToVisible(cell->frame());
        makeFirstResponder();
        cell->startEditingWithEvent(nullptr);
        if (m_currentEditor)
            m_currentEditor->selectAll();
    }
    update();
}

void KMOutlineView::newItem()
{
    sortSelectedCells();
    KMOutlineCell* parent = m_rootCell.get();
    qsizetype index = parent ? parent->children().size() : 0;
    if (!m_selectedCells.isEmpty()) {
        KMOutlineCell* last = m_selectedCells.last().get();
        parent = last->parent() ? last->parent() : m_rootCell.get();
        index = outlineCellIndex(last) + 1;
        Graphic* parentGraphic = parent ? parent->objectValue() : nullptr;
        m_preferSubgraph = dynamic_cast<Subgraph*>(parentGraphic) && last->objectValue()
            && last->objectValue()->group() == parentGraphic;
    }
    newItemAsChild(index, parent ? parent->item() : nullptr);
    m_preferSubgraph = false;
}

void KMOutlineView::newItemBeforeSelection()
{
    sortSelectedCells();
    KMOutlineCell* parent = m_rootCell.get();
    qsizetype index = 0;
    if (!m_selectedCells.isEmpty()) {
        KMOutlineCell* first = m_selectedCells.first().get();
        parent = first->parent() ? first->parent() : m_rootCell.get();
        index = std::max<qsizetype>(outlineCellIndex(first), 0);
        Graphic* parentGraphic = parent ? parent->objectValue() : nullptr;
        m_preferSubgraph = dynamic_cast<Subgraph*>(parentGraphic) && first->objectValue()
            && first->objectValue()->group() == parentGraphic;
    }
    newItemAsChild(index, parent ? parent->item() : nullptr);
    m_preferSubgraph = false;
}

void KMOutlineView::contextAddItem()
{
    setSelectedItems({});
    newItem();
}

QList<KMOutlineNode*> KMOutlineView::addChildrenToItems(const QList<KMOutlineNode*>& items)
{
    QList<KMOutlineNode*> made;
    if (!m_dataSource)
        return made;
    for (KMOutlineNode* item : items)
        if (KMOutlineNode* node = m_dataSource->outlineCreateNewItemAsChildOfItem(this, item ? item->children().size() : 0, item))
            made.append(node);
    return made;
}

QList<KMOutlineNode*> KMOutlineView::addSiblingsToItems(const QList<KMOutlineNode*>& items)
{
    QList<KMOutlineNode*> made;
    if (!m_dataSource)
        return made;
    for (KMOutlineNode* item : items) {
        KMOutlineNode* parent = item ? item->parentNode() : nullptr;
        if (!parent)
            continue;
        m_preferSubgraph = dynamic_cast<Subgraph*>(parent->graphic()) != nullptr;
        // The root node stands for the top level, which the data source knows as no item.
        KMOutlineNode* parentItem = parent->graphic() || parent->parentNode() ? parent : nullptr;
        if (KMOutlineNode* node = m_dataSource->outlineCreateNewItemAsChildOfItem(this, item->indexInParent() + 1, parentItem))
            made.append(node);
        m_preferSubgraph = false;
    }
    return made;
}

QList<KMOutlineNode*> KMOutlineView::addAuntsToItems(const QList<KMOutlineNode*>& items)
{
    QList<KMOutlineNode*> made;
    if (!m_dataSource)
        return made;
    for (KMOutlineNode* item : items) {
        KMOutlineNode* parent = item ? item->parentNode() : nullptr;
        KMOutlineNode* grandparent = parent ? parent->parentNode() : nullptr;
        if (!parent || !grandparent)
            continue;
        KMOutlineNode* parentItem = grandparent->graphic() || grandparent->parentNode() ? grandparent : nullptr;
        if (KMOutlineNode* node = m_dataSource->outlineCreateNewItemAsChildOfItem(this, parent->indexInParent() + 1, parentItem))
            made.append(node);
    }
    return made;
}

QList<KMOutlineNode*> KMOutlineView::addSpousesToItems(const QList<KMOutlineNode*>& items)
{
    QList<KMOutlineNode*> made;
    if (!m_dataSource)
        return made;
    for (KMOutlineNode* item : items)
        if (KMOutlineNode* node = m_dataSource->outlineCreateSpouseOfItem(this, item))
            made.append(node);
    return made;
}

QList<KMOutlineNode*> KMOutlineView::addParentsToItems(const QList<KMOutlineNode*>& items)
{
    QList<KMOutlineNode*> made;
    if (!m_dataSource)
        return made;
    for (KMOutlineNode* item : items)
        if (KMOutlineNode* node = m_dataSource->outlineCreateParentOfItem(this, item))
            made.append(node);
    return made;
}

void KMOutlineView::updateSelectionAndEdit(const QList<KMOutlineNode*>& items)
{
    reloadData();
    QList<KMOutlineNode*> shown;
    for (const KMOutlineNode* item : items)
        if (KMOutlineCell* cell = item ? visibleCellForGraphic(item->graphic()) : nullptr)
            shown.append(cell->item());
    setSelectedItems(shown);
    if (shown.size() == 1)
        if (KMOutlineCell* cell = selectedCell()) {
            makeFirstResponder();
            cell->startEditingWithEvent(nullptr);
            if (m_currentEditor)
                m_currentEditor->selectAll();
        }
}

void KMOutlineView::addChild()
{
    if (const QList<KMOutlineNode*> items = selectedItems(); !items.isEmpty())
        updateSelectionAndEdit(addChildrenToItems(items));
}

void KMOutlineView::addSibling()
{
    if (const QList<KMOutlineNode*> items = selectedItems(); !items.isEmpty())
        updateSelectionAndEdit(addSiblingsToItems(items));
}

void KMOutlineView::addAunt()
{
    if (const QList<KMOutlineNode*> items = selectedItems(); !items.isEmpty())
        updateSelectionAndEdit(addAuntsToItems(items));
}

void KMOutlineView::addSpouse()
{
    if (const QList<KMOutlineNode*> items = selectedItems(); !items.isEmpty())
        updateSelectionAndEdit(addSpousesToItems(items));
}

void KMOutlineView::addParent()
{
    if (const QList<KMOutlineNode*> items = selectedItems(); !items.isEmpty())
        updateSelectionAndEdit(addParentsToItems(items));
}

// ---- Indent and outdent ----------------------------------------------------------------------------

void KMOutlineView::insertTab()
{
    if (!m_dataSource || !m_editable)
        return;
    m_isIndenting = true;
    sortSelectedCells();
    const QList<Ref<KMOutlineCell>> selected = m_selectedCells;
    for (const Ref<KMOutlineCell>& cell : selected) {
        KMOutlineCell* parent = cell->parent();
        const qsizetype i = outlineCellIndex(cell.get());
        if (!parent || i <= 0)
            continue;
        const Ref<KMOutlineCell> before = parent->children().at(i - 1);
        before->setExpanded(true);
        updateVisibleCells();
        cell->moveToParent(before.get(), -1);
        m_dataSource->outlineParentItemMoveChildrenToNewParentItemBeforeIndex(this, parent->item(), {cell->item()}, before->item(), -1);
    }
    updateVisibleCells();
    updateOutlineSize();
    m_dataSource->outlineEndMove(this);
    update();
    if (UndoManager* undo = m_dataSource->undoManager())
        undo->setActionName(KFLocalizedString(QStringLiteral("Indent"), QStringLiteral("UndoStrings"), MorvaneShapesBundleIdentifier));
    m_isIndenting = false;
}

void KMOutlineView::insertBacktab()
{
    if (!m_dataSource || !m_editable)
        return;
    sortSelectedCells();
    QList<KMOutlineCell*> cells;
    for (const Ref<KMOutlineCell>& cell : m_selectedCells)
        cells.append(cell.get());
    const QList<KMOutlineCell*> top = filterChildren(cells);
    QList<KMOutlineNode*> moving;
    KMOutlineCell* group = nullptr;
    auto moveGroup = [&](KMOutlineCell* parent) {
        KMOutlineCell* grandparent = parent->parent();
        m_dataSource->outlineParentItemMoveChildrenToNewParentItemBeforeIndex(this, parent->item(), moving, grandparent->item(),
                                                                              (parent->item() ? parent->item()->indexInParent() : -1) + 1);
    };
    for (KMOutlineCell* cell : top) {
        KMOutlineCell* parent = cell->parent();
        KMOutlineCell* grandparent = parent ? parent->parent() : nullptr;
        if (parent != group) {
            if (!moving.isEmpty() && group)
                moveGroup(group);
            moving.clear();
            group = parent;
        }
        if (grandparent) {
            const Ref<KMOutlineCell> held(cell);
            cell->moveToParent(grandparent, outlineCellIndex(parent) + 1);
            moving.append(cell->item());
        }
    }
    if (!moving.isEmpty() && group && group->item()) {
        // The last group's following siblings become children of the topic before them.
        KMOutlineNode* groupItem = group->item();
        for (qsizetype m = 0; m < moving.size(); ++m) {
            KMOutlineNode* item = moving.at(m);
            const qsizetype at = item ? item->indexInParent() : -1;
            if (at < 0 || item->parentNode() != groupItem)
                continue;
            QList<KMOutlineNode*> following;
            for (qsizetype j = at + 1; j < groupItem->children().size(); ++j) {
                KMOutlineNode* next = groupItem->children().at(j).get();
                if (moving.contains(next))
                    break;
                following.append(next);
            }
            if (!following.isEmpty())
                m_dataSource->outlineParentItemMoveChildrenToNewParentItem(this, groupItem, following, item);
        }
        moveGroup(group);
    }
    reloadData();
    updateOutlineSize();
    m_dataSource->outlineEndMove(this);
    update();
    if (UndoManager* undo = m_dataSource->undoManager())
        undo->setActionName(KFLocalizedString(QStringLiteral("Outdent"), QStringLiteral("UndoStrings"), MorvaneShapesBundleIdentifier));
}

// ---- Delete ----------------------------------------------------------------------------------------

void KMOutlineView::deleteSelection()
{
    if (m_selectedCells.isEmpty() || !m_dataSource)
        return;
    endEditing();
    sortSelectedCells();
    const qsizetype first = rowForCell(m_selectedCells.first().get());
    m_dataSource->outlineDeleteItems(this, selectedItems());
    const QList<Ref<KMOutlineCell>> selected = m_selectedCells;
    QList<Ref<KMOutlineCell>> dropped;
    for (const Ref<KMOutlineCell>& cell : selected) {
        dropped.append(cell);
        if (!cell->isExpanded() || dynamic_cast<Subgraph*>(cell->objectValue()))
            for (KMOutlineCell* descendant : cell->descendentCells())
                dropped.append(Ref<KMOutlineCell>(descendant));
    }
    for (const Ref<KMOutlineCell>& cell : dropped) {
        cell->moveToParent(nullptr, -1);
        cell->setSelected(false);
        m_allCells.removeAll(cell);
    }
    m_selectedCells.clear();
    updateVisibleCells();
    if (!m_visibleCells.isEmpty()) {
        qsizetype row = first == 0 ? 0 : first - 1;
        if (row >= m_visibleCells.size())
            row = m_visibleCells.size() - 1;
        addCellToSelection(m_visibleCells.at(row).get());
    } else {
        notifySelectionChanged();
    }
    update();
}

// ---- Table rows and columns ------------------------------------------------------------------------

void KMOutlineView::insertTableRow()
{
    Graphic* edited = m_editingCell ? m_editingCell->editingGraphic() : nullptr;
    auto* table = edited ? dynamic_cast<TableGroup*>(edited->group()) : nullptr;
    if (!table)
        return;
    const TableGroupCellBounds bounds = table->tableBoundsOfGraphic(edited);
    const Ref<KMOutlineCell> editing(m_editingCell);
    table->duplicateRow(bounds.rowEnd - 1);
    Graphic* target = table->graphicAtRow(bounds.rowEnd, bounds.columnBegin);
    const Ref<Graphic> held(target);
    reloadData();
    QList<TextArea*> texts;
    if (target)
        target->addText(texts);
    if (!texts.isEmpty())
        if (KMOutlineCell* cell = selectedCell())
            cell->editTextArea(texts.last());
}

void KMOutlineView::insertTableColumn()
{
    Graphic* edited = m_editingCell ? m_editingCell->editingGraphic() : nullptr;
    auto* table = edited ? dynamic_cast<TableGroup*>(edited->group()) : nullptr;
    if (!table)
        return;
    const TableGroupCellBounds bounds = table->tableBoundsOfGraphic(edited);
    table->duplicateColumn(bounds.columnEnd - 1);
    Graphic* target = table->graphicAtRow(bounds.rowBegin, bounds.columnEnd);
    const Ref<Graphic> held(target);
    reloadData();
    QList<TextArea*> texts;
    if (target)
        target->addText(texts);
    if (!texts.isEmpty())
        if (KMOutlineCell* cell = selectedCell())
            cell->editTextArea(texts.last());
}

// ---- Dragging rows out -----------------------------------------------------------------------------

bool KMOutlineView::dragSelectedCells(const Event& event)
{
    KMOutlineCell* hit = hitCell(event.locationInView);
    if (!hit || !m_dataSource)
        return false;
    const Ref<KMOutlineCell> held(hit);
    sortSelectedCells();
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    m_dataSource->outlineCopyItemsToPasteboard(this, selectedItems(), pasteboard);
    m_draggingIndent = float(hit->indentLevel());
    if (m_dragRunner) {
        m_dragRunner(pasteboard);
    } else {
        // The image is the row drawn alone, flipped, its frame moved to the top for the drawing.
        const QRectF frame = hit->frame();
        QImage image(frame.size().toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            hit->setFrame(QRectF(0, 0, frame.width(), frame.height()));
            hit->drawRect(painter, QRectF(QPointF(), frame.size()), nullptr);
            hit->setFrame(frame);
        }
        auto* drag = new QDrag(this);
        drag->setMimeData(pasteboard.mimeDataCopy());
        drag->setPixmap(QPixmap::fromImage(image));
        drag->setHotSpot((event.locationInView - frame.topLeft()).toPoint());
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    }
    // The drag is over: the view's own drag no longer names a drop place.
    m_dragTargetCell = nullptr;
    m_dragChildIndex = -1;
    update();
    return true;
}

// ---- Drops -----------------------------------------------------------------------------------------

int KMOutlineView::dragOperationForDraggingInfo(const DraggingInfo& info) const
{
    if (!documentIsEditable() || !m_dataSource)
        return DragOperationNone;
    const QString type = info.pasteboard.availableTypeFromArray(m_dataSource->outlineAcceptedPasteboardTypes(const_cast<KMOutlineView*>(this)));
    if (type.isEmpty())
        return DragOperationNone;
    if (type == QLatin1String("PrivateKMOutlineDrag")) {
        if (!info.source)
            return DragOperationNone;
        if (info.source != this)
            return DragOperationCopy;
    } else if (type == QLatin1String("KOXMLItemPboardType")) {
        return DragOperationCopy;
    }
    return info.modifiers.testFlag(ModifierFlag::Option) ? DragOperationCopy : DragOperationMove;
}

void KMOutlineView::updateDragTarget(const DraggingInfo& info)
{
    if (!documentIsEditable() || !m_dataSource)
        return;
    const bool privateDrag = info.pasteboard.availableTypeFromArray(m_dataSource->outlineAcceptedPasteboardTypes(this))
        == QLatin1String("PrivateKMOutlineDrag");
    if (privateDrag && !info.source)
        return;
    const QPointF drop = info.location;
    scrollRectToVisible(QRectF(drop.x() - kOutlineDropScrollSide / 2, drop.y() - kOutlineDropScrollSide / 2, kOutlineDropScrollSide,
                               kOutlineDropScrollSide));
    if (!rect().contains(drop.toPoint())) {
        m_dragTargetCell = nullptr;
        update();
        return;
    }
    // The probe: the middle of the view, at the top edge of the dragged image.
    const QPointF probe(width() / 2.0, info.imageLocation.y());
    const qreal x = info.imageLocation.x() + m_draggingIndent;
    KMOutlineCell* cell = hitCell(probe);
    if (!cell && !m_visibleCells.isEmpty() && probe.y() > m_visibleCells.last()->frame().bottom())
        cell = m_visibleCells.last().get();
    if (privateDrag)
        while (cell && cell->isSelected()) {
            const qsizetype row = rowForCell(cell);
            cell = row > 0 ? m_visibleCells.at(row - 1).get() : nullptr;
        }
    if (cell) {
        if (cell->indentLevel() + kOutlineDropIndentStep > x) {
            KMOutlineCell* row = cell;
            while (x <= row->indentLevel() && row->parent() && row->parent() != m_rootCell.get())
                row = row->parent();
            m_dragTargetCell = row->parent() ? row->parent() : m_rootCell.get();
            m_dragChildIndex = outlineCellIndex(row) + 1;
        } else {
            m_dragTargetCell = cell;
            m_dragChildIndex = 0;
        }
    } else if (probe.y() < 0) {
        m_dragTargetCell = m_rootCell.get();
        m_dragChildIndex = 0;
    } else {
        m_dragTargetCell = nullptr;
        m_dragChildIndex = -1;
    }
    update();
}

void KMOutlineView::concludeDragOperation(const DraggingInfo& info)
{
    KMOutlineCell* target = m_dragTargetCell;
    KMOutlineNode* parent = target && target != m_rootCell.get() ? target->item() : nullptr;
    m_dragTargetCell = nullptr;
    const int operation = dragOperationForDraggingInfo(info);
    const qsizetype index = m_dragChildIndex;
    if (index == -1 || !m_dataSource || operation == DragOperationNone) {
        update();
        return;
    }
    m_dataSource->outlinePasteItemsFromPasteboard(this, info.pasteboard, parent, index, operation);
    if (operation == DragOperationMove && info.source == this)
        m_dataSource->outlineDeleteItems(this, selectedItems());
    reloadData();
}

bool KMOutlineView::isCellValidTarget(const KMOutlineCell* cell) const
{
    for (const KMOutlineCell* c = cell; c; c = c->parent())
        if (c->isSelected())
            return false;
    return true;
}

KMOutlineView::DraggingInfo KMOutlineView::draggingInfoForEvent(const QDropEvent* event) const
{
    DraggingInfo info{Pasteboard::pasteboardForMimeData(event->mimeData()), event->position(), event->position(), QSizeF(),
                      nullptr, QtEventSource::modifierFlagsFromQt(event->modifiers())};
    // Drags of this process name their source; a drag from another program has none.
    if (QObject* source = event->source())
        info.source = source;
    return info;
}

void KMOutlineView::dragEnterEvent(QDragEnterEvent* event)
{
    const DraggingInfo info = draggingInfoForEvent(event);
    updateDragTarget(info);
    if (dragOperationForDraggingInfo(info) != DragOperationNone)
        event->acceptProposedAction();
    else
        event->ignore();
}

void KMOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    const DraggingInfo info = draggingInfoForEvent(event);
    updateDragTarget(info);
    const int operation = dragOperationForDraggingInfo(info);
    if (operation == DragOperationNone) {
        event->ignore();
        return;
    }
    event->setDropAction(operation == DragOperationCopy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void KMOutlineView::dragLeaveEvent(QDragLeaveEvent* event)
{
    Q_UNUSED(event);
    m_dragTargetCell = nullptr;
    update();
}

void KMOutlineView::dropEvent(QDropEvent* event)
{
    const DraggingInfo info = draggingInfoForEvent(event);
    const int operation = dragOperationForDraggingInfo(info);
    if (operation == DragOperationNone) {
        event->ignore();
        return;
    }
    event->setDropAction(operation == DragOperationCopy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
    concludeDragOperation(info);
}

// ---- Clipboard -------------------------------------------------------------------------------------

void KMOutlineView::copy()
{
    if (m_selectedCells.isEmpty() || !m_dataSource)
        return;
    Pasteboard pasteboard = Pasteboard::generalPasteboard();
    // The graphics go first, as the canvas copies them; the outliner items join them.
    if (GraphicView* canvasView = m_delegate ? m_delegate->inspectingGraphicView() : nullptr)
        canvasView->copy();
    else
        pasteboard.declareTypes({});
    m_dataSource->handleCopyToPasteboard(pasteboard);
}

void KMOutlineView::paste()
{
    if (!m_dataSource || !m_editable || !documentIsEditable())
        return;
    const Pasteboard pasteboard = Pasteboard::generalPasteboard();
    if (pasteboard.availableTypeFromArray({QStringLiteral("KOXMLItemPboardType")}).isEmpty())
        return;
    sortSelectedCells();
    KMOutlineNode* parent = nullptr;
    qsizetype index = m_rootCell ? m_rootCell->children().size() : 0;
    if (!m_selectedCells.isEmpty()) {
        KMOutlineCell* last = m_selectedCells.last().get();
        parent = last->parent() && last->parent() != m_rootCell.get() ? last->parent()->item() : nullptr;
        index = outlineCellIndex(last) + 1;
    }
    const QList<KMOutlineNode*> made = m_dataSource->outlinePasteItemsFromPasteboard(this, pasteboard, parent, index, DragOperationCopy);
    reloadData();
    setSelectedItems(made);
    if (UndoManager* undo = m_dataSource->undoManager())
        undo->setActionName(KFLocalizedString(QStringLiteral("Paste"), QStringLiteral("UndoStrings"), MorvaneShapesBundleIdentifier));
}
