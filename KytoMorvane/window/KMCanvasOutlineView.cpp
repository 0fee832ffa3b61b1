/*
 * Shows the canvas and layer rows as a tree that handles its own clicks, title edits, hover,
 * selection drawing and drags. awakeFromNib() ties it to the controller and the model, and
 * detachController() undoes that; methods that need either one check for null. Mouse presses run
 * through mouseDown(), which decides between the title, the cell's own controls, the triangle and
 * the ordinary selection of QTreeView. Pointer moves come back as a window notification that sets
 * the hovered layer. Drops are put to the controller by dropAt(), both while hovering and on
 * release.
 */
#include "window/KMCanvasOutlineView.h"

#include "canvas/GraphicView.h"
#include "shell/KytoMorvaneBundle.h"
#include "window/KMCanvasController.h"
#include "window/KMCanvasHeader.h"
#include "window/KMCanvasOutlineModel.h"
#include "window/KMCanvasSidebarImages.h"
#include "window/KMCanvasTableCell.h"
#include "window/MorvaneWindowController.h"

#include "MorvaneShapes.h"
#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"

#include "KytoInspector/KIInspectableController.h"

#include "AppKit/Event.h"
#include "AppKit/MenuItem.h"
#include "AppKit/QtEventSource.h"
#include "AppKit/Workspace.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>

#include <algorithm>

namespace {

constexpr qreal kTriangleHeight = 12;

} // namespace

KMCanvasOutlineView::KMCanvasOutlineView(QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("CanvasOutline"));
}

