/*
 * Shows a data source's tree of nodes as stacked rows, and turns mouse, keyboard and menu input
 * into selection, text edits, drags and commands. Loading builds the rows under an undrawn root
 * row, parents before their children. From that full list the shown rows are derived, and layout,
 * hit testing, drawing and row numbers work on the shown list alone. The selection is held twice,
 * as a flag on each row and as a list in the order of selecting, and the two have to change
 * together. Only one edit is open at a time, and it is closed before the rows are rebuilt.
 */
#include "window/KMOutlineView.h"

#include "window/KMOutlineCell.h"
#include "window/KMOutlineTextView.h"
#include "window/MorvaneWindowController.h"

#include "canvas/GraphicView.h"
#include "shell/KytoMorvaneBundle.h"

#include "document/GraphDocument.h"
#include "document/KMOutlineStyleReference.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"
#include "graphics/Subgraph.h"
#include "graphics/TableGroup.h"
#include "layout/KMOutlineNode.h"

#include "AppKit/EventSource.h"
#include "Foundation/Bundle.h"
#include "AppKit/MenuItem.h"
#include "AppKit/QtEventSource.h"
#include "AppKit/ToolbarItem.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr qreal kHintGrey = 0.33;

// The title goes through KMLocalizedString when the menu is built. The action string is compared
// by both validateAction and performAction, so it has to match their spelling exactly, colon
// included.
struct ContextEntry {
    const char* title;
    const char* action;
};

// The relatives and moves of the context menu, in order.
constexpr ContextEntry kRelativeEntries[] = {
    {"Add Child", "addChild:"},   {"Add Sibling", "addSibling:"}, {"Add Aunt", "addAunt:"}, {"Add Parent", "addParent:"},
    {"Add Spouse", "addSpouse:"}, {"Indent", "indentItem:"},      {"Outdent", "outdentItem:"},
};

} // namespace

KMOutlineView::KMOutlineView(QWidget* parent) : QWidget(parent)
{
    // The view takes the keyboard focus only when it asks for it itself (makeFirstResponder): a
    // click that only focuses the outline is told apart from one on a focused outline.
    setFocusPolicy(Qt::NoFocus);
    // Qt no longer clears the background before painting, so drawRect has to fill the whole
    // exposed rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
}

KMOutlineView::~KMOutlineView()
{
    // The rows let go of the view before an open edit closes: the scroll area may be going too.
    const Ref<KMOutlineCell> editing(m_editingCell);
    // The reference above keeps the edited row alive until its edit has closed, even once the
    // lists are emptied.
    m_editingCell = nullptr;
    for (const Ref<KMOutlineCell>& cell : m_allCells)
        cell->setOutlineView(nullptr);
    if (editing)
        editing->endEditing();
    m_selectedCells.clear();
    m_visibleCells.clear();
    m_allCells.clear();
    m_rootCell.reset();
}

void KMOutlineView::setScrollArea(QScrollArea* scrollArea)
{
    m_scrollArea = scrollArea;
    if (!scrollArea)
        return;
    // The view sets its own size in updateOutlineSize; a resizable widget would have that size
    // overridden by the scroll area.
    scrollArea->setWidgetResizable(false);
    // The scroll area takes ownership of the view here and deletes it along with itself.
    scrollArea->setWidget(this);
    scrollArea->verticalScrollBar()->setSingleStep(int(kLineScroll));
    m_viewport = scrollArea->viewport();
    scrollArea->viewport()->installEventFilter(this);
    resize(scrollArea->viewport()->size());
}

// Relays out the rows when the viewport changes size. The event is only watched: the base class's
// answer is returned, so the viewport still handles it.
bool KMOutlineView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport.data() && event->type() == QEvent::Resize)
        updateOutlineSize();
    return QWidget::eventFilter(watched, event);
}

// The room the rows have to fill: the viewport when there is a scroll area, since the view itself
// may be taller or wider than what is shown.
QSizeF KMOutlineView::contentSize() const
{
    if (m_scrollArea)
        return m_scrollArea->viewport()->size();
    return size();
}

// ---- Loading ---------------------------------------------------------------------------------------

void KMOutlineView::reloadData()
{
    // The edit is remembered by its graphic, because every row object is replaced below while the
    // graphic can turn up again in a new row.
    Ref<Graphic> editedGraphic;
    std::optional<NSRange> editedRange;
    if (KMOutlineCell* editing = m_editingCell) {
        editedGraphic = editing->objectValue();
        if (editing->item() && editing->textEditor())
            editedRange = editing->textEditor()->selectedRange();
        editing->endEditing();
    }
    // Rows that something else still holds must not call back into a view that has dropped them.
    for (const Ref<KMOutlineCell>& cell : m_allCells)
        cell->setOutlineView(nullptr);
    m_selectedCells.clear();
    m_visibleCells.clear();
    m_allCells.clear();
    // The drop target is a plain pointer to a row, so it cannot outlive the list that kept that
    // row.
    m_dragTargetCell = nullptr;
    m_dragChildIndex = -1;
    // The root stands above the top-level rows. It is in neither list, so it has no row number and
    // is not laid out or drawn.
    m_rootCell = makeRef<KMOutlineCell>();
    m_rootCell->setOutlineView(this);
    m_rootCell->setExpanded(true);
    if (m_dataSource)
        loadCell(m_rootCell.get(), true);
    // Rows need their frames before an editor is opened over one of them again.
    updateOutlineSize();
    if (editedGraphic) {
        // The edit resumes only if the graphic still has a shown row; otherwise it stays closed.
        if (KMOutlineCell* cell = visibleCellForGraphic(editedGraphic.get())) {
            cell->startEditingWithEvent(nullptr);
            if (editedRange && cell->textEditor())
                cell->textEditor()->setSelectedRange(*editedRange);
            // Flag and list are set directly, so resuming the edit sends no selection change to
            // the data source.
            cell->setSelected(true);
            m_selectedCells.append(Ref<KMOutlineCell>(cell));
        }
    }
    update();
}

// Adds the children of a row depth first, each row before its own children. updateVisibleCells
// relies on that order, since it filters the full list without sorting. The caller has to make
// sure there is a data source.
void KMOutlineView::loadCell(KMOutlineCell* parent, bool visible)
{
    KMOutlineNode* item = parent->item();
    const qsizetype count = m_dataSource->outlineNumberOfChildrenOfItem(this, item);
    for (qsizetype i = 0; i < count; ++i) {
        KMOutlineNode* child = m_dataSource->outlineChildOfItem(this, i, item);
        const Ref<KMOutlineCell> cell = makeRef<KMOutlineCell>();
        cell->setItem(child);
        cell->setObjectValue(m_dataSource->outlineObjectValueForItem(this, child));
        cell->setOutlineView(this);
        cell->moveToParent(parent, -1);
        if (visible)
            m_visibleCells.append(cell);
        m_allCells.append(cell);
        // Rows under a collapsed parent are created too, just not shown. With A collapsed over B
        // and followed by C, the full list is A, B, C and the shown list A, C.
        loadCell(cell.get(), visible && cell->isExpanded());
    }
}

