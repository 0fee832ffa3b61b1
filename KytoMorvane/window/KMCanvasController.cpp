/*
 * Builds the sidebar that lists a document's canvases with their layers, and keeps it in step with
 * the window. The row methods answer from the window's document: canvases are the top rows, their
 * combined layers the rows below. A choice in the list is published to the window and may change
 * the canvas shown, while updateOutlineSelection carries the window's canvas back to the list.
 * m_isSelectingModelInACanvasOutline is set while the controller itself changes the selection, so
 * that neither direction sets off the other. Commands from the buttons and the context menu go to
 * the window controller, which also validates most menu items.
 */
#include "window/KMCanvasController.h"

#include "canvas/GraphicView.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KytoMorvaneBundle.h"
#include "window/KMCanvasHeader.h"
#include "window/KMCanvasOutlineModel.h"
#include "window/KMCanvasOutlineView.h"
#include "window/KMCanvasTableCell.h"
#include "window/MorvaneWindowController.h"

#include "document/KMCanvas.h"
#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/KMSelection.h"

#include "KytoInspector/KIInspectableController.h"

#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/QueuedCalls.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kContextButtonShift = 3; // points the context button sits right of its place
constexpr int kAddControlClearance = 4;

QString localized(const char* text) { return KMLocalizedString(QString::fromLatin1(text)); }

// Wraps bare pointers for a menu item's represented object. The list owns none of the items, so
// they must still be alive when the command runs.
template <class T>
QVariantList variantList(const QList<T*>& items)
{
    QVariantList list;
    for (T* item : items)
        list.append(QVariant::fromValue(item));
    return list;
}

} // namespace

// The widgets belong to the given parent, but the controller itself has no QObject parent, so Qt
// does not delete it along with them.
KMCanvasController::KMCanvasController(MorvaneWindowController* windowController, QWidget* parent)
    : QObject(nullptr), m_morvaneWindowController(windowController)
{
    m_sidebar = new QWidget(parent);
    m_sidebar->setObjectName(QStringLiteral("CanvasSidebar"));
    auto* column = new QVBoxLayout(m_sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new KMCanvasHeader(windowController, m_sidebar);
    m_canvasOutlineView = new KMCanvasOutlineView(m_sidebar);
    column->addWidget(m_header);
    column->addWidget(m_canvasOutlineView, 1);

    auto* bar = new QWidget(m_sidebar);
    bar->setObjectName(QStringLiteral("CanvasSidebarButtons"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    m_addControl = new QWidget(bar);
    m_addControl->setObjectName(QStringLiteral("CanvasAddControl"));
    auto* segments = new QHBoxLayout(m_addControl);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    const char* labels[2] = {"+ Canvas", "+ Layer"};
    // The index is the meaning of the button: addControlAction takes 0 for a new canvas and 1 for
    // a new layer, so the labels must keep this order.
    for (int segment = 0; segment < 2; ++segment) {
        auto* button = new QToolButton(m_addControl);
        button->setText(localized(labels[segment]));
        button->setAutoRaise(false);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, segment] { addControlAction(segment); });
        segments->addWidget(button);
        m_addSegments[segment] = button;
    }
    row->addWidget(m_addControl);
    // The stretch takes the spare width and pushes the context button to the right end.
    row->addStretch(1);
    m_contextButton = new KAContextButton(bar);
    m_contextButton->setObjectName(QStringLiteral("CanvasContextButton"));
    m_contextButton->setText(QStringLiteral("\u2699\u25BE"));
    m_contextButton->setToolTip(localized("Canvas and layer commands"));
    row->addWidget(m_contextButton);
    row->addSpacing(kContextButtonShift);
    column->addWidget(bar);

    // The model must exist before awakeFromNib, which hands it to the list.
    m_model = new KMCanvasOutlineModel(this, this);
    awakeFromNib();
}

KMCanvasController::~KMCanvasController()
{
    invalidate();
    // The button update queued by outlineViewSelectionDidChange captures this controller and must
    // not run after it is gone.
    cancelQueuedCalls(this);
    // The list may outlive its controller among the window's widgets: it forgets it first.
    if (m_canvasOutlineView)
        m_canvasOutlineView->detachController();
}

void KMCanvasController::awakeFromNib()
{
    // This has to come before selectionModel() is read below: a Qt view gets a new selection model
    // when it is given a model, and connections to the earlier one would hear nothing.
    m_canvasOutlineView->awakeFromNib(this, m_model);
    m_canvasOutlineView->setCanvasHeader(m_header);
    m_contextButton->setDelegate(this);
    m_addSegments[0]->setToolTip(localized("New Canvas"));
    m_addSegments[1]->setToolTip(localized("New Layer"));
    QItemSelectionModel* selection = m_canvasOutlineView->selectionModel();
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { outlineViewSelectionDidChange(); });
    connect(m_canvasOutlineView, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { outlineViewItemDidCollapse(m_canvasOutlineView->itemForIndex(index)); });
    // Qt reports an expansion after it has happened, so one that is not allowed is undone by
    // collapsing the row again.
    connect(m_canvasOutlineView, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (!shouldExpandItem(m_canvasOutlineView->itemForIndex(index)))
            m_canvasOutlineView->collapse(index);
    });
    // No sender is named for these observers, so modelChanged and layerChanged check for
    // themselves that the canvas belongs to this window's document.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, ModelDidChangeNotification, nullptr, [this](const Notification& n) { modelChanged(n); });
    center.addObserver(this, LayerDidChangeInModelNotification, nullptr, [this](const Notification& n) { layerChanged(n); });
    // Thumbnails arrive later than the rows; the list shows each as it comes. Graphic selections
    // and active layers move the margin markers.
    const auto redisplay = [this](const Notification&) {
        if (m_canvasOutlineView)
            m_canvasOutlineView->viewport()->update();
    };
    center.addObserver(this, KMCanvas::CanvasIconChangeNotification, nullptr, redisplay);
    center.addObserver(this, KMGraphicSelectionDidChangeNotification, nullptr, redisplay);
    center.addObserver(this, GraphicViewActiveLayerDidChangeNotification, nullptr, redisplay);
    m_observing = true;
}

