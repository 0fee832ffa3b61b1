// The arrow keys: the selection moves by one device pixel or one grid step (each press one
// "Nudge" undo step), selected points of a single line or Bézier shape move instead of the
// whole graphic, and a single line label slides along its line or away from it. Presses in
// quick succession form a run that ends one second after the last.
#include "canvas/GraphicView.h"

#include "document/GridInfo.h"
#include "document/KMModel.h"
#include "geometry/PathMeasurement.h"
#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/SolidGraphic.h"
#include "guides/KMGuideCache.h"
#include "lines/KMLabelConnection.h"
#include "lines/LineGraphic.h"
#include "shapes/BezierShape.h"

#include "MorvaneShapes.h"
#include "AppKit/BezierPath.h"
#include "Foundation/UndoManager.h"

#include <algorithm>

namespace {
// A run of nudges ends this long after the last one.
constexpr int kNudgeRunTimeout = 1000; // milliseconds
// Guides catch a held arrow key within this distance.
constexpr qreal kNudgeTripDistance = 2; // device pixels
// A nudged label stays this close to its line.
constexpr float kNudgedLabelLargestOffset = 40; // points
// What scrolls into view keeps this margin.
constexpr qreal kNudgeScrollMargin = 10; // device pixels

bool pointsAgainst(qreal adjusted, qreal requested)
{
    return (adjusted > 0 && requested < 0) || (adjusted < 0 && requested > 0);
}

// One axis of the scroll target: unchanged unless it is longer than the visible extent and
// already overlaps it, in which case it is cut so that no scrolling results along it.
void keepOverlappingAxis(qreal& lo, qreal& hi, qreal visLo, qreal visHi)
{
    if (hi - lo <= visHi - visLo)
        return;
    if (lo > visLo && lo < visHi) {
        hi = visHi;
    } else if (lo < visLo && hi > visHi) {
        lo = visLo;
        hi = visHi;
    } else if (hi > visLo && hi < visHi) {
        lo = visLo;
    }
}

} // namespace

void GraphicView::moveSelectedGraphicsRight(int right, int up, bool alternate)
{
    KMModel* model = graphModel();
    const GridInfo* grid = model ? model->gridInfo() : nullptr;
    const bool snaps = grid && grid->snapsToGrid();
    QSizeF step;
    if (snaps == alternate) {
        // One device pixel: a window unit measured in the view.
        const qreal pixel = 1.0 / pixelsPerPoint();
        step = QSizeF(pixel, pixel);
    } else {
        const qreal spacing = grid ? grid->gridSpacing() : 1;
        step = QSizeF(spacing, spacing);
    }
    moveSelectedGraphicsByPoint(QPointF(right * step.width(), up * step.height()));
}

