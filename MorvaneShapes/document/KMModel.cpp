/*
 * Keeps a canvas's flat array of graphics in step with its layers, and carries the undo, naming,
 * identifier, query and settings logic around it. An edit changes the array, the layers' graphic
 * counts and the graphics' layer pointers together, then raises a structure counter, checks the
 * runs and posts notifications. Own layers define the runs; a second, combined list mixes them
 * with clones that stand for master layers. Inverses are registered with the document's undo
 * manager, and a canvas without a document registers none. A master canvas passes structure
 * changes and settings on to its dependent canvases.
 */
#include "document/KMModel.h"
#include "layout/LayoutInfo.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModelNotifications.h"
#include "document/UniqueNameSet.h"
#include "geometry/KMScale.h"
#include "graphics/Graphic.h"
#include "graphics/SolidGraphic.h"
#include "lines/LineHopIndex.h"

#include "Foundation/NSRange.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFLocalizedString.h"
#include "KytoFoundation/RefList.h"

#include <QRegularExpression>
#include <QScopedValueRollback>

#include <algorithm>
#include <queue>

namespace KMModelDetail {

// The pointers hold no references, so they are good only as long as the canvas or some other owner
// keeps the graphics.
QList<Graphic*> rawList(const QList<Ref<Graphic>>& graphics)
{
    return rawPointers(graphics);
}

} // namespace

using namespace KMModelDetail;

// ---- Creation and identity --------------------------------------------------------------------

KMModel::KMModel(bool isMasterModel)
    : m_isMasterModel(isMasterModel), m_displayScale(makeRef<KMScale>()), m_gridInfo(std::make_unique<GridInfo>(this))
{
    m_displayScale->setDelegate(this);
    // The first layer goes into both lists, so combinedLayers finds them consistent. A canvas thus
    // starts with one own layer, the number below which removeLayer does not go.
    Ref<KMLayer> first = KMLayer::createWithModel(this);
    m_layers.append(first);
    m_combinedLayers.append(first);
    if (m_isMasterModel)
        m_activeLayer = first.get();
    // This layer is in neither layer list, so the background graphic belongs to no run and is not
    // counted by checkLayerRuns. It must exist before makeBackgroundGraphic, which puts the
    // graphic on it.
    m_backgroundLayer = KMLayer::createWithModel(this);
    makeBackgroundGraphic();
    m_layoutInfo = makeRef<LayoutInfo>(this);
}

// Filled in the canvas colour with neither stroke nor shadow; made quietly, as nobody can be
// watching a canvas being made.
void KMModel::makeBackgroundGraphic()
{
    const Ref<SolidGraphic> background = Graphic::create<SolidGraphic>();
    background->disallowNotifications();
    m_backgroundGraphic = background;
    resetBackgroundToCanvasColor();
    background->setLayer(m_backgroundLayer.get());
    background->allowNotifications();
}

Ref<KMModel> KMModel::createMasterModel()
{
    return makeRef<KMModel>(true);
}

// The helpers that work on the canvas go first, while layers and graphics are still in place; then
// observers are told; last the back pointers are cleared, because layers and graphics live on when
// something else holds a reference to them.
KMModel::~KMModel()
{
    m_lineHopIndex.reset();
    m_layoutInfo->detachModel();
    // The canvas is passed as a bare address with a null sender, since no new reference may be
    // taken to an object that is being destroyed.
    NotificationCenter::defaultCenter().post(ModelWillDeallocateNotification, nullptr,
                  {{ModelNotificationKey, QVariant::fromValue(static_cast<void*>(this))}});
    for (const Ref<KMLayerClone>& clone : m_layerClones)
        clone->setMasterLayer(nullptr);
    for (const Ref<KMLayer>& layer : m_layers)
        layer->setModel(nullptr);
    m_graphics.forEach([](Graphic* g) { g->setLayer(nullptr); });
    if (m_backgroundGraphic)
        m_backgroundGraphic->setLayer(nullptr);
    m_backgroundLayer->setModel(nullptr);
    m_displayScale->setDelegate(nullptr);
}

// Must be called after each change to the order or membership of graphics or layers. A reader that
// remembers the count can tell that what it derived is out of date.
void KMModel::graphicStructureDidChange()
{
    ++m_graphicStructureChanges;
    // The canvases that show this one's layer show its graphics as well.
    for (const KFWeakRef<KMModel>& dependent : std::as_const(m_dependentModels))
        if (KMModel* canvas = dependent.get())
            ++canvas->m_graphicStructureChanges;
}

LineHopIndex& KMModel::lineHopIndex()
{
    if (!m_lineHopIndex)
        m_lineHopIndex = std::make_unique<LineHopIndex>(this);
    return *m_lineHopIndex;
}

void KMModel::setBackgroundGraphic(const Ref<Graphic>& graphic)
{
    if (m_backgroundGraphic)
        m_backgroundGraphic->setLayer(nullptr);
    m_backgroundGraphic = graphic;
    if (m_backgroundGraphic)
        m_backgroundGraphic->setLayer(m_backgroundLayer.get());
}

void KMModel::setDocument(GraphDocument* document)
{
    m_document = document;
    // A new canvas starts as one page of its document's paper. Not an edit: nothing to undo.
    if (document && m_canvasSize.isNull())
        startAsOnePage();
}

UndoManager* KMModel::undoManager() const
{
    GraphDocument* doc = document();
    return doc ? doc->undoManager() : nullptr;
}

