/*
 * Keeps the rows of the graphics list and the selection on the window's current canvas in step, in
 * both directions. Notifications about canvases, layers, graphics and selections queue
 * updateSelection(), which carries the canvas selection into the rows; a change of the rows goes
 * back through outlineViewSelectionDidChange(). Two flags keep one direction from setting off the
 * other. The four move buttons hand their commands to the graphic view. After invalidate() the
 * window controller is null, and the accessors built on it answer null or read-only.
 */
#include "window/KMListController.h"

#include "canvas/GraphicView.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KytoMorvaneBundle.h"
#include "window/KMListCell.h"
#include "window/KMListHeader.h"
#include "window/KMListModel.h"
#include "window/KMListView.h"
#include "window/MorvaneWindowController.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/Graphic.h"
#include "graphics/GraphicsDidChangeFilters.h"
#include "graphics/KMSelection.h"

#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/QueuedCalls.h"

#include <QHBoxLayout>
#include <QItemSelection>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

const QString KMListController::ListPreferencesChangedNotification = QStringLiteral("ListPreferencesChangedNotification");
const QString KMListController::ShowGraphicIDsKey = QStringLiteral("ShowGraphicIDs");

namespace {
// The three tables run in parallel: a segment number picks the command, tooltip and glyph of the
// same button, so entries must be reordered together.
const char* const kMoveActions[4] = {"bringToFront:", "bringForward:", "sendBackward:", "sendToBack:"};
const char* const kMoveTitles[4] = {"Bring to Front", "Bring Forward", "Send Backward", "Send to Back"};
const char* const kMoveGlyphs[4] = {"\u2912", "\u2191", "\u2193", "\u2913"};
} // namespace

// The widgets belong to the given parent while the controller has no QObject parent, so deleting
// the sidebar does not delete the controller.
KMListController::KMListController(MorvaneWindowController* windowController, QWidget* parent)
    : QObject(nullptr), m_morvaneWindowController(windowController)
{
    m_sidebar = new QWidget(parent);
    m_sidebar->setObjectName(QStringLiteral("GraphicsList"));
    auto* column = new QVBoxLayout(m_sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new KMListHeader(windowController, m_sidebar);
    m_listView = new KMListView(m_sidebar);
    column->addWidget(m_header);
    column->addWidget(m_listView, 1);
    m_moveControl = new QWidget(m_sidebar);
    m_moveControl->setObjectName(QStringLiteral("ListMoveControl"));
    auto* segments = new QHBoxLayout(m_moveControl);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(0);
    for (int segment = 0; segment < 4; ++segment) {
        auto* button = new QToolButton(m_moveControl);
        button->setText(QString::fromUtf8(kMoveGlyphs[segment]));
        button->setToolTip(KMLocalizedString(QString::fromLatin1(kMoveTitles[segment])));
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, segment] { moveAction(segment); });
        segments->addWidget(button);
        m_moveSegments[segment] = button;
    }
    segments->addStretch(1);
    column->addWidget(m_moveControl);
    // The model must exist before awakeFromNib(), which passes it to the view.
    m_model = new KMListModel(this, this);
    awakeFromNib();
}

KMListController::~KMListController()
{
    // Observers go first so that no notification can queue a new update; then the pending calls
    // are dropped, since their closures hold this controller's pointer.
    invalidate();
    cancelQueuedCalls(this);
    if (m_listView)
        m_listView->detachController();
}

void KMListController::awakeFromNib()
{
    m_listView->awakeFromNib(this, m_model, m_header);
    // A Qt view has no selection model until it has a model, so this connection has to follow the
    // call above that passes the model on.
    connect(m_listView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { outlineViewSelectionDidChange(); });
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // No sender is named in these registrations; the handlers decide for themselves whether a
    // change concerns this window.
    center.addObserver(this, ListPreferencesChangedNotification, nullptr, [this](const Notification& n) { prefsChanged(n); });
    center.addObserver(this, ModelDidChangeNotification, nullptr, [this](const Notification& n) { modelChanged(n); });
    center.addObserver(this, LayerDidChangeInModelNotification, nullptr, [this](const Notification& n) { modelChanged(n); });
    center.addObserver(this, GraphicsDidChangeNotification, nullptr, [this](const Notification& n) { graphicsChanged(n); });
    center.addObserver(this, KMGraphicSelectionDidChangeNotification, nullptr, [this](const Notification& n) { selectionChanged(n); });
    m_observing = true;
}

void KMListController::invalidate()
{
    // The flag lets this run more than once: the destructor calls it again even if the window has
    // done so earlier.
    if (m_observing)
        NotificationCenter::defaultCenter().removeObserver(this);
    m_observing = false;
    m_morvaneWindowController = nullptr;
    if (m_header)
        m_header->invalidate();
}

QToolButton* KMListController::moveSegment(int segment) const
{
    return segment >= 0 && segment < 4 ? m_moveSegments[segment] : nullptr;
}

