/*
 * Shows the list as a flat, always open tree and passes clicks, keys and drags on to the
 * controller and the canvas view. awakeFromNib() has to come first, as it supplies the controller
 * and model; after detachController() deletions and drags find no controller and do nothing. The
 * view paints its background and selection itself and lets the tree draw only the rows on top.
 * Hovering and dropping share dropAt(), so a drop is judged by the same rules that answered the
 * drag.
 */
#include "window/KMListView.h"

#include "canvas/GraphicView.h"
#include "window/KMCanvasOutlineView.h"
#include "window/KMListCell.h"
#include "window/KMListController.h"
#include "window/KMListHeader.h"
#include "window/KMListModel.h"
#include "window/MorvaneWindowController.h"

#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

KMListView::KMListView(QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("GraphicsListView"));
}

void KMListView::awakeFromNib(KMListController* controller, KMListModel* model, KMListHeader* listHeader)
{
    m_controller = controller;
    m_model = model;
    m_listHeader = listHeader;
    setModel(model);
    setItemDelegate(new KMListCell(this));
    header()->hide();
    header()->setStretchLastSection(true);
    // Layer rows stay open: no triangles, no indentation for them.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // A click does not give the list the focus by itself; mouseDown() decides when it does.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    // paintEvent() draws the selection, so the tree's own highlight is made transparent; otherwise
    // it would cover that drawing.
    palette.setColor(QPalette::Highlight, Qt::transparent);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(palette);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

void KMListView::detachController()
{
    // The model is let go first, so the tree asks it for nothing more once the pointers are
    // cleared.
    setModel(nullptr);
    m_controller = nullptr;
    m_model = nullptr;
}

KFObject* KMListView::itemForIndex(const QModelIndex& index) const { return m_model ? m_model->itemForIndex(index) : nullptr; }

QList<KFObject*> KMListView::selectedItems() const
{
    QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    // Qt returns selected rows in no promised order. Sorting gives callers list order, which is
    // also the order in which a drag writes its items.
    KMCanvasOutlineView::sortInRowOrder(rows);
    QList<KFObject*> items;
    items.reserve(rows.size());
    for (const QModelIndex& row : rows)
        if (KFObject* item = itemForIndex(row))
            items.append(item);
    return items;
}

bool KMListView::listHasFocus() const
{
    QWidget* focus = QApplication::focusWidget();
    // A focused child widget counts as the list having the focus, but only while the window is
    // active.
    return isActiveWindow() && focus && (focus == this || isAncestorOf(focus));
}

QColor KMListView::backgroundColor() const
{
    if (isActiveWindow())
        return QApplication::palette().color(QPalette::Active, QPalette::Base);
    return QColor::fromRgbF(0.92, 0.92, 0.92);
}

// The header, the toggle and the rows are redrawn together, so that none goes on showing the old
// focus state.
void KMListView::redisplayFocusedParts()
{
    if (m_listHeader)
        m_listHeader->update();
    if (m_listToggle)
        m_listToggle->update();
    viewport()->update();
}

void KMListView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    redisplayFocusedParts();
}

void KMListView::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    redisplayFocusedParts();
}

void KMListView::paintEvent(QPaintEvent* event)
{
    {
        // This painter must end before the tree paints, because a widget can have only one active
        // painter at a time; the block around it sees to that. The order counts too: background,
        // then selection, then the rows over both.
        QPainter painter(viewport());
        painter.fillRect(event->rect(), backgroundColor());
        KMCanvasOutlineView::highlightSelectionRuns(*this, painter, event->rect(), listHasFocus());
    }
    QTreeView::paintEvent(event);
}

void KMListView::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {}

// ---- Clicks and keys ------------------------------------------------------------------------

void KMListView::mousePressEvent(QMouseEvent* event) { mouseDown(event, 1); }

void KMListView::mouseDoubleClickEvent(QMouseEvent* event) { mouseDown(event, 2); }