bool KMModel::undoRegistrationEnabled() const
{
    UndoManager* undo = undoManager();
    return undo && undo->isUndoRegistrationEnabled();
}

void KMModel::prepareUndo() const
{
    if (GraphDocument* doc = document())
        doc->prepareUndoToDisplayTheActiveDocument();
}

// The inverses in this class capture a Ref to the canvas, which keeps it alive as long as they are
// registered. Without a document the inverse is simply dropped.
void KMModel::registerUndo(std::function<void()> inverse) const
{
    if (UndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, std::move(inverse));
}

void KMModel::postDocumentChange() const
{
    GraphDocument* doc = document();
    if (doc && doc->allowsNotifications())
        NotificationCenter::defaultCenter().post(DocumentDidChangeNotification, doc);
}

void KMModel::setUserData(const QVariantMap& userData)
{
    // Equal data returns early, so no undo step is made that changes nothing. The inverse calls
    // this same setter, which registers the redo in turn.
    if (userData == m_userData)
        return;
    registerUndo([self = Ref<KMModel>(this), old = m_userData] { self->setUserData(old); });
    m_userData = userData;
    postModelChangeNotification();
}

// ---- The graphics array -----------------------------------------------------------------------

qsizetype KMModel::indexOfGraphic(const Graphic* graphic) const
{
    // Turns the array's negative "not found" into NSNotFound for outside callers; the methods here
    // that ask m_graphics directly must test for a negative index instead.
    const qsizetype index = m_graphics.indexOf(graphic);
    return index < 0 ? NSNotFound : index;
}

QList<Ref<Graphic>> KMModel::graphics() const
{
    return m_graphics.toList();
}

std::vector<qsizetype> KMModel::graphicIndexesInRect(const QRectF& rect)
{
    return m_boundsIndex.indexesIntersecting(m_graphics, rect);
}

// With clones present the graphics are gathered layer by layer in combined order, so master
// graphics stand where their clone stands and list positions are no longer indexes into
// m_graphics. Without a document the result is empty. The const_cast is needed because
// combinedLayers may rebuild its list.
QList<Ref<Graphic>> KMModel::allGraphics() const
{
    if (!document())
        return {};
    if (m_layerClones.isEmpty())
        return graphics();
    QList<Ref<Graphic>> all;
    for (const Ref<KMLayer>& layer : const_cast<KMModel*>(this)->combinedLayers())
        all.append(layer->graphics());
    return all;
}

// Work that must not run in the middle of an insertion is queued in order of arrival while the
// depth is above zero, and otherwise runs at once.
void KMModel::performAfterInsertion(std::function<void()> work)
{
    if (m_insertionDepth > 0)
        m_afterInsertion.append(std::move(work));
    else
        work();
}

// Without a layer, the one found at index is used. The graphics must be non-null and on no canvas
// yet; the whole list is checked before the first insertion, so a refused call leaves the canvas
// unchanged. An empty list returns without undo or notification.
void KMModel::insertGraphics(const QList<Ref<Graphic>>& graphics, qsizetype index, KMLayer* layer)
{
    if (graphics.isEmpty())
        return;
    if (!layer)
        layer = layerAtIndex(index);
    if (layer->model() != this || dynamic_cast<KMLayerClone*>(layer)) {
        // A clone's graphics, and another canvas's layer's, live on that layer's own canvas.
        layer->insertGraphics(graphics, index);
        return;
    }
    for (const Ref<Graphic>& g : graphics)
        if (!g || g->isInGraphicsList())
            KBRaise(NSInvalidArgumentException,
                    QStringLiteral("insertGraphics: a graphic is missing or already on a canvas"));
    // An index outside the layer's run would silently move graphics into another layer; keep
    // the insertion inside the run.
    const qsizetype start = layer->graphicIndex();
    // With a run that starts at 4 and holds 3 graphics, index 9 becomes 7, the end of the run, and
    // index 0 becomes 4.
    index = std::clamp(index, start, start + layer->graphicCount());
    InsertionBracket bracket(*this);
    // Each graphic goes in at the same index, so the list ends up reversed: A, B, C inserted at 2
    // leave C at 2, B at 3 and A at 4.
    for (const Ref<Graphic>& g : graphics) {
        m_graphics.insert(index, g);
        g->setLayer(layer);
    }
    layer->setGraphicCount(layer->graphicCount() + graphics.size());
    graphicStructureDidChange();
    if (undoRegistrationEnabled()) {
        prepareUndo();
        // One removal per graphic, all at the same index, because each removal brings the next
        // inserted graphic down to that place.
        for (qsizetype i = 0; i < graphics.size(); ++i)
            registerUndo([self = Ref<KMModel>(this), index] { self->removeGraphicAtIndex(index); });
    }
    assertRuns();
    const QList<Graphic*> raw = rawList(graphics);
    invalidateGraphics(raw);
    NotificationCenter::defaultCenter().post(GraphicsDidChangeNotification, this,
                  {{GraphicsNotificationKey, graphicsVariant(KMGraphicSet(raw.begin(), raw.end()))}});
    bracket.close();
}

void KMModel::insertGraphic(const Ref<Graphic>& graphic, qsizetype index, KMLayer* layer)
{
    insertGraphics({graphic}, index, layer);
}

// Inserts at the start of the layer's run, which is its top. A layer index out of range is
// ignored.
void KMModel::addGraphicsToLayerIndex(const QList<Ref<Graphic>>& graphics, qsizetype layerIndex)
{
    if (layerIndex < 0 || layerIndex >= m_layers.size())
        return;
    KMLayer* layer = m_layers[layerIndex].get();
    insertGraphics(graphics, layer->graphicIndex(), layer);
}

