// The state the canvas view keeps around the selection: the active layer and the layer new
// graphics go into, open groups, selected knobs, the connection target and its throbbing.
#include "canvas/GraphicView.h"

#include "document/GridInfo.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/KMSelection.h"

#include "Foundation/NotificationCenter.h"

#include <algorithm>

namespace {
// The throb phase runs from 0 to 2 in these steps, restarting here after the top.
constexpr float kThrobStep = 0.2f;
constexpr float kThrobTop = 2.0f;
constexpr float kThrobRestart = 0.4f;
} // namespace

// ---- Layers ---------------------------------------------------------------------------------

void GraphicView::setActiveLayer(KMLayer* layer)
{
    if (layer == m_activeLayer.get())
        return;
    if (layer && layer->model() != graphModel())
        setNeedsDisplay();
    m_activeLayer = layer;
    if (KMModel* model = graphModel())
        model->setActiveLayer(layer);
    NotificationCenter::defaultCenter().post(GraphicViewActiveLayerDidChangeNotification, this);
}

KMLayer* GraphicView::layerToAddGraphics()
{
    KMModel* model = graphModel();
    KMLayer* active = m_activeLayer.get();
    if (active && active->isVisible() && !active->isLocked())
        return active;
    if (!model)
        return nullptr;
    for (const Ref<KMLayer>& layer : model->layers())
        if (layer->isVisible() && !layer->isLocked()) {
            setActiveLayer(layer.get());
            return layer.get();
        }
    if (model->isMasterModel() && active) {
        active->setIsVisible(true);
        active->setIsLocked(false);
        return active;
    }
    // Every own layer is hidden or locked: a new layer goes where the active layer is among the
    // canvas's own layers. A shared layer of a master canvas is not among them; the new layer
    // then goes to the front (index 0), where a user looks first.
    const QList<Ref<KMLayer>>& own = model->layers();
    qsizetype index = 0;
    for (qsizetype i = 0; i < own.size(); ++i)
        if (own.at(i).get() == active)
            index = i;
    const Ref<KMLayer> added = model->addLayerAtIndex(index);
    setActiveLayer(added.get());
    return added.get();
}

void GraphicView::addGraphics(const QList<Ref<Graphic>>& graphics)
{
    if (KMLayer* layer = layerToAddGraphics())
        layer->addGraphics(graphics);
}

// ---- Target ---------------------------------------------------------------------------------

void GraphicView::setTargetGraphic(Graphic* graphic, qint32 info, int mode)
{
    if (graphic == m_targetGraphic.get() && info == m_targetInfo && mode == targetHighlightMode())
        return;
    invalidateGraphic(m_targetGraphic.get());
    m_targetGraphic = graphic;
    m_targetInfo = info;
    setTargetHighlightMode(mode);
    m_targetHighlightThrob = 0;
    throbTargetGraphic();
    invalidateGraphic(graphic);
    if (m_targetThrobTimer.isActive() && !graphic)
        m_targetThrobTimer.stop();
    else if (!m_targetThrobTimer.isActive() && graphic)
        m_targetThrobTimer.start();
}

void GraphicView::throbTargetGraphic()
{
    m_targetHighlightThrob += kThrobStep;
    if (m_targetHighlightThrob >= kThrobTop - 1e-4f)
        m_targetHighlightThrob = kThrobRestart;
    invalidateGraphic(m_targetGraphic.get());
}

float GraphicView::highlightThrob() const
{
    const float t = m_targetHighlightThrob;
    return t <= 1.0f ? t : 2.0f - t;
}

// ---- Knobs ----------------------------------------------------------------------------------

void GraphicView::addSelectedKnob(int knob)
{
    const auto at = std::lower_bound(m_selectedKnobs.begin(), m_selectedKnobs.end(), knob);
    if (at != m_selectedKnobs.end() && *at == knob)
        return;
    m_selectedKnobs.insert(at, knob);
    if (KMSelection* sel = selection())
        sel->postSelectionChange();
}

void GraphicView::setSelectedKnob(int knob)
{
    m_selectedKnobs = {knob};
    if (KMSelection* sel = selection())
        sel->postSelectionChange();
}