// Fetches the object values of the given nodes again and keeps the rows, so selection and
// expansion survive. Nodes without a row are skipped. Heights may have changed, hence the layout
// at the end.
void KMOutlineView::reloadNodes(const QList<KMOutlineNode*>& items)
{
    for (const KMOutlineNode* item : items) {
        const auto cell = std::find_if(m_allCells.cbegin(), m_allCells.cend(),
                                       [item](const Ref<KMOutlineCell>& c) { return c->item() == item; });
        if (cell != m_allCells.cend() && m_dataSource)
            (*cell)->setObjectValue(m_dataSource->outlineObjectValueForItem(this, (*cell)->item()));
    }
    updateOutlineSize();
}

// Rebuilds the shown list after a row was expanded, collapsed or moved. Row numbers taken before
// the call are stale afterwards. Selected rows that become hidden stay selected, which is why
// rowForCell can answer -1 for a selected row.
void KMOutlineView::updateVisibleCells()
{
    m_visibleCells.clear();
    for (const Ref<KMOutlineCell>& cell : m_allCells) {
        // A row without a parent is put under the root, where it counts as top level and is shown.
        if (!cell->parent() && m_rootCell) {
            cell->moveToParent(m_rootCell.get(), -1);
            m_visibleCells.append(cell);
            continue;
        }
        bool visible = true;
        // The walk stops at the root, which has no parent, so the root's own expansion is not
        // asked. One collapsed ancestor at any depth hides the row.
        for (const KMOutlineCell* ancestor = cell->parent(); ancestor && ancestor->parent(); ancestor = ancestor->parent())
            if (!ancestor->isExpanded()) {
                visible = false;
                break;
            }
        if (visible)
            m_visibleCells.append(cell);
    }
    updateOutlineSize();
}

// ---- Layout ----------------------------------------------------------------------------------------

QSizeF KMOutlineView::_updateOutlineSize()
{
    // All rows share one width: the content's less 2 points, or more if a deeply indented row
    // would otherwise get less than the minimum text width.
    qreal width = contentSize().width() - 2;
    for (const Ref<KMOutlineCell>& cell : m_visibleCells)
        width = std::max(width, cell->indentLevel() + kMinimumTextWidth);
    qreal y = 0;
    for (const Ref<KMOutlineCell>& cell : m_visibleCells) {
        cell->setFrame(QRectF(0, y, width, height()));
        const qreal rowHeight = cell->requiredHeight(cell.get() == m_editingCell);
        cell->setFrame(QRectF(0, y, width, rowHeight));
        y += rowHeight + kRowGap;
    }
    return QSizeF(width, y);
}

// Lays out the rows, then fits the view and the scroll bars to them. Call it after anything that
// changes the shown rows or their heights.
void KMOutlineView::updateOutlineSize()
{
    const QSizeF content = contentSize();
    const QSizeF laidOut = _updateOutlineSize();
    // The stored height is a float, so the new one is narrowed before comparing; a fractional
    // double would otherwise differ from its own stored value.
    if (float(laidOut.height()) != m_outlineHeight)
        update();
    m_outlineHeight = float(laidOut.height());
    // The view is at least as high as the viewport, so the empty space below the last row still
    // belongs to it and takes clicks.
    const qreal newHeight = std::max(laidOut.height(), content.height());
    // Rounded up so the last fraction of a point is not cut off: 200.4 becomes 201.
    const QSize wanted(int(std::ceil(laidOut.width())), int(std::ceil(newHeight)));
    if (wanted != size())
        resize(wanted);
    if (m_scrollArea) {
        const Qt::ScrollBarPolicy vertical = newHeight > content.height() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
        // Showing or hiding a bar can resize the viewport, which comes back here through
        // eventFilter. Setting the policy only when it differs keeps that from repeating
        // endlessly.
        if (m_scrollArea->verticalScrollBarPolicy() != vertical)
            m_scrollArea->setVerticalScrollBarPolicy(vertical);
        // While the split view animates, the width is passing through intermediate values, so the
        // horizontal bar keeps its state.
        if (!(m_delegate && m_delegate->isAnimatingSplitView())) {
            const Qt::ScrollBarPolicy horizontal =
                laidOut.width() > content.width() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
            if (m_scrollArea->horizontalScrollBarPolicy() != horizontal)
                m_scrollArea->setHorizontalScrollBarPolicy(horizontal);
        }
    }
    update();
}

// ---- Rows ------------------------------------------------------------------------------------------

KMOutlineCell* KMOutlineView::cellForRow(qsizetype row) const
{
    // Any row out of range gives null, including the -1 of the rowFor methods, so their results
    // can be passed straight in.
    return row >= 0 && row < m_visibleCells.size() ? m_visibleCells.at(row).get() : nullptr;
}

// Gives the position among the shown rows, or -1 for a node that has no row or whose row is hidden
// under a collapsed one.
qsizetype KMOutlineView::rowForItem(const KMOutlineNode* item) const
{
    for (qsizetype i = 0; i < m_visibleCells.size(); ++i)
        if (m_visibleCells.at(i)->item() == item)
            return i;
    return -1;
}

qsizetype KMOutlineView::rowForCell(const KMOutlineCell* cell) const
{
    for (qsizetype i = 0; i < m_visibleCells.size(); ++i)
        if (m_visibleCells.at(i).get() == cell)
            return i;
    return -1;
}

// The first shown row whose node has this graphic, or -1. Rows without a node are passed over.
qsizetype KMOutlineView::rowForGraphic(const Graphic* graphic) const
{
    for (qsizetype i = 0; i < m_visibleCells.size(); ++i) {
        const KMOutlineNode* item = m_visibleCells.at(i)->item();
        if (item && item->graphic() == graphic)
            return i;
    }
    return -1;
}

KMOutlineCell* KMOutlineView::visibleCellForGraphic(const Graphic* graphic) const
{
    return cellForRow(rowForGraphic(graphic));
}