void KMModel::addGraphicToLayerIndex(const Ref<Graphic>& graphic, qsizetype layerIndex)
{
    addGraphicsToLayerIndex({graphic}, layerIndex);
}

void KMModel::addGraphicToFirstVisibleUnlockedLayer(const Ref<Graphic>& graphic)
{
    for (qsizetype k = 0; k < m_layers.size(); ++k) {
        if (m_layers[k]->isVisible() && !m_layers[k]->isLocked()) {
            addGraphicToLayerIndex(graphic, k);
            return;
        }
    }
    // When no layer is both visible and unlocked, a master canvas unlocks its one layer, whose
    // visibility stays as it is, and other canvases get a new layer after the last.
    if (m_isMasterModel) {
        m_layers.first()->setIsLocked(false);
        addGraphicToLayerIndex(graphic, 0);
        return;
    }
    addLayerAtIndex(m_layers.size());
    addGraphicToLayerIndex(graphic, m_layers.size() - 1);
}

void KMModel::removeGraphicAtIndex(qsizetype index)
{
    if (index < 0 || index >= m_graphics.count())
        return;
    // Found before the graphic is taken out, as the lookup goes by the run lengths, and held by
    // reference because the inverse needs the layer even after it has left the canvas.
    Ref<KMLayer> layer(layerAtIndex(index));
    Ref<Graphic> graphic = m_graphics.takeAt(index);
    layer->setGraphicCount(layer->graphicCount() - 1);
    graphic->setLayer(nullptr);
    graphicStructureDidChange();
    if (undoRegistrationEnabled()) {
        prepareUndo();
        // The layer is named because the index alone can be ambiguous at the end of a run. With
        // runs of 2 and 3, removing index 1 leaves runs of 1 and 3, and layerAtIndex(1) would now
        // give the second layer.
        registerUndo([self = Ref<KMModel>(this), graphic, index, layer] {
            self->insertGraphic(graphic, index, layer.get());
        });
    }
    assertRuns();
    sendGraphicRemovalNotification(graphic.get());
    discardOwnCachedIcon();
    layer->discardCachedIcon();
}

void KMModel::removeGraphic(Graphic* graphic)
{
    const qsizetype index = m_graphics.indexOf(graphic);
    if (index >= 0)
        removeGraphicAtIndex(index);
}

// The replacement takes old's index and pushes old one place on, so it lands in the same layer at
// the same depth before old is deleted. The extra reference keeps old alive through its own
// deletion.
void KMModel::replaceGraphic(Graphic* old, const Ref<Graphic>& replacement)
{
    const qsizetype index = m_graphics.indexOf(old);
    if (index < 0)
        return;
    const Ref<Graphic> keep(old);
    insertGraphic(replacement, index, old->layer());
    old->deleteGraphic();
}

// The payload is a raw pointer, so the caller must hold a reference until the notifications are
// posted. By then the graphic is out of the array and has no layer.
void KMModel::sendGraphicRemovalNotification(Graphic* graphic)
{
    invalidateGraphic(graphic);
    const QVariantMap info{{GraphicNotificationKey, QVariant::fromValue(graphic)}};
    NotificationCenter::defaultCenter().post(GraphicsDidChangeNotification, this, info);
    NotificationCenter::defaultCenter().post(ModelRemovedGraphicNotification, this, info);
}

// The index a is a gap counted while the graphic is still in place, and it must lie within
// target's run or at one of its ends, or the runs no longer match the layers.
void KMModel::moveGraphicToIndexLayer(Graphic* graphic, qsizetype a, KMLayer* target)
{
    const qsizetype b = m_graphics.indexOf(graphic);
    if (b < 0 || !target)
        return;
    const Ref<Graphic> keep(graphic);
    Ref<KMLayer> from(layerAtIndex(b));
    const auto changeLayer = [&] {
        graphic->setLayer(target);
        from->setGraphicCount(from->graphicCount() - 1);
        target->setGraphicCount(target->graphicCount() + 1);
    };
    if (a != b) {
        if (target != from.get())
            changeLayer();
        prepareUndo();
        // The way back is also a gap index. A move from 4 to gap 1 is undone with gap 5, which
        // becomes 4 once the graphic is taken out; a move from 1 to gap 4 is undone with gap 1.
        registerUndo([self = Ref<KMModel>(this), keep, to = a < b ? b + 1 : b, from] {
            self->moveGraphicToIndexLayer(keep.get(), to, from.get());
        });
        Ref<Graphic> moved = m_graphics.takeAt(b);
        m_graphics.insert(b < a ? a - 1 : a, moved);
        invalidateGraphic(graphic);
    } else if (target != from.get()) {
        // The graphic stays where it is and only the border between two runs moves. With runs of 2
        // and 3, giving index 2 to the first layer makes them 3 and 2.
        registerUndo([self = Ref<KMModel>(this), keep, b, from] {
            self->moveGraphicToIndexLayer(keep.get(), b, from.get());
        });
        changeLayer();
    }
    graphicStructureDidChange();
    assertRuns();
    postModelChangeNotification();
}

// The target is the layer whose run holds index before the move, so an index at the end of one run
// means the start of the next non-empty one.
void KMModel::moveGraphicToIndex(Graphic* graphic, qsizetype index)
{
    moveGraphicToIndexLayer(graphic, index, layerAtIndex(index));
}

