// KMModel: orientation, print and drawing scale, auto-adjusting size, canvas colour, grid snapping
// of graphics, bounds of graphic collections and ruler guide positions.
#include "document/KMModel.h"

#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMLayer.h"
#include "graphics/Graphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/PrintInfo.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/RefList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KMModelSettingsDetail {

QList<Graphic*> raw(const QList<Ref<Graphic>>& graphics)
{
    return rawPointers(graphics);
}

// Pages for an extent: 1 when it fits on one page, else the quotient rounded up (clamped).
unsigned pagesForExtent(qreal extent, qreal page)
{
    // With a page of 559, an extent of 559 gives exactly 1 and stays on one page, while 1100 gives
    // 1.97 and takes 2. Negative extents and NaN fail the test below and also give 1.
    const qreal quotient = extent / page;
    if (!(quotient > 1))
        return 1;
    const qreal pages = std::ceil(quotient);
    return pages >= qreal(std::numeric_limits<unsigned>::max()) ? std::numeric_limits<unsigned>::max()
                                                                : unsigned(pages);
}

// Opens a change batch on canvas unless one is open; flushes only the batch it opened.
class ChangeBatch {
public:
    // When the canvas is already accumulating, m_opened stays false and the flush is left to
    // whoever opened that batch, so batches may nest without an inner one announcing changes
    // early.
    explicit ChangeBatch(KMModel* canvas) : m_canvas(canvas), m_opened(!canvas->isAccumlatingGraphicChanges())
    {
        if (m_opened)
            m_canvas->accumulateGraphicChanges();
    }
    // Flushing in the destructor covers every way out of the scope, early returns included.
    ~ChangeBatch()
    {
        if (m_opened)
            m_canvas->flushGraphicChanges();
    }
    // A copy would flush the same batch a second time.
    ChangeBatch(const ChangeBatch&) = delete;
    ChangeBatch& operator=(const ChangeBatch&) = delete;

private:
    KMModel* m_canvas;
    bool m_opened;
};

// The union of rectangles kept as its edges (null rectangles add nothing, as to QRectF's
// union; rectangles of negative size count by the area they span).
class EdgeUnion {
public:
    void add(const QRectF& r)
    {
        // A rectangle is null only when both its sides are zero, so a horizontal or vertical line
        // of no thickness still counts.
        if (r.isNull())
            return;
        const QRectF n = r.normalized();
        // The first rectangle sets the edges outright; taking the minimum against the initial
        // zeros would stretch the union to the origin.
        if (!m_any) {
            m_left = n.left(), m_top = n.top(), m_right = n.right(), m_bottom = n.bottom();
            m_any = true;
            return;
        }
        m_left = std::min(m_left, n.left());
        m_top = std::min(m_top, n.top());
        m_right = std::max(m_right, n.right());
        m_bottom = std::max(m_bottom, n.bottom());
    }
    bool holds(const QRectF& r) const
    {
        // Touching an edge counts as held. A null rectangle or an empty union gives false, so the
        // caller then measures the graphic.
        const QRectF n = r.normalized();
        return m_any && !r.isNull() && n.left() >= m_left && n.top() >= m_top && n.right() <= m_right && n.bottom() <= m_bottom;
    }
    QRectF rect() const { return m_any ? QRectF(m_left, m_top, m_right - m_left, m_bottom - m_top) : QRectF(); }

private:
    bool m_any = false;
    qreal m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
};

} // namespace KMModelSettingsDetail

using namespace KMModelSettingsDetail;

// ---- Orientation and scale ----------------------------------------------------------------------

void KMModel::setPageOrientation(int orientation)
{
    if (orientation == m_pageOrientation)
        return;
    // Only dependents that still share the old orientation follow, so they must be compared before
    // the field changes.
    if (m_isMasterModel)
        for (KMModel* dependent : dependentModels())
            if (dependent->m_pageOrientation == m_pageOrientation)
                dependent->setPageOrientation(orientation);
    prepareUndo();
    registerUndo([self = Ref<KMModel>(this), old = m_pageOrientation] { self->setPageOrientation(old); });
    // Taken before the change, because pageSize reads m_pageOrientation.
    const QSizeF oldPage = pageSize();
    m_pageOrientation = orientation;
    // The page can stay the same, as when 2 is replaced by the orientation the print info already
    // has. The size is then refreshed and announced, but there is no new page to auto-adjust to.
    if (pageSize() == oldPage) {
        changeCanvasSizePagesOrPointsDependingOnPrevailingMode();
        return;
    }
    // An auto-adjusting canvas in points gets its size from autoAdjustPageCount alone. One in
    // pages needs this step first: if the page count comes out unchanged,
    // setHorizontalPagesVerticalPages returns early and the size in points would stay that of the
    // old page.
    if (!m_autoAdjustCanvasSize || m_canvasSizeIsMeasuredInPages)
        changeCanvasSizePagesOrPointsDependingOnPrevailingMode();
    if (m_autoAdjustCanvasSize)
        autoAdjustPageCount();
}