// Cuts the ties to the window; the destructor calls it too, so it must bear being called twice.
// Afterwards the row methods report no canvases, nothing more is published, and the add buttons
// are disabled at their next update.
void KMCanvasController::invalidate()
{
    if (m_observing)
        NotificationCenter::defaultCenter().removeObserver(this);
    m_observing = false;
    m_morvaneWindowController = nullptr;
    if (m_header)
        m_header->invalidate();
    if (m_contextButton)
        m_contextButton->setDelegate(nullptr);
    for (QToolButton* segment : m_addSegments)
        if (segment)
            segment->disconnect(this);
}

QToolButton* KMCanvasController::addControlSegment(int segment) const
{
    // An index other than 0 or 1 gives null instead of reading past the array.
    return segment == 0 || segment == 1 ? m_addSegments[segment] : nullptr;
}

void KMCanvasController::setUseSmallIcons(bool small)
{
    m_useSmallIcons = small;
    // Row heights depend on the icon size, so the rows are laid out afresh and not just repainted.
    // The guard keeps the reload from being taken for a choice by the user.
    reloadOutlineViews(true);
    m_canvasOutlineView->viewport()->update();
}

bool KMCanvasController::areWeVisible() const
{
    return m_canvasOutlineView && m_canvasOutlineView->window() && m_canvasOutlineView->isVisible();
}

bool KMCanvasController::belongsToWindowDocument(const KMModel* canvas) const
{
    // A missing window, document or canvas counts as not belonging, so after invalidate
    // notifications are ignored.
    const KMAbstractDocument* document = m_morvaneWindowController ? m_morvaneWindowController->document() : nullptr;
    return document && canvas && static_cast<const GraphDocument*>(document) == canvas->document();
}

// ---- Rows -----------------------------------------------------------------------------------

QString KMCanvasController::nameForItem(const KMCanvas* item)
{
    if (auto* canvas = dynamic_cast<const KMModel*>(item))
        return canvas->sheetTitle();
    // A clone among the rows is a layer too, so this test must precede the one for layers. It
    // shows the title of the canvas that holds its master, and an empty name when the master or
    // its canvas is missing.
    if (auto* clone = dynamic_cast<const KMLayerClone*>(item)) {
        KMLayer* master = clone->masterLayer();
        return master && master->model() ? master->model()->sheetTitle() : QString();
    }
    if (auto* layer = dynamic_cast<const KMLayer*>(item))
        return layer->name();
    return {};
}