void KMModel::moveGraphicsToLayer(const QList<Graphic*>& graphics, KMLayer* target)
{
    const qsizetype c = target->layerIndex();
    if (c == NSNotFound)
        return;
    // Graphics without a layer on this canvas, and those already on the target, are passed over.
    for (qsizetype k = 0; k < graphics.size(); ++k) {
        Graphic* g = graphics[k];
        KMLayer* layer = g->layer();
        const qsizetype own = layer && layer->model() == this ? layer->layerIndex() : NSNotFound;
        if (own == NSNotFound || own == c)
            continue;
        // A graphic from a layer above enters near the start of the target's run, one from below
        // at its end. The start is read anew each time because taking a graphic from above shifts
        // it: with start 5, the first goes to gap 5 and lands at 4, and the second goes to gap 4 +
        // 1 and lands right after the first.
        if (own < c)
            moveGraphicToIndexLayer(g, target->graphicIndex() + k, target);
        else
            moveGraphicToIndexLayer(g, target->graphicIndex() + target->graphicCount(), target);
    }
}

// Adds up the runs until their end passes index. With runs of 2, 0 and 3, index 2 gives the third
// layer, as an empty run cannot hold it. An index at or past the end gives the last layer.
KMLayer* KMModel::layerAtIndex(qsizetype index) const
{
    qsizetype end = 0;
    for (const Ref<KMLayer>& layer : m_layers) {
        end += layer->graphicCount();
        if (end > index)
            return layer.get();
    }
    return m_layers.isEmpty() ? nullptr : m_layers.last().get();
}

// ---- Layers -----------------------------------------------------------------------------------

const QList<Ref<KMLayer>>& KMModel::combinedLayers()
{
    // The list is consistent when it holds exactly the own layers and the clones, each kind in the
    // order of its own list, however the two are mixed.
    bool consistent = m_combinedLayers.size() == m_layers.size() + m_layerClones.size();
    qsizetype own = 0, clones = 0;
    for (qsizetype i = 0; consistent && i < m_combinedLayers.size(); ++i) {
        KMLayer* layer = m_combinedLayers[i].get();
        if (own < m_layers.size() && m_layers[own].get() == layer)
            ++own;
        else if (clones < m_layerClones.size() && m_layerClones[clones].get() == layer)
            ++clones;
        else
            consistent = false;
    }
    // The repair puts the own layers first and the clones after them, so the previous mixing is
    // lost. Code that changes m_layers or m_layerClones must therefore update the combined list
    // too.
    if (!consistent) {
        m_combinedLayers = m_layers;
        for (const Ref<KMLayerClone>& clone : m_layerClones)
            m_combinedLayers.append(clone);
        graphicStructureDidChange();
    }
    return m_combinedLayers;
}

// The stored layer counts only while it is still shown, clones included. The fallback considers
// own layers only and gives null when each is hidden or locked.
KMLayer* KMModel::activeLayer()
{
    if (KMLayer* stored = m_activeLayer.get())
        for (const Ref<KMLayer>& layer : combinedLayers())
            if (layer.get() == stored)
                return stored;
    for (const Ref<KMLayer>& layer : m_layers)
        if (layer->isVisible() && !layer->isLocked())
            return layer.get();
    return nullptr;
}

// The new layer must arrive with no graphics counted, because the array is not touched here and
// its run would otherwise cover graphics of other layers.
void KMModel::insertLayer(const Ref<KMLayer>& layer, qsizetype index)
{
    if (!layer || combinedLayers().contains(layer))
        KBRaise(NSInvalidArgumentException, QStringLiteral("insertLayer: the layer is missing or already shown"));
    index = std::clamp<qsizetype>(index, 0, m_layers.size());
    if (index == 0) {
        m_combinedLayers.insert(0, layer);
    } else {
        // The place follows the own layer above, not the number: in A, clone, B an insertion at
        // own index 1 gives A, new, clone, B.
        const qsizetype above = m_combinedLayers.indexOf(m_layers[index - 1]);
        m_combinedLayers.insert(above + 1, layer);
    }
    m_layers.insert(index, layer);
    prepareUndo();
    registerUndo([self = Ref<KMModel>(this), layer] { self->removeLayer(layer.get()); });
    graphicStructureDidChange();
    assertRuns();
    postModelChangeNotification();
    postDocumentChange();
}