KMCanvasOutlineView::~KMCanvasOutlineView()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Has to run before the view can show anything, since the model, the delegate and the hover
// observer are set here rather than in the constructor.
void KMCanvasOutlineView::awakeFromNib(KMCanvasController* controller, KMCanvasOutlineModel* model)
{
    m_controller = controller;
    m_model = model;
    m_cell = new KMCanvasTableCell(this);
    setModel(model);
    setItemDelegate(m_cell);
    header()->hide();
    header()->setStretchLastSection(true);
    setIndentation(10);
    setRootIsDecorated(true);
    setUniformRowHeights(false);
    setAllColumnsShowFocus(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setExpandsOnDoubleClick(false);
    setFrameShape(QFrame::NoFrame);
    // The list takes the keyboard focus only when a click asks for it (mouseDown).
    setFocusPolicy(Qt::NoFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Rows are dragged out and drops weighed by the controller, never by the item model.
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
    // The rows draw their own selection: the style's highlight stays invisible.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Highlight, Qt::transparent);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
    setPalette(palette);
    m_shouldExpand = true;
    NotificationCenter::defaultCenter().addObserver(this, KMMouseMovedNotfication, nullptr, [this](const Notification&) {
        // During a move that this view announces itself, m_ownPointer holds the position from the
        // event; for moves announced elsewhere the cursor is asked.
        mouseDidMove(m_ownPointer ? *m_ownPointer : QCursor::pos());
    });
}

// The observer goes first, so that no pointer notification arrives while the model and the
// controller are being dropped. Afterwards item lookups give null or an invalid index, and a hover
// update returns early.
void KMCanvasOutlineView::detachController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    setModel(nullptr);
    m_controller = nullptr;
    m_model = nullptr;
    m_lastLayerUnderMouse = nullptr;
    m_editingItem = nullptr;
}

KMCanvas* KMCanvasOutlineView::itemForIndex(const QModelIndex& index) const
{
    return m_model ? m_model->itemForIndex(index) : nullptr;
}

QModelIndex KMCanvasOutlineView::indexForItem(const KMCanvas* item) const
{
    return m_model ? m_model->indexForItem(item) : QModelIndex();
}

QRectF KMCanvasOutlineView::cellFrame(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    return visualRect(index);
}

void KMCanvasOutlineView::setEditingItem(KMCanvas* item) { m_editingItem = item; }

KMLayer* KMCanvasOutlineView::lastLayerUnderMouse() const { return m_lastLayerUnderMouse.get(); }

// A title editor is a child of this view, so the list still counts as focused while a title is
// being edited.
bool KMCanvasOutlineView::outlineHasFocus() const
{
    QWidget* focus = QApplication::focusWidget();
    return isActiveWindow() && focus && (focus == this || isAncestorOf(focus));
}

QColor KMCanvasOutlineView::backgroundColor() const
{
    if (isActiveWindow())
        return QApplication::palette().color(QPalette::Active, QPalette::Base);
    return QColor::fromRgbF(0.88, 0.88, 0.88);
}

// The selection model gives rows in no promised order, so they are sorted into the order seen on
// screen. Rows whose item has gone are left out.
QList<KMCanvas*> KMCanvasOutlineView::selectedItems() const
{
    QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    sortInRowOrder(rows);
    QList<KMCanvas*> items;
    for (const QModelIndex& row : rows)
        if (KMCanvas* item = itemForIndex(row))
            items.append(item);
    return items;
}

// A selected layer stands for the canvas it belongs to, and a canvas is listed once. Selecting a
// canvas together with two of its own layers gives a list of one.
QList<KMModel*> KMCanvasOutlineView::selectedCanvases() const
{
    QList<KMModel*> canvases;
    for (KMCanvas* item : selectedItems()) {
        KMModel* canvas = dynamic_cast<KMModel*>(item);
        if (!canvas)
            if (auto* layer = dynamic_cast<KMLayer*>(item))
                canvas = layer->model();
        if (canvas && !canvases.contains(canvas))
            canvases.append(canvas);
    }
    return canvases;
}

// An item without a row, null included, clears the selection. Otherwise the row becomes current as
// well as selected, and replaces whatever was selected before.
void KMCanvasOutlineView::setSelectedItem(KMCanvas* item)
{
    const QModelIndex index = indexForItem(item);
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// ---- Title editing --------------------------------------------------------------------------

bool KMCanvasOutlineView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (trigger == SelectedClicked || trigger == DoubleClicked) {
        // Clicks edit only on the title, and never in the middle of the list's own click handling.
        if (!m_pressInTitle || !m_controller || !m_controller->shouldEditItem(itemForIndex(index)))
            return false;
    }
    KMCanvas* item = itemForIndex(index);
    if (!item)
        return false;
    // The item is recorded before the base call because the editor is opened inside that call. If
    // the base refuses, the earlier item is put back.
    const KFWeakRef<KMCanvas> previous = m_editingItem;
    m_editingItem = item;
    m_editingIndex = index;
    if (QTreeView::edit(index, trigger, event))
        return true;
    m_editingItem = previous;
    return false;
}

// Starts an edit from code. AllEditTriggers is neither of the two click triggers, so edit() skips
// its test for a press in the title and does not ask shouldEditItem().
bool KMCanvasOutlineView::editItem(KMCanvas* item)
{
    const QModelIndex index = indexForItem(item);
    if (!index.isValid())
        return false;
    scrollTo(index);
    return edit(index, AllEditTriggers, nullptr);
}

void KMCanvasOutlineView::textDidEndEditing(KMCanvas* item, const QString& text)
{
    if (item) {
        const QString title = text;
        if (title.isEmpty()) {
            // An empty title leaves the old name in place and gives a beep; the clean-up at the
            // end still runs.
            Workspace::sharedWorkspace().beep();
        } else if (auto* clone = dynamic_cast<KMLayerClone*>(item)) {
            // Clones are tested before other layers because renaming one changes the title of the
            // canvas that owns its master layer, not the name of the clone. With no master layer,
            // or no canvas behind it, the text is dropped.
            KMModel* master = clone->masterLayer() ? clone->masterLayer()->model() : nullptr;
            if (master) {
                master->setSheetTitle(title);
                if (UndoManager* undo = master->undoManager())
                    undo->setActionName(MorvaneUndoActionName(QStringLiteral("Rename Layer")));
            }
        } else if (auto* layer = dynamic_cast<KMLayer*>(item)) {
            layer->setName(title);
            if (UndoManager* undo = layer->undoManager())
                undo->setActionName(MorvaneUndoActionName(QStringLiteral("Rename Layer")));
        } else if (auto* canvas = dynamic_cast<KMModel*>(item)) {
            canvas->setSheetTitle(title);
            if (UndoManager* undo = canvas->undoManager())
                undo->setActionName(MorvaneUndoActionName(QStringLiteral("Rename Canvas")));
        }
    }
    viewport()->update();
    m_editingItem = nullptr;
    redisplayHeader();
}

void KMCanvasOutlineView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTreeView::closeEditor(editor, hint);
    m_editingItem = nullptr;
    m_editingIndex = QPersistentModelIndex();
}

