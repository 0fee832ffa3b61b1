// The drawing pass of the canvas view: paper and its shadow, grid and page breaks, frames of the
// canvases that use a master canvas, the layers with the graphic being created, handles, guides,
// action and notes badges, the origin mark, drop feedback and the dimming around an open group
// and outside the canvas.
#include "canvas/GraphicView.h"

#include "drawing/FrameFill.h"
#include "drawing/KMAbstractCache.h"
#include "drawing/KMDevicePixelBatch.h"
#include "drawing/KMImageCaches.h"
#include "drawing/PaperShadow.h"

#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/KMMagneticGraphic.h"
#include "graphics/KMSelection.h"
#include "graphics/SolidGraphic.h"
#include "guides/KMManualGuide.h"
#include "lines/LineGraphic.h"
#include "styles/ShadowStyleElement.h"

#include "Foundation/UndoManager.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace {

// Everything but an open group is dimmed this much; everything outside the canvas more.
const QColor kOpenGroupDimming(192, 192, 192, 128);
const QColor kOutsideCanvasDimming(192, 192, 192, 170);
const QColor kPageBreakColor(85, 85, 85);
// The guide colour, also the frame of canvases using a master canvas.
const QColor kGuideColor = QColor::fromRgbF(0.4f, 0.8f, 1.0f);
// Origin marks reach this far beyond the visible area.
constexpr qreal kOriginMarkOverhang = 10; // points
// Minor and major grid lines need this much room to be drawn.
constexpr qreal kMinimumGridGap = 4; // device pixels

} // namespace

bool GraphicView::isRectOutsideCanvas(const QRectF& rect) const
{
    return rect.x() < 0 || rect.y() < 0 || rect.x() + rect.width() > m_canvasSize.width()
        || rect.y() + rect.height() > m_canvasSize.height();
}

void GraphicView::drawRect(const QRectF& rect)
{
    KMModel* model = graphModel();
    QPainter* p = painter();
    if (!p)
        return;
    if (!model) {
        beginDisplayMatching(rect);
        drawBackgroundInRect(rect);
        endDisplayMatching();
        return;
    }
    GraphDocument* document = model->document();
    drawLowerPassesThroughKeptFrames(rect);
    drawSelectionHandles(drawRubberBand());

    const qreal pixel = knobScale();
    if (document && document->showGuides()) {
        // Last first, so that the first guide of each list ends on top.
        for (const QList<Ref<KMManualGuide>>* guides : {&model->horizontalGuides(), &model->verticalGuides()})
            for (auto it = guides->crbegin(); it != guides->crend(); ++it)
                (*it)->drawInView(this);
    }
    for (const Ref<KMGuide>& guide : m_activeGuides)
        guide->drawInView(this);
    if (m_drawTheTemporaryOrigin)
        drawOriginMark(m_temporaryOrigin, QColor(0, 0, 255, 128));
    if (document && document->originVisible())
        drawOriginMark(model->canvasOrigin(), QColor(0, 0, 255));
    if (m_drawTheDropTargetRect) {
        p->save();
        p->setPen(QPen(palette().color(QPalette::Dark), pixel));
        p->setBrush(Qt::NoBrush);
        p->drawRect(m_dropTargetRect);
        p->restore();
    }
    if (Group* open = m_innermostOpenGroup.get()) {
        QPainterPath dim;
        dim.setFillRule(Qt::OddEvenFill);
        dim.addRect(rect.united(open->frame()).adjusted(-1, -1, 1, 1));
        dim.addPath(groupOutlinePath(open));
        p->fillPath(dim, kOpenGroupDimming);
    }
    endAntialiasShift();
    if (isRectOutsideCanvas(rect))
        FrameFill::fill(*p, rect.united(canvasArea()).adjusted(-1, -1, 1, 1), canvasArea(), kOutsideCanvasDimming);
}

