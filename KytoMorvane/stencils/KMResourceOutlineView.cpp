/*
 * A tree widget that paints its own selection as gradient bands and hands menus, delete keys and
 * drag and drop to a delegate. Rows are numbered by their place among the currently expanded
 * items, and selection, menus and bands share that numbering. Painting goes background, bands,
 * then the tree's rows on top, so whatever changes the selection, focus or window activation has
 * to repaint the whole viewport. A drop is first turned into a parent and child index, then
 * validated by the delegate on each move and once more on release before it is accepted.
 */
#include "stencils/KMResourceOutlineView.h"

#include "stencils/KMResourceOutlineViewDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace {

// Grey from 0 (black) to 1 (white), for the bands of an inactive list.
QColor white(qreal level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

} // namespace

KMResourceOutlineView::KMResourceOutlineView(QWidget* parent) : QTreeWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows may differ in height, so each one is measured; the bands take their heights from the
    // measured rectangles.
    setUniformRowHeights(false);
    setIndentation(10);
    setFrameShape(QFrame::NoFrame);
    header()->hide();
    // The bands are drawn whole for every change, never by the row.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Walks the rows from top to bottom with indexBelow, which steps over the children of collapsed
// items. A row number is therefore good only until something is expanded, collapsed, inserted or
// removed. Each call walks the whole list again, so loops should fetch it once.
QList<QTreeWidgetItem*> KMResourceOutlineView::visibleItems() const
{
    QList<QTreeWidgetItem*> items;
    for (QModelIndex index = model()->index(0, 0); index.isValid(); index = indexBelow(index))
        items.append(itemFromIndex(index));
    return items;
}

QTreeWidgetItem* KMResourceOutlineView::itemAtRow(int row) const
{
    const QList<QTreeWidgetItem*> items = visibleItems();
    return row >= 0 && row < items.size() ? items.at(row) : nullptr;
}

int KMResourceOutlineView::rowForItem(const QTreeWidgetItem* item) const
{
    // The cast only lets the pointer be compared with the list's entries; the item is not changed.
    // An item under a collapsed parent gives -1.
    return int(visibleItems().indexOf(const_cast<QTreeWidgetItem*>(item)));
}

int KMResourceOutlineView::numberOfRows() const
{
    return int(visibleItems().size());
}

// Ascending row numbers; a selected item hidden under a collapsed parent is left out.
QList<int> KMResourceOutlineView::selectedRows() const
{
    QList<int> rows;
    const QList<QTreeWidgetItem*> items = visibleItems();
    for (int row = 0; row < items.size(); ++row)
        if (items.at(row)->isSelected())
            rows.append(row);
    return rows;
}