// Returns without effect when no editor is open, so callers need not check first. The text is
// committed before the editor closes, which means that ending an edit this way keeps what was
// typed.
void KMCanvasOutlineView::endTitleEdit()
{
    if (!m_editingIndex.isValid())
        return;
    QPointer<QWidget> editor = indexWidget(m_editingIndex);
    if (!editor)
        return;
    commitData(editor);
    // Committing may have reloaded the rows, taking the editor with them.
    if (editor && m_editingIndex.isValid() && indexWidget(m_editingIndex) == editor)
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// ---- Clicks ---------------------------------------------------------------------------------

void KMCanvasOutlineView::makeFirstResponder()
{
    m_okayToAcceptFirstResponder = true;
    // The focus policy is NoFocus, which stops Qt from giving focus on a click or by Tab but not
    // an explicit setFocus(). The flag is up just for the length of this call.
    setFocus(Qt::MouseFocusReason);
    m_okayToAcceptFirstResponder = false;
}

void KMCanvasOutlineView::activateLayer(KMLayer* layer)
{
    MorvaneWindowController* window = m_controller ? m_controller->morvaneWindowController() : nullptr;
    if (!layer || !window)
        return;
    // The controller's flag stays up while the window changes canvas and layer. It has to come
    // down again on every path, so do not add a return before the matching call below.
    m_controller->setSelectingModelInACanvasOutline(true);
    if (layer->model() && layer->model() != window->currentModel())
        window->displayModel(layer->model());
    // The check comes after displayModel(), since the layer can be made active only in a view that
    // now shows its canvas.
    if (GraphicView* view = window->graphicView(); view && view->graphModel() == layer->model())
        view->setActiveLayer(layer);
    m_controller->setSelectingModelInACanvasOutline(false);
    viewport()->update();
}

QRectF KMCanvasOutlineView::frameOfOutlineCellAtRow(const QModelIndex& index) const
{
    const QRect row = visualRect(index);
    if (!index.isValid() || row.isNull())
        return {};
    // The triangle sits in the indentation left of the row's cell.
    const QRectF standard(row.x() - indentation(), row.y(), indentation(), row.height());
    const bool canvasRow = !index.parent().isValid();
    // With large icons the triangle keeps near the top of the row: 3 to the right, 4 down and 12
    // high. Otherwise its frame fills the indentation for the whole row height. Drawing and hit
    // testing both use this frame, so a change here moves the two together.
    if (canvasRow && m_controller && !m_controller->useSmallIcons())
        return {standard.x() + 3, standard.y() + 4, standard.width(), kTriangleHeight};
    return standard;
}

void KMCanvasOutlineView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTreeView::mousePressEvent(event);
        return;
    }
    mouseDown(event, 1);
}

void KMCanvasOutlineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTreeView::mouseDoubleClickEvent(event);
        return;
    }
    mouseDown(event, 2);
}