void KMModel::setCanvasScale(float factor)
{
    const float old = m_canvasScale;
    if (m_isMasterModel)
        for (KMModel* dependent : dependentModels())
            if (dependent->m_canvasScale == old)
                dependent->setCanvasScale(factor);
    registerUndo([self = Ref<KMModel>(this), old] { self->setCanvasScale(old); });
    m_canvasScale = factor;
    // A new scale changes the page size, so the page counts or the size in points are worked out
    // again, whichever does not lead.
    printInfoChanged();
}

void KMModel::setScale(float total)
{
    if (total == scale())
        return;
    // The negated comparison also catches NaN. pageSize divides by the scale, so it must not run
    // down to zero.
    if (!(total > kMinimumScale))
        total = kMinimumScale;
    // scale() multiplies the print scaling back in, so it is divided out here: a total of 0.5 with
    // print scaling 2 stores a canvas scale of 0.25.
    setCanvasScale(total / printInfo()->scalingFactor());
}

void KMModel::setScaleButNotSize(float total)
{
    const float oldTotal = scale();
    if (total == oldTotal)
        return;
    if (!(total > kMinimumScale))
        total = kMinimumScale;
    // Dependents go through this method as well, because setCanvasScale would pass on the scale
    // without converting their sizes in points.
    if (m_isMasterModel)
        for (KMModel* dependent : dependentModels())
            if (dependent->m_canvasScale == m_canvasScale)
                dependent->setScaleButNotSize(total);
    if (!m_canvasSizeIsMeasuredInPages) {
        // Undo runs in reverse order, so the scale registered later by setCanvasScale comes back
        // first and the old size in points is then set under it.
        registerUndo([self = Ref<KMModel>(this), old = m_canvasSize] { self->setCanvasSize(old); });
        // Keeps the printed extent: going from scale 1 to 0.5 gives a ratio of 2, so a width of
        // 600 becomes 1200 and still covers 600 points of paper. It must precede setCanvasScale,
        // which counts pages from this size.
        const qreal ratio = qreal(oldTotal) / total;
        m_canvasSize = QSizeF(float(m_canvasSize.width() * ratio), float(m_canvasSize.height() * ratio));
    }
    setCanvasScale(total / printInfo()->scalingFactor());
}

bool KMModel::hasPrintableLayer()
{
    for (const Ref<KMLayer>& layer : combinedLayers())
        if (layer->isPrintable() && layer->isVisible())
            return true;
    return false;
}

bool KMModel::keepGraphicsToScale() const
{
    return m_displayScale->scaleEnabled();
}

void KMModel::setKeepGraphicsToScale(bool keep)
{
    m_displayScale->setScaleEnabled(keep);
}

UndoManager* KMModel::undoManagerForScale(KMScale*)
{
    return undoManager();
}

void KMModel::scaleFactorChangedByProportion(KMScale* scale, float proportion)
{
    // The graphics follow a change of the display scale only while that scale is enabled.
    if (scale && scale->scaleEnabled())
        scaleGraphicsByProportion(proportion);
}

void KMModel::scaleGraphicsByProportion(float proportion)
{
    const QList<Ref<Graphic>> all = graphics();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if ((*it)->isLocked())
            continue;
        (*it)->scaleBounds(proportion);
        (*it)->scaleText(proportion);
    }
}

// ---- Auto-adjust and canvas colour ------------------------------------------------------------