GraphicView* KMListController::inspectingGraphicView() const
{
    return m_morvaneWindowController ? m_morvaneWindowController->graphicView() : nullptr;
}

KMModel* KMListController::graphModel() const
{
    return m_morvaneWindowController ? m_morvaneWindowController->currentModel() : nullptr;
}

UndoManager* KMListController::undoManager() const
{
    KMModel* canvas = graphModel();
    return canvas ? canvas->undoManager() : nullptr;
}

bool KMListController::areWeVisible() const { return m_listView && m_listView->window() && m_listView->isVisible(); }

bool KMListController::isReadOnly() const { return !m_morvaneWindowController || m_morvaneWindowController->isDocumentReadOnly(); }

QList<KMLayer*> KMListController::visibleLayers() const
{
    QList<KMLayer*> layers;
    KMModel* canvas = graphModel();
    if (!canvas)
        return layers;
    // Locked layers are left out too, even when they are visible; the order is that of the
    // combined layers.
    for (const Ref<KMLayer>& layer : canvas->combinedLayers())
        if (layer->isVisible() && !layer->isLocked())
            layers.append(layer.get());
    return layers;
}

bool KMListController::belongsToWindowDocument(const KMModel* canvas) const
{
    // The cast brings both pointers to the same base type, so the comparison is between addresses
    // of the same kind. Without a window controller, document or canvas the answer is false.
    const KMAbstractDocument* document = m_morvaneWindowController ? m_morvaneWindowController->document() : nullptr;
    return document && canvas && static_cast<const GraphDocument*>(document) == canvas->document();
}

// Layer rows are refused, and in a read-only document graphics are as well.
bool KMListController::shouldSelectItem(KFObject* item) const { return dynamic_cast<Graphic*>(item) && !isReadOnly(); }

// ---- Keeping in step ------------------------------------------------------------------------

namespace {

// Whether a row under parent that has rows of its own is closed. Expanding all lays every row
// out again even when all are open already: with thousands of graphics, most of an update.
bool hasCollapsedRow(const QTreeView* view, const QModelIndex& parent)
{
    const QAbstractItemModel* model = view->model();
    if (!model)
        return false;
    // The search goes down into open rows and stops at the first closed one, so only a fully open
    // tree is walked to its end.
    for (int row = 0, count = model->rowCount(parent); row < count; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (model->hasChildren(index) && (!view->isExpanded(index) || hasCollapsedRow(view, index)))
            return true;
    }
    return false;
}

} // namespace

void KMListController::queueUpdateSelection()
{
    // Several notifications can ask for an update in a row; queuing under one name lets a single
    // call serve them.
    queueSelectorOnce(this, QStringLiteral("updateSelection"), [this] { updateSelection(); });
}

void KMListController::reloadData()
{
    if (!m_listView)
        return;
    // Expanding comes after the reload so that rows the reload brought in are opened too.
    m_model->reload();
    m_listView->expandAll();
}

void KMListController::updateSelection()
{
    // A hidden list is left as it is. m_lastModel then stays unchanged as well, so a canvas
    // switched meanwhile is noticed by the next update that runs while the list is visible.
    if (m_isSelectingInListView || m_isSelectingViaController || !areWeVisible())
        return;
    // Selecting rows below emits selectionChanged, and outlineViewSelectionDidChange() would write
    // the rows back into the canvas selection; the flag makes it return at once. No path may leave
    // between here and the reset, or both directions would stay blocked.
    m_isSelectingViaController = true;
    KMModel* canvas = graphModel();
    // Another canvas than the last one shown needs new rows. The second half covers the change
    // from a canvas to none.
    if (!m_lastModel.refersTo(canvas) || (!canvas && m_lastModel.get())) {
        m_lastModel = canvas;
        reloadData();
    }
    // Closed layers are opened again so that the selected rows can be seen and scrolled to.
    if (hasCollapsedRow(m_listView, QModelIndex()))
        m_listView->expandAll();
    GraphicView* view = inspectingGraphicView();
    KMSelection* selection = view ? view->selection() : nullptr;
    const QList<Graphic*> selected = selection ? selection->selectedGraphics() : QList<Graphic*>();
    QItemSelectionModel* rows = m_listView->selectionModel();
    if (selected.isEmpty()) {
        rows->clearSelection();
    } else {
        // Rows by layer, consecutive ones joined into one range: a whole layer selected is one.
        QList<std::pair<int, int>> keyed; // (layer row, graphic row)
        keyed.reserve(selected.size());
        for (Graphic* graphic : selected)
            if (const QModelIndex row = m_model->indexForGraphic(graphic); row.isValid())
                keyed.append({row.parent().row(), row.row()});
        // Graphics come in the order of the selection, not of the rows; the joining below works
        // only on neighbours in sorted order.
        std::sort(keyed.begin(), keyed.end());
        QItemSelection ranges;
        for (qsizetype i = 0; i < keyed.size();) {
            qsizetype j = i;
            // With the keys (0,2), (0,3), (0,4), (1,0) the first pass runs j to the third key and
            // selects rows 2 to 4 of layer 0; the second selects row 0 of layer 1. Equal keys join
            // the range as well, because the test is "at most one more".
            while (j + 1 < keyed.size() && keyed[j + 1].first == keyed[i].first && keyed[j + 1].second <= keyed[j].second + 1)
                ++j;
            const QModelIndex parent = m_model->index(keyed[i].first, 0);
            ranges.select(m_model->index(keyed[i].second, 0, parent), m_model->index(keyed[j].second, 0, parent));
            i = j + 1;
        }
        rows->select(ranges, QItemSelectionModel::ClearAndSelect);
        // The row chosen last comes into view.
        if (const QModelIndex last = m_model->indexForGraphic(selected.last()); last.isValid())
            m_listView->scrollTo(last);
    }
    m_isSelectingViaController = false;
    // The graphic view decides which moves are possible now; without a view all four buttons are
    // disabled.
    for (int segment = 0; segment < 4; ++segment)
        m_moveSegments[segment]->setEnabled(view && view->validateSelector(QString::fromLatin1(kMoveActions[segment])) != 0);
}