// Handles left presses in a fixed order: finish an open title edit, take the focus if the row
// calls for it, offer the click to the title or the cell's controls, then toggle the triangle or
// let QTreeView select. The early returns mark a click that has been used up and must not change
// the selection.
void KMCanvasOutlineView::mouseDown(QMouseEvent* event, int clickCount)
{
    MorvaneWindowController* window = m_controller ? m_controller->morvaneWindowController() : nullptr;
    // A click while a title is edited: a double click belongs to the editor, a single one ends it.
    if (m_editingIndex.isValid() && indexWidget(m_editingIndex)) {
        if (clickCount > 1)
            return;
        endTitleEdit();
        makeFirstResponder();
    }
    if (window)
        window->setLastClickedView(this);
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    KMCanvas* item = itemForIndex(index);
    const QRectF cell = cellFrame(index);
    // Just these three modifiers count, so a keypad flag, for instance, does not turn a plain
    // click into a modified one.
    const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Canvas rows alone can be hit here; for a layer the same place belongs to the cell.
    const bool onTriangle = item && dynamic_cast<KMModel*>(item) && frameOfOutlineCellAtRow(index).contains(at);
    const bool selected = index.isValid() && selectionModel()->isSelected(index);
    m_pressInTitle = false;

    QtEventSource source(viewport());
    std::optional<Event> down = source.eventFromQtEvent(viewport(), event);
    // If the source has no event for this press, one is built from the Qt event, so the code below
    // has an event to work with either way.
    if (!down)
        down = Event::mouse(EventType::LeftMouseDown, at, QtEventSource::modifierFlagsFromQt(event->modifiers()), clickCount);
    down->clickCount = std::max(down->clickCount, clickCount);
    down->locationInView = at;

    // The first plain click on a selected row of an unfocused list gives the list the focus and
    // goes no further than the cell's controls. Passing it on would reduce a selection of several
    // rows to one, or start editing the title. Double clicks, modified clicks and clicks on the
    // triangle carry on below.
    if (!hasFocus() && (selected || clickCount > 1)) {
        makeFirstResponder();
        if (clickCount == 1 && held == Qt::NoModifier && !onTriangle) {
            if (item)
                KMCanvasTableCell::mouseDown(*down, cell, this, item, source);
            return;
        }
    }
    m_dontEdit = true;
    if (held.testFlag(Qt::AltModifier) || clickCount > 1)
        makeFirstResponder();
    if (item && !onTriangle) {
        if (KMCanvasTableCell::editBounds(cell, this, item).contains(at)) {
            // edit() reads this flag when QTreeView reports a click trigger. It was cleared above
            // for this press, so a click elsewhere in the row does not open the title.
            m_pressInTitle = true;
            m_dontEdit = false;
        } else {
            endTitleEdit();
            // True means that a control in the cell took the click, and the row is then not
            // selected.
            if (KMCanvasTableCell::mouseDown(*down, cell, this, item, source)) {
                m_dontEdit = false;
                return;
            }
            auto* layer = dynamic_cast<KMLayer*>(item);
            // Unlike a click on a control, this one goes on to QTreeView below, so the row is
            // selected as well.
            if (layer && at.x() < KMCanvasTableCell::kActiveLayerHotZone)
                activateLayer(layer);
        }
    }
    if (onTriangle) {
        // A click on the triangle is not handed to QTreeView, so it opens or closes the canvas
        // without being treated as a click on the row.
        setExpanded(index, !isExpanded(index));
    } else if (clickCount > 1) {
        QTreeView::mouseDoubleClickEvent(event);
    } else {
        QTreeView::mousePressEvent(event);
    }
    m_dontEdit = false;
}

void KMCanvasOutlineView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton) {
        // Announced like every pointer movement in the window; the hover follows from it.
        m_ownPointer = event->globalPosition().toPoint();
        MorvaneWindowController* window = m_controller ? m_controller->morvaneWindowController() : nullptr;
        if (window) {
            window->mouseMoved(Event::mouse(EventType::MouseMoved, mapTo(this->window(), event->position().toPoint())));
        } else {
            mouseDidMove(*m_ownPointer);
        }
        // The position is valid for this one announcement. Left in place, it would be taken for
        // the pointer in later notifications that come from other views.
        m_ownPointer.reset();
    }
    QTreeView::mouseMoveEvent(event);
}

void KMCanvasOutlineView::mouseDidMove(QPoint globalPosition)
{
    if (!window() || !m_model)
        return;
    const QPoint at = viewport()->mapFromGlobal(globalPosition);
    KMLayer* hovered = nullptr;
    // Canvas rows fail the cast and so count as no hover, as does a point outside the viewport.
    if (viewport()->rect().contains(at))
        hovered = dynamic_cast<KMLayer*>(itemForIndex(indexAt(at)));
    setHoveredLayer(hovered);
}