void KMModel::setAutoAdjustCanvasSize(bool adjust)
{
    if (adjust == m_autoAdjustCanvasSize)
        return;
    if (m_isMasterModel)
        for (KMModel* dependent : dependentModels())
            if (dependent->m_autoAdjustCanvasSize == m_autoAdjustCanvasSize)
                dependent->setAutoAdjustCanvasSize(adjust);
    prepareUndo();
    // Switching auto-adjust on resizes without undo of its own: the size it had comes back first.
    if (!m_autoAdjustCanvasSize)
        registerCanvasSizeUndo();
    registerUndo([self = Ref<KMModel>(this), old = m_autoAdjustCanvasSize] { self->setAutoAdjustCanvasSize(old); });
    // The flag is set before the resize below because registerCanvasSizeUndo records nothing once
    // it is on.
    m_autoAdjustCanvasSize = adjust;
    postModelChangeNotification();
    if (adjust)
        autoAdjustPageCount();
}

void KMModel::autoAdjustPageCount()
{
    // setCanvasSize and setHorizontalPagesVerticalPages raise this flag while they update, which
    // keeps the resize made below from starting another one.
    if (m_ignoreAutoAdjust)
        return;
    // Gathers the graphic changes made while contents are refreshed and the canvas resized, and
    // flushes them when the method returns.
    ChangeBatch batch(this);
    const QList<Ref<Graphic>> all = allGraphics();
    // Contents are refreshed before measuring, so that the extent fits what the graphics now show
    // on this canvas.
    for (const Ref<Graphic>& g : all)
        g->updateDisplayContentsForModel(this);
    // Graphics on hidden layers count too, so hiding a layer does not shrink the canvas.
    QRectF extent = drawingBoundsForGraphics(raw(all), true);
    // Cuts off the part left of the canvas and keeps the right edge: x -20 with width 120 becomes
    // x 0 with width 100. Something wholly to the left gets a negative width, which the maximum
    // below turns into 0.
    if (extent.x() < 0) {
        extent.setWidth(extent.width() + extent.x());
        extent.moveLeft(0);
    }
    if (extent.y() < 0) {
        extent.setHeight(extent.height() + extent.y());
        extent.moveTop(0);
    }
    const qreal right = std::max<qreal>(0, extent.x() + extent.width());
    const qreal bottom = std::max<qreal>(0, extent.y() + extent.height());
    const QSizeF page = pageSize();
    // In pages the extent is rounded up to whole pages; in points the canvas fits the graphics
    // exactly but is never smaller than one page.
    if (m_canvasSizeIsMeasuredInPages)
        setHorizontalPagesVerticalPages(pagesForExtent(right, page.width()), pagesForExtent(bottom, page.height()));
    else
        setCanvasSize(QSizeF(std::max(page.width(), right), std::max(page.height(), bottom)));
}

void KMModel::setCanvasColor(QColor color)
{
    const QColor old = m_canvasColor;
    if (m_isMasterModel)
        for (KMModel* dependent : dependentModels())
            if (dependent->m_canvasColor == old)
                dependent->setCanvasColor(color);
    prepareUndo();
    registerUndo([self = Ref<KMModel>(this), old] { self->setCanvasColor(old); });
    m_canvasColor = color;
    // The background graphic is what carries the colour, so its fill is switched on as well as
    // coloured, and its stroke is switched off.
    if (MorvaneStyle* style = m_backgroundGraphic ? m_backgroundGraphic->style() : nullptr) {
        if (FillStyleElement* fill = style->fillStyle()) {
            fill->setColor(Color::fromQColor(color));
            fill->setDraws(true);
        }
        if (StrokeStyleElement* stroke = style->strokeStyle())
            stroke->setDraws(false);
    }
    discardOwnCachedIcon();
    for (const Ref<KMLayer>& layer : m_layers)
        layer->discardCachedIcon();
    postModelChangeNotification();
}

// The background without an archive of its own: a fill in the canvas colour, no stroke, no
// shadow.
void KMModel::resetBackgroundToCanvasColor()
{
    MorvaneStyle* style = m_backgroundGraphic ? m_backgroundGraphic->style() : nullptr;
    if (!style)
        return;
    if (FillStyleElement* fill = style->fillStyle()) {
        fill->setColor(Color::fromQColor(m_canvasColor));
        fill->setDraws(true);
    }
    if (StrokeStyleElement* stroke = style->strokeStyle())
        stroke->setDraws(false);
    if (ShadowStyleElement* shadow = style->shadowStyle())
        shadow->setDraws(false);
}

// ---- Grid -----------------------------------------------------------------------------------------

QPointF KMModel::gridPoint(QPointF point) const
{
    // The grid is laid out from the canvas origin, so moving the origin moves the snapped
    // positions with it.
    return m_gridInfo->gridPoint(point, m_canvasOrigin);
}