// Row numbers out of range are skipped. Without extend the old selection is replaced, so an empty
// list clears it; with extend the rows are added to it.
void KMResourceOutlineView::selectRowIndexes(const QList<int>& rows, bool extend)
{
    const QList<QTreeWidgetItem*> items = visibleItems();
    QItemSelection selection;
    for (int row : rows)
        if (row >= 0 && row < items.size()) {
            const QModelIndex index = indexFromItem(items.at(row));
            // The range runs to the last column so that the whole row is covered.
            selection.select(index, index.siblingAtColumn(columnCount() - 1));
        }
    selectionModel()->select(selection, (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                                            QItemSelectionModel::Rows);
    viewport()->update();
}

// Merges neighbouring selected rows into one band so that the gradient runs across the whole run.
// With rows 2, 3 and 5 selected the result is two bands, 2 to 3 and 5 to 5.
QList<KMResourceOutlineView::SelectionBand> KMResourceOutlineView::selectionBands() const
{
    QList<SelectionBand> bands;
    const QList<QTreeWidgetItem*> items = visibleItems();
    const int offset = verticalScrollBar()->value();
    for (int row = 0; row < items.size(); ++row) {
        if (!items.at(row)->isSelected())
            continue;
        const QRect rect = visualItemRect(items.at(row));
        // The scroll value added here is taken off again in highlightSelectionInClipRect; the two
        // must change together. The band spans the viewport's width, whatever the row's
        // indentation.
        const QRectF rowRect(0, rect.y() + offset, viewport()->width(), rect.height());
        // Rows are visited in ascending order, so comparing with the last band is enough to find a
        // neighbour.
        if (!bands.isEmpty() && bands.last().lastRow == row - 1) {
            bands.last().band = bands.last().band.united(rowRect);
            bands.last().lastRow = row;
        } else {
            bands.append({rowRect, rowRect.y() > 0, row, row});
        }
    }
    return bands;
}

// True also when a child widget, such as an open editor, holds the focus, so the bands keep their
// active colours then.
bool KMResourceOutlineView::isActive() const
{
    const QWidget* focus = QApplication::focusWidget();
    return window()->isActiveWindow() && focus && (focus == this || isAncestorOf(focus));
}

void KMResourceOutlineView::highlightSelectionInClipRect(QPainter& painter) const
{
    const bool active = isActive();
    const QColor top = active ? palette().color(QPalette::Active, QPalette::Highlight).lighter(130) : white(0.9);
    const QColor bottom = active ? palette().color(QPalette::Active, QPalette::Highlight) : white(0.8);
    const QColor line = active ? bottom : white(0.7);
    const int offset = verticalScrollBar()->value();
    painter.save();
    for (const SelectionBand& run : selectionBands()) {
        QRectF band = run.band.translated(0, -offset);
        if (run.hasTopLine) {
            painter.fillRect(QRectF(band.x(), band.y(), band.width(), 1), line);
            // The gradient starts below the top line, so the line keeps its own colour.
            band.setTop(band.top() + 1);
        }
        QLinearGradient gradient(band.topLeft(), band.bottomLeft());
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter.fillRect(band, gradient);
        // Drawn after the gradient, over its last pixel row.
        painter.fillRect(QRectF(band.x(), band.bottom() - 1, band.width(), 1), line);
    }
    painter.restore();
}

void KMResourceOutlineView::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class opens its own on the same
        // viewport; two at once are not allowed.
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
        highlightSelectionInClipRect(painter);
    }
    QTreeWidget::paintEvent(event);
}

void KMResourceOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The bands are the highlight: rows draw over them as if unselected, in the highlighted
    // text colour.
    QStyleOptionViewItem plain = option;
    if (plain.state & QStyle::State_Selected) {
        plain.state &= ~QStyle::State_Selected;
        plain.palette.setColor(QPalette::Text, isActive() ? palette().color(QPalette::HighlightedText) : Qt::black);
    }
    QTreeWidget::drawRow(painter, plain, index);
}

void KMResourceOutlineView::keyPressEvent(QKeyEvent* event)
{
    // Backspace is the keyboard's delete; Delete its forward delete.
    if (m_delegate && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete))
        m_delegate->keyDown(event);
    QTreeWidget::keyPressEvent(event);
}

// A click on a selected row stands for the whole selection, one on an unselected row for that row
// alone, leaving the selection as it is. Empty space gives an empty list, which still reaches the
// delegate.
QList<int> KMResourceOutlineView::rowsForMenuAt(QPoint pos) const
{
    QTreeWidgetItem* item = itemAt(pos);
    if (!item)
        return {};
    if (item->isSelected())
        return selectedRows();
    return {rowForItem(item)};
}

QMenu* KMResourceOutlineView::menuForEvent(QPoint pos)
{
    if (!m_delegate)
        return nullptr;
    return m_delegate->menuForResourceOutline(this, rowsForMenuAt(pos));
}

void KMResourceOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    // Delivered through the viewport: the position is the viewport's.
    QMenu* menu = menuForEvent(event->pos());
    if (!menu)
        return;
    menu->exec(event->globalPos());
    // exec returns once the menu has closed; the menu belongs to this method, so the delegate must
    // hand out a fresh one each time.
    delete menu;
}

void KMResourceOutlineView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeWidget::selectionChanged(selected, deselected);
    // A band can change beyond the rows whose state changed: deselecting the middle of three
    // splits one gradient into two.
    viewport()->update();
}

void KMResourceOutlineView::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event);
    viewport()->update();
}

void KMResourceOutlineView::focusOutEvent(QFocusEvent* event)
{
    QTreeWidget::focusOutEvent(event);
    viewport()->update();
}