void KMListController::outlineViewSelectionDidChange()
{
    // Changes made by updateSelection(), or by the deselecting further down, end here.
    if (m_isSelectingInListView || m_isSelectingViaController)
        return;
    GraphicView* view = inspectingGraphicView();
    KMSelection* selection = view ? view->selection() : nullptr;
    if (!selection)
        return;
    m_isSelectingInListView = true;
    QItemSelectionModel* rows = m_listView->selectionModel();
    QList<Graphic*> graphics;
    QItemSelection others;
    const QModelIndexList chosen = rows->selectedIndexes();
    graphics.reserve(chosen.size());
    for (const QModelIndex& row : chosen) {
        // Selected rows that are not graphics are collected to be deselected. If a layer row and
        // two graphics are chosen, the canvas selects the two graphics and the layer row loses its
        // highlight; if only a layer row is chosen, the canvas selection ends up empty.
        if (auto* graphic = dynamic_cast<Graphic*>(m_model->itemForIndex(row)))
            graphics.append(graphic);
        else
            others.select(row, row);
    }
    // Clearing and selecting are bracketed as one selection change, and the end call must be
    // reached on every path after this one.
    selection->beginSelectionChange();
    selection->clearSelection();
    if (!graphics.isEmpty())
        selection->selectGraphics(graphics);
    // This emits selectionChanged once more, which m_isSelectingInListView holds off.
    if (!others.isEmpty())
        rows->select(others, QItemSelectionModel::Deselect);
    selection->endSelectionChange();
    m_listView->viewport()->update();
    m_isSelectingInListView = false;
}

void KMListController::moveAction(int segment)
{
    GraphicView* view = inspectingGraphicView();
    // The range test guards both tables indexed below: the command names and the buttons.
    if (!view || segment < 0 || segment > 3)
        return;
    view->performAction(QString::fromLatin1(kMoveActions[segment]), m_moveSegments[segment]);
}

void KMListController::modelChanged(const Notification& notification)
{
    auto* canvas = notification.senderAs<KMModel>();
    // The rows are rebuilt at once, so the queued update can find rows for graphics that were just
    // added. The update is queued even for a foreign or missing sender.
    if (areWeVisible() && belongsToWindowDocument(canvas))
        reloadData();
    queueUpdateSelection();
}

void KMListController::selectionChanged(const Notification& notification)
{
    GraphicView* view = inspectingGraphicView();
    // Each window's selection sends this notification; only the one of this window's graphic view
    // counts, told by its address.
    if (view && notification.sender == static_cast<const void*>(view->selection()))
        queueUpdateSelection();
}

void KMListController::graphicsChanged(const Notification& notification)
{
    GraphicView* view = inspectingGraphicView();
    // Changes on canvases other than the current one cause no work here.
    if (!areWeVisible() || !view || !GraphicsDidChangeNotificationAffectsModel(notification, graphModel()))
        return;
    // The graphic being drawn changes with every move of the pointer: the list waits for it.
    if (view->creatingGraphic() && notification.userInfo.contains(GraphicNotificationKey)
        && graphicFromUserInfo(notification.userInfo) == view->creatingGraphic())
        return;
    queueUpdateSelection();
    // Titles and pictures are fetched while painting, so a repaint is enough to show a graphic's
    // new text or look.
    m_listView->viewport()->update();
}

void KMListController::prefsChanged(const Notification&)
{
    // Row heights are fixed and the frames are computed while painting, so switching identifiers
    // needs neither a reload nor a new layout.
    if (areWeVisible())
        m_listView->viewport()->update();
}