qsizetype GraphicView::drawLowerPasses(const QRectF& rect)
{
    KMModel* model = graphModel();
    const QList<Graphic*> visible = visibleGraphics(rect, true);
    // From the paper to the grid in front, colours are the document's, shown as the screen's
    // profile shows them.
    beginDisplayMatching(rect);
    // Every reference the pass makes or uses is stamped with one reading of the clock, those its
    // lookups ahead make on a pool thread too.
    const KMCacheClock::PassTime passTime;
    // The graphics' bitmaps are looked up on a pool thread meanwhile, for prepareCachesInRect:
    // at a zoom that shows thousands of graphics the lookups take as long as the paper.
    const auto lookUpsDone = qScopeGuard([this] { dropCacheLookUpsAhead(); });
    lookUpCachesAheadInRect(rect);
    drawBackgroundInRect(rect);
    performAntialiasShift();
    drawGrid(false, rect);
    drawDependentCanvasesInRect(rect);
    prepareCachesInRect(rect, true);

    UndoManager* undo = model->undoManager();
    if (undo)
        undo->disableUndoRegistration();
    lockFocusForCaching(true);
    for (Graphic* graphic : visible)
        graphic->updateDisplayContentsForModel(model);
    {
        // The graphics' bitmaps are copied to the screen under one transform switch per run.
        KMDevicePixelBatch bitmaps(painter());
        drawModel(model, rect);
    }
    KMImageCaches::endPass();
    unlockFocusForCaching(true);
    if (undo)
        undo->enableUndoRegistration();

    drawActionBadges(rect);
    drawGrid(true, rect);
    endDisplayMatching();
    return visible.size();
}

void GraphicView::drawBackgroundInRect(const QRectF& rect)
{
    QPainter* p = painter();
    const QRectF canvas = canvasArea();
    if (isRectOutsideCanvas(rect)) {
        // The paper's own fill below covers its inner pixels whatever the shadow left there.
        FrameFill::fillAroundInterior(*p, rect, canvas, Qt::white);
        PaperShadow::draw(*p, canvas, knobScale());
    }
    p->fillRect(canvas, Qt::white);
    if (KMModel* model = graphModel())
        if (Graphic* background = model->backgroundGraphic()) {
            p->save();
            background->drawInView(this);
            p->restore();
        }
}

void GraphicView::drawGrid(bool front, const QRectF& rect)
{
    KMModel* model = graphModel();
    GridInfo* grid = model ? model->gridInfo() : nullptr;
    if (!grid || grid->gridInFront() != front)
        return;
    drawGridLines(rect);
    GraphDocument* document = model->document();
    if (document && document->pageBreaksVisible())
        drawPageBreaks(rect);
}

void GraphicView::drawGridLines(const QRectF& rect)
{
    KMModel* model = graphModel();
    GridInfo* grid = model->gridInfo();
    if (!grid->showsGrid())
        return;
    const qreal pixel = knobScale();
    const float thickness = float(pixel <= 1 ? pixel : 1);
    const qreal grow = std::ceil(pixel);
    const QRectF area = canvasArea().intersected(rect.adjusted(-grow, -grow, grow, grow));
    if (area.isEmpty())
        return;
    const QPointF origin = model->canvasOrigin();
    const float spacing = grid->gridSpacing();
    if (spacing / pixel >= kMinimumGridGap)
        DrawGridWithSettingsInRect(*painter(), spacing, grid->gridColor(), area, origin, thickness, float(pixel));
    const float major = spacing * float(grid->majorGridSpacing());
    if (grid->drawMajorGrid() && major / pixel >= kMinimumGridGap)
        DrawGridWithSettingsInRect(*painter(), major, grid->majorGridColor(), area, origin, thickness, float(pixel));
}

void GraphicView::drawPageBreaks(const QRectF& rect)
{
    KMModel* model = graphModel();
    const unsigned across = model->horizontalPages();
    const unsigned down = model->verticalPages();
    if (across <= 1 && down <= 1)
        return;
    const QSizeF page = model->pageSize();
    QPainterPath breaks;
    if (page.width() > 0) {
        const qint64 first = std::max<qint64>(1, qint64(std::floor(rect.x() / page.width())));
        const qint64 last = qint64(std::min<qreal>(1 + (rect.x() + rect.width()) / page.width(), across));
        for (qint64 i = first; i < last; ++i) {
            breaks.moveTo(i * page.width(), 0);
            breaks.lineTo(i * page.width(), m_canvasSize.height());
        }
    }
    if (page.height() > 0) {
        const qint64 first = std::max<qint64>(1, qint64(std::floor(rect.y() / page.height())));
        const qint64 last = qint64(std::min<qreal>(1 + (rect.y() + rect.height()) / page.height(), down));
        for (qint64 i = first; i < last; ++i) {
            breaks.moveTo(0, i * page.height());
            breaks.lineTo(m_canvasSize.width(), i * page.height());
        }
    }
    painter()->strokePath(breaks, QPen(kPageBreakColor, knobScale()));
}

