/*
 * Supplies the outline view with the tree of a window's current canvas, and keeps rows, canvas
 * selection and automatic layout in step with the diagram. Notices from the model mostly don't act
 * at once: they queue a rebuild, a selection copy or a layout, so a burst of changes costs one
 * pass. A rebuild compares the canvas with what the last one was made from and replaces the tree
 * when its topics or shape differ, else it rereads changed texts. Selection travels both ways,
 * with one flag that stops a change made on one side from echoing back. A hidden outline skips
 * most notices and catches up when it is shown, and layouts run either way.
 */
#include "window/KMOutlineSidebarController.h"

#include "window/KMOutlineCell.h"
#include "window/KMOutlineView.h"
#include "window/MorvaneWindowController.h"

#include "canvas/GraphicView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "document/KMOutlineStyleReference.h"
#include "graphics/Graphic.h"
#include "graphics/GraphicsDidChangeFilters.h"
#include "graphics/KMSelection.h"
#include "graphics/LinelikeConnectingGraphic.h"
#include "layout/KMOutlineNode.h"
#include "layout/LayoutInfo.h"
#include "layout/LayoutManager.h"
#include "layout/OutlineInputs.h"

#include "AppKit/TextView.h"
#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/QueuedCalls.h"

#include <QEvent>
#include <QSet>

#include <chrono>
#include <memory>

const QString KMOutlineSidebarController::KOXMLItemPboardType = QStringLiteral("KOXMLItemPboardType");
const QString KMOutlineSidebarController::PrivateKMOutlineDrag = QStringLiteral("PrivateKMOutlineDrag");

// The observers name no sender, so notices from other windows and documents arrive too, and the
// handlers have to filter them against the current canvas or its view.
KMOutlineSidebarController::KMOutlineSidebarController(MorvaneWindowController* windowController, KMOutlineView* outlineView)
    : m_morvaneWindowController(windowController), m_outlineView(outlineView)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, StructuralChangeNotification, nullptr, [this](const Notification& n) { structuralChange(n); });
    center.addObserver(this, ModelDidChangeNotification, nullptr, [this](const Notification& n) { modelChanged(n); });
    center.addObserver(this, LayerDidChangeInModelNotification, nullptr, [this](const Notification& n) { modelChanged(n); });
    center.addObserver(this, GraphicsDidChangeNotification, nullptr, [this](const Notification& n) { graphicsChanged(n); });
    center.addObserver(this, KMGraphicSelectionDidChangeNotification, nullptr, [this](const Notification& n) { selectionChanged(n); });
    center.addObserver(this, DocumentDidChangeNotification, nullptr, [this](const Notification& n) { documentChanged(n); });
    // invalidate() reads this flag to remove the observers a single time, however often it is
    // called.
    m_observing = true;
    if (m_outlineView) {
        m_outlineView->setDataSource(this);
        m_outlineView->setDelegate(this);
        m_outlineView->setEditable(true);
    }
}

namespace {

// The name under which controllerOfWindow() finds the holder again, so the holder must carry
// exactly this one.
const char kOutlineControllerHolderName[] = "KMOutlineSidebarControllerHolder";

// Keeps the outline's controller with its window controller, as a child object of it.
class OutlineControllerHolder : public QObject {
public:
    // Being a child of the window controller gives the holder, and with it the outline's
    // controller, the lifetime of the window controller.
    OutlineControllerHolder(MorvaneWindowController* windowController, KMOutlineView* outlineView)
        : QObject(windowController), controller(std::make_unique<KMOutlineSidebarController>(windowController, outlineView))
    {
        setObjectName(QString::fromLatin1(kOutlineControllerHolderName));
        // Before the window controller's own clean-up runs, the outline stops listening.
        connect(windowController, &QObject::destroyed, this, [this] { controller->invalidate(); });
        if (outlineView)
            outlineView->installEventFilter(this);
    }
    // A hidden outline lets changes pass without rebuilding, so it catches up when it appears:
    // the window opening on the outline tab, the sidebar or the tab shown again.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt marks a widget visible before it sends Show, so the visibility test in update()
        // passes here.
        if (event->type() == QEvent::Show)
            controller->update();
        // The event is not consumed, so the view still handles its own Show.
        return QObject::eventFilter(watched, event);
    }
    std::unique_ptr<KMOutlineSidebarController> controller;
};

} // namespace