// For a top-level row this is the root's node, the same value loadCell hands the data source when
// asking for the top level.
KMOutlineNode* KMOutlineView::parentItemForRow(qsizetype row) const
{
    const KMOutlineCell* cell = cellForRow(row);
    return cell && cell->parent() ? cell->parent()->item() : nullptr;
}

// Null means the point is on no row, for example below the last one; mouseDown treats that as
// empty space.
KMOutlineCell* KMOutlineView::hitCell(QPointF point) const
{
    for (const Ref<KMOutlineCell>& cell : m_visibleCells)
        if (cell->frame().contains(point))
            return cell.get();
    return nullptr;
}

QList<KMOutlineCell*> KMOutlineView::cellsIntersectingRect(const QRectF& rect) const
{
    // QRectF::intersects is false for a rectangle without width or height. Growing by 1 on each
    // side turns the 0 by 0 band of a fresh press into a 2 by 2 one that can meet a row.
    const QRectF grown = rect.adjusted(-1, -1, 1, 1);
    QList<KMOutlineCell*> cells;
    for (const Ref<KMOutlineCell>& cell : m_visibleCells)
        if (cell->frame().intersects(grown))
            cells.append(cell.get());
    return cells;
}

// The bottom row of a row's shown subtree, found by following last children while they are
// expanded. If A is expanded over B and C, and C is collapsed, A gives C; a leaf or collapsed row
// gives itself.
KMOutlineCell* KMOutlineView::lastVisibleDescendent(KMOutlineCell* cell) const
{
    if (!cell->isExpanded() || cell->children().isEmpty())
        return cell;
    return lastVisibleDescendent(cell->children().last().get());
}

// Drops the rows that have an ancestor in the same list, so an action on a subtree happens once.
// With B a child of A, the list A, B, C gives A, C. The order is kept.
QList<KMOutlineCell*> KMOutlineView::filterChildren(const QList<KMOutlineCell*>& cells) const
{
    QList<KMOutlineCell*> kept;
    for (KMOutlineCell* cell : cells) {
        bool nested = false;
        for (const KMOutlineCell* ancestor = cell->parent(); ancestor && !nested; ancestor = ancestor->parent())
            nested = cells.contains(const_cast<KMOutlineCell*>(ancestor));
        if (!nested)
            kept.append(cell);
    }
    return kept;
}

// ---- Selection -------------------------------------------------------------------------------------

void KMOutlineView::notifySelectionChanged()
{
    if (m_dataSource)
        m_dataSource->outlineViewSelectionDidChange();
}

// The first row in the order of selecting, which need not be the topmost until sortSelectedCells
// has run. The keyboard moves and edits start from it.
KMOutlineCell* KMOutlineView::selectedCell() const
{
    return m_selectedCells.isEmpty() ? nullptr : m_selectedCells.first().get();
}

// Answers in row order, whatever the order of selecting.
QList<KMOutlineNode*> KMOutlineView::selectedItems() const
{
    QList<KMOutlineNode*> items;
    for (const Ref<KMOutlineCell>& cell : m_visibleCells) {
        if (!cell->isSelected())
            continue;
        items.append(cell->item());
        // A collapsed row stands for the nodes hidden beneath it: A collapsed over B and C gives
        // A, B, C. A row whose object is a Subgraph gives just its own node.
        if (!cell->isExpanded() && !dynamic_cast<Subgraph*>(cell->objectValue()))
            items += cell->descendentItems();
    }
    return items;
}

void KMOutlineView::setSelectedItems(const QList<KMOutlineNode*>& items)
{
    // Asking for the selection already in place returns early, without telling the data source.
    // dragSelect counts on this, as it sets the selection at every turn of its loop.
    if (m_selectedCells.size() == items.size()) {
        bool same = true;
        for (const KMOutlineNode* item : items) {
            const KMOutlineCell* cell = cellForRow(rowForItem(item));
            if (cell && !cell->isSelected()) {
                same = false;
                break;
            }
        }
        if (same)
            return;
    }
    for (const Ref<KMOutlineCell>& cell : m_selectedCells)
        cell->setSelected(false);
    m_selectedCells.clear();
    for (const KMOutlineNode* item : items) {
        // The isSelected test keeps a node named twice from entering the list twice.
        if (KMOutlineCell* cell = cellForRow(rowForItem(item)); cell && !cell->isSelected()) {
            cell->setSelected(true);
            m_selectedCells.append(Ref<KMOutlineCell>(cell));
        }
    }
    notifySelectionChanged();
    update();
}

// Makes this the one selected row, or clears the selection for null. It does not tell the data
// source; setSelectedItems does.
void KMOutlineView::selectOnly(KMOutlineCell* cell)
{
    for (const Ref<KMOutlineCell>& selected : m_selectedCells)
        selected->setSelected(false);
    m_selectedCells.clear();
    if (cell) {
        cell->setSelected(true);
        m_selectedCells.append(Ref<KMOutlineCell>(cell));
    }
    update();
}

// Takes in the shown rows. Nodes under a collapsed row come in through selectedItems instead.
void KMOutlineView::selectAll()
{
    for (const Ref<KMOutlineCell>& cell : m_selectedCells)
        cell->setSelected(false);
    m_selectedCells.clear();
    for (const Ref<KMOutlineCell>& cell : m_visibleCells) {
        cell->setSelected(true);
        m_selectedCells.append(cell);
    }
    notifySelectionChanged();
    update();
}

// The early return for a selected row keeps it from being listed twice, which matters because
// removeCellFromSelection takes out a single entry.
void KMOutlineView::addCellToSelection(KMOutlineCell* cell)
{
    if (!cell || cell->isSelected())
        return;
    cell->setSelected(true);
    m_selectedCells.append(Ref<KMOutlineCell>(cell));
    notifySelectionChanged();
    update();
}

void KMOutlineView::removeCellFromSelection(KMOutlineCell* cell)
{
    if (!cell || !cell->isSelected())
        return;
    cell->setSelected(false);
    m_selectedCells.removeOne(Ref<KMOutlineCell>(cell));
    update();
}