void KMCanvasOutlineView::setHoveredLayer(KMLayer* layer)
{
    KMLayer* previous = m_lastLayerUnderMouse.get();
    // Moves within one row end here, so the rows are repaired just when the hovered layer changes,
    // and then the old and the new one alone.
    if (previous == layer)
        return;
    m_lastLayerUnderMouse = layer;
    redisplayItem(previous);
    redisplayItem(layer);
}

void KMCanvasOutlineView::redisplayItem(KMCanvas* item)
{
    const QModelIndex index = indexForItem(item);
    if (index.isValid())
        viewport()->update(visualRect(index));
}

bool KMCanvasOutlineView::viewportEvent(QEvent* event)
{
    // Once the pointer has left, this view gets no more moves that could clear the hover, so it is
    // cleared here.
    if (event->type() == QEvent::Leave)
        setHoveredLayer(nullptr);
    return QTreeView::viewportEvent(event);
}

void KMCanvasOutlineView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        if (MorvaneWindowController* window = m_controller ? m_controller->morvaneWindowController() : nullptr)
            window->performAction(QStringLiteral("removeCanvasOrLayer:"), this);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

QMenu* KMCanvasOutlineView::menuForEvent(QPoint viewportPoint)
{
    if (!m_controller)
        return nullptr;
    const QModelIndex index = indexAt(viewportPoint);
    QModelIndexList rows;
    if (index.isValid()) {
        // A point on a selected row gives the menu the whole selection, and a point on another row
        // that row alone. Empty space gives an empty list, and the controller is still asked for a
        // menu.
        if (selectionModel()->isSelected(index))
            rows = selectionModel()->selectedRows();
        else
            rows.append(index.siblingAtColumn(0));
    }
    return m_controller->menuForCanvasOutline(this, rows, false);
}

void KMCanvasOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuForEvent(event->pos());
    if (!menu || menu->isEmpty())
        return;
    m_shownMenu = menu;
    menu->popup(event->globalPos());
    event->accept();
}

// ---- Focus ----------------------------------------------------------------------------------

void KMCanvasOutlineView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    NotificationCenter::defaultCenter().post(KIInspectorSelectionDidChangeNotification, this);
    viewport()->update();
    redisplayHeader();
}

void KMCanvasOutlineView::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
    redisplayHeader();
}

void KMCanvasOutlineView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        viewport()->update(); // the background and the highlight follow the window's activity
    QTreeView::changeEvent(event);
}

void KMCanvasOutlineView::redisplayHeader()
{
    if (m_canvasHeader)
        m_canvasHeader->update();
}

void KMCanvasOutlineView::reloadData()
{
    if (m_model)
        m_model->reload();
    // The hovered row may have moved or gone, so the hover is forgotten; the next pointer move
    // finds it again.
    m_lastLayerUnderMouse = nullptr;
}

// Sorts by canvas row first and then by place within the canvas. The canvas in row 1 gets (1, 0)
// and its first layer (1, 1), so a canvas comes before its layers and they come before the canvas
// in row 2, at (2, 0). Adding 1 to the layer's row keeps 0 free for the canvas itself.
void KMCanvasOutlineView::sortInRowOrder(QModelIndexList& rows)
{
    const auto order = [](const QModelIndex& index) {
        const QModelIndex parent = index.parent();
        return parent.isValid() ? std::pair(parent.row(), index.row() + 1) : std::pair(index.row(), 0);
    };
    std::sort(rows.begin(), rows.end(), [&](const QModelIndex& a, const QModelIndex& b) { return order(a) < order(b); });
}

QString KMCanvasOutlineView::stringForToolTip(int userData)
{
    switch (userData) {
    case 0:
        return KMLocalizedString(QStringLiteral("Show/hide current layer"));
    case 1:
        return KMLocalizedString(QStringLiteral("Make current layer printing/nonprinting"));
    case 2:
        return KMLocalizedString(QStringLiteral("Lock/unlock current layer"));
    default:
        return {};
    }
}

// ---- Commands -------------------------------------------------------------------------------

bool KMCanvasOutlineView::respondsToAction(const QString& action) const
{
    return action == QLatin1String("selectAll:") || action == QLatin1String("paste:");
}