// The holder owns the controller that is answered: callers must not delete it, nor keep the
// pointer past the window controller.
KMOutlineSidebarController* KMOutlineSidebarController::attachToWindowController(MorvaneWindowController* windowController,
                                                                                 KMOutlineView* outlineView)
{
    return (new OutlineControllerHolder(windowController, outlineView))->controller.get();
}

KMOutlineSidebarController* KMOutlineSidebarController::controllerOfWindow(const MorvaneWindowController* windowController)
{
    if (!windowController)
        return nullptr;
    // Looking at direct children is enough, because the holder is made with the window controller
    // as its parent.
    auto* holder = windowController->findChild<OutlineControllerHolder*>(QString::fromLatin1(kOutlineControllerHolderName),
                                                                         Qt::FindDirectChildrenOnly);
    return holder ? holder->controller.get() : nullptr;
}

MorvaneWindowController* KMOutlineSidebarController::morvaneWindowController()
{
    // Null once invalidate() has cleared the pointer, so the callers here test the answer before
    // using it. A late notice or queued call then finds no canvas and no view.
    return static_cast<MorvaneWindowController*>(m_morvaneWindowController.data());
}

// Queued calls capture this object and the view calls back into it, so both ties are cut before
// the members go.
KMOutlineSidebarController::~KMOutlineSidebarController()
{
    invalidate();
    cancelQueuedCalls(this);
    if (m_outlineView) {
        m_outlineView->setDataSource(nullptr);
        m_outlineView->setDelegate(nullptr);
    }
}

// Runs when the window controller is destroyed and again from the destructor; the second run finds
// nothing left to do.
void KMOutlineSidebarController::invalidate()
{
    if (m_observing)
        NotificationCenter::defaultCenter().removeObserver(this);
    m_observing = false;
    m_morvaneWindowController = nullptr;
}

KMOutlineView* KMOutlineSidebarController::outlineView() const
{
    return m_outlineView;
}

GraphicView* KMOutlineSidebarController::inspectingGraphicView()
{
    MorvaneWindowController* windowController = morvaneWindowController();
    return windowController ? windowController->graphicView() : nullptr;
}

KMModel* KMOutlineSidebarController::graphModel()
{
    MorvaneWindowController* windowController = morvaneWindowController();
    return windowController ? windowController->currentModel() : nullptr;
}

UndoManager* KMOutlineSidebarController::undoManager()
{
    // The undo manager follows the current canvas, so the answer can differ after the window
    // switches canvases.
    KMModel* canvas = graphModel();
    return canvas ? canvas->undoManager() : nullptr;
}

bool KMOutlineSidebarController::areWeVisible() const
{
    return m_outlineView && m_outlineView->isVisible();
}

KMOutlineNode* KMOutlineSidebarController::itemOrRoot(KMOutlineNode* item) const
{
    // The root itself is null until the first forceUpdate(), which is why the callers test the
    // result as well.
    return item ? item : m_rootNode.get();
}

// ---- Data source -----------------------------------------------------------------------------------

QStringList KMOutlineSidebarController::outlineAcceptedPasteboardTypes(KMOutlineView* view)
{
    Q_UNUSED(view);
    return providedPasteboardTypes();
}

QStringList KMOutlineSidebarController::providedPasteboardTypes() const
{
    return {PrivateKMOutlineDrag, KOXMLItemPboardType};
}