// Extends the selection from the nearest selected row to the given one, both included. With
// nothing selected, the row is simply added.
void KMOutlineView::selectToCell(KMOutlineCell* cell)
{
    if (!cell)
        return;
    if (m_selectedCells.isEmpty())
        return addCellToSelection(cell);
    const qsizetype target = rowForCell(cell);
    // Starts beyond any real row, so the first shown selected row is nearer. If every selected row
    // is hidden it keeps this value and the range check below returns.
    qsizetype nearest = 1000000;
    for (const Ref<KMOutlineCell>& selected : m_selectedCells) {
        const qsizetype row = rowForCell(selected.get());
        // With rows 2 and 9 selected and 6 as the target, the distances are 4 and 3, so rows 9, 8,
        // 7 and 6 end up selected. On a tie the row selected earlier wins.
        if (row >= 0 && std::abs(row - target) < std::abs(nearest - target))
            nearest = row;
    }
    if (target < 0 || nearest >= m_visibleCells.size())
        return;
    const qsizetype step = nearest < target ? 1 : -1;
    // The end test comes after the row is handled, so the target is included and a start equal to
    // the target stops after one turn.
    for (qsizetype row = nearest;; row += step) {
        KMOutlineCell* between = m_visibleCells.at(row).get();
        if (!between->isSelected()) {
            between->setSelected(true);
            m_selectedCells.append(Ref<KMOutlineCell>(between));
        }
        if (row == target)
            break;
    }
    notifySelectionChanged();
    update();
}

// Puts the selection list in row order by rebuilding it from the flags of the shown rows. Hidden
// rows leave the list, and selectedCell may answer another row afterwards.
void KMOutlineView::sortSelectedCells()
{
    m_selectedCells.clear();
    for (const Ref<KMOutlineCell>& cell : m_visibleCells)
        if (cell->isSelected())
            m_selectedCells.append(cell);
}

// Goes by the row added last, so extending a selection scrolls to its moving end.
void KMOutlineView::scrollSelectionToVisible()
{
    if (!m_selectedCells.isEmpty())
        scrollRectToVisible(m_selectedCells.last()->frame());
}

void KMOutlineView::expandItem(KMOutlineNode* item)
{
    if (KMOutlineCell* cell = cellForRow(rowForItem(item)))
        cell->setExpanded(true);
    updateVisibleCells();
    update();
    // The selected rows are unchanged, but selectedItems depends on expansion: a selected row that
    // was collapsed no longer brings its hidden nodes along.
    notifySelectionChanged();
}

void KMOutlineView::expandAll()
{
    // Hidden rows are expanded as well, so every level opens at once.
    for (const Ref<KMOutlineCell>& cell : m_allCells)
        cell->setExpanded(true);
    updateVisibleCells();
    update();
    notifySelectionChanged();
}

// ---- Editing ---------------------------------------------------------------------------------------

void KMOutlineView::editRow(qsizetype row, const Event* event)
{
    KMOutlineCell* cell = cellForRow(row);
    if (!cell)
        return;
    // The row is selected even when the outline is not editable; only the editor is withheld.
    setSelectedItems({cell->item()});
    if (m_editable)
        cell->startEditingWithEvent(event);
}

void KMOutlineView::editNextCell(const std::optional<QPointF>& point)
{
    moveEdit(1, point);
}

void KMOutlineView::editPreviousCell(const std::optional<QPointF>& point)
{
    moveEdit(-1, point);
}

// Moves the edit one shown row up or down from the first selected row. With 5 rows, stepping down
// from row 4 asks for row 5 and nothing happens.
void KMOutlineView::moveEdit(int step, const std::optional<QPointF>& point)
{
    const qsizetype row = rowForCell(selectedCell());
    // Nothing past either end, nor from a row that is not shown.
    if (row < 0 || row + step < 0 || row + step >= m_visibleCells.size())
        return;
    // Held, because the calls below can close an edit and change the rows.
    const Ref<KMOutlineCell> cell = m_visibleCells.at(row + step);
    selectOnly(cell.get());
    if (step > 0)
        cell->editNextCell(point);
    else
        cell->editPreviousCell(point);
    scrollRectToVisible(cell->frame());
}

TextView* KMOutlineView::textEditor() const
{
    return m_currentEditor;
}

void KMOutlineView::setEditingGraphic(Graphic* graphic, QWidget* editor)
{
    Q_UNUSED(graphic);
    // The canvas's own edit is closed first, so the same text is not being edited in both places.
    if (m_delegate)
        if (GraphicView* canvasView = m_delegate->inspectingGraphicView())
            canvasView->endEditing();
    // An editor of another class, or null, clears both members. The row is taken from the editor's
    // delegate, not from the graphic argument, so the editor needs its delegate set before this
    // call.
    auto* textView = dynamic_cast<KMOutlineTextView*>(editor);
    m_currentEditor = textView;
    m_editingCell = textView ? textView->outlineCell() : nullptr;
}

Graphic* KMOutlineView::editingGraphic() const
{
    return m_editingCell ? m_editingCell->editingGraphic() : nullptr;
}

QWidget* KMOutlineView::editorView() const
{
    return m_currentEditor;
}

void KMOutlineView::endEditing()
{
    if (KMOutlineCell* cell = m_editingCell) {
        const Ref<KMOutlineCell> held(cell);
        // Cleared before the row closes its editor: a call that comes back here meanwhile, say
        // through the loss of focus, finds nothing to close. The held reference keeps the row
        // alive until the end.
        m_editingCell = nullptr;
        cell->endEditing();
        m_currentEditor.clear();
        // A row's height depends on whether it is being edited, so the layout is redone once the
        // edit is closed.
        updateOutlineSize();
    }
}

Font KMOutlineView::defaultTextFont() const
{
    return Font::systemFontOfSize(kLabelFontSize);
}

KMModel* KMOutlineView::graphModel() const
{
    return m_delegate ? m_delegate->graphModel() : nullptr;
}

// Without a delegate, model or document the answer is no, so an outline that is not connected yet
// ignores clicks and commands.
bool KMOutlineView::documentIsEditable() const
{
    const KMModel* canvas = graphModel();
    const GraphDocument* document = canvas ? canvas->document() : nullptr;
    return document && !document->readOnly();
}

// Asks for a redraw if a row in view shows an outdated image. Rows run from top to bottom, so
// those above the visible part are skipped and the first one below ends the search. A single
// update covers the whole view, hence the return at the first hit.
void KMOutlineView::checkForChitChanges()
{
    const QRectF visible = visibleRect();
    for (const Ref<KMOutlineCell>& cell : m_visibleCells) {
        if (cell->frame().bottom() < visible.top())
            continue;
        if (cell->frame().top() > visible.bottom())
            break;
        if (const Graphic* graphic = cell->objectValue(); graphic && graphic->outlineImageChitNeedsUpdate()) {
            update();
            return;
        }
    }
}

// ---- Appearance ------------------------------------------------------------------------------------

QColor KMOutlineView::backgroundColor() const
{
    if (isActiveWindow())
        return m_backgroundColor;
    return QColor::fromRgbF(float(kInactiveWhite), float(kInactiveWhite), float(kInactiveWhite));
}