// Serves both for bringing a layer in and for moving one already shown; combinedIndex is a gap
// counted before the layer is taken out, hence the step down by one when it stood earlier.
void KMModel::insertLayerAtCombinedIndex(const Ref<KMLayer>& layer, qsizetype combinedIndex)
{
    combinedLayers();
    const bool isClone = dynamic_cast<KMLayerClone*>(layer.get()) != nullptr;
    const qsizetype present = m_combinedLayers.indexOf(layer);
    const qsizetype ownBefore = isClone ? -1 : m_layers.indexOf(layer);
    if (present >= 0) {
        m_combinedLayers.removeAt(present);
        if (present < combinedIndex)
            --combinedIndex;
    }
    combinedIndex = std::clamp<qsizetype>(combinedIndex, 0, m_combinedLayers.size());
    m_combinedLayers.insert(combinedIndex, layer);
    if (isClone) {
        m_layerClones.removeAll(layer);
        m_layerClones.append(Ref<KMLayerClone>(static_cast<KMLayerClone*>(layer.get())));
        sortLayerClonesByCombinedOrder();
    } else {
        // The own layer's place follows the combined order; a layer already present takes its
        // run of graphics along, so that the runs stay in layer order.
        qsizetype target = 0;
        for (qsizetype i = 0; i < combinedIndex; ++i)
            if (!dynamic_cast<KMLayerClone*>(m_combinedLayers[i].get()))
                ++target;
        // The target was counted without the layer, while moveOwnLayer expects a gap counted with
        // it. Moving A behind B in A, B, C gives target 1, passed on as 2.
        if (ownBefore >= 0)
            moveOwnLayer(ownBefore, ownBefore < target ? target + 1 : target);
        else
            m_layers.insert(target, layer);
    }
    prepareUndo();
    if (present >= 0) {
        // A layer that was already shown goes back to where it stood, not out of the canvas.
        const qsizetype back = present > combinedIndex ? present + 1 : present;
        // Here combinedIndex is the final position. A layer moved from 3 to 1 goes back with gap
        // 4, which becomes 3 when it is taken out again.
        registerUndo([self = Ref<KMModel>(this), layer, back] { self->insertLayerAtCombinedIndex(layer, back); });
    } else {
        registerUndo([self = Ref<KMModel>(this), layer] { self->removeLayer(layer.get()); });
    }
    graphicStructureDidChange();
    assertRuns();
    postModelChangeNotification();
    postDocumentChange();
}

Ref<KMLayer> KMModel::addLayerAtIndex(qsizetype index)
{
    Ref<KMLayer> layer = KMLayer::createWithModel(this);
    insertLayer(layer, index);
    return layer;
}

Ref<KMLayer> KMModel::addLayerAtCombinedIndex(qsizetype combinedIndex)
{
    Ref<KMLayer> layer = KMLayer::createWithModel(this);
    insertLayerAtCombinedIndex(layer, combinedIndex);
    return layer;
}

// Removing a clone means removing its master canvas from this one; a clone whose master is gone is
// left alone. An own layer goes together with its graphics, but the last own layer stays.
void KMModel::removeLayer(KMLayer* layer)
{
    if (auto* clone = dynamic_cast<KMLayerClone*>(layer)) {
        KMLayer* master = clone->masterLayer();
        if (KMModel* masterCanvas = master ? master->model() : nullptr)
            removeMasterModel(masterCanvas);
        return;
    }
    const Ref<KMLayer> keep(layer);
    const qsizetype combinedIndex = combinedLayers().indexOf(keep);
    if (m_layers.size() <= 1 || combinedIndex < 0 || !m_layers.contains(keep))
        return;
    if (m_activeLayer.get() == layer)
        m_activeLayer = nullptr;
    // Each removal registers its own inverse, and this must happen before the layer's is
    // registered: inverses run last first, so undo brings back the empty layer and then fills it.
    while (layer->graphicCount() > 0)
        removeGraphicAtIndex(layer->graphicIndex());
    prepareUndo();
    registerUndo([self = Ref<KMModel>(this), keep, combinedIndex] {
        self->insertLayerAtCombinedIndex(keep, combinedIndex);
    });
    m_combinedLayers.removeAt(combinedIndex);
    m_layers.removeAll(keep);
    graphicStructureDidChange();
    assertRuns();
    postModelChangeNotification();
    postDocumentChange();
}

// The index a is a gap in the combined list, counted with the layer still in place, so a equal to
// b or b + 1 would leave the order as it is.
void KMModel::moveCombinedLayer(KMLayer* layer, qsizetype a)
{
    const QList<Ref<KMLayer>>& combined = combinedLayers();
    a = std::clamp<qsizetype>(a, 0, combined.size());
    qsizetype c = 0;
    // Counts the own layers before the gap, which gives the matching gap in m_layers.
    for (qsizetype i = 0; i < a; ++i)
        if (!dynamic_cast<KMLayerClone*>(combined[i].get()))
            ++c;
    const Ref<KMLayer> keep(layer);
    const qsizetype b = combined.indexOf(keep);
    if (b < 0 || a == b || a == b + 1)
        return;
    const bool isClone = dynamic_cast<KMLayerClone*>(layer) != nullptr;
    prepareUndo();
    // For a clone only the combined order changes, so that state is saved, before the lists are
    // touched, instead of an inverse being registered here.
    if (isClone)
        saveCombinedLayerInfo();
    else
        registerUndo([self = Ref<KMModel>(this), keep, to = a < b ? b + 1 : b] {
            self->moveCombinedLayer(keep.get(), to);
        });
    m_combinedLayers.removeAt(b);
    m_combinedLayers.insert(b < a ? a - 1 : a, keep);
    if (isClone) {
        sortLayerClonesByCombinedOrder();
    } else if (const qsizetype s = m_layers.indexOf(keep); s != c) {
        // The order of own layers decides the order of the runs, so the graphics must move along.
        // When s equals c the layer has only passed clones and the array can stay.
        moveOwnLayer(s, c);
    }
    graphicStructureDidChange();
    assertRuns();
    postModelChangeNotification();
}

// Here to is counted after the run has been taken out, unlike the gaps used for layers: moving 2
// from 0 to 1 turns a, b, c, d into c, a, b, d. The layers' order and counts are not touched, so
// the caller must bring them in line.
void KMModel::moveRun(qsizetype from, qsizetype count, qsizetype to)
{
    QList<Ref<Graphic>> run;
    run.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        run.append(m_graphics.takeAt(from));
    for (qsizetype i = 0; i < count; ++i)
        m_graphics.insert(to + i, run[i]);
    graphicStructureDidChange();
}