int KMCanvasController::numberOfChildrenOfItem(const KMCanvas* item) const
{
    // A null item stands for the invisible root, whose children are the document's canvases.
    if (!item) {
        const KMAbstractDocument* document = m_morvaneWindowController ? m_morvaneWindowController->document() : nullptr;
        return document ? int(document->models().size()) : 0;
    }
    if (auto* canvas = dynamic_cast<const KMModel*>(item))
        return int(const_cast<KMModel*>(canvas)->combinedLayers().size());
    // Layers have no children, so the tree is two levels deep.
    return 0;
}

KMCanvas* KMCanvasController::childOfItem(int index, const KMCanvas* item) const
{
    if (!item) {
        const KMAbstractDocument* document = m_morvaneWindowController ? m_morvaneWindowController->document() : nullptr;
        // The range is checked first because QList::at does not accept an index outside the list.
        return document && index >= 0 && index < document->models().size() ? document->models().at(index).get() : nullptr;
    }
    auto* canvas = dynamic_cast<const KMModel*>(item);
    if (!canvas)
        return nullptr;
    const QList<Ref<KMLayer>>& layers = const_cast<KMModel*>(canvas)->combinedLayers();
    return index >= 0 && index < layers.size() ? layers.at(index).get() : nullptr;
}

bool KMCanvasController::isItemExpandable(const KMCanvas* item) const { return dynamic_cast<const KMModel*>(item) != nullptr; }

qreal KMCanvasController::heightOfRowByItem(const KMCanvas* item) const
{
    return KMCanvasTableCell::rowHeight(item, m_useSmallIcons);
}

bool KMCanvasController::shouldExpandItem(const KMCanvas*) const { return m_canvasOutlineView && m_canvasOutlineView->shouldExpand(); }

bool KMCanvasController::shouldEditItem(const KMCanvas*) const
{
    // A press on a row may be the start of a selection or a drag, so the name is not opened for
    // editing while it lasts.
    return m_canvasOutlineView && !m_canvasOutlineView->dontEditBecauseWeAreInAMouseDown();
}