// The outline counts as focused while its field editor has the focus, so opening an edit does not
// change its look.
bool KMOutlineView::drawAsKey() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || (m_currentEditor && focus == m_currentEditor.data()));
}

// A null target removes the indicator. The index is the place among the target's children, as
// drawDropIndicator reads it.
void KMOutlineView::setDropTarget(KMOutlineCell* target, qsizetype childIndex)
{
    m_dragTargetCell = target;
    m_dragChildIndex = childIndex;
    update();
}

QString KMOutlineView::emptyHint()
{
    return kytoMorvaneBundle().localizedStringForKey(QStringLiteral("Click here to add a topic"),
                                                     QStringLiteral("Click to add a topic"), QStringLiteral("Localizable"));
}

QRectF KMOutlineView::visibleRect() const
{
    return QRectF(visibleRegion().boundingRect());
}

void KMOutlineView::scrollRectToVisible(const QRectF& rect)
{
    if (!m_scrollArea)
        return;
    const QPointF centre = rect.center();
    // ensureVisible takes a point and margins around it, so the rectangle is given as its centre
    // and half its size plus 1. A row 200 by 20 at (0, 100) becomes the point (100, 110) with
    // margins 101 and 11.
    m_scrollArea->ensureVisible(int(centre.x()), int(centre.y()), int(rect.width() / 2 + 1), int(rect.height() / 2 + 1));
}

void KMOutlineView::setNeedsDisplayInRect(const QRectF& rect)
{
    // Rounds outwards, so edges at fractions of a point are repainted too: 10.4 to 24.8 becomes 10
    // to 25.
    update(rect.toAlignedRect());
}

void KMOutlineView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The painter lives on the stack, so the member is good only during this call and is reset
    // before the painter goes.
    m_painter = &painter;
    drawRect(painter, QRectF(event->rect()));
    m_painter = nullptr;
}

void KMOutlineView::drawRect(QPainter& painter, const QRectF& rect)
{
    painter.fillRect(rect, backgroundColor());
    // An empty outline shows the hint and nothing else, not even a drop indicator.
    if (m_visibleCells.isEmpty()) {
        const QFont font = defaultTextFont().qFont();
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(float(kHintGrey), float(kHintGrey), float(kHintGrey)));
        const QString hint = emptyHint();
        painter.drawText(QRectF(kHintX, 0, width(), QFontMetricsF(font).height()), Qt::AlignLeft | Qt::AlignTop, hint);
        return;
    }
    for (const Ref<KMOutlineCell>& cell : m_visibleCells) {
        // Frames run from top to bottom, so the first row below the exposed rectangle ends the
        // loop.
        if (cell->frame().y() > rect.bottom())
            break;
        cell->drawRect(painter, rect, this);
    }
    if (m_dragTargetCell)
        drawDropIndicator(painter);
}

// Draws a circle and a line where the dragged rows would land among the target's children. A child
// index that fits none of the cases, such as -1, draws nothing.
void KMOutlineView::drawDropIndicator(QPainter& painter)
{
    qreal x = 0;
    qreal y = 0;
    qreal length = 0;
    KMOutlineCell* target = m_dragTargetCell;
    if (m_dragChildIndex > 0 && m_dragChildIndex <= target->children().size()) {
        KMOutlineCell* sibling = target->children().at(m_dragChildIndex - 1).get();
        x = sibling->indentLevel() - 5 + sibling->frame().x();
        // The line goes below everything shown under the preceding sibling. For index 2 with
        // children A and B, where B is expanded and ends in D, it lies at D's bottom edge with its
        // start at B's indent.
        y = lastVisibleDescendent(sibling)->frame().bottom();
        length = sibling->frame().width();
    } else if (m_dragChildIndex == 0 && target == m_rootCell.get()) {
        x = target->indentLevel() + 10;
        // The root has no row of its own to go by, so the first place in the outline is marked
        // just below the top edge.
        y = 2;
        length = width();
    } else if (m_dragChildIndex == 0) {
        x = target->indentLevel() + 10 + target->frame().x();
        // As first child the place is directly under the parent row, indented 10 points past it.
        y = target->frame().bottom();
        length = target->frame().width();
    } else {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(x, y), kDropCircle / 2, kDropCircle / 2);
    // Starts 3 points right of the circle's centre, so the line joins the ring rather than
    // starting in its middle.
    painter.drawLine(QPointF(x + 3, y), QPointF(x + length, y));
    painter.restore();
}

// ---- Mouse -----------------------------------------------------------------------------------------

Event KMOutlineView::eventFromMouse(QMouseEvent* event, int clickCount) const
{
    const EventType type = event->button() == Qt::RightButton ? EventType::RightMouseDown : EventType::LeftMouseDown;
    Event converted = Event::mouse(type, event->position(), QtEventSource::modifierFlagsFromQt(event->modifiers()), clickCount);
    converted.buttonNumber = event->button() == Qt::RightButton ? 1 : 0;
    return converted;
}

void KMOutlineView::mousePressEvent(QMouseEvent* event)
{
    // Accepted whatever the button, so the event does not go on to the parent widget.
    event->accept();
    if (event->button() == Qt::RightButton)
        return rightMouseDown(eventFromMouse(event, 1));
    if (event->button() == Qt::LeftButton)
        mouseDown(eventFromMouse(event, 1));
}

void KMOutlineView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (event->buttons().testFlag(Qt::LeftButton))
        rowPressMoved(event->position());
}

void KMOutlineView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        rowPressReleased();
}

// Qt sends this in place of the second press. A double click therefore reaches mouseDown twice,
// first with a count of 1 and then with 2.
void KMOutlineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        mouseDown(eventFromMouse(event, 2));
}

void KMOutlineView::makeFirstResponder()
{
    setFocus(Qt::MouseFocusReason);
}