void KMModel::moveOwnLayer(qsizetype from, qsizetype to)
{
    const Ref<KMLayer> layer = m_layers[from];
    const qsizetype count = layer->graphicCount();
    // The start depends on the layers above, so it has to be read before the layer changes place,
    // and again afterwards for the new position.
    const qsizetype start = layer->graphicIndex();
    QList<Ref<Graphic>> run;
    if (count > 0) {
        run.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            run.append(m_graphics.takeAt(start));
        discardOwnCachedIcon();
    }
    m_layers.removeAt(from);
    // With runs A 2, B 3 and C 1, moving layer 0 to gap 2 places A at 1. Its new start is 3, the
    // length of B's run, and A's graphics go in there in their old order.
    const qsizetype placed = from < to ? to - 1 : to;
    m_layers.insert(placed, layer);
    if (count > 0) {
        const qsizetype at = layer->graphicIndex();
        for (qsizetype i = 0; i < count; ++i)
            m_graphics.insert(at + i, run[i]);
    }
    graphicStructureDidChange();
}

// The two runs are neighbours, so no graphic moves in the array; only the layer pointers and the
// counts change. Nothing happens for the last own layer, which has none below.
void KMModel::mergeLayerDown(KMLayer* layer)
{
    const Ref<KMLayer> keep(layer);
    const qsizetype a = m_layers.indexOf(keep);
    if (a < 0 || a + 1 >= m_layers.size())
        return;
    KMLayer* below = m_layers[a + 1].get();
    const QList<Ref<Graphic>> moved = layer->graphics();
    prepareUndo();
    // Runs after the inverse that removeLayer registers further down, so the layer is back on the
    // canvas, empty, when its graphics are moved to it. The list is taken beforehand because
    // layer->graphics() is empty once the count is 0.
    registerUndo([self = Ref<KMModel>(this), keep, moved] {
        self->moveGraphicsToLayer(rawList(moved), keep.get());
    });
    for (const Ref<Graphic>& g : moved)
        g->setLayer(below);
    const qsizetype count = layer->graphicCount();
    layer->setGraphicCount(0);
    below->setGraphicCount(below->graphicCount() + count);
    graphicStructureDidChange();
    assertRuns();
    // The count is 0 by now, so this takes away the layer without removing the merged graphics.
    removeLayer(layer);
}

namespace KMModelLayerNamesDetail {

// The first free form of a proposed layer name: the name itself, or its text before the last
// space followed by the next free number from the one after that space (leading digits count,
// anything else reads as 0 and numbers from 1).
QString firstFreeLayerName(const QString& proposed, UniqueNameSet& taken)
{
    QString base = proposed;
    qint64 number = 1;
    if (proposed.isEmpty()) {
        base = KFLocalizedString(QStringLiteral("Layer"), QString(), MorvaneShapesBundleIdentifier);
    } else if (const qsizetype space = proposed.lastIndexOf(u' '); space >= 0) {
        const qint64 n = KMModel::integerValueOfText(QStringView(proposed).mid(space + 1));
        // A number below 1 is not split off, so for "Floor 0" the whole text stays the base and
        // numbering starts from 1.
        if (n >= 1) {
            base = proposed.left(space);
            number = n;
        }
    }
    const QString candidate = proposed.isEmpty() ? base : proposed;
    if (!taken.contains(candidate))
        return candidate;
    return taken.firstFree(base, number, [&base](qint64 n) { return QStringLiteral("%1 %2").arg(base).arg(n); });
}

} // namespace KMModelLayerNamesDetail

QString KMModel::uniqueName(const QString& proposed, const KMLayer* layer) const
{
    // While layers are being read or renamed in bulk, names pass unchanged.
    if (m_readingLayers)
        return proposed;
    UniqueNameSet taken;
    taken.reserve(m_layers.size());
    // The layer being named is left out, so that keeping its present name does not count as a
    // clash. Only own layers take part.
    for (const Ref<KMLayer>& own : m_layers)
        if (own.get() != layer)
            taken.insert(own->name());
    return KMModelLayerNamesDetail::firstFreeLayerName(proposed, taken);
}

void KMModel::makeLayerNamesUnique()
{
    // Each layer in turn against all the others as they stand then, as uniqueName would, with one
    // set of names for the whole pass.
    UniqueNameSet taken;
    taken.reserve(m_layers.size());
    for (const Ref<KMLayer>& layer : std::as_const(m_layers))
        taken.insert(layer->name());
    QList<std::pair<KMLayer*, QString>> renamed;
    for (const Ref<KMLayer>& layer : std::as_const(m_layers)) {
        // Taken out for its own check, then the result is put back so that later layers are
        // compared with the new name.
        taken.remove(layer->name());
        const QString unique = KMModelLayerNamesDetail::firstFreeLayerName(layer->name(), taken);
        taken.insert(unique);
        if (unique != layer->name())
            renamed.append({layer.get(), unique});
    }
    // The names are unique already: the layers take them as they stand.
    const QScopedValueRollback reading(m_readingLayers, true);
    for (const auto& [layer, name] : std::as_const(renamed))
        layer->setName(name);
}