void GraphicView::moveSelectedGraphicsByPoint(QPointF d)
{
    KMModel* model = graphModel();
    const QList<Graphic*> movable = movableGraphics();
    if (!model || movable.isEmpty())
        return;
    const QList<Ref<Graphic>> keep(movable.begin(), movable.end());
    UndoManager* undo = model->undoManager();
    const auto nameNudge = [undo] {
        if (undo)
            undo->setActionName(MorvaneUndoActionName(QStringLiteral("Nudge")));
    };

    // Selected points of a single line or Bézier shape.
    if (movable.size() == 1 && !m_selectedKnobs.isEmpty()) {
        auto* line = dynamic_cast<LineGraphic*>(movable.first());
        auto* shaped = dynamic_cast<ShapedGraphic*>(movable.first());
        if (shaped && !dynamic_cast<BezierShape*>(shaped->shape()))
            shaped = nullptr;
        if (line || shaped) {
            model->accumulateGraphicChanges();
            for (int knob : m_selectedKnobs) {
                if (line)
                    line->moveKnob(knob, d);
                else
                    shaped->moveKnob(knob, d);
            }
            nameNudge();
            model->flushGraphicChanges();
            scrollSelectionToVisible();
            return;
        }
    }

    model->accumulateGraphicChanges();
    model->graphicsWillChange(movable);
    auto* label = movable.size() == 1 ? dynamic_cast<SolidGraphic*>(movable.first()) : nullptr;
    KMLabelConnection* connection = label ? label->labelConnection() : nullptr;
    if (connection) {
        if (d.y() != 0)
            connection->setOffset(std::clamp(connection->offset() - float(d.y()), -kNudgedLabelLargestOffset, kNudgedLabelLargestOffset));
        auto* line = dynamic_cast<LineGraphic*>(label->labelConnectionLine());
        const BezierPath* path = line ? line->bezierPath() : nullptr;
        const double length = path ? bezierLength(*path) : 0;
        if (d.x() != 0 && length > 0)
            connection->setPosition(std::clamp(connection->position() + float(d.x() / length), 0.0f, 1.0f));
        model->flushGraphicChanges();
        return;
    }

    const bool repeat = m_nudgeKeyIsRepeat;
    Graphic* guided = movable.size() < 2 ? movable.last() : m_virtualGroup.get();
    QPointF a = d;
    if (m_arrowKeyRunInProgress) {
        m_arrowKeyMoveGuideTimer.stop();
        if (repeat)
            a = useGuidesToAdjustDelta(d + m_arrowKeyMoveGuideDelta, guided, m_arrowKeyMoveGuideCache.get(),
                                       kNudgeTripDistance);
    } else {
        m_arrowKeyRunInProgress = true;
        m_arrowKeyMoveGuideCache = makeRef<KMGuideCache>(applicableGraphicsForGuides(), model);
        if (repeat)
            a = useGuidesToAdjustDelta(d, guided, m_arrowKeyMoveGuideCache.get(), kNudgeTripDistance);
    }
    if (pointsAgainst(a.x(), d.x()) || pointsAgainst(a.y(), d.y())) {
        removeActiveGuides();
        a = d;
    }
    m_arrowKeyMoveGuideDelta = d - a;
    m_arrowKeyMoveGuideTimer.start(kNudgeRunTimeout);
    invalidateVirtualGroups();
    for (Graphic* graphic : movable)
        graphic->moveBy(a.x(), a.y());
    invalidateVirtualGroups();
    QList<Graphic*> labels;
    for (Graphic* graphic : movable)
        if (auto* line = dynamic_cast<LineGraphic*>(graphic))
            line->addLabelGraphics(labels);
    for (Graphic* each : labels)
        if (auto* solid = dynamic_cast<SolidGraphic*>(each))
            solid->computeLabelLocation();
    if (!repeat)
        displayExistingGuidesForGraphic(guided, m_arrowKeyMoveGuideCache.get());
    nameNudge();
    pastedGraphicsMovedBy(a);
    const QRectF area = KMModel::drawingBoundsForGraphics(selectedGraphics());
    const QRectF visible = visibleRect();
    if (!visible.isEmpty() && !visible.contains(area))
        scrollGraphicsRectToVisible(area);
    model->flushGraphicChanges();
}

void GraphicView::clearArrowKeyGuides()
{
    removeActiveGuides();
    m_arrowKeyMoveGuideCache.reset();
    m_arrowKeyMoveGuideTimer.stop();
    m_arrowKeyRunInProgress = false;
    m_arrowKeyMoveGuideDelta = QPointF();
}

void GraphicView::scrollGraphicsRectToVisible(const QRectF& rect)
{
    const qreal margin = kNudgeScrollMargin / pixelsPerPoint();
    QRectF r = rect.adjusted(-margin, -margin, margin, margin);
    const QRectF v = visibleRect();
    qreal left = r.left(), right = r.right(), top = r.top(), bottom = r.bottom();
    keepOverlappingAxis(left, right, v.left(), v.right());
    keepOverlappingAxis(top, bottom, v.top(), v.bottom());
    scrollRectToVisible(QRectF(QPointF(left, top), QPointF(right, bottom)));
}