void GraphicView::drawDependentCanvasesInRect(const QRectF& rect)
{
    Q_UNUSED(rect); // frames are drawn whole, whatever is dirty
    KMModel* model = graphModel();
    const QList<KMModel*> dependents = model->dependentModels();
    if (dependents.isEmpty())
        return;
    QList<QRectF> framed;
    QPainter* p = painter();
    p->save();
    p->setPen(QPen(kGuideColor, 1));
    p->setBrush(Qt::NoBrush);
    for (KMModel* dependent : dependents) {
        const QRectF frame(dependent->canvasOrigin(), dependent->canvasSize());
        if (framed.contains(frame))
            continue;
        framed.append(frame);
        p->drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5)); // the inside border
    }
    p->restore();
}

void GraphicView::drawModel(KMModel* model, const QRectF& rect)
{
    const QList<Ref<KMLayer>> layers = model->combinedLayers();
    for (auto it = layers.crbegin(); it != layers.crend(); ++it)
        drawLayer(it->get(), rect);
}

void GraphicView::drawLayer(KMLayer* layer, const QRectF& rect)
{
    if (!layer->isVisible())
        return;
    const auto [start, count] = layer->graphicRange();
    KMModel* source = layer->graphicsModel();
    if (count > 0 && start != NSNotFound && source) {
        // Only the layer's graphics that reach into rect, found through the canvas's index; the
        // canvas holds them while they are drawn.
        QList<Graphic*> graphics;
        const std::vector<qsizetype> found = source->graphicIndexesInRect(rect);
        const auto first = std::lower_bound(found.begin(), found.end(), start);
        const auto last = std::lower_bound(first, found.end(), start + count);
        graphics.reserve(qsizetype(last - first));
        source->forEachGraphicAt(found.data() + (first - found.begin()), found.data() + (last - found.begin()),
                                 [&graphics](Graphic* graphic) { graphics.append(graphic); });
        if (drawsShadows())
            drawShadows(graphics, rect, {0, graphics.size()});
        drawGraphics(graphics, rect, {0, graphics.size()});
    }
    Graphic* creating = m_creatingGraphic.get();
    if (layer == m_activeLayer.get() && creating && creating->drawingBounds().intersects(rect)) {
        drawShadowForGraphic(creating);
        drawGraphicWithAdornments(creating);
    }
}

void GraphicView::drawGraphicWithAdornments(Graphic* graphic)
{
    MorvaneView::drawGraphicWithAdornments(graphic);
    Graphic* target = m_targetGraphic.get();
    Graphic* targetTop = target ? target->greatestAncestor() : nullptr;
    if (target && (graphic == target || graphic == targetTop)) {
        KMDevicePixelBatch::flushActive();
        if (auto* solid = dynamic_cast<SolidGraphic*>(target))
            solid->drawTargetHighlightInView(this, m_targetInfo, targetHighlightMode(), highlightThrob());
        else if (auto* line = dynamic_cast<LineGraphic*>(target))
            line->drawTargetHighlightInView(this);
    }
    // Most passes have no open group: no type test per graphic for them.
    if (auto* group = m_openGroups.isEmpty() ? nullptr : graphic->asGroup()) {
        const bool open = std::any_of(m_openGroups.cbegin(), m_openGroups.cend(),
                                      [group](const KFWeakRef<Group>& g) { return g.get() == group; });
        if (open) {
            KMDevicePixelBatch::flushActive();
            const qreal k = knobScale();
            QPen pen(palette().color(QPalette::Dark), 2 * k);
            pen.setDashPattern({2.0, 2.0}); // (4k, 4k) in units of the pen width 2k
            painter()->strokePath(groupOutlinePath(group), pen);
        }
    }
    KMLayer* layer = graphic->layer();
    if (layer && layer->isLocked())
        return;
    const auto drawMagnets = [this](Graphic* g) {
        KMDevicePixelBatch::flushActive();
        if (auto* magnetic = dynamic_cast<KMMagneticGraphic*>(g))
            magnetic->drawMagnetsInView(this);
        else if (auto* line = dynamic_cast<LineGraphic*>(g))
            line->drawMagnetsInView(this);
    };
    if (areMagnetsVisible())
        drawMagnets(graphic);
    else if (targetHighlightMode() == 2 && target && graphic == targetTop)
        drawMagnets(target);
}

