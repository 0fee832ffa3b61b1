/*
 * Keeps the selected graphics as weak references, in a list in selection order and in a hash for
 * quick membership tests, and derives a cached list in canvas order when asked. References to
 * graphics that are gone are purged before the lists are read. Changes run between
 * beginSelectionChange and endSelectionChange, which nest: the will-change notification leaves at
 * the outermost begin, the did-change notifications and the font manager update at the outermost
 * end. Selecting keeps to graphics of one parent group, dropping those selected from another.
 */
#include "graphics/KMSelection.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "Foundation/NSRange.h"
#include "Foundation/NotificationCenter.h"

#include <algorithm>

const QString KMGraphicSelectionWillChangeNotification = QStringLiteral("KMGraphicSelectionWillChange");
const QString KMGraphicSelectionDidChangeNotification = QStringLiteral("KMGraphicSelectionDidChange");

namespace KMSelectionDetail {
// One function shared by all selections. As a local static it is made on first use, so it can be
// set at any point during start-up.
KMSelection::FontManagerUpdate& fontManagerUpdate()
{
    static KMSelection::FontManagerUpdate update;
    return update;
}
} // namespace

using namespace KMSelectionDetail;

KMSelection::KMSelection() = default;
KMSelection::~KMSelection() = default;

void KMSelection::setFontManagerUpdate(FontManagerUpdate update)
{
    fontManagerUpdate() = std::move(update);
}

// Const because readers call it; the members it changes are caches and dead references. The scan
// comes first so that, with nothing gone, the lists and the canvas order stay untouched.
void KMSelection::purge() const
{
    ++m_walks;
    if (std::all_of(m_selectedGraphics.cbegin(), m_selectedGraphics.cend(),
                    [](const KFWeakRef<Graphic>& g) { return g.get() != nullptr; }))
        return;
    m_selectedGraphics.removeIf([](const KFWeakRef<Graphic>& g) { return !g.get(); });
    m_selectedGraphicsSet.removeIf([](const auto& entry) { return !entry.value().get(); });
    m_orderedSelectedGraphics.reset();
}

void KMSelection::postSelectionChange()
{
    if (m_massSelectionDepth > 0)
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(KMGraphicSelectionDidChangeNotification, this);
    center.post(KIInspectorSelectionDidChangeNotification, nullptr);
    // Tested first, so that the canvas order is not worked out when nobody wants it.
    if (fontManagerUpdate())
        fontManagerUpdate()(orderedSelectedGraphics());
}

void KMSelection::beginSelectionChange()
{
    // Posted before the depth rises and before the caller changes anything, so observers still
    // read the old selection.
    if (m_massSelectionDepth == 0)
        NotificationCenter::defaultCenter().post(KMGraphicSelectionWillChangeNotification, this);
    ++m_massSelectionDepth;
}

void KMSelection::endSelectionChange()
{
    // Dropped at inner levels as well, so a read between two nested changes sees the order of the
    // latest one.
    m_orderedSelectedGraphics.reset();
    if (m_massSelectionDepth > 0) {
        --m_massSelectionDepth;
        if (m_massSelectionDepth > 0)
            return;
    }
    postSelectionChange();
}

qsizetype KMSelection::count() const
{
    purge();
    return m_selectedGraphics.size();
}

// Stops at the second live graphic, so the cost does not grow with the selection.
bool KMSelection::hasMultipleGraphics() const
{
    int live = 0;
    for (const KFWeakRef<Graphic>& g : m_selectedGraphics) {
        if (!g.get()) {
            // One pass drops every graphic gone; later questions again read two members.
            purge();
            return m_selectedGraphics.size() > 1;
        }
        if (++live > 1)
            return true;
    }
    return false;
}

QList<Graphic*> KMSelection::selectedGraphics() const
{
    ++m_listReads;
    purge();
    QList<Graphic*> graphics;
    graphics.reserve(m_selectedGraphics.size());
    for (const KFWeakRef<Graphic>& g : m_selectedGraphics)
        graphics.append(g.get());
    return graphics;
}