void KMCanvasController::reloadOutlineViews(bool guardSelection)
{
    if (!m_canvasOutlineView)
        return;
    // The earlier value is put back at the end, because updateOutlineSelection calls this with the
    // flag already set. The argument extends the guard over the reload and the expanding;
    // restoring the selection is guarded in either case.
    const bool wasSelecting = m_isSelectingModelInACanvasOutline;
    if (guardSelection)
        m_isSelectingModelInACanvasOutline = true;
    // Rows show the live objects: what was expanded and selected stays so where it still is.
    QList<KFWeakRef<KMCanvas>> expanded;
    for (int row = 0; row < m_model->canvasRowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (m_canvasOutlineView->isExpanded(index))
            expanded.append(KFWeakRef<KMCanvas>(m_model->itemForIndex(index)));
    }
    // Weak references do not keep a deleted canvas or layer alive during the reload. Whatever no
    // longer has a valid index afterwards is left out of the restored selection.
    QList<KFWeakRef<KMCanvas>> selected;
    for (KMCanvas* item : m_canvasOutlineView->selectedItems())
        selected.append(KFWeakRef<KMCanvas>(item));
    m_canvasOutlineView->reloadData();
    for (const KFWeakRef<KMCanvas>& item : expanded)
        if (const QModelIndex index = m_model->indexForItem(item.get()); index.isValid())
            m_canvasOutlineView->expand(index);
    const bool restoring = m_isSelectingModelInACanvasOutline;
    m_isSelectingModelInACanvasOutline = true;
    QItemSelection restored;
    for (const KFWeakRef<KMCanvas>& item : selected)
        if (const QModelIndex index = m_model->indexForItem(item.get()); index.isValid())
            restored.select(index, index);
    // Set in a single call, so that the list does not pass through a series of partial selections,
    // each with its own change signal.
    m_canvasOutlineView->selectionModel()->select(restored, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_isSelectingModelInACanvasOutline = restoring;
    // Published explicitly, because the change handler does so only when the selection really
    // changes and the window has a current canvas.
    publishSelection();
    m_isSelectingModelInACanvasOutline = wasSelecting;
}

void KMCanvasController::modelChanged(const Notification& notification)
{
    auto* canvas = notification.senderAs<KMModel>();
    if (!canvas || !belongsToWindowDocument(canvas) || !m_model)
        return;
    // Only this canvas's rows are reloaded; the other canvases keep theirs.
    m_model->reloadCanvas(canvas);
    m_canvasOutlineView->viewport()->update();
}

void KMCanvasController::layerChanged(const Notification& notification)
{
    auto* canvas = notification.senderAs<KMModel>();
    if (!canvas || !belongsToWindowDocument(canvas))
        return;
    // A layer added or removed changes the canvas's rows; a flag only their look.
    if (m_model->rowCount(m_model->indexForItem(canvas)) != numberOfChildrenOfItem(canvas))
        m_model->reloadCanvas(canvas);
    m_canvasOutlineView->viewport()->update();
}

// ---- Selection ------------------------------------------------------------------------------

void KMCanvasController::publishSelection()
{
    if (!m_morvaneWindowController)
        return;
    QList<KFObject*> items;
    for (KMCanvas* item : m_canvasOutlineView->selectedItems())
        items.append(item);
    m_morvaneWindowController->setCanvasOutlineSelection(items);
}

// Runs for the user's changes and for the controller's own. Both are published and update the
// buttons, but only a change made with the flag clear goes on to fill an empty selection, drop
// rows of mixed kinds or switch the window's canvas. The flag is set during that work because each
// correction to the selection calls this method again.
void KMCanvasController::outlineViewSelectionDidChange()
{
    MorvaneWindowController* window = m_morvaneWindowController;
    if (!window || !window->currentModel())
        return;
    publishSelection();
    // The buttons are updated by a queued call, after the selection change has run its course.
    queueSelectorOnce(this, QStringLiteral("updateAddAndRemoveButtons"), [this] { updateAddAndRemoveButtons(); });
    if (m_isSelectingModelInACanvasOutline)
        return;
    KMCanvasOutlineView* outline = m_canvasOutlineView;
    QItemSelectionModel* selection = outline->selectionModel();
    if (!selection->hasSelection()) {
        // The list always shows a choice: the canvas in the window.
        m_isSelectingModelInACanvasOutline = true;
        if (window->currentModel()->isMasterModel() && window->document() && !window->document()->models().isEmpty())
            window->displayModel(window->document()->models().first().get());
        // The current canvas is read again here, since displayModel may just have changed it.
        outline->setSelectedItem(window->currentModel());
        m_isSelectingModelInACanvasOutline = false;
        publishSelection();
        NotificationCenter::defaultCenter().post(KIInspectorSelectionDidChangeNotification, outline);
        return;
    }
    m_isSelectingModelInACanvasOutline = true;
    // One kind of row at a time, that of the row chosen last.
    QModelIndex last = selection->currentIndex();
    // The current row may be the one just deselected, as when a row is toggled off. The last of
    // the rows still selected then decides.
    if (!last.isValid() || !selection->isSelected(last)) {
        const QModelIndexList rows = selection->selectedRows();
        last = rows.isEmpty() ? QModelIndex() : rows.last();
    }
    KMCanvas* lastItem = outline->itemForIndex(last);
    // Suppose a canvas, a plain layer and a shared layer are selected. With the canvas chosen last
    // only the canvas stays; with the shared layer last only the shared layer stays; with the
    // plain layer last both layers stay, since a shared layer is a layer too.
    const bool keepCanvases = dynamic_cast<KMModel*>(lastItem) != nullptr;
    const bool keepOnlyShared = dynamic_cast<KMLayerClone*>(lastItem) != nullptr;
    QItemSelection dropped;
    for (const QModelIndex& row : selection->selectedRows()) {
        KMCanvas* item = outline->itemForIndex(row);
        const bool keep = keepCanvases ? dynamic_cast<KMModel*>(item) != nullptr
                        : keepOnlyShared ? dynamic_cast<KMLayerClone*>(item) != nullptr
                                         : dynamic_cast<KMLayer*>(item) != nullptr;
        if (!keep)
            dropped.select(row, row);
    }
    // The rows are gathered first and deselected together, so the handler is called again once and
    // not for every row.
    if (!dropped.isEmpty())
        selection->select(dropped, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    // The selection published at the start may still have held the rows just dropped.
    publishSelection();
    const QList<KMModel*> canvases = outline->selectedCanvases();
    // The window keeps its canvas if that is among the chosen ones, and also when only layers are
    // chosen. The flag is still set here, so an updateOutlineSelection called while the canvas
    // changes leaves the list alone.
    if (!canvases.isEmpty() && !canvases.contains(window->currentModel()))
        window->displayModel(canvases.first());
    outline->viewport()->update();
    NotificationCenter::defaultCenter().post(KIInspectorSelectionDidChangeNotification, outline);
    m_isSelectingModelInACanvasOutline = false;
}

void KMCanvasController::outlineViewItemDidCollapse(KMCanvas* item)
{
    auto* canvas = dynamic_cast<KMModel*>(item);
    if (!canvas)
        return;
    // Rows out of sight are no longer chosen.
    const QModelIndex parent = m_model->indexForItem(canvas);
    QItemSelectionModel* selection = m_canvasOutlineView->selectionModel();
    const int count = m_model->rowCount(parent);
    // Without layers the last row would be -1 and the range invalid. With three layers the range
    // is rows 0 to 2.
    if (count > 0) {
        const QItemSelection hidden(m_model->index(0, 0, parent), m_model->index(count - 1, 0, parent));
        selection->select(hidden, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    // If the deselecting emptied the list, outlineViewSelectionDidChange normally selects the
    // window's canvas already. This covers the cases in which it returned early, such as with the
    // flag set or without a window.
    if (!selection->hasSelection())
        m_canvasOutlineView->setSelectedItem(canvas);
}

void KMCanvasController::updateOutlineSelection()
{
    MorvaneWindowController* window = m_morvaneWindowController;
    if (!m_isSelectingModelInACanvasOutline && window && window->currentModel()) {
        KMModel* current = window->currentModel();
        // A selection of several canvases survives as long as the window's canvas is one of them.
        if (!m_canvasOutlineView->selectedCanvases().contains(current)) {
            m_isSelectingModelInACanvasOutline = true;
            // With no rows loaded there would be no index to select. The flag is already set, so
            // the reload need not set it.
            if (m_model->canvasRowCount() == 0)
                reloadOutlineViews(false);
            m_canvasOutlineView->setSelectedItem(current);
            const QModelIndex index = m_model->indexForItem(current);
            if (index.isValid())
                m_canvasOutlineView->scrollTo(index);
            publishSelection();
            m_isSelectingModelInACanvasOutline = false;
        }
    }
    m_canvasOutlineView->viewport()->update();
}

void KMCanvasController::updateAddAndRemoveButtons()
{
    if (!m_addControl)
        return;
    // The two positions can be compared only while both widgets lie in the same parent.
    if (m_contextButton && m_contextButton->isVisible() && m_addControl->parentWidget() == m_contextButton->parentWidget()) {
        const QRect control = m_addControl->geometry();
        // With a clearance of 4, a control from x 2 with width 150 ends at 152: it shows with the
        // context button at 160 (152 <= 156) and hides with it at 155 (152 > 151).
        m_addControl->setVisible(control.x() + control.width() <= m_contextButton->x() - kAddControlClearance);
    }
    int canvasRows = 0;
    int layerRows = 0;
    for (KMCanvas* item : m_canvasOutlineView->selectedItems())
        (dynamic_cast<KMModel*>(item) ? canvasRows : layerRows)++;
    bool canvasEnabled = false;
    bool layerEnabled = false;
    const bool readOnly = !m_morvaneWindowController || m_morvaneWindowController->isDocumentReadOnly();
    if (!readOnly) {
        // One canvas enables both buttons, and so do layers alone. Several canvases enable only
        // the canvas button, as it would be open which of them gets the layer. An empty selection
        // or a read-only document enables neither.
        if (canvasRows > 0) {
            canvasEnabled = true;
            layerEnabled = canvasRows == 1;
        } else if (layerRows > 0) {
            canvasEnabled = layerEnabled = true;
        }
    }
    m_addSegments[0]->setEnabled(canvasEnabled);
    m_addSegments[1]->setEnabled(layerEnabled);
}

void KMCanvasController::addControlAction(int segment)
{
    if (!m_morvaneWindowController)
        return;
    m_morvaneWindowController->performAction(segment == 0 ? QStringLiteral("newWorksheet:") : QStringLiteral("newLayer:"), nullptr);
}

void KMCanvasController::selectAndEditItem(KMCanvas* item)
{
    // A layer's row may lie hidden under a collapsed canvas. selectItem opens the canvas first, so
    // that there is a row in sight to edit; a canvas is a top row and needs none of this.
    if (auto* layer = dynamic_cast<KMLayer*>(item); layer && !dynamic_cast<KMModel*>(item))
        selectItem(layer);
    m_canvasOutlineView->editItem(item);
}

void KMCanvasController::selectItem(KMCanvas* item)
{
    if (auto* layer = dynamic_cast<KMLayer*>(item); layer && !dynamic_cast<KMModel*>(item)) {
        const QModelIndex canvas = m_model->indexForItem(layer->model());
        // A layer made just now may not have reached the rows yet.
        if (canvas.isValid() && m_model->rowCount(canvas) != numberOfChildrenOfItem(layer->model()))
            m_model->reloadCanvas(layer->model());
        // Comes after the reload, so that a new layer's row is there when the canvas opens and the
        // layer is selected below.
        if (canvas.isValid())
            m_canvasOutlineView->expand(canvas);
    }
    m_canvasOutlineView->setSelectedItem(item);
}

// ---- Expanded rows --------------------------------------------------------------------------

QVariantList KMCanvasController::expandedItems() const { return expandedItems(nullptr); }

// Describes the open rows by name, in row order, for setExpandedItems to restore later. An open
// canvas called Plan gives one entry with the name Plan, and the children key is added only if a
// row below it is open as well. Closed or unnamed rows are left out together with everything below
// them.
QVariantList KMCanvasController::expandedItems(KMCanvas* item) const
{
    QVariantList list;
    const QModelIndex parent = m_model->indexForItem(item);
    // An invalid index is right for the root, that is for a null item. For a real item it means
    // that it has no row, and going on would list the root's children instead.
    if (item && !parent.isValid())
        return list;
    const int count = m_model->rowCount(parent);
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        KMCanvas* child = m_model->itemForIndex(index);
        const QString name = nameForItem(child);
        if (!child || !m_canvasOutlineView->isExpanded(index) || name.isEmpty())
            continue;
        QVariantMap entry{{QStringLiteral("name"), name}};
        const QVariantList children = expandedItems(child);
        if (!children.isEmpty())
            entry.insert(QStringLiteral("children"), children);
        list.append(entry);
    }
    return list;
}

void KMCanvasController::setExpandedItems(const QVariantList& list) { setExpandedItemsForItem(list, nullptr); }

// Opens the listed rows but closes none, so rows that are not in the list stay as they are. Rows
// are matched by name: the first row with the name is opened and the search ends, and a name
// without a row is passed over.
void KMCanvasController::setExpandedItemsForItem(const QVariantList& list, KMCanvas* item)
{
    const QModelIndex parent = m_model->indexForItem(item);
    if (item && !parent.isValid())
        return;
    const int count = m_model->rowCount(parent);
    for (const QVariant& value : list) {
        const QVariantMap entry = value.toMap();
        const QString name = entry.value(QStringLiteral("name")).toString();
        for (int row = 0; row < count && !name.isEmpty(); ++row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            KMCanvas* child = m_model->itemForIndex(index);
            if (nameForItem(child) != name)
                continue;
            m_canvasOutlineView->expand(index);
            const QVariant children = entry.value(QStringLiteral("children"));
            // An entry without children yields an invalid variant, which is not a list, so the
            // descent ends there.
            if (children.typeId() == QMetaType::QVariantList)
                setExpandedItemsForItem(children.toList(), child);
            break;
        }
    }
}

KMLayer* KMCanvasController::activeLayerForModel(KMModel* canvas) const
{
    if (!canvas)
        return nullptr;
    // For the canvas in the window, the view's active layer comes first, provided that it can be
    // drawn on, being visible and unlocked. Otherwise, and for other canvases, the canvas's own
    // active layer is the answer.
    if (m_morvaneWindowController && canvas == m_morvaneWindowController->currentModel()) {
        GraphicView* view = m_morvaneWindowController->graphicView();
        KMLayer* layer = view ? view->activeLayer() : nullptr;
        if (layer && layer->isVisible() && !layer->isLocked())
            return layer;
    }
    return canvas->activeLayer();
}

// ---- Context menu ---------------------------------------------------------------------------

MenuItem KMCanvasController::addItem(const QString& title, const QString& action, int tag, const QVariant& object, QMenu* menu)
{
    MorvaneWindowController* window = m_morvaneWindowController;
    if (!window || !menu)
        return MenuItem(nullptr);
    // Validated before it joins the menu: the window controller sees the item alone.
    auto* made = new QAction(menu);
    MenuItem item(made);
    item.setTitle(title);
    item.setAction(action);
    item.setTag(tag);
    item.setRepresentedObject(object);
    // A refused item is deleted and a null MenuItem returned, so it never appears in the menu.
    // Callers that place separators test the result with isNull.
    if (!window->validateMenuItem(item)) {
        delete made;
        return MenuItem(nullptr);
    }
    // The menu may outlive the window controller, so the action holds it weakly and does nothing
    // once it is gone. The action is also the context of the connection, which therefore ends with
    // it.
    QPointer<MorvaneWindowController> target(window);
    connect(made, &QAction::triggered, made, [target, made] {
        if (target)
            target->performAction(MenuItem(made).action(), made);
    });
    menu->addAction(made);
    return item;
}

QMenu* KMCanvasController::menuForCanvasOutline(KMCanvasOutlineView* outline, const QModelIndexList& rows, bool button)
{
    // Only the latest menu is kept. The previous one is deleted from the event loop and not at
    // once, as one of its actions may still be running.
    if (m_menu)
        m_menu->deleteLater();
    auto* menu = new QMenu(outline);
    menu->setObjectName(QStringLiteral("CanvasSidebarMenu"));
    m_menu = menu;
    // A copy is sorted, so that the lists below follow the order of the rows and not the order in
    // which they were clicked.
    QModelIndexList ordered = rows;
    KMCanvasOutlineView::sortInRowOrder(ordered);
    QList<KMModel*> canvasRows;
    QList<KMLayer*> layerRows;
    // The chosen canvases and those of the chosen layers, each once. With two layers of one canvas
    // selected, canvasRows is empty, layerRows has two entries and touched has one.
    QList<KMModel*> touched;
    for (const QModelIndex& row : ordered) {
        KMCanvas* item = outline ? outline->itemForIndex(row) : nullptr;
        KMModel* canvas = dynamic_cast<KMModel*>(item);
        if (canvas) {
            if (!canvasRows.contains(canvas))
                canvasRows.append(canvas);
        } else if (auto* layer = dynamic_cast<KMLayer*>(item)) {
            if (!layerRows.contains(layer))
                layerRows.append(layer);
            canvas = layer->model();
        }
        if (canvas && !touched.contains(canvas))
            touched.append(canvas);
    }
    KMLayer* single = layerRows.size() == 1 ? layerRows.first() : nullptr;
    const bool readOnly = !m_morvaneWindowController || m_morvaneWindowController->isDocumentReadOnly();
    // A menu opened on layers alone leaves the canvas commands out; the context button offers them
    // whatever is selected.
    const bool canvasItemsWanted = !canvasRows.isEmpty() || button;
    const int tag = kContextMenuTag;

    if (!readOnly && canvasItemsWanted) {
        addItem(localized("New Canvas"), QStringLiteral("newWorksheet:"), tag, {}, menu);
        // Choosing a layer is enough to name its canvas here, since touched counts it.
        if (touched.size() == 1)
            addItem(localized("Duplicate Canvas"), QStringLiteral("duplicateWorksheet:"), tag, QVariant::fromValue(touched.first()), menu);
        if (!touched.isEmpty())
            addItem(localized("Delete Canvas"), QStringLiteral("removeCanvasesAction:"), tag, variantList(canvasRows), menu);
    }
    // Remembered as the place where the canvas commands end, for the separator inserted further
    // down.
    const qsizetype canvasItems = menu->actions().size();
    if (!readOnly) {
        // A new layer needs one definite canvas. The first chosen layer goes along as the
        // represented object, or nothing when only the canvas is chosen.
        if (touched.size() == 1)
            addItem(localized("New Layer"), QStringLiteral("newLayer:"), tag,
                    layerRows.isEmpty() ? QVariant() : QVariant::fromValue(layerRows.first()), menu);
        if (single) {
            addItem(localized("New Shared Layer"), QStringLiteral("newSharedLayer:"), tag, QVariant::fromValue(single), menu);
            addItem(localized("Duplicate Layer"), QStringLiteral("duplicateLayer:"), tag, QVariant::fromValue(single), menu);
            addItem(localized("Merge Layer Down"), QStringLiteral("mergeLayerDown:"), tag, QVariant::fromValue(single), menu);
        } else if (!touched.isEmpty()) {
            // With no layer or several chosen, the command gets the canvases, including those that
            // hold the chosen layers.
            addItem(localized("New Shared Layer"), QStringLiteral("newSharedLayer:"), tag, variantList(touched), menu);
        }
        if (!layerRows.isEmpty())
            addItem(localized("Delete Layer"), QStringLiteral("removeLayersAction:"), tag, variantList(layerRows), menu);
        // With no single layer the pointer is null, and the cast of null gives null, so the item
        // is left out.
        if (dynamic_cast<KMLayerClone*>(single))
            addItem(localized("Delete All Copies"), QStringLiteral("deleteAllClones:"), tag, QVariant::fromValue(single), menu);
    }
    if (!layerRows.isEmpty()) {
        // Shown for a read-only document too: the flags show there, and the commands decide.
        QMenu* settings = menu->addMenu(localized("Layer Settings"));
        // Each test answers for the title beside it. The last one is therefore inverted: the menu
        // says Unlocked while the layer stores whether it is locked.
        const struct {
            const char* title;
            const char* action;
            bool (*flag)(const KMLayer*);
        } flags[] = {
            {"Visible", "setLayerVisible:", [](const KMLayer* l) { return l->isVisible(); }},
            {"Printable", "setLayerPrintable:", [](const KMLayer* l) { return l->isPrintable(); }},
            {"Unlocked", "setLayerUnlocked:", [](const KMLayer* l) { return !l->isLocked(); }},
        };
        const QVariant layers = variantList(layerRows);
        QPointer<MorvaneWindowController> target(m_morvaneWindowController);
        for (const auto& flag : flags) {
            auto* made = new QAction(settings);
            MenuItem item(made);
            item.setTitle(localized(flag.title));
            item.setAction(QString::fromLatin1(flag.action));
            item.setTag(tag);
            item.setRepresentedObject(layers);
            // Of three layers, three visible ones show the item as on, none as off, and one or two
            // as mixed.
            const auto on = std::count_if(layerRows.begin(), layerRows.end(), flag.flag);
            item.setState(on == layerRows.size() ? MenuItem::OnState : on == 0 ? MenuItem::OffState : MenuItem::MixedState);
            connect(made, &QAction::triggered, made, [target, made] {
                if (target)
                    target->performAction(MenuItem(made).action(), made);
            });
            settings->addAction(made);
        }
    }
    const qsizetype beforeLayerCommands = menu->actions().size();
    MenuItem selectAll(nullptr);
    MenuItem moveTo(nullptr);
    if (!readOnly && single) {
        selectAll = addItem(localized("Select All in Layer"), QStringLiteral("selectLayerAction:"), tag, QVariant::fromValue(single), menu);
        moveTo = addItem(localized("Move Selection to Layer"), QStringLiteral("moveToLayerAction:"), tag, QVariant::fromValue(single), menu);
    }
    // The separator goes before whichever of the two commands was accepted first, and is left out
    // when neither was or when nothing stands above them.
    if (beforeLayerCommands > 0 && (!selectAll.isNull() || !moveTo.isNull()))
        menu->insertSeparator(!selectAll.isNull() ? selectAll.qAction() : moveTo.qAction());
    // With three canvas commands, index 3 is the first action after them. The separator inserted
    // just above does not shift it, because it lies further down, behind the layer settings.
    if (canvasItems > 0 && menu->actions().size() > canvasItems)
        menu->insertSeparator(menu->actions().at(canvasItems));
    if (!menu->actions().isEmpty())
        menu->addSeparator();
    // Offered in every case, even without a window or for a read-only document, because it changes
    // only the list's look. The controller handles it itself instead of passing it to the window.
    QAction* small = menu->addAction(localized("Use Small Icons"));
    MenuItem(small).setAction(QStringLiteral("toggleUseSmallIcons:"));
    small->setCheckable(true);
    small->setChecked(m_useSmallIcons);
    connect(small, &QAction::triggered, this, [this] { toggleUseSmallIcons(); });
    return menu;
}

QMenu* KMCanvasController::menuForContextControl(QWidget*)
{
    if (!m_canvasOutlineView)
        return nullptr;
    // The button has no row under the pointer, so its menu works on the current selection, and the
    // last argument asks for the canvas commands too.
    return menuForCanvasOutline(m_canvasOutlineView, m_canvasOutlineView->selectionModel()->selectedRows(), true);
}