qsizetype KMOutlineSidebarController::outlineNumberOfChildrenOfItem(KMOutlineView* view, KMOutlineNode* item)
{
    Q_UNUSED(view);
    const KMOutlineNode* node = itemOrRoot(item);
    // Before the first build the outline counts as empty rather than failing.
    return node ? node->children().size() : 0;
}

KMOutlineNode* KMOutlineSidebarController::outlineChildOfItem(KMOutlineView* view, qsizetype index, KMOutlineNode* item)
{
    Q_UNUSED(view);
    const KMOutlineNode* node = itemOrRoot(item);
    return node ? node->childAtIndex(index) : nullptr;
}

Graphic* KMOutlineSidebarController::outlineObjectValueForItem(KMOutlineView* view, KMOutlineNode* item)
{
    Q_UNUSED(view);
    // Here a null item is not mapped to the root: the root is made without a graphic, so null is
    // the right answer for it too.
    return item ? item->graphic() : nullptr;
}

void KMOutlineSidebarController::outlineEndMove(KMOutlineView* view)
{
    Q_UNUSED(view);
    // The move has changed the structure, so the canvas is laid out again if its layout settings
    // ask for it. The layout is queued and runs after this returns.
    layoutTheGraphics(graphModel());
}

// ---- Building the tree -----------------------------------------------------------------------------

namespace {

// The tree's topics and graphics in order, each followed by its number of children.
void addTreeShape(const KMOutlineNode* node, std::vector<const void*>& shape)
{
    // The child counts make the flat list unambiguous. A root with children A and B gives counts
    // 2, 0, 0; a root with child A that has child B gives 1, 1, 0. Without the counts both would
    // read root, A, B.
    shape.push_back(node);
    shape.push_back(node->graphic());
    // The count is stored as a pointer-sized number so that it fits the same list; it must not be
    // dereferenced.
    shape.push_back(reinterpret_cast<const void*>(quintptr(node->children().size())));
    for (const Ref<KMOutlineNode>& child : node->children())
        addTreeShape(child.get(), shape);
}

} // namespace

// The answer is meant for comparison: its pointers keep no node or graphic alive. A null root
// gives an empty list.
std::vector<const void*> KMOutlineSidebarController::treeShape(const KMOutlineNode* root)
{
    std::vector<const void*> shape;
    if (root)
        addTreeShape(root, shape);
    return shape;
}

bool KMOutlineSidebarController::outlineHasTextFocus() const
{
    // An editing row alone is not enough; its text editor must exist as well.
    return m_outlineView && m_outlineView->editingCell() && m_outlineView->textEditor();
}

void KMOutlineSidebarController::update()
{
    // The flag is cleared even when the outline is hidden. A rebuild that was queued then does
    // nothing, and the next Show event makes up for it.
    m_updatePending = false;
    if (areWeVisible())
        forceUpdate();
}