bool KMCanvasOutlineView::performAction(const QString& action, QObject* sender)
{
    MorvaneWindowController* window = m_controller ? m_controller->morvaneWindowController() : nullptr;
    GraphicView* view = window ? window->graphicView() : nullptr;
    // Without a window or a graphic view the action counts as not done, and the focus stays where
    // it is.
    if (!view)
        return false;
    // The canvas does it and takes the focus, so that what follows goes on there.
    const bool done = view->performAction(action, sender);
    view->setFocus(Qt::OtherFocusReason);
    return done;
}

bool KMCanvasOutlineView::validateMenuItem(MenuItem& item)
{
    // Paste depends on what the graphic view can take, so that view decides; other items are
    // allowed here.
    if (item.action() != QLatin1String("paste:"))
        return true;
    MorvaneWindowController* window = m_controller ? m_controller->morvaneWindowController() : nullptr;
    GraphicView* view = window ? window->graphicView() : nullptr;
    return view && view->validateMenuItem(item);
}

Responder* KMCanvasOutlineView::nextResponder() const { return Responder::nearestResponder(parentWidget()); }

// ---- Drawing --------------------------------------------------------------------------------

void KMCanvasOutlineView::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QTreeView opens its own, since a widget can
        // have one active painter at a time. The background and the selection bands have to come
        // first, so that the rows are drawn over them.
        QPainter painter(viewport());
        painter.fillRect(event->rect(), backgroundColor());
        highlightSelectionInClipRect(painter, event->rect());
    }
    QTreeView::paintEvent(event);
}

void KMCanvasOutlineView::highlightSelectionInClipRect(QPainter& painter, const QRect& clip) const
{
    highlightSelectionRuns(*this, painter, clip, outlineHasFocus());
}

void KMCanvasOutlineView::highlightSelectionRuns(const QTreeView& view, QPainter& painter, const QRect& clip, bool focused)
{
    QItemSelectionModel* selection = view.selectionModel();
    if (!selection || !selection->hasSelection())
        return;
    QColor line;
    QColor top;
    QColor bottom;
    if (focused) {
        const QColor selection = QApplication::palette().color(QPalette::Active, QPalette::Highlight).toHsv();
        // A gray highlight colour has no hue and reports -1, which is outside the range fromHsvF()
        // accepts, so 0 is used in its place.
        const float h = selection.hsvHueF() < 0 ? 0 : selection.hsvHueF();
        line = selection;
        top = QColor::fromHsvF(h, 0.2f, 0.98f, selection.alphaF());
        bottom = QColor::fromHsvF(h, 0.35f, 0.98f, selection.alphaF());
    } else {
        line = QColor::fromRgbF(0.7f, 0.7f, 0.7f);
        top = QColor::fromRgbF(0.9f, 0.9f, 0.9f);
        bottom = QColor::fromRgbF(0.8f, 0.8f, 0.8f);
    }
    // Runs of consecutive selected rows share one band.
    const auto paintRun = [&](QRectF run) {
        if (run.isNull())
            return;
        // A band that starts at the top edge of the viewport or above it gets no upper line.
        if (run.y() > 0) {
            painter.fillRect(QRectF(run.x(), run.y(), run.width(), 1), line);
            run.adjust(0, 1, 0, 0);
        }
        QLinearGradient gradient(run.topLeft(), run.bottomLeft());
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter.fillRect(run, gradient);
        painter.fillRect(QRectF(run.x(), run.bottom() - 1, run.width(), 1), line);
    };
    QRectF run;
    // Walks the visible rows from the top of the clip and joins selected neighbours. Two selected
    // rows 20 high at y 20 and 40 become one band from 20 to 60: a line at 20, the gradient from
    // 21 and a line at 59. An unselected row paints the band gathered so far and starts afresh.
    for (QModelIndex index = view.indexAt(QPoint(0, clip.top())); index.isValid(); index = view.indexBelow(index)) {
        const QRect rect = view.visualRect(index);
        const QRectF whole(0, rect.y(), view.viewport()->width(), rect.height());
        if (selection->isSelected(index)) {
            run = run.isNull() ? whole : run.united(whole);
        } else {
            paintRun(run);
            run = QRectF();
        }
        // Tested after the row has been handled, so the first row below the clip still extends a
        // band that reaches it.
        if (rect.y() > clip.bottom())
            break;
    }
    // A band that runs to the last row visited has met no unselected row to paint it; an empty one
    // is skipped by paintRun().
    paintRun(run);
}