QPointF KMModel::forceGridPoint(QPointF point) const
{
    return m_gridInfo->forceGridPoint(point, m_canvasOrigin);
}

bool KMModel::adjustGraphicsToGrid(const QList<Graphic*>& graphics, bool position, bool size)
{
    if (graphics.isEmpty())
        return false;
    // All the moves and resizes below are flushed as one batch, unless the caller already has one
    // open.
    ChangeBatch batch(this);
    bool adjusted = false;
    for (Graphic* g : graphics) {
        if (!g || g->isLocked())
            continue;
        QRectF b = g->bounds();
        if (position) {
            // Both corners are snapped separately here, so the size can change along with the
            // position; the other branch snaps the centre and moves the graphic without resizing
            // it.
            if (g->gridEdges()) {
                b = QRectF(forceGridPoint(b.topLeft()), forceGridPoint(b.bottomRight()));
                g->setBounds(b);
            } else {
                const QPointF center = b.center();
                const QPointF snapped = forceGridPoint(center);
                g->moveBy(snapped.x() - center.x(), snapped.y() - center.y());
            }
        }
        if (size)
            g->setBounds(QRectF(forceGridPoint(b.topLeft()), forceGridPoint(b.bottomRight())));
        // True means that an unlocked graphic was handled with at least one of the options on,
        // even if it already lay on the grid.
        adjusted = adjusted || position || size;
    }
    return adjusted;
}

// ---- Bounds of graphic collections --------------------------------------------------------------

QRectF KMModel::boundsForGraphics(const QList<Graphic*>& graphics)
{
    QRectF bounds;
    for (const Graphic* g : graphics)
        bounds = bounds.united(g->frame());
    return bounds;
}

QRectF KMModel::frameForGraphics(const QList<Graphic*>& graphics) { return wholePointFrame(boundsForGraphics(graphics)); }

QRectF KMModel::wholePointFrame(QRectF frame)
{
    // Each axis changes only when its own origin is not whole: x 10.5 with width 20.2 becomes 10
    // and 21, while x 10 with width 20.2 stays as it is.
    if (frame.x() != std::floor(frame.x())) {
        frame.setWidth(std::floor(frame.width() + 1));
        frame.moveLeft(std::floor(frame.x()));
    }
    if (frame.y() != std::floor(frame.y())) {
        frame.setHeight(std::floor(frame.height() + 1));
        frame.moveTop(std::floor(frame.y()));
    }
    return frame;
}

QRectF KMModel::nonIntegralDrawingBoundsForGraphics(const QList<Graphic*>& graphics, bool includeHidden)
{
    // The edges are the least and greatest of the graphics' edges, exact in any order: a
    // graphic whose text may not be laid out yet adds its known part first, and its text is
    // measured only when its reach passes the edges of everything known (a text lying within
    // them moves no edge, measured or not).
    EdgeUnion edges;
    QList<std::pair<Graphic*, QRectF>> reaching;
    for (Graphic* g : graphics) {
        const KMLayer* layer = g->layer();
        if (layer && !layer->isVisible() && !includeHidden)
            continue;
        QRectF reach;
        QRectF core;
        // On success the core is added at once and the reach is kept for the second pass;
        // otherwise the graphic is measured here.
        if (g->closeDrawingReachAndCore(&reach, &core)) {
            edges.add(core);
            reaching.append({g, reach});
        } else {
            edges.add(g->drawingBounds());
        }
    }
    // Runs after the first pass so that the edges already hold every core. They grow with each
    // graphic measured, which can spare the ones after it.
    for (const auto& [g, reach] : reaching)
        if (!edges.holds(reach))
            edges.add(g->drawingBounds());
    return edges.rect();
}

QRectF KMModel::drawingBoundsForGraphics(const QList<Graphic*>& graphics, bool includeHidden)
{
    // Rounds outwards to whole points: x 10.4 with width 20.3 ends at 30.7, so the result starts
    // at 10 and is ceil(20.7) = 21 wide, ending at 31.
    const QRectF b = nonIntegralDrawingBoundsForGraphics(graphics, includeHidden);
    const qreal x = std::floor(b.x());
    const qreal y = std::floor(b.y());
    return QRectF(x, y, std::max<qreal>(0, std::ceil(b.x() + b.width() - x)),
                  std::max<qreal>(0, std::ceil(b.y() + b.height() - y)));
}