// Rebuilds whether or not the outline is visible. The steps depend on their order: the inputs and
// the old shape are compared first, then the tree is replaced or kept, and at the end the new
// shape is recorded and the selection copied.
void KMOutlineSidebarController::forceUpdate()
{
    // A rebuild still waiting in the queue would repeat this one; performDelayedUpdate() sees the
    // cleared flag and skips it.
    m_updatePending = false;
    if (!m_rootNode)
        m_rootNode = makeRef<KMOutlineNode>(nullptr);
    KMModel* canvas = graphModel();
    // updateSelection() compares this with the current canvas to notice that the window has
    // switched to another one.
    m_lastModel = canvas;
    const QList<Graphic*> graphics = canvas ? LayoutManager::rawGraphics(canvas->graphics()) : QList<Graphic*>();
    OutlineInputs inputs = OutlineInputs::of(graphics, canvas);
    // The first build always loads the rows; later ones keep them when nothing moved.
    const bool rowsLoaded = !m_outlineView || m_outlineView->rootCell();
    // Moves and resizes (a layout) leave the inputs as they were: the tree would come out the
    // same, so it is not built again, unless an outline edit has changed the tree since.
    const bool sameInputs = rowsLoaded && m_builtInputs && *m_builtInputs == inputs && treeShape(m_rootNode.get()) == m_builtTree;
    // Stays a bare root when there is no canvas, which empties the outline, and also when the
    // inputs are unchanged. In the second case the test below is already settled by sameInputs, so
    // the bare root is not compared with the real tree.
    const Ref<KMOutlineNode> fresh = makeRef<KMOutlineNode>(nullptr);
    if (canvas && !sameInputs)
        fresh->setChildren(LayoutManager::outlineForGraphics(graphics, canvas));
    // Must come after sameInputs is worked out, since that compares the new inputs with the old
    // ones and this line moves them away.
    m_builtInputs = std::move(inputs);
    // Loading and selecting rows can make the view report a selection change. While this is set
    // such a report is ignored, so a half-built selection isn't written to the canvas.
    m_disableSelectionChange = true;
    if (rowsLoaded && (sameInputs || m_rootNode->isEqualToOutlineNode(fresh.get()))) {
        // The same topics in the same shape: the rows stay, only changed texts are read again.
        QList<KMOutlineNode*> changed;
        m_rootNode->hasChanged(changed);
        // The root stands for the whole tree and shows no graphic, so it has no text to read
        // again.
        changed.removeAll(m_rootNode.get());
        if (!changed.isEmpty() && m_outlineView)
            m_outlineView->reloadNodes(changed);
    } else {
        // The view reads the tree back through the data source methods, so the new root must be in
        // place before reloadData().
        m_rootNode = fresh;
        // The view restores a topic being edited, with its selected range, on the new rows.
        if (m_outlineView)
            m_outlineView->reloadData();
    }
    // Recorded after every rebuild. If an outline edit alters the nodes later, the shape no longer
    // matches and the next rebuild can't take the shortcut, even with equal inputs.
    m_builtTree = treeShape(m_rootNode.get());
    selectCanvasSelectionInView();
    m_disableSelectionChange = false;
}

void KMOutlineSidebarController::forceUpdateIfNotVisible()
{
    // A visible outline with a tree is left as it is, even if a rebuild is queued. A hidden one
    // may have missed changes, so it is rebuilt before its nodes are used.
    if (!areWeVisible() || !m_rootNode)
        forceUpdate();
}

void KMOutlineSidebarController::queueUpdate()
{
    // Further requests are dropped until the queued one has run: three notices in one event lead
    // to one rebuild.
    if (m_updatePending)
        return;
    m_updatePending = true;
    performAfterDelay(this, std::chrono::milliseconds(0), [this] { performDelayedUpdate(); });
}

void KMOutlineSidebarController::performDelayedUpdate()
{
    // A direct update() or forceUpdate() in the meantime has cleared the flag, and then there is
    // nothing left to do.
    if (m_updatePending)
        update();
}

// ---- Selection -------------------------------------------------------------------------------------

void KMOutlineSidebarController::addSelectedItems(KMOutlineNode* node, QList<KMOutlineNode*>& items) const
{
    // The cast is needed because the getter isn't const; nothing is changed through it. Without a
    // window, canvas view or selection the list stays as it was passed in.
    MorvaneWindowController* windowController = const_cast<KMOutlineSidebarController*>(this)->morvaneWindowController();
    GraphicView* view = windowController ? windowController->graphicView() : nullptr;
    const KMSelection* selection = view ? view->selection() : nullptr;
    if (!selection)
        return;
    // Parents are added before their children, so the items come out in the order of the tree. A
    // graphic held by two nodes adds both.
    if (node->graphic() && selection->graphicIsSelected(node->graphic()))
        items.append(node);
    for (const Ref<KMOutlineNode>& child : node->children())
        addSelectedItems(child.get(), items);
}

void KMOutlineSidebarController::selectCanvasSelectionInView()
{
    if (!m_outlineView || !m_rootNode)
        return;
    QList<KMOutlineNode*> items;
    addSelectedItems(m_rootNode.get(), items);
    m_outlineView->setSelectedItems(items);
}