QList<Graphic*> KMSelection::orderedSelectedGraphics() const
{
    purge();
    if (!m_orderedSelectedGraphics && orderSelectionByWalkingTheCanvas())
        return *m_orderedSelectedGraphics;
    if (!m_orderedSelectedGraphics) {
        KMModel* model = graphModel();
        QList<std::pair<qsizetype, Graphic*>> keyed;
        for (Graphic* g : selectedGraphics()) {
            // Graphics without an index get -1 and sort to the front: indexes 7, none and 3 come
            // out as none, 3, 7. Without a model all are equal, and the stable sort keeps the
            // selection order.
            const qsizetype index = model ? model->indexOfGraphic(g) : NSNotFound;
            keyed.append({index == NSNotFound ? -1 : index, g});
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<Graphic*> ordered;
        for (const auto& [index, g] : keyed)
            ordered.append(g);
        m_orderedSelectedGraphics = ordered;
    }
    return *m_orderedSelectedGraphics;
}

bool KMSelection::orderSelectionByWalkingTheCanvas() const
{
    // Finding each selected graphic's index costs about the square root of the canvas's size;
    // once the selection is a good part of the canvas (Select All), one walk of the canvas in
    // order, picking the selected graphics, is cheaper and needs no sort.
    constexpr qsizetype kWalkFraction = 8; // walk once the selection is an eighth of the canvas
    const KMModel* model = graphModel();
    // With 1000 graphics on the canvas, 125 selected give 1000 and start the walk; 124 give 992
    // and leave the work to the sort.
    if (!model || m_selectedGraphics.size() * kWalkFraction < model->graphicCount())
        return false;
    QList<Graphic*> onCanvas;
    onCanvas.reserve(m_selectedGraphics.size());
    model->forEachGraphic([this, &onCanvas](Graphic* graphic) {
        if (graphicIsSelected(graphic))
            onCanvas.append(graphic);
    });
    // Selected graphics that are not top-level graphics of the canvas (members of an open group)
    // come first, in selection order, as they do when sorted by index.
    QList<Graphic*> ordered;
    ordered.reserve(m_selectedGraphics.size());
    // Equal counts mean the walk met every selected graphic, which saves the index lookups.
    if (onCanvas.size() != m_selectedGraphics.size())
        for (const KFWeakRef<Graphic>& g : m_selectedGraphics)
            if (model->indexOfGraphic(g.get()) == NSNotFound)
                ordered.append(g.get());
    ordered.append(onCanvas);
    m_orderedSelectedGraphics = std::move(ordered);
    return true;
}

// The pointer serves only as a key and is not followed. Comparing it with the weak reference
// rejects an entry whose graphic is gone, even if a new graphic has taken the same address.
bool KMSelection::graphicIsSelected(const Graphic* graphic) const
{
    const auto it = m_selectedGraphicsSet.constFind(graphic);
    return graphic && it != m_selectedGraphicsSet.cend() && it->get() == graphic;
}

// The first graphic's group decides for the whole call. Graphics of other groups are skipped in
// the request and dropped from the selection, even if none of the new ones can be selected.
void KMSelection::selectGraphics(const QList<Graphic*>& graphics)
{
    if (graphics.isEmpty())
        return;
    // The filter below follows each reference without a null test, so dead ones must go first.
    purge();
    beginSelectionChange();
    const Graphic* group = graphics.first() ? graphics.first()->group() : nullptr;
    m_selectedGraphics.removeIf([this, group](const KFWeakRef<Graphic>& g) {
        if (g->group() == group)
            return false;
        m_selectedGraphicsSet.remove(g.get());
        return true;
    });
    for (Graphic* g : graphics) {
        // The membership test also drops duplicates within the request, since each graphic enters
        // the hash as it is added.
        if (!g || g->group() != group || graphicIsSelected(g))
            continue;
        KMLayer* layer = g->layer();
        if (!layer || !layer->isVisible() || layer->isLocked())
            continue;
        m_selectedGraphics.append(KFWeakRef<Graphic>(g));
        m_selectedGraphicsSet.insert(g, KFWeakRef<Graphic>(g));
    }
    endSelectionChange();
}

void KMSelection::deselectGraphics(const QList<Graphic*>& graphics)
{
    purge();
    beginSelectionChange();
    // One pass over the selection whatever the number deselected: an undo may take thousands of
    // graphics off the canvas at once.
    bool removed = false;
    for (Graphic* g : graphics)
        if (graphicIsSelected(g)) {
            m_selectedGraphicsSet.remove(g);
            removed = true;
        }
    // The hash has already lost the deselected graphics, so the list is filtered against it and
    // both agree again.
    if (removed)
        m_selectedGraphics.removeIf([this](const KFWeakRef<Graphic>& g) { return !graphicIsSelected(g.get()); });
    endSelectionChange();
}

void KMSelection::clearSelection()
{
    purge();
    // An empty selection is left without any notification.
    if (m_selectedGraphics.isEmpty())
        return;
    beginSelectionChange();
    m_selectedGraphics.clear();
    m_selectedGraphicsSet.clear();
    endSelectionChange();
}

void KMSelection::clearAndSelectGraphics(const QList<Graphic*>& graphics)
{
    // The outer pair holds back the notifications of the two inner changes, so observers hear of
    // one change and never see the empty state between them. It is posted even if both selections
    // are empty.
    beginSelectionChange();
    clearSelection();
    selectGraphics(graphics);
    endSelectionChange();
}

KMModel* KMSelection::graphModel() const
{
    return m_graphModel.get();
}

void KMSelection::setGraphModel(KMModel* model)
{
    m_graphModel = model;
}