void GraphicView::drawActionBadges(const QRectF& rect)
{
    const bool links = areLinksVisible();
    const bool notes = areNotesVisible();
    Graphic* target = m_targetGraphic.get();
    // With links hidden, the graphic under a browsing pointer still shows its own badge.
    constexpr int kBadgeHighlightBit = 4;
    const bool targetBadge = !links && target && (targetHighlightMode() & kBadgeHighlightBit)
        && target->drawingBounds().intersects(rect);
    if (!links && !notes && !targetBadge)
        return;
    if (targetBadge)
        target->drawLinkInView(this, false);
    if (!links && !notes)
        return;
    const QList<Graphic*> visible = visibleGraphics(rect, true);
    if (links)
        for (Graphic* graphic : visible)
            graphic->drawLinkInView(this);
    if (notes)
        for (Graphic* graphic : visible)
            graphic->drawNoteInView(this);
}

bool GraphicView::drawsShadows() const
{
    // Below a quarter no shadow is drawn, from a cache or directly.
    return pixelsPerPoint() >= ShadowStyleElement::kMinDirectPixelsPerPoint;
}

void GraphicView::drawShadowForGraphic(Graphic* graphic)
{
    Graphic* editing = editingGraphic();
    if (editing && graphic == editing->greatestAncestor())
        return;
    MorvaneView::drawShadowForGraphic(graphic);
}

bool GraphicView::allowCachingForGraphic(Graphic* graphic) const
{
    if (graphic == m_creatingGraphic.get())
        return false;
    Graphic* editing = editingGraphic();
    if (editing && graphic == editing->greatestAncestor())
        return false;
    Graphic* target = m_targetGraphic.get();
    return !(target && graphic == target->greatestAncestor());
}

QPainterPath GraphicView::groupOutlinePath(Group* group)
{
    const QRectF b = group->bounds();
    QTransform t;
    t.translate(b.x() + b.width() / 2, b.y() + b.height() / 2);
    t.rotate(group->rotation());
    QPainterPath path;
    path.addRect(QRectF(-b.width() / 2, -b.height() / 2, b.width(), b.height()));
    return t.map(path);
}

void GraphicView::drawOriginMark(QPointF point, const QColor& color)
{
    const qreal pixel = knobScale();
    const auto snap = [pixel](qreal c) {
        const qreal q = std::fmod(c, pixel);
        return q < pixel / 2 ? c - q : c - q + pixel;
    };
    const QPointF at(snap(point.x()), snap(point.y()));
    const QRectF v = visibleRect();
    QPainter* p = painter();
    p->save();
    p->setPen(QPen(color, pixel));
    p->drawLine(QPointF(std::floor(v.left()) - kOriginMarkOverhang, at.y()),
                QPointF(std::ceil(v.right()) + kOriginMarkOverhang, at.y()));
    p->drawLine(QPointF(at.x(), std::floor(v.top()) - kOriginMarkOverhang),
                QPointF(at.x(), std::ceil(v.bottom()) + kOriginMarkOverhang));
    p->restore();
}

void GraphicView::setDropTargetRect(const QRectF& rect, bool draw)
{
    if (m_drawTheDropTargetRect)
        invalidateRect(m_dropTargetRect.adjusted(-1, -1, 1, 1));
    m_dropTargetRect = rect;
    m_drawTheDropTargetRect = draw;
    if (draw)
        invalidateRect(rect.adjusted(-1, -1, 1, 1));
}

void GraphicView::setTemporaryOrigin(QPointF origin, bool draw)
{
    m_temporaryOrigin = origin;
    m_drawTheTemporaryOrigin = draw;
    setNeedsDisplay();
}