bool GraphicView::shouldGraphicHighlightKnob(const Graphic* graphic, int knob) const
{
    const KMSelection* sel = selection();
    return m_selectedKnobs.contains(knob) && sel && sel->isSoleSelectedGraphic(graphic);
}

// ---- Open groups ----------------------------------------------------------------------------

QList<Group*> GraphicView::openGroups() const
{
    QList<Group*> groups;
    for (const KFWeakRef<Group>& group : m_openGroups)
        if (group)
            groups.append(group.get());
    return groups;
}

void GraphicView::resetOpenGroups(Graphic* graphic)
{
    auto* group = dynamic_cast<Group*>(graphic ? graphic->group() : nullptr);
    if (group == m_innermostOpenGroup.get())
        return;
    m_openGroups.clear();
    m_innermostOpenGroup = group;
    setNeedsDisplay();
    for (Graphic* up = group; up; up = up->group())
        if (auto* g = up->asGroup())
            m_openGroups.append(KFWeakRef<Group>(g));
}

void GraphicView::selectOpenGroupsForPreviousSelection(const QList<Graphic*>& graphics)
{
    KMSelection* sel = selection();
    if (!sel)
        return;
    for (auto it = graphics.crbegin(); it != graphics.crend(); ++it)
        for (Graphic* g = *it; g; g = g->group())
            if (g->group() == m_innermostOpenGroup.get()) {
                sel->selectGraphic(g);
                break;
            }
}

void GraphicView::clearSelectionAndCloseAllOpenGroups(bool close)
{
    if (close && m_innermostOpenGroup) {
        setNeedsDisplay();
        m_openGroups.clear();
        m_innermostOpenGroup.reset();
    }
    KMSelection* sel = selection();
    if (sel && sel->count() > 0)
        sel->clearSelection();
}

QList<Graphic*> GraphicView::groupableSelectedGraphics()
{
    if (m_updateGroupableSelectedGraphics) {
        m_groupableSelectedGraphics.clear();
        KMSelection* sel = selection();
        const QList<Graphic*> groupable = Group::groupableGraphics(sel ? sel->orderedSelectedGraphics() : QList<Graphic*>());
        for (Graphic* graphic : groupable)
            m_groupableSelectedGraphics.append(KFWeakRef<Graphic>(graphic));
        m_updateGroupableSelectedGraphics = false;
        ++m_groupableListBuilds;
        // The frame of a multiple selection turns with its graphics only when they all share
        // one rotation (NaN never matches).
        float rotation = groupable.isEmpty() ? 0.0f : groupable.first()->rotation();
        for (Graphic* graphic : groupable)
            if (!(graphic->rotation() == rotation))
                rotation = 0;
        if (m_virtualGroup)
            m_virtualGroup->setRotationValueButDoNotRotate(rotation);
    }
    QList<Graphic*> live;
    for (const KFWeakRef<Graphic>& graphic : m_groupableSelectedGraphics)
        if (graphic)
            live.append(graphic.get());
    return live;
}

// ---- Selection notifications ----------------------------------------------------------------

void GraphicView::selectionWillChange(const Notification& notification)
{
    clearKnobSelection();
    KMModel* model = graphModel();
    const float spacing = model && model->gridInfo() ? model->gridInfo()->gridSpacing() : 0.0f;
    m_pasteCascadeDelta = QPointF(spacing, spacing);
    // In place of the base view's redisplay of the highlights: one area for them and the frame.
    Q_UNUSED(notification);
    invalidateSelectionShown(selectedGraphics());
}

void GraphicView::selectionDidChange(const Notification& notification)
{
    const QList<Graphic*> selected = selectedGraphics();
    // Editing goes on while the selection is the edited graphic (or the group it lies in).
    if (Graphic* edited = editingGraphic()) {
        const bool stays = selected.size() == 1
            && (selected.first() == edited || selected.first() == edited->greatestAncestor());
        if (!stays)
            endEditing();
    }
    if (!selected.isEmpty())
        resetOpenGroups(selected.first());
    m_updateGroupableSelectedGraphics = true;
    // In place of the base view's redisplay of the highlights: one area for them and the frame.
    // (Read again: ending the editing may have taken a graphic away.)
    Q_UNUSED(notification);
    invalidateSelectionShown(selectedGraphics());
    clearArrowKeyGuides();
    updateRulers();
}