// A master layer is found through the clone that stands for it here. The result is 0 both for the
// first layer and for one not shown, so the caller must know that the layer is present.
qsizetype KMModel::layerIndexInCombinedLayers(const KMLayer* layer)
{
    const QList<Ref<KMLayer>>& combined = combinedLayers();
    for (qsizetype i = 0; i < combined.size(); ++i) {
        KMLayer* candidate = combined[i].get();
        if (candidate == layer)
            return i;
        auto* clone = dynamic_cast<KMLayerClone*>(candidate);
        if (clone && clone->masterLayer() == layer)
            return i;
    }
    return 0;
}

// ---- Identifiers ------------------------------------------------------------------------------

qint32 KMModel::getUniqueIDForGraphic(Graphic* graphic)
{
    // This graphic's identifier is already settled, so the table is not consulted.
    if (graphic == m_graphicRegisteredAhead)
        return graphic->uniqueID();
    qint32 id = graphic->uniqueID();
    // Looked at in place: a copy of the weak reference would count up and down on the graphic.
    const auto found = id != 0 ? m_uniqueDictionary.constFind(id) : m_uniqueDictionary.cend();
    const Graphic* holder = found != m_uniqueDictionary.cend() ? found->get() : nullptr;
    if (id != 0 && holder == graphic)
        return id;
    // A graphic keeps its number if that is not zero and no other living graphic holds it; an
    // entry whose graphic is gone counts as free.
    if (id == 0 || holder)
        id = m_uniqueIDCounter + 1;
    // Keeps the counter at or above each number registered here, so that counter + 1 is free. With
    // the counter at 7, a graphic that brings a free 12 raises it to 12 and the next new number is
    // 13.
    m_uniqueIDCounter = std::max(m_uniqueIDCounter, id);
    m_uniqueDictionary.insert(id, KFWeakRef<Graphic>(graphic));
    return id;
}

// Takes over a table built in advance, or returns false with both tables unchanged when a living
// graphic here already holds one of its numbers. On success the caller's table is left with the
// canvas's former entries, and highest must be at least the largest number in it.
bool KMModel::adoptUniqueIDsRegisteredAhead(QHash<qint32, KFWeakRef<Graphic>>& table, qint32 highest)
{
    // Placed one by one, a graphic whose identifier is held would take a new one.
    for (auto it = m_uniqueDictionary.cbegin(); it != m_uniqueDictionary.cend(); ++it)
        if (it->get() && table.contains(it.key()))
            return false;
    // What this canvas registered already joins the larger table (an identifier of a graphic
    // gone is taken over, as placing would).
    for (auto it = m_uniqueDictionary.cbegin(); it != m_uniqueDictionary.cend(); ++it)
        if (!table.contains(it.key()))
            table.insert(it.key(), it.value());
    m_uniqueDictionary.swap(table);
    m_uniqueIDCounter = std::max(m_uniqueIDCounter, highest);
    return true;
}

Graphic* KMModel::getGraphicForUniqueID(qint32 uniqueID) const
{
    return m_uniqueDictionary.value(uniqueID).get();
}

void KMModel::removeUniqueIDForGraphic(Graphic* graphic)
{
    const auto it = m_uniqueDictionary.constFind(graphic->uniqueID());
    // An entry that belongs to another living graphic with the same number must stay, or that
    // graphic could no longer be found.
    if (it != m_uniqueDictionary.cend() && (it->get() == graphic || !it->get()))
        m_uniqueDictionary.erase(it);
}

qint32 KMModel::findMaxUIDInArray(const QList<Graphic*>& graphics)
{
    qint32 highest = 0;
    // Goes down into member graphics at each depth, as their numbers share the same range. An
    // empty list gives 0.
    for (Graphic* g : graphics)
        highest = std::max({highest, g->uniqueID(), findMaxUIDInArray(g->memberGraphics())});
    return highest;
}

void KMModel::assignMissingUIDs(const QList<Graphic*>& graphics)
{
    for (Graphic* g : graphics) {
        if (g->uniqueID() == 0)
            g->getUID();
        assignMissingUIDs(g->memberGraphics());
    }
}

void KMModel::validateUIDs()
{
    const QList<Graphic*> all = rawList(graphics());
    // The counter is set before any number is handed out and, unlike elsewhere, may go down. With
    // 9 as the highest it becomes 10, so the next new number is 11.
    m_uniqueIDCounter = findMaxUIDInArray(all) + 1;
    assignMissingUIDs(all);
}

// ---- Queries ----------------------------------------------------------------------------------

int KMModel::addGraphicsInRect(const QRectF& rect, int options, QSet<Graphic*>& set)
{
    int added = 0;
    // A copy, because combinedLayers returns a reference to the member list, which may be rebuilt
    // while the loop runs.
    const QList<Ref<KMLayer>> combined = combinedLayers();
    for (const Ref<KMLayer>& layer : combined) {
        if (!layer->isVisible() || layer->isLocked())
            continue;
        KMModel* owner = layer->model();
        if (!(options & kIncludeMasterCanvasLayers) && owner && owner->isMasterModel())
            continue;
        // A clone's range refers to the master canvas's array, so the graphics must be read from
        // there and not from this canvas.
        KMModel* source = layer->graphicsModel();
        const auto [start, count] = layer->graphicRange();
        if (!source || start == NSNotFound)
            continue;
        for (qsizetype i = start; i < start + count; ++i) {
            Graphic* g = source->graphicAtIndex(i);
            const bool hit = (options & kFrameInsideRect) ? rect.contains(g->frame())
                                                          : g->intersectsRect(rect);
            // Graphics already in the set are not counted, so the return value is the number of
            // new ones and repeated calls can add to one set.
            if (hit && !set.contains(g)) {
                set.insert(g);
                ++added;
            }
        }
    }
    return added;
}