void KMOutlineSidebarController::updateSelection()
{
    // A pending rebuild copies the selection itself at its end, so doing it now would be wasted
    // work on rows that may be replaced.
    if (!areWeVisible() || m_updatePending)
        return;
    // The window shows another canvas, so the rows belong to the old one. The edit is ended before
    // they are replaced, and update() then copies the new canvas's selection.
    if (!m_lastModel.refersTo(graphModel())) {
        if (m_outlineView)
            m_outlineView->endEditing();
        update();
        return;
    }
    m_disableSelectionChange = true;
    selectCanvasSelectionInView();
    if (m_outlineView)
        m_outlineView->scrollSelectionToVisible();
    m_disableSelectionChange = false;
}

// Carries the selection from the rows to the canvas, the opposite way to
// selectCanvasSelectionInView().
void KMOutlineSidebarController::outlineViewSelectionDidChange()
{
    if (m_disableSelectionChange || !m_outlineView)
        return;
    GraphicView* view = inspectingGraphicView();
    KMSelection* selection = view ? view->selection() : nullptr;
    if (!selection)
        return;
    QList<Graphic*> graphics;
    for (const KMOutlineNode* item : m_outlineView->selectedItems())
        if (item && item->graphic() && !graphics.contains(item->graphic()))
            graphics.append(item->graphic());
    // The lines between two selected topics go with them.
    const qsizetype topics = graphics.size();
    // The count is fixed beforehand because the loop appends lines to the same list, and those
    // must not be visited as topics. A line is picked up from its head end: with A and B selected
    // and a line from tail A to head B, the pass over A skips it, the pass over B finds A in the
    // list and appends it, giving three graphics.
    for (qsizetype i = 0; i < topics; ++i) {
        Graphic* graphic = graphics.at(i);
        for (Graphic* line : graphic->connectedLines()) {
            const auto* ends = dynamic_cast<const LinelikeConnectingGraphic*>(line);
            if (ends && ends->headGraphic() == graphic && graphics.contains(ends->tailGraphic()) && !graphics.contains(line))
                graphics.append(line);
        }
    }
    // Changing the canvas selection sends a notice that selectionChanged() would turn into a new
    // selection of the rows.
    m_disableSelectionChange = true;
    selection->clearAndSelectGraphics(graphics);
    m_disableSelectionChange = false;
    view->scrollSelectionToVisible();
}

// ---- Notices ---------------------------------------------------------------------------------------

void KMOutlineSidebarController::modelChanged(const Notification& notification)
{
    if (!areWeVisible())
        return;
    const KMModel* changed = notification.senderAs<KMModel>();
    const KMModel* current = graphModel();
    // The test is on the document, not the canvas, so a change to another canvas of the same
    // document also queues a rebuild.
    if (changed && current && changed->document() == current->document())
        queueUpdate();
}

void KMOutlineSidebarController::documentChanged(const Notification& notification)
{
    // The sender isn't looked at: a change in any document queues a rebuild, which is cheap when
    // the inputs turn out the same.
    Q_UNUSED(notification);
    if (areWeVisible())
        queueUpdate();
}

void KMOutlineSidebarController::graphicsChanged(const Notification& notification)
{
    if (!areWeVisible() || !GraphicsDidChangeNotificationAffectsModel(notification, graphModel()))
        return;
    // Runs before the early return below, so it happens during typing too.
    m_outlineView->checkForChitChanges();
    // The topic being typed changes its own graphic: the rows stand as they are.
    if (m_outlineView->selectedCells().size() == 1 && outlineHasTextFocus()) {
        // Rebuilding on each keystroke would disturb the row being edited. The notice is dropped
        // just when the changed graphic is the one in the single selected row; a change to another
        // graphic still queues a rebuild.
        const KMOutlineNode* item = m_outlineView->selectedCells().first()->item();
        if (item && item->graphic() && item->graphic() == graphicFromUserInfo(notification.userInfo))
            return;
    }
    queueUpdate();
}