void KMResourceOutlineView::changeEvent(QEvent* event)
{
    // The band colours depend on the window being active, which can change without a focus event
    // here.
    if (event->type() == QEvent::ActivationChange)
        viewport()->update();
    QTreeWidget::changeEvent(event);
}

// ---- Dragging -----------------------------------------------------------------------------------

namespace {

// The drop indicator's band at a row's top and bottom edge, in pixels; between them a drop goes
// into the row.
constexpr int kDropEdgeBand = 4;

} // namespace

// Turns a position into an insertion point: row is the parent (null at top level) with the index
// to insert at, or the item itself with -1 for a drop into it. Empty space returns false and
// leaves both outputs untouched.
bool KMResourceOutlineView::dropTargetAt(QPoint pos, QTreeWidgetItem** row, int* childIndex) const
{
    QTreeWidgetItem* item = itemAt(pos);
    if (!item)
        return false;
    const QRect rect = visualItemRect(item);
    QTreeWidgetItem* parent = item->parent();
    const int index = parent ? parent->indexOfChild(item) : indexOfTopLevelItem(item);
    // For a row 20 pixels high starting at 0, y 0 to 3 inserts before it, 15 to 19 after it, and 4
    // to 14 drops into it. An expanded row with children has no lower band, because its first
    // child is drawn right below; there the drop goes into the row.
    if (pos.y() < rect.top() + kDropEdgeBand) {
        *row = parent;
        *childIndex = index;
    } else if (pos.y() >= rect.bottom() - kDropEdgeBand && !(item->isExpanded() && item->childCount() > 0)) {
        *row = parent;
        *childIndex = index + 1;
    } else {
        *row = item;
        *childIndex = -1;
    }
    return true;
}

// Returns the delegate's verdict, where 0 refuses the drop. The callers treat 16 as a move and any
// other nonzero value as a copy. The outputs may be null and are written only when there is a
// delegate and a row under the pointer.
int KMResourceOutlineView::dropOperation(const QDropEvent* event, QTreeWidgetItem** row, int* childIndex) const
{
    QTreeWidgetItem* target = nullptr;
    int index = -1;
    if (!m_delegate || !dropTargetAt(event->position().toPoint(), &target, &index))
        return 0;
    // The copy modifier, or a source that allows nothing else, makes every drop a copy.
    const bool copyOnly = (event->modifiers() & Qt::ControlModifier) || !(event->possibleActions() & Qt::MoveAction);
    if (row)
        *row = target;
    if (childIndex)
        *childIndex = index;
    return m_delegate->validateOutlineDrop(const_cast<KMResourceOutlineView*>(this), event->mimeData(), target, index, copyOnly);
}

void KMResourceOutlineView::startDrag(Qt::DropActions supportedActions)
{
    if (!m_delegate)
        return;
    QMimeData* data = m_delegate->mimeDataForOutlineRows(this, selectedItems());
    if (!data)
        return;
    // The drop side moves or copies the library's entries itself; the rows are never removed here.
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data.
    drag->setMimeData(data);
    // The result is ignored on purpose: the base class would remove the dragged rows after a move.
    drag->exec(supportedActions | Qt::CopyAction, Qt::MoveAction);
}

void KMResourceOutlineView::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepted here so that moves over the rows are asked; each position is decided there.
    event->acceptProposedAction();
}

void KMResourceOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    const int operation = dropOperation(event);
    if (operation == 0) {
        event->ignore();
        return;
    }
    event->setDropAction(operation == 16 ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void KMResourceOutlineView::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* row = nullptr;
    int childIndex = -1;
    // Asked again on release, since the modifiers may have changed since the last move. A nonzero
    // answer also proves that a delegate is set, so it is used below without a check.
    const int operation = dropOperation(event, &row, &childIndex);
    if (operation == 0) {
        event->ignore();
        return;
    }
    const bool copyOnly = operation != 16;
    if (m_delegate->acceptOutlineDrop(this, event->mimeData(), row, childIndex, copyOnly)) {
        // Reported as a copy: the source keeps its rows whatever the library did.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