// Sorts out a press in a fixed order: focus, whether the document may change, closing the open
// edit, then the part of the row that was hit. Modifier clicks are decided before the part, so
// Shift or Command on text selects rather than edits.
void KMOutlineView::mouseDown(const Event& event)
{
    m_rowPress.reset();
    bool wasFirstResponder = hasFocus();
    if (m_currentEditor && m_currentEditor->hasFocus()) {
        // A repeated click while the editor has the focus belongs to the text; it is passed on in
        // the editor's own coordinates.
        if (event.clickCount > 1) {
            m_currentEditor->mouseDownAt(m_currentEditor->parentWidgetPointForSuperviewPoint(event.locationInView),
                                         event.clickCount, false);
            return;
        }
        makeFirstResponder();
        // Focus in the field editor counts as focus in the outline, so this click acts at once and
        // is not spent on focusing.
        wasFirstResponder = true;
    }
    const QPointF point = event.locationInView;
    const bool shift = event.has(ModifierFlag::Shift);
    const bool command = event.has(ModifierFlag::Command);
    // Held, since closing the edit below may change the rows.
    const Ref<KMOutlineCell> cell(hitCell(point));
    const int target = cell ? cell->targetUnderPoint(point) : KMOutlineCell::NotInRow;
    if (m_delegate)
        if (MorvaneWindowController* controller = m_delegate->morvaneWindowController())
            controller->setLastClickedView(this);
    if (!wasFirstResponder && cell && cell->isSelected()) {
        makeFirstResponder();
        // In an outline without focus, a plain click on a selected row just takes the focus. Text
        // and disclosure triangle respond straight away.
        if (!shift && !command && target != KMOutlineCell::TextTarget && target != KMOutlineCell::DisclosureTarget)
            return;
    } else if (!wasFirstResponder) {
        makeFirstResponder();
    }
    if (!documentIsEditable())
        return;
    // Copied now because dragSelect clears the selection before it starts, and needs the old one
    // to extend it.
    const QList<Ref<KMOutlineCell>> original = m_selectedCells;
    endEditing();
    if (!cell) {
        // A single press in empty space starts a rubber band; a double click there, or any click
        // in an outline without rows, adds a row.
        if (!m_visibleCells.isEmpty() && event.clickCount != 2)
            dragSelect(event, original);
        else
            newItem();
    } else if (shift) {
        selectToCell(cell.get());
    } else if (command) {
        if (cell->isSelected())
            removeCellFromSelection(cell.get());
        else
            addCellToSelection(cell.get());
    } else if (target == KMOutlineCell::TextSwitcherTarget) {
        cell->handleMouseDown(event);
    } else if (target == KMOutlineCell::SubgraphStripTarget) {
        if (KMOutlineCell* strip = cell->toggleSubgraphUnderPoint(point); strip && !strip->isSelected())
            setSelectedItems({strip->item()});
        // Toggling the subgraph can change which rows are shown, so the list is rebuilt.
        updateVisibleCells();
        update();
    } else if (target == KMOutlineCell::TextTarget) {
        setSelectedItems({cell->item()});
        if (m_editable) {
            makeFirstResponder();
            cell->startEditingWithEvent(&event);
        }
    } else if (target == KMOutlineCell::DisclosureTarget || target == KMOutlineCell::HandleTarget) {
        // A row that is already selected leaves the selection alone, so a drag from it can carry
        // several rows.
        if (!cell->isSelected())
            setSelectedItems({cell->item()});
        // Nothing is decided yet: enough movement makes this a drag, while a release toggles the
        // disclosure.
        m_rowPress = RowPress{cell, target, event};
        if (m_scriptedEventSource)
            trackRowPress(*m_scriptedEventSource);
    } else {
        dragSelect(event, original);
    }
}

// A scripted queue has the rest of the gesture already: it is read through here. The program's
// own moves and release come to mouseMoveEvent and mouseReleaseEvent.
void KMOutlineView::trackRowPress(EventSource& source)
{
    // Ends when the release or a started drag clears the press, or when the queue runs dry. A move
    // below the drag distance leaves the press in place and the loop reads on.
    while (m_rowPress) {
        const std::optional<Event> next = source.nextEventMatchingMask(EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged);
        if (!next)
            m_rowPress.reset();
        else if (next->type == EventType::LeftMouseUp)
            rowPressReleased();
        else
            rowPressMoved(next->locationInView);
    }
}

// Starts a drag once the pointer is far enough from the press, measured as horizontal plus
// vertical distance. With a drag distance of 10, a move by (4, 5) waits and one by (6, 4) starts
// it.
bool KMOutlineView::rowPressMoved(QPointF location)
{
    if (!m_rowPress || (location - m_rowPress->press.locationInView).manhattanLength() < QApplication::startDragDistance())
        return false;
    const Event press = m_rowPress->press;
    // Cleared before the drag runs, so a release arriving later cannot toggle the row as well. The
    // event is copied first because it lives inside the press.
    m_rowPress.reset();
    return dragSelectedCells(press);
}

void KMOutlineView::rowPressReleased()
{
    if (!m_rowPress)
        return;
    const RowPress press = *m_rowPress;
    m_rowPress.reset();
    // A reload while the button was down may have taken the row away.
    const bool shown = std::any_of(m_visibleCells.cbegin(), m_visibleCells.cend(),
                                   [&](const Ref<KMOutlineCell>& row) { return row.get() == press.cell.get(); });
    // A press on the handle has no effect of its own on release.
    if (press.target != KMOutlineCell::DisclosureTarget || !shown)
        return;
    KMOutlineCell* cell = press.cell.get();
    setSelectedItems({cell->item()});
    // A row without children is selected but has nothing to open or close.
    if (!cell->children().isEmpty()) {
        cell->setExpanded(!cell->isExpanded());
        updateVisibleCells();
        // Sent besides any notice from setSelectedItems, because collapsing or expanding changes
        // what selectedItems answers even if the same row stays selected.
        notifySelectionChanged();
    }
}

// Runs the rubber band in a loop of its own and returns only on the release or when the source has
// no more events. The selection is cleared first, so a plain click in empty space deselects
// everything.
void KMOutlineView::dragSelect(const Event& event, const QList<Ref<KMOutlineCell>>& originalSelection)
{
    const bool extend = event.has(ModifierFlag::Shift);
    const QPointF start = event.locationInView;
    setSelectedItems({});
    // A scripted source is used if there is one; otherwise a source for real events lives as long
    // as this call.
    std::unique_ptr<QtEventSource> own;
    EventSource* source = m_scriptedEventSource;
    if (!source) {
        own = std::make_unique<QtEventSource>(this);
        source = own.get();
    }
    // Periodic events keep the loop turning while the pointer rests, so the view goes on scrolling
    // and the band goes on growing.
    source->startPeriodicEvents(kRubberBandDelay, kRubberBandDelay);
    std::optional<Event> current = event;
    while (current && current->type != EventType::LeftMouseUp) {
        const QPointF q = current->type == EventType::LeftMouseDown ? start : source->mouseLocationInView();
        // The press may be any corner of the band: from (50, 80) to (20, 30) gives an origin of
        // (20, 30) and a size of 30 by 50.
        const QRectF band(std::min(start.x(), q.x()), std::min(start.y(), q.y()), std::abs(start.x() - q.x()),
                          std::abs(start.y() - q.y()));
        QList<KMOutlineNode*> items;
        for (const KMOutlineCell* cell : cellsIntersectingRect(band))
            items.append(cell->item());
        // With Shift the earlier selection is added at every turn, so rows the band has left again
        // stay selected only if they were selected before.
        if (extend)
            for (const Ref<KMOutlineCell>& cell : originalSelection)
                if (!items.contains(cell->item()))
                    items.append(cell->item());
        setSelectedItems(items);
        // Scrolling to a small square around the pointer moves the view as soon as the pointer
        // nears or passes an edge.
        scrollRectToVisible(QRectF(q.x() - kAutoscrollSide / 2, q.y() - kAutoscrollSide / 2, kAutoscrollSide, kAutoscrollSide));
        current = source->nextEventMatchingMask(EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged | EventMasks::Periodic);
    }
    source->stopPeriodicEvents();
}