void KMCanvasOutlineView::drawBranches(QPainter* painter, const QRect&, const QModelIndex& index) const
{
    // Layers have no children, so their rows get no triangle.
    if (index.parent().isValid())
        return;
    const QImage& image = canvasSidebarImage(QString::fromLatin1(isExpanded(index) ? "Expanded" : "Collapsed"));
    const QRectF frame = frameOfOutlineCellAtRow(index);
    const QSizeF size = image.deviceIndependentSize();
    // The image is centred in the frame by its size in device-independent units, so a
    // high-resolution image is not shifted: one 8 wide in a frame 10 wide starts 1 to the right.
    painter->drawImage(QPointF(frame.x() + (frame.width() - size.width()) / 2, frame.y() + (frame.height() - size.height()) / 2), image);
}

// ---- Drags ----------------------------------------------------------------------------------

void KMCanvasOutlineView::proposedDropTarget(QPoint viewportPoint, KMCanvas*& item, int& childIndex) const
{
    const KMSidebarDrags::ProposedDrop proposed = KMSidebarDrags::proposedDrop(*this, viewportPoint);
    item = itemForIndex(proposed.parent);
    childIndex = proposed.childIndex;
}

// Replaces the drag of QTreeView, so the item model is not asked for data. The controller writes
// the selected items, in row order, to a pasteboard of their own, and if it refuses no drag
// begins.
void KMCanvasOutlineView::startDrag(Qt::DropActions)
{
    if (!m_controller)
        return;
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    if (!m_controller->writeItems(selectedItems(), pasteboard))
        return;
    KMSidebarDrags::runDrag(this, pasteboard);
}

// Serves both the hover and the release, told apart by perform. The target is worked out and
// validated again on release, so nothing is carried over from the last move. IgnoreAction comes
// back if there is no controller, if it turns the drop down, or if acceptDrop() fails.
Qt::DropAction KMCanvasOutlineView::dropAt(const KMSidebarDrop& drop, QPoint viewportPoint, bool perform)
{
    KMCanvasController::DropTarget target;
    proposedDropTarget(viewportPoint, target.item, target.childIndex);
    const Qt::DropAction operation = m_controller ? m_controller->validateDrop(drop, target) : Qt::IgnoreAction;
    if (operation == Qt::IgnoreAction || !perform)
        return operation;
    return m_controller->acceptDrop(drop, target) ? operation : Qt::IgnoreAction;
}

void KMCanvasOutlineView::answerDrag(QDragMoveEvent* event)
{
    KMSidebarDrags::answerDrag(*event, [this](const KMSidebarDrop& drop, QPoint at, bool perform) { return dropAt(drop, at, perform); });
}

void KMCanvasOutlineView::dragEnterEvent(QDragEnterEvent* event)
{
    // A canvas dragged over the list does not open the canvases it passes.
    const Pasteboard dragged = Pasteboard::pasteboardForMimeData(event->mimeData());
    // Stays false while dragged canvases are over the list; leaving the list or dropping sets it
    // to true again.
    m_shouldExpand = dragged.availableTypeFromArray({KMPageOrderPboardType}).isEmpty();
    event->accept();
    answerDrag(event);
    // The enter is accepted so that the moves that follow are asked about each row.
    event->accept();
}

void KMCanvasOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    // QTreeView's own handling is left out, because it would judge the move by the item model and
    // not by the controller.
    answerDrag(event);
}

void KMCanvasOutlineView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QTreeView::dragLeaveEvent(event);
    m_shouldExpand = true;
}

void KMCanvasOutlineView::dropEvent(QDropEvent* event)
{
    m_shouldExpand = true;
    KMSidebarDrags::performDrop(*event, [this](const KMSidebarDrop& drop, QPoint at, bool perform) { return dropAt(drop, at, perform); });
}