void KMOutlineSidebarController::selectionChanged(const Notification& notification)
{
    if (!areWeVisible() || m_disableSelectionChange)
        return;
    GraphicView* view = inspectingGraphicView();
    // Other views have selections of their own, so the sender must be the selection of this
    // window's canvas view. The copying is queued, and updateSelection() tests the state again
    // when it runs.
    if (view && notification.sender == view->selection())
        queueSelectorOnce(this, QStringLiteral("updateSelection"), [this] { updateSelection(); });
}

// Unlike the other handlers this doesn't ask whether the outline is visible, since the canvas must
// be laid out even with the outline hidden. The queued rebuild makes that test itself.
void KMOutlineSidebarController::structuralChange(const Notification& notification)
{
    KMModel* canvas = graphModel();
    if (!canvas || notification.sender != canvas)
        return;
    queueUpdate();
    LayoutInfo* info = canvas->layoutInfo();
    if (info && info->autoLayout() == 2) {
        // While a layout waits, the positions have already been saved; further structural changes
        // join that layout and don't save them again.
        if (m_layoutPending)
            return;
        m_layoutPending = true;
        for (const Ref<Graphic>& graphic : canvas->graphics())
            graphic->saveUndoPositionState();
        // The canvas may be gone by the time the call runs, so it is held weakly. In that case the
        // pending flag still has to be cleared, or later structural changes would not queue a
        // layout.
        const KFWeakRef<KMModel> target(canvas);
        queueSelectorOnce(this, QStringLiteral("_layoutTheGraphics"), [this, target] {
            if (KMModel* model = target.get())
                _layoutTheGraphics(model);
            else
                m_layoutPending = false;
        });
    } else {
        // No layout will follow to clear the mark, as _layoutTheGraphics() does in the other
        // branch, so it is cleared here.
        canvas->clearStructuralChange();
    }
}

// ---- Styles and layout -----------------------------------------------------------------------------

void KMOutlineSidebarController::reapplyStyle(QObject* sender)
{
    Q_UNUSED(sender);
    if (GraphicView* view = inspectingGraphicView())
        view->reapplyStyle();
}

void KMOutlineSidebarController::applyStyle(QObject* sender)
{
    Q_UNUSED(sender);
    if (GraphicView* view = inspectingGraphicView())
        view->synchronizeStyle();
}

void KMOutlineSidebarController::styleCheckboxAction(int state)
{
    // The setting is the reverse of the box: state 0 turns automatic styling on, any other state
    // turns it off.
    if (KMModel* canvas = graphModel())
        if (LayoutInfo* info = canvas->layoutInfo())
            info->setAutoStyle(state == 0);
}

// Asks for a layout on request, as at the end of a move, rather than on a structural notice.
void KMOutlineSidebarController::layoutTheGraphics(KMModel* model)
{
    if (!model)
        return;
    model->clearStructuralChange();
    LayoutInfo* info = model->layoutInfo();
    // Any setting other than 0 allows a layout here, while structuralChange() lays out for setting
    // 2 alone. With setting 1 a finished move is laid out, but a structural notice isn't.
    if (!info || info->autoLayout() == 0)
        return;
    // Positions must be saved now, before the layout moves anything, because the layout itself
    // stores no undo information.
    for (const Ref<Graphic>& graphic : model->graphics())
        graphic->saveUndoPositionState();
    const KFWeakRef<KMModel> target(model);
    queueSelectorOnce(this, QStringLiteral("_layoutTheGraphics"), [this, target] {
        if (KMModel* canvas = target.get())
            _layoutTheGraphics(canvas);
    });
}