void KMOutlineView::rightMouseDown(const Event& event)
{
    if (!documentIsEditable())
        return;
    activateWindow();
    KMOutlineCell* cell = hitCell(event.locationInView);
    endEditing();
    // A right click inside the selection keeps all of it, so the menu applies to every selected
    // row; on another row it selects that one.
    if (cell && !cell->isSelected())
        setSelectedItems({cell->item()});
}

void KMOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!documentIsEditable())
        return;
    // exec returns once the menu is closed, and the menu is deleted then rather than staying a
    // child of the view.
    std::unique_ptr<QMenu> menu(menuForContextControl());
    menu->exec(event->globalPos());
}

// Builds a new menu for the current selection, which the caller deletes. Entries that do not
// validate are left out, not greyed.
QMenu* KMOutlineView::menuForContextControl()
{
    auto* menu = new QMenu(this);
    auto add = [&](const QString& title, const QString& action, bool validated) {
        if (validated && !validateAction(action))
            return;
        QAction* item = menu->addAction(KMLocalizedString(title));
        MenuItem(item).setAction(action);
        // The action is captured by value, since the parameter is gone when the entry is chosen.
        // The entry itself is passed on as the sender.
        QObject::connect(item, &QAction::triggered, this, [this, action, item] { performAction(action, item); });
    };
    if (m_selectedCells.isEmpty())
        add(QStringLiteral("New Topic"), QStringLiteral("newItem:"), true);
    for (const ContextEntry& entry : kRelativeEntries)
        add(QString::fromLatin1(entry.title), QString::fromLatin1(entry.action), true);
    menu->addSeparator();
    // Offered without validation, so it appears whatever the selection or style.
    add(QStringLiteral("Choose Diagram Style\\U2026"), QStringLiteral("pickDiagramStyle:"), false);
    add(QStringLiteral("Reapply Diagram Style"), QStringLiteral("reapplyStyle:"), true);
    add(QStringLiteral("Restyle Selected Objects"), QStringLiteral("synchronizeStyle:"), true);
    return menu;
}

// ---- Keyboard --------------------------------------------------------------------------------------

bool KMOutlineView::focusNextPrevChild(bool next)
{
    Q_UNUSED(next);
    return false; // Tab and Back-tab are the outline's indent and outdent
}

void KMOutlineView::keyPressEvent(QKeyEvent* event)
{
    QtEventSource source(this);
    if (const std::optional<Event> converted = source.eventFromQtEvent(this, event))
        keyDown(*converted);
    // Accepted even if the key means nothing here, so it does not travel on to the parent widget.
    event->accept();
}

void KMOutlineView::keyDown(const Event& event)
{
    if (event.characters.isEmpty())
        return;
    switch (event.characters.at(0).unicode()) {
    case EventKeys::Return:
    case EventKeys::Enter:
        return event.has(ModifierFlag::Shift) ? newItemBeforeSelection() : newItem();
    case EventKeys::Tab: return insertTab();
    case EventKeys::BackTab: return insertBacktab();
    case EventKeys::Escape:
        // Opens the first selected row with its whole text selected. In the field editor the same
        // key closes the edit, so Escape switches back and forth.
        if (m_editable)
            if (KMOutlineCell* cell = selectedCell()) {
                cell->startEditingWithEvent(nullptr);
                if (m_currentEditor)
                    m_currentEditor->selectAll();
            }
        return;
    case EventKeys::UpArrow:
    case 16: return moveUp();
    case EventKeys::DownArrow:
    case 14: return moveDown();
    case EventKeys::RightArrow: return moveRight();
    case EventKeys::Delete:
    case EventKeys::ForwardDelete: return deleteSelection();
    default: return;
    }
}

void KMOutlineView::moveUp()
{
    const qsizetype row = rowForCell(selectedCell());
    // Covers the top row, a hidden row and an empty selection, the latter two giving -1.
    if (row < 1)
        return;
    selectOnly(m_visibleCells.at(row - 1).get());
}

void KMOutlineView::moveDown()
{
    // Without this test an empty selection would give row -1, and the step below would select row
    // 0.
    if (!selectedCell())
        return;
    const qsizetype row = rowForCell(selectedCell());
    if (row > m_visibleCells.size() - 2)
        return;
    selectOnly(m_visibleCells.at(row + 1).get());
}

// Opens the selected row with the insertion point before the first character, whereas Escape
// selects the whole text.
void KMOutlineView::moveRight()
{
    if (!m_editable)
        return;
    if (KMOutlineCell* cell = selectedCell()) {
        cell->startEditingWithEvent(nullptr);
        if (m_currentEditor)
            m_currentEditor->setSelectedRange({0, 0});
        update();
    }
}

// The list header and toggle are repainted along with the rows on every change of focus; either
// may be absent.
void KMOutlineView::redisplayWithHeader()
{
    if (m_listHeader)
        m_listHeader->update();
    if (m_listToggle)
        m_listToggle->update();
    update();
}

void KMOutlineView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    redisplayWithHeader();
}

void KMOutlineView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    redisplayWithHeader();
}

void KMOutlineView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        update(); // an inactive window shows the outline in light grey
}

void KMOutlineView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the frames are redone here. updateOutlineSize resizes the view, so calling it from a
    // resize would lead back into this method.
    _updateOutlineSize();
}

qreal KMOutlineView::minimumHeaderWidth() const
{
    // The room the toggle's own buttons need, not the width it is stretched to.
    return m_listToggle ? m_listToggle->sizeHint().width() : 0;
}

// ---- Commands and validation -----------------------------------------------------------------------