void KMListView::mouseDown(QMouseEvent* event, int clickCount)
{
    if (m_controller && m_controller->morvaneWindowController())
        m_controller->morvaneWindowController()->setLastClickedView(this);
    const QModelIndex at = indexAt(event->position().toPoint());
    // Read before the tree handles the click, since that may change the selection. With no row
    // under the pointer the selection model is not touched.
    const bool onSelected = at.isValid() && selectionModel()->isSelected(at);
    if (!hasFocus() && (onSelected || clickCount > 1)) {
        m_okayToAcceptFirstResponder = true;
        // The policy is lifted only around this one call, so later clicks still come through here
        // to earn the focus.
        setFocusPolicy(Qt::ClickFocus);
        setFocus(Qt::MouseFocusReason);
        setFocusPolicy(Qt::NoFocus);
        m_okayToAcceptFirstResponder = false;
        // A plain click on a chosen row only gives the list the focus: the choice stays.
        if (onSelected && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
            return;
    }
    if (clickCount > 1)
        QTreeView::mouseDoubleClickEvent(event);
    else
        QTreeView::mousePressEvent(event);
}

void KMListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        deleteSelection();
        // Accepting the key stops it from travelling on to the parent widgets, which could act on
        // it a second time.
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// Deletes through the canvas view's own command, then selects the graphic above the deleted ones.
// With the rows layer, A, B, C, deleting C selects B, while deleting A selects nothing, as only
// the layer row is above it. A layer row further down is not a graphic and is not remembered
// either.
void KMListView::deleteSelection()
{
    QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    GraphicView* view = m_controller ? m_controller->inspectingGraphicView() : nullptr;
    if (rows.isEmpty() || !view)
        return;
    KMCanvasOutlineView::sortInRowOrder(rows);
    // The row just above the first chosen one, unless that is the list's first row.
    const QModelIndex above = indexAbove(rows.first());
    // The graphic is remembered, not its row, because the deletion can renumber the rows; the
    // reference is weak in case the graphic goes as well.
    KFWeakRef<Graphic> remembered;
    if (above.isValid() && indexAbove(above).isValid())
        remembered = dynamic_cast<Graphic*>(itemForIndex(above));
    view->performAction(QStringLiteral("delete:"), this);
    if (Graphic* graphic = remembered.get(); graphic && view->selection())
        view->selection()->selectGraphic(graphic);
}

// ---- Drags ----------------------------------------------------------------------------------

void KMListView::proposedDropTarget(QPoint viewportPoint, KFObject*& item, int& childIndex) const
{
    const KMSidebarDrags::ProposedDrop proposed = KMSidebarDrags::proposedDrop(*this, viewportPoint);
    item = itemForIndex(proposed.parent);
    childIndex = proposed.childIndex;
}

void KMListView::startDrag(Qt::DropActions)
{
    if (!m_controller)
        return;
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    // A refusal, as for an empty selection, ends the matter before any drag has begun.
    if (!m_controller->writeItems(selectedItems(), pasteboard))
        return;
    KMSidebarDrags::runDrag(this, pasteboard);
}

// With perform false it only reports what a drop here would do; with perform true it also carries
// the drop out.
Qt::DropAction KMListView::dropAt(const KMSidebarDrop& drop, QPoint viewportPoint, bool perform)
{
    KMListController::DropTarget target;
    proposedDropTarget(viewportPoint, target.item, target.childIndex);
    // validateDrop() may rewrite target, and acceptDrop() takes only the rewritten form, so the
    // same variable has to go through both calls in this order.
    const Qt::DropAction operation = m_controller ? m_controller->validateDrop(drop, target) : Qt::IgnoreAction;
    if (operation == Qt::IgnoreAction || !perform)
        return operation;
    // A drop that passes the check but then fails is reported as ignored, so the caller does not
    // take it for done.
    return m_controller->acceptDrop(drop, target) ? operation : Qt::IgnoreAction;
}

void KMListView::answerDrag(QDragMoveEvent* event)
{
    KMSidebarDrags::answerDrag(*event, [this](const KMSidebarDrop& drop, QPoint at, bool perform) { return dropAt(drop, at, perform); });
}

void KMListView::dragEnterEvent(QDragEnterEvent* event)
{
    answerDrag(event);
    // Accepted whatever the entry point, so that each row passed over is asked.
    event->accept();
}

void KMListView::dragMoveEvent(QDragMoveEvent* event) { answerDrag(event); }

void KMListView::dropEvent(QDropEvent* event)
{
    // The drop is weighed afresh at the point of release, and no answer given while hovering is
    // reused.
    KMSidebarDrags::performDrop(*event, [this](const KMSidebarDrop& drop, QPoint at, bool perform) { return dropAt(drop, at, perform); });
}