// Needs a model that isn't null; both queued calls check their weak reference first. The pending
// flag is cleared before the early returns, so a canvas without a layout manager doesn't block
// later layouts.
void KMOutlineSidebarController::_layoutTheGraphics(KMModel* model)
{
    model->clearStructuralChange();
    m_layoutPending = false;
    const Ref<LayoutManager> engine = LayoutManager::layoutManagerForModel(model);
    if (!engine)
        return;
    // The positions were saved for undo when the layout was asked for.
    engine->setDontStoreUndoInfo(true);
    GraphicView* view = inspectingGraphicView();
    // The view's selection and the tree's order describe the current canvas. If the model is
    // another canvas, or the outline is hidden and its tree may be out of date, the layout runs
    // without them.
    if (!areWeVisible() || model != graphModel() || !view || !m_rootNode) {
        engine->layout();
        return;
    }
    // The graphics are handed over in the order of the outline tree, together with the canvas
    // view's selection and active layer.
    QList<Graphic*> ordering;
    m_rootNode->addGraphicsToArray(ordering);
    const LayoutViewState state{view->selectedGraphics(), view->activeLayer()};
    engine->layoutInView(&state, ordering);
}

// ---- Nodes and graphics ----------------------------------------------------------------------------

QList<KMOutlineNode*> KMOutlineSidebarController::nodesForGraphics(const QList<Graphic*>& graphics)
{
    forceUpdateIfNotVisible();
    QList<KMOutlineNode*> nodes;
    if (!m_rootNode)
        return nodes;
    // Graphics without a node in the tree are left out, so the answer can be shorter than the
    // input and positions in the two lists need not match.
    for (Graphic* graphic : graphics)
        if (KMOutlineNode* node = m_rootNode->itemWithGraphic(graphic))
            nodes.append(node);
    return nodes;
}

QList<Graphic*> KMOutlineSidebarController::graphicsForNodes(const QList<KMOutlineNode*>& nodes)
{
    QList<Graphic*> graphics;
    // Nodes that are null or have no graphic are skipped; duplicates are kept.
    for (const KMOutlineNode* node : nodes)
        if (node && node->graphic())
            graphics.append(node->graphic());
    return graphics;
}

// The shared path for adding topics around given graphics: it finds their nodes, lets the view
// method passed in make the new ones, and answers the graphics of those.
QList<Graphic*> KMOutlineSidebarController::addRelatives(const QList<Graphic*>& graphics,
                                                         QList<KMOutlineNode*> (KMOutlineView::*add)(const QList<KMOutlineNode*>&))
{
    if (!m_outlineView)
        return {};
    const QList<KMOutlineNode*> items = nodesForGraphics(graphics);
    const QList<KMOutlineNode*> made = (m_outlineView->*add)(items);
    m_outlineView->reloadData();
    // The rebuild is queued rather than run here, so it can't replace the tree before the graphics
    // are read from the new nodes on the next line.
    queueUpdate();
    return graphicsForNodes(made);
}

// This and the methods below differ just in the view method they hand to addRelatives(). Without
// an outline view they answer an empty list.
QList<Graphic*> KMOutlineSidebarController::addChildren(const QList<Graphic*>& graphics)
{
    return addRelatives(graphics, &KMOutlineView::addChildrenToItems);
}

QList<Graphic*> KMOutlineSidebarController::addSiblings(const QList<Graphic*>& graphics)
{
    return addRelatives(graphics, &KMOutlineView::addSiblingsToItems);
}

QList<Graphic*> KMOutlineSidebarController::addSpouses(const QList<Graphic*>& graphics)
{
    return addRelatives(graphics, &KMOutlineView::addSpousesToItems);
}

QList<Graphic*> KMOutlineSidebarController::addAunts(const QList<Graphic*>& graphics)
{
    return addRelatives(graphics, &KMOutlineView::addAuntsToItems);
}

QList<Graphic*> KMOutlineSidebarController::addParents(const QList<Graphic*>& graphics)
{
    return addRelatives(graphics, &KMOutlineView::addParentsToItems);
}