namespace KMModelDetail {

QList<Graphic*> collect(const QList<Graphic*>& graphics, void (Graphic::*add)(QList<Graphic*>&))
{
    QList<Graphic*> result;
    for (auto it = graphics.rbegin(); it != graphics.rend(); ++it)
        ((*it)->*add)(result);
    // Members of a group are dropped, so the result holds only graphics that stand on their own or
    // are groups at the top level.
    result.removeIf([](const Graphic* g) { return g->group() != nullptr; });
    return result;
}

} // namespace

QList<Graphic*> KMModel::relatedGraphics(const QList<Graphic*>& graphics) const
{
    return collect(graphics, &Graphic::addRelativesToArray);
}

QList<Graphic*> KMModel::ancestorGraphics(const QList<Graphic*>& graphics) const
{
    return collect(graphics, &Graphic::addAncestorsToArray);
}

QList<Graphic*> KMModel::descendentGraphics(const QList<Graphic*>& graphics) const
{
    return collect(graphics, &Graphic::addDescendentsToArray);
}

// The result is in canvas order and includes the given graphics that are on this canvas.
// Comparison stops at the first given graphic that matches.
QList<Graphic*> KMModel::similarGraphics(const QList<Graphic*>& given) const
{
    constexpr qint32 kAllStyles = 0xffffff;
    const QSet<Graphic*> givenSet(given.begin(), given.end());
    QList<Graphic*> result;
    m_graphics.forEach([&](Graphic* g) {
        bool similar = givenSet.contains(g);
        for (auto it = given.rbegin(); !similar && it != given.rend(); ++it)
            similar = g->isSimilarToGraphic(*it, kAllStyles);
        if (similar)
            result.append(g);
    });
    return result;
}

void KMModel::applyFunctionToGraphics(void (*function)(Graphic*, void*, void*), void* context)
{
    // Walks a list of its own that holds references, so the function may add or remove graphics
    // without disturbing the loop.
    for (const Ref<Graphic>& g : graphics())
        g->applyFunctionToGraphics(function, context);
}

void KMModel::didChangeAll()
{
    m_graphics.forEach([](Graphic* g) { g->didChangeAll(); });
    for (const Ref<KMLayer>& layer : m_layers)
        layer->discardOwnCachedIcon();
    discardOwnCachedIcon();
    postModelChangeNotification();
}

// ---- Settings passed on from a master canvas ---------------------------------------------------

template <typename T>
void KMModel::changeSetting(T KMModel::*field, T value, void (KMModel::*setter)(T))
{
    // Dependents that still have the master's old value follow it; others keep their own. With the
    // master at 10 and dependents at 10 and 14, setting 12 gives 12 and 14. The comparison needs
    // the old value, so it is copied first, and each dependent changes through its setter, which
    // registers its own undo.
    const T old = this->*field;
    if (old == value)
        return;
    if (m_isMasterModel)
        for (KMModel* dependent : dependentModels())
            if (dependent->*field == old)
                (dependent->*setter)(value);
    prepareUndo();
    registerUndo([self = Ref<KMModel>(this), setter, old] { (self.get()->*setter)(old); });
    this->*field = value;
    postModelChangeNotification();
}

void KMModel::setRowSpacing(float spacing)
{
    changeSetting(&KMModel::m_rowSpacing, spacing, &KMModel::setRowSpacing);
}

void KMModel::setColumnSpacing(float spacing)
{
    changeSetting(&KMModel::m_columnSpacing, spacing, &KMModel::setColumnSpacing);
}

void KMModel::setRowAlignment(int alignment)
{
    changeSetting(&KMModel::m_rowAlignment, alignment, &KMModel::setRowAlignment);
}

void KMModel::setColumnAlignment(int alignment)
{
    changeSetting(&KMModel::m_columnAlignment, alignment, &KMModel::setColumnAlignment);
}

void KMModel::setOutlineStyleName(QString name)
{
    changeSetting(&KMModel::m_outlineStyleName, name, &KMModel::setOutlineStyleName);
}

// ---- The layer-run invariant ------------------------------------------------------------------

void KMModel::checkLayerRuns() const
{
    // Runs through the layers in order with one running index, so a wrong count in one layer shows
    // up as a graphic with the wrong layer in the next, or as a total that differs from the
    // array's.
    qsizetype index = 0;
    for (const Ref<KMLayer>& layer : m_layers) {
        for (qsizetype i = 0; i < layer->graphicCount(); ++i, ++index) {
            Graphic* g = m_graphics.at(index);
            if (!g || g->layer() != layer.get())
                KBRaise(NSInternalInconsistencyException,
                        QStringLiteral("graphic %1 is not on the layer whose run holds it").arg(index));
        }
    }
    if (index != m_graphics.count())
        KBRaise(NSInternalInconsistencyException,
                QStringLiteral("layer runs cover %1 of %2 graphics").arg(index).arg(m_graphics.count()));
}

// Called at the end of each edit, once array, counts and layer pointers agree again; between those
// steps the check would raise. With NDEBUG defined it does nothing.
void KMModel::assertRuns() const
{
#ifndef NDEBUG
    checkLayerRuns();
#endif
}

GraphDocument* KMModel::document() const
{
    return m_document.get();
}

// Stored unchecked, even if null or not shown here; activeLayer tests it on each read.
void KMModel::setActiveLayer(KMLayer* layer)
{
    m_activeLayer = layer;
}