bool KMOutlineView::respondsToAction(const QString& action) const
{
    // Has to match the names performAction handles: one listed here and not there would be claimed
    // and then refused.
    static const QStringList actions = {
        QStringLiteral("newItem:"),       QStringLiteral("addChild:"),      QStringLiteral("addSibling:"),
        QStringLiteral("addAunt:"),       QStringLiteral("addParent:"),     QStringLiteral("addSpouse:"),
        QStringLiteral("indentItem:"),    QStringLiteral("outdentItem:"),   QStringLiteral("deleteItem:"),
        QStringLiteral("delete:"),        QStringLiteral("selectAll:"),     QStringLiteral("expandAll:"),
        QStringLiteral("reapplyStyle:"),  QStringLiteral("synchronizeStyle:"), QStringLiteral("pickDiagramStyle:"),
        QStringLiteral("insertTableRow:"), QStringLiteral("insertTableColumn:"), QStringLiteral("insertRow:"),
        QStringLiteral("contextAddItem:"), QStringLiteral("copy:"), QStringLiteral("paste:"),
    };
    return actions.contains(action);
}

// Runs a command by name without validating it; callers check beforehand. False means the name is
// unknown, or that a style command has no delegate to carry it out.
bool KMOutlineView::performAction(const QString& action, QObject* sender)
{
    if (action == QLatin1String("newItem:") || action == QLatin1String("insertRow:"))
        newItem();
    else if (action == QLatin1String("contextAddItem:"))
        contextAddItem();
    else if (action == QLatin1String("addChild:"))
        addChild();
    else if (action == QLatin1String("addSibling:"))
        addSibling();
    else if (action == QLatin1String("addAunt:"))
        addAunt();
    else if (action == QLatin1String("addSpouse:"))
        addSpouse();
    else if (action == QLatin1String("addParent:"))
        addParent();
    else if (action == QLatin1String("copy:"))
        copy();
    else if (action == QLatin1String("paste:"))
        paste();
    else if (action == QLatin1String("insertTableRow:"))
        insertTableRow();
    else if (action == QLatin1String("insertTableColumn:"))
        insertTableColumn();
    else if (action == QLatin1String("indentItem:"))
        insertTab();
    else if (action == QLatin1String("outdentItem:"))
        insertBacktab();
    else if (action == QLatin1String("deleteItem:") || action == QLatin1String("delete:"))
        deleteSelection();
    else if (action == QLatin1String("selectAll:"))
        selectAll();
    else if (action == QLatin1String("expandAll:"))
        expandAll();
    else if (action == QLatin1String("reapplyStyle:") && m_delegate)
        m_delegate->reapplyStyle(sender);
    else if (action == QLatin1String("synchronizeStyle:") && m_delegate)
        m_delegate->applyStyle(sender);
    else if (action == QLatin1String("pickDiagramStyle:") && m_delegate)
        m_delegate->pickDiagramStyle(sender);
    else
        return false;
    return true;
}

Responder* KMOutlineView::nextResponder() const
{
    // The search starts at the parent, so a command this view does not handle moves outwards
    // through the enclosing widgets.
    return Responder::nearestResponder(parentWidget());
}

bool KMOutlineView::validateMenuItem(MenuItem& item)
{
    return validateAction(item.action());
}

bool KMOutlineView::validateToolbarItem(ToolbarItem& item)
{
    // Another window's toolbar keeps its own answer.
    if (item.toolbarWindow() == window())
        return validateAction(item.action());
    return item.isEnabled();
}

// Says whether a command applies now. An outline or document that cannot be edited refuses all of
// them, and a name without a rule of its own is allowed.
bool KMOutlineView::validateAction(const QString& action) const
{
    if (!documentIsEditable() || !m_editable)
        return false;
    const KMModel* canvas = graphModel();
    if (action == QLatin1String("insertTableRow:") || action == QLatin1String("insertTableColumn:")) {
        const Graphic* edited = m_editingCell ? m_editingCell->editingGraphic() : nullptr;
        bool inTable = false;
        // Climbs from the edited graphic through its enclosing groups, so a cell nested several
        // groups deep in a table still counts. Without an open edit the answer is no.
        for (const Graphic* g = edited ? edited->group() : nullptr; g && !inTable; g = g->group())
            inTable = dynamic_cast<const TableGroup*>(g) != nullptr;
        return inTable && selectedCell() && selectedCell()->groupExpanded();
    }
    if (action == QLatin1String("reapplyStyle:"))
        return canvas && canvas->outlineStyleReference();
    if (action == QLatin1String("synchronizeStyle:")) {
        if (!canvas || !canvas->outlineStyleReference())
            return false;
        // This one goes by the canvas's selection, not the outline's, and needs at least one
        // graphic that is not locked.
        GraphicView* canvasView = m_delegate ? m_delegate->inspectingGraphicView() : nullptr;
        const KMSelection* selection = canvasView ? canvasView->selection() : nullptr;
        if (!selection)
            return false;
        const QList<Graphic*> selected = selection->selectedGraphics();
        return std::any_of(selected.cbegin(), selected.cend(), [](const Graphic* g) { return !g->isLocked(); });
    }
    if (action == QLatin1String("deleteItem:") || action == QLatin1String("addChild:") || action == QLatin1String("addSibling:")
        || action == QLatin1String("addParent:") || action == QLatin1String("addSpouse:"))
        return !m_selectedCells.isEmpty();
    // One selected row with a sibling before it is enough. Among children A, B and C, selecting A
    // alone refuses, while A and C together allow it.
    if (action == QLatin1String("indentItem:"))
        return std::any_of(m_selectedCells.cbegin(), m_selectedCells.cend(), [](const Ref<KMOutlineCell>& cell) {
            return cell->parent() && !cell->parent()->children().isEmpty() && cell->parent()->children().first() != cell;
        });
    if (action == QLatin1String("outdentItem:")) {
        // Validating this command reorders the selection list, although the method is const.
        const_cast<KMOutlineView*>(this)->sortSelectedCells();
        QList<KMOutlineCell*> cells;
        for (const Ref<KMOutlineCell>& cell : m_selectedCells)
            cells.append(cell.get());
        // Only the topmost selected rows count. With top-level A and its child B both selected, B
        // is dropped and A cannot go further out, so the answer is no; B alone gives yes.
        for (const KMOutlineCell* cell : filterChildren(cells))
            if (cell->parent() && cell->parent() != m_rootCell.get())
                return true;
        return false;
    }
    if (action == QLatin1String("addAunt:"))
        return !m_selectedCells.isEmpty() && m_selectedCells.last()->parent()
            && m_selectedCells.last()->parent() != m_rootCell.get();
    return true;
}
